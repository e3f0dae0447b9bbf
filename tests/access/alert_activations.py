"""An alert comes up once: a listener that hears the program's windows, as a screen reader does,
hears each opening of an alert beside a window manager (openbox, which gives a new dialog the
input focus a few milliseconds after it is shown) as one activation of the alert, with no
deactivation while it is up, and one focus on its default button. A screen reader speaks the
alert at every activation.

Runs inside run_with_a11y.sh on Debian's /usr/bin/python3.
Usage: alert_activations.py OPENINGS PROGRAM [ARGS...]
"""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # no compiled copy of the client left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as a  # noqa: E402
import build_texts  # noqa: E402

# A doubled activation follows the first within milliseconds: this much quiet after the button's
# focus leaves room for one to come.
SETTLE_SECONDS = 0.5

# shortcut, the alert's title, its default button
ALERTS = (("ctrl+u", "Using Quorell", "OK, i understand."),
          ("ctrl+a", "About Quorell", "Cool."))


def opening_problem(log, shortcut, title, button):
    """Opens the alert once and closes it; says what was wrong with what the listener heard."""
    log.clear()
    a.xdotool("key", shortcut)
    try:
        log.wait_for(lambda e: e.type.startswith("object:state-changed:focused") and
                     e.detail1 == 1 and e.source_name == button, 5, f"the focus on '{button}'")
    except a.A11yError as error:
        return str(error)
    a.pump(SETTLE_SECONDS)
    heard = list(log.events)
    for event in heard:
        event.source_name  # read while the alert is there: it is gone once closed
    a.xdotool("key", "Return")
    a.wait_until(lambda: a.xdotool("search", "--onlyvisible", "--name", f"^{title}$",
                                   check=False) == "", 5, f"the alert '{title}' closed")

    def count(kind, name, detail1=None):
        return sum(1 for e in heard if e.type.startswith(kind) and e.source_name == name
                   and (detail1 is None or e.detail1 == detail1))
    counts = (count("window:activate", title), count("window:deactivate", title),
              count("object:state-changed:focused", button, 1))
    if counts == (1, 0, 1):
        return None
    return (f"{counts[0]} activations, {counts[1]} deactivations and {counts[2]} focus events "
            f"on its button, for 1, 0 and 1; heard:\n  " + "\n  ".join(map(repr, heard)))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if shutil.which("openbox") is None:
        print("alert_activations: skipped: openbox is not installed (make test installs it)")
        return 77
    openings = int(sys.argv[1])
    program = [os.path.abspath(sys.argv[2])] + sys.argv[3:]
    title = build_texts.load(program[0])["title"]
    failures = 0
    wm = a.start_window_manager()
    running = a.Program(program)
    try:
        a.window_id(title, 10)
        a.find_application("Quorell", 10)
        with a.EventLog("window:activate", "window:deactivate",
                        "object:state-changed:focused") as log:
            for shortcut, alert, button in ALERTS:
                clean = 0
                for i in range(openings):
                    problem = opening_problem(log, shortcut, alert, button)
                    running.assert_alive(f"opening '{alert}' {i + 1} times")
                    if problem:
                        print(f"FAIL: '{alert}', opening {i + 1}: {problem}", flush=True)
                    else:
                        clean += 1
                print(f"'{alert}': {clean} of {openings} openings heard once", flush=True)
                failures += openings - clean
    finally:
        running.stop()
        wm.terminate()
        wm.wait(5)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
