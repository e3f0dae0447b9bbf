#include "Quorell.h"

#include "QuorellWindow.h"

const char* const kQuorellSignature = "application/x-vnd.Be-Quorell";

Quorell::Quorell() : BApplication(kQuorellSignature) {}

void Quorell::ReadyToRun() {
    window = new QuorellWindow();
    window->Show();
}
