/*
 * Stores a message's fields and carries the single answer to a waiting sender. SendReply goes
 * through the slot, which accepts the first reply only; Finish, reached after handling or from the
 * message's destructor, closes the slot and wakes the sender, with B_NO_REPLY if nothing was
 * answered.
 */
#include "Message.h"

#include "AppDefs.h"
#include "internal/MessageQueue.h"
#include "internal/Waiting.h"

namespace platform {

bool ReplySlot::Reply(const BMessage& message) {
    MutexLock hold(lock);
    // Once handled, the sender may be reading `reply`, so a late answer must not touch it.
    if (replied || handled) return false;
    replied = true;
    reply.what = message.what;
    reply.fInt32s.clear();
    for (const auto& field : message.fInt32s) reply.AddInt32(field.first.c_str(), field.second);
    return true;
}

void ReplySlot::Finish() {
    // The message's death finishes it a second time, usually while the sender reads the reply.
    if (finished.load(std::memory_order_acquire)) return;
    {
        MutexLock hold(lock);
        // Checked again under the lock, as two threads can both pass the unlocked test above.
        if (handled) return;
        if (!replied) reply.what = B_NO_REPLY;
        handled = true;
    }
    finished.store(true, std::memory_order_release);  // for a sender waiting awake
    NotifyWaiters();                                  // for a sender asleep in WaitUntil
}

}  // namespace platform

// The reply slot is left out: a copy cannot answer the sender, and its death does not release it.
BMessage::BMessage(const BMessage& other) : what(other.what), fInt32s(other.fInt32s) {}

BMessage& BMessage::operator=(const BMessage& other) {
    what = other.what;
    fInt32s = other.fInt32s;
    return *this;
}

BMessage::~BMessage() {
    // A message that dies unanswered still releases its waiting sender.
    if (fReplySlot) fReplySlot->Finish();
}

status_t BMessage::AddInt32(const char* name, int32 value) {
    if (name == nullptr) return B_BAD_VALUE;
    // A repeated name adds another entry; after "line" 3 and "line" 5, FindInt32 gives 3.
    fInt32s.emplace_back(name, value);
    return B_OK;
}

status_t BMessage::FindInt32(const char* name, int32* value) const {
    if (name == nullptr || value == nullptr) return B_BAD_VALUE;
    for (const auto& field : fInt32s) {
        if (field.first == name) {
            *value = field.second;
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

bool BMessage::IsSourceWaiting() const {
    if (!fReplySlot) return false;
    platform::MutexLock hold(fReplySlot->lock);
    return !fReplySlot->replied && !fReplySlot->handled;
}

status_t BMessage::SendReply(uint32 command) {
    BMessage reply(command);
    return SendReply(&reply);
}

status_t BMessage::SendReply(BMessage* reply) {
    if (reply == nullptr) return B_BAD_VALUE;
    // B_ERROR when no sender waits, or when the slot was already answered or finished.
    if (!fReplySlot || !fReplySlot->Reply(*reply)) return B_ERROR;
    return B_OK;
}
