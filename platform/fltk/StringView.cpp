// BStringView on a widget of its own that draws one line from the frame's left edge.
#include "StringView.h"

#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <string>

#include "Frames.h"
#include "Style.h"
#include "ViewPeer.h"
#include "fltk/access/AccessProducer.h"

namespace {

using platform::kSansFont;
using platform::kTextSize;
using platform::TextPixels;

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

// A label: its text is its name too.
class StringPart : public platform::AccessPart {
public:
    explicit StringPart(const BView* view) : fView(view) {}
    platform::access::NodeId Describe(platform::AccessBuild& build) override {
        using platform::access::Role;
        const StringWidget* widget = StringOf(fView);
        const auto id = build.IdOf(fView, Role::kLabel);
        auto& node = build.Add(widget, id, Role::kLabel, widget->text, build.StatesOf(widget),
                               build.OnScreen(widget));
        node.text = widget->text;
        // One line, as draw() puts it on the frame's bottom line.
        fl_font(kSansFont, TextPixels(kTextSize));
        node.lines = build.LinesOf(widget->text.c_str(), widget->x(),
                                   widget->y() + widget->h() - fl_height(), 0);
        return id;
    }

private:
    const BView* const fView;
};

}  // namespace

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags, [&] {
          auto* widget = platform::NewWidget<StringWidget>(frame);
          widget->text = text ? text : "";
          return std::make_unique<platform::ViewPeer>(widget, nullptr,
                                                      platform::ViewColour::Parent);
      }()) {
    Peer()->access = std::make_unique<StringPart>(this);
}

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
    const platform::PixelBox box = platform::ToPixels(inWindow);
    const int h = std::max(box.h, fl_height());
    Peer()->widget->resize(box.x, box.y + box.h - h, box.w, h);
}
