#!/usr/bin/python3
"""The accessibility module as a screen reader meets it, without the real window.

Each scenario starts its own X server, session bus and (unless it is about there being none)
accessibility bus, then the tree driver, which loads the module as the program does, and reads
the driver's tree back through pyatspi. Events reach a client only while it iterates GLib's main
context: every wait below does.

Usage: module_test.py SCENARIO TREE-DRIVER PROGRAM
"""

import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_until(predicate, what, timeout=10.0, iterate=None):
    end = time.monotonic() + timeout
    while True:
        if iterate:
            iterate()
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.01)


def maps_of(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return maps.read()


class Session:
    """An X server, a session bus and, on request, the accessibility bus: this test's own."""

    def __init__(self, session_bus=True):
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="quorell-access-")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY")}
        self.env["XDG_RUNTIME_DIR"] = self.folder
        os.chmod(self.folder, 0o700)
        read, write = os.pipe()
        self.xvfb = self.spawn(["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp",
                                "-screen", "0", "1280x1024x24"], pass_fds=(write,))
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 64)
            check(chunk, "Xvfb gave no display number")
            number += chunk
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.bus = None
        if session_bus:
            self.bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                  stdout=subprocess.PIPE)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().decode().strip()
            check(self.env["DBUS_SESSION_BUS_ADDRESS"], "dbus-daemon gave no address")
        self.launcher = None

    def spawn(self, argv, **kwargs):
        kwargs.setdefault("env", self.env)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def root_bus_property(self):
        out = subprocess.run(["xprop", "-root", "AT_SPI_BUS"], env=self.env,
                             capture_output=True, text=True).stdout
        return "unix:" in out

    def start_accessibility_bus(self):
        # A new process group: ending it ends the accessibility bus's own daemon too.
        self.launcher = self.spawn([LAUNCHER, "--launch-immediately"], start_new_session=True)
        wait_until(self.root_bus_property, "AT_SPI_BUS on the root window")

    def kill_accessibility_bus(self):
        os.killpg(self.launcher.pid, signal.SIGKILL)
        self.launcher.wait()
        # Its bus may have been started apart from the group: the daemon with the a11y config.
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read().split(b"\0")
                with open("/proc/%s/environ" % pid, "rb") as f:
                    environ = f.read()
            except OSError:
                continue
            display = ("DISPLAY=" + self.env["DISPLAY"]).encode() + b"\0"
            if any(b"accessibility.conf" in part for part in cmdline) and display in environ:
                os.kill(int(pid), signal.SIGKILL)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM) if process is self.launcher \
                        else process.terminate()
                    process.wait(timeout=5)
                except (OSError, subprocess.TimeoutExpired):
                    process.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


class Driver:
    """The tree driver: commands in, one answer line each out; request and key lines as they
    come."""

    def __init__(self, session, path, env=None):
        self.process = session.spawn([path], env=env or session.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=None)
        self.lines = queue.Queue()
        self.log = []  # every line that is not an answer: requests, keys, "loaded"
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect_answer("ready")

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode().rstrip("\n")
            if line.startswith(("request ", "loaded ", "key ")):
                self.log.append(line)
            else:
                self.answers.put(line)

    def expect_answer(self, prefix, timeout=10.0, iterate=None):
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.answers.get(timeout=0.01)
            except queue.Empty:
                if iterate:
                    iterate()
                if time.monotonic() > end:
                    raise Failure("the driver did not answer " + prefix)
                continue
            check(line.startswith(prefix), "the driver answered %r, not %s" % (line, prefix))
            return line

    def command(self, line, answer="ok", iterate=None):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        return self.expect_answer(answer, iterate=iterate)

    def status(self):
        fields = self.command("status", "status").split()[1:]
        return dict(field.split("=") for field in fields)

    def logged(self, line, iterate=None, timeout=10.0):
        return wait_until(lambda: line in self.log, "the driver to log " + repr(line),
                          timeout=timeout, iterate=iterate)

    def quit(self):
        self.command("quit", "bye")
        check(self.process.wait(timeout=10) == 0, "the driver did not end cleanly")


class Client:
    """pyatspi, imported only once the session's buses are there."""

    def __init__(self, session):
        os.environ.update(session.env)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.events = []
        self.listening = []

    def iterate(self):
        while self.context.pending():
            self.context.iteration(False)

    def application(self, name="Quorell", timeout=10.0):
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == name:
                    return app
            return None
        return wait_until(find, "the application on the desktop", timeout, self.iterate)

    def listen(self, *kinds):
        def record(event):
            try:
                source = event.source.name
            except Exception:  # the object may be gone by now
                source = None
            any_data = event.any_data
            try:
                if hasattr(any_data, "getRole"):
                    any_data = any_data.name
            except Exception:  # a removed child is gone before the event is read
                any_data = None
            self.events.append((event.type, source, event.detail1, event.detail2, any_data))
        self.listener = record
        self.pyatspi.Registry.registerEventListener(record, *kinds)

    def take_event(self, matches, what, timeout=5.0):
        """Waits for an event that `matches`, and drops the events before it."""
        def found():
            for i, event in enumerate(self.events):
                if matches(*event):
                    del self.events[:i + 1]
                    return event
            return None
        try:
            return wait_until(found, what, timeout, self.iterate)
        except Failure as failure:
            raise Failure("%s; the events meanwhile: %s" % (failure, self.events[-8:]))


def find(accessible, role=None, name=None):
    """Depth first: the first node below `accessible` of that role and name."""
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        if (role is None or child.getRole() == role) and (name is None or child.name == name):
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def walk(accessible):
    count = 1
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            count += walk(child)
    return count


# ---- Scenarios ---------------------------------------------------------------------------

def with_module(session, driver_path):
    session.start_accessibility_bus()
    driver = Driver(session, driver_path)
    wait_until(lambda: any(l.startswith("loaded ") for l in driver.log), "the module to load")
    client = Client(session)
    return driver, client, client.application()


def scenario_shape(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    p = client.pyatspi
    check(app.getRole() == p.ROLE_APPLICATION, "the application's role")
    check(app.get_toolkit_name() == "FLTK", "the toolkit's name: " + app.get_toolkit_name())
    check(app.childCount == 1, "one window")
    frame = app.getChildAtIndex(0)
    check(frame.getRole() == p.ROLE_FRAME and frame.name == "Quorell 2.1", "the frame")
    check(frame.getState().contains(p.STATE_ACTIVE), "the frame is active")
    check(frame.getIndexInParent() == 0 and frame.parent.name == "Quorell", "the frame's parent")
    check([frame.getChildAtIndex(i).getRole() for i in range(frame.childCount)] ==
          [p.ROLE_MENU_BAR, p.ROLE_PANEL], "the frame's children")

    bar = frame.getChildAtIndex(0)
    check([bar.getChildAtIndex(i).name for i in range(bar.childCount)] == ["Quorell", "Help"],
          "the menus")
    menu = bar.getChildAtIndex(0)
    check(menu.getRole() == p.ROLE_MENU, "a menu")
    names = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
    check(names == ["Colours to Value", "Value to Colours", "", "Quit"], "menu items " + str(names))
    check(menu.getChildAtIndex(2).getRole() == p.ROLE_SEPARATOR, "the separator")
    item = menu.getChildAtIndex(1)
    action = item.queryAction()
    check(action.nActions == 1 and action.getName(0) == "click", "a menu item's action")
    check(action.getKeyBinding(0) == ";;<Control>c", "the key binding " + action.getKeyBinding(0))
    check(not item.getState().contains(p.STATE_SHOWING), "a closed menu's item is not showing")

    list_ = find(frame, p.ROLE_LIST, "Band 1")
    check(list_ is not None and list_.childCount == 10, "the list Band 1 and its ten items")
    check(list_.getChildAtIndex(2).getRole() == p.ROLE_LIST_ITEM and
          list_.getChildAtIndex(2).name == "Red", "the third item")
    check(list_.getChildAtIndex(2).getState().contains(p.STATE_SELECTABLE), "items selectable")
    check(list_.getChildAtIndex(9).getState().contains(p.STATE_VISIBLE) and
          not list_.getChildAtIndex(9).getState().contains(p.STATE_SHOWING),
          "an item scrolled out of view")
    relations = {r.getRelationType(): [r.getTarget(i) for i in range(r.getNTargets())]
                 for r in list_.getRelationSet()}
    heading = relations.get(p.RELATION_LABELLED_BY, [None])[0]
    check(heading is not None and heading.getRole() == p.ROLE_LABEL and heading.name == "Band 1",
          "the list is labelled by its heading")
    back = {r.getRelationType(): r.getTarget(0) for r in heading.getRelationSet()}
    check(back.get(p.RELATION_LABEL_FOR) == list_, "the heading labels the list")
    check(list_.querySelection().nSelectedChildren == 0, "nothing selected yet")

    actual = find(frame, p.ROLE_RADIO_BUTTON, "Actual value")
    preferred = find(frame, p.ROLE_RADIO_BUTTON, "Preferred value")
    state = actual.getState()
    check(state.contains(p.STATE_CHECKED) and state.contains(p.STATE_CHECKABLE), "checked")
    check(not preferred.getState().contains(p.STATE_CHECKED), "the other one is not")
    group = [r for r in actual.getRelationSet() if r.getRelationType() == p.RELATION_MEMBER_OF]
    check(group and sorted(group[0].getTarget(i).name for i in range(group[0].getNTargets())) ==
          ["Actual value", "Preferred value"], "the radio buttons' group")

    convert = find(frame, p.ROLE_PUSH_BUTTON, "Convert")
    state = convert.getState()
    for wanted in (p.STATE_ENABLED, p.STATE_SENSITIVE, p.STATE_FOCUSABLE, p.STATE_SHOWING,
                   p.STATE_VISIBLE, p.STATE_IS_DEFAULT):
        check(state.contains(wanted), "Convert's state " + str(wanted))
    check(not state.contains(p.STATE_FOCUSED), "nothing has the focus yet")
    component = convert.queryComponent()
    box = component.getExtents(p.DESKTOP_COORDS)
    check((box.x, box.y, box.width, box.height) == (110, 290, 80, 24), "screen extents %s" % box)
    box = component.getExtents(p.WINDOW_COORDS)
    check((box.x, box.y) == (10, 210), "window extents %s" % box)
    check(component.getLayer() == p.LAYER_WIDGET, "a widget's layer")
    at = frame.queryComponent().getAccessibleAtPoint(150, 300, p.DESKTOP_COORDS)
    check(at is not None and at.getRole() == p.ROLE_PANEL, "the frame's child at a point")
    at = at.queryComponent().getAccessibleAtPoint(150, 300, p.DESKTOP_COORDS)
    check(at is not None and at.name == "Convert", "the panel's child at that point")

    label = find(frame, p.ROLE_LABEL, "Resistance:")
    text = label.queryText()
    check(text.characterCount == 11 and text.getText(0, -1) == "Resistance:", "a label's text")
    check(text.getText(3, 6) == "ist", "part of a label's text")
    relations = {r.getRelationType(): r.getTarget(0) for r in label.getRelationSet()}
    result = relations.get(p.RELATION_LABEL_FOR)
    check(result is not None and result.queryText().getText(0, -1) == "", "the empty result")
    for accessible, interface in ((convert, "queryText"), (label, "queryAction"),
                                  (convert, "querySelection")):
        try:
            getattr(accessible, interface)()
            raise Failure("%s has %s" % (accessible.name, interface))
        except NotImplementedError:
            pass

    nodes = walk(frame)
    published = int(driver.status()["nodes"])
    check(nodes == published, "a walk of the frame reaches %d nodes of %d" % (nodes, published))
    driver.quit()


def scenario_events(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    p = client.pyatspi
    client.listen("object:property-change:accessible-name", "object:text-changed",
                  "object:children-changed", "object:state-changed", "object:selection-changed",
                  "object:active-descendant-changed", "window:create", "window:destroy",
                  "window:activate", "window:deactivate", "focus:", "object:bounds-changed")
    # The application hears of a new listener through the registry, a little later: rename
    # until the first event arrives.
    def renamed():
        driver.command("rename Quorell 2.1 - warming up")
        driver.command("rename Quorell 2.1")
        client.iterate()
        return any(e[0] == "object:property-change:accessible-name" for e in client.events)
    wait_until(renamed, "the first event")
    client.events.clear()

    driver.command("rename Quorell 2.1 - a resistor")
    client.take_event(lambda t, s, d1, d2, a: t == "object:property-change:accessible-name" and
                      s == "Quorell 2.1 - a resistor", "the frame renamed")

    # Text: inserted whole, changed in the middle, removed whole (with the text removed).
    driver.command("result 4.7 kOhms")
    client.take_event(lambda t, s, d1, d2, a: t == "object:text-changed:insert" and
                      (d1, d2, a) == (0, 9, "4.7 kOhms"), "text inserted")
    driver.command("result 4.8 kOhms")
    client.take_event(lambda t, s, d1, d2, a: t == "object:text-changed:delete" and
                      (d1, d2, a) == (2, 1, "7"), "one character removed")
    client.take_event(lambda t, s, d1, d2, a: t == "object:text-changed:insert" and
                      (d1, d2, a) == (2, 1, "8"), "one character inserted")
    driver.command("result")
    client.take_event(lambda t, s, d1, d2, a: t == "object:text-changed:delete" and
                      (d1, d2, a) == (0, 9, "4.8 kOhms"), "the whole text removed, as it was")

    # Selection: the item's state, the list's selection and its active descendant.
    driver.command("select 3")
    client.take_event(lambda t, s, d1, d2, a: t == "object:state-changed:selected" and
                      s == "Orange" and d1 == 1, "Orange selected")
    client.take_event(lambda t, s, d1, d2, a: t == "object:selection-changed" and s == "Band 1",
                      "the list's selection changed")
    client.take_event(lambda t, s, d1, d2, a: t == "object:active-descendant-changed" and
                      a == "Orange", "the active descendant")
    driver.command("select 4")
    client.take_event(lambda t, s, d1, d2, a: t == "object:state-changed:selected" and
                      s == "Orange" and d1 == 0, "Orange no longer selected")
    client.take_event(lambda t, s, d1, d2, a: t == "object:state-changed:selected" and
                      s == "Yellow" and d1 == 1, "Yellow selected")

    # Focus moves: off one, onto the other, and the older focus event.
    driver.command("focus Convert")
    client.take_event(lambda t, s, d1, d2, a: t == "object:state-changed:focused" and
                      s == "Convert" and d1 == 1, "Convert focused")
    driver.command("focus Clear")
    client.take_event(lambda t, s, d1, d2, a: t == "object:state-changed:focused" and
                      s == "Convert" and d1 == 0, "Convert lost the focus")
    client.take_event(lambda t, s, d1, d2, a: t == "object:state-changed:focused" and
                      s == "Clear" and d1 == 1, "Clear focused")
    check(find(app, p.ROLE_PUSH_BUTTON, "Clear").getState().contains(p.STATE_FOCUSED),
          "the state set says so too")

    # A mode switch: the lists go, the value's labels come, each announced by their parent.
    panel = find(app, p.ROLE_PANEL)
    before = panel.childCount
    driver.command("mode")
    # By their old index, last first; the removed objects have gone by the time the event is
    # read, so only where they were is known.
    removed = [client.take_event(lambda t, s, d1, d2, a: t == "object:children-changed:remove",
                                 "a child removed")[2] for _ in range(8)]
    check(removed == [7, 6, 5, 4, 3, 2, 1, 0], "the lists and headings removed: %s" % removed)
    client.take_event(lambda t, s, d1, d2, a: t == "object:children-changed:add" and
                      a == "Value" and d1 == 0, "a label added, at its index")
    check(panel.childCount == before - 8 + 6, "the panel's children now: %d" % panel.childCount)
    check(find(app, p.ROLE_LIST) is None, "no list left")

    # An alert: a window created and activated, the frame deactivated; then destroyed.
    driver.command("alert")
    client.take_event(lambda t, s, d1, d2, a: t == "object:children-changed:add" and
                      a == "About Quorell", "the application has a new window")
    client.take_event(lambda t, s, d1, d2, a: t.startswith("window:create") and
                      s == "About Quorell", "window:create")
    client.take_event(lambda t, s, d1, d2, a: t.startswith("window:deactivate") and
                      s == "Quorell 2.1 - a resistor", "the frame deactivated")
    client.take_event(lambda t, s, d1, d2, a: t.startswith("window:activate") and
                      s == "About Quorell", "the alert activated")
    alert = app.getChildAtIndex(1)
    check(alert.getRole() == p.ROLE_ALERT and alert.getState().contains(p.STATE_MODAL), "alert")
    described = {r.getRelationType(): r.getTarget(0) for r in alert.getRelationSet()}
    check(described[p.RELATION_DESCRIBED_BY].queryText().getText(0, -1).startswith("Quorell 2.1"),
          "the alert is described by its message")
    check(alert.queryComponent().getLayer() == p.LAYER_WINDOW, "a window's layer")
    driver.command("dismiss")
    client.take_event(lambda t, s, d1, d2, a: t.startswith("window:destroy"), "window:destroy")
    check(app.childCount == 1, "the alert is gone")
    driver.quit()


def scenario_requests(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    p = client.pyatspi
    it = client.iterate
    convert = find(app, p.ROLE_PUSH_BUTTON, "Convert")
    check(convert.queryAction().doAction(0), "Convert's click accepted")
    driver.logged("request click Convert", it)
    result = find(app, p.ROLE_LABEL, "Resistance:")
    result = {r.getRelationType(): r.getTarget(0) for r in result.getRelationSet()}[
        p.RELATION_LABEL_FOR]
    wait_until(lambda: result.queryText().getText(0, -1) == "4.7 kOhms", "the driver's answer",
               iterate=it)

    list_ = find(app, p.ROLE_LIST, "Band 1")
    selection = list_.querySelection()
    check(selection.selectChild(2), "select a child")
    driver.logged("request select Band 1 / Red", it)
    wait_until(lambda: selection.nSelectedChildren == 1, "the selection", iterate=it)
    check(selection.getSelectedChild(0).name == "Red" and selection.isChildSelected(2), "Red")
    # A list keeps its selected item, by the contract's own check: refused before the program.
    check(not selection.deselectSelectedChild(0), "deselecting refused")
    check(not selection.clearSelection(), "clearing the selection refused")

    clear = find(app, p.ROLE_PUSH_BUTTON, "Clear")
    check(clear.queryComponent().grabFocus(), "grab the focus")
    driver.logged("request focus Clear", it)
    check(not any(l.startswith(("request deselect", "request clear-selection"))
                  for l in driver.log), "no deselection reached the program")
    wait_until(lambda: clear.getState().contains(p.STATE_FOCUSED), "Clear focused", iterate=it)

    preferred = find(app, p.ROLE_RADIO_BUTTON, "Preferred value")
    check(preferred.queryAction().doAction(0), "a radio button's click")
    driver.logged("request click Preferred value", it)
    wait_until(lambda: preferred.getState().contains(p.STATE_CHECKED), "checked", iterate=it)

    quit_item = find(app, p.ROLE_MENU_ITEM, "Quit")
    check(quit_item.queryAction().doAction(0), "a menu item's click")
    driver.logged("request click Quit", it)

    driver.command("alert")
    ok = wait_until(lambda: find(app, p.ROLE_PUSH_BUTTON, "OK"), "the alert's button",
                    iterate=it)
    check(ok.queryAction().doAction(0), "the alert's button")
    driver.logged("request click OK", it)
    wait_until(lambda: app.childCount == 1, "the alert closed", iterate=it)
    driver.quit()


def scenario_keys(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    p = client.pyatspi
    # atk-bridge registers its own key listener: keys are wanted as soon as the module runs.
    driver.command("key 0x61", "offered 1")  # no client listens: let through
    wait_until(lambda: "key 1 consumed=0" in driver.log, "a key let through")
    consumed = []

    def on_key(event):
        consumed.append(event.event_string)
        return True

    p.Registry.registerKeystrokeListener(on_key, mask=p.allModifiers(),
                                         kind=(p.KEY_PRESSED_EVENT,), synchronous=True,
                                         preemptive=True)
    def offered():
        driver.command("key 0x62", "offered", iterate=client.iterate)
        end = time.monotonic() + 2
        while time.monotonic() < end and not consumed:
            client.iterate()
            time.sleep(0.01)
        return consumed
    wait_until(offered, "the client's key listener", timeout=20, iterate=client.iterate)
    check(consumed[0] == "b", "the key's text: %r" % consumed[0])
    wait_until(lambda: any(l.startswith("key ") and l.endswith("consumed=1") for l in driver.log),
               "the key consumed", iterate=client.iterate)
    driver.quit()


def scenario_bad_requests(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    p = client.pyatspi
    it = client.iterate
    list_ = find(app, p.ROLE_LIST, "Band 1")
    selection = list_.querySelection()
    check(not selection.selectChild(10) and not selection.selectChild(-1), "out of range")
    check(not selection.deselectSelectedChild(0), "nothing selected to deselect")
    convert = find(app, p.ROLE_PUSH_BUTTON, "Convert")
    # atk-bridge answers DoAction with true before it calls the action (a click that opens a
    # modal alert must not hold the client up), so a refused click shows only in what follows:
    # nothing reaches the program.
    convert.queryAction().doAction(1)
    check(convert.queryAction().getName(1) == "", "no second action's name")
    label = find(app, p.ROLE_LABEL, "Band 1")
    check(not label.queryComponent().grabFocus(), "a label takes no focus")
    # An object whose node has gone: the mode switch removes the lists.
    red = list_.getChildAtIndex(2)
    driver.command("mode")
    wait_until(lambda: find(app, p.ROLE_LIST) is None, "the lists gone", iterate=it)
    check(red.getState().contains(p.STATE_DEFUNCT), "a removed item is defunct")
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
    check(frame.name == "Quorell 2.1" and frame.childCount == 2, "the last good tree stays")
    time.sleep(0.2)
    client.iterate()
    requests = [l for l in driver.log if l.startswith("request ")]
    check(requests == [], "no bad request reached the driver: %s" % requests)
    driver.quit()


CLIENT_LOOP = r"""
import gi, os, sys
gi.require_version("Atspi", "2.0")
import pyatspi
desktop = pyatspi.Registry.getDesktop(0)
apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
app = [a for a in apps if a is not None and a.name == "Quorell"][0]
print("walking", flush=True)
def walk(a):
    for i in range(a.childCount):
        c = a.getChildAtIndex(i)
        c.getState(); c.getRelationSet(); c.name
        walk(c)
while True:
    walk(app)
"""


def scenario_vanishing_client(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    env = dict(session.env)
    for round_ in range(5):
        walker = subprocess.Popen([sys.executable, "-c", CLIENT_LOOP], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        check(walker.stdout.readline().strip() == b"walking", "the walking client started")
        time.sleep(0.05 + 0.07 * round_)
        walker.kill()  # in the middle of its calls
        walker.wait()
    check(driver.status()["loaded"] == "1", "the driver is still there")
    driver.command("rename Quorell 2.1 - still here")
    wait_until(lambda: app.getChildAtIndex(0).name == "Quorell 2.1 - still here",
               "the module still answers", iterate=client.iterate)
    check(walk(app) == 1 + int(driver.status()["nodes"]), "a whole walk still answers")
    driver.quit()


def scenario_shut_down(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    p = client.pyatspi
    client.listen("object:state-changed")
    frame = app.getChildAtIndex(0)
    check(frame.name == "Quorell 2.1", "the frame, before")
    driver.command("shutdown")
    check(driver.status()["loaded"] == "0", "the module has ended")
    # The client is not left hanging: the application leaves the desktop, or its objects answer
    # with an error at once.
    start = time.monotonic()
    try:
        gone = client.application(timeout=0.5) is None
    except Failure:
        gone = True
    try:
        frame.name
    except Exception:
        pass
    check(time.monotonic() - start < 5, "a call after the shut-down did not hang")
    driver.command("rename Quorell 2.1 - after")  # publishing after the end is harmless
    driver.quit()
    del gone


def scenario_bus_dies(session, driver_path, _program):
    driver, client, app = with_module(session, driver_path)
    session.kill_accessibility_bus()
    time.sleep(0.5)
    check(driver.process.poll() is None, "the driver outlived its bus")
    check(driver.status()["loaded"] == "1", "the module still runs")
    driver.command("rename Quorell 2.1 - no bus")
    driver.command("mode")
    driver.command("key 0x61", "offered")
    wait_until(lambda: "key 1 consumed=0" in driver.log, "the key let through")
    driver.quit()


def scenario_late_bus(session, driver_path, _program):
    driver = Driver(session, driver_path)
    time.sleep(0.5)
    status = driver.status()
    check((status["loaded"], status["glib"], status["atk"]) == ("0", "0", "0"),
          "nothing loaded before the bus: %s" % status)
    session.start_accessibility_bus()
    wait_until(lambda: any(l.startswith("loaded ") for l in driver.log), "the module to load")
    status = driver.status()
    check(status["glib"] == "1" and status["atk"] == "1", "the module's libraries: %s" % status)
    client = Client(session)
    app = client.application()
    check(app.getChildAtIndex(0).name == "Quorell 2.1", "the tree published before the load")
    driver.quit()


def scenario_no_bus(session, driver_path, _program):
    # A session bus without an accessibility bus, then no session bus at all.
    for env in (session.env, {k: v for k, v in session.env.items()
                              if k != "DBUS_SESSION_BUS_ADDRESS"}):
        driver = Driver(session, driver_path, env=env)
        for command in ("rename Quorell 2.1 - alone", "mode", "select 2", "alert", "dismiss"):
            driver.command(command)
        time.sleep(0.5)
        status = driver.status()
        check(status["loaded"] == "0", "no module without a bus")
        maps = maps_of(driver.process.pid)
        check("libglib" not in maps and "libatk" not in maps and "quorell-access" not in maps,
              "no GLib, ATK or module mapped")
        driver.quit()


def scenario_missing_module(session, driver_path, _program):
    # The driver alone in a folder: no module beside it, or a file that is none.
    session.start_accessibility_bus()
    folder = tempfile.mkdtemp(prefix="quorell-alone-", dir=session.folder)
    alone = os.path.join(folder, "driver")
    shutil.copy(driver_path, alone)
    for module in (None, b"not an ELF file\n"):
        if module:
            with open(os.path.join(folder, "quorell-access.so"), "wb") as f:
                f.write(module)
        driver = Driver(session, alone)
        driver.command("rename Quorell 2.1 - alone")
        time.sleep(0.5)
        check(driver.status()["loaded"] == "0", "no module loaded")
        driver.command("mode")
        driver.quit()


def scenario_program(session, _driver_path, program):
    # The real program: nothing of the module without a bus; the module, and a clean quit, with.
    process, wid = run_program(session, program)
    time.sleep(1.0)
    maps = maps_of(process.pid)
    check("libglib" not in maps and "quorell-access" not in maps, "the program alone loads none")
    # A bus that comes after the program is picked up, the tree with it.
    session.start_accessibility_bus()
    wait_until(lambda: "quorell-access" in maps_of(process.pid), "the module for a late bus")
    client = Client(session)
    wait_until(lambda: program_on_desktop(client, process.pid), "the tree for a late bus",
               iterate=client.iterate)
    close_window(session, wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly with the module loaded")

    process, wid = run_program(session, program)
    wait_until(lambda: program_on_desktop(client, process.pid), "the program's tree",
               iterate=client.iterate)
    app = program_on_desktop(client, process.pid)
    check(app.get_toolkit_name() == "FLTK", "the program on the bus")
    check(app.get_process_id() == process.pid, "the program's own process")
    close_window(session, wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly with the module loaded")


def run_program(session, program, env=None):
    process = session.spawn([program], stdout=subprocess.DEVNULL, env=env or session.env)
    return process, wait_until(lambda: find_window(session), "the program's window")


def with_program(session, program, env=None):
    session.start_accessibility_bus()
    process, wid = run_program(session, program, env)
    client = Client(session)
    app = client.application()
    wait_until(lambda: app.childCount == 1 and app.getChildAtIndex(0).childCount == 2,
               "the program's window in the tree", iterate=client.iterate)
    return process, wid, client, app


def program_on_desktop(client, pid):
    """The application of process `pid` once its window is in the tree, or None."""
    desktop = client.pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app and app.get_process_id() == pid and app.childCount == 1 and \
                    app.getChildAtIndex(0).childCount == 2:
                return app
        except Exception:  # an application that has just gone
            continue
    return None


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def relations(accessible):
    """{relation nick: [target names]}"""
    found = {}
    for relation in accessible.getRelationSet():
        found[relation.getRelationType().value_nick] = [
            relation.getTarget(i).name for i in range(relation.getNTargets())]
    return found


def label_after(panel, p, name):
    """The label that the label `name` labels: a result."""
    heading = find(panel, p.ROLE_LABEL, name)
    check(heading is not None, "the label " + name)
    for relation in heading.getRelationSet():
        if relation.getRelationType() == p.RELATION_LABEL_FOR:
            return relation.getTarget(0)
    raise Failure(name + " labels nothing")


# Each mode as a client sees it: the panel's children (role and name) in the panel's order, the
# lists' headings and item counts, the results' labels.
COLOUR_PANEL = [("label", "Band 1"), ("label", "Band 2"), ("label", "Band 3"), ("label", "Band 4"),
                ("scroll pane", ""), ("scroll pane", ""), ("scroll pane", ""), ("scroll pane", ""),
                ("label", "Resistance:"), ("label", "N/A"), ("label", "Tolerance:"),
                ("label", "N/A"), ("push button", "Convert"), ("push button", "Clear"),
                ("radio button", "Actual value"), ("radio button", "Preferred value")]
COLOUR_LISTS = {"Band 1": 9, "Band 2": 10, "Band 3": 12, "Band 4": 7}
VALUE_LISTS = {"Tens": 9, "Ones": 10, "x 10^": 12, "Tolerance": 7}
VALUE_RESULTS = ["Band 1:", "Band 2:", "Band 3:", "Band 4:"]


def check_lists(panel, p, table):
    for name, count in table.items():
        list_ = find(panel, p.ROLE_LIST, name)
        check(list_ is not None, "the list " + name)
        check(list_.parent.getRole() == p.ROLE_SCROLL_PANE, name + " in a scroll pane")
        check(list_.childCount == count, "%s has %d items" % (name, list_.childCount))
        check(relations(list_).get("labelled-by") == [name], name + " labelled by its heading")
        check(all(item.getRole() == p.ROLE_LIST_ITEM for item in children(list_)), "items")


def select(client, panel, picks):
    """Selects items by name through the tree, as a client does: {list: item}."""
    p = client.pyatspi
    for name, item in picks.items():
        list_ = find(panel, p.ROLE_LIST, name)
        index = [c.name for c in children(list_)].index(item)
        check(list_.querySelection().selectChild(index), "select %s in %s" % (item, name))


def click(accessible):
    action = accessible.queryAction()
    check(action.getName(0) == "click", "a click action on " + accessible.name)
    action.doAction(0)


def scenario_program_tree(session, _driver_path, program):
    # Both modes of the real window, driven only through the tree: shape, relations and
    # conversions against worked cases.
    process, wid, client, app = with_program(session, program)
    p = client.pyatspi
    it = client.iterate
    frame = app.getChildAtIndex(0)
    check(frame.getRole() == p.ROLE_FRAME and frame.name == "Quorell 2.1", "the frame")
    bar, panel = children(frame)
    check(bar.getRole() == p.ROLE_MENU_BAR and panel.getRole() == p.ROLE_PANEL, "bar and panel")
    check([(m.getRole(), m.name) for m in children(bar)] ==
          [(p.ROLE_MENU, "Quorell"), (p.ROLE_MENU, "Help")], "the menus")
    items = [(i.getRoleName(), i.name, i.queryAction().getKeyBinding(0) if i.name else "")
             for i in children(bar.getChildAtIndex(0))]
    check(items == [("menu item", "Colours to Value", ";;<Control>v"),
                    ("menu item", "Value to Colours", ";;<Control>c"), ("separator", "", ""),
                    ("menu item", "Quit", ";;<Control>q")], "the Quorell menu: %s" % items)
    shape = [(c.getRoleName(), c.name) for c in children(panel)]
    check(shape == COLOUR_PANEL, "the colour panel: %s" % shape)
    check_lists(panel, p, COLOUR_LISTS)
    actual, preferred = children(panel)[-2:]
    check(actual.getState().contains(p.STATE_CHECKED) and
          not preferred.getState().contains(p.STATE_CHECKED), "Actual value checked")
    # Last first, as GTK gives a group: screen readers count a button's place from that order.
    check(relations(actual).get("member-of") == ["Preferred value", "Actual value"], "one group")
    resistance = label_after(panel, p, "Resistance:")
    tolerance = label_after(panel, p, "Tolerance:")
    check(relations(resistance).get("labelled-by") == ["Resistance:"], "the result's label")

    convert = find(panel, p.ROLE_PUSH_BUTTON, "Convert")
    for rounding, bands, value, percent in [
            (actual, ("Brown", "Black", "Red", "Gold"), "1.0 e+03 Ohms", "05%"),
            (preferred, ("Brown", "Black", "Black", "Red"), "1.0 e+01 Ohms", "02%")]:
        click(rounding)
        select(client, panel, dict(zip(COLOUR_LISTS, bands)))
        # Queued behind the selections: always converts what was just selected.
        click(convert)
        wait_until(lambda: resistance.queryText().getText(0, -1) == value,
                   "the resistance %s" % value, iterate=it)
        check(resistance.name == value and tolerance.name == percent,
              "the result %s %s" % (resistance.name, tolerance.name))
        check(rounding.getState().contains(p.STATE_CHECKED), rounding.name + " checked")
        selected = [find(panel, p.ROLE_LIST, n).querySelection().getSelectedChild(0).name
                    for n in COLOUR_LISTS]
        check(tuple(selected) == bands, "the selected items %s" % selected)
    # No click takes a list's selection away: neither does a client, and it is told so.
    band1 = find(panel, p.ROLE_LIST, "Band 1").querySelection()
    check(not band1.deselectSelectedChild(0) and not band1.deselectChild(0) and
          not band1.clearSelection(), "a selection cannot be taken away")
    check(band1.nSelectedChildren == 1, "the selection stays")
    click(find(panel, p.ROLE_PUSH_BUTTON, "Clear"))
    wait_until(lambda: resistance.name == "", "the result cleared", iterate=it)

    client.listen("object:children-changed", "object:property-change:accessible-name")
    click(find(bar, p.ROLE_MENU_ITEM, "Value to Colours"))
    client.take_event(lambda kind, source, *_: kind == "object:property-change:accessible-name"
                      and source and source.startswith("Quorell"), "the new title's event")
    client.take_event(lambda kind, source, *_: kind.startswith("object:children-changed:add"),
                      "children added to the panel")
    wait_until(lambda: find(panel, p.ROLE_LIST, "Tens") is not None, "the value mode", iterate=it)
    check(find(panel, p.ROLE_LIST, "Band 1") is None, "only the mode shown")
    check_lists(panel, p, VALUE_LISTS)
    answers = [label_after(panel, p, name) for name in VALUE_RESULTS]
    for rounding, digits, bands in [
            ("Actual value", ("1", "0", "-2", "10"), ("Brown", "Black", "Silver", "Silver")),
            ("Preferred value", ("9", "1", "3", "2"), ("Brown", "Black", "Yellow", "Red"))]:
        click(find(panel, p.ROLE_RADIO_BUTTON, rounding))
        select(client, panel, dict(zip(VALUE_LISTS, digits)))
        click(find(panel, p.ROLE_PUSH_BUTTON, "Convert"))
        wait_until(lambda: tuple(a.name for a in answers) == bands,
                   "the bands %s" % (bands,), iterate=it)
    close_window(session, wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly")


def scenario_program_alert(session, _driver_path, program):
    # An alert through its menu item: a frame of its own, its text, its button; the window
    # behind it takes no request meanwhile and answers again after it closes.
    process, wid, client, app = with_program(session, program)
    p = client.pyatspi
    it = client.iterate
    frame = app.getChildAtIndex(0)
    panel = frame.getChildAtIndex(1)
    click(find(frame, p.ROLE_MENU_ITEM, "About Quorell"))
    alert = wait_until(lambda: app.childCount == 2 and app.getChildAtIndex(1), "the alert",
                       iterate=it)
    check(alert.getRole() == p.ROLE_ALERT and alert.name == "About Quorell", "the alert's role")
    check(alert.getState().contains(p.STATE_MODAL), "the alert is modal")
    text = find(alert, p.ROLE_LABEL)
    check(text is not None and "Quorell" in text.queryText().getText(0, -1), "the alert's text")
    button = find(alert, p.ROLE_PUSH_BUTTON)
    check(button is not None and button.name == "Cool.", "the alert's button")

    # Behind a modal alert a click does nothing: neither does the click action.
    list_ = find(panel, p.ROLE_LIST, "Band 1")
    check(not list_.querySelection().selectChild(1), "no selection behind the alert")
    click(find(panel, p.ROLE_PUSH_BUTTON, "Convert"))
    click(button)
    wait_until(lambda: app.childCount == 1, "the alert closed", iterate=it)
    resistance = label_after(panel, p, "Resistance:")
    check(resistance.name == "N/A", "nothing converted behind the alert: " + resistance.name)
    check(list_.querySelection().nSelectedChildren == 0, "nothing selected behind the alert")
    check(list_.querySelection().selectChild(1), "the window answers again")
    wait_until(lambda: list_.querySelection().nSelectedChildren == 1, "the selection",
               iterate=it)
    close_window(session, wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly")


def scenario_program_scale(session, _driver_path, program):
    # What is drawn where: an item's extents at scale 1, then the same at scale 2, doubled
    # around the window's origin (each edge rounds once, so within a pixel).
    sizes = []
    session.start_accessibility_bus()
    client = Client(session)
    p = client.pyatspi
    for factor in ("1", "2"):
        process, wid = run_program(session, program,
                                   dict(session.env, FLTK_SCALING_FACTOR=factor))
        app = wait_until(lambda: program_on_desktop(client, process.pid), "the program's tree",
                         iterate=client.iterate)
        frame = app.getChildAtIndex(0)
        origin = frame.queryComponent().getExtents(p.DESKTOP_COORDS)
        boxes = []
        band1 = find(frame, p.ROLE_LIST, "Band 1")
        for accessible in (band1, find(frame, p.ROLE_PUSH_BUTTON, "Convert"),
                           band1.getChildAtIndex(1)):
            e = accessible.queryComponent().getExtents(p.DESKTOP_COORDS)
            boxes.append((e.x - origin.x, e.y - origin.y, e.width, e.height))
        sizes.append(boxes)
        close_window(session, wid)
        check(process.wait(timeout=10) == 0, "the program quit cleanly")
    for one, two in zip(*sizes):
        check(all(abs(2 * a - b) <= 2 for a, b in zip(one, two)),
              "doubled at scale 2: %s and %s" % (one, two))
    # Scale 1 matches the layout: Band 1's list is its frame, (10, 40) to (50, 120) of a panel
    # at the window's origin, inside its scroll view's border and bar.
    check(sizes[0][0] == (10, 40, 41, 81), "Band 1's list is its frame: %s" % (sizes[0][0],))


def scenario_program_keys(session, _driver_path, program):
    # Keys reach a key listener first: one it consumes never reaches the program, one it answers
    # too late for reaches it anyway, and keys it lets through keep their order.
    process, wid, client, app = with_program(session, program)
    p = client.pyatspi
    frame = app.getChildAtIndex(0)
    value_mode, colour_mode = "Quorell 2.1 - Value to colour-code", "Quorell 2.1 - Colour-code to value"

    def press(*keys):
        xdotool = subprocess.Popen(["xdotool", "key", "--window", wid] + list(keys),
                                   env=session.env, stderr=subprocess.DEVNULL)
        wait_until(lambda: xdotool.poll() is not None, "xdotool", iterate=client.iterate)

    def settle(seconds=0.5):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            client.iterate()
            time.sleep(0.01)

    def title_is(title):
        return wait_until(lambda: frame.name == title, "the title " + title, iterate=client.iterate)

    press("ctrl+c")  # nobody listens for keys yet
    title_is(value_mode)

    seen = []
    behaviour = {"consume": False, "delay": 0.0}

    letters = {ord("c"): "c", ord("v"): "v"}  # Ctrl and a letter types a control character

    def on_key(event):
        seen.append(letters.get(event.id, event.event_string))
        time.sleep(behaviour["delay"])
        return behaviour["consume"] and event.id == ord("v")

    p.Registry.registerKeystrokeListener(on_key, mask=p.allModifiers(),
                                         kind=(p.KEY_PRESSED_EVENT,), synchronous=True,
                                         preemptive=True)
    behaviour["consume"] = True
    # Registering takes the registry a while: until then keys pass unseen.
    wait_until(lambda: (press("ctrl+v"), settle(0.2), "v" in seen)[-1],
               "the listener to see Ctrl+V", timeout=20, iterate=client.iterate)
    settle()
    check(frame.name == value_mode, "a consumed Ctrl+V reached the program: " + frame.name)

    # Answered after the limit: the program has it anyway.
    behaviour["delay"] = 0.5
    press("ctrl+v")
    title_is(colour_mode)

    # In time and not consumed: every key arrives, in order, the last one deciding the mode.
    behaviour.update(consume=False, delay=0.03)
    settle(1.0)  # the late answer's own calls drain first
    del seen[:]
    press("ctrl+c", "ctrl+v", "ctrl+c", "ctrl+v", "ctrl+c")
    settle(1.0)
    letters_seen = [k for k in seen if k in ("c", "v")]
    check(letters_seen == ["c", "v", "c", "v", "c"], "the listener saw each key: %s" % seen)
    title_is(value_mode)
    close_window(session, wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly")


def scenario_program_focus(session, _driver_path, program):
    # Real clicks and keys move the focus, and a client hears where it went: a clicked list's
    # item, the item the arrow keys select, Tab to the buttons, an alert's button and back.
    process, wid, client, app = with_program(session, program)
    p = client.pyatspi
    frame = app.getChildAtIndex(0)
    client.listen("object:state-changed:focused", "object:selection-changed",
                  "object:active-descendant-changed")

    def xdotool(*args):
        tool = subprocess.Popen(["xdotool"] + list(args), env=session.env,
                                stderr=subprocess.DEVNULL)
        wait_until(lambda: tool.poll() is not None, "xdotool", iterate=client.iterate)

    def focused(name, role=None):
        def matches(kind, source, detail1, *_):
            return kind == "object:state-changed:focused" and detail1 == 1 and source == name
        client.take_event(matches, "the focus on %r" % name)
        holder = find(app, role, name) if role else None
        if holder is not None:
            check(holder.getState().contains(p.STATE_FOCUSED), name + " is focused")

    # The window's active state follows the X input focus.
    check(not frame.getState().contains(p.STATE_ACTIVE), "not active before it has the focus")
    xdotool("windowfocus", "--sync", wid)
    wait_until(lambda: frame.getState().contains(p.STATE_ACTIVE), "the frame active",
               iterate=client.iterate)
    # With the input focus the window gives the keyboard to its first control, not to itself.
    wait_until(lambda: find(frame, p.ROLE_PUSH_BUTTON, "Convert").getState().contains(
        p.STATE_FOCUSED), "Convert focused with the window", iterate=client.iterate)
    check(not frame.getState().contains(p.STATE_FOCUSED), "the frame itself is not focused")
    origin = frame.queryComponent().getExtents(p.DESKTOP_COORDS)
    band1 = find(frame, p.ROLE_LIST, "Band 1")
    brown = band1.getChildAtIndex(0).queryComponent().getExtents(p.DESKTOP_COORDS)
    xdotool("mousemove", "--window", wid, str(brown.x - origin.x + 5),
            str(brown.y - origin.y + brown.height // 2), "click", "1")
    # By its state: the bridge may not know of the listener yet, and send no event for this.
    # The list keeps the focus, as a list of GTK does, and its item is selected: a screen
    # reader that moved to the item under the pointer then still hears the list's focus.
    brown_item = band1.getChildAtIndex(0)
    wait_until(lambda: band1.getState().contains(p.STATE_FOCUSED) and
               brown_item.getState().contains(p.STATE_SELECTED), "Band 1 focused, Brown selected",
               iterate=client.iterate)
    check(not brown_item.getState().contains(p.STATE_FOCUSED), "the focus on the list itself")
    for key, item in (("Down", "Red"), ("Down", "Orange"), ("End", "White"), ("Home", "Brown")):
        xdotool("key", "--window", wid, key)
        # The selection changes, then the list names its new current item.
        client.take_event(lambda kind, source, *_: kind == "object:selection-changed" and
                          source == "Band 1", "the selection-changed of Band 1")
        client.take_event(lambda kind, source, d1, d2, data, i=item:
                          kind == "object:active-descendant-changed" and source == "Band 1" and
                          data == i, "Band 1's current item " + item)
        check(band1.querySelection().getSelectedChild(0).name == item, "selected " + item)
        check(band1.getState().contains(p.STATE_FOCUSED), "Band 1 keeps the focus")

    # A list keeps the keys: Tab from a button moves among buttons and radio buttons.
    convert = find(frame, p.ROLE_PUSH_BUTTON, "Convert")
    check(convert.queryComponent().grabFocus(), "Convert takes the focus")
    focused("Convert", p.ROLE_PUSH_BUTTON)
    # Pressed with the focus on it, Convert is described by what it changed, and by the
    # results: a screen reader speaks that of the focused control, and not the results' texts.
    # Each result with the heading that names it; before the first conversion, none.
    check(convert.description == "", "no result before there is one: " + convert.description)
    select(client, frame, dict(zip(COLOUR_LISTS, ("Brown", "Black", "Red", "Gold"))))
    xdotool("key", "--window", wid, "space")
    wait_until(lambda: convert.description == "Resistance: 1.0 e+03 Ohms. Tolerance: 05%.",
               "Convert's description", iterate=client.iterate)
    check(relations(convert).get("described-by") == ["1.0 e+03 Ohms", "05%"], "described by")
    check(convert.getState().contains(p.STATE_FOCUSED), "the focus stays on Convert")
    xdotool("key", "--window", wid, "Tab")
    focused("Clear", p.ROLE_PUSH_BUTTON)
    # Cleared, the results are gone from what every button says.
    xdotool("key", "--window", wid, "space")
    wait_until(lambda: convert.description == "", "Convert's description gone after Clear",
               iterate=client.iterate)
    clear = find(frame, p.ROLE_PUSH_BUTTON, "Clear")
    check(clear.description == "", "Clear describes no result: " + clear.description)

    xdotool("key", "--window", wid, "ctrl+a")
    alert = wait_until(lambda: app.childCount == 2 and app.getChildAtIndex(1), "the alert",
                       iterate=client.iterate)
    check(alert.name == "About Quorell", "the about alert")
    focused("Cool.")
    alert_window = wait_until(lambda: subprocess.run(
        ["xdotool", "search", "--name", "^About Quorell$"], env=session.env,
        capture_output=True, text=True).stdout.split(), "the alert's window")[0]
    xdotool("key", "--window", alert_window, "space")  # presses the button with the focus
    wait_until(lambda: app.childCount == 1, "the alert closed", iterate=client.iterate)
    focused("Clear", p.ROLE_PUSH_BUTTON)  # back where it was before the alert
    # And there it stays when the window gets the input focus back, as a window manager gives
    # it once the alert is gone; so too after the focus was on another window meanwhile.
    clear = find(frame, p.ROLE_PUSH_BUTTON, "Clear")
    for away in (False, True):
        if away:
            focus_nowhere(session)
            wait_until(lambda: not frame.getState().contains(p.STATE_ACTIVE), "the focus away",
                       iterate=client.iterate)
        xdotool("windowfocus", "--sync", wid)
        wait_until(lambda: frame.getState().contains(p.STATE_ACTIVE), "the focus back",
                   iterate=client.iterate)
        end = time.monotonic() + 0.3
        while time.monotonic() < end:
            client.iterate()
            time.sleep(0.01)
        check(clear.getState().contains(p.STATE_FOCUSED), "Clear keeps the keyboard")
    # The mode switch detaches Clear: the first control of the new mode takes the keyboard.
    xdotool("key", "--window", wid, "ctrl+c")
    wait_until(lambda: find(frame, p.ROLE_LIST, "Tens") is not None, "the value mode",
               iterate=client.iterate)
    focused("Convert", p.ROLE_PUSH_BUTTON)
    convert2 = find(frame, p.ROLE_PUSH_BUTTON, "Convert")
    check(convert2.getState().contains(p.STATE_FOCUSED) and convert2 != convert,
          "the value mode's Convert has the keyboard")
    close_window(session, wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly")


def scenario_program_menus(session, _driver_path, program):
    # An open menu as a screen reader follows it: a real click on a title, the arrow keys over
    # its items (each highlighted item showing, selected and focused, where it is drawn), Escape
    # back to the control that had the focus; then the title's own click action.
    process, wid, client, app = with_program(session, program)
    p = client.pyatspi
    frame = app.getChildAtIndex(0)
    bar = frame.getChildAtIndex(0)
    menu = bar.getChildAtIndex(0)
    client.listen("object:state-changed:focused")

    def xdotool(*args):
        tool = subprocess.Popen(["xdotool"] + list(args), env=session.env,
                                stderr=subprocess.DEVNULL)
        wait_until(lambda: tool.poll() is not None, "xdotool", iterate=client.iterate)

    def focused(name):
        client.take_event(lambda kind, source, detail1, *_: kind.endswith("focused") and
                          detail1 == 1 and source == name, "the focus on %r" % name)

    # The input focus on the window, as a window manager gives it: without one the X focus
    # follows the pointer, and a menu's grab may leave it on nothing when it ends.
    xdotool("windowfocus", "--sync", wid)
    convert = find(frame, p.ROLE_PUSH_BUTTON, "Convert")
    # The window gives the keyboard to its first control. By its state: the bridge may not know
    # of the listener yet, and send no event for this.
    wait_until(lambda: convert.getState().contains(p.STATE_FOCUSED), "Convert focused",
               iterate=client.iterate)
    items = children(menu)
    check(not any(i.getState().contains(p.STATE_SHOWING) for i in items), "a closed menu")
    origin = frame.queryComponent().getExtents(p.DESKTOP_COORDS)
    title = menu.queryComponent().getExtents(p.DESKTOP_COORDS)
    check(title.width > 0 and title.height > 0, "the title's place")
    xdotool("mousemove", "--window", wid, str(title.x - origin.x + title.width // 2),
            str(title.y - origin.y + title.height // 2), "click", "1")
    focused("Quorell")
    wait_until(lambda: items[0].getState().contains(p.STATE_SHOWING), "the items showing",
               iterate=client.iterate)
    first = items[0].queryComponent().getExtents(p.DESKTOP_COORDS)
    check(first.y >= title.y + title.height - 1 and first.height > 0, "an item below its title")
    for name in ("Colours to Value", "Value to Colours"):
        xdotool("key", "Down")  # the open menu has the keyboard
        focused(name)
        item = find(menu, p.ROLE_MENU_ITEM, name)
        check(item.getState().contains(p.STATE_SELECTED), name + " highlighted")
    # The pointer moves the highlight as the keys do: a move alone brings the tree up to date.
    # Within the pull-down, from item to item, only pointer moves arrive.
    for index, name in ((0, "Colours to Value"), (1, "Value to Colours")):
        box = items[index].queryComponent().getExtents(p.DESKTOP_COORDS)
        xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
        focused(name)
        check(items[index].getState().contains(p.STATE_SELECTED), name + " under the pointer")
    xdotool("key", "Escape")
    focused("Convert")
    check(not items[0].getState().contains(p.STATE_SHOWING), "closed again")
    check(frame.name == "Quorell 2.1", "nothing chosen")

    click(find(bar, p.ROLE_MENU, "Help"))  # the title's action opens it
    help_items = children(find(bar, p.ROLE_MENU, "Help"))
    wait_until(lambda: help_items[0].getState().contains(p.STATE_SHOWING), "Help open",
               iterate=client.iterate)
    click(find(bar, p.ROLE_MENU, "Help"))  # and closes it
    wait_until(lambda: not help_items[0].getState().contains(p.STATE_SHOWING), "Help closed",
               iterate=client.iterate)
    close_window(session, wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly")


def find_window(session):
    # No window manager here: a top-level window of the program's class.
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=session.env,
                          capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"quorell"' in line.lower() or "Quorell" in line:
            return line.split()[0]
    return None


def focus_nowhere(session):
    """The X input focus on no window, as when another program's window takes it."""
    import ctypes
    import ctypes.util
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    display = x.XOpenDisplay(session.env["DISPLAY"].encode())
    check(display, "cannot open the display")
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x.XSetInputFocus(display, 0, 0, 0)  # None, RevertToNone, CurrentTime
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSync(display, 0)
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay(display)


def close_window(session, wid):
    import ctypes
    import ctypes.util
    # WM_DELETE_WINDOW, as a window manager's close button sends it.
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    display = x.XOpenDisplay(session.env["DISPLAY"].encode())
    check(display, "cannot open the display")

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(wid, 16)
    event.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XSendEvent(display, event.window, 0, 0, ctypes.byref(event))
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSync(display, 0)
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay(display)


SCENARIOS = {
    "Shape": scenario_shape,
    "Events": scenario_events,
    "Requests": scenario_requests,
    "Keys": scenario_keys,
    "BadRequests": scenario_bad_requests,
    "VanishingClient": scenario_vanishing_client,
    "ShutDown": scenario_shut_down,
    "BusDies": scenario_bus_dies,
    "LateBus": scenario_late_bus,
    "NoBus": scenario_no_bus,
    "MissingModule": scenario_missing_module,
    "Program": scenario_program,
    "ProgramTree": scenario_program_tree,
    "ProgramAlert": scenario_program_alert,
    "ProgramScale": scenario_program_scale,
    "ProgramKeys": scenario_program_keys,
    "ProgramFocus": scenario_program_focus,
    "ProgramMenus": scenario_program_menus,
}


def main():
    name, driver_path, program = sys.argv[1:4]
    for tool in ("Xvfb", "dbus-daemon", "xprop"):
        if shutil.which(tool) is None:
            print("%s is not installed" % tool)
            return 1
    if not os.path.exists(LAUNCHER):
        print("at-spi2-core is not installed")
        return 1
    session = Session()
    try:
        SCENARIOS[name](session, driver_path, program)
    except Failure as failure:
        print("FAILED: %s: %s" % (name, failure))
        return 1
    finally:
        session.close()
    print("passed: %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
