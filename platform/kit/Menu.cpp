/*
 * Keeps a tree of menus and items and sends an item's message to the window. AddItem sets the
 * upward links (item to menu, submenu to parent menu); Root climbs them, which lets Invoke find
 * the menu bar and its window from an item at any depth.
 */
#include "Menu.h"

#include "InterfaceDefs.h"
#include "MenuBar.h"
#include "Window.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : fLabel(label ? label : ""), fMessage(message), fShortcut(shortcut), fModifiers(modifiers) {}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : fLabel(submenu ? submenu->Name() : ""), fMessage(message), fSubmenu(submenu) {}

BMenuItem::~BMenuItem() = default;

char BMenuItem::Shortcut(uint32* modifiers) const {
    // B_COMMAND_KEY is added to whatever modifiers were given; without a shortcut the result is 0.
    if (modifiers) *modifiers = fShortcut ? (fModifiers | B_COMMAND_KEY) : 0;
    return fShortcut;
}

// Fails with B_BAD_VALUE for an item without a message or menu, or when the topmost menu is not a
// bar attached to a window.
status_t BMenuItem::Invoke() {
    if (!fMessage || !fMenu) return B_BAD_VALUE;
    auto* bar = dynamic_cast<BMenuBar*>(fMenu->Root());
    BWindow* window = bar ? bar->Window() : nullptr;
    if (window == nullptr) return B_BAD_VALUE;
    return window->PostMessage(fMessage.get());
}

// The layout follows from what the menu is (a bar's items in a row, a pull-down's in a column),
// so it is not kept.
BMenu::BMenu(const char* name, menu_layout) : fName(name ? name : "") {}

BMenu::~BMenu() {
    for (BMenuItem* item : fItems) delete item;
}

bool BMenu::AddItem(BMenuItem* item) {
    // An item belongs to one menu at most, since that menu deletes it; after a refusal the caller
    // still owns it.
    if (item == nullptr || item->fMenu != nullptr) return false;
    item->fMenu = this;
    if (item->fSubmenu) item->fSubmenu->fSuper = this;
    fItems.push_back(item);
    // The topmost menu is told, however deep the change.
    Root()->ItemsChanged();
    return true;
}

bool BMenu::AddItem(BMenu* submenu) {
    // Checked before the item is allocated, so a refused submenu leaves no stray item behind.
    if (submenu == nullptr || submenu->fSuper != nullptr) return false;
    return AddItem(new BMenuItem(submenu));
}

bool BMenu::AddSeparatorItem() {
    return AddItem(new BSeparatorItem());
}

BMenuItem* BMenu::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems()) return nullptr;
    return fItems[index];
}

BMenu* BMenu::SubmenuAt(int32 index) const {
    BMenuItem* item = ItemAt(index);
    return item ? item->Submenu() : nullptr;
}

BMenu* BMenu::Root() {
    BMenu* menu = this;
    while (menu->fSuper) menu = menu->fSuper;
    return menu;
}
