/*
 * Creates and shows the main window once the application's message loop has started.
 */
#include "Quorell.h"

#include "QuorellWindow.h"

namespace {

const char* const kQuorellSignature = "application/x-vnd.Be-Quorell";

}  // namespace

Quorell::Quorell() : BApplication(kQuorellSignature) {}

void Quorell::ReadyToRun() {
    window = new QuorellWindow();
    window->Show();
}
