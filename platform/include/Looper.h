// BLooper: a message queue handled one message at a time by one thread. The application's loop
// runs in the thread that calls Run; each shown window has a thread of its own.
// No handlers or filters: every message goes to the looper's own MessageReceived.
#ifndef QUORELL_PLATFORM_LOOPER_H
#define QUORELL_PLATFORM_LOOPER_H

#include <memory>

#include "Message.h"
#include "SupportDefs.h"

namespace platform {
class MessageQueue;
struct LooperToken;
}  // namespace platform

class BLooper {
public:
    BLooper(const BLooper&) = delete;
    BLooper& operator=(const BLooper&) = delete;
    virtual ~BLooper();

    // Queue a message (the looper takes a copy) and return at once; safe from any thread.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);

    virtual void MessageReceived(BMessage* message);
    virtual bool QuitRequested();
    virtual void DispatchMessage(BMessage* message);
    virtual void Quit() = 0;

    // Serialise with the looper's own thread and with the toolkit.
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;

protected:
    BLooper();
    platform::MessageQueue& Queue() const { return *fQueue; }
    // Runs DispatchMessage on `message`, then answers a waiting sender that got no reply.
    void HandleMessage(BMessage* message);
    // Called after a message was queued, from the posting thread.
    virtual void MessageQueued() {}
    // True in the thread that handles this looper's messages.
    virtual bool InLooperThread() const = 0;

private:
    friend class BMessenger;
    // `wokeReceiver`, if given, tells whether the looper's thread was asleep and had to be woken.
    status_t Enqueue(std::unique_ptr<BMessage> message, bool* wokeReceiver = nullptr);

    // The queue and the token each have a lock of their own.
    const std::unique_ptr<platform::MessageQueue> fQueue;
    const std::shared_ptr<platform::LooperToken> fToken;
};

#endif
