// The application object (AtkUtil's root, whose children are the windows) and AtkUtil's hooks,
// by which atk-bridge finds the root, the toolkit and the key listeners.
#include "AccessModule.h"

namespace quorell_access {

namespace {

// The name is borrowed from the current tree, so the pointer holds only as long as that tree does.
// Before a tree is taken in, the name is empty.
const gchar* GetApplicationName(AtkObject*) {
    return gModule && gModule->Current() ? gModule->Current()->application.c_str() : "";
}

gint GetWindowCount(AtkObject*) {
    return gModule && gModule->Current() ? static_cast<gint>(gModule->Current()->windows.size())
                                         : 0;
}

// ObjectOf lends its object, while ATK's ref_child gives the caller a reference to release, hence
// the g_object_ref. The result is null for an index out of range, and also for a listed window
// whose id has no live object, so a counted child can still come back null.
AtkObject* RefWindow(AtkObject*, gint index) {
    if (gModule == nullptr || gModule->Current() == nullptr) return nullptr;
    const auto& windows = gModule->Current()->windows;
    if (index < 0 || static_cast<size_t>(index) >= windows.size()) return nullptr;
    AtkObject* window = gModule->ObjectOf(windows[static_cast<size_t>(index)]);
    return window ? ATK_OBJECT(g_object_ref(window)) : nullptr;
}

AtkObject* GetNoParent(AtkObject*) {
    return nullptr;
}

gint GetNoIndex(AtkObject*) {
    return -1;
}

}  // namespace

// Runs as a GObject class initialiser; the slots not set here keep what the parent class put in
// them.
void InitialiseApplicationClass(gpointer klass, gpointer) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = GetApplicationName;
    atk->get_n_children = GetWindowCount;
    atk->ref_child = RefWindow;
    atk->get_parent = GetNoParent;
    atk->get_index_in_parent = GetNoIndex;
}

// ---- AtkUtil ----------------------------------------------------------------------------

namespace {

AtkObject* GetRoot() {
    return gModule ? gModule->Root() : nullptr;
}

const gchar* GetToolkitName() {
    return gModule ? gModule->ToolkitName() : "";
}

const gchar* GetToolkitVersion() {
    return gModule ? gModule->ToolkitVersion() : "";
}

// 0 stands for no listener added; the module's own ids start at 1.
guint AddKeyEventListener(AtkKeySnoopFunc listener, gpointer data) {
    return gModule ? gModule->AddKeyListener(listener, data) : 0;
}

void RemoveKeyEventListener(guint id) {
    if (gModule) gModule->RemoveKeyListener(id);
}

}  // namespace

// Taking the class reference creates AtkUtil's class if it does not exist yet, so there is a
// structure to write the hooks into. They receive no module pointer, which is why each one goes
// through gModule and has an answer for when it is null.
AtkUtilClass* HookUtil() {
    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    util->add_key_event_listener = AddKeyEventListener;
    util->remove_key_event_listener = RemoveKeyEventListener;
    // add_global_event_listener stays ATK's own: atk-bridge's event listeners rely on it.
    return util;
}

}  // namespace quorell_access
