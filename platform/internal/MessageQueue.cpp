#include "MessageQueue.h"

#include "Spin.h"

namespace platform {

bool MessageQueue::Push(std::unique_ptr<BMessage> message, bool* wokeReceiver) {
    bool asleep;
    {
        MutexLock hold(fLock);
        if (fClosed) return false;  // `message` dies here and answers its sender
        fMessages.push_back(std::move(message));
        asleep = fSleepers > 0;
    }
    fPublished.fetch_add(1, std::memory_order_release);
    // A receiver waiting awake sees fPublished; notifying it would cost a system call for nothing.
    if (asleep) fArrived.notify_one();
    if (wokeReceiver) *wokeReceiver = asleep;
    return true;
}

std::unique_ptr<BMessage> MessageQueue::TakeFirst() {
    auto message = std::move(fMessages.front());
    fMessages.pop_front();
    fPublished.fetch_sub(1, std::memory_order_relaxed);
    return message;
}

std::unique_ptr<BMessage> MessageQueue::Pop() {
    if (SpinningPays()) {
        const auto published = [this] { return fPublished.load(std::memory_order_acquire) > 0; };
        if (fWokenLast) {
            // The last message woke us, so its sender slept too and has just been woken, likely
            // onto this CPU: stay awake for the next message, but give the CPU up meanwhile.
            SpinUntil(published, kAwakeBudget, YieldCpu);
        } else {
            SpinUntil(published, kAwakeBudget, RelaxCpu);
        }
    }
    MutexLock hold(fLock);
    fWokenLast = fMessages.empty();
    if (fWokenLast) {
        // Counted under fLock before waiting: a Push either sees us asleep or queued first.
        ++fSleepers;
        hold.Wait(fArrived, [this]() REQUIRES(fLock) { return !fMessages.empty(); });
        --fSleepers;
    }
    return TakeFirst();
}

std::unique_ptr<BMessage> MessageQueue::TryPop() {
    MutexLock hold(fLock);
    if (fMessages.empty()) return nullptr;
    return TakeFirst();
}

void MessageQueue::Close() {
    std::deque<std::unique_ptr<BMessage>> rest;
    {
        MutexLock hold(fLock);
        fClosed = true;
        rest.swap(fMessages);
    }
    // Deleting them answers their waiting senders with B_NO_REPLY.
}

}  // namespace platform
