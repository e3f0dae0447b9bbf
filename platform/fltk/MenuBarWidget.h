// Private: a menu bar's widget, drawn by the layer: the row of titles, and the open menu in a
// pull-down window of its own (MenuPopup.h). Everything runs from the main loop's events; no
// handler waits or runs a loop of its own. It does not know BMenu: BMenuBar hands it the items.
#ifndef QUORELL_PLATFORM_FLTK_MENUBARWIDGET_H
#define QUORELL_PLATFORM_FLTK_MENUBARWIDGET_H

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

#include "MenuState.h"
#include "PixelBox.h"

class BMenuItem;

namespace platform {

class MenuPopup;

class MenuBarWidget : public Fl_Widget, public MenuBarState {
public:
    struct Entry {
        BMenuItem* item = nullptr;  // null for a separator
        std::string label;
        int shortcut = 0;       // the toolkit's form, FL_COMMAND | 'c'; 0 for none
        std::string modifiers;  // drawn right-aligned before the key: "Ctrl+"
        std::string key;        // "C"
    };
    struct Menu {
        std::string title;
        BMenuItem* titleItem = nullptr;  // chosen by a click when the title has no items
        bool hasItems = false;
        std::vector<Entry> entries;
    };

    MenuBarWidget(int x, int y, int w, int h);
    ~MenuBarWidget() override;

    // Replaces what the bar shows; closes an open menu. The toolkit lock held.
    void SetMenus(std::vector<Menu> menus);

    void draw() override;
    int handle(int event) override;

    // MenuBarState; the main thread.
    MenuBarSnapshot Snapshot() const override;
    int32 OpenMenu() const override { return fOpen; }
    int32 HighlightedItem() const override { return fHighlighted; }
    bool Open(int32 menu, int32 item = kNone) override;
    bool Highlight(int32 item) override;
    bool Choose(int32 menu, int32 item) override;
    void Close() override;

    // For the pull-down: its events (with the pointer grabbed, every event of the program
    // comes there) and its drawing.
    int HandleWhileOpen(int event);
    void DrawMenu(int w, int h) const;
    void PopupHidden();

private:
    struct Layout {
        int border;
        int gap;        // 1 px at the screen's scale
        int pitch;      // from one item's top to the next
        int highlight;  // an item's highlighted height; the rest of its pitch is leading
        int width;
        int height;
        int keyColumn;  // where the keys of shortcuts start, from the pull-down's left
    };
    // In the bar's window: the box of each title, where it is drawn highlighted.
    std::vector<PixelBox> TitleBoxes() const;
    int TitleAt(int rootX, int rootY) const;
    Layout MenuLayout(int menu) const;
    // Top of each entry in the pull-down; and which selectable entry a pull-down point is on.
    int EntryTop(const Layout& layout, int menu, int entry) const;
    int EntryHeight(const Layout& layout, int menu, int entry) const;
    int EntryAt(int popupX, int popupY) const;
    bool Selectable(int menu, int entry) const;
    int NextSelectable(int from, int step) const;
    void ShowPopup();
    int HandleKey();
    void Changed();

    // The main thread, or another with the toolkit lock held while no menu is open.
    std::vector<Menu> fMenus;
    // The main thread only.
    int32 fOpen = kNone;
    int32 fHighlighted = kNone;
    std::unique_ptr<MenuPopup> fPopup;
    std::unique_ptr<Fl_Widget_Tracker> fFocusBefore;  // what had the keyboard when a menu opened
};

}  // namespace platform

#endif
