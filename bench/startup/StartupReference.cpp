// The yardstick for start-up: a plain FLTK program with FLTK's defaults that shows a window with
// the same kinds and counts of widgets as Quorell's two modes, the same list items and a menu bar.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Round_Button.H>

#include "QuorellVersion.h"

namespace {

void Noop(Fl_Widget*, void*) {}

// Takes the frame of the list itself, as the program's tables do, and widens it by 2 pixels of
// border all round and by the scroll bar at the right: 10, 40, 41, 81 becomes 8, 38, 59, 85.
Fl_Hold_Browser* List(int x, int y, int w, int h, const char* const* items, int count) {
    auto* frame = new Fl_Group(x - 2, y - 2, w + 18, h + 4);  // as a scroll view
    auto* list = new Fl_Hold_Browser(x - 2, y - 2, w + 18, h + 4);
    for (int i = 0; i < count; ++i) list->add(items[i]);
    // A new Fl_Group collects the widgets made after it; without end() the later ones would land
    // in this frame.
    frame->end();
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    static const char* const band1[] = {"Brown", "Red",    "Orange", "Yellow", "Green",
                                        "Blue",  "Violet", "Grey",   "White"};
    static const char* const band3[] = {"Black", "Brown",  "Red",  "Orange", "Yellow", "Green",
                                        "Blue",  "Violet", "Grey", "White",  "Gold",   "Silver"};
    static const char* const band4[] = {"Brown", "Red",    "Orange",   "Yellow",
                                        "Gold",  "Silver", "No Colour"};
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const exps[] = {"-2", "-1", "0", "1", "2", "3",
                                       "4",  "5",  "6", "7", "8", "9"};
    static const char* const tols[] = {"1", "2", "3", "4", "5", "10", "20"};

    // Sizes here are one more than the differences in the program's frames, whose edges are both
    // included: 0 to 310 is 311 pixels.
    auto* window = new Fl_Double_Window(100, 100, 311, 251, "Quorell " QUORELL_VERSION);
    auto* panel = new Fl_Group(0, 0, 311, 251);
    panel->box(FL_FLAT_BOX);
    // Colour-to-value mode.
    for (int i = 0; i < 4; ++i) new Fl_Box(10 + 80 * i, 25, 40, 11, "Band");
    List(10, 40, 41, 81, band1, 9);
    // The first ten entries of band3 are exactly band 2's colours, so one array serves both lists.
    List(80, 40, 46, 81, band3, 10);
    List(160, 40, 46, 81, band3, 12);
    List(240, 40, 51, 81, band4, 7);
    // Two columns and two rows: i = 3 gives x = 70 and y = 175, where the program has its
    // tolerance.
    for (int i = 0; i < 4; ++i) new Fl_Box(10 + 60 * (i % 2), 160 + 15 * (i / 2), 60, 11, "N/A");
    new Fl_Button(10, 190, 61, 21, "Convert");
    new Fl_Button(240, 190, 61, 21, "Clear");
    (new Fl_Round_Button(10, 130, 151, 11, "Actual value"))->type(FL_RADIO_BUTTON);
    (new Fl_Round_Button(210, 130, 131, 11, "Preferred value"))->type(FL_RADIO_BUTTON);
    panel->end();
    // Value-to-colour mode, built but not shown, as in the program.
    auto* other = new Fl_Group(0, 0, 311, 251);
    // Twelve texts, as the program has four input labels, four band labels and four answers. Only
    // the count is matched; the positions are a plain column.
    for (int i = 0; i < 12; ++i) new Fl_Box(10, 30 + 10 * i, 40, 11, "Band 1:");
    // Skips the "0", so the tens start at 1.
    List(10, 50, 21, 61, digits + 1, 9);
    List(70, 50, 21, 61, digits, 10);
    List(130, 50, 21, 61, exps, 12);
    List(200, 50, 21, 61, tols, 7);
    new Fl_Button(90, 140, 51, 11, "Convert");
    new Fl_Button(150, 140, 51, 11, "Clear");
    (new Fl_Round_Button(10, 120, 151, 11, "Actual value"))->type(FL_RADIO_BUTTON);
    (new Fl_Round_Button(210, 120, 131, 11, "Preferred value"))->type(FL_RADIO_BUTTON);
    other->end();
    other->hide();
    // Made after other->end(), so it belongs to the window and not to the hidden group.
    auto* bar = new Fl_Menu_Bar(0, 0, 311, 21);
    bar->add("Quorell/Colours to Value", FL_COMMAND + 'v', Noop);
    bar->add("Quorell/Value to Colours", FL_COMMAND + 'c', Noop, nullptr, FL_MENU_DIVIDER);
    bar->add("Quorell/Quit", FL_COMMAND + 'q', Noop);
    bar->add("Help/Using Quorell", FL_COMMAND + 'u', Noop);
    bar->add("Help/About Quorell", FL_COMMAND + 'a', Noop);
    window->end();
    window->show(argc, argv);
    return Fl::run();
}
