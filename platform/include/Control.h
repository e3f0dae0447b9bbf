// BControl: a view with a value and a label that delivers its message to its window when the
// user operates it. The target is always the window; SetTarget is not provided.
#ifndef QUORELL_PLATFORM_CONTROL_H
#define QUORELL_PLATFORM_CONTROL_H

#include <memory>
#include <string>

#include "Message.h"
#include "View.h"

class BControl : public BView {
public:
    // Takes ownership of `message`.
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    virtual void SetValue(int32 value);
    int32 Value() const;
    const char* Label() const { return fLabel.c_str(); }
    BMessage* Message() const { return fMessage.get(); }
    // Posts a copy of the message to the window: what a click does.
    status_t Invoke();

protected:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags, std::unique_ptr<platform::ViewPeer> peer);
    void PlaceWidget(BRect inWindow) override;

private:
    // Like all of a view's state: the making thread's until attached to a shown window, then
    // protected by the window's lock.
    std::string fLabel;
    std::unique_ptr<BMessage> fMessage;
};

#endif
