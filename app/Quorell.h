// The application object: registers the signature and opens the one main window.
#ifndef QUORELL_APP_QUORELL_H
#define QUORELL_APP_QUORELL_H

#include <Application.h>

class QuorellWindow;

class Quorell : public BApplication {
public:
    Quorell();
    void ReadyToRun() override;

private:
    QuorellWindow* window = nullptr;  // set by ReadyToRun, in the main thread
};

#endif
