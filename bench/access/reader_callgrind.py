"""The work of a key in a list and of a mode switch under a screen reader, per thread.

Runs inside run_with_a11y.sh on Debian's /usr/bin/python3 (reader_callgrind.sh starts it): Orca
with speech into libao's null driver and openbox, as the speech tests set them up, then the
program under callgrind with --separate-threads=yes. A click on Band 1's first line gives the
list the keyboard; then each round zeroes the counters, presses Down (or switches the mode with
its shortcut, Ctrl+C and Ctrl+V in turn), waits until Orca has spoken of it and fallen quiet, and
dumps. Printed per round: the main thread's instructions, the part of them inside the publishing
of the tree (AccessPublishIfChanged, inclusive), the instructions of all threads and the module's
taking in of the tree (Module::Apply, inclusive, on its thread); then the medians.

Orca runs with its debug log, through which the bench hears what it says; a reader with the log
asks the program more of each event than one without. READER_DEBUG=0 runs Orca without it, and
each round then waits a fixed time instead.

Usage: reader_callgrind.py PROGRAM KEYS SWITCHES
READER_CALLGRIND_KEEP=FOLDER keeps a copy of every dump there, for callgrind_annotate.
"""

import glob
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "access")
sys.path.insert(0, TESTS)
import atspi_client as client  # noqa: E402
import build_texts  # noqa: E402
import orca_speech  # noqa: E402

QUIET = 2.5  # seconds without new speech: the reader has done with the round (callgrind is slow)
PUBLISH = "platform::AccessPublishIfChanged()"
APPLY = "quorell_access::Module::Apply("


def totals(path):
    """The instructions a callgrind dump counts."""
    with open(path) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    return 0


def inclusive(path, function):
    """The instructions inside `function` (inclusive) in one thread's dump, 0 when not there."""
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if function in line:
            return int(line.split()[0].replace(",", ""))
    return 0


class Callgrind:
    def __init__(self, program, work):
        self.work = work
        self.process = client.Program(
            ["valgrind", "--tool=callgrind", "--separate-threads=yes",
             f"--callgrind-out-file={work}/cg.%p", program])
        self.pid = self.process.process.pid
        self.seen = set()

    def zero(self):
        subprocess.run(["callgrind_control", "-z", str(self.pid)], capture_output=True)
        self.seen = set(glob.glob(f"{self.work}/cg.*"))

    def dump(self, name):
        subprocess.run(["callgrind_control", "-d", name, str(self.pid)], capture_output=True)
        files = sorted(set(glob.glob(f"{self.work}/cg.*")) - self.seen)
        self.seen |= set(files)
        keep = os.environ.get("READER_CALLGRIND_KEEP")
        if keep:
            for f in files:
                shutil.copy(f, keep)
        return files  # one per thread, the main thread's first (suffix -01)


def main():
    program, keys, switches = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    work = os.environ["A11Y_WORLD"]
    texts = build_texts.load(program)
    prefs = orca_speech.write_settings()
    manager = client.start_window_manager()
    speech = orca_speech.Speech(os.path.join(work, "orca-debug.out"))
    debug = ["--debug-file", speech.path] if os.environ.get("READER_DEBUG", "1") != "0" else []
    orca = subprocess.Popen(["orca", "--user-prefs", prefs, *debug],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.STDOUT)
    run = None
    try:
        if debug and not speech.wait_for("Screen reader on.", 60):
            print("Orca did not start")
            return 1
        if not debug:
            time.sleep(10)  # nothing to hear it by: its start takes a few seconds
        run = Callgrind(program, work)
        wid = client.window_id(texts["title"], 120)
        client.find_application("Quorell", 120)
        speech.wait_quiet(speech.count(), quiet=QUIET, limit=60)
        x, y = orca_speech.QUORELL_LAYOUT["lists"]["Band 1"][0]
        before = speech.count()
        orca_speech.click(wid, x, y)
        speech.wait_quiet(before, quiet=QUIET, limit=60)

        def measure(label, press):
            run.zero()
            start = speech.count()
            client.xdotool("key", press)
            said = speech.wait_quiet(start, quiet=QUIET, limit=60)
            files = run.dump(label)
            if not files:
                raise client.A11yError("callgrind wrote no dump")
            main_thread = totals(files[0])
            every = sum(totals(f) for f in files)
            publish = inclusive(files[0], PUBLISH)
            apply = max(inclusive(f, APPLY) for f in files)
            print(f"{label}: main thread {main_thread}, publishing {publish}; all threads "
                  f"{every}, module taking the tree in {apply}; said {said[:2]}", flush=True)
            return main_thread, publish, every, apply

        rounds = [measure(f"key{i}", "Down") for i in range(1, keys + 1)]
        modes = [measure(f"switch{i}", "ctrl+c" if i % 2 else "ctrl+v")
                 for i in range(1, switches + 1)]
        for what, figures in (("key", rounds), ("mode switch", modes)):
            if not figures:
                continue
            m = [statistics.median(column) for column in zip(*figures)]
            print(f"median {what}: main thread {m[0]:.0f} (publishing {m[1]:.0f}), all threads "
                  f"{m[2]:.0f} (module taking the tree in {m[3]:.0f})")
        return 0
    finally:
        if run:
            run.process.stop()
        orca.terminate()
        manager.terminate()


if __name__ == "__main__":
    sys.exit(main())
