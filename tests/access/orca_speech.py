"""What the screen reader says while a person uses the program with real keys and clicks.

Runs inside run_with_a11y.sh on Debian's /usr/bin/python3: starts speech-dispatcher's espeak-ng
voice into libao's null driver (no sound card needed), Orca with its settings in the private
HOME and its debug log on a terminal of ours (Orca opens the log with a plain open(), which
buffers a file in 8 KiB blocks but writes a terminal line by line), all beside a window manager
(openbox), as a user's desktop has one. The program starts six times under the one Orca, and the
last run is used as a person uses it: Tab, Space and Return, the arrows in the radio pair, Where
Am I (keypad Enter), the lists, both modes' results, the alerts (the help one also in flat
review, a line per key) and the menus; then a seventh start, and a conversion in each mode by
the keyboard alone (Ctrl+1 to Ctrl+4 into the lists, told with their keys and their selected
items, typed characters selecting items, Tab to Convert and Space). Each step presses keys or
clicks, collects the "SPEECH OUTPUT" lines Orca logs until it has been quiet for a while, and
checks that they hold the expected phrases in order.

Usage: orca_speech.py [--layout FILE] [--only STEP,...] [--part PART] -- PROGRAM [ARGS...]
--part starts runs the six starts only; --part keys one start and then the steps on the buttons
and radio buttons, --part value one start and the value-to-colour steps, the about box and the
menus, --part lists its own start and the keyboard's conversions, --part use one start and then
the rest, so that the six can run side by side, each in a world of its own; without it, all of
them. --part help is one start and the help opened and closed 20 times, spoken once each time.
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

HELP_OPENINGS = 20    # --part help: how often the help is opened and closed
QUIET_SECONDS = 1.2   # a step's speech has ended when Orca has said nothing new for this long
STEP_SECONDS = 15.0   # the longest a step waits for the phrases it expects

# Quorell's layout at scale 1, in window coordinates: a list's line i is 13 px tall from its
# frame's top (the bands' lists at 40, the value's at 50), and the menu titles sit in the 20-px
# menu bar.
QUORELL_LAYOUT = {
    "lists": {heading: [[x, top + 13 * i + 6] for i in range(7 if top == 40 else 4)]
              for heading, x, top in (("Band 1", 20, 40), ("Band 2", 90, 40),
                                      ("Band 3", 170, 40), ("Band 4", 250, 40),
                                      ("Tens", 20, 50), ("Ones", 80, 50), ("x 10^", 140, 50),
                                      ("Tolerance", 210, 50))},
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
        while time.monotonic() < end:
            missing = contains_in_order(self.since(start), phrases)
            # What must not be said, once said, stays said: no use waiting.
            if missing is None or missing.startswith(NOTHING_OF):
                break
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
# A step's speech holds nowhere what a pattern of these matches; each stands first in its step's
# phrases, as it looks at the whole.
NOTHING_OF = "^(?![\\s\\S]*"


def nothing_of(words):
    return re.compile(NOTHING_OF + words + ")")


def said_alone(text):
    """`text` said as an utterance of its own ("1." and not "10.")."""
    return re.compile(r"(?:^|\| )" + re.escape(text) + r"\.?(?= \||$)")


# No result before a conversion ("N/A"), nor after Clear; after an arrow key on Convert, no other
# control.
NO_RESULT = nothing_of("N/A")
NO_OHMS = nothing_of("Ohms")
NO_OTHER_CONTROL = nothing_of("(?:Clear|Actual value|Preferred value)")


class Run:
    """The program's current run: its process, its window and its application in the tree."""

    def __init__(self):
        self.program = None
        self.wid = None
        self.app = None


def review_problem(lines, message):
    """What is wrong with the lines flat review read, one key each from the top of an alert to
    its button, as a reading of `message`; None when nothing is. Each drawn line is one line of
    review, so there are at least as many as the message has lines with words (wrapping only
    adds), and together they read the message's words in order."""
    words = [word for line in lines if line != "blank" for word in line.split()]
    wanted = message.split()
    if len(lines) < len(lines_of(message)):
        return f"{len(lines)} lines of review for the {len(lines_of(message))} of the message"
    if words != wanted:
        at = next((i for i, (a, b) in enumerate(zip(words, wanted)) if a != b),
                  min(len(words), len(wanted)))
        return f"the lines read {words[at:at + 6]} where the message has {wanted[at:at + 6]}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--layout")
    parser.add_argument("--only", default="")
    parser.add_argument("--part",
                        choices=("all", "starts", "keys", "value", "use", "lists", "help"),
                        default="all")
    parser.add_argument("--keep-log", help="copy Orca's whole debug log to this file")
    parser.add_argument("program", nargs="+")
    args = parser.parse_args()
    world = os.environ["A11Y_WORLD"]
    only = set(filter(None, args.only.split(",")))
    texts = build_texts.load(args.program[0])  # the titles and messages, as the build has them

    if shutil.which("openbox") is None:
        print("orca_speech: skipped: openbox is not installed (make test installs it)")
        return 77
    prefs = write_settings()
    # A desktop as a user has one: the window manager activates each new window and gives a new
    # alert the focus, and it is there before the screen reader and the program.
    manager = client.start_window_manager()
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
        orca.terminate()
        manager.terminate()
        return 1
    print(f"Orca is up after {time.monotonic() - started:.1f} s")

    layout = QUORELL_LAYOUT
    if args.layout and os.path.exists(args.layout):
        os.remove(args.layout)
    run = Run()

    def start_program(program):
        """Ends the program's run before, if any, once Orca has said what it says of that, then
        starts the program; only what is said after that counts for the step."""
        nonlocal layout
        if run.program is not None:
            run.program.stop()
            speech.wait_quiet(speech.count())
        begun = speech.count()
        run.program = client.Program(program)
        try:
            run.wid = client.window_id(texts["title"], 10)
            # Orca can only speak of what the registry knows: say so at once when it knows
            # nothing.
            run.app = client.find_application("Quorell", 10)
        except client.A11yError as error:
            raise client.A11yError(f"{error}; the program's output:\n"
                                   f"{run.program.log()[-3000:] or 'none'}") from None
        if args.layout:
            client.wait_until(lambda: os.path.exists(args.layout), 10,
                              f"the layout in {args.layout}")
            time.sleep(0.2)
            with open(args.layout) as f:
                layout = json.load(f)
        return begun

    def started(program):
        return lambda: start_program(program)

    def list_item(heading, index):
        return lambda: click(run.wid, *layout["lists"][heading][index])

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
                for node in client.find_all(run.app, node_name=name):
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
            # From a list the first Tab may land elsewhere in the order: go on round to `name`.
            for _ in CONTROLS:
                if focused_control(required=False) == name:
                    break
                key("Tab")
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

    def stays_on(name):
        """No other control spoken, and `name` has the focus still."""
        def check():
            now = focused_control(required=False)
            if now != name:
                raise client.A11yError(f"the focus went from {name} to {now or 'no control'}")
            return [NO_OTHER_CONTROL]
        return check

    review = []  # what flat review said of the help alert, line by line

    def review_alert(button):
        """Flat review of the alert that has the focus: to its top (Orca+KP_7), then one line on
        (KP_9) at a time until the button; each line's speech is kept."""
        def act():
            begun = speech.count()
            start = begun
            key("Insert+KP_Home")
            for _ in range(40):
                try:
                    client.wait_until(lambda: speech.count() > start, 5, "a line of review")
                except client.A11yError:
                    break  # nothing more to read
                line = " ".join(speech.wait_quiet(start, quiet=0.8))
                if button in line:
                    break
                review.append(line)
                start = speech.count()
                key("KP_Page_Up")
            return begun
        return act

    def reviewed(message, button):
        def check():
            problem = review_problem(review, message)
            if problem is not None:
                raise client.A11yError(f"flat review: {problem}; it read {review}")
            return [button]
        return check

    def list_steps(mode, lists, where_am_i, results):
        """The steps of one conversion by the keyboard alone in a mode: for each list (heading,
        number of items, the key typed, the items each press selects) its shortcut, what it
        says, then the typed key once for each item; then each list once more by its shortcut,
        now told with its selected item, Where Am I on the last one's item (`where_am_i`), and
        Tab to Convert and Space, which speaks the results."""
        steps = []
        for n, (heading, count, typed, items) in enumerate(lists, 1):
            steps.append((f"{mode}-ctrl{n}", lambda n=n: key(f"ctrl+{n}"),
                          [heading, f"List with {count} items", f"Ctrl+{n}"]))
            for press, item in enumerate(items, 1):
                steps.append((f"{mode}-type{n}-{press}", lambda typed=typed: key(typed),
                              # The item, and not the list again.
                              [nothing_of(re.escape(f"List with {count}")), said_alone(item)]))
        for n, (heading, count, _, items) in enumerate(lists, 1):
            steps.append((f"{mode}-ctrl{n}-again", lambda n=n: key(f"ctrl+{n}"),
                          [heading, f"List with {count} items", said_alone(items[-1])]))
        steps += [
            (f"{mode}-whereami-item", lambda: key("KP_Enter"), where_am_i),
            (f"{mode}-tab-from-list", lambda: key("Tab"), ["Convert", "push button"]),
            (f"{mode}-space-convert", lambda: key("space"), results),
        ]
        return steps

    program = [os.path.abspath(args.program[0]), *args.program[1:]]
    frame = f"{texts['title']} frame"
    # (step name, action, phrases expected in order in what Orca then says, or a function that
    # gives them once the action is done)
    steps = [
        # One Orca, six starts in a row: each one heard, the window and then its focus on the
        # first control, as the window manager activates it.
        *[(f"start-{n}", started(program), [frame, "Convert", "push button"])
          for n in range(1, 7 if args.part in ("all", "starts") else 2)],
        ("tab-convert-first", tab_to("Convert"), [NO_RESULT, "Convert", "push button"]),
        ("tab-clear", tab_to("Clear"), ["Clear", "push button"]),
        ("tab-actual", tab_to("Actual value"), ["Actual value", "selected radio button"]),
        ("tab-preferred", tab_to("Preferred value"),
         ["Preferred value", "not selected radio button"]),
        ("space-preferred", press_on("Preferred value", "space"), [ON]),
        ("shift-tab-actual", press_on("Preferred value", "shift+Tab"),
         ["Actual value", "not selected radio button"]),
        ("space-actual", press_on("Actual value", "space"), [ON]),
        # The arrows move within the pair, wrapping, and turn on the button they reach.
        ("down-radio", press_on("Actual value", "Down"), ["Preferred value", ON]),
        ("right-radio", press_on("Preferred value", "Right"), ["Actual value", ON]),
        ("up-radio", press_on("Actual value", "Up"), ["Preferred value", ON]),
        ("left-radio", press_on("Preferred value", "Left"), ["Actual value", ON]),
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
        # 43 x 10^1 at 2 %: yellow, orange, brown, red, each after its heading.
        ("click-tens-4", list_item("Tens", 3), ["List with 9 items", "4"]),
        ("click-ones-3", list_item("Ones", 3), ["List with 10 items", "3"]),
        ("click-exp-1", list_item("x 10^", 3), ["List with 12 items", "1"]),
        ("click-tol-2", list_item("Tolerance", 1), ["List with 7 items", "2"]),
        ("return-convert2", press_on("Convert", "Return"),
         ["Band 1:", "Yellow", "Band 2:", "Orange", "Band 3:", "Brown", "Band 4:", "Red"]),
        ("ctrl-u", focus_alert("Using Quorell"),
         ["alert", "Using Quorell", *lines_of(texts["help"]), "OK, i understand."]),
        # Flat review reads the alert as it is drawn, one line at a time.
        ("review-help", review_alert("OK, i understand"),
         reviewed(texts["help"], "OK, i understand")),
        ("close-help", lambda: key("Return"), ["Convert"]),
        ("ctrl-v", lambda: key("ctrl+v"), then_focused(texts["colour_title"])),
        ("tab-convert", tab_to("Convert"), [NO_RESULT, "Convert", "push button"]),
        ("ctrl-a", focus_alert("About Quorell"),
         ["alert", "About Quorell", *lines_of(texts["about"]), "Cool."]),
        ("close-about", lambda: key("Return"), ["Convert"]),
        ("menu-title", lambda: click(run.wid, *layout["menus"]["Quorell"]), ["Quorell", "menu"]),
        ("menu-down", lambda: key("Down"), ["Colours to Value", "Ctrl+V"]),
        ("menu-down2", lambda: key("Down"), ["Value to Colours", "Ctrl+C"]),
        ("menu-escape", lambda: key("Escape"), ["Convert"]),
        ("space-convert", press_on("Convert", "space"),
         ["Resistance:", "1.0 e+03 Ohms", "Tolerance:", "05%"]),
        ("click-band3-orange", list_item("Band 3", 3), ["Band 3", "Orange"]),
        ("return-convert", press_on("Convert", "Return"),
         ["Resistance:", "1.0 e+04 Ohms", "Tolerance:", "05%"]),
        # An arrow on a push button leaves the focus where it is.
        ("down-convert", press_on("Convert", "Down"), stays_on("Convert")),
        ("right-convert", press_on("Convert", "Right"), stays_on("Convert")),
        ("space-clear", press_on("Clear", "space"), []),
        ("tab-convert-cleared", tab_to("Convert"), [NO_OHMS, "Convert", "push button"]),
        # The keyboard alone, from a fresh start: Ctrl+1 to Ctrl+4 put it in each list, which is
        # told with its key (nothing is selected yet, so the list itself has the focus); a typed
        # character selects the next item that starts with it, wrapping.
        ("lists-start", started(program), [frame, "Convert", "push button"]),
        *list_steps("colour", [("Band 1", 9, "y", ["Yellow"]),
                               ("Band 2", 10, "b", ["Black", "Brown"]),
                               ("Band 3", 12, "g", ["Green", "Grey", "Gold"]),
                               ("Band 4", 7, "g", ["Gold"])],
                    ["list item", "Gold", "5 of 7"],
                    ["Resistance:", "4.1 e+00 Ohms", "Tolerance:", "05%"]),
        ("ctrl-c-keys", lambda: key("ctrl+c"), then_focused(texts["value_title"])),
        *list_steps("value", [("Tens", 9, "4", ["4"]), ("Ones", 10, "3", ["3"]),
                              ("x 10^", 12, "minus", ["-2", "-1"]),
                              ("Tolerance", 7, "1", ["1", "10"])],
                    ["list item", "10", "6 of 7"],
                    ["Band 1:", "Yellow", "Band 2:", "Orange", "Band 3:", "Gold", "Band 4:",
                     "Silver"]),
    ]

    # The value-to-colour mode's steps from a fresh start to the switch back, then the about
    # box and the menus; the rest need only the colour mode's.
    value = {"ctrl-c", "tab-convert2", "click-tens-4", "click-ones-3", "click-exp-1",
             "click-tol-2", "return-convert2", "ctrl-u", "review-help", "close-help", "ctrl-v",
             "tab-convert", "ctrl-a", "close-about", "menu-title", "menu-down", "menu-down2",
             "menu-escape"}
    # The steps on the buttons and radio buttons, from a fresh start to Where Am I.
    names = [step[0] for step in steps]
    keys = set(names[names.index("tab-convert-first"):names.index("whereami-preferred") + 1])
    # The keyboard's conversions in both modes, from a fresh start.
    lists = set(names[names.index("lists-start"):])
    if args.part == "starts":
        steps = [step for step in steps if step[0].startswith("start-")]
    elif args.part in ("keys", "value"):
        part = keys if args.part == "keys" else value
        steps = [step for step in steps if step[0] == "start-1" or step[0] in part]
    elif args.part == "lists":
        steps = [step for step in steps if step[0] in lists]
    elif args.part == "use":
        steps = [step for step in steps if step[0] not in keys | value | lists]
    elif args.part == "help":
        # The help opened again and again, as a user looks things up in the first days: each
        # time the alert is spoken once, not once more for an activation that came twice.
        said_once = nothing_of("Using Quorell[\\s\\S]*Using Quorell")
        steps = [steps[0]]
        for n in range(1, HELP_OPENINGS + 1):
            steps += [(f"ctrl-u-{n}", focus_alert("Using Quorell"),
                       [said_once, "alert", "Using Quorell", *lines_of(texts["help"]),
                        "OK, i understand."]),
                      (f"close-help-{n}", lambda: key("Return"), ["Convert"])]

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
            if run.program is None or not run.program.alive():
                status = run.program.process.returncode if run.program else "none (never started)"
                failures.append(f"{step}: the program ended with status {status}:\n"
                                f"{run.program.log()[-2000:] if run.program else ''}")
                break
    finally:
        if run.program is not None:
            run.program.stop()
        orca.terminate()
        manager.terminate()
        for process in (orca, manager):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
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
