// AtkObject and AtkComponent for every object over a node: name, parent and children, states,
// relations, extents; and how roles, states and relations are named to ATK.
#include "AccessModule.h"

#include <algorithm>

namespace quorell_access {

// ---- What the nodes look like to ATK -------------------------------------------------------

AtkRole AtkRoleOf(Role role) {
    switch (role) {
        case Role::kFrame:
            return ATK_ROLE_FRAME;
        case Role::kAlert:
            return ATK_ROLE_ALERT;
        case Role::kMenuBar:
            return ATK_ROLE_MENU_BAR;
        case Role::kMenu:
            return ATK_ROLE_MENU;
        case Role::kMenuItem:
            return ATK_ROLE_MENU_ITEM;
        case Role::kSeparator:
            return ATK_ROLE_SEPARATOR;
        case Role::kPanel:
            return ATK_ROLE_PANEL;
        case Role::kPushButton:
            return ATK_ROLE_PUSH_BUTTON;
        case Role::kRadioButton:
            return ATK_ROLE_RADIO_BUTTON;
        case Role::kLabel:
            return ATK_ROLE_LABEL;
        case Role::kScrollPane:
            return ATK_ROLE_SCROLL_PANE;
        case Role::kList:
            return ATK_ROLE_LIST;
        case Role::kListItem:
            return ATK_ROLE_LIST_ITEM;
    }
    // With no default label, a compiler can warn when a Role gains an enumerator that has no case
    // here. This return answers for any value the cases do not name.
    return ATK_ROLE_UNKNOWN;
}

AtkRelationType AtkRelationOf(RelationType type) {
    switch (type) {
        case RelationType::kLabelledBy:
            return ATK_RELATION_LABELLED_BY;
        case RelationType::kLabelFor:
            return ATK_RELATION_LABEL_FOR;
        case RelationType::kMemberOf:
            return ATK_RELATION_MEMBER_OF;
        case RelationType::kDescribedBy:
            return ATK_RELATION_DESCRIBED_BY;
        case RelationType::kDescriptionFor:
            return ATK_RELATION_DESCRIPTION_FOR;
    }
    // As with the roles, a type without a case falls out of the switch. RefRelationSet would then
    // still add the relation, with its targets but with the null type.
    return ATK_RELATION_NULL;
}

// One bit may stand in several rows: kEnabled gives both ENABLED and SENSITIVE, so a node that
// becomes disabled sends two state changes from Module::Emit, in the order of the rows.
// RefStateSet reads the same table, which keeps queries and events in agreement. Focus and the
// active window have no row, because the tree holds them as ids and not as bits. The size is
// written out, so a new row needs it raised.
const StateMap kStates[13] = {
    {state::kEnabled, ATK_STATE_ENABLED},     {state::kEnabled, ATK_STATE_SENSITIVE},
    {state::kVisible, ATK_STATE_VISIBLE},     {state::kShowing, ATK_STATE_SHOWING},
    {state::kFocusable, ATK_STATE_FOCUSABLE}, {state::kSelectable, ATK_STATE_SELECTABLE},
    {state::kSelected, ATK_STATE_SELECTED},   {state::kCheckable, ATK_STATE_CHECKABLE},
    {state::kChecked, ATK_STATE_CHECKED},     {state::kModal, ATK_STATE_MODAL},
    {state::kDefault, ATK_STATE_DEFAULT},     {state::kExpandable, ATK_STATE_EXPANDABLE},
    {state::kExpanded, ATK_STATE_EXPANDED},
};

// ---- AtkObject -----------------------------------------------------------------------------

const gchar* GetName(AtkObject* object) {
    const Node* node = NodeOf(object);
    // The string belongs to the node, so the pointer is good only while the tree that holds the
    // node lives. Module::Apply replaces that tree, on the same thread that answers queries. A
    // node without a name gives an empty string; null means that the node has gone.
    return node ? node->name.c_str() : nullptr;
}

const gchar* GetDescription(AtkObject* object) {
    const Node* node = NodeOf(object);
    return node ? node->description.c_str() : nullptr;
}

AtkObject* GetParent(AtkObject* object) {
    const Node* node = NodeOf(object);
    if (node == nullptr) return nullptr;
    // A window hangs under the application object, which stands for no node, so it cannot be found
    // through ParentOf and ObjectOf. The parent is returned without a new reference, as ATK
    // expects of get_parent, unlike the child in RefChild.
    if (platform::access::IsWindowRole(node->role)) return gModule->Root();
    return gModule->ObjectOf(gModule->ParentOf(node->id));
}

gint GetChildCount(AtkObject* object) {
    const Node* node = NodeOf(object);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* RefChild(AtkObject* object, gint index) {
    const Node* node = NodeOf(object);
    // With three children, index 2 gives the last one, while 3 and -1 give null.
    if (node == nullptr || index < 0 || static_cast<size_t>(index) >= node->children.size()) {
        return nullptr;
    }
    AtkObject* child = gModule->ObjectOf(node->children[static_cast<size_t>(index)]);
    // The caller of ref_child owns what it gets and will unref it. Without the extra reference
    // that unref would take away the one the registry holds.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object) {
    const Node* node = NodeOf(object);
    if (node == nullptr) return -1;
    // Stays null when the node is no window and its parent is not found, which ends in -1 below.
    const std::vector<NodeId>* siblings = nullptr;
    if (platform::access::IsWindowRole(node->role)) {
        siblings = &gModule->Current()->windows;
    } else if (const Node* parent = gModule->Find(gModule->ParentOf(node->id))) {
        siblings = &parent->children;
    }
    if (siblings == nullptr) return -1;
    // The position is taken from the same list that RefChild indexes, so the two answers agree.
    // With children 4, 9 and 12, node 9 answers 1, and RefChild of the parent with 1 gives node 9
    // again.
    const auto at = std::find(siblings->begin(), siblings->end(), node->id);
    return at == siblings->end() ? -1 : static_cast<gint>(at - siblings->begin());
}

AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    const Node* node = NodeOf(object);
    if (node == nullptr) {
        // A client may still hold the object after its node has gone. DEFUNCT is then the one
        // state in the set, which is new and belongs to the caller in either case.
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (const StateMap& map : kStates) {
        if (node->states & map.bit) atk_state_set_add_state(set, map.atk);
    }
    // The tree names one focus and one active window by id, so at most one node gets each of these
    // states. Their changes reach clients through the focus and window cases of Module::Emit, not
    // through the loop over kStates there.
    if (gModule->Current()->focus == node->id) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    if (gModule->Current()->activeWindow == node->id) {
        atk_state_set_add_state(set, ATK_STATE_ACTIVE);
    }
    return set;
}

AtkRelationSet* RefRelationSet(AtkObject* object) {
    AtkRelationSet* set = atk_relation_set_new();
    const Node* node = NodeOf(object);
    // A node that has gone answers with an empty set rather than null, so the caller has a set to
    // unref in every case.
    if (node == nullptr) return set;
    for (const auto& relation : node->relations) {
        std::vector<AtkObject*> targets;
        for (NodeId target : relation.targets) {
            // A target with no object is left out and the others are kept: of two targets with one
            // missing, the relation names the one that remains.
            if (AtkObject* found = gModule->ObjectOf(target)) targets.push_back(found);
        }
        // A relation whose targets are all missing is dropped, as it would point at nothing.
        if (targets.empty()) continue;
        AtkRelation* made = atk_relation_new(targets.data(), static_cast<gint>(targets.size()),
                                             AtkRelationOf(relation.type));
        atk_relation_set_add(set, made);
        // The set takes a reference of its own to a relation it keeps, so the one from
        // atk_relation_new is given up here; otherwise each query would leak a relation.
        g_object_unref(made);
    }
    return set;
}

// Runs when the class of the plain type is set up. The types derived from it give no class
// initialiser, so they start from a copy of this class and answer with the same functions.
// get_role is not replaced: ATK's own reads the role field that NewObject fills.
void InitialiseAccessibleClass(gpointer klass, gpointer) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = GetName;
    atk->get_description = GetDescription;
    atk->get_parent = GetParent;
    atk->get_n_children = GetChildCount;
    atk->ref_child = RefChild;
    atk->get_index_in_parent = GetIndexInParent;
    atk->ref_state_set = RefStateSet;
    atk->ref_relation_set = RefRelationSet;
}

// ---- AtkComponent --------------------------------------------------------------------------

void FromScreen(const Node* node, AtkCoordType coordinates, gint* x, gint* y) {
    // Left null for screen coordinates, and also when the parent or window asked for is not found;
    // x and y then stay as they came in.
    const Node* origin = nullptr;
    if (coordinates == ATK_XY_PARENT) {
        origin = gModule->Find(gModule->ParentOf(node->id));
    } else if (coordinates == ATK_XY_WINDOW) {
        origin = node;
        // The walk starts at the node itself, so a window is its own origin and lies at 0, 0 in
        // window coordinates. It ends with null if an ancestor is missing before a window is
        // reached.
        while (origin && !platform::access::IsWindowRole(origin->role)) {
            origin = gModule->Find(gModule->ParentOf(origin->id));
        }
    }
    // For a node at x 130, in a parent at 100 and a window at 80, ATK_XY_PARENT gives 30 and
    // ATK_XY_WINDOW gives 50.
    if (origin) {
        *x -= origin->extents.x;
        *y -= origin->extents.y;
    }
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coordinates) {
    const Node* node = NodeOf(component);
    if (node == nullptr) {
        *x = *y = *width = *height = -1;
        return;
    }
    *x = node->extents.x;
    *y = node->extents.y;
    *width = node->extents.w;
    *height = node->extents.h;
    // Comes after x and y are written, because FromScreen subtracts from them in place. Width and
    // height are the same in every coordinate type.
    FromScreen(node, coordinates, x, y);
}

AtkLayer GetLayer(AtkComponent* component) {
    const Node* node = NodeOf(component);
    // The && binds tighter than the ?:, so a node that has gone answers ATK_LAYER_WIDGET.
    return node && platform::access::IsWindowRole(node->role) ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

gboolean GrabFocus(AtkComponent* component) {
    // Only asks: the FOCUSED state follows the tree, so it moves once the program publishes one
    // with the new focus. Perform answers false once the program has let go of the module. The 0
    // is the child field, which this request does not use.
    return gModule->Perform({RequestKind::kGrabFocus, IdOf(component), 0});
}

// Slots not set here keep what ATK's own interface set-up put in them.
void InitialiseComponent(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->get_layer = GetLayer;
    component->grab_focus = GrabFocus;
}

}  // namespace quorell_access
