// A stand-in for the program: loads the accessibility module exactly as the program does (the
// same loader, the same bus watch, the same root-window property) and publishes a hand-made tree
// shaped like Quorell's window, changing it on commands read from standard input. It logs every
// request the module hands over, applies it to its tree as the window would, and answers keys.
// No toolkit: the tests drive it with an AT-SPI client.
//
// Commands, one a line: status, rename TEXT, result TEXT, select N (-1: none), mode, focus NAME,
// alert, dismiss, bad, key KEYSYM, keys N (a burst of N key presses), bench N, shutdown, quit.
// Each answers one line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "QuorellVersion.h"
#include "access/program/AccessBusWatch.h"
#include "access/program/AccessLoader.h"

namespace {

using namespace platform::access;
using platform::AccessBusWatch;
using platform::AccessLoader;
using platform::PixelBox;

// Say takes this lock because the loader's key and loaded handlers write lines too, besides the
// loop in Run.
std::mutex gOutput;

// Line and newline go out in one locked write, so two answers can't mix within a line. The flush
// matters when stdout is a pipe: without it a test waiting for an answer would see nothing until
// the buffer filled.
void Say(const std::string& line) {
    std::lock_guard<std::mutex> hold(gOutput);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Colours of the bands, as the window lists them.
const std::vector<std::string> kDigits = {"Black", "Brown", "Red",    "Orange", "Yellow",
                                          "Green", "Blue",  "Violet", "Grey",   "White"};
// Differs from the digits in its last two entries. The item count of each list comes from its
// table's size, so the order and length here decide what Build shows at each index.
const std::vector<std::string> kMultipliers = {"Black", "Brown", "Red",    "Orange", "Yellow",
                                               "Green", "Blue",  "Violet", "Gold",   "Silver"};
// Eight entries where the other tables have ten, so this list fits its box and none of its items
// is scrolled out.
const std::vector<std::string> kTolerances = {"Brown",  "Red",  "Green",  "Blue",
                                              "Violet", "Gold", "Silver", "None"};

// The ids of one colour list and its heading. They are kept apart from the tree so that each Build
// names the same item by the same id.
struct ListIds {
    NodeId heading;
    NodeId list;
    std::vector<NodeId> items;
};

// Draws count + 2 fresh ids: the heading's, the list's, then one for each item in table order.
ListIds NewList(size_t count) {
    ListIds ids{NewNodeId(), NewNodeId(), {}};
    for (size_t i = 0; i < count; ++i) ids.items.push_back(NewNodeId());
    return ids;
}

// What the window shows, and the ids of everything in it (kept across trees, as a producer
// keeps them for as long as the thing it describes lives).
struct Model {
    // Stays until a "rename" command replaces it.
    std::string title = "Quorell " QUORELL_VERSION;  // the program's first title
    std::string result;
    // An index into the first list's items; -1 matches no item, so none is selected.
    int selected = -1;  // in "Band 1"
    bool valueMode = false;
    bool preferred = false;
    // 0 stands for no focus. An open alert overrides this in the tree without changing it, so the
    // focus is back where it was after the alert closes.
    NodeId focus = 0;
    bool alertOpen = false;
    std::vector<NodeId> notes;  // extra labels, to bring the tree to a size for measuring

    // Drawn once, when the model is made. Build only reads them, so a node keeps its id even
    // through trees it is missing from, such as the lists while the value mode is on.
    NodeId frame = NewNodeId(), menuBar = NewNodeId(), quorellMenu = NewNodeId(),
           helpMenu = NewNodeId(), colours = NewNodeId(), values = NewNodeId(),
           separator = NewNodeId(), quit = NewNodeId(), guide = NewNodeId(), about = NewNodeId(),
           panel = NewNodeId(), actual = NewNodeId(), preferredButton = NewNodeId(),
           convert = NewNodeId(), clear = NewNodeId(), resultLabel = NewNodeId(),
           resultText = NewNodeId();
    // In the order of the names array in Build, which pairs each list with its table by index. A
    // list whose size differed from its table's would read past the table or leave names out.
    std::vector<ListIds> bands = {NewList(kDigits.size()), NewList(kDigits.size()),
                                  NewList(kMultipliers.size()), NewList(kTolerances.size())};
    // The other mode's: a value's digits and its bands shown as labels.
    NodeId valueHeading = NewNodeId(), valueDigits = NewNodeId();
    // One id for each entry of the colours array in Build, which is indexed along with them.
    std::vector<NodeId> valueBands = {NewNodeId(), NewNodeId(), NewNodeId(), NewNodeId()};
    NodeId alert = NewNodeId(), alertText = NewNodeId(), alertButton = NewNodeId();
};

// The states of whatever is drawn. Items of closed menus and list items out of view are given
// their states separately, without all three.
constexpr uint32_t kShown = kEnabled | kVisible | kShowing;

// Fills what every node here has. Text, children, relations and key binding keep their defaults
// until the caller sets them.
Node Make(NodeId id, Role role, const std::string& name, uint32_t states, PixelBox extents) {
    Node node;
    node.id = id;
    node.role = role;
    node.name = name;
    node.states = states;
    node.extents = extents;
    return node;
}

// Turns the model into a new tree each time, so a tree already published is never altered. Nodes
// are appended by copy, so each must be complete before its push_back. Their order in the vector
// is not the hierarchy, which the children ids alone give: the panel, for one, comes after its
// contents. With the lists shown and no notes or alert there are 63 nodes.
std::shared_ptr<Tree> Build(const Model& m) {
    auto tree = std::make_shared<Tree>();
    tree->application = "Quorell";
    auto& nodes = tree->nodes;
    const int32_t fx = 100, fy = 80;  // the frame's place on the screen
    // Turns window coordinates into screen ones: the third list, at x 150 and y 46 in the frame,
    // has its box at 250, 126. The alert is a window of its own and gives its boxes in screen
    // coordinates directly.
    auto at = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        return PixelBox{fx + x, fy + y, w, h};
    };

    // The frame has to stay the first node: the "bad" command spoils the tree through
    // nodes.front().
    Node frame = Make(m.frame, Role::kFrame, m.title, kShown, at(0, 0, 480, 300));
    frame.children = {m.menuBar, m.panel};
    nodes.push_back(frame);
    Node bar = Make(m.menuBar, Role::kMenuBar, "", kShown, at(0, 0, 480, 20));
    bar.children = {m.quorellMenu, m.helpMenu};
    nodes.push_back(bar);
    Node menu = Make(m.quorellMenu, Role::kMenu, "Quorell", kShown | kSelectable, at(0, 0, 60, 20));
    menu.children = {m.colours, m.values, m.separator, m.quit};
    nodes.push_back(menu);
    Node help = Make(m.helpMenu, Role::kMenu, "Help", kShown | kSelectable, at(60, 0, 40, 20));
    help.children = {m.guide, m.about};
    nodes.push_back(help);
    // Items of a closed menu: there, but neither visible nor showing.
    auto item = [&](NodeId id, const char* name, const char* key) {
        Node node = Make(id, Role::kMenuItem, name, kEnabled | kSelectable, {});
        node.keyBinding = key;
        nodes.push_back(node);
    };
    item(m.colours, "Colours to Value", "<Control>v");
    item(m.values, "Value to Colours", "<Control>c");
    nodes.push_back(Make(m.separator, Role::kSeparator, "", kEnabled, {}));
    item(m.quit, "Quit", "<Control>q");
    item(m.guide, "Guide", "<Control>u");
    item(m.about, "About Quorell", "<Control>a");

    Node panel = Make(m.panel, Role::kPanel, "", kShown, at(0, 20, 480, 280));
    if (!m.valueMode) {
        const std::vector<std::string>* names[] = {&kDigits, &kDigits, &kMultipliers, &kTolerances};
        for (size_t b = 0; b < m.bands.size(); ++b) {
            const ListIds& ids = m.bands[b];
            const std::string title = "Band " + std::to_string(b + 1);
            // Columns 70 apart and 60 wide, which leaves a gap of 10: the lists start at 10, 80,
            // 150 and 220.
            const int32_t x = 10 + static_cast<int32_t>(b) * 70;
            Node heading = Make(ids.heading, Role::kLabel, title, kShown, at(x, 30, 60, 14));
            heading.text = title;
            // The relation is given from both ends, here and on the list below, each naming the
            // other's id.
            heading.relations = {{RelationType::kLabelFor, {ids.list}}};
            Node list = Make(ids.list, Role::kList, title, kShown, at(x, 46, 60, 120));
            list.relations = {{RelationType::kLabelledBy, {ids.heading}}};
            for (size_t i = 0; i < ids.items.size(); ++i) {
                uint32_t states = kEnabled | kVisible | kSelectable;
                // The list is 120 high and a row 15, so rows 0 to 7 fill it. Row 8 would start at
                // 46 + 120 = 166, just below its lower edge.
                if (i < 8) states |= kShowing;  // the rest is scrolled out of view
                // Only the first list can have a selection. The cast keeps the comparison signed,
                // so -1 equals no index.
                if (b == 0 && static_cast<int>(i) == m.selected) states |= kSelected;
                nodes.push_back(Make(ids.items[i], Role::kListItem, (*names[b])[i], states,
                                     at(x, 46 + 15 * static_cast<int32_t>(i), 60, 15)));
                list.children.push_back(ids.items[i]);
            }
            panel.children.push_back(ids.heading);
            panel.children.push_back(ids.list);
            // The heading goes in before its list, and both bear the same name. The "focus"
            // command takes the last node of a name, so "focus Band 1" reaches the list.
            nodes.push_back(heading);
            nodes.push_back(list);
        }
    } else {
        Node heading = Make(m.valueHeading, Role::kLabel, "Value", kShown, at(10, 30, 60, 14));
        heading.text = "Value";
        heading.relations = {{RelationType::kLabelFor, {m.valueDigits}}};
        Node digits = Make(m.valueDigits, Role::kLabel, "4.7 k", kShown, at(80, 30, 100, 14));
        digits.text = "4.7 k";
        digits.relations = {{RelationType::kLabelledBy, {m.valueHeading}}};
        nodes.push_back(heading);
        nodes.push_back(digits);
        // Assigned rather than appended, which is fine while the panel is still empty; the bands
        // and the buttons are appended after it.
        panel.children = {m.valueHeading, m.valueDigits};
        const char* colours[] = {"Yellow", "Violet", "Red", "Gold"};
        for (size_t i = 0; i < m.valueBands.size(); ++i) {
            Node band = Make(m.valueBands[i], Role::kLabel, colours[i], kShown,
                             at(10 + 70 * static_cast<int32_t>(i), 60, 60, 14));
            band.text = colours[i];
            nodes.push_back(band);
            panel.children.push_back(m.valueBands[i]);
        }
    }
    // Both radio buttons carry this same relation, and each is among its own targets.
    const Relation group{RelationType::kMemberOf, {m.actual, m.preferredButton}};
    // One flag decides both buttons, so exactly one of them is checked in any tree. The braces
    // give both arms of the choice the type uint32_t.
    Node actual = Make(m.actual, Role::kRadioButton, "Actual value",
                       kShown | kFocusable | kCheckable | (m.preferred ? 0u : uint32_t{kChecked}),
                       at(10, 180, 120, 20));
    actual.relations = {group};
    Node preferred =
        Make(m.preferredButton, Role::kRadioButton, "Preferred value",
             kShown | kFocusable | kCheckable | (m.preferred ? uint32_t{kChecked} : 0u),
             at(140, 180, 130, 20));
    preferred.relations = {group};
    Node convert = Make(m.convert, Role::kPushButton, "Convert", kShown | kFocusable | kDefault,
                        at(10, 210, 80, 24));
    Node clear =
        Make(m.clear, Role::kPushButton, "Clear", kShown | kFocusable, at(100, 210, 80, 24));
    Node label = Make(m.resultLabel, Role::kLabel, "Resistance:", kShown, at(10, 250, 70, 14));
    label.text = "Resistance:";
    label.relations = {{RelationType::kLabelFor, {m.resultText}}};
    Node result = Make(m.resultText, Role::kLabel, m.result, kShown, at(90, 250, 200, 14));
    result.text = m.result;
    result.relations = {{RelationType::kLabelledBy, {m.resultLabel}}};
    // The order here is the order of the panel's children. The nodes are copied, so their texts
    // and relations have to be set before this loop.
    for (Node* node : {&actual, &preferred, &convert, &clear, &label, &result}) {
        panel.children.push_back(node->id);
        nodes.push_back(*node);
    }
    // One row of 10 for each note, to the right of the lists. Only Bench adds notes, and it
    // removes them again.
    for (size_t i = 0; i < m.notes.size(); ++i) {
        Node note = Make(m.notes[i], Role::kLabel, "Note " + std::to_string(i), kShown,
                         at(300, 30 + 10 * static_cast<int32_t>(i), 170, 10));
        note.text = note.name;
        panel.children.push_back(note.id);
        nodes.push_back(note);
    }
    // Last of the frame's nodes, because its children were still being collected up to here.
    nodes.push_back(panel);
    tree->windows = {m.frame};
    tree->activeWindow = m.frame;

    // The alert is a second window beside the frame, not a child of it. It becomes the active one
    // while the frame and all its nodes stay in the tree.
    if (m.alertOpen) {
        Node alert = Make(m.alert, Role::kAlert, "About Quorell", kShown | kModal,
                          PixelBox{200, 150, 260, 120});
        alert.children = {m.alertText, m.alertButton};
        Node text = Make(m.alertText, Role::kLabel,
                         "Quorell " QUORELL_VERSION ": the colour code of resistors", kShown,
                         PixelBox{210, 160, 240, 40});
        text.text = text.name;
        text.relations = {{RelationType::kDescriptionFor, {m.alert}}};
        alert.relations = {{RelationType::kDescribedBy, {m.alertText}}};
        Node ok = Make(m.alertButton, Role::kPushButton, "OK", kShown | kFocusable | kDefault,
                       PixelBox{380, 230, 70, 24});
        nodes.push_back(alert);
        nodes.push_back(text);
        nodes.push_back(ok);
        tree->windows.push_back(m.alert);
        tree->activeWindow = m.alert;
    }
    // While the alert is open its button has the focus, whatever the model says. A focus request
    // or command in that time is remembered and shows once the alert is closed.
    tree->focus = m.alertOpen ? m.alertButton : m.focus;
    return tree;
}

// The words the request lines are logged with. The switch has no default, so a compiler can warn
// of a kind left out; a value outside the enum comes out as "?".
const char* KindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::kClick:
            return "click";
        case RequestKind::kSelectChild:
            return "select";
        case RequestKind::kDeselectChild:
            return "deselect";
        case RequestKind::kClearSelection:
            return "clear-selection";
        case RequestKind::kGrabFocus:
            return "focus";
    }
    return "?";
}

// The name a request line shows for an id: the node's own, "#" and the id for a nameless node,
// such as the result while it is empty, or "?" for an id the tree doesn't have.
std::string NameOf(const Tree& tree, NodeId id) {
    for (const Node& node : tree.nodes) {
        if (node.id == id) return node.name.empty() ? "#" + std::to_string(id) : node.name;
    }
    return "?";
}

// Measures this process through /proc: its resident memory in KiB, and whether GLib and ATK are
// mapped into it. A test can so tell what loading the module brought in.
std::string StatusLine(AccessLoader& loader, size_t nodes) {
    std::ifstream status("/proc/self/status");
    std::string line, rss = "?";
    while (std::getline(status, line)) {
        // The label is six characters long. What follows it, such as "    5120 kB", is cut down to
        // "5120" by the two erasures below.
        if (line.compare(0, 6, "VmRSS:") == 0) rss = line.substr(6);
    }
    rss.erase(0, rss.find_first_not_of(" \t"));
    rss.erase(rss.find(' '));
    std::ifstream maps("/proc/self/maps");
    bool glib = false, atk = false;
    while (std::getline(maps, line)) {
        glib = glib || line.find("libglib-2.0") != std::string::npos;
        atk = atk || line.find("libatk") != std::string::npos;
    }
    std::ostringstream out;
    out << "status loaded=" << (loader.Module() ? 1 : 0) << " rss_kib=" << rss << " glib=" << glib
        << " atk=" << atk << " nodes=" << nodes;
    return out.str();
}

// Owns the model and is the only one to change it, on the thread that runs Run. Requests arrive
// through a handler that merely queues them under fLock and writes a byte to the pipe; the loop
// wakes on that byte, applies them and publishes the new tree.
class Driver {
public:
    Driver() : fLoader(AccessLoader::ModulePaths(QUORELL_ACCESS_DIR), "FLTK", "1.3.8") {
        // The pipe comes before the request handler that writes to it. Without one no request
        // could wake the loop, so the program ends with status 2.
        if (pipe(fWake) != 0) std::exit(2);
        fLoader.SetRequestHandler(
            [this](const Request& request, const std::shared_ptr<const Tree>&) {
                // As the window does: queue it for the thread that owns the state, answer at once.
                std::lock_guard<std::mutex> hold(fLock);
                // Queued before the byte is written, so the loop finds the request when it wakes.
                // The byte's value means nothing.
                fRequests.push_back(request);
                const char byte = 'r';
                return write(fWake[1], &byte, 1) == 1;
            });
        fLoader.SetKeyHandler([](KeyTicket ticket, bool consumed) {
            Say("key " + std::to_string(ticket) + " consumed=" + (consumed ? "1" : "0"));
        });
        fLoader.SetLoadedHandler(
            [](double seconds) { Say("loaded ms=" + std::to_string(seconds * 1000)); });
    }
    ~Driver() {
        // Has to come first: the request handler holds this object and uses the pipe, and fLoader,
        // the first member, is destroyed last, after fLock and fRequests. After Run this is a
        // repeated call.
        fLoader.ShutDown();
        if (fDisplay) XCloseDisplay(fDisplay);
        for (int fd : fWake) {
            if (fd >= 0) close(fd);
        }
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    int Run();

private:
    // The single way a changed model reaches the module, apart from Bench, which times the same
    // steps. It waits for the module, if there is one, so that a command's "ok" comes after the
    // wait and a test can query then.
    void Publish() {
        fTree = Build(fModel);
        fLoader.Publish(fTree);
        if (AccessModule* module = fLoader.Module()) module->WaitUntilPublished();
    }
    bool Command(const std::string& line);
    void TakeRequests();
    void WatchDisplay();
    void DisplayEvents();
    void Bench(int count);
    std::string RootBusAddress();
    void AnnounceRootBus();

    AccessLoader fLoader;
    Model fModel;
    // The tree last published or built. Request lines, "status" and "focus" look nodes up in it,
    // so it must exist before the loop starts.
    std::shared_ptr<Tree> fTree;
    int fWake[2] = {-1, -1};
    std::mutex fLock;
    std::deque<Request> fRequests;  // protected by fLock
    // Null if there was no connection, or once a read from it has failed; the loop then goes on
    // without it.
    std::unique_ptr<AccessBusWatch> fBus;
    Display* fDisplay = nullptr;
    Atom fBusProperty = None;
    // Counts up over both key commands, so the "key N consumed=" line can be matched with the
    // "offered N" line of its press.
    KeyTicket fNextTicket = 1;
};

// The one entry of an announced address that the program would hand on, or empty: the same
// check as the program's, without its lines on stderr.
std::string UsableBus(const std::string& address) {
    const AccessBusWatch::LocalBus bus = AccessBusWatch::CheckLocalBus(address);
    // Empty for a bus that belongs to another user. Both callers then announce that there is none.
    return bus.user == static_cast<long>(getuid()) ? bus.address : std::string();
}

// Reads the root window's property, or gives an empty string if it is not set or is not of the
// expected type.
std::string Driver::RootBusAddress() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string address;
    // The length is counted in units of four bytes, so 1024 of them read at most 4096 bytes.
    if (XGetWindowProperty(fDisplay, DefaultRootWindow(fDisplay), fBusProperty, 0, 1024, False,
                           XA_STRING, &type, &format, &count, &after, &data) == Success &&
        type == XA_STRING && format == 8 && data) {
        // Taken by its count, since the value is a run of 8-bit items and not a C string by
        // contract.
        address.assign(reinterpret_cast<const char*>(data), count);
    }
    // Xlib allocated the buffer, and it is released for a property of the wrong type too.
    if (data) XFree(data);
    return address;
}

// One of two sources the loader is told of. This one and the session bus are announced separately,
// so neither overwrites the other's address here.
void Driver::AnnounceRootBus() {
    const std::string usable = UsableBus(RootBusAddress());
    fLoader.SetAnnounced(AccessLoader::Source::kRootWindow, !usable.empty(), usable);
}

void Driver::WatchDisplay() {
    fDisplay = XOpenDisplay(nullptr);
    if (fDisplay == nullptr) return;
    fBusProperty = XInternAtom(fDisplay, "AT_SPI_BUS", False);
    // Asked for before the first read, so that a change between the two still brings an event.
    XSelectInput(fDisplay, DefaultRootWindow(fDisplay), PropertyChangeMask);
    AnnounceRootBus();
}

void Driver::DisplayEvents() {
    while (XPending(fDisplay)) {
        XEvent event;
        XNextEvent(fDisplay, &event);
        // Other properties of the root window change too and are passed over, as is the deletion
        // of this one.
        if (event.type == PropertyNotify && event.xproperty.atom == fBusProperty &&
            event.xproperty.state == PropertyNewValue) {
            AnnounceRootBus();
        }
    }
}

// Runs on the loop's thread. It takes the whole queue at once, logs and applies each request in
// order, and publishes one tree for the batch.
void Driver::TakeRequests() {
    char bytes[64];
    // Up to 64 wake-ups are taken in one go. If more were waiting, the next round finds the queue
    // empty and publishes the same content again.
    if (read(fWake[0], bytes, sizeof bytes) <= 0) return;
    std::deque<Request> requests;
    {
        // Swapped out so that the lock is free again before the logging and publishing, and the
        // handler need not wait for them.
        std::lock_guard<std::mutex> hold(fLock);
        requests.swap(fRequests);
    }
    for (const Request& request : requests) {
        // The names come from the tree published before this batch, as the requests were made on
        // it, and not from changes made earlier in the loop.
        std::string line =
            std::string("request ") + KindName(request.kind) + " " + NameOf(*fTree, request.target);
        if (request.child) line += " / " + NameOf(*fTree, request.child);
        Say(line);
        Model& m = fModel;
        switch (request.kind) {
            case RequestKind::kClick:
                // The ids are compared with the model's, so a click on any other node is logged
                // and changes nothing.
                if (request.target == m.convert) m.result = "4.7 kOhms";
                if (request.target == m.clear) m.result.clear();
                if (request.target == m.actual) m.preferred = false;
                if (request.target == m.preferredButton) m.preferred = true;
                if (request.target == m.alertButton) m.alertOpen = false;
                break;
            case RequestKind::kSelectChild:
            case RequestKind::kDeselectChild:
            case RequestKind::kClearSelection: {
                const auto& items = m.bands[0].items;
                // All three kinds start from no selection, and only a select whose child is in the
                // first list sets one: its item "Red" gives 2.
                m.selected = -1;
                for (size_t i = 0; i < items.size(); ++i) {
                    if (request.kind == RequestKind::kSelectChild && items[i] == request.child) {
                        m.selected = static_cast<int>(i);
                    }
                }
                break;
            }
            case RequestKind::kGrabFocus:
                m.focus = request.target;
                break;
        }
    }
    Publish();
}

// Measures the mean time for a tree to be built, published and waited for, first with the same
// content each time, then with one changed text, and lastly the building alone.
void Driver::Bench(int count) {
    using Clock = std::chrono::steady_clock;
    AccessModule* module = fLoader.Module();
    if (module == nullptr || count <= 0) {
        Say("bench none");
        return;
    }
    // Labels enough for a tree of about a hundred nodes, as the whole window has.
    while (Build(fModel)->nodes.size() < 100) fModel.notes.push_back(NewNodeId());
    // Published before the clock starts, so that even the first unchanged round meets a tree with
    // equal content.
    Publish();
    std::ostringstream out;
    out << "bench nodes=" << fTree->nodes.size();
    // The second pass alternates two results, beginning with "47 kOhms", so every tree after the
    // first differs from the one before it in that text.
    for (int changed = 0; changed < 2; ++changed) {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            if (changed) fModel.result = i % 2 ? "4.7 kOhms" : "47 kOhms";
            fTree = Build(fModel);
            fLoader.Publish(fTree);
            module->WaitUntilPublished();
        }
        // A mean in microseconds for each tree. It includes Build, so build_us has to be
        // subtracted to get the module's share.
        const std::chrono::duration<double, std::micro> took = Clock::now() - start;
        out << (changed ? " one_change_us=" : " unchanged_us=") << took.count() / count;
    }
    // The producer's part alone: building the tree.
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) fTree = Build(fModel);
    const std::chrono::duration<double, std::micro> took = Clock::now() - start;
    out << " build_us=" << took.count() / count;
    // Only the notes are taken back; the result keeps the last text the timing gave it.
    fModel.notes.clear();
    Publish();
    Say(out.str());
}

// Runs one command and returns false for "quit" alone. Commands that only ask or measure answer
// and return early; those that change the model fall through to the shared Publish and "ok" at the
// end.
bool Driver::Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb, rest;
    in >> verb;
    // Takes the rest of the line with its inner blanks, so "rename My title" gives "My title".
    // With nothing after the verb it stays empty, and "result" alone clears the result.
    std::getline(in >> std::ws, rest);
    Model& m = fModel;
    if (verb == "status") {
        Say(StatusLine(fLoader, fTree->nodes.size()));
        return true;
    }
    if (verb == "quit") return false;
    if (verb == "shutdown") {
        fLoader.ShutDown();
        Say("ok");
        return true;
    }
    if (verb == "bench") {
        Bench(std::atoi(rest.c_str()));
        return true;
    }
    if (verb == "key") {
        KeyEvent key;
        // Base 0 accepts both notations: "0x61" and "97" are the same key.
        key.keysym = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 0));
        // An ASCII keysym equals its character, so 0x61 has the text "a". Anything from 0x80 up,
        // such as 0xff0d for Return, has none.
        key.text = key.keysym < 0x80 ? std::string(1, static_cast<char>(key.keysym)) : "";
        AccessModule* module = fLoader.Module();
        // Used up even if the key is not offered, so each "key" command has a number of its own.
        const KeyTicket ticket = fNextTicket++;
        const bool offered = module && module->WantsKeys() && module->OfferKey(ticket, key);
        Say((offered ? "offered " : "not-offered ") + std::to_string(ticket));
        return true;
    }
    if (verb == "keys") {
        // As fast as a key held down or a macro types them: a backlog for a slow reader.
        AccessModule* module = fLoader.Module();
        int offered = 0;
        for (int i = 0, count = std::atoi(rest.c_str()); i < count; ++i) {
            KeyEvent key;
            // Runs through a to z and starts again: press 27, counted from 0, is "b".
            key.keysym = 'a' + static_cast<uint32_t>(i % 26);
            key.text = std::string(1, static_cast<char>(key.keysym));
            if (module && module->WantsKeys() && module->OfferKey(fNextTicket++, key)) ++offered;
        }
        Say("offered " + std::to_string(offered));
        return true;
    }
    if (verb == "bad") {
        // A child that is in no tree: the module must keep the last good tree.
        auto tree = Build(m);
        // The new id is given to no node. The spoilt tree is a local one, so fTree and the model
        // stay as they were and later commands go on from them.
        tree->nodes.front().children.push_back(NewNodeId());
        AccessModule* module = fLoader.Module();
        Say(std::string("bad accepted=") +
            (module && module->Publish(CheckedTree::Check(tree)) ? "1" : "0"));
        return true;
    }
    if (verb == "rename") {
        m.title = rest;
    } else if (verb == "result") {
        m.result = rest;
    } else if (verb == "select") {
        m.selected = std::atoi(rest.c_str());
    } else if (verb == "mode") {
        m.valueMode = !m.valueMode;
    } else if (verb == "focus") {
        // Cleared first, so a name that is not in the tree leaves no focus.
        m.focus = 0;
        for (const Node& node : fTree->nodes) {
            // Without a break the last match wins: "Black" is in three lists, and the third list's
            // item gets the focus.
            if (node.name == rest) m.focus = node.id;
        }
    } else if (verb == "alert") {
        m.alertOpen = true;
    } else if (verb == "dismiss") {
        m.alertOpen = false;
    } else {
        Say("unknown " + verb);
        return true;
    }
    Publish();
    Say("ok");
    return true;
}

// Publishes first, so that fTree is there before any command or request needs it. "ready" follows
// once both bus sources have been set up.
int Driver::Run() {
    Publish();
    WatchDisplay();
    // The session bus's address as libdbus finds it, as the program does.
    std::string address;
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS")) address = env;
    fBus = AccessBusWatch::Connect(address.c_str());
    Say("ready");
    std::string input;
    for (;;) {
        // Built anew each round because the bus may have gone. Standard input and the pipe keep
        // places 0 and 1; the others are told apart by their descriptor.
        std::vector<pollfd> fds = {{0, POLLIN, 0}, {fWake[0], POLLIN, 0}};
        if (fBus) fds.push_back({fBus->fd(), POLLIN, 0});
        if (fDisplay) fds.push_back({ConnectionNumber(fDisplay), POLLIN, 0});
        // Before the poll, because Xlib may already have read events into its own queue, where
        // poll can't see them. Events that wake the poll are handled here in the next round.
        if (fDisplay) DisplayEvents();
        // No time limit. A failed poll, as after a signal, starts the round again.
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        // Before the commands, so a request already waiting is in the model when the next
        // command's tree is built.
        if (fds[1].revents) TakeRequests();
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            if (fBus && fds[i].fd == fBus->fd()) {
                // Kept for comparison, since a read need not concern the address; the loader is
                // told only of a change.
                const std::string before = fBus->AccessAddress();
                if (fBus->Read()) {
                    if (fBus->AccessAddress() != before) {
                        const std::string usable = UsableBus(fBus->AccessAddress());
                        fLoader.SetAnnounced(AccessLoader::Source::kSessionBus, !usable.empty(),
                                             usable);
                    }
                } else {
                    // Ends the watch. The next round leaves its descriptor out, and the check of
                    // fBus above guards the rest of this one.
                    fBus.reset();
                }
            }
        }
        if (fds[0].revents) {
            char buffer[512];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;  // the test went away
            // A read may end inside a line. After "mode\nsel" the first command runs and "sel"
            // waits for the rest.
            input.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                // Whatever was read after "quit" is dropped.
                if (!Command(line)) {
                    fLoader.ShutDown();
                    Say("bye");
                    return 0;
                }
            }
        }
    }
    fLoader.ShutDown();
    return 0;
}

}  // namespace

int main() {
    Driver driver;
    return driver.Run();
}
