"""What a screen reader's key listener hears of a key: the character the key types, in UTF-8,
whatever the locale's character set (with Ctrl too: the key's character, not Ctrl's control
code), and a non-printing key's name. The program must stay alive through it: D-Bus takes only
UTF-8, and libdbus ends the process on anything else.

Runs inside run_with_a11y.sh on Debian's /usr/bin/python3.
Usage: key_texts.py LOCALE PROGRAM
LOCALE: C, utf8 (C.UTF-8) or latin1 (an ISO-8859-1 locale, made with localedef in the world's
scratch folder when the system has none; skipped, status 77, where it cannot be made).
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no compiled copy of the client left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as a  # noqa: E402
import build_texts  # noqa: E402
from atspi_client import pyatspi  # noqa: E402

CONTROL = 1 << pyatspi.MODIFIER_CONTROL

# The keys typed, as xdotool names them; the keysym and Ctrl the listener sees; what it must hear.
KEYS = [
    ("eacute", 0xe9, False, "\u00e9"),
    ("Greek_alpha", 0x7e1, False, "\u03b1"),
    ("Cyrillic_a", 0x6c1, False, "\u0430"),
    ("idotless", 0x2b9, False, "\u0131"),
    ("ctrl+eacute", 0xe9, True, "\u00e9"),
    ("Return", 0xff0d, False, "Return"),
    ("ctrl+c", ord("c"), True, "c"),
]


def latin1_locale():
    """An ISO-8859-1 locale's name and the environment that finds it, or None and why not."""
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    for name in listed:
        if name.lower().replace("-", "").endswith((".iso88591", ".latin1")):
            return {"LANG": name, "LC_ALL": name}, None
    # Made in the world's scratch folder, found through LOCPATH: nothing of the system changes.
    folder = os.path.join(os.environ.get("A11Y_WORLD", "/tmp"), "locales")
    os.makedirs(folder, exist_ok=True)
    made = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                           os.path.join(folder, "en_US.ISO-8859-1")],
                          capture_output=True, text=True)
    if made.returncode not in (0, 1):  # 1: made, with warnings
        return None, f"localedef could not make en_US.ISO-8859-1: {made.stderr.strip()[-300:]}"
    env = {"LOCPATH": folder, "LANG": "en_US.ISO-8859-1", "LC_ALL": "en_US.ISO-8859-1"}
    charset = subprocess.run(["locale", "charmap"], env={**os.environ, **env},
                             capture_output=True, text=True).stdout.strip()
    if charset != "ISO-8859-1":
        return None, f"the locale made with localedef has the character set '{charset}'"
    return env, None


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    which, program = sys.argv[1], os.path.abspath(sys.argv[2])
    if which == "latin1":
        env, why = latin1_locale()
        if env is None:
            print(f"key_texts: skipped: no ISO-8859-1 locale: {why}")
            return 77
    elif which == "utf8":
        env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    else:
        env = {"LANG": "C", "LC_ALL": "C"}
    title = build_texts.load(program)["title"]

    heard = []

    def listener(event):
        if event.type == pyatspi.KEY_PRESSED_EVENT:
            heard.append((event.id, bool(event.modifiers & CONTROL), event.event_string))
        return False

    masks = list(pyatspi.allModifiers())
    kinds = (pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT)
    pyatspi.Registry.registerKeystrokeListener(listener, mask=masks, kind=kinds,
                                               synchronous=True, preemptive=True)
    running = a.Program([program], env=env)
    try:
        wid = a.window_id(title, 10)
        a.find_application("Quorell", 10)
        a.focus_window(wid)
        a.pump(0.5)  # the program hears of the listener through the registry

        # The listener answers from this process's loop: it is pumped while xdotool types.
        failures = []
        for typed, keysym, control, expected in KEYS:
            del heard[:]
            typing = subprocess.Popen(["xdotool", "key", typed],
                                      stdin=subprocess.DEVNULL)
            while typing.poll() is None:
                a.pump(0.01)
            end = time.monotonic() + 3
            while time.monotonic() < end and not any(
                    k == keysym and c == control for k, c, _ in heard):
                a.pump(0.05)
            a.pump(0.2)
            if not running.alive():
                print(f"FAIL: the program ended (status {running.process.returncode}) on "
                      f"{typed} in the locale {env['LANG']}; its output:\n{running.log()[-2000:]}")
                return 1
            texts = [t for k, c, t in heard if k == keysym and c == control]
            if texts != [expected]:
                failures.append(f"{typed}: heard {texts!r}, not [{expected!r}]")
            print(f"{typed}: {texts!r}", flush=True)
        for failure in failures:
            print(f"FAIL: in the locale {env['LANG']}, {failure}")
        return 1 if failures else 0
    finally:
        running.stop()
        pyatspi.Registry.deregisterKeystrokeListener(listener, mask=masks, kind=kinds)


if __name__ == "__main__":
    sys.exit(main())
