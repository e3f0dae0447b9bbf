// BControl and the two controls built on it, BButton and BRadioButton, on the toolkit's buttons.
#include "Control.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <vector>

#include "Button.h"
#include "FocusRing.h"
#include "Frames.h"
#include "Keys.h"
#include "RadioButton.h"
#include "Style.h"
#include "ViewPeer.h"
#include "Window.h"
#include "fltk/access/AccessProducer.h"

namespace {

// Gets back the BControl pointer that the constructor registered as callback data; the status
// Invoke returns is dropped, so a click that cannot be posted does nothing.
void ControlClicked(Fl_Widget*, void* control) {
    static_cast<BControl*>(control)->Invoke();
}

using PushWidget = platform::RingFocusButton<platform::KeyButton<Fl_Button>>;

// A radio button whose arrow keys move the keyboard through the radio buttons that share its
// parent (its group, as for the toolkit's and BRadioButton's exclusivity), in their order and
// wrapping, and turn on the one reached, as a click on it would. They never leave the group.
class RadioWidget : public platform::RingFocusButton<platform::KeyButton<Fl_Round_Button>> {
public:
    using RingFocusButton::RingFocusButton;
    int handle(int event) override {
        if (event != FL_KEYBOARD || !platform::IsArrowKey(Fl::event_key()) || Fl::focus() != this) {
            return RingFocusButton::handle(event);
        }
        if (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) return 0;
        const int key = Fl::event_key();
        Fl_Button* next = Neighbour(key == FL_Down || key == FL_Right ? 1 : -1);
        if (next == nullptr || !next->take_focus()) return 1;
        // Turned on as Space turns on the focused radio button: the others off, then the
        // callback with the button's message.
        Fl::e_keysym = ' ';
        next->handle(FL_KEYBOARD);
        Fl::e_keysym = key;
        return 1;
    }

private:
    // The radio button `step` places after this one among those of its group that take the
    // keyboard, wrapping; null when this one is alone.
    Fl_Button* Neighbour(int step) {
        Fl_Group* group = parent();
        if (group == nullptr) return nullptr;
        std::vector<Fl_Button*> members;
        int self = -1;
        for (int i = 0; i < group->children(); ++i) {
            auto* button = dynamic_cast<Fl_Button*>(group->child(i));
            if (button == nullptr || button->type() != FL_RADIO_BUTTON || !button->visible() ||
                !button->active() || !button->visible_focus()) {
                continue;
            }
            if (button == this) self = static_cast<int>(members.size());
            members.push_back(button);
        }
        const int count = static_cast<int>(members.size());
        if (self < 0 || count < 2) return nullptr;
        return members[(self + step + count) % count];
    }
};

template <typename Widget>
std::unique_ptr<platform::ViewPeer> ControlPeer(BRect frame, const char* label) {
    auto* button = platform::NewWidget<Widget>(frame);
    // The widget keeps its own copy, so the caller's string may go away afterwards; a null label
    // becomes an empty one.
    button->copy_label(label ? label : "");
    button->labelsize(platform::TextPixels(platform::kTextSize));
    // Every release delivers the message, also on a radio button that is already on.
    button->when(FL_WHEN_RELEASE_ALWAYS);
    return std::make_unique<platform::ViewPeer>(button, nullptr, platform::ViewColour::Parent);
}

// A push button or a radio button, named by its label; a click and the focus as the mouse and
// Tab give them.
class ButtonPart : public platform::AccessPart {
public:
    explicit ButtonPart(const BControl* control) : fControl(control) {}
    platform::access::NodeId Describe(platform::AccessBuild& build) override {
        namespace access = platform::access;
        auto* widget = static_cast<Fl_Button*>(fControl->Peer()->widget);
        const bool radio = widget->type() == FL_RADIO_BUTTON;
        const access::Role role = radio ? access::Role::kRadioButton : access::Role::kPushButton;
        const access::NodeId id = build.IdOf(fControl, role);
        uint32_t states = build.StatesOf(widget);
        if (widget->visible_focus()) states |= access::kFocusable;
        if (radio) states |= access::kCheckable | (widget->value() ? access::kChecked : 0u);
        build.Add(widget, id, role, fControl->Label(), states, build.OnScreen(widget));
        build.Performs(id, {this, widget});
        return id;
    }
    bool Perform(const platform::access::Request& request, const platform::AccessTarget&,
                 const platform::AccessTarget*) override {
        return platform::PerformOnButton(static_cast<Fl_Button*>(fControl->Peer()->widget),
                                         request);
    }

private:
    const BControl* const fControl;
};

}  // namespace

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               ControlPeer<PushWidget>(frame, label)) {}

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags, std::unique_ptr<platform::ViewPeer> peer)
    : BView(frame, name, resizingMode, flags, std::move(peer)),
      fLabel(label ? label : ""),
      fMessage(message) {
    Peer()->widget->callback(ControlClicked, this);
    Peer()->access = std::make_unique<ButtonPart>(this);
}

BControl::~BControl() = default;

void BControl::SetValue(int32 value) {
    // The cast holds because Fl_Round_Button also derives from Fl_Button. The state is kept in the
    // widget alone, as 0 or 1: SetValue(5) reads back as B_CONTROL_ON.
    static_cast<Fl_Button*>(Peer()->widget)->value(value != B_CONTROL_OFF ? 1 : 0);
}

int32 BControl::Value() const {
    return static_cast<Fl_Button*>(Peer()->widget)->value() ? B_CONTROL_ON : B_CONTROL_OFF;
}

status_t BControl::Invoke() {
    BWindow* window = Window();
    // A control outside a window, or made without a message, posts nothing.
    if (window == nullptr || !fMessage) return B_BAD_VALUE;
    return window->PostMessage(fMessage.get());
}

void BControl::PlaceWidget(BRect inWindow) {
    // A frame too low for the label grows downwards; the top-left corner stays.
    Fl_Widget* w = Peer()->widget;
    // fl_height() measures the current font, so the label's font must be selected first.
    fl_font(w->labelfont(), w->labelsize());
    // With a font height of 17, a box inset of 2 and ToPixels(4) giving 4, needed is 17 + 4 + 4 =
    // 25: a box 20 high becomes 25, one 30 high stays.
    const int needed = fl_height() + 2 * Fl::box_dy(w->box()) + platform::ToPixels(4);
    const platform::PixelBox box = platform::ToPixels(inWindow);
    w->resize(box.x, box.y, box.w, std::max(box.h, needed));
}

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               ControlPeer<PushWidget>(frame, label)) {}

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags,
               ControlPeer<RadioWidget>(frame, label)) {
    Peer()->widget->type(FL_RADIO_BUTTON);
}

void BRadioButton::SetValue(int32 value) {
    BControl::SetValue(value);
    // Turning a button off, or setting it before it has a parent, leaves the others as they are.
    if (value == B_CONTROL_OFF || Parent() == nullptr) return;
    for (int32 i = 0; i < Parent()->CountChildren(); ++i) {
        auto* sibling = dynamic_cast<BRadioButton*>(Parent()->ChildAt(i));
        // Skipping this button keeps it on: with A on, SetValue(B_CONTROL_ON) on C turns off A and
        // B only.
        if (sibling && sibling != this) sibling->BControl::SetValue(B_CONTROL_OFF);
    }
}
