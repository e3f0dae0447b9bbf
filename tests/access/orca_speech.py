"""What the screen reader says while a person uses the program with real keys and clicks.

Runs inside run_with_a11y.sh on Debian's /usr/bin/python3: starts speech-dispatcher's espeak-ng
voice into libao's null driver (no sound card needed), Orca with its settings in the private
HOME and its debug log on a terminal of ours (Orca opens the log with a plain open(), which
buffers a file in 8 KiB blocks but writes a terminal line by line), then the program. Each step
presses keys or clicks, collects the "SPEECH OUTPUT" lines Orca logs until it has been quiet for
a while, and checks that they hold the expected phrases in order.

Usage: orca_speech.py [--layout FILE] [--only STEP,...] -- PROGRAM [ARGS...]
--layout names a JSON file ({"lists": {heading: [[x, y], ...]}, "menus": {title: [x, y]}},
window coordinates) that the program writes once it is shown, for programs drawn unlike
Quorell; without it the pixel positions are Quorell's at scale 1.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import tty

sys.dont_write_bytecode = True  # no compiled copy of the client left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as client  # noqa: E402
import build_texts  # noqa: E402

QUIET_SECONDS = 1.2   # a step's speech has ended when Orca has said nothing new for this long
STEP_SECONDS = 15.0   # the longest a step waits for the phrases it expects

# Quorell's layout at scale 1, in window coordinates: a list's line i is 13 px tall from its
# frame's top, and the menu titles sit in the 20-px menu bar.
QUORELL_LAYOUT = {
    "lists": {heading: [[x, 40 + 13 * i + 6] for i in range(7)]
              for heading, x in (("Band 1", 20), ("Band 2", 90), ("Band 3", 170),
                                 ("Band 4", 250))},
    "menus": {"Quorell": [25, 10], "Help": [75, 10]},
}

# speech-dispatcher: espeak-ng through libao, whose null driver swallows the sound.
SPEECHD_CONF = """\
AudioOutputMethod "libao"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
LogLevel 3
Timeout 30
"""

# Orca: speech on; key echo off (it would speak the keys the test presses); no braille, sound
# or mouse review, which need devices or a pointer of their own.
ORCA_SETTINGS = {
    "enableSpeech": True,
    "enableKeyEcho": False,
    "enableBraille": False,
    "enableBrailleMonitor": False,
    "enableSound": False,
    "enableMouseReview": False,
    "enableTutorialMessages": False,
    "speechServerFactory": "orca.speechdispatcherfactory",
}


class Speech:
    """Orca's debug log, read from a terminal as it is written; keeps the spoken lines."""

    # "SPEECH OUTPUT: 'Convert push button.'" then an optional " voice=NAME" and the voice's
    # properties ("{'established': False, ...}", or a list of them); a text with line breaks
    # spans several lines.
    START = "SPEECH OUTPUT: '"
    END = re.compile(r"'(?: voice=\S+)?(?:\{.*\}|\[\{.*\}\]|None)$")

    def __init__(self, copy_path):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)  # no line discipline: the bytes arrive as written
        self.path = os.ttyname(self.slave)
        self.spoken = []  # (time, text)
        self.lines = 0
        self._copy = open(copy_path, "wb")
        self._lock = threading.Lock()
        self._partial = None  # the text so far of an utterance that spans lines
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self._copy.write(chunk)
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self._lock:
                self.lines += len(complete)
                for line in complete:
                    self._line(line.decode(errors="replace"))

    def _line(self, line):
        if self._partial is None:
            at = line.find(self.START)
            if at < 0:
                return
            line = line[at + len(self.START):]
            self._partial = ""
        else:
            self._partial += "\n"
        end = self.END.search(line)
        if end is None:
            self._partial += line
            return
        self.spoken.append((time.monotonic(), self._partial + line[:end.start()]))
        self._partial = None

    def count(self):
        with self._lock:
            return len(self.spoken)

    def since(self, index):
        with self._lock:
            return [text for _, text in self.spoken[index:]]

    def wait_quiet(self, start, quiet=QUIET_SECONDS, limit=STEP_SECONDS):
        """What was spoken after index `start`, once nothing new came for `quiet` seconds."""
        begin = time.monotonic()
        while True:
            time.sleep(0.1)
            with self._lock:
                new = self.spoken[start:]
                last = new[-1][0] if new else begin
            now = time.monotonic()
            if now - last >= quiet or now - begin >= limit:
                return [text for _, text in new]

    def wait_until_said(self, start, phrases, limit=STEP_SECONDS):
        """Waits until what was spoken after index `start` holds `phrases` in order, or `limit`
        seconds have passed; then until Orca falls quiet, so that the rest of what this step
        makes it say is not taken for the next step's."""
        end = time.monotonic() + limit
        while contains_in_order(self.since(start), phrases) is not None and \
                time.monotonic() < end:
            time.sleep(0.1)
        return self.wait_quiet(start)

    def wait_for(self, phrase, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if any(phrase in text for text in self.since(0)):
                return True
            time.sleep(0.1)
        return False


def write_settings():
    home = os.environ["HOME"]
    config = os.environ.get("XDG_CONFIG_HOME", os.path.join(home, ".config"))
    data = os.environ.get("XDG_DATA_HOME", os.path.join(home, ".local", "share"))
    os.makedirs(os.path.join(config, "speech-dispatcher"), exist_ok=True)
    with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
        f.write(SPEECHD_CONF)
    with open(os.path.join(home, ".libao"), "w") as f:
        f.write("default_driver=null\n")
    prefs = os.path.join(data, "orca")
    os.makedirs(prefs, exist_ok=True)
    profile = {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {},
               **ORCA_SETTINGS}
    with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
        json.dump({"general": dict(ORCA_SETTINGS), "pronunciations": {}, "keybindings": {},
                   "profiles": {"default": profile}}, f, indent=2)
    return prefs


def key(*keys):
    for k in keys:
        client.xdotool("key", k)
        time.sleep(0.15)


def click(wid, x, y):
    client.xdotool("mousemove", "--window", wid, x, y, "click", 1)


def lines_of(message):
    """An alert's message as the phrases it is spoken in: each line that holds a word, in order
    (Orca speaks the text as it is, line breaks and all)."""
    return [line.strip() for line in message.splitlines() if line.strip()]


def contains_in_order(spoken, phrases):
    """The first phrase of `phrases` not found after the previous one in what was spoken. A
    phrase is a literal text, or a compiled pattern where the words may vary."""
    said = " | ".join(spoken)
    at = 0
    for phrase in phrases:
        pattern = phrase if isinstance(phrase, re.Pattern) else re.compile(re.escape(phrase))
        found = pattern.search(said, at)
        if found is None:
            return phrase.pattern if isinstance(phrase, re.Pattern) else phrase
        at = found.end()
    return None


# A radio button said to be on: "selected", but not as the end of "not selected".
ON = re.compile(r"(?<!not )selected")
CONTROLS = ["Convert", "Clear", "Actual value", "Preferred value"]  # the Tab order of each mode
# Nothing in a step's speech is a result before a conversion ("N/A"), or after Clear.
NO_RESULT = re.compile(r"^(?!.*N/A)")
NO_OHMS = re.compile(r"^(?!.*Ohms)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--layout")
    parser.add_argument("--only", default="")
    parser.add_argument("--keep-log", help="copy Orca's whole debug log to this file")
    parser.add_argument("program", nargs="+")
    args = parser.parse_args()
    world = os.environ["A11Y_WORLD"]
    only = set(filter(None, args.only.split(",")))
    texts = build_texts.load(args.program[0])  # the titles and messages, as the build has them

    prefs = write_settings()
    speech = Speech(os.path.join(world, "orca-debug.out"))
    started = time.monotonic()
    orca_log = open(os.path.join(world, "orca.log"), "wb")
    orca = subprocess.Popen(["orca", "--user-prefs", prefs, "--debug-file", speech.path],
                            stdin=subprocess.DEVNULL, stdout=orca_log, stderr=subprocess.STDOUT)
    if not speech.wait_for("Screen reader on.", 30):
        orca_log.flush()
        with open(os.path.join(world, "orca.log"), "rb") as f:
            output = f.read().decode(errors="replace")
        print(f"FAIL: Orca did not say 'Screen reader on.' within 30 s (running: "
              f"{orca.poll() is None}; {speech.lines} debug lines); its output:\n{output[-3000:]}")
        return 1
    print(f"Orca is up after {time.monotonic() - started:.1f} s")

    layout = QUORELL_LAYOUT
    if args.layout and os.path.exists(args.layout):
        os.remove(args.layout)
    program = client.Program(args.program)
    try:
        wid = client.window_id(texts["title"], 10)
        # Orca can only speak of what the registry knows: say so at once when it knows nothing.
        app = client.find_application("Quorell", 10)
    except client.A11yError as error:
        print(f"FAIL: {error}; the program's output:\n{program.log()[-3000:] or 'none'}")
        program.stop()
        orca.terminate()
        return 1
    if args.layout:
        client.wait_until(lambda: os.path.exists(args.layout), 10, f"the layout in {args.layout}")
        time.sleep(0.2)
        with open(args.layout) as f:
            layout = json.load(f)

    def list_item(heading, index):
        return lambda: click(wid, *layout["lists"][heading][index])

    def focus_alert(title):
        # A window manager gives a new dialog the focus; without one the test does.
        def act():
            key("ctrl+" + title[0].lower())
            alert = client.window_id(title, 5)
            try:
                client.wait_until(lambda: client.xdotool("getwindowfocus", check=False) == alert,
                                  1, "focus")
            except client.A11yError:
                print(f"note: the '{title}' alert did not take the focus itself; given it")
                client.focus_window(alert)
        return act

    def focused_control(required=True):
        """The name of the control of the panel that the tree says has the focus; None when
        none has it and it is not required."""
        def find():
            for name in CONTROLS:
                for node in client.find_all(app, node_name=name):
                    if client.role(node) in ("push button", "radio button") and \
                            "focused" in client.states(node):
                        return name
            return None
        try:
            return client.wait_until(find, 5 if required else 1,
                                     "a focused button or radio button in the tree")
        except client.A11yError:
            if required:
                raise
            return None

    def tab_to(name):
        """Tab until `name` has the focus, at least once, so that Orca speaks of it last. With
        no control focused the first Tab reaches the first control."""
        def act():
            now = focused_control(required=False)
            if now is None:
                presses = CONTROLS.index(name) + 1
            else:
                presses = (CONTROLS.index(name) - CONTROLS.index(now)) % len(CONTROLS) or \
                    len(CONTROLS)
            key(*["Tab"] * presses)
        return act

    def press_on(name, keys):
        """Presses `keys` on the control `name`, first giving it the focus if it has not: only
        what is said after the keys counts for the step."""
        def act():
            if focused_control(required=False) != name:
                before = speech.count()
                tab_to(name)()
                speech.wait_quiet(before)
            start = speech.count()
            key(keys)
            return start
        return act

    def then_focused(*before):
        """The phrases `before`, then the name of the control that has the focus now."""
        return lambda: [*before, focused_control()]

    # (step name, action, phrases expected in order in what Orca then says, or a function that
    # gives them once the action is done)
    steps = [
        ("focus", lambda: client.focus_window(wid), [texts["title"], "Convert"]),
        ("tab-convert-first", tab_to("Convert"), [NO_RESULT, "Convert", "push button"]),
        ("tab-clear", tab_to("Clear"), ["Clear", "push button"]),
        ("tab-actual", tab_to("Actual value"), ["Actual value", "selected radio button"]),
        ("tab-preferred", tab_to("Preferred value"),
         ["Preferred value", "not selected radio button"]),
        ("space-preferred", press_on("Preferred value", "space"), [ON]),
        ("shift-tab-actual", press_on("Preferred value", "shift+Tab"),
         ["Actual value", "not selected radio button"]),
        ("space-actual", press_on("Actual value", "space"), [ON]),
        # Where Am I counts a radio button's place in its group.
        ("whereami-actual", press_on("Actual value", "KP_Enter"), ["Actual value", "1 of 2"]),
        ("whereami-preferred", press_on("Preferred value", "KP_Enter"),
         ["Preferred value", "2 of 2"]),
        ("click-band1-red", list_item("Band 1", 1), ["Band 1", "List with 9 items", "Red"]),
        ("down", lambda: key("Down"), ["Orange"]),
        ("up", lambda: key("Up"), ["Red"]),
        ("end", lambda: key("End"), ["White"]),
        ("home", lambda: key("Home"), ["Brown"]),
        ("click-band2-black", list_item("Band 2", 0), ["Band 2", "List with 10 items", "Black"]),
        ("click-band3-red", list_item("Band 3", 2), ["Band 3", "List with 12 items", "Red"]),
        ("click-band4-gold", list_item("Band 4", 4), ["Band 4", "List with 7 items", "Gold"]),
        ("ctrl-c", lambda: key("ctrl+c"), then_focused(texts["value_title"])),
        ("tab-convert2", tab_to("Convert"), [NO_RESULT, "Convert", "push button"]),
        ("ctrl-u", focus_alert("Using Quorell"),
         ["alert", "Using Quorell", *lines_of(texts["help"]), "OK, i understand."]),
        # Flat review, from the focused button up the text line by line, as the alert draws it.
        ("review-up", lambda: key("KP_Home"), ["That reads as: 68 x 10^(-1)."]),
        ("review-up2", lambda: key("KP_Home"), ["as '6', the ones as '8', and the 10^ as '-1'."]),
        ("close-help", lambda: key("Return"), ["Convert"]),
        ("ctrl-v", lambda: key("ctrl+v"), then_focused(texts["colour_title"])),
        ("tab-convert", tab_to("Convert"), [NO_RESULT, "Convert", "push button"]),
        ("ctrl-a", focus_alert("About Quorell"),
         ["alert", "About Quorell", *lines_of(texts["about"]), "Cool."]),
        ("close-about", lambda: key("Return"), ["Convert"]),
        ("menu-title", lambda: click(wid, *layout["menus"]["Quorell"]), ["Quorell", "menu"]),
        ("menu-down", lambda: key("Down"), ["Colours to Value", "Ctrl+V"]),
        ("menu-down2", lambda: key("Down"), ["Value to Colours", "Ctrl+C"]),
        ("menu-escape", lambda: key("Escape"), ["Convert"]),
        ("space-convert", press_on("Convert", "space"),
         ["Resistance:", "1.0 e+03 Ohms", "Tolerance:", "05%"]),
        ("space-clear", press_on("Clear", "space"), []),
        ("tab-convert-cleared", tab_to("Convert"), [NO_OHMS, "Convert", "push button"]),
    ]

    failures = []
    try:
        for step, act, expected in steps:
            start = speech.count()
            try:
                begun = act()
                if begun is not None:  # the action says where its step's speech begins
                    start = begun
                if callable(expected):
                    expected = expected()
                spoken = speech.wait_until_said(start, expected)
                missing = contains_in_order(spoken, expected)
                if missing is not None:
                    missing = f"'{missing}' not spoken (after the phrases before it)"
            except client.A11yError as error:
                spoken = speech.since(start)
                missing = str(error)
            selected = not only or step in only
            verdict = "ok" if missing is None else ("FAIL" if selected else "fail (not checked)")
            shown = [p.pattern if isinstance(p, re.Pattern) else p for p in expected] \
                if isinstance(expected, list) else "(none: the step failed first)"
            print(f"{verdict:4} {step:18} expected {shown}")
            for line in spoken:
                print(f"       SPEECH OUTPUT: '{line}'")
            if missing is not None and selected:
                failures.append(f"{step}: {missing}")
            if orca.poll() is not None:
                failures.append(f"{step}: Orca ended with status {orca.returncode}")
                break
            if not program.alive():
                failures.append(f"{step}: the program ended with status "
                                f"{program.process.returncode}:\n{program.log()[-2000:]}")
                break
    finally:
        program.stop()
        orca.terminate()
        try:
            orca.wait(5)
        except subprocess.TimeoutExpired:
            orca.kill()
        if args.keep_log:
            time.sleep(0.2)
            shutil.copyfile(os.path.join(world, "orca-debug.out"), args.keep_log)
    checked = len([s for s in steps if not only or s[0] in only])
    print(f"speech: {checked - len(failures)} passed, {len(failures)} failed")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
