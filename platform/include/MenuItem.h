// BMenuItem: a labelled entry that delivers its message to the window when chosen or when its
// shortcut is pressed with the Command key (Ctrl on X11). No marks, no disabling, no icons.
#ifndef QUORELL_PLATFORM_MENUITEM_H
#define QUORELL_PLATFORM_MENUITEM_H

#include <memory>
#include <string>

#include "Message.h"
#include "SupportDefs.h"

class BMenu;

class BMenuItem {
public:
    // Takes ownership of `message`. `modifiers` adds B_SHIFT_KEY, B_CONTROL_KEY or
    // B_OPTION_KEY to the implied Command key.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    // An item that opens `submenu` (owned).
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    virtual ~BMenuItem();

    const char* Label() const { return fLabel.c_str(); }
    BMessage* Message() const { return fMessage.get(); }
    char Shortcut(uint32* modifiers = nullptr) const;
    BMenu* Submenu() const { return fSubmenu.get(); }
    virtual bool IsSeparator() const { return false; }
    // Posts a copy of the message to the window of the menu bar: what choosing the item does.
    status_t Invoke();

private:
    friend class BMenu;
    // Like a view's state: the making thread's until its menu bar is attached to a shown
    // window, then protected by the window's lock.
    std::string fLabel;
    std::unique_ptr<BMessage> fMessage;
    char fShortcut = 0;
    uint32 fModifiers = 0;
    std::unique_ptr<BMenu> fSubmenu;
    BMenu* fMenu = nullptr;
};

class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem() : BMenuItem("", nullptr) {}
    bool IsSeparator() const override { return true; }
};

#endif
