// BListItem and BStringItem: the rows of a BListView. Outline levels are kept and reported but
// not drawn as indentation; the text is shown as it is (no formatting characters).
#ifndef QUORELL_PLATFORM_LISTITEM_H
#define QUORELL_PLATFORM_LISTITEM_H

#include <string>

#include "SupportDefs.h"

class BListItem {
public:
    explicit BListItem(uint32 outlineLevel = 0, bool expanded = true)
        : fOutlineLevel(outlineLevel), fExpanded(expanded) {}
    virtual ~BListItem() = default;
    uint32 OutlineLevel() const { return fOutlineLevel; }
    bool IsExpanded() const { return fExpanded; }
    // The text the list shows for the item.
    virtual const char* DisplayText() const = 0;

private:
    // Constant after construction.
    uint32 fOutlineLevel;
    bool fExpanded;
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
