// AtkSelection for lists: which items are selected, and a client's selecting one, handed to
// the program as a request.
#include "AccessModule.h"

namespace quorell_access {

namespace {

// The list's children, or only its selected ones.
std::vector<NodeId> ChildrenOf(gpointer list, bool selectedOnly) {
    std::vector<NodeId> found;
    const Node* node = NodeOf(list);
    if (node == nullptr) return found;
    // The order of the children is kept, so positions in the result can serve as ATK indices.
    for (NodeId id : node->children) {
        const Node* child = gModule->Find(id);
        if (child && (!selectedOnly || (child->states & state::kSelected))) found.push_back(id);
    }
    return found;
}

// What the index counts depends on selectedOnly. With children 5, 6 and 7, of which only 7 is
// selected, index 0 gives 5 among all children and 7 among the selected ones. An index out of
// range, or a list whose node has gone, gives 0, which the callers take as no child.
NodeId ChildAt(gpointer list, gint index, bool selectedOnly) {
    const std::vector<NodeId> children = ChildrenOf(list, selectedOnly);
    return index >= 0 && static_cast<size_t>(index) < children.size()
               ? children[static_cast<size_t>(index)]
               : 0;
}

gboolean AddSelection(AtkSelection* list, gint index) {
    const NodeId child = ChildAt(list, index, false);
    // True means that the program took the request, not that the item is selected yet: the
    // kSelected bit changes here only when a later tree is published.
    return child != 0 && gModule->Perform({RequestKind::kSelectChild, IdOf(list), child});
}

gboolean RemoveSelection(AtkSelection* list, gint index) {
    // ATK counts this index among the selected items, while add_selection counts it among all
    // children.
    const NodeId child = ChildAt(list, index, true);
    return child != 0 && gModule->Perform({RequestKind::kDeselectChild, IdOf(list), child});
}

gboolean ClearSelection(AtkSelection* list) {
    return gModule->Perform({RequestKind::kClearSelection, IdOf(list), 0});
}

AtkObject* RefSelection(AtkSelection* list, gint index) {
    AtkObject* child = gModule->ObjectOf(ChildAt(list, index, true));
    // The caller gets a reference of its own, as from RefChild.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetSelectedCount(AtkSelection* list) {
    return static_cast<gint>(ChildrenOf(list, true).size());
}

gboolean IsChildSelected(AtkSelection* list, gint index) {
    const Node* child = gModule->Find(ChildAt(list, index, false));
    // The && turns the masked bit into plain true or false, so the bit's own value never reaches
    // the client.
    return child && (child->states & state::kSelected);
}

gboolean SelectAll(AtkSelection*) {
    return FALSE;  // a list here holds one selection at most
}

}  // namespace

void InitialiseSelection(gpointer iface, gpointer) {
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = AddSelection;
    selection->remove_selection = RemoveSelection;
    selection->clear_selection = ClearSelection;
    selection->ref_selection = RefSelection;
    selection->get_selection_count = GetSelectedCount;
    selection->is_child_selected = IsChildSelected;
    selection->select_all_selection = SelectAll;
}

}  // namespace quorell_access
