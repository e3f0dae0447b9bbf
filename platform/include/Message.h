// BMessage: a command code (`what`) with optional named int32 fields, and the reply channel of a
// synchronous send. Other field types, flattening and message specifiers are not provided.
#ifndef QUORELL_PLATFORM_MESSAGE_H
#define QUORELL_PLATFORM_MESSAGE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SupportDefs.h"

namespace platform {
struct ReplySlot;
}

class BMessage {
public:
    uint32 what = 0;

    BMessage() = default;
    explicit BMessage(uint32 command) : what(command) {}
    // A copy carries the fields, not the reply channel.
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    ~BMessage();

    status_t AddInt32(const char* name, int32 value);
    status_t FindInt32(const char* name, int32* value) const;

    // Answers a sender waiting in BMessenger::SendMessage; B_ERROR when nobody waits or the
    // message was already answered.
    bool IsSourceWaiting() const;
    status_t SendReply(uint32 command);
    status_t SendReply(BMessage* reply);

private:
    friend class BMessenger;
    friend class BLooper;
    friend struct platform::ReplySlot;
    // A message belongs to one thread at a time: the poster's, then the handler's; posting
    // queues a copy. The reply slot, shared with a waiting sender, has a lock of its own.
    std::vector<std::pair<std::string, int32>> fInt32s;
    std::shared_ptr<platform::ReplySlot> fReplySlot;
};

#endif
