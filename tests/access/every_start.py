"""Every start is heard: a client that listens before the program starts, as a screen reader does,
hears at each start the window's activation and the focus on its first control. With a window
manager (openbox, which activates a new window itself, a few milliseconds after it is shown) and
without one (the window is given the input focus as soon as it is shown).

Runs inside run_with_a11y.sh on Debian's /usr/bin/python3.
Usage: every_start.py STARTS PROGRAM [ARGS...]
"""

import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no compiled copy of the client left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as a  # noqa: E402
import build_texts  # noqa: E402

TITLE = None  # the program's first title (from the build)


def heard_start(log, program, give_focus):
    """Starts the program once and says what the listener missed of its start, or None."""
    log.clear()
    running = a.Program(program)
    try:
        try:
            wid = a.window_id(TITLE, 10)
        except a.A11yError:
            return (f"a window (the program {'runs' if running.alive() else 'has ended'}; "
                    f"its output: {running.log()[-1000:] or 'none'})")
        if give_focus:
            a.focus_window(wid)
        missed = []
        for what, predicate in (
                ("the window's activation",
                 lambda e: e.type.startswith("window:activate") and e.source_name == TITLE),
                ("the focus on a control",
                 lambda e: e.type.startswith("object:state-changed:focused") and e.detail1 == 1
                 and e.source_role in ("push button", "radio button"))):
            try:
                log.wait_for(predicate, 5, what)
            except a.A11yError:
                missed.append(what)
        return ", ".join(missed) or None
    finally:
        running.stop()
        a.pump(0.3)


def main():
    global TITLE
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if shutil.which("openbox") is None:
        print("every_start: skipped: openbox is not installed (make test installs it)")
        return 77
    starts = int(sys.argv[1])
    program = [os.path.abspath(sys.argv[2])] + sys.argv[3:]
    TITLE = build_texts.load(program[0])["title"]
    failures = 0
    with a.EventLog("window:activate", "object:state-changed:focused") as log:
        for manager in ("openbox", None):
            wm = a.start_window_manager() if manager else None
            try:
                heard = 0
                for i in range(starts):
                    missed = heard_start(log, program, give_focus=manager is None)
                    if missed:
                        print(f"FAIL: {manager or 'no window manager'}, start {i + 1}: the "
                              f"listener did not hear {missed}", flush=True)
                    else:
                        heard += 1
                print(f"{manager or 'no window manager'}: {heard} of {starts} starts heard",
                      flush=True)
                failures += starts - heard
            finally:
                if wm:
                    wm.terminate()
                    wm.wait(5)
                    time.sleep(0.2)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
