// Private: a menu bar's widget: draws the row of titles and the open menu's pull-down window
// (MenuPopup.h) and feeds the toolkit's events to the menu model (MenuModel.h), which decides.
// No handler waits or runs a loop of its own. It does not know BMenu: BMenuBar hands it the items.
#ifndef QUORELL_PLATFORM_FLTK_MENUS_MENUBARWIDGET_H
#define QUORELL_PLATFORM_FLTK_MENUS_MENUBARWIDGET_H

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

#include "MenuModel.h"
#include "MenuState.h"
#include "fltk/FocusMemo.h"
#include "fltk/Frames.h"

class BMenuItem;

namespace platform {

class MenuPopup;

// Carries out what the model did: shows or withdraws the pull-down, gives the keyboard back,
// invokes the chosen item and tells the change hook.
class MenuBarWidget : public Fl_Widget, public MenuBarState {
public:
    using Entry = MenuModel::Entry;
    using Menu = MenuModel::Menu;

    MenuBarWidget(int x, int y, int w, int h);
    ~MenuBarWidget() override;

    // Replaces what the bar shows; closes an open menu. The toolkit lock held.
    void SetMenus(std::vector<Menu> menus);

    void draw() override;
    int handle(int event) override;

    // MenuBarState; the main thread.
    MenuBarSnapshot Snapshot() const override;
    int32 OpenMenu() const override { return fModel.OpenMenu(); }
    int32 HighlightedItem() const override { return fModel.Highlighted(); }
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
    const std::vector<Menu>& Menus() const { return fModel.Menus(); }
    // In the bar's window: the box of each title, where it is drawn highlighted.
    std::vector<PixelBox> TitleBoxes() const;
    int TitleAt(int rootX, int rootY) const;
    Layout MenuLayout(int menu) const;
    // Top of each entry in the pull-down; and which selectable entry a pull-down point is on.
    int EntryTop(const Layout& layout, int menu, int entry) const;
    int EntryHeight(const Layout& layout, int menu, int entry) const;
    int EntryAt(int popupX, int popupY) const;
    // Where the pointer of the current event is: on the pull-down, a title, or elsewhere.
    MenuModel::Spot SpotOfEvent() const;
    void ShowPopup();
    // A key: a shortcut chooses its item (closing any open menu); else the model's key table.
    int HandleKey();
    bool ChooseByShortcut();
    // The one place where what the model did is shown, and where a chosen item is invoked.
    // `wasOpen`: the menu open before the event.
    void CarryOut(int32 wasOpen, const MenuModel::Outcome& outcome);
    void Changed();

    // The main thread, or another with the toolkit lock held while no menu is open.
    MenuModel fModel;
    // The main thread only.
    std::unique_ptr<MenuPopup> fPopup;
    FocusMemo fFocusBefore;  // what had the keyboard when a menu opened
};

}  // namespace platform

#endif
