// The menu bar's widget and its pull-down. The toolkit's own pull-down is not used: it runs a loop
// of its own inside the click's handler (so the program's loop, and what it serves, stops while a
// menu is open), keeps the highlighted item to itself, and in the toolkit's version here reads a
// missing window on some keys when the pointer has left the menu.
//
// Lengths are those of the toolkit's menus at scale 1 (a title's text 6 px inside a box 12 px
// wider, 18-px rows for 12-px text, a 2-px divider), each taken at the screen's scale.
#include "MenuBarWidget.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <mutex>
#include <utility>

#include "../MenuItem.h"
#include "MenuPopup.h"
#include "Style.h"
#include "Toolkit.h"

namespace platform {

namespace {

std::mutex gHookLock;
MenuChangeHook gHook;  // guarded by gHookLock

void SetMenuFont() {
    fl_font(kSansFont, TextPixels(kMenuTextSize));
}

// The baseline of one line of text centred in a row from `top`, `height` high.
int Baseline(int top, int height) {
    return top + (height - fl_height()) / 2 + fl_height() - fl_descent();
}

int Width(const std::string& text) {
    return text.empty() ? 0 : static_cast<int>(fl_width(text.c_str()));
}

}  // namespace

void SetMenuChangeHook(MenuChangeHook hook) {
    std::lock_guard<std::mutex> hold(gHookLock);
    gHook = std::move(hook);
}

MenuBarWidget::MenuBarWidget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    box(FL_THIN_UP_BOX);
    labelsize(TextPixels(kMenuTextSize));
    clear_visible_focus();
}

MenuBarWidget::~MenuBarWidget() {
    Close();
}

void MenuBarWidget::SetMenus(std::vector<Menu> menus) {
    if (fOpen != kNone && !IsMainThread()) {
        // An open menu is closed where its window lives; its items change there too, after.
        auto held = std::make_shared<std::vector<Menu>>(std::move(menus));
        RunInMainThreadOrPost([this, held] { SetMenus(std::move(*held)); });
        return;
    }
    Close();
    fMenus = std::move(menus);
    redraw();
}

std::vector<PixelBox> MenuBarWidget::TitleBoxes() const {
    SetMenuFont();
    const int inset = Fl::box_dy(box());
    std::vector<PixelBox> boxes;
    int left = x() + ToPixels(3.0f);
    for (const Menu& menu : fMenus) {
        const int w = Width(menu.title) + ToPixels(12.0f);
        boxes.push_back({left, y() + inset + ToPixels(1.0f), w, h() - 2 * inset - ToPixels(2.0f)});
        left += w + ToPixels(4.0f);
    }
    return boxes;
}

void MenuBarWidget::draw() {
    draw_box();
    const std::vector<PixelBox> boxes = TitleBoxes();
    fl_push_clip(x(), y(), w(), h());
    for (size_t i = 0; i < fMenus.size(); ++i) {
        const PixelBox& b = boxes[i];
        const bool open = static_cast<int32>(i) == fOpen;
        if (open) {
            fl_color(FL_SELECTION_COLOR);
            fl_rectf(b.x, b.y, b.w, b.h);
        }
        fl_color(open ? fl_contrast(FL_FOREGROUND_COLOR, FL_SELECTION_COLOR) : FL_FOREGROUND_COLOR);
        fl_draw(fMenus[i].title.c_str(), b.x + ToPixels(6.0f), Baseline(y(), h()));
    }
    fl_pop_clip();
}

MenuBarWidget::Layout MenuBarWidget::MenuLayout(int menu) const {
    SetMenuFont();
    Layout layout{};
    layout.border = Fl::box_dx(FL_THIN_UP_BOX);
    layout.gap = ToPixels(1.0f);
    layout.pitch = fl_height() + 4 * layout.gap;
    layout.highlight = layout.pitch - 2 * layout.gap;
    int labels = 0, modifiers = 0, keys = 0;
    int rows = 0;
    for (const Entry& entry : fMenus[menu].entries) {
        if (entry.item == nullptr) continue;
        ++rows;
        labels = std::max(labels, Width(entry.label));
        modifiers = std::max(modifiers, Width(entry.modifiers));
        keys = std::max(keys, Width(entry.key));
    }
    // Label 3 px in, 3 px to the shortcut, whose key column ends 5 px before the border.
    layout.width = 2 * layout.border + 11 * layout.gap + labels + modifiers + keys;
    layout.keyColumn = layout.width - layout.border - 5 * layout.gap - keys;
    // The last row's leading lies under the bottom border. An empty menu still shows one empty
    // row, so that it is seen to be open.
    layout.height = 2 * layout.border + std::max(rows, 1) * layout.pitch - layout.gap;
    return layout;
}

// An item's row is its highlight and, below, a leading of 2 px where a separator after it is
// drawn: a separator takes no room of its own.
int MenuBarWidget::EntryTop(const Layout& layout, int menu, int entry) const {
    int rows = 0;
    for (int i = 0; i < entry; ++i) {
        if (fMenus[menu].entries[i].item) ++rows;
    }
    const int top = layout.border + rows * layout.pitch;
    if (fMenus[menu].entries[entry].item || rows == 0) return top;
    return top - (layout.pitch - layout.highlight);
}

int MenuBarWidget::EntryHeight(const Layout& layout, int menu, int entry) const {
    return fMenus[menu].entries[entry].item ? layout.pitch : layout.pitch - layout.highlight;
}

void MenuBarWidget::DrawMenu(int w, int h) const {
    fl_draw_box(FL_THIN_UP_BOX, 0, 0, w, h, FL_BACKGROUND_COLOR);
    if (fOpen == kNone) return;
    const Layout layout = MenuLayout(fOpen);
    const int gap = layout.gap;
    const std::vector<Entry>& entries = fMenus[fOpen].entries;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const Entry& entry = entries[i];
        const int top = EntryTop(layout, fOpen, i);
        if (entry.item == nullptr) {
            // Across the borders too, as the toolkit draws its dividers.
            fl_color(FL_DARK3);
            fl_rectf(0, top, w, gap);
            fl_color(FL_LIGHT3);
            fl_rectf(0, top + gap, w, gap);
            continue;
        }
        Fl_Color text = FL_FOREGROUND_COLOR;
        if (i == fHighlighted) {
            fl_color(FL_SELECTION_COLOR);
            fl_rectf(layout.border + gap, top, w - 2 * layout.border - 3 * gap, layout.highlight);
            text = fl_contrast(FL_FOREGROUND_COLOR, FL_SELECTION_COLOR);
        }
        fl_color(text);
        const int baseline = Baseline(top, layout.highlight);
        fl_draw(entry.label.c_str(), layout.border + 3 * gap, baseline);
        if (!entry.key.empty()) {
            fl_draw(entry.modifiers.c_str(), layout.keyColumn - Width(entry.modifiers), baseline);
            fl_draw(entry.key.c_str(), layout.keyColumn, baseline);
        }
    }
}

bool MenuBarWidget::Selectable(int menu, int entry) const {
    if (menu < 0 || menu >= static_cast<int>(fMenus.size())) return false;
    const std::vector<Entry>& entries = fMenus[menu].entries;
    return entry >= 0 && entry < static_cast<int>(entries.size()) && entries[entry].item;
}

// The next selectable entry of the open menu after `from` in the direction `step`, wrapping; from
// kNone, the first (step 1) or the last (step -1). kNone when the menu has none.
int MenuBarWidget::NextSelectable(int from, int step) const {
    const int count = static_cast<int>(fMenus[fOpen].entries.size());
    if (count == 0) return kNone;
    int at = from == kNone ? (step > 0 ? -1 : count) : from;
    for (int tried = 0; tried < count; ++tried) {
        at = ((at + step) % count + count) % count;
        if (Selectable(fOpen, at)) return at;
    }
    return kNone;
}

int MenuBarWidget::TitleAt(int rootX, int rootY) const {
    if (window() == nullptr) return kNone;
    const int px = rootX - window()->x_root();
    const int py = rootY - window()->y_root();
    if (py < y() || py >= y() + h()) return kNone;
    const std::vector<PixelBox> boxes = TitleBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        // The gaps between titles count as the title to the left, so a pointer moving along the
        // bar never drops the open menu.
        const int right = i + 1 < boxes.size() ? boxes[i + 1].x : boxes[i].x + boxes[i].w;
        if (px >= boxes[i].x && px < right) return static_cast<int>(i);
    }
    return kNone;
}

int MenuBarWidget::EntryAt(int popupX, int popupY) const {
    if (fOpen == kNone || !fPopup) return kNone;
    if (popupX < 0 || popupX >= fPopup->w() || popupY < 0 || popupY >= fPopup->h()) return kNone;
    const Layout layout = MenuLayout(fOpen);
    for (int i = 0; i < static_cast<int>(fMenus[fOpen].entries.size()); ++i) {
        if (fMenus[fOpen].entries[i].item == nullptr) continue;
        const int top = EntryTop(layout, fOpen, i);
        if (popupY >= top && popupY < top + layout.pitch) return i;
    }
    return kNone;
}

void MenuBarWidget::ShowPopup() {
    const Layout layout = MenuLayout(fOpen);
    const PixelBox title = TitleBoxes()[fOpen];
    int left = window()->x_root() + title.x;
    int top = window()->y_root() + y() + h();
    // On the screen that holds the title: moved left to fit, and above the bar when there is no
    // room below.
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, left, window()->y_root() + y());
    left = std::max(sx, std::min(left, sx + sw - layout.width));
    if (top + layout.height > sy + sh) {
        const int above = window()->y_root() + y() - layout.height;
        top = above >= sy ? above : std::max(sy, sy + sh - layout.height);
    }
    if (!fPopup) {
        Fl_Group::current(nullptr);
        fPopup = std::make_unique<MenuPopup>(this);
    }
    fPopup->ShowAt(left, top, layout.width, layout.height);
    Fl::grab(fPopup.get());
}

bool MenuBarWidget::Open(int32 menu, int32 item) {
    if (menu < 0 || menu >= static_cast<int32>(fMenus.size()) || window() == nullptr ||
        !window()->shown()) {
        return false;
    }
    if (item != kNone && !Selectable(menu, item)) return false;
    if (fOpen == kNone) fFocusBefore = std::make_unique<Fl_Widget_Tracker>(Fl::focus());
    fOpen = menu;
    fHighlighted = item;
    ShowPopup();
    redraw();
    Changed();
    return true;
}

bool MenuBarWidget::Highlight(int32 item) {
    if (fOpen == kNone || (item != kNone && !Selectable(fOpen, item))) return false;
    if (item == fHighlighted) return true;
    fHighlighted = item;
    if (fPopup) fPopup->redraw();
    Changed();
    return true;
}

void MenuBarWidget::Close() {
    if (fOpen == kNone) return;
    fOpen = kNone;
    fHighlighted = kNone;
    if (fPopup) fPopup->Withdraw();
    redraw();
    // The keyboard goes back to the control that had it.
    if (fFocusBefore && fFocusBefore->widget() && Fl::focus() != fFocusBefore->widget()) {
        fFocusBefore->widget()->take_focus();
    }
    fFocusBefore.reset();
    Changed();
}

void MenuBarWidget::PopupHidden() {
    if (Fl::grab() == fPopup.get()) Fl::grab(nullptr);
    Close();
}

bool MenuBarWidget::Choose(int32 menu, int32 item) {
    if (menu < 0 || menu >= static_cast<int32>(fMenus.size())) return false;
    BMenuItem* chosen = nullptr;
    if (!fMenus[menu].hasItems && item == kNone) {
        chosen = fMenus[menu].titleItem;
    } else if (Selectable(menu, item)) {
        chosen = fMenus[menu].entries[item].item;
    }
    if (chosen == nullptr) return false;
    Close();
    chosen->Invoke();
    return true;
}

// A key, with a menu open or not. A shortcut chooses its item (closing any open menu).
int MenuBarWidget::HandleKey() {
    const int key = Fl::event_key();
    for (int32 m = 0; m < static_cast<int32>(fMenus.size()); ++m) {
        const std::vector<Entry>& entries = fMenus[m].entries;
        for (int32 i = 0; i < static_cast<int32>(entries.size()); ++i) {
            if (entries[i].shortcut && Fl::test_shortcut(entries[i].shortcut)) {
                Choose(m, i);
                return 1;
            }
        }
    }
    if (fOpen == kNone) {
        if (key == FL_F + 10 && !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
            Open(0, kNone);
            if (fOpen != kNone) Highlight(NextSelectable(kNone, 1));
            return 1;
        }
        return 0;
    }
    const int32 count = static_cast<int32>(fMenus.size());
    switch (key) {
        case FL_Up:
            Highlight(NextSelectable(fHighlighted, -1));
            break;
        case FL_Down:
            Highlight(NextSelectable(fHighlighted, 1));
            break;
        case FL_Home:
            Highlight(NextSelectable(kNone, 1));
            break;
        case FL_End:
            Highlight(NextSelectable(kNone, -1));
            break;
        case FL_Left:
        case FL_Right: {
            const int32 next = (fOpen + (key == FL_Left ? count - 1 : 1)) % count;
            if (next != fOpen) Open(next, kNone);
            Highlight(NextSelectable(kNone, 1));
            break;
        }
        case FL_Enter:
        case FL_KP_Enter:
        case ' ':
            if (fHighlighted != kNone) Choose(fOpen, fHighlighted);
            break;
        case FL_Escape:
        case FL_F + 10:
            Close();
            break;
        default:
            break;  // every other key does nothing while a menu is open
    }
    return 1;
}

int MenuBarWidget::handle(int event) {
    switch (event) {
        case FL_PUSH: {
            if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
            const int title = TitleAt(Fl::event_x_root(), Fl::event_y_root());
            if (title == kNone) return 1;
            if (!fMenus[title].hasItems) {
                Choose(title, kNone);
            } else {
                Open(title, kNone);
            }
            return 1;
        }
        case FL_SHORTCUT:
            return HandleKey();
        case FL_HIDE:
            Close();
            return Fl_Widget::handle(event);
        default:
            return Fl_Widget::handle(event);
    }
}

int MenuBarWidget::HandleWhileOpen(int event) {
    if (fOpen == kNone) return 0;
    const int rootX = Fl::event_x_root();
    const int rootY = Fl::event_y_root();
    const int entry = fPopup ? EntryAt(rootX - fPopup->x(), rootY - fPopup->y()) : kNone;
    const bool inMenu = fPopup && rootX >= fPopup->x() && rootX < fPopup->x() + fPopup->w() &&
                        rootY >= fPopup->y() && rootY < fPopup->y() + fPopup->h();
    switch (event) {
        case FL_PUSH: {
            if (inMenu) {
                Highlight(Selectable(fOpen, entry) ? entry : kNone);
                return 1;
            }
            const int title = TitleAt(rootX, rootY);
            if (title == fOpen) {
                Close();
            } else if (title != kNone && fMenus[title].hasItems) {
                Open(title, kNone);
            } else {
                // A click outside closes the menu and goes no further, as on the desktop.
                Close();
            }
            return 1;
        }
        case FL_RELEASE:
            if (inMenu && Selectable(fOpen, entry)) Choose(fOpen, entry);
            return 1;
        case FL_MOVE:
        case FL_DRAG: {
            if (inMenu) {
                Highlight(Selectable(fOpen, entry) ? entry : kNone);
                return 1;
            }
            const int title = TitleAt(rootX, rootY);
            if (title != kNone && title != fOpen && fMenus[title].hasItems) {
                Open(title, kNone);
            } else if (title == kNone) {
                Highlight(kNone);
            }
            return 1;
        }
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            HandleKey();
            return 1;
        case FL_HIDE:
        case FL_SHOW:
            return 0;
        default:
            return 1;
    }
}

MenuBarSnapshot MenuBarWidget::Snapshot() const {
    MenuBarSnapshot snapshot;
    snapshot.openMenu = fOpen;
    snapshot.highlighted = fHighlighted;
    const std::vector<PixelBox> titles = TitleBoxes();
    const int wx = window() ? window()->x_root() : 0;
    const int wy = window() ? window()->y_root() : 0;
    for (size_t m = 0; m < fMenus.size(); ++m) {
        MenuSnapshot menu;
        menu.title = fMenus[m].title;
        menu.titleBox = {wx + titles[m].x, wy + titles[m].y, titles[m].w, titles[m].h};
        const bool open = static_cast<int32>(m) == fOpen && fPopup && fPopup->shown();
        const Layout layout = MenuLayout(static_cast<int>(m));
        if (open) menu.menuBox = {fPopup->x(), fPopup->y(), fPopup->w(), fPopup->h()};
        const std::vector<Entry>& entries = fMenus[m].entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            MenuItemSnapshot item;
            item.label = entries[i].label;
            item.shortcut = entries[i].modifiers + entries[i].key;
            item.separator = entries[i].item == nullptr;
            if (open) {
                const int top = EntryTop(layout, static_cast<int>(m), static_cast<int>(i));
                const int height = EntryHeight(layout, static_cast<int>(m), static_cast<int>(i));
                item.box = {fPopup->x() + layout.border, fPopup->y() + top,
                            fPopup->w() - 2 * layout.border, height};
            }
            menu.items.push_back(std::move(item));
        }
        snapshot.menus.push_back(std::move(menu));
    }
    return snapshot;
}

void MenuBarWidget::Changed() {
    MenuChangeHook hook;
    {
        std::lock_guard<std::mutex> hold(gHookLock);
        hook = gHook;
    }
    if (hook) hook(*this);
}

}  // namespace platform
