#!/usr/bin/python3
"""The accessibility module and the accessibility bus: what needs a bus that is missing, that
comes late, dies, stops answering or restarts, or a session that ends under a backlog of keys,
with the tree driver (TreeDriver.cpp) and with the real program. Each scenario runs in a world of
its own without the accessibility bus (run_with_a11y.sh --no-a11y-bus), which it starts and kills
itself; it reads the tree with atspi_client.py, imported only once the bus is up. The module
with a bus that stays is driver_test.py's; the real window's tree is test_tree.py's.

Usage: module_test.py SCENARIO TREE-DRIVER PROGRAM      (inside run_with_a11y.sh --no-a11y-bus)
"""

import functools
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no compiled copy of the clients left in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.dirname(here)]
import build_texts  # noqa: E402
from tree_driver import Driver, run_scenario, start_published  # noqa: E402

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
TITLE = None  # the program's first title (from the build)


class Failure(AssertionError):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_until(predicate, what, timeout=10.0):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.01)


def maps_of(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return maps.read()


def without_session_bus():
    return {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}


class AccessibilityBus:
    """The accessibility bus of this world, started and killed on demand."""

    def __init__(self):
        self.launcher = None

    @classmethod
    def announced(cls):
        return "unix:" in cls.root_property()

    @staticmethod
    def root_property():
        return subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True,
                              text=True).stdout

    def start(self):
        # A new process group: ending it ends the accessibility bus's own daemon too.
        before = self.root_property()  # a killed launcher leaves its address there
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"],
                                         stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
        wait_until(lambda: self.announced() and self.root_property() != before,
                   "AT_SPI_BUS on the root window")

    def kill(self):
        os.killpg(self.launcher.pid, signal.SIGKILL)
        self.launcher.wait()
        # Its bus may have been started apart from the group.
        for pid in self.daemons():
            os.kill(pid, signal.SIGKILL)

    def end(self):
        """Ended as a session ends or restarts it: TERM to the launcher's group, which takes its
        announcement with it, and to the daemon."""
        os.killpg(self.launcher.pid, signal.SIGTERM)
        for pid in self.daemons():
            os.kill(pid, signal.SIGTERM)

    @staticmethod
    def daemons():
        """The pids of the accessibility bus's daemon (the one with the accessibility
        configuration) of this display: other worlds' are there where no namespace hides them."""
        display = ("DISPLAY=" + os.environ["DISPLAY"]).encode() + b"\0"
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read().split(b"\0")
                with open("/proc/%s/environ" % pid, "rb") as f:
                    environ = f.read()
            except OSError:
                continue
            if any(b"accessibility.conf" in part for part in cmdline) and display in environ:
                found.append(int(pid))
        return found


def client():
    """atspi_client, imported once the bus is up: the client library finds its bus on import."""
    import atspi_client
    return atspi_client


def bus_with_driver(driver_path):
    """The accessibility bus started, the client on it, and the driver with its module loaded
    and its application in the registry."""
    bus = AccessibilityBus()
    bus.start()
    a = client()
    driver, app = start_published(driver_path, a)
    return bus, a, driver, app


def scenario_bus_dies(driver_path, _program):
    bus, _a, driver, _app = bus_with_driver(driver_path)
    bus.kill()
    time.sleep(0.5)
    check(driver.process.poll() is None, "the driver outlived its bus")
    check(driver.status()["loaded"] == "1", "the module still runs")
    driver.command(f"rename {TITLE} - no bus")
    driver.command("mode")
    driver.command("key 0x61", "offered")
    wait_until(lambda: "key 1 consumed=0" in driver.log, "the key let through")
    driver.quit()


def ended_within(process, seconds, what):
    start = time.monotonic()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("%s: still running 10 s later" % what)
    took = time.monotonic() - start
    check(took < seconds, "%s: ended %.1f s later" % (what, took))


def scenario_stopped_bus(driver_path, program):
    # The accessibility bus's daemon stopped (as a hung or debugged one is) while its launcher
    # still announces it: the module's start blocks in the bus's handshake. A quit and a signal
    # still end the program at once.
    bus = AccessibilityBus()
    bus.start()
    daemons = bus.daemons()
    check(daemons, "the accessibility bus's daemon")
    for pid in daemons:
        os.kill(pid, signal.SIGSTOP)
    try:
        driver = Driver(driver_path)
        wait_until(driver.loaded, "the module to load")
        time.sleep(0.5)  # its thread is waiting for the bus by now
        driver.process.stdin.write(b"quit\n")
        driver.process.stdin.flush()
        ended_within(driver.process, 1.5, "the driver after quit")
        check(driver.process.returncode == 0, "the driver ended cleanly")

        process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        wait_until(lambda: window_of(TITLE), "the program's window")
        wait_until(lambda: "quorell-access" in maps_of(process.pid), "the program's module")
        time.sleep(0.5)
        process.send_signal(signal.SIGTERM)
        ended_within(process, 1.5, "the program after TERM")
        check(process.returncode == -signal.SIGTERM,
              "the program ended by its signal, not by a fault: %d" % process.returncode)
    finally:
        for pid in daemons:
            os.kill(pid, signal.SIGCONT)


def scenario_slow_reader_session_ends(driver_path, _program):
    # The session ends while a slow reader still has a backlog of keys to decide: the reader and
    # the accessibility bus end together, then the program. No key may enter atk-bridge once its
    # connection is gone or going (libdbus aborts on the connection it then lacks).
    bus, a, driver, _app = bus_with_driver(driver_path)
    reader = a.SlowReader(0.09, lambda: driver.command("key 0x7a", "offered"))
    try:
        driver.command("keys 60", "offered 60")
        time.sleep(0.3)
        reader.process.terminate()
        bus.end()
        time.sleep(2.0)
        check(driver.process.poll() is None,
              "the driver outlived its bus: %s" % driver.process.returncode)
        driver.process.stdin.write(b"quit\n")
        driver.process.stdin.flush()
        ended_within(driver.process, 1.5, "the driver after quit")
        check(driver.process.returncode == 0,
              "the driver ended cleanly, not by a fault: %d" % driver.process.returncode)
    finally:
        reader.close()


def settled_count(count, quiet, limit):
    """count() once it has stayed the same for `quiet` seconds, or when `limit` seconds have
    passed."""
    end = time.monotonic() + limit
    value, since = count(), time.monotonic()
    while time.monotonic() < end and time.monotonic() - since < quiet:
        time.sleep(0.02)
        if count() != value:
            value, since = count(), time.monotonic()
    return value


def scenario_program_slow_reader(_driver_path, program):
    # A screen reader that takes 0.09 s a key, and 60 Tab presses. The program delivers each key
    # after at most 0.1 s whatever the reader does; a key offered to the reader after that could
    # change nothing, so the backlog is dropped, not decided for seconds after. Then the session
    # ends under a backlog (reader, program, accessibility bus at once): no abort, a quick end.
    bus = AccessibilityBus()
    bus.start()
    a = client()
    process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    wid = wait_until(lambda: window_of(TITLE), "the program's window")
    a.wait_until(lambda: program_on_desktop(a, process.pid), 10, "the program's tree")

    def press(*keys):
        subprocess.run(["xdotool", "key", "--delay", "5", "--window", wid] + list(keys),
                       stderr=subprocess.DEVNULL, check=True)
    reader = a.SlowReader(0.09, lambda: press("z"))
    try:
        press(*["Tab"] * 60)
        # The key the reader is deciding when the typing ends may still come in; then it is
        # quiet (before, it went on deciding the backlog for seconds).
        heard = settled_count(lambda: len(reader.keys), quiet=0.3, limit=1.0)
        time.sleep(1.5)
        check(len(reader.keys) == heard,
              "keys offered long after the program had them: %d, then %d" % (
                  heard, len(reader.keys)))
        press(*["Tab"] * 60)
        for ended in (reader.process, process):
            ended.send_signal(signal.SIGTERM)
        bus.end()
        ended_within(process, 1.5, "the program after TERM")
        check(process.returncode == -signal.SIGTERM,
              "the program ended by its signal, not by a fault: %d" % process.returncode)
    finally:
        reader.close()
        if process.poll() is None:
            process.kill()
            process.wait()


# An owner of org.a11y.Bus on the session bus that tells an address and is no bus itself.
FAKE_ANNOUNCER = r"""
import sys
from gi.repository import Gio, GLib
address = sys.argv[1]
node = Gio.DBusNodeInfo.new_for_xml(
    "<node><interface name='org.a11y.Bus'><method name='GetAddress'>"
    "<arg type='s' direction='out'/></method></interface></node>")
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/a11y/bus", node.interfaces[0],
                    lambda *call: call[-1].return_value(GLib.Variant("(s)", (address,))))
Gio.bus_own_name_on_connection(bus, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("owned", flush=True), None)
GLib.MainLoop().run()
"""


def announce(address):
    """The fake announcer, started and owning org.a11y.Bus, which answers with `address`."""
    announcer = subprocess.Popen(["/usr/bin/python3", "-c", FAKE_ANNOUNCER, address],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    check(announcer.stdout.readline().strip() == b"owned", "org.a11y.Bus owned")
    return announcer


class StoppedDaemon:
    """The accessibility bus with its daemon stopped (a hung or debugged one): its socket takes
    connections and never answers. Leaving it ends the launcher only, the announcement with it,
    and keeps the daemon, stopped, and its connections as they are."""

    def __init__(self):
        self.bus = AccessibilityBus()
        self.bus.start()
        self.daemons = self.bus.daemons()
        check(self.daemons, "the accessibility bus's daemon")
        for pid in self.daemons:
            os.kill(pid, signal.SIGSTOP)

    def leave(self):
        os.kill(self.bus.launcher.pid, signal.SIGKILL)
        self.bus.launcher.wait()

    def close(self):
        for pid in self.daemons:
            os.kill(pid, signal.SIGKILL)
            os.kill(pid, signal.SIGCONT)


class SilentSocket:
    """A socket that takes connections (its backlog does) and never says a word, announced on
    the session bus as the accessibility bus by an owner of org.a11y.Bus."""

    def __init__(self):
        import socket
        import tempfile
        self.folder = tempfile.mkdtemp(dir=os.environ.get("A11Y_WORLD"))
        path = os.path.join(self.folder, "silent")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.bind(path)
        self.socket.listen(16)
        self.announcer = announce("unix:path=" + path)

    def leave(self):
        self.announcer.kill()
        self.announcer.wait()

    def close(self):
        if self.announcer.poll() is None:
            self.leave()
        self.socket.close()
        import shutil
        shutil.rmtree(self.folder, ignore_errors=True)


def program_gives_up_a_silent_bus(silent_bus, _driver_path, program):
    # A bus that takes the connection and never answers is given up after a limit (atk-bridge
    # alone would wait in libdbus for ever, and with it every later bus): the program runs on,
    # and the working bus announced next is followed, the tree with it. A signal still ends it
    # at once.
    silent = silent_bus()
    process = None
    try:
        process = subprocess.Popen([program], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL)
        wait_until(lambda: window_of(TITLE), "the program's window")
        wait_until(lambda: "quorell-access" in maps_of(process.pid), "the program's module")
        time.sleep(2.5)  # past the limit the bus had to answer in
        silent.leave()
        AccessibilityBus().start()
        a = client()
        a.wait_until(lambda: program_on_desktop(a, process.pid), 15,
                     "the program on the bus announced after the silent one")
        process.send_signal(signal.SIGTERM)
        ended_within(process, 1.0, "the program after TERM")
        check(process.returncode == -signal.SIGTERM,
              "the program ended by its signal, not by a fault: %d" % process.returncode)
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        silent.close()


# A bus in front of a real one that answers the login slowly, just within the limit, and then
# falls silent with its connections open, as a bus that stalls does. Each connection's first
# answer comes 1.9 s late, what follows for 3 s more, and then nothing.
STALLING_BUS = r"""
import os, socket, sys, threading, time
listen_path, bus_path = sys.argv[1:3]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(listen_path)
server.listen(16)
print("listening", flush=True)
def pipe(source, sink, start):
    while True:
        data = source.recv(65536)
        if not data:
            return
        time.sleep(max(0, start + 1.9 - time.monotonic()))
        if time.monotonic() > start + 5.0:
            threading.Event().wait()  # silent from now on, the connection kept
        sink.sendall(data)
while True:
    peer, _ = server.accept()
    bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    bus.connect(bus_path)
    start = time.monotonic()
    for a, b in ((peer, bus), (bus, peer)):
        threading.Thread(target=pipe, args=(a, b, start), daemon=True).start()
"""


class StallingBus:
    """A bus that answers the login in 1.9 s and then stalls, announced on the session bus as
    the accessibility bus by an owner of org.a11y.Bus. Behind it, a bus daemon of its own."""

    def __init__(self):
        import tempfile
        self.folder = tempfile.mkdtemp(dir=os.environ.get("A11Y_WORLD"))
        behind = os.path.join(self.folder, "behind")
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                        "--address=unix:path=" + behind],
                                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(behind), "the bus behind")
        front = os.path.join(self.folder, "front")
        self.proxy = subprocess.Popen(["/usr/bin/python3", "-c", STALLING_BUS, front, behind],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
        check(self.proxy.stdout.readline().strip() == b"listening", "the stalling bus")
        self.announcer = announce("unix:path=" + front)

    def leave(self):
        self.announcer.kill()
        self.announcer.wait()

    def close(self):
        for process in (self.announcer, self.proxy, self.daemon):
            if process.poll() is None:
                process.kill()
                process.wait()
        import shutil
        shutil.rmtree(self.folder, ignore_errors=True)


def program_follows_the_newest_bus(first, program):
    """The program on a bus that hangs (`first` makes it, once the program's module has joined
    it or tried to), which is replaced: the new bus is announced while the old connection still
    looks alive, and the old one ends only 5 s later. The program is found on the new bus."""
    process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    old = None
    try:
        wait_until(lambda: window_of(TITLE), "the program's window")
        old = first(process)
        AccessibilityBus().start()
        time.sleep(5.0)
        old.close()
        old = None
        wait_until(lambda: TITLE in frames_on_the_bus(), "the program on the new bus",
                   timeout=20)
        process.send_signal(signal.SIGTERM)
        ended_within(process, 1.5, "the program after TERM")
        check(process.returncode == -signal.SIGTERM,
              "the program ended by its signal, not by a fault: %d" % process.returncode)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        if old:
            old.close()


def scenario_program_stopped_bus_replaced(_driver_path, program):
    # The program on the accessibility bus, whose daemon then stops (a hung or debugged one):
    # its launcher goes, a new bus is announced, and the old daemon is killed 5 s later.
    def first(process):
        bus = AccessibilityBus()
        bus.start()
        wait_until(lambda: TITLE in frames_on_the_bus(), "the program on the first bus",
                   timeout=20)
        stopped = StoppedDaemon.__new__(StoppedDaemon)
        stopped.bus = bus
        stopped.daemons = bus.daemons()
        check(stopped.daemons, "the accessibility bus's daemon")
        for pid in stopped.daemons:
            os.kill(pid, signal.SIGSTOP)
        stopped.leave()
        return stopped
    program_follows_the_newest_bus(first, program)


def scenario_program_stalling_bus_replaced(_driver_path, program):
    # A bus that answers the login in 1.9 s and then stalls: the module joins it, and then the
    # real bus is announced.
    def first(process):
        stalling = StallingBus()
        wait_until(lambda: "quorell-access" in maps_of(process.pid), "the program's module")
        time.sleep(4.0)  # past the login, into the stall
        stalling.leave()
        return stalling
    program_follows_the_newest_bus(first, program)


FIND_APPLICATION = r"""
import gi
gi.require_version("Atspi", "2.0")
import pyatspi
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.name == "Quorell":
        print(app.getChildAtIndex(0).name)
"""


def frames_on_the_bus():
    """The frames' names of the applications called Quorell, as a client that starts afresh
    (and so looks the bus up afresh) reads them."""
    return subprocess.run([sys.executable, "-c", FIND_APPLICATION], capture_output=True,
                          text=True, timeout=20).stdout


def scenario_bus_restarts(driver_path, _program):
    # The whole accessibility bus ends and starts again (launcher and daemon): the module leaves
    # what belonged to the old connection and is found on the new bus, with its tree, by a
    # client that starts afresh there.
    bus, a, driver, app = bus_with_driver(driver_path)
    check(a.name(app.getChildAtIndex(0)) == TITLE, "the frame, before")
    # Ended as a session's bus is restarted: the launcher takes its announcement with it.
    bus.end()
    bus.launcher.wait()
    wait_until(lambda: not bus.announced(), "AT_SPI_BUS gone from the root window")
    time.sleep(0.5)
    bus.start()
    driver.command(f"rename {TITLE} - on the new bus")
    wait_until(lambda: f"{TITLE} - on the new bus" in frames_on_the_bus(),
               "the driver on the new bus", timeout=20)
    driver.command(f"rename {TITLE} - renamed there")
    wait_until(lambda: f"{TITLE} - renamed there" in frames_on_the_bus(),
               "the new bus reads the newest tree", timeout=20)
    driver.quit()


def scenario_late_bus(driver_path, _program):
    driver = Driver(driver_path)
    time.sleep(0.5)
    status = driver.status()
    check((status["loaded"], status["glib"], status["atk"]) == ("0", "0", "0"),
          "nothing loaded before the bus: %s" % status)
    AccessibilityBus().start()
    wait_until(driver.loaded, "the module to load")
    status = driver.status()
    check(status["glib"] == "1" and status["atk"] == "1", "the module's libraries: %s" % status)
    a = client()
    driver.iterate = a.pump
    app = a.find_application("Quorell", 10)
    check(a.name(app.getChildAtIndex(0)) == TITLE, "the tree published before the load")
    driver.quit()


def scenario_no_bus(driver_path, _program):
    # A session bus without an accessibility bus, then no session bus at all.
    for env in (None, without_session_bus()):
        driver = Driver(driver_path, env=env)
        for command in (f"rename {TITLE} - alone", "mode", "select 2", "alert", "dismiss"):
            driver.command(command)
        time.sleep(0.5)
        status = driver.status()
        check(status["loaded"] == "0", "no module without a bus")
        maps = maps_of(driver.process.pid)
        check("libglib" not in maps and "libatk" not in maps and "quorell-access" not in maps,
              "no GLib, ATK or module mapped")
        driver.quit()


def scenario_program(_driver_path, program):
    # The real program: nothing of the module without a bus; the module, and a clean quit, with.
    process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    wid = wait_until(lambda: window_of(TITLE), "the program's window")
    time.sleep(1.0)
    maps = maps_of(process.pid)
    check("libglib" not in maps and "quorell-access" not in maps, "the program alone loads none")
    # A bus that comes after the program is picked up, the tree with it.
    AccessibilityBus().start()
    wait_until(lambda: "quorell-access" in maps_of(process.pid), "the module for a late bus")
    a = client()
    a.wait_until(lambda: program_on_desktop(a, process.pid), 10, "the tree for a late bus")
    close_window(wid)
    check(process.wait(timeout=10) == 0, "the program quit cleanly with the module loaded")

    process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    app = a.wait_until(lambda: program_on_desktop(a, process.pid), 10, "the program's tree")
    check(app.get_toolkit_name() == "FLTK", "the program on the bus")
    check(app.get_process_id() == process.pid, "the program's own process")
    close_window(wait_until(lambda: window_of(TITLE), "the program's window"))
    check(process.wait(timeout=10) == 0, "the program quit cleanly with the module loaded")


def scenario_program_root_bus_elsewhere(_driver_path, program):
    # Any client of the display may point AT_SPI_BUS at a bus of its own: where the session bus
    # names the accessibility bus, the program goes onto that one, and the other is never spoken
    # to (libatspi alone would take the root window's first).
    AccessibilityBus().start()
    # The client and the registry connect while the property still names the real bus (the
    # registry, started on demand, would read it too), and stay connected.
    a = client()
    a.children(a.desktop())
    import socket
    import tempfile
    import threading
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "elsewhere")
    elsewhere = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    elsewhere.bind(path)
    elsewhere.listen(8)
    elsewhere.settimeout(0.1)
    spoken = []
    done = threading.Event()

    def serve():
        while not done.is_set():
            try:
                peer, _ = elsewhere.accept()
            except socket.timeout:
                continue
            peer.settimeout(2.0)
            try:
                if peer.recv(1):
                    spoken.append(True)
            except OSError:
                pass
            peer.close()
    server = threading.Thread(target=serve, daemon=True)
    server.start()
    try:
        subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                        "unix:path=" + path], check=True)
        process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        a.wait_until(lambda: program_on_desktop(a, process.pid), 10,
                     "the program on the session's accessibility bus")
        check(not spoken, "the program spoke to the bus on the root window")
        close_window(wait_until(lambda: window_of(TITLE), "the program's window"))
        check(process.wait(timeout=10) == 0, "the program quit cleanly")
    finally:
        done.set()
        server.join()
        elsewhere.close()
        os.unlink(path)
        os.rmdir(folder)


def root_bus_address():
    """The address on the root window's AT_SPI_BUS, as its launcher wrote it."""
    value = AccessibilityBus.root_property()
    return value[value.index('"') + 1:value.rindex('"')]


def without_any_session_bus(runtime):
    """The environment of a program that finds no session bus (under sudo, a stripped
    environment): neither the variable nor a bus in its runtime folder."""
    env = without_session_bus()
    env["XDG_RUNTIME_DIR"] = runtime
    return env


def scenario_program_root_bus_other_transports(_driver_path, program):
    # With no session bus to ask, the root window's AT_SPI_BUS counts, and any client of the
    # display may write it. libdbus would try each entry of an address in turn, by any
    # transport: an entry that runs a command, or one that reaches a TCP listener, ahead of a
    # local socket of the user's must never be tried. Such an address is refused whole, in one
    # line; one of local sockets only is used by the one entry that takes the connection.
    import socket
    import tempfile
    AccessibilityBus().start()
    real = root_bus_address()
    # The registry, started on demand, reads the property too: it starts while it names the
    # real bus.
    a = client()
    a.children(a.desktop())
    folder = tempfile.mkdtemp(dir=os.environ.get("A11Y_WORLD"))
    runtime = os.path.join(folder, "run")
    os.mkdir(runtime, 0o700)
    marker = os.path.join(folder, "ran")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(0)
    port = listener.getsockname()[1]
    command = "unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker.replace("/", "%2f")
    refused = [command + ";" + real,
               "tcp:host=127.0.0.1,port=%d;%s" % (port, real),
               "nonce-tcp:host=127.0.0.1,port=%d,noncefile=/dev/null;%s" % (port, real),
               real + ";autolaunch:",
               "unix:path=" + os.path.join(folder, "none") + ";launchd:env=X;" + real]
    try:
        for address in refused:
            subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                            address], check=True)
            process = subprocess.Popen([program], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       env=without_any_session_bus(runtime))
            try:
                wait_until(lambda: window_of(TITLE), "the program's window")
                time.sleep(3.0)  # past the bus's login check and atk-bridge's start
                ran = os.path.exists(marker)
                try:
                    peer, _ = listener.accept()
                    peer.close()
                    reached = True
                except OSError:
                    reached = False
                maps = maps_of(process.pid)
            finally:
                process.terminate()
                _, err = process.communicate(timeout=10)
            check(not ran, "the command in the address ran: %s" % address)
            check(not reached, "the program connected to the TCP listener: %s" % address)
            check("quorell-access" not in maps, "the module loaded for %s" % address)
            lines = [line for line in err.decode(errors="replace").splitlines()
                     if "not using the accessibility bus" in line]
            check(len(lines) == 1, "one line says why %s is refused: %s" % (address, lines))
        # Local sockets only: the first that takes the connection is the bus.
        subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                        "unix:path=" + os.path.join(folder, "none") + ";" + real], check=True)
        process = subprocess.Popen([program], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL,
                                   env=without_any_session_bus(runtime))
        try:
            wait_until(lambda: TITLE in frames_on_the_bus(), "the program on the bus it names",
                       timeout=20)
        finally:
            process.terminate()
            process.wait(timeout=10)
    finally:
        listener.close()
        import shutil
        shutil.rmtree(folder, ignore_errors=True)


class UnannouncedBus:
    """An accessibility bus that nobody announces, as a sandbox has one: its launcher on a
    session bus of its own and without a display, so that neither this world's session bus nor
    the root window names it. Its address is for the environment alone."""

    def __init__(self):
        import tempfile
        self.folder = tempfile.mkdtemp(dir=os.environ.get("A11Y_WORLD"))
        os.chmod(self.folder, 0o700)
        self.session = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                         "--print-address=1"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        session = self.session.stdout.readline().decode().strip()
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(DBUS_SESSION_BUS_ADDRESS=session, XDG_RUNTIME_DIR=self.folder)
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=env,
                                         stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)

        def address():
            out = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                                  "--dest=org.a11y.Bus", "/org/a11y/bus",
                                  "org.a11y.Bus.GetAddress"], env=env, capture_output=True,
                                 text=True).stdout.strip()
            return out if out.startswith("unix:") else None
        self.address = wait_until(address, "the unannounced bus's address")

    def close(self):
        os.killpg(self.launcher.pid, signal.SIGKILL)
        self.launcher.wait()
        self.session.kill()
        self.session.wait()
        import shutil
        shutil.rmtree(self.folder, ignore_errors=True)


def scenario_program_environment_bus(_driver_path, program):
    # A sandbox names its accessibility bus by AT_SPI_BUS_ADDRESS alone: no owner of
    # org.a11y.Bus on the session bus, no root window property. The program uses it, having
    # checked it as any other; one it may not use is refused in one line.
    bus = UnannouncedBus()
    try:
        check(not AccessibilityBus.announced(), "nothing on the root window")
        os.environ["AT_SPI_BUS_ADDRESS"] = bus.address  # the client's bus too
        a = client()
        env = dict(os.environ)
        process = subprocess.Popen([program], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, env=env)
        try:
            a.wait_until(lambda: program_on_desktop(a, process.pid), 10,
                         "the program on the bus the environment names")
        finally:
            process.terminate()
            process.wait(timeout=10)

        marker = os.path.join(bus.folder, "ran")
        env["AT_SPI_BUS_ADDRESS"] = ("unixexec:path=/bin/sh,argv1=-c,argv2=touch%20" + marker +
                                     ";" + bus.address)
        process = subprocess.Popen([program], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        try:
            wait_until(lambda: window_of(TITLE), "the program's window")
            time.sleep(3.0)  # past the bus's login check and atk-bridge's start
            maps = maps_of(process.pid)
        finally:
            process.terminate()
            _, err = process.communicate(timeout=10)
        check(not os.path.exists(marker), "the command in the address ran")
        check("quorell-access" not in maps, "the module loaded for a refused address")
        lines = [line for line in err.decode(errors="replace").splitlines()
                 if "AT_SPI_BUS_ADDRESS" in line]
        check(len(lines) == 1, "one line says why the address is not used: %s" % lines)
    finally:
        bus.close()


def window_of(title):
    """The X window id of the visible window with exactly this title, or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def program_on_desktop(a, pid):
    """The application of process `pid` once its window is in the tree, or None."""
    for app in a.children(a.desktop()):
        try:
            if app.get_process_id() == pid and app.childCount == 1 and \
                    app.getChildAtIndex(0).childCount == 2:
                return app
        except Exception:  # an application that has just gone
            continue
    return None


def close_window(wid):
    """WM_DELETE_WINDOW, as a window manager's close button sends it."""
    import ctypes
    import ctypes.util
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    check(display, "cannot open the display")

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(wid, 0)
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
    "BusDies": scenario_bus_dies,
    "BusRestarts": scenario_bus_restarts,
    "StoppedBus": scenario_stopped_bus,
    "SlowReaderSessionEnds": scenario_slow_reader_session_ends,
    "ProgramSlowReader": scenario_program_slow_reader,
    "ProgramStoppedBusGivenUp": functools.partial(program_gives_up_a_silent_bus, StoppedDaemon),
    "ProgramSilentBusGivenUp": functools.partial(program_gives_up_a_silent_bus, SilentSocket),
    "LateBus": scenario_late_bus,
    "NoBus": scenario_no_bus,
    "Program": scenario_program,
    "ProgramRootBusElsewhere": scenario_program_root_bus_elsewhere,
    "ProgramRootBusOtherTransports": scenario_program_root_bus_other_transports,
    "ProgramEnvironmentBus": scenario_program_environment_bus,
    "ProgramStoppedBusReplaced": scenario_program_stopped_bus_replaced,
    "ProgramStallingBusReplaced": scenario_program_stalling_bus_replaced,
}


def main():
    global TITLE
    name, driver_path, program = sys.argv[1:4]
    if not os.path.exists(LAUNCHER):
        print("at-spi2-core is not installed")
        return 1
    if subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True).returncode != 0 \
            or AccessibilityBus.announced():
        print("this needs a world with an X server and without an accessibility bus "
              "(run_with_a11y.sh --no-a11y-bus)")
        return 1
    TITLE = build_texts.load(program)["title"]
    return run_scenario(SCENARIOS, name, driver_path, program)


if __name__ == "__main__":
    sys.exit(main())
