// The GObject types of the objects over nodes, one per ATK interface family, and the registry
// from node ids to those objects.
#include "AccessModule.h"

namespace quorell_access {

namespace {

// AtkWindow brings signals and no methods, so there is nothing to fill in. The interface itself is
// still needed: "create", "destroy", "activate" and "deactivate" are emitted by name on window
// objects and exist only on types that have it.
void NoInterfaceMethods(gpointer, gpointer) {}

// The sizes must cover the parent's instance and class structs, which GObject places at the front.
// A type name can be registered once in a process, which is why the calls sit in the static
// initialiser of TheTypes. A null initialise leaves the class as inherited.
GType RegisterType(GType parent, const char* name, GClassInitFunc initialise, size_t instance,
                   size_t klass) {
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(klass);
    info.class_init = initialise;
    info.instance_size = static_cast<guint16>(instance);
    return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

// To be called before the first object of the type is made: GObject refuses to add an interface to
// a class that has already been initialised.
void AddInterface(GType type, GType iface, GInterfaceInitFunc initialise) {
    GInterfaceInfo info{};
    info.interface_init = initialise;
    g_type_add_interface_static(type, iface, &info);
}

// Registered once per process: a module started again after a shut-down reuses them.
struct Types {
    GType plain;  // AtkComponent only
    GType action;
    GType text;
    GType list;
    GType window;
    GType application;
};

const Types& TheTypes() {
    // The initialiser of a local static runs once, on the first call, and later calls get the same
    // types.
    static const Types types = [] {
        Types made{};
        made.plain = RegisterType(ATK_TYPE_OBJECT, "QuorellAccessible", InitialiseAccessibleClass,
                                  sizeof(Accessible), sizeof(AccessibleClass));
        AddInterface(made.plain, ATK_TYPE_COMPONENT, InitialiseComponent);
        // These types differ from the plain one only in the interfaces added afterwards. They
        // inherit its AtkObject methods and AtkComponent, and since they add no fields they use
        // the same struct sizes.
        const auto derived = [&](const char* name) {
            return RegisterType(made.plain, name, nullptr, sizeof(Accessible),
                                sizeof(AccessibleClass));
        };
        made.action = derived("QuorellAccessibleAction");
        AddInterface(made.action, ATK_TYPE_ACTION, InitialiseAction);
        made.text = derived("QuorellAccessibleText");
        AddInterface(made.text, ATK_TYPE_TEXT, InitialiseText);
        made.list = derived("QuorellAccessibleList");
        AddInterface(made.list, ATK_TYPE_SELECTION, InitialiseSelection);
        // No action of its own; the action interface carries the shortcut that focuses it.
        AddInterface(made.list, ATK_TYPE_ACTION, InitialiseAction);
        made.window = derived("QuorellAccessibleWindow");
        AddInterface(made.window, ATK_TYPE_WINDOW, NoInterfaceMethods);
        // Derived from AtkObject and not from the plain type: the application stands for no node,
        // and its instance is a bare AtkObject with no room for an id. It must not be cast to
        // Accessible.
        made.application =
            RegisterType(ATK_TYPE_OBJECT, "QuorellAccessibleApplication",
                         InitialiseApplicationClass, sizeof(AtkObject), sizeof(AtkObjectClass));
        return made;
    }();
    return types;
}

AtkObject* NewObject(const Node& node) {
    const Types& types = TheTypes();
    // The first test that matches decides, and a role that matches none stays plain, with
    // AtkComponent alone. The type fixes which interfaces a client finds and cannot change once
    // the object is made.
    GType type = types.plain;
    if (platform::access::IsWindowRole(node.role)) {
        type = types.window;
    } else if (platform::access::TakesClick(node.role)) {
        type = types.action;
    } else if (node.role == Role::kLabel) {
        type = types.text;
    } else if (node.role == Role::kList) {
        type = types.list;
    }
    auto* object = static_cast<Accessible*>(g_object_new(type, nullptr));
    // The id is the object's only tie to its node. No Node pointer is kept, so the object can
    // outlive the tree it was made from.
    object->id = node.id;
    // A node keeps its role for its life; the field is what atk_object_get_role answers.
    object->parent.role = AtkRoleOf(node.role);
    return ATK_OBJECT(object);
}

}  // namespace

AtkObject* NewApplication() {
    // The caller owns the reference; Module::Run gives it back when the loop has ended.
    AtkObject* root = ATK_OBJECT(g_object_new(TheTypes().application, nullptr));
    root->role = ATK_ROLE_APPLICATION;
    return root;
}

AtkObject* Registry::Find(NodeId id) const {
    const auto found = fLive.find(id);
    return found == fLive.end() ? nullptr : found->second;
}

// For events about a node that has just left the tree: Module::Apply retires it before the events
// run, so a removed child is found only here, while Find already answers null.
AtkObject* Registry::FindAny(NodeId id) const {
    if (AtkObject* live = Find(id)) return live;
    const auto found = fRetired.find(id);
    return found == fRetired.end() ? nullptr : found->second;
}

void Registry::Add(const Node& node) {
    // The check comes first because emplace would call NewObject even for an id already present,
    // and the object it then threw away would leak.
    if (fLive.count(node.id) == 0) fLive.emplace(node.id, NewObject(node));
}

void Registry::Retire(NodeId id) {
    const auto found = fLive.find(id);
    if (found == fLive.end()) return;
    // The registry's reference moves along with the pointer, so no count changes. The entry is
    // copied before the erase, which makes the iterator invalid.
    fRetired.emplace(id, found->second);
    fLive.erase(found);
}

void Registry::Release(NodeId id, bool tell) {
    const auto found = fRetired.find(id);
    if (found == fRetired.end()) return;
    AtkObject* object = found->second;
    // The entry goes before the signal, so a look-up made while the signal runs no longer finds
    // the object. The reference is dropped last, which keeps the object alive until the signal is
    // done.
    fRetired.erase(found);
    // The bridge lets go of an object that says it is defunct.
    if (tell) atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
}

// Gives up the registry's references without telling anyone, unlike Release. An object someone
// else still holds lives on. Module::Leave fills the registry again from the current tree
// afterwards.
void Registry::Clear() {
    for (auto& [id, object] : fLive) g_object_unref(object);
    for (auto& [id, object] : fRetired) g_object_unref(object);
    fLive.clear();
    fRetired.clear();
}

}  // namespace quorell_access
