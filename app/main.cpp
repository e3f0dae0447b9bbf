// Quorell: starts the application's loop; arguments are not read.
#include "Quorell.h"

int main() {
    // The application object lives until the process ends; the window deletes itself on close.
    Quorell* app = new Quorell();
    app->Run();
    return 0;
}
