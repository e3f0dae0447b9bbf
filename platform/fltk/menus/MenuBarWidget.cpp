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
#include <utility>

#include "MenuItem.h"
#include "MenuPopup.h"
#include "fltk/Style.h"
#include "fltk/Toolkit.h"

namespace platform {

namespace {

// The keys the model's table names are the toolkit's own key codes.
static_assert(MenuModel::kKeyUp == FL_Up && MenuModel::kKeyDown == FL_Down &&
                  MenuModel::kKeyLeft == FL_Left && MenuModel::kKeyRight == FL_Right &&
                  MenuModel::kKeyHome == FL_Home && MenuModel::kKeyEnd == FL_End &&
                  MenuModel::kKeyReturn == FL_Enter && MenuModel::kKeyPadEnter == FL_KP_Enter &&
                  MenuModel::kKeyEscape == FL_Escape && MenuModel::kKeyF10 == FL_F + 10,
              "the menu model's keys are the toolkit's");

// Set and called in the main thread only, like every menu's change.
MenuChangeHook& Hook() {
    static MenuChangeHook hook;
    return hook;
}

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
    Hook() = std::move(hook);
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
    if (fModel.OpenMenu() != kNone && !IsMainThread()) {
        // An open menu is closed where its window lives; its items change there too, after.
        auto held = std::make_shared<std::vector<Menu>>(std::move(menus));
        RunInMainThreadOrPost([this, held] { SetMenus(std::move(*held)); });
        return;
    }
    Close();
    fModel.SetMenus(std::move(menus));
    redraw();
}

std::vector<PixelBox> MenuBarWidget::TitleBoxes() const {
    SetMenuFont();
    const int inset = Fl::box_dy(box());
    std::vector<PixelBox> boxes;
    int left = x() + ToPixels(3.0f);
    for (const Menu& menu : Menus()) {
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
    const std::vector<Menu>& menus = Menus();
    for (size_t i = 0; i < menus.size(); ++i) {
        const PixelBox& b = boxes[i];
        const bool open = static_cast<int32>(i) == fModel.OpenMenu();
        if (open) {
            fl_color(FL_SELECTION_COLOR);
            fl_rectf(b.x, b.y, b.w, b.h);
        }
        fl_color(open ? fl_contrast(FL_FOREGROUND_COLOR, FL_SELECTION_COLOR) : FL_FOREGROUND_COLOR);
        fl_draw(menus[i].title.c_str(), b.x + ToPixels(6.0f), Baseline(y(), h()));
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
    for (const Entry& entry : Menus()[menu].entries) {
        if (entry.item == nullptr) continue;
        ++rows;
        labels = std::max(labels, Width(entry.label));
        modifiers = std::max(modifiers, Width(entry.shortcut.modifiers));
        keys = std::max(keys, Width(entry.shortcut.key));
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
        if (Menus()[menu].entries[i].item) ++rows;
    }
    const int top = layout.border + rows * layout.pitch;
    if (Menus()[menu].entries[entry].item || rows == 0) return top;
    return top - (layout.pitch - layout.highlight);
}

int MenuBarWidget::EntryHeight(const Layout& layout, int menu, int entry) const {
    return Menus()[menu].entries[entry].item ? layout.pitch : layout.pitch - layout.highlight;
}

void MenuBarWidget::DrawMenu(int w, int h) const {
    fl_draw_box(FL_THIN_UP_BOX, 0, 0, w, h, FL_BACKGROUND_COLOR);
    const int32 open = fModel.OpenMenu();
    if (open == kNone) return;
    const Layout layout = MenuLayout(open);
    const int gap = layout.gap;
    const std::vector<Entry>& entries = Menus()[open].entries;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const Entry& entry = entries[i];
        const int top = EntryTop(layout, open, i);
        if (entry.item == nullptr) {
            // Across the borders too, as the toolkit draws its dividers.
            fl_color(FL_DARK3);
            fl_rectf(0, top, w, gap);
            fl_color(FL_LIGHT3);
            fl_rectf(0, top + gap, w, gap);
            continue;
        }
        Fl_Color text = FL_FOREGROUND_COLOR;
        if (i == fModel.Highlighted()) {
            fl_color(FL_SELECTION_COLOR);
            fl_rectf(layout.border + gap, top, w - 2 * layout.border - 3 * gap, layout.highlight);
            text = fl_contrast(FL_FOREGROUND_COLOR, FL_SELECTION_COLOR);
        }
        fl_color(text);
        const int baseline = Baseline(top, layout.highlight);
        fl_draw(entry.label.c_str(), layout.border + 3 * gap, baseline);
        const MenuShortcut& shortcut = entry.shortcut;
        if (!shortcut.key.empty()) {
            fl_draw(shortcut.modifiers.c_str(), layout.keyColumn - Width(shortcut.modifiers),
                    baseline);
            fl_draw(shortcut.key.c_str(), layout.keyColumn, baseline);
        }
    }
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
    const int32 open = fModel.OpenMenu();
    if (open == kNone || !fPopup) return kNone;
    if (popupX < 0 || popupX >= fPopup->w() || popupY < 0 || popupY >= fPopup->h()) return kNone;
    const Layout layout = MenuLayout(open);
    const std::vector<Entry>& entries = Menus()[open].entries;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].item == nullptr) continue;
        const int top = EntryTop(layout, open, i);
        if (popupY >= top && popupY < top + layout.pitch) return i;
    }
    return kNone;
}

void MenuBarWidget::ShowPopup() {
    const Layout layout = MenuLayout(fModel.OpenMenu());
    const PixelBox title = TitleBoxes()[fModel.OpenMenu()];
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
    if (window() == nullptr || !window()->shown()) return false;
    const int32 wasOpen = fModel.OpenMenu();
    const MenuModel::Outcome outcome = fModel.Open(menu, item);
    CarryOut(wasOpen, outcome);
    return outcome.handled;
}

bool MenuBarWidget::Highlight(int32 item) {
    const int32 wasOpen = fModel.OpenMenu();
    const MenuModel::Outcome outcome = fModel.Highlight(item);
    CarryOut(wasOpen, outcome);
    return outcome.handled;
}

void MenuBarWidget::Close() {
    const int32 wasOpen = fModel.OpenMenu();
    CarryOut(wasOpen, fModel.Close());
}

bool MenuBarWidget::Choose(int32 menu, int32 item) {
    const int32 wasOpen = fModel.OpenMenu();
    const MenuModel::Outcome outcome = fModel.Choose(menu, item);
    CarryOut(wasOpen, outcome);
    return outcome.handled;
}

void MenuBarWidget::PopupHidden() {
    if (Fl::grab() == fPopup.get()) Fl::grab(nullptr);
    Close();
}

void MenuBarWidget::CarryOut(int32 wasOpen, const MenuModel::Outcome& outcome) {
    if (outcome.closed) {
        if (fPopup) fPopup->Withdraw();
        redraw();
        // The keyboard goes back to the control that had it.
        fFocusBefore.GiveBack();
    }
    if (outcome.opened) {
        if (wasOpen == kNone) fFocusBefore.Remember(Fl::focus());
        ShowPopup();
        redraw();
    } else if (outcome.moved && fPopup) {
        fPopup->redraw();
    }
    if (outcome.Changed()) Changed();
    // Invoked last, with the menu closed: what choosing does however it was chosen.
    if (outcome.chosen) outcome.chosen->Invoke();
}

bool MenuBarWidget::ChooseByShortcut() {
    const std::vector<Menu>& menus = Menus();
    for (int32 m = 0; m < static_cast<int32>(menus.size()); ++m) {
        const std::vector<Entry>& entries = menus[m].entries;
        for (int32 i = 0; i < static_cast<int32>(entries.size()); ++i) {
            const int keys = entries[i].shortcut.keys;
            if (keys && Fl::test_shortcut(keys)) return Choose(m, i);
        }
    }
    return false;
}

int MenuBarWidget::HandleKey() {
    if (ChooseByShortcut()) return 1;
    const bool modified = (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) != 0;
    const int32 wasOpen = fModel.OpenMenu();
    const MenuModel::Outcome outcome = fModel.Key(Fl::event_key(), modified);
    CarryOut(wasOpen, outcome);
    return outcome.handled ? 1 : 0;
}

int MenuBarWidget::handle(int event) {
    switch (event) {
        case FL_PUSH: {
            if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
            const int32 wasOpen = fModel.OpenMenu();
            CarryOut(wasOpen, fModel.Press(SpotOfEvent()));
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

MenuModel::Spot MenuBarWidget::SpotOfEvent() const {
    const int rootX = Fl::event_x_root();
    const int rootY = Fl::event_y_root();
    MenuModel::Spot spot;
    if (fModel.OpenMenu() != kNone && fPopup && rootX >= fPopup->x() &&
        rootX < fPopup->x() + fPopup->w() && rootY >= fPopup->y() &&
        rootY < fPopup->y() + fPopup->h()) {
        spot.kind = MenuModel::Spot::kMenu;
        spot.index = EntryAt(rootX - fPopup->x(), rootY - fPopup->y());
        return spot;
    }
    spot.index = TitleAt(rootX, rootY);
    if (spot.index != kNone) spot.kind = MenuModel::Spot::kTitle;
    return spot;
}

int MenuBarWidget::HandleWhileOpen(int event) {
    if (fModel.OpenMenu() == kNone) return 0;
    const int32 wasOpen = fModel.OpenMenu();
    switch (event) {
        case FL_PUSH:
            CarryOut(wasOpen, fModel.Press(SpotOfEvent()));
            return 1;
        case FL_RELEASE:
            CarryOut(wasOpen, fModel.Release(SpotOfEvent()));
            return 1;
        case FL_MOVE:
        case FL_DRAG:
            CarryOut(wasOpen, fModel.Move(SpotOfEvent()));
            return 1;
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
    snapshot.openMenu = fModel.OpenMenu();
    snapshot.highlighted = fModel.Highlighted();
    const std::vector<PixelBox> titles = TitleBoxes();
    const int wx = window() ? window()->x_root() : 0;
    const int wy = window() ? window()->y_root() : 0;
    const std::vector<Menu>& menus = Menus();
    for (size_t m = 0; m < menus.size(); ++m) {
        MenuSnapshot menu;
        menu.title = menus[m].title;
        menu.titleBox = {wx + titles[m].x, wy + titles[m].y, titles[m].w, titles[m].h};
        const bool open = static_cast<int32>(m) == fModel.OpenMenu() && fPopup && fPopup->shown();
        const Layout layout = MenuLayout(static_cast<int>(m));
        if (open) menu.menuBox = {fPopup->x(), fPopup->y(), fPopup->w(), fPopup->h()};
        const std::vector<Entry>& entries = menus[m].entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            MenuItemSnapshot item;
            item.label = entries[i].label;
            item.shortcut = entries[i].shortcut.modifiers + entries[i].shortcut.key;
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
    // A copy: the hook may replace itself.
    const MenuChangeHook hook = Hook();
    if (hook) hook(*this);
}

}  // namespace platform
