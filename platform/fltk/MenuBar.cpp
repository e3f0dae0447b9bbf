/*
 * Flattens a menu tree into entries that the bar's widget draws and matches keys against. A change
 * to the items rebuilds the whole set and hands it over in one call; entries keep pointers to the
 * items, which the widget invokes when chosen. Placement is separate and sets only the widget's
 * box.
 */
#include "../MenuBar.h"

#include <string>

#include "../Window.h"
#include "MenuBarWidget.h"
#include "MenuShortcut.h"
#include "MenuState.h"
#include "PixelBox.h"
#include "ViewPeer.h"

namespace {

platform::MenuBarWidget::Entry EntryOf(BMenuItem* item) {
    platform::MenuBarWidget::Entry entry;
    // A separator leaves with no item, which is how the widget knows to draw a divider and skip it
    // in selection.
    if (item->IsSeparator()) return entry;
    entry.item = item;
    entry.label = item->Label();
    entry.shortcut = platform::ShortcutOf(*item);
    return entry;
}

std::unique_ptr<platform::ViewPeer> MenuBarPeer(BRect frame) {
    auto* bar = platform::NewWidget<platform::MenuBarWidget>(frame);
    return std::make_unique<platform::ViewPeer>(bar, nullptr);
}

}  // namespace

namespace platform {

MenuBarState* MenuBarStateOf(const BMenuBar* bar) {
    return bar ? static_cast<MenuBarWidget*>(WidgetOf(bar)) : nullptr;
}

}  // namespace platform

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BView(frame, name, resizingMode, B_WILL_DRAW, MenuBarPeer(frame)),
      BMenu(name, layout),
      fResizeToFit(resizeToFit) {}

void BMenuBar::ItemsChanged() {
    std::vector<platform::MenuBarWidget::Menu> menus;
    for (int32 i = 0; i < CountItems(); ++i) {
        BMenuItem* top = ItemAt(i);
        platform::MenuBarWidget::Menu menu;
        menu.title = top->Label();
        BMenu* submenu = top->Submenu();
        if (submenu == nullptr) {
            menu.titleItem = top;
        } else {
            // Set even for an empty submenu, whose title then opens one blank row; a title without
            // a submenu is chosen on the click itself.
            menu.hasItems = true;
            for (int32 j = 0; j < submenu->CountItems(); ++j) {
                menu.entries.push_back(EntryOf(submenu->ItemAt(j)));
            }
        }
        menus.push_back(std::move(menu));
    }
    static_cast<platform::MenuBarWidget*>(Peer()->widget)->SetMenus(std::move(menus));
}

void BMenuBar::PlaceWidget(BRect inWindow) {
    const platform::PixelBox box = platform::ToPixels(inWindow);
    // A bar inside another view keeps this width.
    int w = box.w;
    // Resize-to-fit in a window spans the content area, as a window's menu bar does.
    if (fResizeToFit && Parent() == nullptr && Window())
        w = platform::WindowBox(Window()->Frame()).w;
    Peer()->widget->resize(box.x, box.y, w, box.h);
}
