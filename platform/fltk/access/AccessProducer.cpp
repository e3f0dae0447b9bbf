// What a screen reader is told the windows show. Everything here runs on the main thread with the
// toolkit lock, which every view change holds too (a window's lock takes it), so the views and
// widgets read below are whole. What each control shows is its own part's to say; here are only
// the walk over the windows, the ids, the focus and what a window's results are.
#include "AccessProducer.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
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

void AccessTargets::Seal() {
    std::stable_sort(fEntries.begin(), fEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    // Of equal ids the last: moved over the one before it.
    size_t kept = 0;
    for (size_t i = 0; i < fEntries.size(); ++i) {
        if (kept > 0 && fEntries[kept - 1].first == fEntries[i].first) {
            fEntries[kept - 1] = fEntries[i];
        } else {
            fEntries[kept++] = fEntries[i];
        }
    }
    fEntries.resize(kept);
}

AccessTargets::const_iterator AccessTargets::find(NodeId id) const {
    const auto found =
        std::lower_bound(fEntries.begin(), fEntries.end(), id,
                         [](const Entry& entry, NodeId key) { return entry.first < key; });
    return found != fEntries.end() && found->first == id ? found : fEntries.end();
}

// ---- What a build leaves for the next ---------------------------------------------------

namespace {

// The one AccessReuse whose windows' drawing is noted, or null.
AccessReuse* gReuse = nullptr;

// The windows a build describes: shown top-level windows with a part of their own. An open
// menu's pull-down has none: its menu bar describes it.
std::vector<Fl_Window*> ShownWindows() {
    std::vector<Fl_Window*> shown;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (dynamic_cast<AccessPart*>(w) == nullptr) continue;
        if (w->shown() && w->visible() && w->parent() == nullptr) shown.push_back(w);
    }
    return shown;
}

// A modal window (an alert) takes every click: the rest answers no request meanwhile.
bool Blocked(const Fl_Window* window) {
    return Fl::modal() != nullptr && Fl::modal() != window;
}

AccessWindowState StateOf(const Fl_Window* window) {
    AccessWindowState state;
    state.window = window;
    state.x = window->x_root();
    state.y = window->y_root();
    state.w = window->w();
    state.h = window->h();
    state.label = window->label() ? window->label() : "";
    state.blocked = Blocked(window);
    state.modal = window->modal() != 0;
    return state;
}

}  // namespace

bool AccessWindowState::operator==(const AccessWindowState& other) const {
    return window == other.window && x == other.x && y == other.y && w == other.w && h == other.h &&
           label == other.label && blocked == other.blocked && modal == other.modal;
}

bool AccessReuse::Scene::operator==(const Scene& other) const {
    return windows == other.windows && focus == other.focus && active == other.active &&
           modal == other.modal;
}

AccessReuse::AccessReuse() {
    gReuse = this;
}

AccessReuse::~AccessReuse() {
    if (gReuse == this) gReuse = nullptr;
}

AccessReuse::Scene AccessReuse::Now() {
    Scene scene;
    for (const Fl_Window* window : ShownWindows()) scene.windows.push_back(StateOf(window));
    scene.focus = Fl::focus();
    scene.active = fl_xfocus;
    scene.modal = Fl::modal();
    return scene;
}

void AccessReuse::DrawPending() {
    bool noted = false;
    for (Fl_Window* window : ShownWindows()) NoteDamage(window, &noted);
    fDrawing = true;
    Fl::flush();
    fDrawing = false;
}

bool AccessReuse::MayDiffer() const {
    return fLast == nullptr || !fDrawn.empty() || !(Now() == fScene);
}

void AccessReuse::NoteDrawing(Fl_Window* window) {
    bool noted = false;
    NoteDamage(window, &noted);
    if (noted && !fDrawing && fWake) fWake();
}

// A widget damaged in more than its children has changed, and so may everything inside it (a
// group drawn whole is also how a child shown, hidden, added or removed is drawn): its part
// is described again, with all inside it. A group with damaged children only: those children.
void AccessReuse::NoteDamage(Fl_Widget* widget, bool* noted) {
    const uchar damage = widget->damage();
    if (damage == 0) return;
    if ((damage & ~FL_DAMAGE_CHILD) != 0) {
        MarkChanged(widget);
        *noted = true;
        return;
    }
    if (Fl_Group* group = widget->as_group()) {
        for (int i = 0; i < group->children(); ++i) NoteDamage(group->child(i), noted);
    }
}

void AccessReuse::MarkChanged(const Fl_Widget* widget) {
    // The part that described the widget, or the nearest one around it: a widget of its own
    // inside a part (a list's scroll bar, an alert's text), or one not described yet.
    for (const Fl_Widget* w = widget; w; w = w->parent()) {
        if (fRecords.count(w)) {
            fDrawn.insert(w);
            return;
        }
    }
}

void AccessNoteDrawing(Fl_Window* window) {
    if (gReuse) gReuse->NoteDrawing(window);
}

void AccessMarkChanged(const Fl_Widget* widget) {
    if (gReuse && widget) gReuse->MarkChanged(widget);
}

// ---- A build ------------------------------------------------------------------------------

AccessBuild::AccessBuild(AccessMemory& memory) : fMemory(memory) {
    fSnapshot.tree = std::make_shared<Tree>();
}

AccessBuild::AccessBuild(AccessMemory& memory, AccessReuse& reuse)
    : fMemory(memory), fReuse(&reuse), fForced(false) {
    fSnapshot.tree = std::make_shared<Tree>();
}

AccessSnapshot AccessBuild::Run() {
    if (!Build()) {
        // A part copied from its record held one that came back with another id: its own
        // nodes name a child that is not there. Everything is described again, and what this
        // attempt described counts as described (its nodes may differ from the last tree).
        fSnapshot = AccessSnapshot();
        fSnapshot.tree = std::make_shared<Tree>();
        fWidgets.clear();
        fIndexOf.clear();
        fTouched.clear();
        fClaimedFocus = 0;
        fForced = true;
        Build();
    }
    Finish();
    return std::move(fSnapshot);
}

bool AccessBuild::Build() {
    fFits = true;
    if (fReuse) ++fReuse->fBuilds;
    if (fReuse && fReuse->fLast) {
        // About as many nodes as last time.
        fSnapshot.tree->nodes.reserve(fReuse->fLast->nodes.size() + 16);
        fIndexOf.reserve(fReuse->fLast->nodes.size() + 16);
    }
    fSnapshot.tree->application = ApplicationName();
    // Windows in the order they were first shown; one no longer shown drops out.
    const std::vector<Fl_Window*> shown = ShownWindows();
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
    return fFits;
}

void AccessBuild::DescribeWindow(Fl_Window* window, AccessPart* part) {
    const AccessWindowState state = StateOf(window);
    fBlocked = state.blocked;
    fOrigin = {state.x, state.y, 0, 0};
    fResults.clear();
    // A window moved, resized, retitled, blocked or made modal changes every node in it.
    const bool wasForced = fForced;
    if (fReuse && !fForced) {
        const auto found = fReuse->fRecords.find(window);
        if (found == fReuse->fRecords.end() || !(found->second.window == state)) fForced = true;
    }
    const NodeId id = Visit(window, part);
    fForced = wasForced;
    if (fReuse) fReuse->fRecords[window].window = state;
    if (id == 0) return;
    fSnapshot.tree->windows.push_back(id);
    if (NodeOf(id).role == Role::kFrame) DescribeResults();
}

NodeId AccessBuild::Visit(const Fl_Widget* root, AccessPart* part) {
    if (fReuse && !fForced) {
        const auto found = fReuse->fRecords.find(root);
        if (found != fReuse->fRecords.end() && found->second.part == part &&
            fReuse->fDrawn.count(root) == 0) {
            return Copy(found->second);
        }
    }
    // Described again, with every part inside it.
    const bool wasForced = fForced;
    fForced = true;
    fDescribing.push_back({root, {}, {}});
    fDescribing.back().record.part = part;
    const NodeId id = part->Describe(*this);
    Describing done = std::move(fDescribing.back());
    fDescribing.pop_back();
    fForced = wasForced;
    done.record.id = id;
    if (!fDescribing.empty()) {
        fDescribing.back().record.inner.push_back({root, part, id, fDescribing.back().own.size()});
    }
    if (done.record.relates) ApplyRelations(done.record.laidOut);
    if (fReuse) {
        // What the part said before is gone, unless it says it again.
        AccessPartRecord& record = fReuse->fRecords[root];
        for (const Node& node : record.nodes) fOld.push_back(node.id);
        fOldKeys.insert(fOldKeys.end(), record.keys.begin(), record.keys.end());
        done.record.nodes.reserve(done.own.size());
        for (size_t at : done.own) {
            done.record.nodes.push_back(fSnapshot.tree->nodes[at]);
            fFresh.push_back(fSnapshot.tree->nodes[at].id);
        }
        done.record.built = fReuse->fBuilds;
        record = std::move(done.record);
    }
    return id;
}

NodeId AccessBuild::Copy(AccessPartRecord& record) {
    record.built = fReuse->fBuilds;
    size_t next = 0;
    for (const AccessPartRecord::Inner& inner : record.inner) {
        for (; next < inner.after; ++next) Append(record.nodes[next]);
        if (Visit(inner.root, inner.part) != inner.id) fFits = false;
    }
    for (; next < record.nodes.size(); ++next) Append(record.nodes[next]);
    for (const auto& [id, target] : record.targets) fSnapshot.targets.Set(id, target);
    fWidgets.insert(fWidgets.end(), record.widgets.begin(), record.widgets.end());
    if (record.claimedFocus) fClaimedFocus = record.claimedFocus;
    if (record.relates) ApplyRelations(record.laidOut);
    return record.id;
}

void AccessBuild::Append(const Node& node) {
    fSnapshot.tree->nodes.push_back(node);
    fIndexOf[node.id] = fSnapshot.tree->nodes.size() - 1;
}

// What changed from the last tree, and the ids no longer shown: only the nodes of parts
// described again or gone, and those the layout and results wrote now or last time, can
// differ.
void AccessBuild::Finish() {
    Tree& tree = *fSnapshot.tree;
    fSnapshot.targets.Seal();
    if (fReuse == nullptr) {
        // Ids of what is no longer shown are forgotten: it never gets them back.
        for (auto it = fMemory.ids.begin(); it != fMemory.ids.end();) {
            it = fSeen.count(it->second) ? std::next(it) : fMemory.ids.erase(it);
        }
    } else {
        // Parts not visited are no longer shown.
        for (auto it = fReuse->fRecords.begin(); it != fReuse->fRecords.end();) {
            if (it->second.built == fReuse->fBuilds) {
                ++it;
                continue;
            }
            for (const Node& node : it->second.nodes) fOld.push_back(node.id);
            fOldKeys.insert(fOldKeys.end(), it->second.keys.begin(), it->second.keys.end());
            it = fReuse->fRecords.erase(it);
        }
        for (const AccessMemory::Key& key : fOldKeys) {
            const auto found = fMemory.ids.find(key);
            if (found != fMemory.ids.end() && !Has(found->second)) fMemory.ids.erase(found);
        }
    }
    for (auto it = fMemory.descriptions.begin(); it != fMemory.descriptions.end();) {
        it = Has(it->first) ? std::next(it) : fMemory.descriptions.erase(it);
    }
    for (auto it = fMemory.resultTexts.begin(); it != fMemory.resultTexts.end();) {
        it = Has(it->first) ? std::next(it) : fMemory.resultTexts.erase(it);
    }
    if (fReuse == nullptr) return;

    const Tree* last = fReuse->fLast.get();
    access::TreeDelta delta;
    std::vector<NodeId> looked = fFresh;
    looked.insert(looked.end(), fTouched.begin(), fTouched.end());
    looked.insert(looked.end(), fReuse->fLastTouched.begin(), fReuse->fLastTouched.end());
    std::sort(looked.begin(), looked.end());
    looked.erase(std::unique(looked.begin(), looked.end()), looked.end());
    for (NodeId id : looked) {
        const auto now = fIndexOf.find(id);
        if (now == fIndexOf.end()) continue;
        const auto before = fReuse->fLastIndex.find(id);
        if (before == fReuse->fLastIndex.end() ||
            last->nodes[before->second] != tree.nodes[now->second]) {
            delta.changed.push_back(id);
        }
    }
    std::sort(fOld.begin(), fOld.end());
    fOld.erase(std::unique(fOld.begin(), fOld.end()), fOld.end());
    for (NodeId id : fOld) {
        if (!Has(id) && fReuse->fLastIndex.count(id)) delta.removed.push_back(id);
    }
    fSnapshot.changed = last == nullptr || !delta.changed.empty() || !delta.removed.empty() ||
                        tree.application != last->application || tree.windows != last->windows ||
                        tree.focus != last->focus || tree.activeWindow != last->activeWindow;
    if (!fSnapshot.changed) {
        tree.sequence = last->sequence;
    } else {
        tree.sequence = ++fReuse->fSequence;
        if (last) {
            delta.base = last->sequence;
            tree.delta = std::move(delta);
        }
    }
    fReuse->fDrawn.clear();
    fReuse->fLast = fSnapshot.tree;
    fReuse->fLastIndex = std::move(fIndexOf);
    fReuse->fLastTouched = std::move(fTouched);
    fReuse->fScene = AccessReuse::Now();
}

NodeId AccessBuild::IdOf(const void* object, Role role) {
    const AccessMemory::Key key{object, role};
    auto [it, added] = fMemory.ids.emplace(key, 0);
    if (added) it->second = access::NewNodeId();
    if (fReuse == nullptr) fSeen.insert(it->second);
    if (!fDescribing.empty()) fDescribing.back().record.keys.push_back(key);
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
    if (!fDescribing.empty()) fDescribing.back().own.push_back(fSnapshot.tree->nodes.size() - 1);
    if (widget) {
        fWidgets.emplace_back(widget, id);
        if (!fDescribing.empty()) fDescribing.back().record.widgets.emplace_back(widget, id);
    }
    return fSnapshot.tree->nodes.back();
}

Node& AccessBuild::NodeOf(NodeId id) {
    return fSnapshot.tree->nodes[fIndexOf.at(id)];
}

void AccessBuild::Performs(NodeId id, const AccessTarget& target) {
    fSnapshot.targets.Set(id, target);
    if (!fDescribing.empty()) fDescribing.back().record.targets.emplace_back(id, target);
}

void AccessBuild::ClaimFocus(NodeId id) {
    fClaimedFocus = id;
    if (!fDescribing.empty()) fDescribing.back().record.claimedFocus = id;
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
    return part ? Visit(view->Peer()->widget, part) : 0;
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
    // Applied when the part that asks is described: to its record's copy too.
    if (fDescribing.empty()) {
        ApplyRelations(children);
        return;
    }
    fDescribing.back().record.relates = true;
    fDescribing.back().record.laidOut = children;
}

void AccessBuild::ApplyRelations(const std::vector<access::LaidOut>& children) {
    const access::LayoutRelations relations = access::InferRelations(children);
    const auto touch = [&](NodeId a, NodeId b) {
        if (fReuse == nullptr) return;
        fTouched.push_back(a);
        fTouched.push_back(b);
    };
    for (const auto& heading : relations.headings) {
        NodeOf(heading.target).name = NodeOf(heading.label).text;
        AddRelation(heading.target, RelationType::kLabelledBy, heading.label);
        AddRelation(heading.label, RelationType::kLabelFor, heading.target);
        touch(heading.target, heading.label);
    }
    for (const auto& label : relations.labels) {
        AddRelation(label.target, RelationType::kLabelledBy, label.label);
        AddRelation(label.label, RelationType::kLabelFor, label.target);
        fResults.push_back(label);
        touch(label.target, label.label);
    }
    for (NodeId member : relations.group) {
        NodeOf(member).relations.push_back({RelationType::kMemberOf, relations.group});
        touch(member, member);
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
        if (fReuse) fTouched.push_back(button);
        if (text.empty()) continue;
        for (NodeId id : shown) {
            AddRelation(button, RelationType::kDescribedBy, id);
            AddRelation(id, RelationType::kDescriptionFor, button);
            if (fReuse) fTouched.push_back(id);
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
    // The last node a widget had: a few dozen, looked up a few times a build.
    for (auto it = fWidgets.rbegin(); it != fWidgets.rend(); ++it) {
        if (it->first == widget) return it->second;
    }
    return 0;
}

}  // namespace platform
