// Private: the walks over a tree of views that a view and a window share: looking a view up
// among the descendants, and deleting the children. Through the public API only; no toolkit.
#ifndef QUORELL_PLATFORM_INTERNAL_VIEWTREE_H
#define QUORELL_PLATFORM_INTERNAL_VIEWTREE_H

#include <vector>

#include "View.h"

namespace platform {

// The first view that `match` accepts among `roots` and their descendants, depth first from the
// last root; null when none does. With the lock of the window that holds the tree.
template <typename Match>
BView* FindInTree(const std::vector<BView*>& roots, const Match& match) {
    std::vector<BView*> pending(roots.begin(), roots.end());
    while (!pending.empty()) {
        BView* view = pending.back();
        pending.pop_back();
        if (match(view)) return view;
        for (int32 i = 0; i < view->CountChildren(); ++i) pending.push_back(view->ChildAt(i));
    }
    return nullptr;
}

// Detaches the children of `parent` (a view or a window), last first, and deletes each. A child
// is detached before it is deleted, so its DetachedFromWindow runs while it is whole.
template <typename Parent>
void DeleteChildren(Parent* parent) {
    while (parent->CountChildren() > 0) {
        BView* child = parent->ChildAt(parent->CountChildren() - 1);
        parent->RemoveChild(child);
        delete child;
    }
}

}  // namespace platform

#endif
