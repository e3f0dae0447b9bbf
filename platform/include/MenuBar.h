// BMenuBar: a row of menus at the top of a window. It stays drawn above, and takes clicks before,
// any sibling view that overlaps it. With resizeToFit it spans its window's width.
#ifndef QUORELL_PLATFORM_MENUBAR_H
#define QUORELL_PLATFORM_MENUBAR_H

#include "Menu.h"
#include "View.h"

class BMenuBar : public BView, public BMenu {
public:
    // Only B_ITEMS_IN_ROW is supported.
    BMenuBar(BRect frame, const char* name,
             uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    using BView::Name;  // a menu bar is named as a view; its menu name is the same text

protected:
    void ItemsChanged() override;
    void PlaceWidget(BRect inWindow) override;

private:
    bool fResizeToFit;  // constant after construction
};

#endif
