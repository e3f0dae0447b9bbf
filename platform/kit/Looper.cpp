/*
 * Takes messages into a looper and handles them. Both PostMessage forms build a heap message that
 * Enqueue pushes on the queue; HandleMessage later dispatches it in the looper's own thread, then
 * finishes its reply slot.
 */
#include "Looper.h"

#include <cassert>

#include "AppDefs.h"
#include "internal/MessageQueue.h"

BLooper::BLooper()
    : fQueue(std::make_unique<platform::MessageQueue>()),
      fToken(std::make_shared<platform::LooperToken>(this)) {}

BLooper::~BLooper() {
    // The token can outlive the looper, so the pointer is cleared under the lock that guards it.
    platform::MutexLock hold(fToken->lock);
    fToken->looper = nullptr;
}

status_t BLooper::PostMessage(uint32 command) {
    return Enqueue(std::make_unique<BMessage>(command));
}

status_t BLooper::PostMessage(BMessage* message) {
    if (message == nullptr) return B_BAD_VALUE;
    // Queues a copy: the caller keeps its message, and the copy carries no reply slot.
    return Enqueue(std::make_unique<BMessage>(*message));
}

status_t BLooper::Enqueue(std::unique_ptr<BMessage> message, bool* wokeReceiver) {
    if (!fQueue->Push(std::move(message), wokeReceiver)) return B_BAD_PORT_ID;
    MessageQueued();
    return B_OK;
}

void BLooper::HandleMessage(BMessage* message) {
    // Messages and hooks run one at a time in the looper's own thread, which owns its state.
    assert(InLooperThread());
    DispatchMessage(message);
    // Releases a sender that the dispatch left unanswered.
    if (message->fReplySlot) message->fReplySlot->Finish();
}

void BLooper::DispatchMessage(BMessage* message) {
    MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) {
    if (message->IsSourceWaiting()) message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

bool BLooper::QuitRequested() {
    return true;
}
