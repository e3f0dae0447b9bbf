// BMessenger: a handle on a looper that stays safe to use after the looper is gone, and the
// synchronous send that waits until the message has been handled.
#ifndef QUORELL_PLATFORM_MESSENGER_H
#define QUORELL_PLATFORM_MESSENGER_H

#include <memory>

#include "Message.h"
#include "SupportDefs.h"

class BLooper;
namespace platform {
struct LooperToken;
}

class BMessenger {
public:
    BMessenger() = default;
    explicit BMessenger(const BLooper* looper);

    // False once the looper has been deleted.
    bool IsValid() const;

    // Queues a copy and returns at once. B_BAD_PORT_ID when the looper is gone.
    status_t SendMessage(uint32 command) const;
    status_t SendMessage(BMessage* message) const;
    // Queues a copy and waits until the looper has handled it. `reply` receives what the handler
    // sent with SendReply, or B_NO_REPLY. B_WOULD_BLOCK when called from the looper's own thread.
    status_t SendMessage(uint32 command, BMessage* reply) const;
    status_t SendMessage(BMessage* message, BMessage* reply) const;

private:
    // Constant after construction; the token has a lock of its own.
    std::shared_ptr<platform::LooperToken> fToken;
};

#endif
