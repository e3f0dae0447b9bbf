// Buttons, radio buttons, string views, lists and scroll views on their FLTK widgets.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "../Button.h"
#include "../ListView.h"
#include "../RadioButton.h"
#include "../ScrollView.h"
#include "../StringView.h"
#include "../Window.h"
#include "PixelBox.h"
#include "Style.h"
#include "ViewPeer.h"

namespace {

using platform::kSansFont;
using platform::kTextSize;
using platform::NewWidget;
using platform::PixelBox;
using platform::TextPixels;
using platform::ToPixels;
using platform::ViewPeer;

void ControlClicked(Fl_Widget*, void* control) {
    static_cast<BControl*>(control)->Invoke();
}

template <typename Widget>
std::unique_ptr<ViewPeer> ControlPeer(BRect frame, const char* label) {
    auto* button = NewWidget<Widget>(frame);
    button->copy_label(label ? label : "");
    button->labelsize(TextPixels(kTextSize));
    // Every release delivers the message, also on a radio button that is already on.
    button->when(FL_WHEN_RELEASE_ALWAYS);
    return std::make_unique<ViewPeer>(button, nullptr);
}

// One line of text from the left edge of its frame, without the toolkit's label inset.
class StringWidget : public Fl_Widget {
public:
    StringWidget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_FLAT_BOX); }
    void draw() override {
        draw_box();
        fl_font(kSansFont, TextPixels(kTextSize));
        fl_color(FL_FOREGROUND_COLOR);
        // On the frame's bottom line, as the original kit draws it: a tall frame puts its text
        // level with a shorter neighbour that shares its bottom edge.
        const int baseline = y() + h() - fl_descent();
        fl_draw(text.c_str(), x(), baseline);
    }
    int TextWidth() const {
        fl_font(kSansFont, TextPixels(kTextSize));
        return static_cast<int>(fl_width(text.c_str()));
    }
    std::string text;
};

StringWidget* StringOf(const BView* view) {
    return static_cast<StringWidget*>(view->Peer()->widget);
}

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
};

ListWidget* ListOf(const BView* view) {
    return static_cast<ListWidget*>(view->Peer()->widget);
}

}  // namespace

// ---- BControl --------------------------------------------------------------------------------

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               ControlPeer<Fl_Button>(frame, label)) {}

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags, std::unique_ptr<platform::ViewPeer> peer)
    : BView(frame, name, resizingMode, flags, std::move(peer)),
      fLabel(label ? label : ""),
      fMessage(message) {
    Peer()->widget->callback(ControlClicked, this);
}

BControl::~BControl() = default;

void BControl::SetValue(int32 value) {
    static_cast<Fl_Button*>(Peer()->widget)->value(value != B_CONTROL_OFF ? 1 : 0);
}

int32 BControl::Value() const {
    return static_cast<Fl_Button*>(Peer()->widget)->value() ? B_CONTROL_ON : B_CONTROL_OFF;
}

status_t BControl::Invoke() {
    BWindow* window = Window();
    if (window == nullptr || !fMessage) return B_BAD_VALUE;
    return window->PostMessage(fMessage.get());
}

void BControl::PlaceWidget(BRect inWindow) {
    // A frame too low for the label grows downwards; the top-left corner stays.
    Fl_Widget* w = Peer()->widget;
    fl_font(w->labelfont(), w->labelsize());
    const int needed = fl_height() + 2 * Fl::box_dy(w->box()) + ToPixels(4);
    const PixelBox box = ToPixels(inWindow);
    w->resize(box.x, box.y, box.w, std::max(box.h, needed));
}

void BControl::AdoptParentColour() {
    if (Parent()) Peer()->widget->color(platform::ToFl(Parent()->ViewColor()));
}

// ---- BButton, BRadioButton -------------------------------------------------------------------

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               ControlPeer<Fl_Button>(frame, label)) {}

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               ControlPeer<Fl_Round_Button>(frame, label)) {
    Peer()->widget->type(FL_RADIO_BUTTON);
}

void BRadioButton::SetValue(int32 value) {
    BControl::SetValue(value);
    if (value == B_CONTROL_OFF || Parent() == nullptr) return;
    for (int32 i = 0; i < Parent()->CountChildren(); ++i) {
        auto* sibling = dynamic_cast<BRadioButton*>(Parent()->ChildAt(i));
        if (sibling && sibling != this) sibling->BControl::SetValue(B_CONTROL_OFF);
    }
}

// ---- BStringView -----------------------------------------------------------------------------

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags, [&] {
          auto* widget = NewWidget<StringWidget>(frame);
          widget->text = text ? text : "";
          return std::make_unique<ViewPeer>(widget, nullptr);
      }()) {}

void BStringView::SetText(const char* text) {
    StringWidget* widget = StringOf(this);
    const bool overflowed = widget->TextWidth() > widget->w();
    widget->text = text ? text : "";
    widget->redraw();
    // Text that ran past the frame painted the parent; only the parent can paint it over.
    if (overflowed && widget->parent()) widget->parent()->redraw();
}

const char* BStringView::Text() const {
    return StringOf(this)->text.c_str();
}

void BStringView::PlaceWidget(BRect inWindow) {
    // Text taller than the frame gets a background tall enough to repaint it whole; it grows
    // upwards, since the text sits on the bottom edge.
    fl_font(kSansFont, TextPixels(kTextSize));
    const PixelBox box = ToPixels(inWindow);
    const int h = std::max(box.h, fl_height());
    Peer()->widget->resize(box.x, box.y + box.h - h, box.w, h);
}

void BStringView::AdoptParentColour() {
    if (Parent()) Peer()->widget->color(platform::ToFl(Parent()->ViewColor()));
}

// ---- BListView -------------------------------------------------------------------------------

BListView::BListView(BRect frame, const char* name, list_view_type, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags,
            [&] { return std::make_unique<ViewPeer>(NewWidget<ListWidget>(frame), nullptr); }()) {}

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
    ListOf(this)->value(index + 1);
}

void BListView::DeselectAll() {
    ListOf(this)->deselect();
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
    const auto b = static_cast<float>(scroller->BorderWidth());
    const bool vertical = scroller->HasVerticalScrollBar();
    const bool horizontal = scroller->HasHorizontalScrollBar();
    const PixelBox outer =
        ToPixels(BRect(inWindow.left - b, inWindow.top - b,
                       inWindow.right + b + (vertical ? B_V_SCROLL_BAR_WIDTH : 0),
                       inWindow.bottom + b + (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0)));
    const int border = box.x - outer.x;
    const int bar =
        vertical ? outer.x + outer.w - (box.x + box.w) - border : ToPixels(B_V_SCROLL_BAR_WIDTH);
    list->box(b == 2 ? FL_DOWN_BOX : b == 1 ? FL_BORDER_BOX : FL_FLAT_BOX);
    list->scrollbar_size(bar);
    int mode = 0;
    if (vertical) mode |= Fl_Browser_::VERTICAL_ALWAYS;
    if (horizontal) mode |= Fl_Browser_::HORIZONTAL_ALWAYS;
    list->has_scrollbar(static_cast<uchar>(mode));
    list->resize(outer.x, outer.y, outer.w, outer.h);
}

// ---- BScrollView -----------------------------------------------------------------------------

namespace {

int BorderPixels(border_style border) {
    return border == B_FANCY_BORDER ? 2 : border == B_PLAIN_BORDER ? 1 : 0;
}

BRect ScrollFrame(const BView* target, bool horizontal, bool vertical, border_style border) {
    const BRect t = target ? target->Frame() : BRect(0, 0, 0, 0);
    const auto b = static_cast<float>(BorderPixels(border));
    return BRect(t.left - b, t.top - b, t.right + b + (vertical ? B_V_SCROLL_BAR_WIDTH : 0),
                 t.bottom + b + (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0));
}

std::unique_ptr<ViewPeer> ScrollPeer(BRect frame) {
    auto* group = NewWidget<Fl_Group>(frame);
    group->end();
    group->resizable(nullptr);
    group->box(FL_NO_BOX);
    return std::make_unique<ViewPeer>(group, group);
}

}  // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(ScrollFrame(target, horizontal, vertical, border), name, resizingMode, flags,
            ScrollPeer(ScrollFrame(target, horizontal, vertical, border))),
      fTarget(target),
      fHorizontal(horizontal),
      fVertical(vertical),
      fBorder(border) {
    if (target == nullptr) return;
    // The target moves into the scroll view's coordinates, just inside the border.
    const auto b = static_cast<float>(BorderWidth());
    target->MoveTo(b, b);
    AddChild(target);
}

int BScrollView::BorderWidth() const {
    return BorderPixels(fBorder);
}
