#include "Messenger.h"

#include "Looper.h"
#include "internal/MessageQueue.h"
#include "internal/Spin.h"
#include "internal/Waiting.h"

BMessenger::BMessenger(const BLooper* looper) : fToken(looper ? looper->fToken : nullptr) {}

bool BMessenger::IsValid() const {
    if (!fToken) return false;
    platform::MutexLock hold(fToken->lock);
    return fToken->looper != nullptr;
}

status_t BMessenger::SendMessage(uint32 command) const {
    BMessage message(command);
    return SendMessage(&message);
}

status_t BMessenger::SendMessage(BMessage* message) const {
    if (message == nullptr) return B_BAD_VALUE;
    if (!fToken) return B_BAD_PORT_ID;
    // Holding the token keeps the looper alive while the message is queued.
    platform::MutexLock hold(fToken->lock);
    if (fToken->looper == nullptr) return B_BAD_PORT_ID;
    return fToken->looper->Enqueue(std::make_unique<BMessage>(*message));
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const {
    BMessage message(command);
    return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply) const {
    if (message == nullptr || reply == nullptr) return B_BAD_VALUE;
    if (!fToken) return B_BAD_PORT_ID;
    auto slot = std::make_shared<platform::ReplySlot>();
    bool wokeReceiver = false;
    {
        platform::MutexLock hold(fToken->lock);
        BLooper* looper = fToken->looper;
        if (looper == nullptr) return B_BAD_PORT_ID;
        if (looper->InLooperThread()) return B_WOULD_BLOCK;  // it would wait for itself
        auto copy = std::make_unique<BMessage>(*message);
        copy->fReplySlot = slot;
        const status_t status = looper->Enqueue(std::move(copy), &wokeReceiver);
        if (status != B_OK) return status;
    }
    // A receiver that was awake answers within microseconds: waiting awake for it saves waking
    // this thread. One that had to be woken answers a wake-up later, and the scheduler tends to
    // put it on this very CPU: wait awake then too, which saves the second wake-up of a cold round
    // trip, but yield the CPU between looks. Never while holding the toolkit lock, which the
    // receiver needs to handle the message.
    const auto finished = [&] { return slot->finished.load(std::memory_order_acquire); };
    const bool spin = !platform::HoldsToolkitLock() && platform::SpinningPays();
    const bool answered =
        spin &&
        (wokeReceiver ? platform::SpinUntil(finished, platform::kAwakeBudget, platform::YieldCpu)
                      : platform::SpinUntil(finished, platform::kAwakeBudget));
    if (!answered) {
        platform::WaitUntil([&] {
            platform::MutexLock hold(slot->lock);
            return slot->handled;
        });
    }
    platform::MutexLock hold(slot->lock);
    *reply = slot->reply;
    return B_OK;
}
