// BListView: a list of items with single selection. Choosing an item sends nothing (no
// selection or invocation message). A list the user clicked or MakeFocus focused has the keyboard:
// the arrow keys, Home, End, Page Up and Page Down move its selection, and a printable key selects
// the next item that starts with it. Tab never reaches it. Differs from the
// original: the list owns its items and deletes them with itself. Multiple selection and drag and
// drop are not provided.
#ifndef QUORELL_PLATFORM_LISTVIEW_H
#define QUORELL_PLATFORM_LISTVIEW_H

#include <vector>

#include "ListItem.h"
#include "Message.h"
#include "View.h"

enum list_view_type { B_SINGLE_SELECTION_LIST };

class BListView : public BView {
public:
    BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BListView() override;

    // Appends; the list takes ownership.
    bool AddItem(BListItem* item);
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    BListItem* ItemAt(int32 index) const;

    // Index of the selected item, -1 when none (only index 0 of the selection exists).
    int32 CurrentSelection(int32 index = 0) const;
    void Select(int32 index, bool extend = false);
    void DeselectAll();

protected:
    void PlaceWidget(BRect inWindow) override;

private:
    friend class BWindow;
    // The window's thread: applies a click or key that the list's widget posted (see
    // internal/MessageCodes.h). A key moves the selection and scrolls it into view.
    void HandleInput(const BMessage* message);
    // The next item after the selection (wrapping) whose text starts with `character`, folded to
    // lower case; -1 when none does.
    int32 NextStartingWith(unsigned character) const;
    // Names the list in those messages: unique in the process, constant.
    const int32 fToken;
    // Like all of a view's state: the making thread's until attached to a shown window, then
    // protected by the window's lock.
    std::vector<BListItem*> fItems;
};

#endif
