// What a screen reader is told the windows show. Everything here runs on the main thread with the
// toolkit lock, which every view change holds too (a window's lock takes it), so the views and
// widgets read below are whole. What each control shows is its own part's to say; here are only
// the walk over the windows, the ids, the focus and what a window's results are.
#include "AccessProducer.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Application.h"
#include "View.h"
#include "access/contract/Utf8.h"
#include "fltk/ViewPeer.h"
#include "fltk/menus/MenuBarWidget.h"
#include "fltk/menus/MenuPopup.h"

// The window that has the X input focus: the toolkit tracks it and does not declare it.
extern Fl_Window* fl_xfocus;

namespace platform {

using access::Node;
using access::NodeId;
using access::Relation;
using access::RelationType;
using access::Request;
using access::RequestKind;
using access::Role;
using access::Tree;

namespace {

// The application's name: the last word of its signature as written ("...-Quorell").
std::string ApplicationName() {
    const std::string signature = be_app ? be_app->Signature() : "";
    const size_t cut = signature.find_last_of("/.-");
    return cut == std::string::npos ? signature : signature.substr(cut + 1);
}

}  // namespace

bool AccessPart::Perform(const Request&, const AccessTarget&, const AccessTarget*) {
    return false;
}

bool PerformOnButton(Fl_Button* button, const Request& request) {
    if (request.kind == RequestKind::kGrabFocus) return button->take_focus() != 0;
    if (request.kind != RequestKind::kClick) return false;
    if (button->type() == FL_RADIO_BUTTON) {
        button->setonly();
        button->set_changed();
    }
    button->do_callback();  // what a click's release does
    return true;
}

AccessBuild::AccessBuild(AccessMemory& memory) : fMemory(memory) {
    fSnapshot.tree = std::make_shared<Tree>();
}

AccessSnapshot AccessBuild::Run() {
    fSnapshot.tree->application = ApplicationName();
    // Windows in the order they were first shown; one no longer shown drops out. A window that
    // describes nothing (an open menu's pull-down: its menu bar describes it) is left out.
    std::vector<Fl_Window*> shown;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (dynamic_cast<AccessPart*>(w) == nullptr) continue;
        if (w->shown() && w->visible() && w->parent() == nullptr) shown.push_back(w);
    }
    std::vector<const void*> order;
    for (const void* known : fMemory.windowOrder) {
        if (std::find(shown.begin(), shown.end(), known) != shown.end()) order.push_back(known);
    }
    for (Fl_Window* w : shown) {
        if (std::find(order.begin(), order.end(), w) == order.end()) order.push_back(w);
    }
    fMemory.windowOrder = order;
    for (const void* w : order) {
        auto* window = static_cast<Fl_Window*>(const_cast<void*>(w));
        DescribeWindow(window, dynamic_cast<AccessPart*>(window));
    }
    // A list with the keyboard keeps the focus itself and tells its current item as its
    // active descendant: a screen reader that moved its own locus to the item under a click
    // then still hears the list's focus and says the item. An open menu has the keyboard: the
    // focus is on its highlighted item, or on the menu.
    if (Fl_Widget* focus = Fl::focus()) fSnapshot.tree->focus = IdOfWidget(focus);
    if (fClaimedFocus) fSnapshot.tree->focus = fClaimedFocus;
    fSnapshot.tree->activeWindow = ActiveWindow();
    // Ids of what is no longer shown are forgotten: it never gets them back.
    for (auto it = fMemory.ids.begin(); it != fMemory.ids.end();) {
        it = fSeen.count(it->second) ? std::next(it) : fMemory.ids.erase(it);
    }
    for (auto it = fMemory.descriptions.begin(); it != fMemory.descriptions.end();) {
        it = fSeen.count(it->first) ? std::next(it) : fMemory.descriptions.erase(it);
    }
    for (auto it = fMemory.resultTexts.begin(); it != fMemory.resultTexts.end();) {
        it = fSeen.count(it->first) ? std::next(it) : fMemory.resultTexts.erase(it);
    }
    return std::move(fSnapshot);
}

void AccessBuild::DescribeWindow(Fl_Window* window, AccessPart* part) {
    // A modal window (an alert) takes every click: the rest answers no request meanwhile.
    fBlocked = Fl::modal() != nullptr && Fl::modal() != window;
    fOrigin = {window->x_root(), window->y_root(), 0, 0};
    fResults.clear();
    const NodeId id = part->Describe(*this);
    if (id == 0) return;
    fSnapshot.tree->windows.push_back(id);
    if (NodeOf(id).role == Role::kFrame) DescribeResults();
}

NodeId AccessBuild::IdOf(const void* object, Role role) {
    auto [it, added] = fMemory.ids.emplace(AccessMemory::Key{object, role}, 0);
    if (added) it->second = access::NewNodeId();
    fSeen.insert(it->second);
    return it->second;
}

Node& AccessBuild::Add(const Fl_Widget* widget, NodeId id, Role role, std::string name,
                       uint32_t states, PixelBox onScreen) {
    Node node;
    node.id = id;
    node.role = role;
    node.name = std::move(name);
    node.states = states;
    node.extents = onScreen;
    fSnapshot.tree->nodes.push_back(std::move(node));
    fIndexOf[id] = fSnapshot.tree->nodes.size() - 1;
    if (widget) fWidgets[widget] = id;
    return fSnapshot.tree->nodes.back();
}

Node& AccessBuild::NodeOf(NodeId id) {
    return fSnapshot.tree->nodes[fIndexOf.at(id)];
}

void AccessBuild::Performs(NodeId id, const AccessTarget& target) {
    fSnapshot.targets[id] = target;
}

uint32_t AccessBuild::StatesOf(const Fl_Widget* widget) const {
    uint32_t states = 0;
    if (widget->active_r() && !fBlocked) states |= access::kEnabled;
    if (widget->visible()) states |= access::kVisible;
    if (widget->visible_r()) states |= access::kShowing;
    return states;
}

PixelBox AccessBuild::OnScreen(const Fl_Widget* widget) const {
    return OnScreen(PixelBox{widget->x(), widget->y(), widget->w(), widget->h()});
}

PixelBox AccessBuild::OnScreen(const PixelBox& inWindow) const {
    return Offset(inWindow, fOrigin.x, fOrigin.y);
}

namespace {

// Characters in bytes [from, to) of UTF-8 text, by the rule the module counts them by.
int32_t Characters(const char* from, const char* to) {
    return static_cast<int32_t>(
        access::CharacterCount(std::string_view(from, static_cast<size_t>(to - from))));
}

// A line of bytes [from, to), drawn from x: each character's left edge and the end, as the
// toolkit measures the string's prefixes.
access::TextLine MeasuredLine(const char* text, const char* from, const char* to, int x, int top) {
    access::TextLine line;
    line.start = Characters(text, from);
    line.length = Characters(from, to);
    line.edges.push_back(x);
    const std::string_view bytes(from, static_cast<size_t>(to - from));
    for (const char* c = from; c < to;) {
        c += access::CharacterLength(bytes, static_cast<size_t>(c - from));
        line.edges.push_back(x + static_cast<int>(fl_width(from, static_cast<int>(c - from))));
    }
    line.box = {x, top, line.edges.back() - x, fl_height()};
    return line;
}

}  // namespace

std::vector<access::TextLine> AccessBuild::LinesOf(const char* text, int x, int top,
                                                   int width) const {
    std::vector<access::TextLine> lines;
    if (text == nullptr || *text == '\0') return lines;
    if (width <= 0) {
        lines.push_back(MeasuredLine(text, text, text + std::strlen(text), x, top));
    } else {
        // The toolkit's own line breaking, as fl_draw runs it for a label: each call gives the
        // start of the next line; a line break, or the spaces where a line wraps, are not drawn.
        constexpr int kLineBuffer = 1024;  // the toolkit's own buffer for a line
        char buffer[kLineBuffer];
        for (const char* from = text;; top += fl_height()) {
            int bytes = 0;
            double drawn = 0;
            const char* next = fl_expand_text(from, buffer, kLineBuffer, width, bytes, drawn, 1, 1);
            const char* end = next;
            if (end > from && end[-1] == '\n') {
                --end;
            } else if (*next != '\0') {
                while (end > from && end[-1] == ' ') --end;
            }
            lines.push_back(MeasuredLine(text, from, end, x, top));
            if (*next == '\0' || (*next == '@' && next[1] != '@') || next == from) break;
            from = next;
        }
    }
    for (access::TextLine& line : lines) {
        line.box = OnScreen(line.box);
        for (int32_t& edge : line.edges) edge += fOrigin.x;
    }
    return lines;
}

NodeId AccessBuild::Describe(const BView* view) {
    AccessPart* part = view->Peer()->access.get();
    return part ? part->Describe(*this) : 0;
}

std::vector<NodeId> AccessBuild::DescribeChildren(const BView* view) {
    std::vector<NodeId> children;
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        if (const NodeId child = Describe(view->ChildAt(i))) children.push_back(child);
    }
    return children;
}

void AccessBuild::AddRelation(NodeId from, RelationType type, NodeId to) {
    Node& node = NodeOf(from);
    for (Relation& relation : node.relations) {
        if (relation.type == type) {
            relation.targets.push_back(to);
            return;
        }
    }
    node.relations.push_back({type, {to}});
}

void AccessBuild::Relate(const std::vector<access::LaidOut>& children) {
    const access::LayoutRelations relations = access::InferRelations(children);
    for (const auto& heading : relations.headings) {
        NodeOf(heading.target).name = NodeOf(heading.label).text;
        AddRelation(heading.target, RelationType::kLabelledBy, heading.label);
        AddRelation(heading.label, RelationType::kLabelFor, heading.target);
    }
    for (const auto& label : relations.labels) {
        AddRelation(label.target, RelationType::kLabelledBy, label.label);
        AddRelation(label.label, RelationType::kLabelFor, label.target);
        fResults.push_back(label);
    }
    for (NodeId member : relations.group) {
        NodeOf(member).relations.push_back({RelationType::kMemberOf, relations.group});
    }
}

// A screen reader speaks text changes only of what has the focus; what a push button changes
// (a conversion's results) becomes its description when it has the focus, tied to the texts by
// DESCRIBED_BY, so that pressing it is answered aloud. Only a change of results that were shown
// before counts: what a window shows when it first appears (placeholders) is no result, and the
// other buttons forget what they said, since it is no longer what the window shows.
void AccessBuild::DescribeResults() {
    std::vector<access::NamedResult> named;
    std::vector<NodeId> shown;
    bool changed = false;
    for (const auto& result : fResults) {
        const std::string& text = NodeOf(result.target).text;
        named.push_back({NodeOf(result.label).text, text});
        if (!text.empty()) shown.push_back(result.target);
        const auto [before, first] = fMemory.resultTexts.emplace(result.target, text);
        if (!first && before->second != text) {
            changed = true;
            before->second = text;
        }
    }
    if (changed) {
        fMemory.descriptions.clear();
        const NodeId focus = Fl::focus() ? IdOfWidget(Fl::focus()) : 0;
        if (focus && Has(focus) && NodeOf(focus).role == Role::kPushButton) {
            fMemory.descriptions[focus] = access::ResultsDescription(named);
        }
    }
    for (auto& [button, text] : fMemory.descriptions) {
        if (!Has(button)) continue;
        NodeOf(button).description = text;
        if (text.empty()) continue;
        for (NodeId id : shown) {
            AddRelation(button, RelationType::kDescribedBy, id);
            AddRelation(id, RelationType::kDescriptionFor, button);
        }
    }
}

// The window with the X input focus. An open menu's pull-down takes the keyboard with its grab,
// and the focus may stay with it for a moment after it closes: it is part of the window whose
// menu bar opened it, which stays active as a window with its menu open does.
NodeId AccessBuild::ActiveWindow() const {
    Fl_Window* window = fl_xfocus;
    if (auto* popup = dynamic_cast<MenuPopup*>(window)) window = popup->Bar()->window();
    return window ? IdOfWidget(window) : 0;
}

NodeId AccessBuild::IdOfWidget(const Fl_Widget* widget) const {
    const auto found = fWidgets.find(widget);
    return found == fWidgets.end() ? 0 : found->second;
}

}  // namespace platform
