// Private: the queue behind every looper, the reply slot of a synchronous send, and the token
// through which messengers reach a looper that may already be gone. No FLTK here.
#ifndef QUORELL_PLATFORM_INTERNAL_MESSAGEQUEUE_H
#define QUORELL_PLATFORM_INTERNAL_MESSAGEQUEUE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include "Message.h"
#include "Mutex.h"

class BLooper;

namespace platform {

// How long a thread that has just been busy with messages stays awake for the next one, and a
// sender for its reply. Back-to-back messages arrive within a few microseconds; waking a sleeping
// thread on another CPU costs ten or more, twice per round trip.
constexpr std::chrono::microseconds kAwakeBudget{30};

struct ReplySlot {
    Mutex lock;
    bool handled GUARDED_BY(lock) = false;
    bool replied GUARDED_BY(lock) = false;
    BMessage reply GUARDED_BY(lock);
    // Set after `handled`, once `lock` is let go: a sender waiting awake polls it and then finds
    // `lock` free, and the receiver's later Finish returns without taking `lock` again.
    std::atomic<bool> finished{false};
    // Records the first reply; later ones are refused.
    bool Reply(const BMessage& message);
    // Marks the message handled (B_NO_REPLY unless answered) and wakes the sender.
    void Finish();
};

class MessageQueue {
public:
    ~MessageQueue() { Close(); }
    // False once the queue is closed: the message is dropped (and its sender answered).
    // `wokeReceiver`, if given, tells whether the receiver was asleep and had to be woken.
    bool Push(std::unique_ptr<BMessage> message, bool* wokeReceiver = nullptr);
    // Waits until a message arrives: awake for a short while, then asleep.
    std::unique_ptr<BMessage> Pop();
    std::unique_ptr<BMessage> TryPop();
    // Refuses further messages and answers the senders waiting on the queued ones.
    void Close();

private:
    std::unique_ptr<BMessage> TakeFirst() REQUIRES(fLock);  // with a message queued

    Mutex fLock;
    std::condition_variable fArrived;
    std::deque<std::unique_ptr<BMessage>> fMessages GUARDED_BY(fLock);
    bool fClosed GUARDED_BY(fLock) = false;
    int fSleepers GUARDED_BY(fLock) = 0;  // threads asleep on fArrived; only they need a notify
    // A hint for a receiver waiting awake, never trusted for the queue's contents: raised once a
    // Push has let go of fLock (so the receiver does not then block on it), lowered by each pop.
    // May dip below zero for a moment when a pop overtakes the raise.
    std::atomic<int> fPublished{0};
    bool fWokenLast = false;  // the receiving thread's own: its last Pop had to sleep
};

// Shared between a looper and its messengers; `looper` is cleared when the looper dies.
struct LooperToken {
    explicit LooperToken(BLooper* owner) : looper(owner) {}
    Mutex lock;
    BLooper* looper GUARDED_BY(lock);
};

}  // namespace platform

#endif
