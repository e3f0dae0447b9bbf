// Private: the queue behind every looper, the reply slot of a synchronous send, and the token
// through which messengers reach a looper that may already be gone. No FLTK here.
#ifndef QUORELL_PLATFORM_INTERNAL_MESSAGEQUEUE_H
#define QUORELL_PLATFORM_INTERNAL_MESSAGEQUEUE_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "../Message.h"

class BLooper;

namespace platform {

struct ReplySlot {
    std::mutex lock;
    bool handled = false;
    bool replied = false;
    BMessage reply;
    // Records the first reply; later ones are refused.
    bool Reply(const BMessage& message);
    // Marks the message handled (B_NO_REPLY unless answered) and wakes the sender.
    void Finish();
};

class MessageQueue {
public:
    ~MessageQueue() { Close(); }
    // False once the queue is closed: the message is dropped (and its sender answered).
    bool Push(std::unique_ptr<BMessage> message);
    // Blocks until a message arrives.
    std::unique_ptr<BMessage> Pop();
    std::unique_ptr<BMessage> TryPop();
    // Refuses further messages and answers the senders waiting on the queued ones.
    void Close();

private:
    std::mutex fLock;
    std::condition_variable fArrived;
    std::deque<std::unique_ptr<BMessage>> fMessages;
    bool fClosed = false;
};

// Shared between a looper and its messengers; `looper` is cleared when the looper dies.
struct LooperToken {
    std::mutex lock;
    BLooper* looper = nullptr;
};

}  // namespace platform

#endif
