// BScrollView: a group around its target. The border and scroll bars of a list target are drawn
// by the list's own widget (ListView.cpp); the group itself draws nothing.
#include "ScrollView.h"

#include <FL/Fl_Group.H>

#include <memory>

#include "Frames.h"
#include "Keys.h"
#include "ViewPeer.h"
#include "fltk/access/AccessProducer.h"
#include "internal/ScrollFrame.h"

namespace {

int BorderPixels(border_style border) {
    return border == B_FANCY_BORDER ? 2 : 1;
}

BRect ScrollFrame(const BView* target, bool horizontal, bool vertical, border_style border) {
    const BRect frame = target ? target->Frame() : BRect(0, 0, 0, 0);
    return platform::ScrollFrameAround(frame, BorderPixels(border), horizontal, vertical);
}

std::unique_ptr<platform::ViewPeer> ScrollPeer(BRect frame) {
    auto* group = platform::NewWidget<platform::KeyGroup<Fl_Group>>(frame);
    group->end();
    group->resizable(nullptr);
    group->box(FL_NO_BOX);
    return std::make_unique<platform::ViewPeer>(group, group);
}

// A scroll pane around what it scrolls.
class ScrollPart : public platform::AccessPart {
public:
    explicit ScrollPart(const BView* view) : fView(view) {}
    platform::access::NodeId Describe(platform::AccessBuild& build) override {
        using platform::access::Role;
        const Fl_Widget* widget = fView->Peer()->widget;
        const auto id = build.IdOf(fView, Role::kScrollPane);
        build.Add(widget, id, Role::kScrollPane, "", build.StatesOf(widget),
                  build.OnScreen(widget));
        auto children = build.DescribeChildren(fView);
        build.NodeOf(id).children = std::move(children);
        return id;
    }

private:
    const BView* const fView;
};

}  // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(ScrollFrame(target, horizontal, vertical, border), name, resizingMode, flags,
            ScrollPeer(ScrollFrame(target, horizontal, vertical, border))),
      fTarget(target),
      fHorizontal(horizontal),
      fVertical(vertical),
      fBorder(border) {
    Peer()->access = std::make_unique<ScrollPart>(this);
    if (target == nullptr) return;
    // The target moves into the scroll view's coordinates, just inside the border.
    const auto b = static_cast<float>(BorderWidth());
    target->MoveTo(b, b);
    AddChild(target);
}

int BScrollView::BorderWidth() const {
    return BorderPixels(fBorder);
}
