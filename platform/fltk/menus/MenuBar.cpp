#include "MenuBar.h"

#include <string>

#include "MenuBarWidget.h"
#include "MenuShortcut.h"
#include "MenuState.h"
#include "Window.h"
#include "fltk/Frames.h"
#include "fltk/ViewPeer.h"
#include "fltk/access/AccessProducer.h"

namespace {

platform::MenuBarWidget::Entry EntryOf(BMenuItem* item) {
    platform::MenuBarWidget::Entry entry;
    if (item->IsSeparator()) return entry;
    entry.item = item;
    entry.label = item->Label();
    entry.shortcut = platform::ShortcutOf(*item);
    return entry;
}

// The bar, its titles and their menus' items, where the bar draws them; the open menu has the
// keyboard. A request on a title or an item is what a click on it does.
class MenuBarPart : public platform::AccessPart {
public:
    explicit MenuBarPart(BMenuBar* bar) : fBar(bar) {}
    platform::access::NodeId Describe(platform::AccessBuild& build) override;
    bool Perform(const platform::access::Request& request, const platform::AccessTarget& target,
                 const platform::AccessTarget*) override;

private:
    BMenuBar* const fBar;
};

platform::access::NodeId MenuBarPart::Describe(platform::AccessBuild& build) {
    namespace access = platform::access;
    using access::Role;
    const Fl_Widget* widget = fBar->Peer()->widget;
    const access::NodeId id = build.IdOf(fBar, Role::kMenuBar);
    const uint32_t states = build.StatesOf(widget);
    build.Add(widget, id, Role::kMenuBar, "", states, build.OnScreen(widget));
    // Where the bar draws its titles and its open menu, from the bar itself.
    platform::MenuBarState* state = platform::MenuBarStateOf(fBar);
    const platform::MenuBarSnapshot snapshot = state->Snapshot();
    std::vector<access::NodeId> menus;
    for (int32 i = 0; i < fBar->CountItems(); ++i) {
        BMenuItem* top = fBar->ItemAt(i);
        const platform::MenuSnapshot* shown =
            i < static_cast<int32>(snapshot.menus.size()) ? &snapshot.menus[i] : nullptr;
        const bool open = snapshot.openMenu == i;
        BMenu* submenu = top->Submenu();
        const Role role = submenu ? Role::kMenu : Role::kMenuItem;
        const access::NodeId menuId = build.IdOf(top, role);
        uint32_t menuStates = states | access::kSelectable;
        if (open) menuStates |= access::kSelected;
        // A title that opens a menu is expanded while it is open. A screen reader that moved
        // its own locus to the title under a click, before the focus event came, still hears
        // that the menu opened.
        if (submenu) menuStates |= access::kExpandable | (open ? access::kExpanded : 0u);
        build.Add(nullptr, menuId, role, top->Label(), menuStates,
                  shown ? shown->titleBox : platform::PixelBox{});
        build.Performs(menuId, {this, widget, i});
        menus.push_back(menuId);
        if (open && snapshot.highlighted < 0) build.ClaimFocus(menuId);
        if (submenu == nullptr) {
            build.NodeOf(menuId).keyBinding = platform::ShortcutOf(*top).binding;
            continue;
        }
        std::vector<access::NodeId> items;
        for (int32 j = 0; j < submenu->CountItems(); ++j) {
            BMenuItem* item = submenu->ItemAt(j);
            const bool separator = item->IsSeparator();
            const Role itemRole = separator ? Role::kSeparator : Role::kMenuItem;
            const access::NodeId itemId = build.IdOf(item, itemRole);
            const platform::MenuItemSnapshot* drawn =
                shown && j < static_cast<int32>(shown->items.size()) ? &shown->items[j] : nullptr;
            // A closed menu's items are there but not showing, and have no place.
            uint32_t itemStates = (states & (access::kEnabled | access::kVisible)) |
                                  (separator ? 0u : uint32_t{access::kSelectable});
            if (open && (states & access::kShowing)) itemStates |= access::kShowing;
            if (open && snapshot.highlighted == j) {
                itemStates |= access::kSelected;
                build.ClaimFocus(itemId);
            }
            build.Add(nullptr, itemId, itemRole, separator ? "" : item->Label(), itemStates,
                      open && drawn ? drawn->box : platform::PixelBox{});
            if (!separator) {
                build.NodeOf(itemId).keyBinding = platform::ShortcutOf(*item).binding;
                build.Performs(itemId, {this, widget, i, j});
            }
            items.push_back(itemId);
        }
        build.NodeOf(menuId).children = std::move(items);
    }
    build.NodeOf(id).children = std::move(menus);
    return id;
}

bool MenuBarPart::Perform(const platform::access::Request& request,
                          const platform::AccessTarget& target, const platform::AccessTarget*) {
    if (request.kind != platform::access::RequestKind::kClick) return false;
    platform::MenuBarState* state = platform::MenuBarStateOf(fBar);
    BMenuItem* top = fBar->ItemAt(target.first);
    if (top == nullptr) return false;
    // A title without items is chosen as a click in the bar chooses it.
    if (top->Submenu() == nullptr)
        return state->Choose(target.first, platform::MenuBarState::kNone);
    if (target.second < 0) {
        // A click on the title: opens the menu, or closes it when it is open.
        if (state->OpenMenu() == target.first) {
            state->Close();
            return true;
        }
        return state->Open(target.first);
    }
    // Choosing an item: what a click on it does, open or closed.
    return state->Choose(target.first, target.second);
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
      fResizeToFit(resizeToFit) {
    Peer()->access = std::make_unique<MenuBarPart>(this);
}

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
    int w = box.w;
    // Resize-to-fit in a window spans the content area, as a window's menu bar does.
    if (fResizeToFit && Parent() == nullptr && Window())
        w = platform::WindowBox(Window()->Frame()).w;
    Peer()->widget->resize(box.x, box.y, w, box.h);
}
