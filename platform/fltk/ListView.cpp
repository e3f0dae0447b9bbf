// BListView on the toolkit's hold browser. The widget hands clicks and keys to the list's window
// instead of selecting (see ListWidget); inside a scroll view it also draws the border and bars.
#include "ListView.h"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "FocusMemo.h"
#include "FocusRing.h"
#include "Frames.h"
#include "ScrollView.h"
#include "Style.h"
#include "ViewPeer.h"
#include "Window.h"
#include "WindowPeer.h"
#include "fltk/access/AccessProducer.h"
#include "internal/MessageCodes.h"
#include "internal/ScrollFrame.h"

namespace {

using platform::kTextSize;
using platform::NewWidget;
using platform::PixelBox;
using platform::TextPixels;
using platform::ToPixels;
using platform::ViewPeer;

// The first character of a UTF-8 text (bytes that are not UTF-8 count as Latin-1), in lower
// case; 0 for a control character or Space, which type nothing to search for.
unsigned FoldedFirstCharacter(const char* text, int length) {
    int used = 0;
    const unsigned character = fl_utf8decode(text, text + length, &used);
    if (character <= ' ' || character == 0x7f) return 0;
    return static_cast<unsigned>(fl_tolower(character));
}

// Tokens of lists, so that a message can name a list that may be gone by the time it arrives.
std::atomic<int32> gNextListToken{1};

class ListWidget : public Fl_Hold_Browser {
public:
    ListWidget(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {
        textsize(TextPixels(kTextSize));
        format_char(0);       // '@' is plain text
        when(FL_WHEN_NEVER);  // choosing an item sends nothing
        box(FL_FLAT_BOX);
        has_scrollbar(0);
        color(FL_WHITE);
        // The list's own scroll bars follow the list: not reached by keyboard navigation.
        scrollbar.visible_focus(0);
        hscrollbar.visible_focus(0);
    }

    // Main thread. Clicks on the items and the selection keys do not change the selection here:
    // they are posted to the window, whose thread applies them in order with the messages posted
    // before (a click on Clear just before a click on the list must not undo the list's click).
    int handle(int event) override {
        switch (event) {
            case FL_PUSH: {
                int x, y, w, h;
                bbox(x, y, w, h);
                if (!Fl::event_inside(x, y, w, h)) break;  // the scroll bars
                // A clicked list takes the keyboard, though Tab never gives it to it.
                platform::GiveFocusTo(this);
                fTracking = true;
                fLastLine = 0;
                PostLineUnderMouse();
                return 1;
            }
            case FL_DRAG:
                if (!fTracking) break;
                PostLineUnderMouse();
                return 1;
            case FL_RELEASE:
                if (!fTracking) break;
                fTracking = false;
                return 1;
            case FL_FOCUS:
                // Keyboard navigation asks with FL_FOCUS too; only a request that names the list
                // is answered (a click, MakeFocus, the keyboard given back after an alert).
                if (!platform::IsFocusGivenTo(this)) return 0;
                redraw();  // the selected line shows the focus
                return 1;
            case FL_UNFOCUS:
                RedrawFocusLine();
                return 1;
            case FL_KEYBOARD: {
                // Keys with Ctrl, Alt or Meta are shortcuts, never the list's.
                if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return 0;
                auto message = std::make_unique<BMessage>(platform::kListKey);
                const int move = MoveOf(Fl::event_key());
                const unsigned typed = TypedCharacter();
                if (move >= 0 && !(Fl::event_state() & FL_SHIFT)) {
                    message->AddInt32(platform::kMoveField, move);
                } else if (typed != 0) {
                    // Type-ahead: the next item that starts with the character.
                    message->AddInt32(platform::kMoveField, platform::kMoveTyped);
                    message->AddInt32(platform::kTypedField, static_cast<int32>(typed));
                } else {
                    return 0;  // Tab and the rest go on to the window
                }
                Post(std::move(message));
                return 1;
            }
            case FL_SHORTCUT:
                // The toolkit offers a key that the control with the keyboard left to the widget
                // under the pointer as a shortcut, and the list's scroll bar would take an arrow
                // or a page key: arrows on a button would scroll the list under the pointer. A
                // list's own key is the window's shortcut.
                return 0;
            default:
                break;
        }
        return Fl_Hold_Browser::handle(event);
    }

    // The toolkit's dotted focus box is replaced by the layer's ring, drawn inside the bounds of
    // the line it marks (RingLine) and under its text, so that drawing that line again takes
    // it off and the ring never hides a character.
    void draw() override {
        const int dotted = Fl::visible_focus();
        Fl::visible_focus(0);
        const int line = Fl::focus() == this ? RingLine() : 0;
        fRingItem = line > 0 ? find_line(line) : nullptr;
        Fl_Hold_Browser::draw();
        fRingItem = nullptr;
        Fl::visible_focus(dotted);
        if (Fl::focus() != this) return;
        const PixelBox area = LinesBox();
        PixelBox box{};
        if (line == 0) {
            // With no line in view, around all of them.
            DrawRing(area.x, area.y, area.w, area.h);
        } else if (line == value() && LineBox(line, &box)) {
            // The toolkit frames the focused list's selected line in the list's white, over the
            // ring's outer edge: that edge again.
            fl_push_clip(area.x, area.y, area.w, area.h);
            platform::DrawFocusRing(box.x, box.y, box.w, box.h, 1, platform::FocusColourOnLines());
            fl_pop_clip();
        }
    }

    // Each line as the toolkit draws it, its background already laid: the ring goes under the
    // text of the line it marks.
    void item_draw(void* item, int x, int y, int w, int h) const override {
        if (item != nullptr && item == fRingItem) {
            const PixelBox area = LinesBox();
            DrawRing(area.x, y, area.w, h);
        }
        Fl_Hold_Browser::item_draw(item, x, y, w, h);
    }

    // With the toolkit lock: selects line `line` (from 1; 0 for none). Where the list has the
    // keyboard and the ring moves to another line, the line it leaves is drawn again as well
    // (from no selection, the ring was on the first line in view, which the toolkit does not
    // know to draw again).
    void SelectLine(int line) {
        const int ringBefore = Fl::focus() == this ? RingLine() : 0;
        if (line > 0) {
            value(line);
        } else {
            deselect();
        }
        if (ringBefore > 0 && RingLine() != ringBefore) redraw_line(find_line(ringBefore));
    }

    // With the toolkit lock: the number of whole lines the list shows at once, at least 1.
    int LinesShown() const {
        int x, y, w, h;
        bbox(x, y, w, h);
        const int line = std::max(1, incr_height());
        return std::max(1, h / line);
    }

    // With the toolkit lock: where line `line` (from 1) is drawn, in window pixels, and whether
    // any of it shows inside the list's area.
    bool LineBox(int line, platform::PixelBox* box) const {
        int x, y, w, h;
        StableBox(x, y, w, h);
        int top = y - static_cast<int>(position());
        void* item = item_first();
        for (int n = 1; item && n < line; ++n, item = item_next(item)) top += item_height(item);
        if (item == nullptr) return false;
        const int height = item_height(item);
        *box = {x, top, w, height};
        return top + height > y && top < y + h;
    }

    // With the toolkit lock: the box the lines are drawn in, inside any border and scroll bar.
    PixelBox LinesBox() const {
        int x, y, w, h;
        StableBox(x, y, w, h);
        return {x, y, w, h};
    }

    // With the toolkit lock: the line (from 1) the keyboard's ring marks: the selected one, or
    // with none the first line in view, where the keys start; 0 when no line is in view.
    int RingLine() const {
        PixelBox box{};
        const int selected = value();
        if (selected > 0 && LineBox(selected, &box)) return selected;
        const int top = LinesBox().y;
        for (int line = 1; line <= size(); ++line) {
            if (LineBox(line, &box) && box.y >= top) return line;
        }
        return 0;
    }

    int32 token = 0;  // set once by the list's constructor

private:
    // The toolkit's box of the lines, from the scroll bars the list always has rather than the
    // ones its last drawing showed: before the first drawing both count as shown.
    void StableBox(int& x, int& y, int& w, int& h) const {
        const int bar = scrollbar_size() ? scrollbar_size() : Fl::scrollbar_size();
        const Fl_Boxtype b = box() ? box() : FL_DOWN_BOX;
        x = this->x() + Fl::box_dx(b);
        y = this->y() + Fl::box_dy(b);
        w = std::max(0, this->w() - Fl::box_dw(b));
        h = std::max(0, this->h() - Fl::box_dh(b));
        const int mode = has_scrollbar();
        const bool vertical = (mode & VERTICAL_ALWAYS) == VERTICAL_ALWAYS ||
                              ((mode & VERTICAL) && scrollbar.visible());
        const bool horizontal = (mode & HORIZONTAL_ALWAYS) == HORIZONTAL_ALWAYS ||
                                ((mode & HORIZONTAL) && hscrollbar.visible());
        if (vertical) w = std::max(0, w - bar);
        if (horizontal) h = std::max(0, h - bar);
    }

public:
private:
    static int MoveOf(int key) {
        switch (key) {
            case FL_Up:
                return platform::kMoveUp;
            case FL_Down:
                return platform::kMoveDown;
            case FL_Home:
                return platform::kMoveHome;
            case FL_End:
                return platform::kMoveEnd;
            case FL_Page_Up:
                return platform::kMovePageUp;
            case FL_Page_Down:
                return platform::kMovePageDown;
            default:
                return -1;
        }
    }

    // The printable character the key being handled types, in lower case; 0 for none (a
    // control code, Space, a key that types nothing).
    static unsigned TypedCharacter() {
        const char* text = Fl::event_text();
        const int length = Fl::event_length();
        if (text == nullptr || length <= 0) return 0;
        return FoldedFirstCharacter(text, length);
    }

    // The focus is drawn on the focus line only, inside its bounds: redrawing that line alone
    // takes it off without drawing every line again. Damage already pending (a selection not yet
    // drawn) is left to the whole drawing it asks for.
    void RedrawFocusLine() {
        void* line = selection();
        if (line == nullptr || damage()) {
            redraw();
            return;
        }
        redraw_line(line);
    }

    void PostLineUnderMouse() {
        void* item = find_item(Fl::event_y());
        const int line = item ? lineno(item) : 0;
        if (line <= 0 || line == fLastLine) return;
        fLastLine = line;
        auto message = std::make_unique<BMessage>(platform::kListClicked);
        message->AddInt32(platform::kLineField, line - 1);
        Post(std::move(message));
    }

    void Post(std::unique_ptr<BMessage> message) {
        auto* window = dynamic_cast<platform::WindowWidget*>(this->window());
        if (window == nullptr) return;
        message->AddInt32(platform::kListField, token);
        window->owner->PostMessage(message.get());
    }

    // The ring in the box, as large as an outline of it, and a pixel (at the scale) thicker for
    // the glyphs that cover some of it.
    static void DrawRing(int x, int y, int w, int h) {
        const int spare = std::max(1, ToPixels(1.0f));
        platform::DrawFocusRing(x, y, w, h,
                                platform::RingThickness(w, h, platform::OutlineArea(w, h), spare),
                                platform::FocusColourOnLines());
    }

    // The line the ring marks, while the list draws; main thread.
    void* fRingItem = nullptr;
    // Main thread only: a press on the items is being followed.
    bool fTracking = false;
    int fLastLine = 0;
};

ListWidget* ListOf(const BView* view) {
    return static_cast<ListWidget*>(view->Peer()->widget);
}

// A list of its items, named by its heading (the panel's layout says which), one item
// selected; a request to select an item is the click on its line.
class ListPart : public platform::AccessPart {
public:
    explicit ListPart(const BListView* list) : fList(list) {}
    platform::access::NodeId Describe(platform::AccessBuild& build) override {
        namespace access = platform::access;
        ListWidget* widget = ListOf(fList);
        const access::NodeId id = build.IdOf(fList, access::Role::kList);
        const uint32_t states = build.StatesOf(widget) | access::kFocusable;
        access::Node& node = build.Add(widget, id, access::Role::kList, "", states,
                                       build.OnScreen(widget->LinesBox()));
        // The window's shortcut that puts the keyboard here, if it has one; also in words as the
        // list's description (as a tooltip would give it), which a screen reader speaks when the
        // list takes the focus: Orca presents no key binding for a list.
        auto* window = dynamic_cast<const platform::WindowWidget*>(widget->window());
        if (const auto* shortcut = window ? window->ShortcutAimedAt(fList) : nullptr) {
            node.keyBinding = shortcut->binding;
            node.description = shortcut->text;
        }
        build.Performs(id, {this, widget});
        const int32 selected = fList->CurrentSelection();
        std::vector<access::NodeId> items;
        for (int32 i = 0; i < fList->CountItems(); ++i) {
            BListItem* item = fList->ItemAt(i);
            const access::NodeId itemId = build.IdOf(item, access::Role::kListItem);
            PixelBox box{};
            const bool inView = widget->LineBox(i + 1, &box);
            uint32_t itemStates = (states & (access::kEnabled | access::kVisible)) |
                                  access::kSelectable | access::kFocusable;
            if (inView && (states & access::kShowing)) itemStates |= access::kShowing;
            if (i == selected) itemStates |= access::kSelected;
            build.Add(nullptr, itemId, access::Role::kListItem, item->DisplayText(), itemStates,
                      build.OnScreen(box));
            build.Performs(itemId, {this, widget, i});
            items.push_back(itemId);
        }
        build.NodeOf(id).children = std::move(items);
        return id;
    }
    bool Perform(const platform::access::Request& request, const platform::AccessTarget&,
                 const platform::AccessTarget* child) override {
        BWindow* window = fList->Window();
        if (request.kind != platform::access::RequestKind::kSelectChild || child == nullptr ||
            child->part != this || window == nullptr) {
            return false;
        }
        // The message a click on that line posts: applied in order with the window's others.
        BMessage message(platform::kListClicked);
        message.AddInt32(platform::kListField, ListOf(fList)->token);
        message.AddInt32(platform::kLineField, child->first);
        return window->PostMessage(&message) == B_OK;
    }

private:
    const BListView* const fList;
};

}  // namespace

BListView::BListView(BRect frame, const char* name, list_view_type, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags,
            [&] { return std::make_unique<ViewPeer>(NewWidget<ListWidget>(frame), nullptr); }()),
      fToken(gNextListToken++) {
    ListOf(this)->token = fToken;
    // The toolkit gives the focus only to widgets that show it; the list refuses it to Tab.
    ListOf(this)->visible_focus(1);
    Peer()->access = std::make_unique<ListPart>(this);
}

BListView::~BListView() {
    for (BListItem* item : fItems) delete item;
}

bool BListView::AddItem(BListItem* item) {
    if (item == nullptr) return false;
    fItems.push_back(item);
    ListOf(this)->add(item->DisplayText());
    return true;
}

BListItem* BListView::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems()) return nullptr;
    return fItems[index];
}

int32 BListView::CurrentSelection(int32 index) const {
    if (index != 0) return -1;
    return ListOf(this)->value() - 1;  // the toolkit counts lines from 1, 0 for none
}

void BListView::Select(int32 index, bool) {
    if (index < 0 || index >= CountItems()) return;
    ListOf(this)->SelectLine(index + 1);
}

void BListView::DeselectAll() {
    ListOf(this)->SelectLine(0);
}

void BListView::HandleInput(const BMessage* message) {
    const int32 count = CountItems();
    if (count == 0) return;
    int32 target = -1;
    if (message->what == platform::kListClicked) {
        if (message->FindInt32(platform::kLineField, &target) != B_OK) return;
    } else {
        int32 move = -1;
        if (message->FindInt32(platform::kMoveField, &move) != B_OK) return;
        const int32 current = CurrentSelection();
        const int32 page = ListOf(this)->LinesShown();
        switch (move) {
            case platform::kMoveUp:
                target = current < 0 ? 0 : current - 1;
                break;
            case platform::kMoveDown:
                target = current < 0 ? 0 : current + 1;
                break;
            case platform::kMoveHome:
                target = 0;
                break;
            case platform::kMoveEnd:
                target = count - 1;
                break;
            case platform::kMovePageUp:
                target = current < 0 ? 0 : current - page;
                break;
            case platform::kMovePageDown:
                target = current < 0 ? 0 : current + page;
                break;
            case platform::kMoveTyped: {
                int32 typed = 0;
                if (message->FindInt32(platform::kTypedField, &typed) != B_OK) return;
                target = NextStartingWith(static_cast<unsigned>(typed));
                if (target < 0) return;  // no item starts with it: nothing moves
                break;
            }
            default:
                return;
        }
        target = std::clamp(target, int32{0}, count - 1);
    }
    if (target < 0 || target >= count) return;
    Select(target);
    ListOf(this)->make_visible(target + 1);
}

int32 BListView::NextStartingWith(unsigned character) const {
    // After the selected item, wrapping; the selected item itself last, so that a lone match
    // stays selected.
    const int32 count = CountItems();
    const int32 current = CurrentSelection();
    for (int32 step = 1; step <= count; ++step) {
        const int32 index = ((current < 0 ? -1 : current) + step) % count;
        const char* text = fItems[index]->DisplayText();
        const int length = static_cast<int>(std::strlen(text));
        if (length > 0 && FoldedFirstCharacter(text, length) == character) return index;
    }
    return -1;
}

void BListView::PlaceWidget(BRect inWindow) {
    const PixelBox box = ToPixels(inWindow);
    auto* scroller = dynamic_cast<BScrollView*>(Parent());
    if (scroller == nullptr) {
        Peer()->widget->resize(box.x, box.y, box.w, box.h);
        return;
    }
    // Inside a scroll view the widget draws the border and the scroll bars itself, outside
    // the list's own frame, so the items keep exactly the frame the list was given. The outer
    // edges are the scroll view's frame at the scale, each rounded where it is in the window.
    ListWidget* list = ListOf(this);
    const int b = scroller->BorderWidth();
    const bool vertical = scroller->HasVerticalScrollBar();
    const bool horizontal = scroller->HasHorizontalScrollBar();
    const PixelBox outer = ToPixels(platform::ScrollFrameAround(inWindow, b, horizontal, vertical));
    const int border = box.x - outer.x;
    const int bar =
        vertical ? outer.x + outer.w - (box.x + box.w) - border : ToPixels(B_V_SCROLL_BAR_WIDTH);
    list->box(b == 2 ? FL_DOWN_BOX : FL_BORDER_BOX);
    list->scrollbar_size(bar);
    int mode = 0;
    if (vertical) mode |= Fl_Browser_::VERTICAL_ALWAYS;
    if (horizontal) mode |= Fl_Browser_::HORIZONTAL_ALWAYS;
    list->has_scrollbar(static_cast<uchar>(mode));
    list->resize(outer.x, outer.y, outer.w, outer.h);
}
