"""The program's accessibility tree as an AT-SPI client sees it: names, roles, states,
relations, extents, text, actions, selection and events, and conversions done through the
tree alone. Runs inside run_with_a11y.sh on Debian's /usr/bin/python3.

Usage: test_tree.py QUORELL [--shard K/N] [unittest arguments, e.g. -k Lists]
--shard K/N runs the K-th of N shares of the test classes (by name, every N-th from the K-th),
so that N runs, each in a world of its own, cover every class once side by side.
"""

import faulthandler
import os
import signal
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no compiled copy of the client left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as a  # noqa: E402
import build_texts  # noqa: E402
from atspi_client import GLib, pyatspi  # noqa: E402

QUORELL = None  # the program under test, from the command line

# The titles and the alerts' messages as the build wrote them from the program's texts (set in
# main, with the program).
TITLE = VALUE_TITLE = COLOUR_TITLE = HELP_TEXT = None
ALERTS = []  # (shortcut, title, message, its one button)

BAND1 = ["Brown", "Red", "Orange", "Yellow", "Green", "Blue", "Violet", "Grey", "White"]
BAND2 = ["Black"] + BAND1
BAND3 = BAND2 + ["Gold", "Silver"]
BAND4 = ["Brown", "Red", "Orange", "Yellow", "Gold", "Silver", "No Colour"]
TENS = [str(i) for i in range(1, 10)]
ONES = [str(i) for i in range(10)]
EXPONENT = [str(i) for i in range(-2, 10)]
TOLERANCE = ["1", "2", "3", "4", "5", "10", "20"]
COLOUR_LISTS = [("Band 1", BAND1), ("Band 2", BAND2), ("Band 3", BAND3), ("Band 4", BAND4)]
VALUE_LISTS = [("Tens", TENS), ("Ones", ONES), ("x 10^", EXPONENT), ("Tolerance", TOLERANCE)]

# The panel's children in the order the window adds them; "list" stands for a list or a scroll
# pane around one.
COLOUR_PANEL = [("label", "Band 1"), ("label", "Band 2"), ("label", "Band 3"),
                ("label", "Band 4"), ("list", "Band 1"), ("list", "Band 2"), ("list", "Band 3"),
                ("list", "Band 4"), ("label", "Resistance:"), ("label", "N/A"),
                ("label", "Tolerance:"), ("label", "N/A"), ("push button", "Convert"),
                ("push button", "Clear"), ("radio button", "Actual value"),
                ("radio button", "Preferred value")]
VALUE_PANEL = [("label", "Tens"), ("label", "Ones"), ("list", "Tens"), ("list", "Ones"),
               ("label", "x 10^"), ("list", "x 10^"), ("label", "Tolerance"),
               ("list", "Tolerance"), ("push button", "Convert"), ("push button", "Clear"),
               ("label", "Band 1:"), ("label", "Band 2:"), ("label", "Band 3:"),
               ("label", "Band 4:"), ("label", "N/A"), ("label", "N/A"), ("label", "N/A"),
               ("label", "N/A"), ("radio button", "Actual value"),
               ("radio button", "Preferred value")]

MENUS = {
    "Quorell": [("menu item", "Colours to Value", "Ctrl+V"),
                ("menu item", "Value to Colours", "Ctrl+C"), ("separator", "", None),
                ("menu item", "Quit", "Ctrl+Q")],
    "Help": [("menu item", "Using Quorell", "Ctrl+U"), ("menu item", "About Quorell", "Ctrl+A")],
}


def take_texts(texts):
    global TITLE, VALUE_TITLE, COLOUR_TITLE, ALERTS, HELP_TEXT
    TITLE, VALUE_TITLE, COLOUR_TITLE = texts["title"], texts["value_title"], texts["colour_title"]
    HELP_TEXT = texts["help"]
    ALERTS = [("ctrl+u", "Using Quorell", texts["help"], "OK, i understand."),
              ("ctrl+a", "About Quorell", texts["about"], "Cool.")]


class Quorell:
    """One running program and the nodes the tests use most."""

    def __init__(self, env=None):
        self.program = a.Program([QUORELL], env)
        try:
            self.wid = a.window_id(TITLE, 10)
            self.app = a.find_application("Quorell", 10)
            self.frame = a.find(self.app, "frame", timeout=5)
        except BaseException:
            alive = self.program.alive()
            self.program.stop()
            log = self.program.log().strip()
            print(f"(the program {'was running' if alive else 'had ended'}; its output: "
                  f"{log[-2000:] or 'none'})", file=sys.stderr)
            raise

    def stop(self):
        self.program.stop()

    def focus(self):
        a.focus_window(self.wid)

    def key(self, keys):
        a.xdotool("key", keys)

    def panel(self):
        """The panel: the parent of the Convert button of the mode shown."""
        return a.find(self.frame, "push button", "Convert", timeout=5).parent

    def button(self, label):
        return a.find(self.panel(), "push button", label)

    def radio(self, label):
        return a.find(self.panel(), "radio button", label)

    def label(self, text):
        return a.find(self.panel(), "label", text)

    def list(self, heading):
        return a.find(self.panel(), "list", heading)

    def result_view(self, naming_label):
        """The string view that the label naming_label ("Resistance:") is the label for."""
        label = self.label(naming_label)
        targets = a.relations(label).get("label-for", [])
        if len(targets) != 1:
            raise a.A11yError(f"'{naming_label}' labels {[a.describe(t) for t in targets]}, "
                              "expected one string view")
        return targets[0]

    def menu_item(self, item_name):
        return a.find(self.frame, "menu item", item_name)

    def to_mode(self, mode):
        """Colour or value mode through the menu item's action; waits for the new title."""
        item, title = {"colour": ("Colours to Value", COLOUR_TITLE),
                       "value": ("Value to Colours", VALUE_TITLE)}[mode]
        a.do_action(self.menu_item(item), "click")
        a.wait_until(lambda: a.name(self.frame) == title, 5, f"the title '{title}'")
        a.find(self.panel(), "list", "Band 1" if mode == "colour" else "Tens", timeout=5)

    def clear(self):
        a.do_action(self.button("Clear"), "click")
        first = "Resistance:" if a.find_all(self.panel(), "label", "Resistance:") else "Band 1:"
        view = self.result_view(first)
        a.wait_until(lambda: a.text(view) == "", 5, "an empty result after Clear")

    def answers(self):
        """The program is alive and answers a call promptly."""
        self.program.assert_alive("the request")
        started = time.monotonic()
        name = a.name(self.frame)
        if time.monotonic() - started > 2:
            raise a.A11yError(f"the frame's name took {time.monotonic() - started:.1f} s")
        return name


def unwrap_list(node):
    """A list, or the one list inside a scroll pane."""
    if a.role(node) == "scroll pane":
        lists = a.find_all(node, "list")
        if len(lists) == 1:
            return lists[0]
    return node


def panel_summary(panel):
    summary = []
    for child in a.children(panel):
        node = unwrap_list(child)
        kind = "list" if a.role(node) == "list" else a.role(node)
        summary.append((kind, a.name(node)))
    return summary


def pixels(left, top, right, bottom, scale, origin=(0, 0)):
    """A frame (both edges included) as the screen pixels the window draws it on."""
    x, y = round(left * scale), round(top * scale)
    return (origin[0] + x, origin[1] + y, round((right + 1) * scale) - x,
            round((bottom + 1) * scale) - y)


def select(lst, item_name):
    items = [a.name(c) for c in a.children(lst)]
    index = items.index(item_name)
    selection = lst.querySelection()
    if not selection.selectChild(index):
        raise a.A11yError(f"select_child({index}) on {a.describe(lst)} answered false")
    a.wait_until(lambda: selection.isChildSelected(index), 5,
                 f"'{item_name}' selected in {a.name(lst)}")


def wait_states(node, present=(), absent=(), what=None):
    """Waits until the node has every state of `present` and none of `absent`: a state reaches
    the client through its own event, which may come after the one a test waited for."""
    def right():
        now = a.states(node)
        return set(present) <= now and not (set(absent) & now)
    try:
        a.wait_until(right, 5, what or "the states")
    except a.A11yError:
        raise a.A11yError(f"{what or a.describe(node)}: expected {sorted(present)} and none of "
                          f"{sorted(absent)}; it has {sorted(a.states(node))}") from None


def click(node):
    """A real click on the middle of the node, where its extents say it is drawn."""
    x, y, w, h = a.extents(node)
    a.xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)


def is_focus_on(node=None, roles=("push button", "radio button")):
    """A predicate for EventLog.wait_for: the node (or a control of these roles) got the focus."""
    return lambda e: (e.type.startswith("object:state-changed:focused") and e.detail1 == 1
                      and (e.source == node if node is not None else e.source_role in roles))


def setUpModule():
    # Fail once, quickly, when the program shows nothing on AT-SPI, instead of once per class.
    Quorell().stop()


class Fixture(unittest.TestCase):
    env = None

    @classmethod
    def setUpClass(cls):
        cls.q = Quorell(cls.env)

    @classmethod
    def tearDownClass(cls):
        cls.q.stop()

    def setUp(self):
        self.q.focus()

    def tearDown(self):
        self.q.program.assert_alive(self.id())
        # An alert that a failed test left up would hold every later test of the class.
        self.close_alerts()

    def close_alerts(self):
        for alert in a.find_all(self.q.app, "alert"):
            for button in a.find_all(alert, "push button"):
                a.do_action(button, a.actions(button)[0][0])
        a.wait_until(lambda: not a.find_all(self.q.app, "alert"), 5, "no alert up")


class Window(Fixture):
    def test_application_and_frame(self):
        apps = [x for x in a.children(a.desktop()) if a.name(x) == "Quorell"]
        self.assertEqual(len(apps), 1, a.application_names())
        frames = [c for c in a.children(self.q.app) if a.role(c) == "frame"]
        self.assertEqual([a.name(f) for f in frames], [TITLE], a.dump(self.q.app, 1))
        self.assertEqual([a.role(c) for c in a.children(self.q.frame)], ["menu bar", "panel"])
        wait_states(self.q.frame, {"showing", "visible", "active"},
                    what="the frame after the window got the input focus")

    def test_title_follows_the_mode_with_a_name_change(self):
        # (how, the title it sets)
        cases = [(lambda: a.do_action(self.q.menu_item("Value to Colours"), "click"), VALUE_TITLE),
                 (lambda: a.do_action(self.q.menu_item("Colours to Value"), "click"), COLOUR_TITLE),
                 (lambda: self.q.key("ctrl+c"), VALUE_TITLE),
                 (lambda: self.q.key("ctrl+v"), COLOUR_TITLE)]
        for act, title in cases:
            with self.subTest(title=title), a.EventLog(
                    "object:property-change:accessible-name", "object:children-changed") as log:
                panel = self.q.panel()
                act()
                log.wait_for(lambda e: e.type == "object:property-change:accessible-name"
                             and e.source == self.q.frame and e.data_text == title,
                             what=f"a name change of the frame to '{title}'")
                self.assertEqual(a.name(self.q.frame), title)
                for kind in ("remove", "add"):
                    log.wait_for(lambda e, k=kind: e.type.startswith(f"object:children-changed:{k}")
                                 and e.source == panel, what=f"children-changed:{kind} on the panel")

    def test_only_the_controls_of_the_mode_shown_in_the_panels_order(self):
        for mode, expected, absent in (("value", VALUE_PANEL, "Band 1"),
                                       ("colour", COLOUR_PANEL, "Tens")):
            with self.subTest(mode=mode):
                self.q.to_mode(mode)
                panel = self.q.panel()
                self.assertEqual(a.role(panel), "panel")
                try:  # the panel's children-changed events may still be arriving
                    a.wait_until(lambda p=panel, e=expected: panel_summary(p) == e, 5, "")
                except a.A11yError:
                    pass
                self.assertEqual(panel_summary(panel), expected, a.dump(panel, 3))
                self.assertEqual(a.find_all(self.q.frame, "list", absent), [],
                                 "a list of the other mode is still in the tree")


class Menus(Fixture):
    def test_menus_items_and_shortcuts(self):
        bar = a.find(self.q.frame, "menu bar")
        menus = a.children(bar)
        self.assertEqual([(a.role(m), a.name(m)) for m in menus],
                         [("menu", "Quorell"), ("menu", "Help")], a.dump(bar))
        for menu in menus:
            items = a.children(menu)
            self.assertEqual([(a.role(i), a.name(i)) for i in items],
                             [(r, n) for r, n, _ in MENUS[a.name(menu)]], a.dump(menu))
            for item, (_, item_name, shortcut) in zip(items, MENUS[a.name(menu)]):
                if shortcut is None:
                    continue
                with self.subTest(item=item_name):
                    self.assertTrue(a.actions(item), f"'{item_name}' has no action")
                    self.assertEqual(a.accelerator(item), shortcut,
                                     f"'{item_name}' reports the key binding "
                                     f"{a.actions(item)[0][1]!r}; expected the accelerator of "
                                     f"{shortcut} as '<Control>x' in its third field")
                    # No mnemonic and no path: the accelerator alone, in the third field.
                    self.assertEqual(a.actions(item)[0][1], ";;<Control>" + shortcut[-1].lower())

    def test_an_open_menu_shows_its_items_and_the_highlighted_one(self):
        menu = a.find(self.q.frame, "menu", "Quorell")
        items = [i for i in a.children(menu) if a.role(i) == "menu item"]
        self.assertEqual([i for i in items if "showing" in a.states(i)], [], "a closed menu")
        title = a.name(self.q.frame)
        with a.EventLog("object:state-changed:focused") as log:
            a.xdotool("mousemove", "--window", self.q.wid, 25, 10, "click", 1)
            try:
                a.wait_until(lambda: all("showing" in a.states(i) for i in items), 5,
                             "every item of the open menu showing")
                # Opened by a click: the title is the focus, selected and expanded, and the
                # window stays active with its menu open.
                log.wait_for(lambda e: e.source == menu and e.detail1 == 1,
                             what="a focus event on the menu opened by a click")
                wait_states(menu, {"selected", "focused", "expandable", "expanded"},
                            what="the menu opened by a click")
                self.assertIn("active", a.states(self.q.frame))
                boxes = [a.extents(i) for i in items]
                frame = a.extents(self.q.frame)
                for item, (x, y, w, h) in zip(items, boxes):
                    self.assertTrue(w > 0 and h > 0 and y >= frame[1] + 20,
                                    f"'{a.name(item)}' at {(x, y, w, h)}, below the menu bar")
                self.assertEqual([b[1] for b in boxes], sorted(b[1] for b in boxes))
                # The arrow keys, then the pointer, move the highlight.
                for how, target in (("Down", items[0]), ("Down", items[1]), ("pointer", items[2])):
                    log.clear()
                    if how == "pointer":
                        x, y, w, h = a.extents(target)
                        a.xdotool("mousemove", x + w // 2, y + h // 2)
                    else:
                        self.q.key(how)
                    log.wait_for(lambda e, t=target: e.source == t and e.detail1 == 1,
                                 what=f"a focus event on '{a.name(target)}' after {how}")
                    wait_states(target, {"selected", "focused"},
                                what=f"'{a.name(target)}' highlighted after {how}")
            finally:
                self.q.key("Escape")
        a.wait_until(lambda: not any("showing" in a.states(i) for i in items), 5,
                     "the items hidden after Escape")
        wait_states(menu, {"expandable"}, {"expanded", "selected", "focused"},
                    what="the menu closed by Escape")
        self.assertEqual(a.name(self.q.frame), title, "Escape chose an item")

    def test_a_titles_click_action_opens_and_closes_its_menu(self):
        menu = a.find(self.q.frame, "menu", "Help")
        items = a.children(menu)
        for opened in (True, False):
            a.do_action(menu, "click")
            a.wait_until(lambda o=opened: ("showing" in a.states(items[0])) == o, 5,
                         f"Help {'open' if opened else 'closed'} after its title's click action")

    def test_closing_a_menu_gives_the_keyboard_back_when_the_focus_follows_the_pointer(self):
        # After a dialog closes with no window manager the input focus is on the root window,
        # and the keys go where the pointer is: the menu's grab ends with no FocusIn for the
        # window, whose control must still have the keyboard and be told as focused.
        self.q.focus()
        self.q.key("ctrl+a")
        a.focus_window(a.window_id("About Quorell", 5))
        a.find(self.q.app, "alert", "About Quorell", timeout=5)
        self.q.key("Return")
        a.wait_until(lambda: not a.find_all(self.q.app, "alert"), 5, "the alert gone")
        a.xdotool("mousemove", "--window", self.q.wid, 25, 10)
        def focused_controls():
            return a.find_all(self.q.panel(), predicate=lambda n: "focused" in a.states(n))
        a.wait_until(lambda: focused_controls() and "active" in a.states(self.q.frame), 5,
                     "a control focused and the frame active after the alert")
        control = focused_controls()[0]
        menu = a.find(self.q.frame, "menu", "Quorell")
        with a.EventLog("object:state-changed:focused") as log:
            a.xdotool("click", 1)
            wait_states(menu, {"focused", "expanded"}, what="the menu opened by a click")
            log.clear()
            self.q.key("Escape")
            log.wait_for(is_focus_on(control), what=f"a focus event on '{a.name(control)}' "
                         "after Escape closed the menu")
            wait_states(control, {"focused"}, what=f"'{a.name(control)}' after Escape")
            wait_states(self.q.frame, {"active"}, what="the frame after Escape")
        # The keyboard is really there: Tab moves on from the control.
        with a.EventLog("object:state-changed:focused") as log:
            self.q.key("Tab")
            moved = log.wait_for(is_focus_on(), what="a focus event after Tab")
            self.assertNotEqual(moved.source, control)


class Controls(Fixture):
    def setUp(self):
        super().setUp()
        self.q.to_mode("colour")
        self.q.clear()

    def test_buttons_and_radio_buttons(self):
        for label in ("Convert", "Clear"):
            self.assertIn("click", [n for n, _ in a.actions(self.q.button(label))])
        actual, preferred = self.q.radio("Actual value"), self.q.radio("Preferred value")
        for radio in (actual, preferred):
            self.assertIn("click", [n for n, _ in a.actions(radio)])
            self.assertEqual(sorted(a.name(t) for t in a.relations(radio).get("member-of", [])),
                             ["Actual value", "Preferred value"], a.describe(radio))
        # The group's members last first, as GTK gives them: a screen reader counts a radio
        # button's place in its group from that order ("1 of 2" on the first of the pair).
        self.assertEqual([a.name(t) for t in a.relations(actual).get("member-of", [])],
                         ["Preferred value", "Actual value"])
        self.assertIn("checked", a.states(actual))
        self.assertNotIn("checked", a.states(preferred))
        for on, off in ((preferred, actual), (actual, preferred)):
            with self.subTest(checked=a.name(on)), a.EventLog("object:state-changed:checked") as log:
                a.do_action(on, "click")
                log.wait_for(lambda e: e.source == on and e.detail1 == 1,
                             what=f"'{a.name(on)}' checked")
                log.wait_for(lambda e: e.source == off and e.detail1 == 0,
                             what=f"'{a.name(off)}' unchecked")
                self.assertIn("checked", a.states(on))
                self.assertNotIn("checked", a.states(off))

    def test_an_arrow_on_a_radio_button_says_what_a_click_on_the_other_one_says(self):
        actual, preferred = self.q.radio("Actual value"), self.q.radio("Preferred value")

        def said(press, on, off):
            """What a press that turns `on` on reports: (event, source, detail1) of the checked
            and focused changes, once both buttons have told theirs."""
            with a.EventLog("object:state-changed:checked",
                            "object:state-changed:focused") as log:
                press()
                log.wait_for(lambda e: e.type.startswith("object:state-changed:checked")
                             and e.source == on and e.detail1 == 1, what=f"'{a.name(on)}' checked")
                log.wait_for(lambda e: e.type.startswith("object:state-changed:checked")
                             and e.source == off and e.detail1 == 0,
                             what=f"'{a.name(off)}' unchecked")
                log.wait_for(is_focus_on(on), what=f"the focus on '{a.name(on)}'")
                wait_states(on, present=("checked", "focused"), absent=())
                wait_states(off, present=(), absent=("checked", "focused"))
                a.pump(0.3)  # lets anything still under way arrive
                return sorted((e.type, a.name(e.source), e.detail1) for e in log.events)

        # The first click also takes the focus from where it was, which the later ones do not.
        said(lambda: click(preferred), preferred, actual)
        said(lambda: click(actual), actual, preferred)
        by_click = said(lambda: click(preferred), preferred, actual)
        self.assertIn(("object:state-changed:checked", "Actual value", 0), by_click)
        said(lambda: click(actual), actual, preferred)
        self.assertEqual(said(lambda: self.q.key("Down"), preferred, actual), by_click)
        # Up from the second of the pair wraps to the first, as Down from it does.
        said(lambda: self.q.key("Up"), actual, preferred)
        said(lambda: self.q.key("Up"), preferred, actual)

    def test_result_views_are_labelled_by_their_names(self):
        for mode, names in (("colour", ["Resistance:", "Tolerance:"]),
                            ("value", ["Band 1:", "Band 2:", "Band 3:", "Band 4:"])):
            self.q.to_mode(mode)
            for naming in names:
                with self.subTest(label=naming):
                    view = self.q.result_view(naming)
                    self.assertEqual(a.role(view), "label")
                    self.assertEqual([a.name(t) for t in a.relations(view).get("labelled-by", [])],
                                     [naming])
        self.q.to_mode("colour")

    def test_string_views_give_their_text_and_announce_changes(self):
        view = self.q.result_view("Resistance:")
        with a.EventLog("object:text-changed", "object:property-change:accessible-name") as log:
            a.do_action(self.q.button("Convert"), "click")  # no list has a selection
            for kind in ("object:text-changed:insert", "object:property-change:accessible-name"):
                log.wait_for(lambda e, k=kind: e.type.startswith(k) and e.source == view,
                             what=f"{kind} on the resistance view")
            self.assertEqual((a.name(view), a.text(view)), ("ERROR", "ERROR"))
            log.clear()
            a.do_action(self.q.button("Clear"), "click")
            log.wait_for(lambda e: e.type.startswith("object:text-changed:delete")
                         and e.source == view, what="text-changed:delete after Clear")
            a.wait_until(lambda: (a.name(view), a.text(view)) == ("", ""), 5,
                         "an empty name and text after Clear")

    def test_focus_moves_raise_focus_events(self):
        order = ["Convert", "Clear", "Actual value", "Preferred value"]
        with a.EventLog("object:state-changed:focused") as log:
            seen = []
            for _ in range(5):
                log.clear()
                self.q.key("Tab")
                seen.append(a.name(log.wait_for(
                    lambda e: e.detail1 == 1 and e.source_role in ("push button", "radio button"),
                    what="a focus event after Tab").source))
            start = order.index(seen[0])
            self.assertEqual(seen, [order[(start + i) % 4] for i in range(5)])
            log.clear()
            self.q.key("shift+Tab")
            self.assertEqual(a.name(log.wait_for(lambda e: e.detail1 == 1,
                                                 what="a focus event after Shift+Tab").source),
                             seen[-2])
            log.clear()
            clear = self.q.button("Clear")
            x, y, w, h = a.extents(clear)
            a.xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)
            log.wait_for(lambda e: e.source == clear and e.detail1 == 1,
                         what="a focus event on Clear after a click on it")
            log.clear()
            convert = self.q.button("Convert")
            self.assertTrue(convert.queryComponent().grabFocus(), "Convert refused the focus")
            log.wait_for(is_focus_on(convert), what="a focus event on Convert after grab_focus")

    def test_convert_pressed_by_key_is_described_by_its_results(self):
        # A screen reader speaks the focused control's description, not the results' texts.
        for (heading, _), choice in zip(COLOUR_LISTS, ["Brown", "Black", "Red", "Gold"]):
            select(self.q.list(heading), choice)
        convert = self.q.button("Convert")
        self.assertTrue(convert.queryComponent().grabFocus())
        wait_states(convert, {"focused"}, what="Convert after grab_focus")
        self.q.key("space")
        a.wait_until(lambda: convert.description == "Resistance: 1.0 e+03 Ohms. Tolerance: 05%.", 5,
                     f"Convert's description (it is {convert.description!r})")
        self.assertEqual([a.name(t) for t in a.relations(convert).get("described-by", [])],
                         ["1.0 e+03 Ohms", "05%"])
        self.assertIn("focused", a.states(convert), "the focus left Convert")


class Lists(Fixture):
    def test_lists_items_labels_and_selection(self):
        for mode, lists in (("colour", COLOUR_LISTS), ("value", VALUE_LISTS)):
            self.q.to_mode(mode)
            self.q.clear()
            for heading, items in lists:
                with self.subTest(list=heading):
                    self.check_list(self.q.list(heading), heading, items)
        self.q.to_mode("colour")

    def check_list(self, lst, heading, items):
        self.assertEqual(a.role(lst.parent), "scroll pane", f"the parent of {heading}")
        labels = a.relations(lst).get("labelled-by", [])
        self.assertEqual([(a.role(x), a.name(x)) for x in labels], [("label", heading)])
        self.assertIn(lst, a.relations(labels[0]).get("label-for", []))
        kids = a.children(lst)
        self.assertEqual([(a.role(k), a.name(k)) for k in kids],
                         [("list item", i) for i in items], a.dump(lst, 1))
        selection = lst.querySelection()
        self.assertEqual(selection.nSelectedChildren, 0)
        last = len(items) - 1
        with a.EventLog("object:selection-changed") as log:
            for index in (last, 0):
                log.clear()
                self.assertTrue(selection.selectChild(index))
                log.wait_for(lambda e: e.source == lst, what=f"selection-changed on {heading}")
                a.wait_until(lambda: selection.nSelectedChildren == 1, 5, "one selected item")
                self.assertEqual(a.name(selection.getSelectedChild(0)), items[index])
                wait_states(kids[index], {"selected"}, what=f"'{items[index]}' selected")
                other = kids[last if index == 0 else 0]
                wait_states(other, absent={"selected"}, what=f"'{a.name(other)}' not selected")
        # No click or key takes the selection away from these lists (only Clear does), and a
        # client can do no more than a click: each way of deselecting is refused.
        for how, undo in (("deselect_selected_child", lambda: selection.deselectSelectedChild(0)),
                          ("deselect_child", lambda: selection.deselectChild(0)),
                          ("clear_selection", lambda: selection.clearSelection())):
            self.assertFalse(undo(), f"{how} answered true")
            self.assertEqual(selection.nSelectedChildren, 1, f"{how} took the selection away")
            self.assertIn("selected", a.states(kids[0]))
        a.do_action(self.q.button("Clear"), "click")
        a.wait_until(lambda: selection.nSelectedChildren == 0, 5, "no selected item after Clear")

    def test_a_list_moved_by_keys_reports_its_new_item(self):
        self.q.to_mode("colour")
        self.q.clear()
        lst = self.q.list("Band 1")
        kids = a.children(lst)
        with a.EventLog("object:selection-changed", "object:active-descendant-changed",
                        "object:state-changed:focused") as log:
            click(kids[1])  # a click on "Red" selects it and gives the list the keys
            a.wait_until(lambda: "selected" in a.states(kids[1]), 5, "Red selected by a click")
            # The list keeps the focus, as a list of GTK does, and names its current item: a
            # screen reader that moved to the item under the pointer still hears the list.
            wait_states(lst, {"focused"}, what="Band 1 after a click on an item")
            self.assertNotIn("focused", a.states(kids[1]), "the focus on the item, not the list")
            # (key, the item it selects)
            for key, index in (("Down", 2), ("Up", 1), ("End", 8), ("Home", 0)):
                with self.subTest(key=key):
                    log.clear()
                    self.q.key(key)
                    log.wait_for(lambda e: e.type.startswith("object:selection-changed")
                                 and e.source == lst, what=f"selection-changed after {key}")
                    item = kids[index]
                    log.wait_for(lambda e, i=item: (
                        e.type.startswith("object:active-descendant-changed") and e.source == lst
                        and e.any_data == i),
                        what=f"'{BAND1[index]}' reported as the list's current item after {key}")
                    wait_states(item, {"selected"}, what=f"'{BAND1[index]}' selected")
                    self.assertEqual(lst.querySelection().nSelectedChildren, 1)
                    self.assertIn("focused", a.states(lst), f"Band 1 kept the focus after {key}")


class Conversions(Fixture):
    # (bands or digits, rounding, expected results in their views' order)
    COLOUR_CASES = [
        (["Yellow", "Violet", "Orange", "Gold"], "Actual value", ["4.7 e+04 Ohms", "05%"]),
        (["Brown", "Black", "Red", "Gold"], "Actual value", ["1.0 e+03 Ohms", "05%"]),
        (["Red", "Red", "Silver", "No Colour"], "Actual value", ["2.2 e+-1 Ohms", "20%"]),
        (["White", "White", "White", "No Colour"], "Preferred value", ["1.0 e+11 Ohms", "20%"]),
        (["Brown", "Black", "Black", "Red"], "Preferred value", ["1.0 e+01 Ohms", "02%"]),
    ]
    VALUE_CASES = [
        (["4", "7", "3", "5"], "Actual value", ["Yellow", "Violet", "Orange", "Gold"]),
        (["9", "1", "3", "2"], "Preferred value", ["Brown", "Black", "Yellow", "Red"]),
        (["1", "0", "-2", "10"], "Actual value", ["Brown", "Black", "Silver", "Silver"]),
    ]

    def convert(self, mode, choices, rounding, expected):
        """Converts through the tree and waits for the expected texts; the views' texts."""
        self.q.to_mode(mode)
        self.q.clear()
        lists = COLOUR_LISTS if mode == "colour" else VALUE_LISTS
        for (heading, _), choice in zip(lists, choices):
            if choice is not None:
                select(self.q.list(heading), choice)
        radio = self.q.radio(rounding)
        a.do_action(radio, "click")
        a.wait_until(lambda: "checked" in a.states(radio), 5, f"'{rounding}' checked")
        a.do_action(self.q.button("Convert"), "click")
        names = ["Resistance:", "Tolerance:"] if mode == "colour" else \
            ["Band 1:", "Band 2:", "Band 3:", "Band 4:"]
        views = [self.q.result_view(n) for n in names]
        try:  # the views are set one after the other
            a.wait_until(lambda: [a.text(v) for v in views] == expected, 5, "")
        except a.A11yError:
            pass
        return [a.text(v) for v in views]

    def test_worked_cases_through_the_tree(self):
        for mode, cases in (("colour", self.COLOUR_CASES), ("value", self.VALUE_CASES)):
            for choices, rounding, expected in cases:
                with self.subTest(mode=mode, choices=choices, rounding=rounding):
                    self.assertEqual(self.convert(mode, choices, rounding, expected), expected)
                    # A result's name is its text.
                    names = ["Resistance:", "Tolerance:"] if mode == "colour" else \
                        ["Band 1:", "Band 2:", "Band 3:", "Band 4:"]
                    self.assertEqual([a.name(self.q.result_view(n)) for n in names], expected)

    def test_requests_sent_back_to_back_keep_their_order(self):
        # Nothing waits between the selections and Convert: each conversion must see the
        # selections sent before it, as it would after the same clicks.
        self.q.to_mode("colour")
        self.q.clear()
        lists = [self.q.list(heading) for heading, _ in COLOUR_LISTS]
        convert = self.q.button("Convert")
        view = self.q.result_view("Resistance:")
        for choices, expected in ((["Brown", "Black", "Red", "Gold"], "1.0 e+03 Ohms"),
                                  (["Yellow", "Violet", "Orange", "Gold"], "4.7 e+04 Ohms"),
                                  (["Red", "Red", "Silver", "No Colour"], "2.2 e+-1 Ohms"),
                                  (["Brown", "Black", "Red", "Gold"], "1.0 e+03 Ohms")):
            with self.subTest(choices=choices):
                for (_, items), lst, choice in zip(COLOUR_LISTS, lists, choices):
                    self.assertTrue(lst.querySelection().selectChild(items.index(choice)))
                a.do_action(convert, "click")
                a.wait_until(lambda e=expected: a.text(view) == e, 5,
                             f"'{expected}' from Convert sent right after the selections "
                             f"(the view reads '{a.text(view)}')")

    def test_a_list_without_selection_gives_error(self):
        # Only the first view says so; the others keep what they had: empty after Clear.
        for mode, choices, expected in (("colour", ["Brown", "Black", None, "Gold"], ["ERROR", ""]),
                                        ("value", ["4", None, "3", "5"], ["ERROR", "", "", ""])):
            with self.subTest(mode=mode):
                self.assertEqual(self.convert(mode, choices, "Actual value", expected), expected)
        self.q.to_mode("colour")


class Alerts(Fixture):
    def test_each_alert_as_a_node_with_its_text_and_button(self):
        for shortcut, title, message, button_label in ALERTS:
            with self.subTest(alert=title):
                self.q.focus()
                self.q.key(shortcut)
                alert = a.find(self.q.app, "alert", title, timeout=5)
                try:
                    self.assertIn(alert, a.children(self.q.app), "the alert is a window of its own")
                    def texts():
                        return [(a.name(x), a.text(x)) for x in a.find_all(alert, "label")]
                    try:
                        a.wait_until(lambda: (message, message) in texts(), 5, "")
                    except a.A11yError:
                        pass
                    self.assertIn((message, message), texts(), a.dump(alert))
                    buttons = a.find_all(alert, "push button")
                    self.assertEqual([a.name(b) for b in buttons], [button_label])
                    # Its one button is the one Enter presses.
                    self.assertIn("is-default", a.states(buttons[0]), a.describe(buttons[0]))
                    self.assertTrue(a.do_action(buttons[0], a.actions(buttons[0])[0][0]))
                    a.wait_until(lambda: not a.find_all(self.q.app, "alert"), 5, "the alert gone")
                finally:  # the next alert cannot open while this one is up
                    self.close_alerts()
                # The window handles its controls again.
                self.q.to_mode("colour")
                self.q.clear()
                a.do_action(self.q.button("Convert"), "click")
                view = self.q.result_view("Resistance:")
                a.wait_until(lambda: a.text(view) == "ERROR", 5, "Convert answered after the alert")


    def test_an_alert_from_its_menu_item_holds_the_window_behind_it(self):
        self.q.to_mode("colour")
        self.q.clear()
        lst, view = self.q.list("Band 1"), self.q.result_view("Resistance:")
        a.do_action(self.q.menu_item("About Quorell"), "click")
        alert = a.find(self.q.app, "alert", "About Quorell", timeout=5)
        try:
            self.assertIn("modal", a.states(alert))
            self.assertEqual([a.name(b) for b in a.find_all(alert, "push button")], ["Cool."])
            # Behind a modal alert a click does nothing: neither does a client's request.
            self.assertFalse(lst.querySelection().selectChild(1), "a selection behind the alert")
            a.do_action(self.q.button("Convert"), "click")
        finally:
            self.close_alerts()
        self.q.answers()
        self.assertEqual(a.text(view), "", "Convert converted behind the alert")
        self.assertEqual(lst.querySelection().nSelectedChildren, 0, "selected behind the alert")
        self.assertTrue(lst.querySelection().selectChild(1), "the window answers again")
        a.wait_until(lambda: lst.querySelection().nSelectedChildren == 1, 5, "the selection")


class FirstFocus(unittest.TestCase):
    def test_the_window_getting_the_input_focus_reports_its_focused_control(self):
        a.xdotool("mousemove", 0, 0)  # the pointer gives no window the focus before the test does
        with a.EventLog("object:state-changed:focused") as log:
            q = Quorell()
            try:
                self.assertNotIn("active", a.states(q.frame), "active before the input focus")
                q.focus()
                event = log.wait_for(is_focus_on(), what="a focus event for the control that has "
                                     "the focus when the window first gets the input focus")
                self.assertEqual((event.source_role, event.source_name), ("push button", "Convert"))
                a.wait_until(lambda: "active" in a.states(q.frame), 5, "the frame active")
                self.assertNotIn("focused", a.states(q.frame), "the frame took the keyboard itself")
            finally:
                q.stop()


class Focus(Fixture):
    def setUp(self):
        super().setUp()
        self.q.to_mode("colour")

    def test_the_focus_comes_back_after_an_alert(self):
        # The alert's focused button pressed by either key that presses a button.
        for key in ("Return", "space"):
            with self.subTest(key=key):
                self.focus_back_after_an_alert_closed_by(key)

    def focus_back_after_an_alert_closed_by(self, key):
        clear = self.q.button("Clear")
        if "focused" in a.states(clear):  # from the round before: a click would move nothing
            click(self.q.button("Convert"))
            wait_states(self.q.button("Convert"), {"focused"}, what="Convert after a click")
        with a.EventLog("object:state-changed:focused") as log:
            click(clear)
            log.wait_for(is_focus_on(clear), what="a focus event on Clear after a click on it")
            self.q.key("ctrl+a")
            a.focus_window(a.window_id("About Quorell", 5))  # as a window manager would
            alert = a.find(self.q.app, "alert", "About Quorell", timeout=5)
            a.wait_until(lambda: "active" in a.states(alert) and
                         "active" not in a.states(self.q.frame), 5,
                         "the alert active and the window not, as the input focus says")
            log.wait_for(is_focus_on(a.find(alert, "push button", "Cool.")),
                         what="a focus event on the alert's button")
            log.clear()
            self.q.key(key)
            a.wait_until(lambda: not a.find_all(self.q.app, "alert"), 5, "the alert gone")
            self.q.focus()  # a window manager gives the focus back to the window
            log.wait_for(is_focus_on(clear), what="a focus event on Clear, which had the focus "
                         "before the alert")
            a.wait_until(lambda: "active" in a.states(self.q.frame), 5, "the frame active again")
            self.assertIn("focused", a.states(clear), f"events since the alert closed: {log.events}")

    def test_the_focus_stays_when_the_window_gets_the_input_focus_back(self):
        clear = self.q.button("Clear")
        click(clear)
        wait_states(clear, {"focused"}, what="Clear after a click on it")
        for away in (False, True):
            with self.subTest(away=away):
                if away:  # the input focus on another window meanwhile
                    a.focus_nowhere()
                    a.wait_until(lambda: "active" not in a.states(self.q.frame), 5,
                                 "the frame inactive with the input focus elsewhere")
                self.q.focus()
                a.wait_until(lambda: "active" in a.states(self.q.frame), 5, "the frame active")
                a.pump(0.3)
                self.assertIn("focused", a.states(clear), "Clear lost the keyboard")

    def test_a_mode_switch_gives_the_focus_to_a_control_of_the_new_mode(self):
        for mode, key in (("value", "ctrl+c"), ("colour", "ctrl+v")):
            with self.subTest(mode=mode), a.EventLog("object:state-changed:focused") as log:
                clear = self.q.button("Clear")
                click(clear)  # the control that the switch detaches
                log.wait_for(is_focus_on(clear), what="a focus event on Clear after a click")
                log.clear()
                self.q.key(key)
                event = log.wait_for(is_focus_on(), what=f"a focus event after {key}")
                panel = self.q.panel()
                a.find(panel, "list", "Tens" if mode == "value" else "Band 1", timeout=5)
                self.assertIn(event.source, a.children(panel),
                              f"'{event.source_name}' got the focus but is not in the mode shown")
                self.assertIn("focused", a.states(event.source))
                self.assertEqual(event.source_name, "Convert", "the new mode's first control")


class Keys(Fixture):
    """A screen reader hears each key before the program does, and may keep it."""

    MASKS = list(pyatspi.allModifiers())
    KINDS = (pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT)

    def listen(self, consume):
        """Registers a key listener that keeps the keys consume(event) accepts; returns what
        it heard, as (pressed, keysym) pairs."""
        heard = []

        def listener(event):
            heard.append((event.type == pyatspi.KEY_PRESSED_EVENT, event.id))
            return bool(consume(event))

        pyatspi.Registry.registerKeystrokeListener(listener, mask=self.MASKS, kind=self.KINDS,
                                                   synchronous=True, preemptive=True)
        self.addCleanup(pyatspi.Registry.deregisterKeystrokeListener, listener,
                        mask=self.MASKS, kind=self.KINDS)
        a.pump(0.3)  # the program hears of the new listener through the registry
        return heard

    def test_a_key_the_reader_keeps_never_reaches_the_program(self):
        self.q.to_mode("value")
        heard = self.listen(lambda e: e.id in (ord("v"), ord("V")))
        with a.EventLog("object:property-change:accessible-name") as log:
            self.q.key("ctrl+v")  # kept by the listener: the mode stays
            self.q.key("ctrl+u")  # passed on; keys keep their order, so it comes after Ctrl+V
            alert = a.find(self.q.app, "alert", "Using Quorell", timeout=5)
            self.assertIn((True, ord("v")), heard, "the listener did not hear Ctrl+V")
            self.assertEqual(a.name(self.q.frame), VALUE_TITLE, "a kept Ctrl+V switched the mode")
            self.assertEqual([e for e in log.events if e.data_text == COLOUR_TITLE], [])
            button = a.find(alert, "push button", "OK, i understand.")
            a.do_action(button, a.actions(button)[0][0])
            a.wait_until(lambda: not a.find_all(self.q.app, "alert"), 5, "the alert gone")

    def test_keys_a_reader_lets_through_arrive_in_order(self):
        # A reader that answers each key in time and keeps none: every key reaches the program,
        # in order, the last one deciding the mode.
        def slow(_):
            time.sleep(0.03)
            return False
        heard = self.listen(slow)
        self.q.to_mode("colour")
        a.pump(1.0)  # the mode switch's own calls drain first
        del heard[:]
        # At a pace the reader keeps up with: a key it could only have answered after the
        # program stopped waiting for it is not offered to it at all.
        # The listener answers from this process's loop: it is pumped while xdotool types.
        typing = subprocess.Popen(["xdotool", "key", "--delay", "150", "ctrl+c", "ctrl+v",
                                   "ctrl+c", "ctrl+v", "ctrl+c"], stdin=subprocess.DEVNULL)
        while typing.poll() is None:
            a.pump(0.01)
        self.assertEqual(typing.returncode, 0)
        a.wait_until(lambda: a.name(self.q.frame) == VALUE_TITLE, 5, "the last key's mode")
        a.pump(1.0)
        letters = [chr(k) for pressed, k in heard if pressed and k in (ord("c"), ord("v"))]
        self.assertEqual(letters, ["c", "v", "c", "v", "c"])

    def test_a_key_kept_too_late_reaches_the_program(self):
        # The reader would keep Ctrl+V but answers after the program stopped waiting for it (it
        # answers Ctrl itself at once, so that V is still offered in time).
        def late(event):
            if event.id not in (ord("v"), ord("V")):
                return False
            time.sleep(0.5)
            return True
        self.q.to_mode("value")
        heard = self.listen(late)
        self.q.key("ctrl+v")
        a.wait_until(lambda: a.name(self.q.frame) == COLOUR_TITLE, 10,
                     "Ctrl+V acted on although its answer came too late")
        self.assertIn((True, ord("v")), heard, "the listener did not hear Ctrl+V")
        a.pump(1.0)  # the late answers drain before the next test

    def test_a_reader_that_stops_answering_loses_its_say(self):
        # Another client keeps Ctrl+V; once it is seen to keep it, it is stopped while it listens:
        # the program must go on without its answer, and answer queries while it waits.
        script = ("import sys; sys.path.insert(0, %r)\n"
                  "import atspi_client as a\n"
                  "from atspi_client import pyatspi\n"
                  "def keep(event):\n"
                  "    return event.id in (ord('v'), ord('V'))\n"
                  "pyatspi.Registry.registerKeystrokeListener(keep, mask=list(pyatspi.allModifiers()),"
                  " kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))\n"
                  "print('listening', flush=True)\n"
                  "while True:\n"
                  "    a.pump(1)\n") % os.path.dirname(os.path.abspath(__file__))
        other = subprocess.Popen(["/usr/bin/python3", "-c", script], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            self.assertEqual(other.stdout.readline().strip(), "listening")
            self.q.to_mode("value")
            a.pump(0.3)
            self.q.key("ctrl+v")
            self.q.key("ctrl+u")
            alert = a.find(self.q.app, "alert", "Using Quorell", timeout=5)
            self.assertEqual(a.name(self.q.frame), VALUE_TITLE,
                             "the other client's listener did not keep Ctrl+V")
            button = a.find(alert, "push button", "OK, i understand.")
            a.do_action(button, a.actions(button)[0][0])
            a.wait_until(lambda: not a.find_all(self.q.app, "alert"), 5, "the alert gone")
            self.q.focus()
            os.kill(other.pid, signal.SIGSTOP)
            self.q.key("ctrl+v")
            self.q.answers()
            a.wait_until(lambda: a.name(self.q.frame) == COLOUR_TITLE, 10,
                         "Ctrl+V acted on although the listener that would keep it is stopped")
        finally:
            other.kill()
            os.kill(other.pid, signal.SIGCONT)
            other.wait()
            other.stdout.close()


class Extents(Fixture):
    scale = 1
    line = 13  # a list's line in pixels at this scale

    def test_extents_match_what_is_drawn(self):
        s = self.scale
        origin = (round(100 * s), round(100 * s))
        self.q.to_mode("colour")
        frame = a.extents(self.q.frame)
        self.assertEqual(frame, origin + pixels(0, 0, 310, 250, s)[2:], "the frame")
        convert = a.extents(self.q.button("Convert"))
        expected = pixels(10, 190, 70, 210, s, origin)
        self.assertEqual(convert[:3], expected[:3], "Convert")
        self.assertGreaterEqual(convert[3], expected[3], "Convert may grow for its label")
        band1 = self.q.list("Band 1")
        self.assertEqual(a.extents(band1), pixels(10, 40, 50, 120, s, origin),
                         "band 1's list: its own frame, where its lines are drawn")
        pane = band1.parent
        if a.role(pane) == "scroll pane":  # around the list: its border and its scroll bar
            x, y, w, h = a.extents(pane)
            lx, ly, lw, lh = a.extents(band1)
            self.assertTrue(x < lx and y < ly and x + w > lx + lw and y + h > ly + lh,
                            f"the scroll pane at {(x, y, w, h)} around the list at "
                            f"{(lx, ly, lw, lh)}")
        first = a.extents(a.children(band1)[0])
        self.assertEqual((first[1], first[3]), (origin[1] + round(40 * s), self.line),
                         "band 1's first line")
        # Window coordinates are the same boxes less the window's origin.
        self.assertEqual(a.extents(band1, pyatspi.WINDOW_COORDS), pixels(10, 40, 50, 120, s))


    def test_texts_read_by_the_lines_they_are_drawn_in(self):
        s = self.scale
        desktop = pyatspi.DESKTOP_COORDS
        # A label: one line, its characters side by side from its left edge, inside its box.
        self.q.to_mode("colour")
        label = self.q.label("Resistance:")
        text = label.queryText()
        x, y, w, h = a.extents(label)
        boxes = [text.getCharacterExtents(i, desktop) for i in range(text.characterCount)]
        self.assertEqual(boxes[0][0], x, "the first character at the label's left edge")
        for before, after in zip(boxes, boxes[1:]):
            self.assertEqual((after[0], after[1]), (before[0] + before[2], before[1]),
                             "characters side by side on one line")
        self.assertTrue(y <= boxes[0][1] and boxes[0][1] + boxes[0][3] <= y + h, boxes[0])
        self.assertEqual(text.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_LINE_START),
                         ("Resistance:", 0, 11))
        # The help alert, line by line as it is drawn: at its line breaks and where it wraps.
        self.q.key("ctrl+u")
        alert = a.find(self.q.app, "alert", "Using Quorell", timeout=5)
        try:
            view = a.wait_until(lambda: [v for v in a.find_all(alert, "label")
                                         if a.text(v) == HELP_TEXT], 5, "the help text")[0]
            text = view.queryText()
            lines, offset = [], 0
            while offset < text.characterCount:
                line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
                self.assertEqual(start, offset, f"line {len(lines)} starts where the last ended")
                self.assertGreater(end, start)
                lines.append(line)
                offset = end
            self.assertEqual("".join(lines), HELP_TEXT)
            self.assertGreater(len(lines), HELP_TEXT.count("\n"), "long lines wrap: " +
                               repr(lines))
            self.assertEqual(lines[0], "Colour-code to value:\n")
            self.assertIn("\n", lines, "the empty line between the two parts")
            # Each line one pitch below the last, from the alert's text box down.
            tops = [text.getCharacterExtents(sum(map(len, lines[:i])), desktop)[1]
                    for i in range(len(lines))]
            pitch = tops[1] - tops[0]
            self.assertTrue(10 * s <= pitch <= 22 * s, f"a line's height {pitch}")
            self.assertEqual(tops, [tops[0] + i * pitch for i in range(len(lines))])
            starts = [sum(map(len, lines[:i])) for i in range(len(lines) + 1)]
            for i, line in enumerate(lines):  # a reader's zones: each line's own box
                box = text.getRangeExtents(starts[i], starts[i + 1], desktop)
                self.assertEqual((box[1], box[3]), (tops[i], pitch), f"line {i} {line!r}: {box}")
            self.assertLessEqual(a.extents(view)[1], tops[0])
            # Next and previous lines, words and sentences.
            self.assertEqual(text.getTextAfterOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)[0],
                             lines[1])
            self.assertEqual(text.getTextBeforeOffset(len(lines[0]) + 2,
                                                      pyatspi.TEXT_BOUNDARY_LINE_START)[0],
                             lines[0])
            self.assertEqual(text.getTextAtOffset(2, pyatspi.TEXT_BOUNDARY_WORD_START)[0],
                             "Colour-code ")
            self.assertEqual(text.getTextAfterOffset(0, pyatspi.TEXT_BOUNDARY_SENTENCE_START)[0],
                             "You must select four valid colours from the specified list, and "
                             "select one of the radio buttons.\n")
        finally:
            self.close_alerts()


class ExtentsAtScale2(Extents):
    env = {"FLTK_SCALING_FACTOR": "2"}
    scale = 2
    line = 24


class BadRequests(Fixture):
    def test_an_index_out_of_range(self):
        self.q.to_mode("colour")
        lst = self.q.list("Band 1")
        for call in (lambda: lst.getChildAtIndex(99), lambda: lst.querySelection().selectChild(99),
                     lambda: lst.querySelection().getSelectedChild(5),
                     lambda: lst.querySelection().deselectChild(-1)):
            self.assertRefused(call)
        self.q.answers()

    def test_objects_detached_by_a_mode_switch(self):
        self.q.to_mode("colour")
        self.q.clear()
        convert, lst = self.q.button("Convert"), self.q.list("Band 1")
        item = a.children(lst)[0]
        self.q.to_mode("value")
        self.assertRefused(lambda: a.do_action(convert, "click"))
        self.assertRefused(lambda: lst.querySelection().selectChild(0))
        self.assertRefused(lambda: a.do_action(item, a.actions(item)[0][0]) if a.actions(item)
                           else False)
        self.q.answers()
        self.q.to_mode("colour")
        self.assertEqual(a.text(self.q.result_view("Resistance:")), "",
                         "a detached Convert converted")
        self.assertEqual(self.q.list("Band 1").querySelection().nSelectedChildren, 0,
                         "a detached list took a selection")

    def test_calls_while_an_alert_is_up(self):
        self.q.key("ctrl+a")
        alert = a.find(self.q.app, "alert", "About Quorell", timeout=5)
        try:
            started = time.monotonic()
            for call in (lambda: a.do_action(self.q.button("Clear"), "click"),
                         lambda: self.q.list("Band 1").querySelection().selectChild(1),
                         lambda: a.text(self.q.result_view("Resistance:"))):
                try:
                    call()
                except GLib.Error as error:
                    self.assertNotIn("Timeout", error.message, "a call while the alert is up")
            self.assertLess(time.monotonic() - started, 5, "calls while the alert is up")
            self.q.answers()
        finally:
            button = a.find(alert, "push button", "Cool.")
            a.do_action(button, a.actions(button)[0][0])
        a.wait_until(lambda: not a.find_all(self.q.app, "alert"), 5, "the alert gone")
        self.q.answers()

    def test_a_client_that_vanishes_mid_call(self):
        # A second client reads the whole tree again and again; it is killed while its calls are
        # in flight, three times.
        script = ("import sys; sys.path.insert(0, %r)\n"
                  "import atspi_client as a\n"
                  "app = a.find_application('Quorell', 10)\n"
                  "print('reading', flush=True)\n"
                  "while True:\n"
                  "    for n in a.walk(app):\n"
                  "        a.describe(n)\n") % os.path.dirname(os.path.abspath(__file__))
        for _ in range(3):
            other = subprocess.Popen(["/usr/bin/python3", "-c", script], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            line = other.stdout.readline()
            self.assertEqual(line.strip(), "reading", "the second client did not start")
            time.sleep(0.5)  # not a wait for anything: it lets calls be in flight when it dies
            other.kill()
            other.wait()
            other.stdout.close()
            self.q.answers()
        self.q.to_mode("value")
        self.q.to_mode("colour")
        self.q.answers()

    def assertRefused(self, call):
        """The call gets an AT-SPI error, a false or empty answer; and the program lives."""
        try:
            result = call()
        except (GLib.Error, NotImplementedError):  # an error, or the interface is gone
            result = None
        self.assertFalse(result, "a bad request was answered as if it were good")
        self.q.program.assert_alive("a bad request")


class CountingResult(unittest.TextTestResult):
    """Counts tests, not subtests: a test with a failing case counts once as failed."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def failed_tests(self):
        names = set()
        for test, _ in self.failures + self.errors:
            case = getattr(test, "test_case", test)  # a subtest belongs to its test
            names.add(case.id() if hasattr(case, "id") else str(case))
        return len(names)


def shard(share):
    """The names of the test classes in share K of N ("K/N"), every N-th by name from the K-th:
    a class added to this file lands in one share without anyone listing it."""
    k, n = (int(x) for x in share.split("/"))
    loader = unittest.defaultTestLoader
    module = sys.modules[__name__]
    classes = sorted(name for name, value in vars(module).items()
                     if isinstance(value, type) and issubclass(value, unittest.TestCase)
                     and loader.getTestCaseNames(value))
    return classes[k - 1::n]


def main():
    global QUORELL
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    QUORELL = os.path.abspath(sys.argv.pop(1))
    take_texts(build_texts.load(QUORELL))
    if len(sys.argv) > 2 and sys.argv[1] == "--shard":
        wanted = sys.argv[2]
        del sys.argv[1:3]
        classes = shard(wanted)
        if not classes:
            print(f"tree: shard {wanted} has no test class")
            return 1
        sys.argv[1:1] = classes
    # A hung call shows where it hangs rather than only the runner's time-out.
    faulthandler.dump_traceback_later(float(os.environ.get("A11Y_TEST_DUMP_AFTER", "200")),
                                      exit=True)
    runner = unittest.TextTestRunner(verbosity=2, resultclass=CountingResult)
    result = unittest.main(exit=False, testRunner=runner).result
    print(f"tree: {result.passed} passed, {result.failed_tests()} failed")
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
