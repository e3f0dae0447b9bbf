#include "MessageQueue.h"

namespace platform {

bool MessageQueue::Push(std::unique_ptr<BMessage> message) {
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fClosed) return false;  // `message` dies here and answers its sender
        fMessages.push_back(std::move(message));
    }
    fArrived.notify_one();
    return true;
}

std::unique_ptr<BMessage> MessageQueue::Pop() {
    std::unique_lock<std::mutex> hold(fLock);
    fArrived.wait(hold, [this] { return !fMessages.empty(); });
    auto message = std::move(fMessages.front());
    fMessages.pop_front();
    return message;
}

std::unique_ptr<BMessage> MessageQueue::TryPop() {
    std::lock_guard<std::mutex> hold(fLock);
    if (fMessages.empty()) return nullptr;
    auto message = std::move(fMessages.front());
    fMessages.pop_front();
    return message;
}

void MessageQueue::Close() {
    std::deque<std::unique_ptr<BMessage>> rest;
    {
        std::lock_guard<std::mutex> hold(fLock);
        fClosed = true;
        rest.swap(fMessages);
    }
    // Deleting them answers their waiting senders with B_NO_REPLY.
}

}  // namespace platform
