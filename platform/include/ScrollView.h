// BScrollView: frames its target and adds scroll bars outside the target's own frame; it takes
// the target as its child. Scrolling works for a BListView target; other targets are only framed.
#ifndef QUORELL_PLATFORM_SCROLLVIEW_H
#define QUORELL_PLATFORM_SCROLLVIEW_H

#include "View.h"

class BScrollView : public BView {
public:
    BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                uint32 flags = 0, bool horizontal = false, bool vertical = false,
                border_style border = B_FANCY_BORDER);

    BView* Target() const { return fTarget; }
    bool HasVerticalScrollBar() const { return fVertical; }
    bool HasHorizontalScrollBar() const { return fHorizontal; }
    // Border width in pixels: 2 fancy, 1 plain.
    int BorderWidth() const;

private:
    // Constant after construction.
    BView* fTarget;
    bool fHorizontal;
    bool fVertical;
    border_style fBorder;
};

#endif
