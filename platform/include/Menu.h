// BMenu: an ordered list of items and separators, shown as a pull-down of a BMenuBar.
// Only B_ITEMS_IN_COLUMN menus inside a menu bar can be shown; pop-up menus are not provided.
#ifndef QUORELL_PLATFORM_MENU_H
#define QUORELL_PLATFORM_MENU_H

#include <string>
#include <vector>

#include "MenuItem.h"
#include "SupportDefs.h"

enum menu_layout { B_ITEMS_IN_ROW, B_ITEMS_IN_COLUMN };

class BMenu {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    BMenu(const BMenu&) = delete;
    BMenu& operator=(const BMenu&) = delete;
    // Deletes the items.
    virtual ~BMenu();

    // Appends; the menu takes ownership.
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenu* submenu);
    bool AddSeparatorItem();
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    BMenuItem* ItemAt(int32 index) const;
    BMenu* SubmenuAt(int32 index) const;
    const char* Name() const { return fName.c_str(); }

protected:
    // Called on the outermost menu whenever an item is added anywhere below it.
    virtual void ItemsChanged() {}

private:
    friend class BMenuItem;
    BMenu* Root();
    // Like a view's state: the making thread's until its menu bar is attached to a shown
    // window, then protected by the window's lock.
    std::string fName;
    std::vector<BMenuItem*> fItems;
    BMenu* fSuper = nullptr;
};

#endif
