// The accessibility module: ATK objects over the program's published tree, exposed on AT-SPI2 by
// atk-bridge. Loaded with dlopen only when an accessibility bus is announced; the only code of
// the program that includes GLib, ATK or D-Bus headers. It never touches a widget or a window.
//
// Threads and lifetimes. The module has one thread of its own, which runs GLib's main loop on the
// default main context (atk-bridge attaches its D-Bus connection there) and makes every GLib and
// ATK call, client queries and events alike. Other threads only hand it work under fLock and
// wake it through an eventfd: they never call GLib, so nothing GLib does can block them. The
// thread is started by the entry point and ended by ShutDown, which leaves the bus first
// (atk_bridge_adaptor_cleanup), then ends the loop and joins the thread; the ATK objects die with
// the thread's last references. A client may hold an object after its node has gone: every
// callback looks its node up by id in the current copy and answers as for a defunct object
// when it is not there.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "../internal/AccessTree.h"

// Not an anonymous namespace: GLib's type system looks these names up after dlopen.
namespace quorell_access {

using platform::access::AccessModule;
using platform::access::AccessProgram;
using platform::access::AccessStart;
using platform::access::KeyEvent;
using platform::access::KeyTicket;
using platform::access::Node;
using platform::access::NodeId;
using platform::access::RelationType;
using platform::access::Request;
using platform::access::RequestKind;
using platform::access::Role;
using platform::access::Tree;
using platform::access::TreeIndex;
namespace state = platform::access;

// The instance and class of every object over a node; the node is found by id.
struct Accessible {
    AtkObject parent;
    NodeId id;
};
struct AccessibleClass {
    AtkObjectClass parentClass;
};

class Module;
// The one running module: ATK's global hooks carry no data of their own. Set before its thread
// starts and cleared after it has been joined; read on that thread only.
Module* gModule = nullptr;
// Whether a module runs, for the entry point to refuse a second one.
std::atomic<bool> gRunning{false};

NodeId IdOf(gpointer object) {
    return reinterpret_cast<Accessible*>(object)->id;
}

class Module final : public AccessModule {
public:
    explicit Module(const AccessStart& start)
        : fProgram(start.program),
          fToolkitName(start.toolkitName),
          fToolkitVersion(start.toolkitVersion) {}
    ~Module() override { ShutDown(); }

    bool Start();

    bool Publish(std::shared_ptr<const Tree> tree) override;
    bool WantsKeys() const override { return fKeyListenerCount.load() > 0 && !fBusGone.load(); }
    bool OfferKey(KeyTicket ticket, const KeyEvent& key) override;
    void WaitUntilPublished() override;
    void ShutDown() override;

    // The module's thread only, from here on.
    const Node* Find(NodeId id) const { return fIndex ? fIndex->Find(id) : nullptr; }
    NodeId ParentOf(NodeId id) const { return fIndex ? fIndex->ParentOf(id) : 0; }
    const Tree* Current() const { return fTree.get(); }
    // Borrowed; null for a node that is not (or no longer) in the tree.
    AtkObject* ObjectOf(NodeId id) const {
        const auto found = fObjects.find(id);
        return found == fObjects.end() ? nullptr : found->second;
    }
    AtkObject* Root() const { return fRoot; }
    // The program validates again against its newest tree; false is an answer, never a fault.
    bool Perform(const Request& request) const;
    const char* ToolkitName() const { return fToolkitName.c_str(); }
    const char* ToolkitVersion() const { return fToolkitVersion.c_str(); }
    guint AddKeyListener(AtkKeySnoopFunc listener, gpointer data);
    void RemoveKeyListener(guint id);

private:
    void Run();
    static gboolean Woken(gint fd, GIOCondition, gpointer self);
    void Apply(std::shared_ptr<const Tree> tree);
    void Decide(KeyTicket ticket, const KeyEvent& key);
    bool BusAlive();
    void EmitDifferences(const Tree& old, const TreeIndex& oldIndex,
                         std::unordered_map<NodeId, AtkObject*>& gone);
    void Wake();

    // Constant after construction.
    AccessProgram* const fProgram;
    const std::string fToolkitName;
    const std::string fToolkitVersion;
    int fWakeFd = -1;
    std::thread fThread;

    // Protected by fLock: what other threads hand over.
    mutable std::mutex fLock;
    std::condition_variable fApplied;
    std::shared_ptr<const Tree> fPending;
    uint64_t fPublishedCount = 0;
    uint64_t fAppliedCount = 0;
    std::deque<std::pair<KeyTicket, KeyEvent>> fKeys;
    bool fStopping = false;
    bool fStopped = false;  // the thread has ended, or never started

    std::atomic<int> fKeyListenerCount{0};
    std::atomic<bool> fBusGone{false};  // the accessibility bus has gone: no key is asked about
    std::mutex fShutDownLock;           // one ShutDown at a time

    // The module's thread only.
    GMainLoop* fLoop = nullptr;
    DBusConnection* fBus = nullptr;  // atk-bridge's connection, one reference of ours
    std::shared_ptr<const Tree> fTree;
    std::unique_ptr<TreeIndex> fIndex;
    std::unordered_map<NodeId, AtkObject*> fObjects;  // one reference each
    AtkObject* fRoot = nullptr;
    std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> fKeyListeners;
    guint fNextKeyListener = 1;
};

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
    return ATK_RELATION_NULL;
}

// The node's own state bits and the ATK states each stands for.
struct StateMap {
    uint32_t bit;
    AtkStateType atk;
};
constexpr StateMap kStates[] = {
    {state::kEnabled, ATK_STATE_ENABLED},     {state::kEnabled, ATK_STATE_SENSITIVE},
    {state::kVisible, ATK_STATE_VISIBLE},     {state::kShowing, ATK_STATE_SHOWING},
    {state::kFocusable, ATK_STATE_FOCUSABLE}, {state::kSelectable, ATK_STATE_SELECTABLE},
    {state::kSelected, ATK_STATE_SELECTED},   {state::kCheckable, ATK_STATE_CHECKABLE},
    {state::kChecked, ATK_STATE_CHECKED},     {state::kModal, ATK_STATE_MODAL},
    {state::kDefault, ATK_STATE_DEFAULT},     {state::kExpandable, ATK_STATE_EXPANDABLE},
    {state::kExpanded, ATK_STATE_EXPANDED},
};

bool IsWindow(Role role) {
    return role == Role::kFrame || role == Role::kAlert;
}

bool IsClickable(Role role) {
    return role == Role::kPushButton || role == Role::kRadioButton || role == Role::kMenu ||
           role == Role::kMenuItem;
}

// ---- AtkObject -----------------------------------------------------------------------------

const Node* NodeOf(gpointer object) {
    return gModule ? gModule->Find(IdOf(object)) : nullptr;
}

const gchar* GetName(AtkObject* object) {
    const Node* node = NodeOf(object);
    return node ? node->name.c_str() : nullptr;
}

const gchar* GetDescription(AtkObject* object) {
    const Node* node = NodeOf(object);
    return node ? node->description.c_str() : nullptr;
}

AtkObject* GetParent(AtkObject* object) {
    const Node* node = NodeOf(object);
    if (node == nullptr) return nullptr;
    if (IsWindow(node->role)) return gModule->Root();
    return gModule->ObjectOf(gModule->ParentOf(node->id));
}

gint GetChildCount(AtkObject* object) {
    const Node* node = NodeOf(object);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* RefChild(AtkObject* object, gint index) {
    const Node* node = NodeOf(object);
    if (node == nullptr || index < 0 || static_cast<size_t>(index) >= node->children.size()) {
        return nullptr;
    }
    AtkObject* child = gModule->ObjectOf(node->children[static_cast<size_t>(index)]);
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object) {
    const Node* node = NodeOf(object);
    if (node == nullptr) return -1;
    const std::vector<NodeId>* siblings = nullptr;
    if (IsWindow(node->role)) {
        siblings = &gModule->Current()->windows;
    } else if (const Node* parent = gModule->Find(gModule->ParentOf(node->id))) {
        siblings = &parent->children;
    }
    if (siblings == nullptr) return -1;
    const auto at = std::find(siblings->begin(), siblings->end(), node->id);
    return at == siblings->end() ? -1 : static_cast<gint>(at - siblings->begin());
}

AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    const Node* node = NodeOf(object);
    if (node == nullptr) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (const StateMap& map : kStates) {
        if (node->states & map.bit) atk_state_set_add_state(set, map.atk);
    }
    if (gModule->Current()->focus == node->id) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    if (gModule->Current()->activeWindow == node->id) {
        atk_state_set_add_state(set, ATK_STATE_ACTIVE);
    }
    return set;
}

AtkRelationSet* RefRelationSet(AtkObject* object) {
    AtkRelationSet* set = atk_relation_set_new();
    const Node* node = NodeOf(object);
    if (node == nullptr) return set;
    for (const auto& relation : node->relations) {
        std::vector<AtkObject*> targets;
        for (NodeId target : relation.targets) {
            if (AtkObject* found = gModule->ObjectOf(target)) targets.push_back(found);
        }
        if (targets.empty()) continue;
        AtkRelation* made = atk_relation_new(targets.data(), static_cast<gint>(targets.size()),
                                             AtkRelationOf(relation.type));
        atk_relation_set_add(set, made);
        g_object_unref(made);
    }
    return set;
}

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

// A point on the screen in `node`'s parent's or window's coordinates, as asked.
void FromScreen(const Node* node, AtkCoordType coordinates, gint* x, gint* y) {
    const Node* origin = nullptr;
    if (coordinates == ATK_XY_PARENT) {
        origin = gModule->Find(gModule->ParentOf(node->id));
    } else if (coordinates == ATK_XY_WINDOW) {
        origin = node;
        while (origin && !IsWindow(origin->role)) {
            origin = gModule->Find(gModule->ParentOf(origin->id));
        }
    }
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
    FromScreen(node, coordinates, x, y);
}

AtkLayer GetLayer(AtkComponent* component) {
    const Node* node = NodeOf(component);
    return node && IsWindow(node->role) ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

gboolean GrabFocus(AtkComponent* component) {
    return gModule->Perform({RequestKind::kGrabFocus, IdOf(component), 0});
}

void InitialiseComponent(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->get_layer = GetLayer;
    component->grab_focus = GrabFocus;
}

// ---- AtkAction -----------------------------------------------------------------------------

constexpr char kClick[] = "click";

gboolean DoAction(AtkAction* action, gint index) {
    return index == 0 && gModule->Perform({RequestKind::kClick, IdOf(action), 0});
}

gint GetActionCount(AtkAction* action) {
    const Node* node = NodeOf(action);
    return node && IsClickable(node->role) ? 1 : 0;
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

// ---- AtkText (labels) ----------------------------------------------------------------------

const std::string* TextOf(AtkText* text) {
    const Node* node = NodeOf(text);
    return node ? &node->text : nullptr;
}

glong CharacterCount(const std::string& text) {
    return g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
}

// Characters [start, end) of `text`, end -1 for the end, clamped to the text.
gchar* Slice(const std::string& text, glong start, glong end) {
    const glong count = CharacterCount(text);
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0L, end);
    const gchar* from = g_utf8_offset_to_pointer(text.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(text.c_str(), end);
    return g_strndup(from, static_cast<gsize>(to - from));
}

gchar* GetText(AtkText* text, gint start, gint end) {
    const std::string* value = TextOf(text);
    return value ? Slice(*value, start, end) : nullptr;
}

gint GetCharacterCount(AtkText* text) {
    const std::string* value = TextOf(text);
    return value ? static_cast<gint>(CharacterCount(*value)) : 0;
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    const std::string* value = TextOf(text);
    if (value == nullptr || offset < 0 || offset >= CharacterCount(*value)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(value->c_str(), offset));
}

gint GetCaretOffset(AtkText*) {
    return 0;  // a label has no caret; 0 is where reading starts
}

// The unit at, before or after an offset, by the lines the program draws the text in.
using platform::access::TextRange;
using platform::access::TextUnit;
using Reader = TextRange (*)(const std::u32string&, const std::vector<platform::access::TextLine>&,
                             TextUnit, int32_t);

gchar* Read(AtkText* text, Reader read, TextUnit unit, gint offset, gint* start, gint* end) {
    const Node* node = NodeOf(text);
    *start = *end = 0;
    if (node == nullptr) return nullptr;
    const TextRange range =
        read(platform::access::CodePoints(node->text), node->lines, unit, offset);
    *start = range.start;
    *end = range.end;
    return Slice(node->text, range.start, range.end);
}

TextUnit UnitOf(AtkTextBoundary boundary) {
    switch (boundary) {
        case ATK_TEXT_BOUNDARY_CHAR:
            return TextUnit::kCharacter;
        case ATK_TEXT_BOUNDARY_WORD_START:
            return TextUnit::kWordStart;
        case ATK_TEXT_BOUNDARY_WORD_END:
            return TextUnit::kWordEnd;
        case ATK_TEXT_BOUNDARY_SENTENCE_START:
            return TextUnit::kSentenceStart;
        case ATK_TEXT_BOUNDARY_SENTENCE_END:
            return TextUnit::kSentenceEnd;
        case ATK_TEXT_BOUNDARY_LINE_START:
            return TextUnit::kLineStart;
        case ATK_TEXT_BOUNDARY_LINE_END:
            return TextUnit::kLineEnd;
    }
    return TextUnit::kWhole;
}

TextUnit UnitOf(AtkTextGranularity granularity) {
    switch (granularity) {
        case ATK_TEXT_GRANULARITY_CHAR:
            return TextUnit::kCharacter;
        case ATK_TEXT_GRANULARITY_WORD:
            return TextUnit::kWordStart;
        case ATK_TEXT_GRANULARITY_SENTENCE:
            return TextUnit::kSentenceStart;
        case ATK_TEXT_GRANULARITY_LINE:
            return TextUnit::kLineStart;
        case ATK_TEXT_GRANULARITY_PARAGRAPH:
            return TextUnit::kWhole;
    }
    return TextUnit::kWhole;
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
    return Read(text, platform::access::TextAt, UnitOf(boundary), offset, start, end);
}

gchar* GetTextBeforeOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                           gint* end) {
    return Read(text, platform::access::TextBefore, UnitOf(boundary), offset, start, end);
}

gchar* GetTextAfterOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                          gint* end) {
    return Read(text, platform::access::TextAfter, UnitOf(boundary), offset, start, end);
}

gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
    return Read(text, platform::access::TextAt, UnitOf(granularity), offset, start, end);
}

void GetCharacterExtents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coordinates) {
    const Node* node = NodeOf(text);
    platform::PixelBox box;
    if (node == nullptr ||
        !platform::access::CharacterBox(
            node->lines, static_cast<int32_t>(CharacterCount(node->text)), offset, &box)) {
        *x = *y = *width = *height = -1;
        return;
    }
    *x = box.x;
    *y = box.y;
    *width = box.w;
    *height = box.h;
    FromScreen(node, coordinates, x, y);
}

gint GetSelectionCount(AtkText*) {
    return 0;
}

void InitialiseText(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_caret_offset = GetCaretOffset;
    text->get_string_at_offset = GetStringAtOffset;
    text->get_text_at_offset = GetTextAtOffset;
    text->get_text_before_offset = GetTextBeforeOffset;
    text->get_text_after_offset = GetTextAfterOffset;
    text->get_character_extents = GetCharacterExtents;
    text->get_n_selections = GetSelectionCount;
}

// ---- AtkSelection (lists) ------------------------------------------------------------------

// The list's children, or only its selected ones.
std::vector<NodeId> ChildrenOf(gpointer list, bool selectedOnly) {
    std::vector<NodeId> found;
    const Node* node = NodeOf(list);
    if (node == nullptr) return found;
    for (NodeId id : node->children) {
        const Node* child = gModule->Find(id);
        if (child && (!selectedOnly || (child->states & state::kSelected))) found.push_back(id);
    }
    return found;
}

NodeId ChildAt(gpointer list, gint index, bool selectedOnly) {
    const std::vector<NodeId> children = ChildrenOf(list, selectedOnly);
    return index >= 0 && static_cast<size_t>(index) < children.size()
               ? children[static_cast<size_t>(index)]
               : 0;
}

gboolean AddSelection(AtkSelection* list, gint index) {
    const NodeId child = ChildAt(list, index, false);
    return child != 0 && gModule->Perform({RequestKind::kSelectChild, IdOf(list), child});
}

gboolean RemoveSelection(AtkSelection* list, gint index) {
    const NodeId child = ChildAt(list, index, true);
    return child != 0 && gModule->Perform({RequestKind::kDeselectChild, IdOf(list), child});
}

gboolean ClearSelection(AtkSelection* list) {
    return gModule->Perform({RequestKind::kClearSelection, IdOf(list), 0});
}

AtkObject* RefSelection(AtkSelection* list, gint index) {
    AtkObject* child = gModule->ObjectOf(ChildAt(list, index, true));
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetSelectedCount(AtkSelection* list) {
    return static_cast<gint>(ChildrenOf(list, true).size());
}

gboolean IsChildSelected(AtkSelection* list, gint index) {
    const Node* child = gModule->Find(ChildAt(list, index, false));
    return child && (child->states & state::kSelected);
}

gboolean SelectAll(AtkSelection*) {
    return FALSE;  // a list here holds one selection at most
}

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

// ---- The application (AtkUtil's root) ------------------------------------------------------

const gchar* GetApplicationName(AtkObject*) {
    return gModule && gModule->Current() ? gModule->Current()->application.c_str() : "";
}

gint GetWindowCount(AtkObject*) {
    return gModule && gModule->Current() ? static_cast<gint>(gModule->Current()->windows.size())
                                         : 0;
}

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

void InitialiseApplicationClass(gpointer klass, gpointer) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = GetApplicationName;
    atk->get_n_children = GetWindowCount;
    atk->ref_child = RefWindow;
    atk->get_parent = GetNoParent;
    atk->get_index_in_parent = GetNoIndex;
}

// ---- The types -----------------------------------------------------------------------------

void NoInterfaceMethods(gpointer, gpointer) {}

GType RegisterType(GType parent, const char* name, GClassInitFunc initialise, size_t instance,
                   size_t klass) {
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(klass);
    info.class_init = initialise;
    info.instance_size = static_cast<guint16>(instance);
    return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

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
    static const Types types = [] {
        Types made{};
        made.plain = RegisterType(ATK_TYPE_OBJECT, "QuorellAccessible", InitialiseAccessibleClass,
                                  sizeof(Accessible), sizeof(AccessibleClass));
        AddInterface(made.plain, ATK_TYPE_COMPONENT, InitialiseComponent);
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
        made.window = derived("QuorellAccessibleWindow");
        AddInterface(made.window, ATK_TYPE_WINDOW, NoInterfaceMethods);
        made.application =
            RegisterType(ATK_TYPE_OBJECT, "QuorellAccessibleApplication",
                         InitialiseApplicationClass, sizeof(AtkObject), sizeof(AtkObjectClass));
        return made;
    }();
    return types;
}

AtkObject* NewObject(const Node& node) {
    const Types& types = TheTypes();
    GType type = types.plain;
    if (IsWindow(node.role)) {
        type = types.window;
    } else if (IsClickable(node.role)) {
        type = types.action;
    } else if (node.role == Role::kLabel) {
        type = types.text;
    } else if (node.role == Role::kList) {
        type = types.list;
    }
    auto* object = static_cast<Accessible*>(g_object_new(type, nullptr));
    object->id = node.id;
    // A node keeps its role for its life; the field is what atk_object_get_role answers.
    object->parent.role = AtkRoleOf(node.role);
    return ATK_OBJECT(object);
}

// ---- AtkUtil: how atk-bridge finds the application and the key listeners -------------------

AtkObject* GetRoot() {
    return gModule ? gModule->Root() : nullptr;
}

const gchar* GetToolkitName() {
    return gModule ? gModule->ToolkitName() : "";
}

const gchar* GetToolkitVersion() {
    return gModule ? gModule->ToolkitVersion() : "";
}

guint AddKeyEventListener(AtkKeySnoopFunc listener, gpointer data) {
    return gModule ? gModule->AddKeyListener(listener, data) : 0;
}

void RemoveKeyEventListener(guint id) {
    if (gModule) gModule->RemoveKeyListener(id);
}

// ---- The module ----------------------------------------------------------------------------

bool Module::Start() {
    fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fWakeFd < 0) return false;
    gModule = this;
    try {
        fThread = std::thread(&Module::Run, this);
    } catch (const std::system_error&) {
        gModule = nullptr;
        close(fWakeFd);
        fWakeFd = -1;
        fStopped = true;
        return false;
    }
    return true;
}

void Module::Wake() {
    const uint64_t one = 1;
    // A full counter already wakes the thread; nothing is lost when this write fails.
    if (write(fWakeFd, &one, sizeof one) < 0) return;
}

bool Module::Publish(std::shared_ptr<const Tree> tree) {
    std::string reason;
    if (!tree || !platform::access::IsWellFormed(*tree, &reason)) {
        g_warning("quorell-access: a tree was dropped: %s", reason.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fStopping || fStopped) return false;
        fPending = std::move(tree);
        ++fPublishedCount;
    }
    Wake();
    return true;
}

bool Module::OfferKey(KeyTicket ticket, const KeyEvent& key) {
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fStopping || fStopped) return false;
        fKeys.emplace_back(ticket, key);
    }
    Wake();
    return true;
}

void Module::WaitUntilPublished() {
    std::unique_lock<std::mutex> hold(fLock);
    const uint64_t wanted = fPublishedCount;
    fApplied.wait(hold, [&] { return fAppliedCount >= wanted || fStopped; });
}

void Module::ShutDown() {
    std::lock_guard<std::mutex> once(fShutDownLock);
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fStopped && !fThread.joinable()) return;
        fStopping = true;
    }
    Wake();
    if (fThread.joinable()) fThread.join();
    gModule = nullptr;
    gRunning.store(false);
    if (fWakeFd >= 0) close(fWakeFd);
    fWakeFd = -1;
}

void Module::Run() {
    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    util->add_key_event_listener = AddKeyEventListener;
    util->remove_key_event_listener = RemoveKeyEventListener;
    // add_global_event_listener stays ATK's own: atk-bridge's event listeners rely on it.

    fRoot = ATK_OBJECT(g_object_new(TheTypes().application, nullptr));
    fRoot->role = ATK_ROLE_APPLICATION;
    fTree = std::make_shared<Tree>();
    fIndex = std::make_unique<TreeIndex>(*fTree);

    fLoop = g_main_loop_new(nullptr, FALSE);
    const guint source = g_unix_fd_add(fWakeFd, G_IO_IN, &Module::Woken, this);
    // A failure (no bus to reach after all) leaves the module running quietly: the program goes
    // on, and queries simply never come.
    atk_bridge_adaptor_init(nullptr, nullptr);
    // The connection atk-bridge took, watched so that a bus that dies is noticed before the
    // bridge is asked to use it again (its key path reconnects and aborts on no connection).
    fBus = atspi_get_a11y_bus();
    if (fBus) dbus_connection_ref(fBus);
    // What was handed over before the loop ran is taken as soon as it runs.
    Wake();
    g_main_loop_run(fLoop);

    g_source_remove(source);
    for (auto& [id, object] : fObjects) g_object_unref(object);
    fObjects.clear();
    g_object_unref(fRoot);
    fRoot = nullptr;
    g_main_loop_unref(fLoop);
    fLoop = nullptr;
    if (fBus) dbus_connection_unref(fBus);
    fBus = nullptr;
    g_type_class_unref(util);

    std::deque<std::pair<KeyTicket, KeyEvent>> unanswered;
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStopped = true;
        unanswered.swap(fKeys);
        fApplied.notify_all();
    }
    // Keys offered while shutting down are let through, so that the program never waits for an
    // answer that would not come.
    for (const auto& [ticket, key] : unanswered) fProgram->KeyDecided(ticket, false);
}

gboolean Module::Woken(gint fd, GIOCondition, gpointer self) {
    auto* module = static_cast<Module*>(self);
    uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0) {
        // Nothing to read: another wake-up already took it. The work below is still looked at.
    }
    std::shared_ptr<const Tree> tree;
    std::deque<std::pair<KeyTicket, KeyEvent>> keys;
    uint64_t published = 0;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> hold(module->fLock);
        tree = std::move(module->fPending);
        module->fPending.reset();
        published = module->fPublishedCount;
        keys.swap(module->fKeys);
        stopping = module->fStopping;
    }
    if (tree) module->Apply(std::move(tree));
    {
        std::lock_guard<std::mutex> hold(module->fLock);
        module->fAppliedCount = published;
        module->fApplied.notify_all();
    }
    for (const auto& [ticket, key] : keys) module->Decide(ticket, key);
    if (stopping) {
        // Off the bus first, while the loop still runs: the bridge says goodbye to the registry.
        atk_bridge_adaptor_cleanup();
        g_main_loop_quit(module->fLoop);
    }
    return G_SOURCE_CONTINUE;
}

bool Module::Perform(const Request& request) const {
    if (fIndex == nullptr || !platform::access::IsValidRequest(*fIndex, request)) return false;
    return fProgram->Perform(request);
}

guint Module::AddKeyListener(AtkKeySnoopFunc listener, gpointer data) {
    const guint id = fNextKeyListener++;
    fKeyListeners[id] = {listener, data};
    fKeyListenerCount.store(static_cast<int>(fKeyListeners.size()));
    return id;
}

void Module::RemoveKeyListener(guint id) {
    fKeyListeners.erase(id);
    fKeyListenerCount.store(static_cast<int>(fKeyListeners.size()));
}

bool Module::BusAlive() {
    if (fBus == nullptr || !dbus_connection_get_is_connected(fBus)) fBusGone.store(true);
    return !fBusGone.load();
}

void Module::Decide(KeyTicket ticket, const KeyEvent& key) {
    // No bus, no reader to ask: the key goes through.
    if (!BusAlive()) {
        fProgram->KeyDecided(ticket, false);
        return;
    }
    AtkKeyEventStruct event{};
    event.type = key.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    event.state = key.modifiers;
    event.keyval = key.keysym;
    event.length = static_cast<gint>(key.text.size());
    event.string = const_cast<gchar*>(key.text.c_str());
    event.keycode = key.keycode;
    event.timestamp = key.time;
    bool consumed = false;
    // A listener may remove itself (or others) while it is called.
    const auto listeners = fKeyListeners;
    for (const auto& [id, listener] : listeners) {
        if (fKeyListeners.count(id) && listener.first(&event, listener.second)) consumed = true;
    }
    fProgram->KeyDecided(ticket, consumed);
}

// ---- From one tree to the next -------------------------------------------------------------

void Module::Apply(std::shared_ptr<const Tree> tree) {
    std::shared_ptr<const Tree> old = std::move(fTree);
    std::unique_ptr<TreeIndex> oldIndex = std::move(fIndex);
    fTree = std::move(tree);
    fIndex = std::make_unique<TreeIndex>(*fTree);
    // New objects first, so that every event below can name them; the objects of nodes that
    // have gone live on until their events are out.
    std::unordered_map<NodeId, AtkObject*> gone;
    for (auto& [id, object] : fObjects) {
        if (fIndex->Find(id) == nullptr) gone.emplace(id, object);
    }
    for (const auto& [id, object] : gone) fObjects.erase(id);
    for (const Node& node : fTree->nodes) {
        if (fObjects.count(node.id) == 0) fObjects.emplace(node.id, NewObject(node));
    }
    EmitDifferences(*old, *oldIndex, gone);
    for (const auto& [id, object] : gone) {
        // The bridge lets go of an object that says it is defunct.
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(object);
    }
}

// Characters, not bytes: where two texts start and stop differing.
void TextDifference(const std::string& before, const std::string& after, glong* start,
                    glong* removed, glong* inserted) {
    const glong beforeCount = CharacterCount(before);
    const glong afterCount = CharacterCount(after);
    const gchar* a = before.c_str();
    const gchar* b = after.c_str();
    glong prefix = 0;
    while (prefix < beforeCount && prefix < afterCount &&
           g_utf8_get_char(a) == g_utf8_get_char(b)) {
        a = g_utf8_next_char(a);
        b = g_utf8_next_char(b);
        ++prefix;
    }
    glong suffix = 0;
    while (suffix < beforeCount - prefix && suffix < afterCount - prefix &&
           g_utf8_get_char(g_utf8_offset_to_pointer(before.c_str(), beforeCount - suffix - 1)) ==
               g_utf8_get_char(g_utf8_offset_to_pointer(after.c_str(), afterCount - suffix - 1))) {
        ++suffix;
    }
    *start = prefix;
    *removed = beforeCount - prefix - suffix;
    *inserted = afterCount - prefix - suffix;
}

// Removed entries of `before` (by their old index, last first), then added entries of `after`
// (by their new index, first first), as children-changed on `parent`.
void EmitChildChanges(AtkObject* parent, const std::vector<NodeId>& before,
                      const std::vector<NodeId>& after,
                      const std::unordered_map<NodeId, AtkObject*>& gone, const Module& module,
                      bool windows) {
    if (before == after) return;
    for (size_t i = before.size(); i-- > 0;) {
        if (std::find(after.begin(), after.end(), before[i]) != after.end()) continue;
        AtkObject* child = module.ObjectOf(before[i]);
        if (child == nullptr) {
            const auto found = gone.find(before[i]);
            child = found == gone.end() ? nullptr : found->second;
        }
        if (child == nullptr) continue;
        if (windows) g_signal_emit_by_name(child, "destroy");
        g_signal_emit_by_name(parent, "children-changed::remove", static_cast<guint>(i), child);
    }
    for (size_t i = 0; i < after.size(); ++i) {
        if (std::find(before.begin(), before.end(), after[i]) != before.end()) continue;
        AtkObject* child = module.ObjectOf(after[i]);
        g_signal_emit_by_name(parent, "children-changed::add", static_cast<guint>(i), child);
        if (windows) g_signal_emit_by_name(child, "create");
    }
}

NodeId FirstSelected(const Node& list, const TreeIndex& index) {
    for (NodeId id : list.children) {
        const Node* child = index.Find(id);
        if (child && (child->states & state::kSelected)) return id;
    }
    return 0;
}

void Module::EmitDifferences(const Tree& old, const TreeIndex& oldIndex,
                             std::unordered_map<NodeId, AtkObject*>& gone) {
    const Tree& now = *fTree;
    if (old.application != now.application) g_object_notify(G_OBJECT(fRoot), "accessible-name");
    // Windows that closed, and those that opened.
    EmitChildChanges(fRoot, old.windows, now.windows, gone, *this, true);

    for (const Node& node : now.nodes) {
        const Node* before = oldIndex.Find(node.id);
        if (before == nullptr) continue;  // new: announced by its parent's children-changed
        AtkObject* object = ObjectOf(node.id);
        EmitChildChanges(object, before->children, node.children, gone, *this, false);
        if (before->name != node.name) g_object_notify(G_OBJECT(object), "accessible-name");
        if (before->description != node.description) {
            g_object_notify(G_OBJECT(object), "accessible-description");
        }
        if (before->states != node.states) {
            for (const StateMap& map : kStates) {
                const bool was = (before->states & map.bit) != 0;
                const bool is = (node.states & map.bit) != 0;
                if (was != is) atk_object_notify_state_change(object, map.atk, is);
            }
        }
        if (std::memcmp(&before->extents, &node.extents, sizeof node.extents) != 0) {
            AtkRectangle rectangle{node.extents.x, node.extents.y, node.extents.w, node.extents.h};
            g_signal_emit_by_name(object, "bounds-changed", &rectangle);
        }
        if (before->text != node.text && node.role == Role::kLabel) {
            glong start = 0, removed = 0, inserted = 0;
            TextDifference(before->text, node.text, &start, &removed, &inserted);
            if (removed > 0) {
                gchar* text = Slice(before->text, start, start + removed);
                g_signal_emit_by_name(object, "text-remove", static_cast<gint>(start),
                                      static_cast<gint>(removed), text);
                g_free(text);
            }
            if (inserted > 0) {
                gchar* text = Slice(node.text, start, start + inserted);
                g_signal_emit_by_name(object, "text-insert", static_cast<gint>(start),
                                      static_cast<gint>(inserted), text);
                g_free(text);
            }
        }
        if (node.role == Role::kList) {
            const NodeId was = FirstSelected(*before, oldIndex);
            const NodeId is = FirstSelected(node, *fIndex);
            bool changed = was != is;
            for (NodeId child : node.children) {
                const Node* a = oldIndex.Find(child);
                const Node* b = fIndex->Find(child);
                if (!a || ((a->states ^ b->states) & state::kSelected)) changed = true;
            }
            if (changed) g_signal_emit_by_name(object, "selection-changed");
            if (was != is && is != 0) {
                g_signal_emit_by_name(object, "active-descendant-changed", ObjectOf(is));
            }
        }
    }

    // The active window and the focus, last: they name objects that now all exist.
    if (old.activeWindow != now.activeWindow) {
        if (AtkObject* was = ObjectOf(old.activeWindow)) {
            atk_object_notify_state_change(was, ATK_STATE_ACTIVE, FALSE);
            g_signal_emit_by_name(was, "deactivate");
        }
        if (AtkObject* is = ObjectOf(now.activeWindow)) {
            atk_object_notify_state_change(is, ATK_STATE_ACTIVE, TRUE);
            g_signal_emit_by_name(is, "activate");
        }
    }
    if (old.focus != now.focus) {
        if (AtkObject* was = ObjectOf(old.focus)) {
            atk_object_notify_state_change(was, ATK_STATE_FOCUSED, FALSE);
        }
        if (AtkObject* is = ObjectOf(now.focus)) {
            atk_object_notify_state_change(is, ATK_STATE_FOCUSED, TRUE);
            // Deprecated in ATK, but atk-bridge still turns it into the older "focus:" event
            // that some clients wait for.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            atk_focus_tracker_notify(is);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    }
}

}  // namespace quorell_access

extern "C" __attribute__((visibility("default"))) platform::access::AccessModule*
quorell_access_start(const platform::access::AccessStart& start) {
    using quorell_access::Module;
    if (start.version != platform::access::kAccessContractVersion || start.program == nullptr ||
        quorell_access::gRunning.exchange(true)) {
        return nullptr;
    }
    auto module = std::make_unique<Module>(start);
    if (!module->Start()) {
        quorell_access::gRunning.store(false);
        return nullptr;
    }
    return module.release();
}
