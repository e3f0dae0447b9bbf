// From one tree to the next: the module takes a published tree in, asks the contract what
// changed (access/contract/AccessChanges) and maps each change to its ATK signal. It decides no
// event of its own: what a client hears, and in which order, is the comparison's.
#include "AccessModule.h"

namespace quorell_access {

using platform::access::ChangeKind;

void Module::Apply(std::shared_ptr<const CheckedTree> checked) {
    // Both trees come with their index, made as they were checked.
    const std::shared_ptr<const CheckedTree> old = std::move(fChecked);
    fChecked = std::move(checked);
    const std::vector<Change> changes =
        platform::access::CompareTrees(*old->tree, old->index, *fChecked->tree, fChecked->index);
    // Nodes that went are looked up no more while the events run; their objects live on until
    // their last event is out.
    for (const Change& change : changes) {
        if (change.kind == ChangeKind::kRemoved) fObjects.Retire(change.node);
    }
    // Once the bus has gone the bridge has nowhere to send events: the copy is kept (queries of
    // a bus followed later find it), nothing is told.
    const bool quiet = !Connected();
    for (const Change& change : changes) {
        if (!quiet) {
            Emit(change);
        } else if (change.kind == ChangeKind::kAdded) {
            if (const Node* node = Find(change.node)) fObjects.Add(*node);
        } else if (change.kind == ChangeKind::kRemoved) {
            fObjects.Release(change.node, false);
        }
    }
}

void Module::Emit(const Change& change) {
    AtkObject* object = change.node == 0 ? fRoot : fObjects.Find(change.node);
    const bool windows = change.node == 0;  // the application's children are its windows
    switch (change.kind) {
        case ChangeKind::kAdded:
            if (const Node* node = Find(change.node)) fObjects.Add(*node);
            return;
        case ChangeKind::kRemoved:
            fObjects.Release(change.node, true);
            return;
        default:
            break;
    }
    if (object == nullptr) return;
    switch (change.kind) {
        case ChangeKind::kApplicationName:
        case ChangeKind::kName:
            g_object_notify(G_OBJECT(object), "accessible-name");
            break;
        case ChangeKind::kDescription:
            g_object_notify(G_OBJECT(object), "accessible-description");
            break;
        case ChangeKind::kChildRemoved:
            if (AtkObject* child = fObjects.FindAny(change.child)) {
                if (windows) g_signal_emit_by_name(child, "destroy");
                g_signal_emit_by_name(object, "children-changed::remove",
                                      static_cast<guint>(change.index), child);
            }
            break;
        case ChangeKind::kChildAdded: {
            AtkObject* child = fObjects.Find(change.child);
            g_signal_emit_by_name(object, "children-changed::add", static_cast<guint>(change.index),
                                  child);
            if (windows) g_signal_emit_by_name(child, "create");
            break;
        }
        case ChangeKind::kStates:
            for (const StateMap& map : kStates) {
                const bool was = (change.before & map.bit) != 0;
                const bool is = (change.after & map.bit) != 0;
                if (was != is) atk_object_notify_state_change(object, map.atk, is);
            }
            break;
        case ChangeKind::kExtents:
            if (const Node* node = Find(change.node)) {
                AtkRectangle rectangle{node->extents.x, node->extents.y, node->extents.w,
                                       node->extents.h};
                g_signal_emit_by_name(object, "bounds-changed", &rectangle);
            }
            break;
        case ChangeKind::kTextRemoved:
            g_signal_emit_by_name(object, "text-remove", static_cast<gint>(change.index),
                                  static_cast<gint>(change.count), change.text.c_str());
            break;
        case ChangeKind::kTextInserted:
            g_signal_emit_by_name(object, "text-insert", static_cast<gint>(change.index),
                                  static_cast<gint>(change.count), change.text.c_str());
            break;
        case ChangeKind::kSelection:
            g_signal_emit_by_name(object, "selection-changed");
            break;
        case ChangeKind::kActiveDescendant:
            g_signal_emit_by_name(object, "active-descendant-changed", fObjects.Find(change.child));
            break;
        case ChangeKind::kWindowDeactivated:
            atk_object_notify_state_change(object, ATK_STATE_ACTIVE, FALSE);
            g_signal_emit_by_name(object, "deactivate");
            break;
        case ChangeKind::kWindowActivated:
            atk_object_notify_state_change(object, ATK_STATE_ACTIVE, TRUE);
            g_signal_emit_by_name(object, "activate");
            break;
        case ChangeKind::kFocusLost:
            atk_object_notify_state_change(object, ATK_STATE_FOCUSED, FALSE);
            break;
        case ChangeKind::kFocusGained:
            atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
            // Deprecated in ATK, but atk-bridge still turns it into the older "focus:" event
            // that some clients wait for.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            atk_focus_tracker_notify(object);
            G_GNUC_END_IGNORE_DEPRECATIONS
            break;
        case ChangeKind::kAdded:
        case ChangeKind::kRemoved:
            break;
    }
}

}  // namespace quorell_access
