#include "MenuModel.h"

#include <utility>

namespace platform {

namespace {

using Action = MenuModel::Action;

// Keys bound to actions, as desktop menus bind them. With a menu open the modifiers do not
// matter and every key not bound here does nothing; with none open only a plain F10 is ours.
struct Binding {
    int key;
    bool open;          // with a menu open, or with none
    bool anyModifiers;  // held modifiers do not matter
    Action action;
};
constexpr Binding kBindings[] = {
    // key                     open   modifiers  action
    {MenuModel::kKeyF10, false, false, Action::kOpenFirst},
    {MenuModel::kKeyUp, true, true, Action::kUp},
    {MenuModel::kKeyDown, true, true, Action::kDown},
    {MenuModel::kKeyHome, true, true, Action::kFirst},
    {MenuModel::kKeyEnd, true, true, Action::kLast},
    {MenuModel::kKeyLeft, true, true, Action::kPreviousMenu},
    {MenuModel::kKeyRight, true, true, Action::kNextMenu},
    {MenuModel::kKeyReturn, true, true, Action::kChoose},
    {MenuModel::kKeyPadEnter, true, true, Action::kChoose},
    {MenuModel::kKeySpace, true, true, Action::kChoose},
    {MenuModel::kKeyEscape, true, true, Action::kClose},
    {MenuModel::kKeyF10, true, true, Action::kClose},
};

}  // namespace

void MenuModel::SetMenus(std::vector<Menu> menus) {
    fMenus = std::move(menus);
    fOpen = kNone;
    fHighlighted = kNone;
}

bool MenuModel::Selectable(int32 menu, int32 entry) const {
    if (menu < 0 || menu >= static_cast<int32>(fMenus.size())) return false;
    const std::vector<Entry>& entries = fMenus[menu].entries;
    return entry >= 0 && entry < static_cast<int32>(entries.size()) && entries[entry].item;
}

// The next selectable entry of the open menu after `from` in the direction `step`, wrapping; from
// kNone, the first (step 1) or the last (step -1). kNone when the menu has none.
int32 MenuModel::NextSelectable(int32 from, int step) const {
    if (fOpen == kNone) return kNone;
    const int32 count = static_cast<int32>(fMenus[fOpen].entries.size());
    if (count == 0) return kNone;
    int32 at = from == kNone ? (step > 0 ? -1 : count) : from;
    for (int32 tried = 0; tried < count; ++tried) {
        at = ((at + step) % count + count) % count;
        if (Selectable(fOpen, at)) return at;
    }
    return kNone;
}

MenuModel::Outcome MenuModel::Open(int32 menu, int32 item) {
    Outcome outcome;
    if (menu < 0 || menu >= static_cast<int32>(fMenus.size())) return outcome;
    if (item != kNone && !Selectable(menu, item)) return outcome;
    fOpen = menu;
    fHighlighted = item;
    outcome.handled = outcome.opened = true;
    return outcome;
}

MenuModel::Outcome MenuModel::Highlight(int32 item) {
    Outcome outcome;
    if (fOpen == kNone || (item != kNone && !Selectable(fOpen, item))) return outcome;
    outcome.handled = true;
    outcome.moved = item != fHighlighted;
    fHighlighted = item;
    return outcome;
}

MenuModel::Outcome MenuModel::Close() {
    Outcome outcome;
    outcome.handled = outcome.closed = fOpen != kNone;
    fOpen = kNone;
    fHighlighted = kNone;
    return outcome;
}

MenuModel::Outcome MenuModel::Choose(int32 menu, int32 item) {
    if (menu < 0 || menu >= static_cast<int32>(fMenus.size())) return {};
    BMenuItem* chosen = nullptr;
    if (!fMenus[menu].hasItems && item == kNone) {
        chosen = fMenus[menu].titleItem;
    } else if (Selectable(menu, item)) {
        chosen = fMenus[menu].entries[item].item;
    }
    if (chosen == nullptr) return {};
    Outcome outcome = Close();
    outcome.handled = true;
    outcome.chosen = chosen;
    return outcome;
}

MenuModel::Action MenuModel::ActionOf(int key, bool modified) const {
    const bool open = fOpen != kNone;
    for (const Binding& binding : kBindings) {
        if (binding.key == key && binding.open == open && (binding.anyModifiers || !modified)) {
            return binding.action;
        }
    }
    return Action::kNone;
}

MenuModel::Outcome MenuModel::Perform(Action action) {
    Outcome outcome;
    if (fOpen == kNone) {
        if (action != Action::kOpenFirst) return outcome;
        // Opened with no highlight first: the first item is found in the menu that opened.
        outcome = Open(0, kNone);
        if (outcome.handled) fHighlighted = NextSelectable(kNone, 1);
        outcome.handled = true;
        return outcome;
    }
    const int32 count = static_cast<int32>(fMenus.size());
    switch (action) {
        case Action::kUp:
            outcome = Highlight(NextSelectable(fHighlighted, -1));
            break;
        case Action::kDown:
            outcome = Highlight(NextSelectable(fHighlighted, 1));
            break;
        case Action::kFirst:
            outcome = Highlight(NextSelectable(kNone, 1));
            break;
        case Action::kLast:
            outcome = Highlight(NextSelectable(kNone, -1));
            break;
        case Action::kPreviousMenu:
        case Action::kNextMenu: {
            const int32 next = (fOpen + (action == Action::kPreviousMenu ? count - 1 : 1)) % count;
            if (next != fOpen) {
                outcome = Open(next, kNone);
                fHighlighted = NextSelectable(kNone, 1);
            } else {
                outcome = Highlight(NextSelectable(kNone, 1));
            }
            break;
        }
        case Action::kChoose:
            if (fHighlighted != kNone) outcome = Choose(fOpen, fHighlighted);
            break;
        case Action::kClose:
            outcome = Close();
            break;
        case Action::kOpenFirst:
        case Action::kNone:
            break;  // every other key does nothing while a menu is open
    }
    outcome.handled = true;
    return outcome;
}

MenuModel::Outcome MenuModel::Press(Spot spot) {
    if (fOpen == kNone) {
        if (spot.kind != Spot::kTitle || !Valid(spot.index)) return {};
        return fMenus[spot.index].hasItems ? Open(spot.index, kNone) : Choose(spot.index, kNone);
    }
    if (spot.kind == Spot::kMenu) {
        return Highlight(Selectable(fOpen, spot.index) ? spot.index : kNone);
    }
    if (spot.kind == Spot::kTitle && spot.index != fOpen && Valid(spot.index) &&
        fMenus[spot.index].hasItems) {
        return Open(spot.index, kNone);
    }
    // The open menu's title closes it; a click anywhere else closes it and goes no further, as
    // on the desktop.
    return Close();
}

MenuModel::Outcome MenuModel::Release(Spot spot) {
    if (fOpen == kNone || spot.kind != Spot::kMenu || !Selectable(fOpen, spot.index)) return {};
    return Choose(fOpen, spot.index);
}

MenuModel::Outcome MenuModel::Move(Spot spot) {
    if (fOpen == kNone) return {};
    switch (spot.kind) {
        case Spot::kMenu:
            return Highlight(Selectable(fOpen, spot.index) ? spot.index : kNone);
        case Spot::kTitle:
            // Along the bar the menu under the pointer opens; a title without items keeps the
            // open one.
            if (spot.index != fOpen && Valid(spot.index) && fMenus[spot.index].hasItems) {
                return Open(spot.index, kNone);
            }
            return {};
        case Spot::kOutside:
            return Highlight(kNone);
    }
    return {};
}

}  // namespace platform
