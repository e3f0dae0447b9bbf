#include "../MenuBar.h"

#include <FL/Fl_Menu_Bar.H>

#include <string>

#include "../InterfaceDefs.h"
#include "../Window.h"
#include "PixelBox.h"
#include "Style.h"
#include "ViewPeer.h"

namespace {

void ItemChosen(Fl_Widget*, void* item) {
    static_cast<BMenuItem*>(item)->Invoke();
}

// Menu paths treat '/' as a submenu separator and '\' as an escape.
std::string Escaped(const char* label) {
    std::string out;
    for (const char* c = label; *c; ++c) {
        if (*c == '/' || *c == '\\' || *c == '&' || *c == '_') out += '\\';
        out += *c;
    }
    return out;
}

int ShortcutOf(const BMenuItem* item) {
    uint32 modifiers = 0;
    const char key = item->Shortcut(&modifiers);
    if (key == 0) return 0;
    int shortcut = FL_COMMAND | std::tolower(static_cast<unsigned char>(key));
    if (modifiers & B_SHIFT_KEY) shortcut |= FL_SHIFT;
    if (modifiers & B_CONTROL_KEY) shortcut |= FL_CTRL;
    if (modifiers & B_OPTION_KEY) shortcut |= FL_ALT;
    return shortcut;
}

std::unique_ptr<platform::ViewPeer> MenuBarPeer(BRect frame) {
    auto* bar = platform::NewWidget<Fl_Menu_Bar>(frame);
    bar->textsize(platform::TextPixels(platform::kMenuTextSize));
    bar->box(FL_THIN_UP_BOX);
    return std::make_unique<platform::ViewPeer>(bar, nullptr);
}

}  // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BView(frame, name, resizingMode, B_WILL_DRAW, MenuBarPeer(frame)),
      BMenu(name, layout),
      fResizeToFit(resizeToFit) {}

void BMenuBar::ItemsChanged() {
    auto* bar = static_cast<Fl_Menu_Bar*>(Peer()->widget);
    bar->clear();
    for (int32 i = 0; i < CountItems(); ++i) {
        BMenuItem* top = ItemAt(i);
        const std::string title = Escaped(top->Label());
        BMenu* submenu = top->Submenu();
        if (submenu == nullptr) {
            bar->add(title.c_str(), ShortcutOf(top), ItemChosen, top);
            continue;
        }
        int last = bar->add(title.c_str(), 0, nullptr, nullptr, FL_SUBMENU);
        for (int32 j = 0; j < submenu->CountItems(); ++j) {
            BMenuItem* item = submenu->ItemAt(j);
            if (item->IsSeparator()) {
                bar->mode(last, bar->mode(last) | FL_MENU_DIVIDER);
                continue;
            }
            const std::string path = title + "/" + Escaped(item->Label());
            last = bar->add(path.c_str(), ShortcutOf(item), ItemChosen, item);
        }
    }
    bar->redraw();
}

void BMenuBar::PlaceWidget(BRect inWindow) {
    const platform::PixelBox box = platform::ToPixels(inWindow);
    int w = box.w;
    // Resize-to-fit in a window spans the content area, as a window's menu bar does.
    if (fResizeToFit && Parent() == nullptr && Window())
        w = platform::WindowBox(Window()->Frame()).w;
    Peer()->widget->resize(box.x, box.y, w, box.h);
}
