"""An AT-SPI client for the accessibility tests: finds a program in the registry, walks and
searches its tree, reads and uses its interfaces, and collects its events. It runs on Debian's
own /usr/bin/python3 (python3-pyatspi); it does not start the buses (run_with_a11y.sh does).

A client sees events only while it iterates GLib's main context, so every wait here pumps it.
The client library keeps its usual cache, kept up to date by the program's events, as a screen
reader's does: a test sees what such a client believes, so a missing event shows as a stale read.
(Without the cache the library answers an incoming event with calls of its own while it is still
dispatching, and that deadlocks now and then.) For the same reason an event handler here makes no
call: an event's source is read only when a test asks.
"""

import os
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

# Calls that the program does not answer fail after this many milliseconds instead of 25 s.
CALL_TIMEOUT_MS = 5000
pyatspi.setTimeout(CALL_TIMEOUT_MS, 2 * CALL_TIMEOUT_MS)


class A11yError(AssertionError):
    """What was expected, what was found instead, and where to look."""


# ---- the main context ------------------------------------------------------------------------
def pump(seconds=0.0):
    """Dispatches what is pending, then goes on dispatching for `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_until(condition, timeout, what):
    """Pumps until condition() is true (returns its value); raises A11yError naming `what`."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except GLib.Error as error:  # an object may be gone or not there yet
            last_error = error
        if time.monotonic() >= end:
            extra = f" (last error: {last_error.message})" if last_error else ""
            raise A11yError(f"{what}: not within {timeout:g} s{extra}")
        pump(0.05)


# ---- reading nodes ---------------------------------------------------------------------------
def role(node):
    return node.getRoleName()


def name(node):
    return node.name or ""


def states(node):
    return {Atspi.StateType(int(s)).value_nick for s in node.getState().getStates()}


def relations(node):
    """{'labelled-by': [targets], ...}"""
    result = {}
    for relation in node.getRelationSet():
        kind = Atspi.RelationType(int(relation.getRelationType())).value_nick
        result.setdefault(kind, []).extend(
            relation.getTarget(i) for i in range(relation.getNTargets()))
    return result


def extents(node, coords=pyatspi.DESKTOP_COORDS):
    """(x, y, width, height) in screen pixels (or window pixels with WINDOW_COORDS)."""
    box = node.queryComponent().getExtents(coords)
    return (box.x, box.y, box.width, box.height)


def text(node):
    iface = node.queryText()
    return iface.getText(0, -1)


def actions(node):
    """[(name, key binding), ...] as the Action interface reports them."""
    try:
        iface = node.queryAction()
    except NotImplementedError:
        return []
    return [(iface.getName(i), iface.getKeyBinding(i)) for i in range(iface.nActions)]


def accelerator(node):
    """The shortcut of the node's first action as a person reads it ("Ctrl+V"). ATK and AT-SPI
    give "mnemonic;full path;accelerator" with the accelerator as "<Control>v" or "<Primary>v":
    the form a screen reader turns into words."""
    bindings = actions(node)
    if not bindings:
        return ""
    fields = bindings[0][1].split(";")
    accel = fields[2] if len(fields) == 3 else (fields[1] if len(fields) == 2 else "")
    words = []
    while accel.startswith("<") and ">" in accel:
        modifier, accel = accel[1:accel.index(">")], accel[accel.index(">") + 1:]
        words.append({"control": "Ctrl", "ctrl": "Ctrl", "primary": "Ctrl"}.get(
            modifier.lower(), modifier))
    return "+".join(words + [accel.upper()]) if accel else ""


def do_action(node, action_name):
    iface = node.queryAction()
    names = [iface.getName(i) for i in range(iface.nActions)]
    if action_name not in names:
        raise A11yError(f"{describe(node)} has no action '{action_name}'; it has {names}")
    return iface.doAction(names.index(action_name))


def children(node):
    """The node's children now; one that went away between the count and the call is left out."""
    kids = (node.getChildAtIndex(i) for i in range(node.childCount))
    return [kid for kid in kids if kid is not None]


def describe(node):
    """One line: role 'name' [states] at extents."""
    try:
        line = f"{role(node)} '{name(node)}'"
    except GLib.Error as error:
        return f"<gone: {error.message}>"
    try:
        line += " [" + " ".join(sorted(states(node))) + "]"
    except GLib.Error:
        pass
    try:
        line += " @%d,%d %dx%d" % extents(node)
    except (GLib.Error, NotImplementedError):
        pass
    return line


def dump(node, max_depth=12, max_nodes=500, max_seconds=15.0):
    """The tree under node, one node a line, indented by depth. A program that stops answering
    would make each call wait out its time-out: the dump stops after max_seconds."""
    lines = []
    end = time.monotonic() + max_seconds

    def visit(n, depth):
        if len(lines) >= max_nodes or time.monotonic() > end:
            return
        lines.append("  " * depth + describe(n))
        if depth >= max_depth:
            return
        try:
            kids = children(n)
        except GLib.Error as error:
            lines.append("  " * (depth + 1) + f"<children unreadable: {error.message}>")
            return
        for kid in kids:
            visit(kid, depth + 1)

    visit(node, 0)
    if len(lines) >= max_nodes:
        lines.append(f"... (more than {max_nodes} nodes)")
    elif time.monotonic() > end:
        lines.append(f"... (stopped after {max_seconds:g} s)")
    return "\n".join(lines)


def walk(node):
    """Every node under node, depth first, node itself first."""
    yield node
    for kid in children(node):
        yield from walk(kid)


def matches(node, role_name=None, node_name=None, predicate=None):
    return ((role_name is None or role(node) == role_name)
            and (node_name is None or name(node) == node_name)
            and (predicate is None or predicate(node)))


def find_all(root, role_name=None, node_name=None, predicate=None):
    return [n for n in walk(root) if matches(n, role_name, node_name, predicate)]


def find(root, role_name=None, node_name=None, predicate=None, timeout=0.0):
    """The first node under root with this role and name; waits up to `timeout` for it."""
    end = time.monotonic() + timeout
    while True:
        try:
            found = find_all(root, role_name, node_name, predicate)
        except GLib.Error:
            found = []
        if found:
            return found[0]
        if time.monotonic() >= end:
            wanted = f"{role_name or 'any role'} named '{node_name}'" if node_name is not None \
                else (role_name or "a node")
            raise A11yError(f"expected a {wanted} under {describe(root)}; the tree is:\n"
                            + dump(root))
        pump(0.05)


# ---- the registry ----------------------------------------------------------------------------
def desktop():
    return pyatspi.Registry.getDesktop(0)


def application_names():
    names = []
    for app in children(desktop()):
        try:
            names.append(name(app))
        except GLib.Error:
            names.append("<gone>")
    return names


def find_application(app_name, timeout=10.0):
    """The registry's application of this name; raises with the names it has instead."""
    end = time.monotonic() + timeout
    while True:
        for app in children(desktop()):
            try:
                if name(app) == app_name:
                    return app
            except GLib.Error:
                continue
        if time.monotonic() >= end:
            raise A11yError(f"no application named {app_name} in the registry within "
                            f"{timeout:g} s; the registry has {application_names() or 'none'}")
        pump(0.1)


# ---- events ----------------------------------------------------------------------------------
class Event:
    """What an event said. Its source's role and name are read when first asked for, outside the
    library's dispatch (the source may be gone by then)."""

    def __init__(self, event):
        self.type = str(event.type)
        self.source = event.source
        self.detail1 = event.detail1
        self.detail2 = event.detail2
        self.any_data = event.any_data
        self._read = None

    def _describe(self):
        if self._read is None:
            try:
                source = (role(self.source), name(self.source))
            except GLib.Error:
                source = ("<gone>", "<gone>")
            data = self.any_data
            if isinstance(data, Atspi.Accessible):
                try:
                    data = f"{role(data)} '{name(data)}'"
                except GLib.Error:
                    data = "<gone>"
            self._read = source + (str(data),)
        return self._read

    @property
    def source_role(self):
        return self._describe()[0]

    @property
    def source_name(self):
        return self._describe()[1]

    @property
    def data_text(self):
        return self._describe()[2]

    def __repr__(self):
        return (f"{self.type} from {self.source_role} '{self.source_name}' "
                f"({self.detail1}, {self.detail2}, {self.data_text!r})")


class EventLog:
    """Collects events of the given types from the moment it is made until close()."""

    def __init__(self, *types):
        self.types = types
        self.events = []
        self._listener = self._arrived
        pyatspi.Registry.registerEventListener(self._listener, *types)
        # The programs learn of the new listener through the registry: give that time to arrive.
        pump(0.3)

    def _arrived(self, event):
        self.events.append(Event(event))

    def clear(self):
        pump()
        self.events = []

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._listener, *self.types)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def wait_for(self, predicate, timeout=5.0, what="an event"):
        """The first collected event that predicate(event) accepts, waiting up to `timeout`."""
        end = time.monotonic() + timeout
        while True:
            pump()
            for event in self.events:
                if predicate(event):
                    return event
            if time.monotonic() >= end:
                seen = "\n  ".join(repr(e) for e in self.events) or "none"
                raise A11yError(f"expected {what} within {timeout:g} s; events seen:\n  {seen}")
            pump(0.05)

    def take(self, predicate, timeout=5.0, what="an event"):
        """As wait_for, and drops the collected events up to the one found, that one included:
        the next take looks only after it, so that takes in a row check the events' order."""
        event = self.wait_for(predicate, timeout, what)
        del self.events[:self.events.index(event) + 1]
        return event


def of_type(prefix, source_role=None, source_name=None):
    """A predicate for EventLog.wait_for: the event type starts with prefix, from that source."""
    return lambda e: (e.type.startswith(prefix)
                      and (source_role is None or e.source_role == source_role)
                      and (source_name is None or e.source_name == source_name))


# ---- the program and the X server ------------------------------------------------------------
class Program:
    """The program under test, started in the runner's world; its output goes to a log."""

    def __init__(self, argv, env=None):
        world = os.environ.get("A11Y_WORLD", "/tmp")
        self.argv = argv
        self.log_path = os.path.join(world, f"program-{os.getpid()}-{time.monotonic_ns()}.log")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(argv, env={**os.environ, **(env or {})},
                                        stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT)

    def alive(self):
        return self.process.poll() is None

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def assert_alive(self, after):
        if not self.alive():
            raise A11yError(f"the program ended (status {self.process.returncode}) after "
                            f"{after}; its output:\n{self.log()[-3000:]}")

    def stop(self):
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *map(str, args)], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=20)
    if check and result.returncode != 0:
        raise A11yError(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def window_id(title, timeout=10.0):
    """The X window id of the visible window with exactly this title."""
    def search():
        out = xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return out.split()[0] if out else None
    return wait_until(search, timeout, f"a visible X window titled '{title}'")


def focus_window(wid):
    """Gives the window the input focus, as a window manager does when it activates one."""
    xdotool("windowfocus", "--sync", wid)


def start_window_manager():
    """openbox on the display, as a desktop has a window manager: it activates a new window
    itself and gives a new dialog the focus. The caller ends it."""
    manager = subprocess.Popen(["openbox"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def running():
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True).stdout
        return "window id" in out
    wait_until(running, 10, "openbox on the display")
    # openbox announces itself before it has taken over the screen: a window mapped in between
    # is seen here to stay unmapped.
    time.sleep(1.0)
    return manager


def focus_nowhere():
    """The X input focus on no window, as when another program's window takes it."""
    import ctypes
    import ctypes.util
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        raise A11yError("cannot open the display " + os.environ["DISPLAY"])
    x.XSetInputFocus(display, 0, 0, 0)  # None, RevertToNone, CurrentTime
    x.XSync(display, 0)
    x.XCloseDisplay(display)


# ---- a slow screen reader ----------------------------------------------------------------------
SLOW_READER = r"""
import sys, time, gi
gi.require_version("Atspi", "2.0")
import pyatspi
delay = float(sys.argv[1])
def on_key(event):
    print("got " + event.event_string, flush=True)
    time.sleep(delay)
    return False
pyatspi.Registry.registerKeystrokeListener(
    on_key, mask=pyatspi.allModifiers(), kind=(pyatspi.KEY_PRESSED_EVENT,), synchronous=True,
    preemptive=True)
print("listening", flush=True)
pyatspi.Registry.start()
"""


class SlowReader:
    """A screen reader in a process of its own that takes `delay` seconds to decide each key
    and keeps none; `keys` are the keys' texts it got, in order. press_z() makes the program
    see a "z": it is pressed until the reader hears it, as the registry passes keys on only once
    it has the listener."""

    def __init__(self, delay, press_z):
        import threading
        self.keys = []
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", SLOW_READER, str(delay)],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        if self.process.stdout.readline().strip() != b"listening":
            self.close()
            raise A11yError("the slow reader did not start")
        threading.Thread(target=self._read, daemon=True).start()

        def heard():
            press_z()
            pump(0.3)
            return "z" in self.keys
        try:
            wait_until(heard, 20, "the slow reader's first key")
        except BaseException:
            self.close()
            raise

    def _read(self):
        for raw in self.process.stdout:
            self.keys.append(raw.decode().strip()[len("got "):])

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
