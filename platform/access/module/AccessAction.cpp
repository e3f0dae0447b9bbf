// AtkAction for what takes a click (buttons, radio buttons, menus, menu items): one action,
// "click", and a menu item's shortcut; for a list no action, only the shortcut that focuses it.
#include "AccessModule.h"

#include <string>

namespace quorell_access {

constexpr char kClick[] = "click";

gboolean DoAction(AtkAction* action, gint index) {
    return index == 0 && gModule->Perform({RequestKind::kClick, IdOf(action), 0});
}

gint GetActionCount(AtkAction* action) {
    const Node* node = NodeOf(action);
    return node && platform::access::TakesClick(node->role) ? 1 : 0;
}

const gchar* GetActionName(AtkAction* action, gint index) {
    return index == 0 && GetActionCount(action) == 1 ? kClick : nullptr;
}

const gchar* GetActionDescription(AtkAction* action, gint index) {
    return GetActionName(action, index) ? "" : nullptr;
}

// ATK's form, "mnemonic;sequence;shortcut": only the shortcut is known, ";;<Control>c".
const gchar* GetKeyBinding(AtkAction* action, gint index) {
    const Node* node = NodeOf(action);
    if (node == nullptr || index != 0 || node->keyBinding.empty()) return nullptr;
    // Kept on the object until the next call: ATK hands out borrowed strings.
    auto* binding = new std::string(";;" + node->keyBinding);
    g_object_set_data_full(G_OBJECT(action), "quorell-key-binding", binding,
                           [](gpointer data) { delete static_cast<std::string*>(data); });
    return binding->c_str();
}

void InitialiseAction(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = DoAction;
    action->get_n_actions = GetActionCount;
    action->get_name = GetActionName;
    action->get_localized_name = GetActionName;
    action->get_description = GetActionDescription;
    action->get_keybinding = GetKeyBinding;
}

}  // namespace quorell_access
