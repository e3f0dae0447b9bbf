// BStringView: one line of text starting at the frame's left edge, on the parent's view colour.
// No alignment or font settings.
#ifndef QUORELL_PLATFORM_STRINGVIEW_H
#define QUORELL_PLATFORM_STRINGVIEW_H

#include "View.h"

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    // Copies the text and redraws.
    void SetText(const char* text);
    const char* Text() const;

protected:
    void PlaceWidget(BRect inWindow) override;
};

#endif
