#include "Alert.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <limits>
#include <memory>
#include <vector>

#include "Alerts.h"
#include "FocusMemo.h"
#include "FocusRing.h"
#include "Frames.h"
#include "Keys.h"
#include "Style.h"
#include "Toolkit.h"
#include "Window.h"
#include "fltk/access/AccessProducer.h"
#include "internal/CurrentWindow.h"
#include "internal/Waiting.h"

namespace {

// The layout at scale 1; Px() gives each at the screen's scale.
constexpr int kWidth = 320;      // B_WIDTH_AS_USUAL
constexpr int kIconColumn = 50;  // room for the alert's symbol
constexpr int kMargin = 10;
constexpr int kButtonHeight = 24;
constexpr int kBadgeSize = 32;
constexpr int kBadgeTextSize = 20;
constexpr int kMinimumButtonWidth = 75;
constexpr int kReturnSymbolRoom = 44;  // the default button's return-key symbol and insets
constexpr int kBelowParentTop = 30;
// The toolkit's own inset of a left-aligned label, on each side, at any scale.
constexpr int kToolkitLabelInset = 3;

int Px(int length) {
    return platform::ToPixels(static_cast<float>(length));
}

// Set once, in the main thread, when the program ends by a signal: from then on every alert is
// answered with its default button, the ones up and the ones still to be built.
std::atomic<bool> gAnswerAtOnce{false};

struct Outcome {
    std::atomic<bool> done{false};
    std::atomic<int32> button{0};
};

// The alert's symbol: a round badge with a letter, coloured by the alert's type.
class Badge : public Fl_Widget {
public:
    Badge(int x, int y, alert_type type)
        : Fl_Widget(x, y, Px(kBadgeSize), Px(kBadgeSize)), fType(type) {}
    void draw() override {
        if (fType == B_EMPTY_ALERT) return;
        const Fl_Color colour = fType == B_STOP_ALERT      ? fl_rgb_color(200, 40, 40)
                                : fType == B_WARNING_ALERT ? fl_rgb_color(230, 170, 20)
                                : fType == B_IDEA_ALERT    ? fl_rgb_color(60, 160, 60)
                                                           : fl_rgb_color(50, 100, 200);
        fl_color(colour);
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_WHITE);
        fl_font(platform::kBoldFont, Px(kBadgeTextSize));
        const bool alarm = fType == B_STOP_ALERT || fType == B_WARNING_ALERT;
        fl_draw(alarm ? "!" : "i", x(), y(), w(), h(), FL_ALIGN_CENTER);
    }

private:
    alert_type fType;
};

// Enter presses the focused button and the default one when none has the keyboard; the arrows
// move no focus (KeyGroup, KeyButton).
struct AlertWindow : platform::KeyGroup<Fl_Double_Window>, platform::AccessPart {
    AlertWindow(int w, int h, std::shared_ptr<Outcome> o, int32 buttons)
        : KeyGroup(w, h), outcome(std::move(o)), lastButton(buttons - 1) {}
    // An alert of its text and its buttons, the default one marked; the symbol is not read.
    platform::access::NodeId Describe(platform::AccessBuild& build) override;
    void flush() override {
        platform::AccessNoteDrawing(this);
        KeyGroup::flush();
    }
    bool Perform(const platform::access::Request& request, const platform::AccessTarget& target,
                 const platform::AccessTarget*) override {
        // Only the alert's own buttons are targets of it.
        auto* button = static_cast<Fl_Button*>(const_cast<Fl_Widget*>(target.widget));
        return platform::PerformOnButton(button, request);
    }
    // Both the main thread's, like the window.
    std::shared_ptr<Outcome> outcome;
    int32 lastButton;
    // What had the keyboard before the alert, to have it again afterwards.
    platform::FocusMemo returnFocus;
};

// The lines of a widget's label where the toolkit draws a top-left aligned one: inside its box,
// inset on both sides, wrapped when the label wraps.
std::vector<platform::access::TextLine> LabelLines(const platform::AccessBuild& build,
                                                   const Fl_Widget* widget) {
    int x = widget->x() + Fl::box_dx(widget->box());
    int w = widget->w() - Fl::box_dw(widget->box());
    if (w > 11 && (widget->align() & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT))) {
        x += kToolkitLabelInset;
        w -= 2 * kToolkitLabelInset;
    }
    fl_font(widget->labelfont(), widget->labelsize());
    const bool wrap = (widget->align() & FL_ALIGN_WRAP) != 0;
    // Unwrapped, a label still breaks at its line breaks: a width it never reaches.
    return build.LinesOf(widget->label(), x, widget->y() + Fl::box_dy(widget->box()),
                         wrap ? w : std::numeric_limits<int>::max() / 2);
}

platform::access::NodeId AlertWindow::Describe(platform::AccessBuild& build) {
    namespace access = platform::access;
    using access::Role;
    const access::NodeId id = build.IdOf(this, Role::kAlert);
    uint32_t states = access::kEnabled | access::kVisible | access::kShowing;
    if (modal()) states |= access::kModal;
    build.Add(this, id, Role::kAlert, label() ? label() : "", states,
              build.OnScreen(platform::PixelBox{0, 0, w(), h()}));
    std::vector<access::NodeId> children;
    for (int n = 0; n < this->children(); ++n) {
        Fl_Widget* child = this->child(n);
        if (auto* button = dynamic_cast<Fl_Button*>(child)) {
            const access::NodeId buttonId = build.IdOf(button, Role::kPushButton);
            uint32_t buttonStates = build.StatesOf(button) | access::kFocusable;
            // The button that Enter presses: the toolkit's return button, which takes Enter in
            // its own handler rather than by a shortcut.
            if (dynamic_cast<Fl_Return_Button*>(button)) buttonStates |= access::kDefault;
            build.Add(button, buttonId, Role::kPushButton, button->label() ? button->label() : "",
                      buttonStates, build.OnScreen(button));
            build.Performs(buttonId, {this, button});
            children.push_back(buttonId);
        } else if (dynamic_cast<Fl_Box*>(child) && child->label() && *child->label()) {
            const access::NodeId textId = build.IdOf(child, Role::kLabel);
            auto& node = build.Add(child, textId, Role::kLabel, child->label(),
                                   build.StatesOf(child), build.OnScreen(child));
            node.text = child->label();
            node.lines = LabelLines(build, child);
            children.push_back(textId);
        }
    }
    build.NodeOf(id).children = std::move(children);
    return id;
}

void Finish(AlertWindow* window, int32 button) {
    window->outcome->button = button;
    window->outcome->done = true;
    window->hide();
    // The keyboard goes back to where it was, as when a dialog closes elsewhere; the window
    // manager's focus change alone would not bring it back to the control.
    window->returnFocus.GiveBack();
    Fl::delete_widget(window);
    platform::NotifyWaiters();
}

}  // namespace

void platform::AnswerAlertsAtOnce() {
    assert(platform::IsMainThread());
    gAnswerAtOnce = true;
    std::vector<AlertWindow*> up;  // answering one hides it, which changes the toolkit's list
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (auto* alert = dynamic_cast<AlertWindow*>(window)) up.push_back(alert);
    }
    for (AlertWindow* alert : up) Finish(alert, alert->lastButton);
}

namespace {

void ButtonPressed(Fl_Widget* button, void* index) {
    Finish(static_cast<AlertWindow*>(button->window()),
           static_cast<int32>(reinterpret_cast<intptr_t>(index)));
}

void AlertClosed(Fl_Widget* window, void*) {
    // Closing the box (or Escape) counts as the last button, the default one.
    auto* alert = static_cast<AlertWindow*>(window);
    Finish(alert, alert->lastButton);
}

}  // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width, alert_type type)
    : fTitle(title ? title : ""), fText(text ? text : ""), fType(type) {
    for (const char* label : {button0, button1, button2}) {
        if (label) fButtons.emplace_back(label);
    }
    if (fButtons.empty()) fButtons.emplace_back("OK");
}

int32 BAlert::Go() {
    auto outcome = std::make_shared<Outcome>();
    // Placed over the window whose thread asks, or in the middle of the screen.
    BWindow* over = platform::CurrentWindow();
    const BRect parent = over ? over->Frame() : BRect();

    auto build = [this, outcome, over, parent] {
        assert(platform::IsMainThread());  // the toolkit makes and shows windows there only
        if (gAnswerAtOnce) {
            outcome->button = CountButtons() - 1;
            outcome->done = true;
            platform::NotifyWaiters();
            return;
        }
        const int textSize = platform::TextPixels(platform::kAlertTextSize);
        const int width = Px(kWidth);
        const int margin = Px(kMargin);
        const int buttonHeight = Px(kButtonHeight);
        fl_font(platform::kSansFont, textSize);
        // B_WIDTH_AS_USUAL: every button as wide as the widest label needs, and no narrower than
        // the usual width. Room for the default button's return-key symbol too.
        int buttonWidth = Px(kMinimumButtonWidth);
        for (const std::string& label : fButtons) {
            const int labelWidth =
                static_cast<int>(fl_width(label.c_str())) + Px(kReturnSymbolRoom);
            buttonWidth = std::max(buttonWidth, labelWidth);
        }
        const int textX = fType == B_EMPTY_ALERT ? margin : Px(kIconColumn);
        const int textWidth = width - textX - margin;
        // Long lines wrap where the text box will wrap them: the toolkit draws a left-aligned
        // label inset on both sides. Measured at the column's full width, a line that only just
        // fits would wrap when drawn, and the last line would fall under the buttons.
        Fl_Box probe(0, 0, textWidth, 10);
        probe.labelsize(textSize);
        probe.label(fText.c_str());
        probe.align(FL_ALIGN_WRAP);
        int lw = textWidth - 2 * kToolkitLabelInset;
        int lh = 0;
        probe.measure_label(lw, lh);
        probe.label(nullptr);
        const int textHeight = std::max(lh, Px(kBadgeSize));
        const int height = margin + textHeight + margin + buttonHeight + margin;

        Fl_Group::current(nullptr);
        auto* window = new AlertWindow(width, height, outcome, CountButtons());
        window->copy_label(fTitle.c_str());
        if (fType != B_EMPTY_ALERT) new Badge(margin, margin, fType);
        auto* textBox = new Fl_Box(textX, margin, textWidth, textHeight);
        textBox->copy_label(fText.c_str());
        textBox->labelsize(textSize);
        textBox->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP);
        int x = width - margin - buttonWidth * CountButtons() - margin * (CountButtons() - 1);
        const int buttonY = height - margin - buttonHeight;
        Fl_Button* defaultButton = nullptr;
        for (int32 i = 0; i < CountButtons(); ++i) {
            Fl_Button* button =
                i == CountButtons() - 1
                    ? static_cast<Fl_Button*>(new platform::RingFocusButton<Fl_Return_Button>(
                          x, buttonY, buttonWidth, buttonHeight))
                    : new platform::RingFocusButton<platform::KeyButton<Fl_Button>>(
                          x, buttonY, buttonWidth, buttonHeight);
            button->copy_label(fButtons[i].c_str());
            button->labelsize(textSize);
            button->callback(ButtonPressed, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
            x += buttonWidth + margin;
            defaultButton = button;
        }
        window->end();
        window->callback(AlertClosed);
        window->set_modal();
        if (over) {
            const platform::PixelBox box = platform::WindowBox(parent);
            window->position(box.x + (box.w - width) / 2, box.y + Px(kBelowParentTop));
        } else {
            window->position((Fl::w() - width) / 2, (Fl::h() - height) / 3);
        }
        window->returnFocus.Remember(Fl::focus());
        window->show();
        // The keyboard starts on the default button, as in dialogs elsewhere: Space presses it,
        // and a screen reader names it after the alert's text. The toolkit would leave the focus
        // on the window itself.
        defaultButton->take_focus();
    };

    platform::RunInMainThreadOrPost(build);
    // A window's thread handles nothing else meanwhile: it waits here, without the toolkit lock.
    platform::WaitUntil([&] { return outcome->done.load(); });
    const int32 button = outcome->button;
    delete this;
    return button;
}
