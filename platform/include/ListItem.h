// BListItem and BStringItem: the rows of a BListView. Outline levels and expansion are accepted
// and ignored (lists here are flat); the text is shown as it is (no formatting characters).
#ifndef QUORELL_PLATFORM_LISTITEM_H
#define QUORELL_PLATFORM_LISTITEM_H

#include <string>

#include "SupportDefs.h"

class BListItem {
public:
    explicit BListItem(uint32 /*outlineLevel*/ = 0, bool /*expanded*/ = true) {}
    virtual ~BListItem() = default;
    // The text the list shows for the item.
    virtual const char* DisplayText() const = 0;
};

class BStringItem : public BListItem {
public:
    explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true)
        : BListItem(outlineLevel, expanded), fText(text ? text : "") {}
    const char* Text() const { return fText.c_str(); }
    const char* DisplayText() const override { return Text(); }

private:
    std::string fText;  // constant after construction
};

#endif
