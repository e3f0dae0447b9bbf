// Private: the keyboard focus as the layer draws it, in place of the toolkit's one-pixel dotted
// box: a ring at least two pixels thick at scale 1 (and the scale times that), in a blue that
// stands out 3:1 from what it covers and from what is next to it, drawn under the control's
// label and mark so that it never hides them, and whole inside the window.
#ifndef QUORELL_PLATFORM_FLTK_FOCUSRING_H
#define QUORELL_PLATFORM_FLTK_FOCUSRING_H

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

namespace platform {

// The keyboard-navigation blue, on the greys of the panel, buttons and alerts (7:1 on the
// panel's grey, 5:1 on the alerts' darker one).
Fl_Color FocusColour();
// A lighter blue for a list's lines: 4:1 on white, on the selection's navy and under the texts
// of both.
Fl_Color FocusColourOnLines();

// Draws a ring inside the box, `thickness` pixels wide, in `colour`.
void DrawFocusRing(int x, int y, int w, int h, int thickness, Fl_Color colour);
// The area of a ring two pixels thick at scale 1 (and the scale times that) along the edges of a
// w × h box: what the focus of a control of that size must at least cover.
int OutlineArea(int w, int h);
// The thickness of a ring inside a w × h box whose area is at least `area`, never thinner than
// two pixels at the scale. `spare` pixels more make up for what a label drawn over it takes.
int RingThickness(int w, int h, int area, int spare);

// A button (push, radio or an alert's) that draws the ring instead of the toolkit's dotted box,
// under its label and mark: a push button's on its face inside the bevel; a radio button's
// around its label, which ends inside the window even where the frame runs past its edge.
template <typename Button>
class RingFocusButton : public Button {
public:
    using Button::Button;
    void draw() override {
        const bool focused = Fl::focus() == this;
        const int dotted = Fl::visible_focus();
        Fl::visible_focus(0);
        const Fl_Boxtype face = this->box();
        if (this->type() == FL_RADIO_BUTTON) {
            // A radio button has no box: its background is painted here, so that the ring it
            // drew goes when it is drawn again without it.
            if (face == FL_NO_BOX) {
                fl_color(this->color());
                fl_rectf(this->x(), this->y(), this->w(), this->h());
            }
            if (focused) DrawRadioFocus(*this);
            Button::draw();
        } else {
            // The face as the button draws it, the ring on it, and then the button's own drawing
            // without its face: the label (and the Return mark) over the ring. The labels are
            // centred, so they stand where they stand over the face.
            const Fl_Boxtype shown =
                this->value() ? (this->down_box() ? this->down_box() : fl_down(face)) : face;
            this->draw_box(shown, this->value() ? this->selection_color() : this->color());
            if (focused) DrawButtonFocus(*this);
            this->box(FL_NO_BOX);
            Button::draw();
            this->box(face);
        }
        Fl::visible_focus(dotted);
    }
};

// The rings of a focused push button and radio button, as RingFocusButton describes them. With
// the toolkit lock, while the button draws.
void DrawButtonFocus(Fl_Widget& button);
void DrawRadioFocus(Fl_Widget& button);

}  // namespace platform

#endif
