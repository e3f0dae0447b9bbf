#!/usr/bin/python3
"""The accessibility module as a screen reader meets it, without the real window: the tree
driver loads the module as the program does and publishes a hand-made tree, which an AT-SPI
client (atspi_client.py) reads back and uses. Each scenario runs in a world of its own with the
accessibility bus up (run_with_a11y.sh); what needs a bus that is missing, late or dies is in
module_test.py.

Usage: driver_test.py SCENARIO TREE-DRIVER      (inside run_with_a11y.sh, on /usr/bin/python3)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no compiled copy of the clients left in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.dirname(here)]
import atspi_client as a  # noqa: E402
import build_texts  # noqa: E402
from atspi_client import pyatspi  # noqa: E402
from tree_driver import Driver, run_scenario, start_published  # noqa: E402

TITLE = None  # the program's first title, which the driver's tree has too (from the build)


class Failure(AssertionError):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def targets(node, kind):
    return a.relations(node).get(kind, [])


def has(node, state):
    return state in a.states(node)


def scenario_shape(driver_path):
    driver, app = start_published(driver_path, a)
    check(a.role(app) == "application", "the application's role")
    check(app.get_toolkit_name() == "FLTK", "the toolkit's name: " + app.get_toolkit_name())
    check(app.childCount == 1, "one window")
    frame = app.getChildAtIndex(0)
    check(a.role(frame) == "frame" and a.name(frame) == TITLE, "the frame")
    check(has(frame, "active"), "the frame is active")
    check(frame.getIndexInParent() == 0 and a.name(frame.parent) == "Quorell", "the frame's parent")
    check([a.role(c) for c in a.children(frame)] == ["menu bar", "panel"], "the frame's children")

    bar = frame.getChildAtIndex(0)
    check([a.name(m) for m in a.children(bar)] == ["Quorell", "Help"], "the menus")
    menu = bar.getChildAtIndex(0)
    check(a.role(menu) == "menu", "a menu")
    names = [a.name(i) for i in a.children(menu)]
    check(names == ["Colours to Value", "Value to Colours", "", "Quit"], "menu items %s" % names)
    check(a.role(menu.getChildAtIndex(2)) == "separator", "the separator")
    item = menu.getChildAtIndex(1)
    check(a.actions(item) == [("click", ";;<Control>c")],
          "a menu item's one action and key binding: %s" % a.actions(item))
    check(not has(item, "showing"), "a closed menu's item is not showing")

    list_ = a.find(frame, "list", "Band 1")
    check(list_.childCount == 10, "the list Band 1 and its ten items")
    third = list_.getChildAtIndex(2)
    check(a.role(third) == "list item" and a.name(third) == "Red", "the third item")
    check(has(third, "selectable"), "items selectable")
    last = list_.getChildAtIndex(9)
    check(has(last, "visible") and not has(last, "showing"), "an item scrolled out of view")
    heading = (targets(list_, "labelled-by") or [None])[0]
    check(heading is not None and a.role(heading) == "label" and a.name(heading) == "Band 1",
          "the list is labelled by its heading")
    check(targets(heading, "label-for")[:1] == [list_], "the heading labels the list")
    check(list_.querySelection().nSelectedChildren == 0, "nothing selected yet")

    actual = a.find(frame, "radio button", "Actual value")
    preferred = a.find(frame, "radio button", "Preferred value")
    check(has(actual, "checked") and has(actual, "checkable"), "checked")
    check(not has(preferred, "checked"), "the other one is not")
    check(sorted(a.name(t) for t in targets(actual, "member-of")) ==
          ["Actual value", "Preferred value"], "the radio buttons' group")

    convert = a.find(frame, "push button", "Convert")
    for wanted in ("enabled", "sensitive", "focusable", "showing", "visible", "is-default"):
        check(has(convert, wanted), "Convert's state " + wanted)
    check(not has(convert, "focused"), "nothing has the focus yet")
    check(a.extents(convert) == (110, 290, 80, 24), "screen extents %s" % (a.extents(convert),))
    check(a.extents(convert, pyatspi.WINDOW_COORDS)[:2] == (10, 210), "window extents")
    component = convert.queryComponent()
    check(component.getLayer() == pyatspi.LAYER_WIDGET, "a widget's layer")
    at = frame.queryComponent().getAccessibleAtPoint(150, 300, pyatspi.DESKTOP_COORDS)
    check(at is not None and a.role(at) == "panel", "the frame's child at a point")
    at = at.queryComponent().getAccessibleAtPoint(150, 300, pyatspi.DESKTOP_COORDS)
    check(at is not None and a.name(at) == "Convert", "the panel's child at that point")

    label = a.find(frame, "label", "Resistance:")
    text = label.queryText()
    check(text.characterCount == 11 and a.text(label) == "Resistance:", "a label's text")
    check(text.getText(3, 6) == "ist", "part of a label's text")
    result = (targets(label, "label-for") or [None])[0]
    check(result is not None and a.text(result) == "", "the empty result")
    for node, interface in ((convert, "queryText"), (label, "queryAction"),
                            (convert, "querySelection")):
        try:
            getattr(node, interface)()
            raise Failure("%s has %s" % (a.name(node), interface))
        except NotImplementedError:
            pass

    nodes = sum(1 for _ in a.walk(frame))
    published = int(driver.status()["nodes"])
    check(nodes == published, "a walk of the frame reaches %d nodes of %d" % (nodes, published))
    driver.quit()


def scenario_events(driver_path):
    driver, app = start_published(driver_path, a)
    log = a.EventLog("object:property-change:accessible-name", "object:text-changed",
                     "object:children-changed", "object:state-changed", "object:selection-changed",
                     "object:active-descendant-changed", "window:create", "window:destroy",
                     "window:activate", "window:deactivate", "focus:", "object:bounds-changed")

    def is_(kind, source=None, d1=None, d2=None, data=None):
        return lambda e: (e.type.startswith(kind) and (source is None or e.source_name == source)
                          and (d1 is None or e.detail1 == d1) and (d2 is None or e.detail2 == d2)
                          and (data is None or e.data_text == data
                               or e.data_text.endswith(f" '{data}'")))  # an object's name

    # The application hears of a new listener through the registry, a little later: rename
    # until the first event arrives.
    def renamed():
        driver.command(f"rename {TITLE} - warming up")
        driver.command(f"rename {TITLE}")
        a.pump()
        return any(e.type == "object:property-change:accessible-name" for e in log.events)
    a.wait_until(renamed, 10, "the first event")
    log.clear()

    driver.command(f"rename {TITLE} - a resistor")
    log.take(is_("object:property-change:accessible-name", f"{TITLE} - a resistor"),
             what="the frame renamed")

    # Text: inserted whole, changed in the middle, removed whole (with the text removed).
    driver.command("result 4.7 kOhms")
    log.take(is_("object:text-changed:insert", d1=0, d2=9, data="4.7 kOhms"), what="text inserted")
    driver.command("result 4.8 kOhms")
    log.take(is_("object:text-changed:delete", d1=2, d2=1, data="7"), what="one character removed")
    log.take(is_("object:text-changed:insert", d1=2, d2=1, data="8"),
             what="one character inserted")
    driver.command("result")
    log.take(is_("object:text-changed:delete", d1=0, d2=9, data="4.8 kOhms"),
             what="the whole text removed, as it was")

    # Selection: the item's state, the list's selection and its active descendant.
    driver.command("select 3")
    log.take(is_("object:state-changed:selected", "Orange", d1=1), what="Orange selected")
    log.take(is_("object:selection-changed", "Band 1"), what="the list's selection changed")
    log.take(is_("object:active-descendant-changed", data="Orange"), what="the active descendant")
    driver.command("select 4")
    log.take(is_("object:state-changed:selected", "Orange", d1=0), what="Orange no longer selected")
    log.take(is_("object:state-changed:selected", "Yellow", d1=1), what="Yellow selected")

    # Focus moves: off one, onto the other, and the older focus event.
    driver.command("focus Convert")
    log.take(is_("object:state-changed:focused", "Convert", d1=1), what="Convert focused")
    driver.command("focus Clear")
    log.take(is_("object:state-changed:focused", "Convert", d1=0), what="Convert lost the focus")
    log.take(is_("object:state-changed:focused", "Clear", d1=1), what="Clear focused")
    check(has(a.find(app, "push button", "Clear"), "focused"), "the state set says so too")

    # A mode switch: the lists go, the value's labels come, each announced by their parent.
    panel = a.find(app, "panel")
    before = panel.childCount
    driver.command("mode")
    # By their old index, last first; the removed objects have gone by the time the event is
    # read, so only where they were is known.
    removed = [log.take(is_("object:children-changed:remove"), what="a child removed").detail1
               for _ in range(8)]
    check(removed == [7, 6, 5, 4, 3, 2, 1, 0], "the lists and headings removed: %s" % removed)
    log.take(is_("object:children-changed:add", d1=0, data="Value"),
             what="a label added, at its index")
    check(panel.childCount == before - 8 + 6, "the panel's children now: %d" % panel.childCount)
    check(not a.find_all(app, "list"), "no list left")

    # An alert: a window created and activated, the frame deactivated; then destroyed.
    driver.command("alert")
    log.take(is_("object:children-changed:add", data="About Quorell"),
             what="the application has a new window")
    log.take(is_("window:create", "About Quorell"), what="window:create")
    log.take(is_("window:deactivate", f"{TITLE} - a resistor"), what="the frame deactivated")
    log.take(is_("window:activate", "About Quorell"), what="the alert activated")
    alert = app.getChildAtIndex(1)
    check(a.role(alert) == "alert" and has(alert, "modal"), "alert")
    described = targets(alert, "described-by")
    check(described and a.text(described[0]).startswith(TITLE),
          "the alert is described by its message")
    check(alert.queryComponent().getLayer() == pyatspi.LAYER_WINDOW, "a window's layer")
    driver.command("dismiss")
    log.take(is_("window:destroy"), what="window:destroy")
    check(app.childCount == 1, "the alert is gone")
    log.close()
    driver.quit()


def scenario_requests(driver_path):
    driver, app = start_published(driver_path, a)
    convert = a.find(app, "push button", "Convert")
    check(convert.queryAction().doAction(0), "Convert's click accepted")
    driver.logged("request click Convert")
    result = targets(a.find(app, "label", "Resistance:"), "label-for")[0]
    a.wait_until(lambda: a.text(result) == "4.7 kOhms", 10, "the driver's answer")

    list_ = a.find(app, "list", "Band 1")
    selection = list_.querySelection()
    check(selection.selectChild(2), "select a child")
    driver.logged("request select Band 1 / Red")
    a.wait_until(lambda: selection.nSelectedChildren == 1, 10, "the selection")
    check(a.name(selection.getSelectedChild(0)) == "Red" and selection.isChildSelected(2), "Red")
    # A list keeps its selected item, by the contract's own check: refused before the program.
    check(not selection.deselectSelectedChild(0), "deselecting refused")
    check(not selection.clearSelection(), "clearing the selection refused")

    clear = a.find(app, "push button", "Clear")
    check(clear.queryComponent().grabFocus(), "grab the focus")
    driver.logged("request focus Clear")
    check(not any(line.startswith(("request deselect", "request clear-selection"))
                  for line in driver.log), "no deselection reached the program")
    a.wait_until(lambda: has(clear, "focused"), 10, "Clear focused")

    preferred = a.find(app, "radio button", "Preferred value")
    check(preferred.queryAction().doAction(0), "a radio button's click")
    driver.logged("request click Preferred value")
    a.wait_until(lambda: has(preferred, "checked"), 10, "checked")

    check(a.find(app, "menu item", "Quit").queryAction().doAction(0), "a menu item's click")
    driver.logged("request click Quit")

    driver.command("alert")
    ok = a.find(app, "push button", "OK", timeout=10)
    check(ok.queryAction().doAction(0), "the alert's button")
    driver.logged("request click OK")
    a.wait_until(lambda: app.childCount == 1, 10, "the alert closed")
    driver.quit()


def scenario_keys(driver_path):
    driver, app = start_published(driver_path, a)
    # atk-bridge registers its own key listener: keys are wanted as soon as the module runs.
    driver.command("key 0x61", "offered 1")  # no client listens: let through
    a.wait_until(lambda: "key 1 consumed=0" in driver.log, 10, "a key let through")
    consumed = []

    def on_key(event):
        consumed.append(event.event_string)
        return True

    pyatspi.Registry.registerKeystrokeListener(on_key, mask=pyatspi.allModifiers(),
                                               kind=(pyatspi.KEY_PRESSED_EVENT,),
                                               synchronous=True, preemptive=True)

    def offered():
        driver.command("key 0x62", "offered")
        end = time.monotonic() + 2
        while time.monotonic() < end and not consumed:
            a.pump(0.01)
        return consumed
    a.wait_until(offered, 20, "the client's key listener")
    check(consumed[0] == "b", "the key's text: %r" % consumed[0])
    a.wait_until(lambda: any(l.startswith("key ") and l.endswith("consumed=1")
                             for l in driver.log), 10, "the key consumed")
    driver.quit()


def scenario_bad_requests(driver_path):
    driver, app = start_published(driver_path, a)
    list_ = a.find(app, "list", "Band 1")
    selection = list_.querySelection()
    check(not selection.selectChild(10) and not selection.selectChild(-1), "out of range")
    check(not selection.deselectSelectedChild(0), "nothing selected to deselect")
    convert = a.find(app, "push button", "Convert")
    # atk-bridge answers DoAction with true before it calls the action (a click that opens a
    # modal alert must not hold the client up), so a refused click shows only in what follows:
    # nothing reaches the program.
    convert.queryAction().doAction(1)
    check(convert.queryAction().getName(1) == "", "no second action's name")
    check(not a.find(app, "label", "Band 1").queryComponent().grabFocus(), "a label takes no focus")
    # An object whose node has gone: the mode switch removes the lists.
    red = list_.getChildAtIndex(2)
    driver.command("mode")
    a.wait_until(lambda: not a.find_all(app, "list"), 10, "the lists gone")
    check(has(red, "defunct"), "a removed item is defunct")
    try:
        answered = selection.selectChild(2)
    except Exception:
        answered = False
    check(not answered, "a removed list selects nothing")
    try:
        red.queryAction().doAction(0)  # an item has no action, and this one is gone
    except Exception:
        pass
    try:
        red_name = red.name
    except Exception:
        red_name = ""
    check(red_name == "", "a removed item has no name now: %r" % red_name)
    # A tree that is not whole is dropped; the last good one stays.
    check(driver.command("bad", "bad") == "bad accepted=0", "a malformed tree refused")
    frame = app.getChildAtIndex(0)
    check(a.name(frame) == TITLE and frame.childCount == 2, "the last good tree stays")
    a.pump(0.2)
    requests = [l for l in driver.log if l.startswith("request ")]
    check(requests == [], "no bad request reached the driver: %s" % requests)
    driver.quit()


def scenario_bad_calls(driver_path):
    # Calls for interfaces an object does not have (a button's text, a label's selection), as a
    # hostile or careless client makes them by the thousand: each is answered with an error, and
    # the program's standard error gets no warning for them (a line that counts them at most).
    errors = os.path.join(os.environ.get("A11Y_WORLD", tempfile.gettempdir()),
                          "driver-%d.err" % os.getpid())
    with open(errors, "wb") as sink:
        driver = Driver(driver_path, iterate=a.pump, stderr=sink)
    a.wait_until(driver.loaded, 10, "the module to load")
    app = a.find_application("Quorell", 10)
    from gi.repository import Atspi
    convert = a.find(app, "push button", "Convert")
    label = a.find(app, "label", "Band 1")
    calls = [lambda: Atspi.Text.get_text(convert, 0, -1),
             lambda: Atspi.Text.get_character_count(convert),
             lambda: Atspi.Selection.get_n_selected_children(label),
             lambda: Atspi.Action.get_n_actions(label)]
    answered = []
    for _ in range(50):
        for call in calls:
            try:
                answered.append(call())
            except Exception:  # GLib.Error: the error the bus answered
                pass
    # libatspi turns the error of GetText into an empty text; the others raise.
    check(answered == [""] * 50, "every bad call answered with an error: %s" % answered[:5])
    check(convert.name == "Convert", "the module still answers good calls")
    driver.quit()
    with open(errors, "r", errors="replace") as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    os.unlink(errors)
    check(len(lines) <= 1 and not any("CRITICAL" in line for line in lines),
          "standard error after the bad calls: %d lines, the first %r" % (len(lines), lines[:1]))


def scenario_slow_reader_tree(driver_path):
    # A tree published while a slow reader decides a burst of keys is taken in after the key
    # being decided, not after the whole burst: what a client reads is never older than one
    # key's decision.
    driver, _app = start_published(driver_path, a)
    # Quick enough that the burst's next keys are still in time when the tree is taken in.
    reader = a.SlowReader(0.04, lambda: driver.command("key 0x7a", "offered"))
    try:
        a.pump(1.0)  # the first key's answer is in
        first = len(driver.transcript)
        driver.process.stdin.write(b"keys 5\nresult 4.7 kOhms\n")
        driver.process.stdin.flush()
        driver.expect_answer("offered 5")
        driver.expect_answer("ok")
        lines = driver.transcript[first:]
        ok = lines.index("ok")
        before = [line for line in lines[:ok] if line.startswith("key ")]
        check(len(before) <= 1, "keys decided before the tree was taken in: %s" % before)
        a.wait_until(lambda: sum(line.startswith("key ")
                                 for line in driver.transcript[first:]) == 5, 10,
                     "every key answered")
        driver.quit()
    finally:
        reader.close()


# Another client that walks the whole tree again and again, until it is killed.
CLIENT_LOOP = """
import sys
sys.path.insert(0, %r)
import atspi_client as a
app = a.find_application("Quorell", 10)
print("walking", flush=True)
while True:
    for node in a.walk(app):
        node.getState(); node.getRelationSet(); node.name
"""


def scenario_vanishing_client(driver_path):
    driver, app = start_published(driver_path, a)
    for round_ in range(5):
        walker = subprocess.Popen([sys.executable, "-c", CLIENT_LOOP % os.path.dirname(here)],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        check(walker.stdout.readline().strip() == b"walking", "the walking client started")
        time.sleep(0.05 + 0.07 * round_)
        walker.kill()  # in the middle of its calls
        walker.wait()
    check(driver.status()["loaded"] == "1", "the driver is still there")
    driver.command(f"rename {TITLE} - still here")
    a.wait_until(lambda: a.name(app.getChildAtIndex(0)) == f"{TITLE} - still here", 10,
                 "the module still answers")
    check(sum(1 for _ in a.walk(app)) == 1 + int(driver.status()["nodes"]),
          "a whole walk still answers")
    driver.quit()


def scenario_shut_down(driver_path):
    driver, app = start_published(driver_path, a)
    frame = app.getChildAtIndex(0)
    check(a.name(frame) == TITLE, "the frame, before")
    driver.command("shutdown")
    check(driver.status()["loaded"] == "0", "the module has ended")
    # The client is not left hanging: the application leaves the desktop, or its objects answer
    # with an error at once.
    started = time.monotonic()
    try:
        a.find_application("Quorell", 0.5)
    except a.A11yError:
        pass
    try:
        frame.name
    except Exception:
        pass
    check(time.monotonic() - started < 5, "a call after the shut-down did not hang")
    driver.command(f"rename {TITLE} - after")  # publishing after the end is harmless
    driver.quit()


def scenario_missing_module(driver_path):
    # The driver alone in a folder: no module beside it, or a file that is none.
    folder = tempfile.mkdtemp(prefix="quorell-alone-", dir=os.environ.get("A11Y_WORLD"))
    alone = os.path.join(folder, "driver")
    shutil.copy(driver_path, alone)
    for module in (None, b"not an ELF file\n"):
        if module:
            with open(os.path.join(folder, "quorell-access.so"), "wb") as f:
                f.write(module)
        driver = Driver(alone)
        driver.command(f"rename {TITLE} - alone")
        time.sleep(0.5)
        check(driver.status()["loaded"] == "0", "no module loaded")
        driver.command("mode")
        driver.quit()


SCENARIOS = {
    "Shape": scenario_shape,
    "Events": scenario_events,
    "Requests": scenario_requests,
    "Keys": scenario_keys,
    "BadRequests": scenario_bad_requests,
    "VanishingClient": scenario_vanishing_client,
    "ShutDown": scenario_shut_down,
    "MissingModule": scenario_missing_module,
    "BadCalls": scenario_bad_calls,
    "SlowReaderTree": scenario_slow_reader_tree,
}


def main():
    global TITLE
    name, driver_path = sys.argv[1:3]
    TITLE = build_texts.load(driver_path)["title"]  # the driver is in the build's tests folder
    return run_scenario(SCENARIOS, name, driver_path)


if __name__ == "__main__":
    sys.exit(main())
