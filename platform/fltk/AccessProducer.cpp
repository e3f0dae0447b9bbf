// What a screen reader is told the windows show. Everything here runs on the main thread with the
// toolkit lock, which every view change holds too (a window's lock takes it), so the views and
// widgets read below are whole. Nothing here waits for the module: a tree is handed over and the
// module's requests come back as tasks of the main thread.
#include "AccessProducer.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../Application.h"
#include "../Button.h"
#include "../ListView.h"
#include "../MenuBar.h"
#include "../RadioButton.h"
#include "../ScrollView.h"
#include "../StringView.h"
#include "../View.h"
#include "../Window.h"
#include "../internal/AccessLoader.h"
#include "../internal/MessageCodes.h"
#include "AccessHooks.h"
#include "MenuBarWidget.h"
#include "MenuPopup.h"
#include "MenuShortcut.h"
#include "MenuState.h"
#include "ViewPeer.h"
#include "WindowPeer.h"

// The window that has the X input focus: the toolkit tracks it and does not declare it.
extern Fl_Window* fl_xfocus;

namespace platform {
namespace {

using access::Extents;
using access::Node;
using access::NodeId;
using access::Relation;
using access::RelationType;
using access::Request;
using access::RequestKind;
using access::Role;
using access::Tree;

constexpr uint32_t kShown = access::kEnabled | access::kVisible | access::kShowing;
// Layout distances, in the program's coordinates, within which a text names its neighbour.
constexpr float kHeadingGap = 20;  // a heading's bottom above its list's top
constexpr float kLabelGap = 20;    // a label's right edge left of the text it names
constexpr float kSameLine = 1;     // bottoms this close share a baseline

// Ids stay with what they describe for as long as it is shown, so that a client's objects keep
// meaning the same thing; something that is no longer shown loses its id for good. The key is
// the object and the role it is shown in (a reused address in another role is another node).
struct Key {
    const void* object;
    Role role;
    bool operator==(const Key& other) const {
        return object == other.object && role == other.role;
    }
};
struct KeyHash {
    size_t operator()(const Key& key) const {
        return std::hash<const void*>()(key.object) * 31 + static_cast<size_t>(key.role);
    }
};

// How the module's request on a node is carried out; kept with the tree it was built with.
using Action = std::function<bool(const Request&)>;

struct State {
    std::unordered_map<Key, NodeId, KeyHash> ids;
    std::vector<const void*> windowOrder;  // windows in the order they were first shown
    std::shared_ptr<const Tree> published;
    // The text that the focused push button's description last took, from the results' texts.
    std::string lastResults;
    std::unordered_map<NodeId, std::string> descriptions;
};

State& TheState() {
    static State state;
    return state;
}

// Pointer moves come by the hundred a second and change nothing of the tree by themselves; only
// after something else may the tree be built again.
std::atomic<bool> gMayHaveChanged{true};

bool SameNode(const Node& a, const Node& b) {
    if (std::tie(a.id, a.role, a.states, a.name, a.description, a.text, a.keyBinding, a.children) !=
            std::tie(b.id, b.role, b.states, b.name, b.description, b.text, b.keyBinding,
                     b.children) ||
        std::tie(a.extents.x, a.extents.y, a.extents.width, a.extents.height) !=
            std::tie(b.extents.x, b.extents.y, b.extents.width, b.extents.height) ||
        a.relations.size() != b.relations.size()) {
        return false;
    }
    for (size_t i = 0; i < a.relations.size(); ++i) {
        if (a.relations[i].type != b.relations[i].type ||
            a.relations[i].targets != b.relations[i].targets) {
            return false;
        }
    }
    return true;
}

bool SameTree(const Tree& a, const Tree& b) {
    if (a.application != b.application || a.windows != b.windows || a.focus != b.focus ||
        a.activeWindow != b.activeWindow || a.nodes.size() != b.nodes.size()) {
        return false;
    }
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        if (!SameNode(a.nodes[i], b.nodes[i])) return false;
    }
    return true;
}

// The application's name: the last word of its signature as written ("...-Quorell").
std::string ApplicationName() {
    const std::string signature = be_app ? be_app->Signature() : "";
    const size_t cut = signature.find_last_of("/.-");
    return cut == std::string::npos ? signature : signature.substr(cut + 1);
}

void AddRelation(Node& node, RelationType type, NodeId target) {
    for (Relation& relation : node.relations) {
        if (relation.type == type) {
            relation.targets.push_back(target);
            return;
        }
    }
    node.relations.push_back({type, {target}});
}

// One build of the tree: the nodes, what each request on them does, and where widgets are.
class Builder {
public:
    explicit Builder(State& state) : fState(state), fTree(std::make_shared<Tree>()) {}

    std::shared_ptr<Tree> Build(std::unordered_map<NodeId, Action>* actions) {
        fActions = actions;
        fTree->application = ApplicationName();
        // Windows in the order they were first shown; one no longer shown drops out.
        std::vector<Fl_Window*> shown;
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
            // An open menu's pull-down is part of its menu bar, described there.
            if (dynamic_cast<MenuPopup*>(w)) continue;
            if (w->shown() && w->visible() && w->parent() == nullptr) shown.push_back(w);
        }
        std::vector<const void*> order;
        for (const void* known : fState.windowOrder) {
            if (std::find(shown.begin(), shown.end(), known) != shown.end()) order.push_back(known);
        }
        for (Fl_Window* w : shown) {
            if (std::find(order.begin(), order.end(), w) == order.end()) order.push_back(w);
        }
        fState.windowOrder = order;
        for (const void* w : order) {
            auto* window = static_cast<Fl_Window*>(const_cast<void*>(w));
            if (auto* ours = dynamic_cast<WindowWidget*>(window)) {
                AddFrame(ours);
            } else {
                AddAlert(window);
            }
        }
        // A list with the keyboard keeps the focus itself and tells its current item as its
        // active descendant: a screen reader that moved its own locus to the item under a
        // click then still hears the list's focus and says the item. An open menu has the
        // keyboard: the focus is on its highlighted item, or on the menu.
        if (Fl_Widget* focus = Fl::focus()) fTree->focus = IdOfWidget(focus);
        if (fMenuFocus) fTree->focus = fMenuFocus;
        fTree->activeWindow = ActiveWindow();
        // Ids of what is no longer shown are forgotten: it never gets them back.
        for (auto it = fState.ids.begin(); it != fState.ids.end();) {
            it = fSeen.count(it->second) ? std::next(it) : fState.ids.erase(it);
        }
        for (auto it = fState.descriptions.begin(); it != fState.descriptions.end();) {
            it = fSeen.count(it->first) ? std::next(it) : fState.descriptions.erase(it);
        }
        return fTree;
    }

private:
    NodeId IdOf(const void* object, Role role) {
        auto [it, added] = fState.ids.emplace(Key{object, role}, 0);
        if (added) it->second = access::NewNodeId();
        fSeen.insert(it->second);
        return it->second;
    }

    // The window with the X input focus. An open menu's pull-down takes the keyboard with its
    // grab, and the focus may stay with it for a moment after it closes: it is part of the
    // window whose menu bar opened it, which stays active as a window with its menu open does.
    NodeId ActiveWindow() const {
        Fl_Window* window = fl_xfocus;
        if (auto* popup = dynamic_cast<MenuPopup*>(window)) window = popup->Bar()->window();
        return window ? IdOfWidget(window) : 0;
    }

    NodeId IdOfWidget(const Fl_Widget* widget) const {
        const auto found = fWidgets.find(widget);
        return found == fWidgets.end() ? 0 : found->second;
    }

    // Appends a node and returns its index (nodes move as the vector grows: refer by index).
    size_t Add(NodeId id, Role role, std::string name, uint32_t states, Extents extents) {
        Node node;
        node.id = id;
        node.role = role;
        node.name = std::move(name);
        node.states = states;
        node.extents = extents;
        fTree->nodes.push_back(std::move(node));
        fIndexOf[id] = fTree->nodes.size() - 1;
        return fTree->nodes.size() - 1;
    }
    Node& At(size_t index) { return fTree->nodes[index]; }
    Node& NodeOf(NodeId id) { return fTree->nodes[fIndexOf.at(id)]; }

    // A widget's box on the screen: the toolkit places widgets in their window's pixels.
    Extents ScreenBox(const Fl_Widget* widget) const {
        return {fOrigin.x + widget->x(), fOrigin.y + widget->y(), widget->w(), widget->h()};
    }
    Extents ScreenBox(const PixelBox& box) const {
        return {fOrigin.x + box.x, fOrigin.y + box.y, box.w, box.h};
    }
    static Extents ScreenBox(const platform::ScreenBox& box) { return {box.x, box.y, box.w, box.h}; }

    uint32_t WidgetStates(const Fl_Widget* widget) const {
        uint32_t states = 0;
        if (widget->active_r() && !fBlocked) states |= access::kEnabled;
        if (widget->visible()) states |= access::kVisible;
        if (widget->visible_r()) states |= access::kShowing;
        return states;
    }

    void AddFrame(WindowWidget* window) {
        // A modal window (an alert) takes every click: the rest answers no request meanwhile.
        fBlocked = Fl::modal() != nullptr && Fl::modal() != window;
        fOrigin = {window->x_root(), window->y_root(), 0, 0};
        const NodeId id = IdOf(window->owner, Role::kFrame);
        fWidgets[window] = id;
        fTree->windows.push_back(id);
        const size_t frame = Add(id, Role::kFrame, window->label() ? window->label() : "", kShown,
                                 {window->x_root(), window->y_root(), window->w(), window->h()});
        std::vector<NodeId> children;
        BWindow* owner = window->owner;
        for (int32 i = 0; i < owner->CountChildren(); ++i) {
            if (NodeId child = AddView(owner->ChildAt(i))) children.push_back(child);
        }
        At(frame).children = children;
        DescribeResults(fResults);
        fResults.clear();
    }

    // A view and what it holds; 0 for what a user does not perceive.
    NodeId AddView(BView* view) {
        Fl_Widget* widget = view->Peer()->widget;
        if (auto* bar = dynamic_cast<BMenuBar*>(view)) return AddMenuBar(bar);
        if (auto* button = dynamic_cast<BRadioButton*>(view)) return AddRadio(button);
        if (auto* button = dynamic_cast<BButton*>(view)) return AddPushButton(button);
        if (auto* text = dynamic_cast<BStringView*>(view)) {
            const NodeId id = IdOf(view, Role::kLabel);
            fWidgets[widget] = id;
            const size_t index = Add(id, Role::kLabel, text->Text(), WidgetStates(widget),
                                     ScreenBox(widget));
            At(index).text = text->Text();
            return id;
        }
        if (auto* list = dynamic_cast<BListView*>(view)) return AddList(list);
        const Role role = dynamic_cast<BScrollView*>(view) ? Role::kScrollPane : Role::kPanel;
        const NodeId id = IdOf(view, role);
        fWidgets[widget] = id;
        const size_t index = Add(id, role, "", WidgetStates(widget), ScreenBox(widget));
        std::vector<NodeId> children;
        for (int32 i = 0; i < view->CountChildren(); ++i) {
            if (NodeId child = AddView(view->ChildAt(i))) children.push_back(child);
        }
        At(index).children = children;
        Relate(view);
        return id;
    }

    NodeId AddPushButton(BButton* button) {
        Fl_Widget* widget = button->Peer()->widget;
        const NodeId id = IdOf(button, Role::kPushButton);
        fWidgets[widget] = id;
        uint32_t states = WidgetStates(widget);
        if (widget->visible_focus()) states |= access::kFocusable;
        Add(id, Role::kPushButton, button->Label(), states, ScreenBox(widget));
        (*fActions)[id] = [widget](const Request& request) {
            if (request.kind == RequestKind::kGrabFocus) return widget->take_focus() != 0;
            if (request.kind != RequestKind::kClick) return false;
            widget->do_callback();  // what a click's release does
            return true;
        };
        return id;
    }

    NodeId AddRadio(BRadioButton* button) {
        auto* widget = static_cast<Fl_Button*>(button->Peer()->widget);
        const NodeId id = IdOf(button, Role::kRadioButton);
        fWidgets[widget] = id;
        uint32_t states = WidgetStates(widget) | access::kCheckable;
        if (widget->visible_focus()) states |= access::kFocusable;
        if (widget->value()) states |= access::kChecked;
        Add(id, Role::kRadioButton, button->Label(), states, ScreenBox(widget));
        (*fActions)[id] = [widget](const Request& request) {
            if (request.kind == RequestKind::kGrabFocus) return widget->take_focus() != 0;
            if (request.kind != RequestKind::kClick) return false;
            // A click's release: this one on, its group's others off, then the callback.
            widget->setonly();
            widget->set_changed();
            widget->do_callback();
            return true;
        };
        return id;
    }

    NodeId AddList(BListView* list) {
        Fl_Widget* widget = list->Peer()->widget;
        const NodeId id = IdOf(list, Role::kList);
        fWidgets[widget] = id;
        uint32_t states = WidgetStates(widget) | access::kFocusable;
        const size_t index = Add(id, Role::kList, "", states, ScreenBox(ListLinesBox(list)));
        const int32 selected = list->CurrentSelection();
        std::vector<NodeId> items;
        std::unordered_map<NodeId, int32> lines;
        for (int32 i = 0; i < list->CountItems(); ++i) {
            BListItem* item = list->ItemAt(i);
            const NodeId itemId = IdOf(item, Role::kListItem);
            PixelBox box{};
            const bool inView = ListItemBox(list, i, &box);
            uint32_t itemStates = (states & (access::kEnabled | access::kVisible)) |
                                  access::kSelectable | access::kFocusable;
            if (inView && (states & access::kShowing)) itemStates |= access::kShowing;
            if (i == selected) itemStates |= access::kSelected;
            Add(itemId, Role::kListItem, item->DisplayText(), itemStates, ScreenBox(box));
            items.push_back(itemId);
            lines[itemId] = i;
        }
        At(index).children = items;
        BWindow* window = list->Window();
        const int32 token = ListToken(list);
        (*fActions)[id] = [window, token, lines](const Request& request) {
            if (request.kind != RequestKind::kSelectChild) return false;
            const auto line = lines.find(request.child);
            if (line == lines.end() || window == nullptr) return false;
            // The message a click on that line posts: applied in order with the window's others.
            BMessage message(kListClicked);
            message.AddInt32(kListField, token);
            message.AddInt32(kLineField, line->second);
            return window->PostMessage(&message) == B_OK;
        };
        return id;
    }

    NodeId AddMenuBar(BMenuBar* bar) {
        Fl_Widget* widget = bar->Peer()->widget;
        const NodeId id = IdOf(bar, Role::kMenuBar);
        fWidgets[widget] = id;
        const uint32_t states = WidgetStates(widget);
        const size_t index = Add(id, Role::kMenuBar, "", states, ScreenBox(widget));
        // Where the bar draws its titles and its open menu, from the bar itself.
        MenuBarState* state = MenuBarStateOf(bar);
        const MenuBarSnapshot snapshot = state ? state->Snapshot() : MenuBarSnapshot{};
        std::vector<NodeId> menus;
        for (int32 i = 0; i < bar->CountItems(); ++i) {
            BMenuItem* top = bar->ItemAt(i);
            const MenuSnapshot* shown =
                i < static_cast<int32>(snapshot.menus.size()) ? &snapshot.menus[i] : nullptr;
            const bool open = snapshot.openMenu == i;
            BMenu* submenu = top->Submenu();
            const Role role = submenu ? Role::kMenu : Role::kMenuItem;
            const NodeId menuId = IdOf(top, role);
            uint32_t menuStates = states | access::kSelectable;
            if (open) menuStates |= access::kSelected;
            // A title that opens a menu is expanded while it is open. A screen reader that
            // moved its own locus to the title under a click, before the focus event came,
            // still hears that the menu opened.
            if (submenu) menuStates |= access::kExpandable | (open ? access::kExpanded : 0u);
            const size_t menu = Add(menuId, role, top->Label(), menuStates,
                                    shown ? ScreenBox(shown->titleBox) : Extents{});
            menus.push_back(menuId);
            if (open && snapshot.highlighted < 0) fMenuFocus = menuId;
            if (submenu == nullptr) {
                At(menu).keyBinding = ShortcutOf(*top).binding;
                AddItemAction(menuId, state, i, top);
                continue;
            }
            (*fActions)[menuId] = [state, i](const Request& request) {
                // A click on the title: opens the menu, or closes it when it is open.
                if (request.kind != RequestKind::kClick || state == nullptr) return false;
                if (state->OpenMenu() == i) {
                    state->Close();
                    return true;
                }
                return state->Open(i);
            };
            std::vector<NodeId> items;
            for (int32 j = 0; j < submenu->CountItems(); ++j) {
                BMenuItem* item = submenu->ItemAt(j);
                const bool separator = item->IsSeparator();
                const Role itemRole = separator ? Role::kSeparator : Role::kMenuItem;
                const NodeId itemId = IdOf(item, itemRole);
                const MenuItemSnapshot* drawn =
                    shown && j < static_cast<int32>(shown->items.size()) ? &shown->items[j]
                                                                          : nullptr;
                // A closed menu's items are there but not showing, and have no place.
                uint32_t itemStates = (states & (access::kEnabled | access::kVisible)) |
                                      (separator ? 0u : uint32_t{access::kSelectable});
                if (open && (states & access::kShowing)) itemStates |= access::kShowing;
                if (open && snapshot.highlighted == j) {
                    itemStates |= access::kSelected;
                    fMenuFocus = itemId;
                }
                const size_t at = Add(itemId, itemRole, separator ? "" : item->Label(),
                                      itemStates,
                                      open && drawn ? ScreenBox(drawn->box) : Extents{});
                if (!separator) {
                    At(at).keyBinding = ShortcutOf(*item).binding;
                    (*fActions)[itemId] = [state, i, j, item](const Request& request) {
                        // Choosing it: what a click on it does, open or closed.
                        if (request.kind != RequestKind::kClick) return false;
                        return state ? state->Choose(i, j) : item->Invoke() == B_OK;
                    };
                }
                items.push_back(itemId);
            }
            At(menu).children = items;
        }
        At(index).children = menus;
        return id;
    }

    void AddItemAction(NodeId id, MenuBarState* state, int32 menu, BMenuItem* item) {
        (*fActions)[id] = [state, menu, item](const Request& request) {
            // Choosing the title: what a click on it does.
            if (request.kind != RequestKind::kClick) return false;
            return state ? state->Choose(menu, MenuBarState::kNone) : item->Invoke() == B_OK;
        };
    }

    // The relations among a panel's children that its layout implies: a text above a list heads
    // it, a text left of another on the same baseline names it, radio buttons side by side are
    // one group.
    void Relate(BView* panel) {
        std::vector<BStringView*> texts;
        std::vector<BRadioButton*> radios;
        std::vector<BView*> lists;  // a list, or the scroll view around it
        for (int32 i = 0; i < panel->CountChildren(); ++i) {
            BView* child = panel->ChildAt(i);
            if (auto* text = dynamic_cast<BStringView*>(child)) texts.push_back(text);
            if (auto* radio = dynamic_cast<BRadioButton*>(child)) radios.push_back(radio);
            if (dynamic_cast<BListView*>(child) || dynamic_cast<BScrollView*>(child)) {
                lists.push_back(child);
            }
        }
        std::unordered_set<BStringView*> headings;
        for (BView* holder : lists) {
            BListView* list = dynamic_cast<BListView*>(holder);
            if (auto* scroller = dynamic_cast<BScrollView*>(holder)) {
                list = dynamic_cast<BListView*>(scroller->Target());
            }
            if (list == nullptr || fIndexOf.count(IdOf(list, Role::kList)) == 0) continue;
            const BRect frame = holder->Frame();
            BStringView* best = nullptr;
            for (BStringView* text : texts) {
                const BRect t = text->Frame();
                const bool above = t.bottom < frame.top && frame.top - t.bottom <= kHeadingGap;
                const bool overlaps = t.left <= frame.right && t.right >= frame.left;
                if (above && overlaps && (!best || t.bottom > best->Frame().bottom)) best = text;
            }
            if (best == nullptr) continue;
            headings.insert(best);
            const NodeId listId = IdOf(list, Role::kList);
            const NodeId headingId = IdOf(best, Role::kLabel);
            NodeOf(listId).name = best->Text();
            AddRelation(NodeOf(listId), RelationType::kLabelledBy, headingId);
            AddRelation(NodeOf(headingId), RelationType::kLabelFor, listId);
        }
        std::vector<NodeId> results;
        for (BStringView* result : texts) {
            if (headings.count(result)) continue;
            const BRect r = result->Frame();
            BStringView* best = nullptr;
            for (BStringView* text : texts) {
                if (text == result || headings.count(text)) continue;
                const BRect t = text->Frame();
                const bool sameLine = std::abs(t.bottom - r.bottom) <= kSameLine;
                const bool left = t.right <= r.left && r.left - t.right <= kLabelGap;
                if (sameLine && left && (!best || t.right > best->Frame().right)) best = text;
            }
            if (best == nullptr) continue;
            const NodeId resultId = IdOf(result, Role::kLabel);
            const NodeId labelId = IdOf(best, Role::kLabel);
            AddRelation(NodeOf(resultId), RelationType::kLabelledBy, labelId);
            AddRelation(NodeOf(labelId), RelationType::kLabelFor, resultId);
            results.push_back(resultId);
        }
        fResults.insert(fResults.end(), results.begin(), results.end());
        std::vector<NodeId> group;
        for (BRadioButton* radio : radios) group.push_back(IdOf(radio, Role::kRadioButton));
        if (group.size() < 2) return;
        for (NodeId member : group) {
            NodeOf(member).relations.push_back({RelationType::kMemberOf, group});
        }
    }

    // A screen reader speaks text changes only of what has the focus; what a push button
    // changes (a conversion's results) becomes its description when it has the focus, tied to
    // the texts by DESCRIBED_BY, so that pressing it is answered aloud.
    void DescribeResults(const std::vector<NodeId>& results) {
        std::string joined;
        std::vector<NodeId> shown;
        for (NodeId id : results) {
            const std::string& text = NodeOf(id).text;
            if (text.empty()) continue;
            if (!joined.empty()) joined += ", ";
            joined += text;
            shown.push_back(id);
        }
        const NodeId focus = Fl::focus() ? IdOfWidget(Fl::focus()) : 0;
        const bool focusIsButton =
            focus && fIndexOf.count(focus) && NodeOf(focus).role == Role::kPushButton;
        if (joined != fState.lastResults) {
            fState.lastResults = joined;
            if (focusIsButton) fState.descriptions[focus] = joined;
        }
        for (auto& [button, description] : fState.descriptions) {
            if (fIndexOf.count(button) == 0) continue;
            Node& node = NodeOf(button);
            node.description = description;
            if (description.empty()) continue;
            for (NodeId id : shown) {
                AddRelation(node, RelationType::kDescribedBy, id);
                AddRelation(NodeOf(id), RelationType::kDescriptionFor, button);
            }
        }
    }

    void AddAlert(Fl_Window* window) {
        fBlocked = Fl::modal() != nullptr && Fl::modal() != window;
        fOrigin = {window->x_root(), window->y_root(), 0, 0};
        const NodeId id = IdOf(window, Role::kAlert);
        fWidgets[window] = id;
        fTree->windows.push_back(id);
        uint32_t states = kShown;
        if (window->modal()) states |= access::kModal;
        const size_t alert = Add(id, Role::kAlert, window->label() ? window->label() : "", states,
                                 {window->x_root(), window->y_root(), window->w(), window->h()});
        std::vector<NodeId> children;
        for (int i = 0; i < window->children(); ++i) {
            Fl_Widget* child = window->child(i);
            if (auto* button = dynamic_cast<Fl_Button*>(child)) {
                const NodeId buttonId = IdOf(button, Role::kPushButton);
                fWidgets[button] = buttonId;
                uint32_t buttonStates = WidgetStates(button) | access::kFocusable;
                if (button->type() == FL_NORMAL_BUTTON && button->shortcut() == FL_Enter) {
                    buttonStates |= access::kDefault;
                }
                Add(buttonId, Role::kPushButton, button->label() ? button->label() : "",
                    buttonStates, ScreenBox(button));
                (*fActions)[buttonId] = [button](const Request& request) {
                    if (request.kind == RequestKind::kGrabFocus) return button->take_focus() != 0;
                    if (request.kind != RequestKind::kClick) return false;
                    button->do_callback();
                    return true;
                };
                children.push_back(buttonId);
            } else if (auto* box = dynamic_cast<Fl_Box*>(child)) {
                if (box->label() == nullptr || *box->label() == '\0') continue;
                const NodeId textId = IdOf(box, Role::kLabel);
                fWidgets[box] = textId;
                const size_t text = Add(textId, Role::kLabel, box->label(), WidgetStates(box),
                                        ScreenBox(box));
                At(text).text = box->label();
                children.push_back(textId);
            }
        }
        At(alert).children = children;
    }

    State& fState;
    std::shared_ptr<Tree> fTree;
    std::unordered_map<NodeId, Action>* fActions = nullptr;
    std::unordered_map<const Fl_Widget*, NodeId> fWidgets;
    std::unordered_map<NodeId, size_t> fIndexOf;
    std::unordered_set<NodeId> fSeen;
    std::vector<NodeId> fResults;  // the texts that labels name, in the frame being built
    NodeId fMenuFocus = 0;         // the open menu, or its highlighted item
    PixelBox fOrigin{};
    bool fBlocked = false;
};

}  // namespace

std::shared_ptr<access::Tree> AccessDescribe() {
    std::unordered_map<NodeId, Action> actions;
    return Builder(TheState()).Build(&actions);
}

void AccessMayHaveChanged() {
    gMayHaveChanged.store(true);
}

void AccessPublishIfChanged() {
    AccessLoader* loader = Accessibility();
    if (loader == nullptr || loader->Module() == nullptr) return;
    if (!gMayHaveChanged.exchange(false)) return;
    State& state = TheState();
    std::shared_ptr<Tree> tree = AccessDescribe();
    if (state.published && SameTree(*state.published, *tree)) return;
    state.published = tree;
    loader->Publish(tree);
}

bool AccessCarryOut(const Request& request) {
    // Against what is shown now, not what was published: the target may have gone since.
    std::unordered_map<NodeId, Action> actions;
    std::shared_ptr<Tree> tree = Builder(TheState()).Build(&actions);
    const access::TreeIndex index(*tree);
    if (!access::IsValidRequest(index, request)) return false;
    const auto action = actions.find(request.target);
    return action != actions.end() && action->second(request);
}

}  // namespace platform
