#!/usr/bin/python3
"""The house's layering, checked: every include of the product's sources against what its folder
may include, in the one table below. Prints each include that breaks a rule as FILE:LINE with the
rule, and fails. `layering.py ROOT` checks the checkout at ROOT; `layering.py --refuses ROOT`
checks that one planted include per rule, each in a copy of ROOT, is refused."""

import os
import re
import shutil
import sys
import tempfile

# What an include can be. The toolkit and GLib families are known by their first folder or
# name; a private include of the layer is spelled from platform/ ("fltk/Toolkit.h") and stands
# for itself, so that a rule can allow one folder or one header of it.
TOOLKIT = re.compile(r"^(FL|X11|fontconfig|Xft|Xdamage|Xrender)/")
GLIB = re.compile(r"^(glib|gobject|gio|gmodule|atk|atk-bridge|atspi|dbus)([-/.]|$)")
PRIVATE_FOLDERS = ("internal/", "fltk/", "access/", "launch/", "kit/")

# The whole of the layering. A source is judged by the first row whose folder (or file) it lies
# in, so a narrower row comes before a wider one. What a row may include:
#   system   the C++ library, POSIX and any other header that is none of the below
#   own      a header of the source's own folder, by its bare name
#   public   the layer's public headers (platform/include/), by their bare names
#   engine   the engine's headers;  version  the generated QuorellVersion.h
#   toolkit  FLTK, X11, fontconfig, Xft, Xdamage;  glib  GLib, GObject, GIO, ATK, AT-SPI, D-Bus
#   a path   a private header of the layer, or every one in a folder when it ends in "/"
TOOLKIT_FREE = "system own public internal/ launch/ kit/ access/contract/ access/program/"
RULES = [
    # folder or file, what it may include, the rule as the message gives it
    ("platform/fltk/",
     "system own public toolkit internal/ launch/ kit/ fltk/ access/contract/ access/program/",
     "the toolkit's folder includes everything but GLib, ATK and D-Bus (only in "
     "platform/access/module/)"),
    ("platform/access/module/",
     "system own glib access/contract/ access/program/AccessBusWatch.h internal/Mutex.h",
     "the accessibility module includes GLib, ATK and D-Bus, the contract, the bus watch's "
     "first check and the annotated mutex, and no toolkit"),
    ("platform/access/contract/",
     "system own access/contract/ internal/PixelBox.h",
     "the contract includes only itself and internal/PixelBox.h: no toolkit, no GLib"),
    ("platform/access/program/", TOOLKIT_FREE,
     "access/program/ includes no toolkit, no GLib and nothing of fltk/ or access/module/"),
    ("platform/launch/", TOOLKIT_FREE,
     "launch/ includes no toolkit, no GLib and nothing of fltk/ or access/module/"),
    ("platform/internal/", TOOLKIT_FREE,
     "internal/ includes no toolkit, no GLib and nothing of fltk/ or access/module/"),
    ("platform/kit/", TOOLKIT_FREE,
     "kit/ includes no toolkit, no GLib and nothing of fltk/ or access/module/"),
    ("platform/include/", "system own",
     "a public header includes only other public headers and the system's"),
    ("app/", "system own public engine version",
     "the program includes only public headers: the layer's, the engine's, its own"),
    ("engine/", "system own",
     "the engine includes only its own headers and the C++ library"),
    # The build-time tool that writes the desktop icons from the very pixels the window icon uses.
    ("resources/IconPng.cpp", "system own public internal/IconPixels.h",
     "the icon tool shares internal/IconPixels.h and otherwise includes only public headers"),
    ("resources/", "system own public version",
     "the resources include only public headers"),
]

PRODUCT = ("platform", "app", "engine", "resources")
SOURCE = re.compile(r"\.(cpp|cc|cxx|h|hpp|H)(\.in)?$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def sources(root):
    for top in PRODUCT:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(folder, name), root)


def headers_in(root, folder):
    path = os.path.join(root, folder)
    return set(os.listdir(path)) if os.path.isdir(path) else set()


def includes(text):
    # A comment keeps its newlines, so that line numbers stay those of the file.
    text = COMMENTS.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    for number, line in enumerate(text.split("\n"), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1), match.group(2)


def kind(name, own, public, engine):
    """What the include `name` is, in the table's words (a private one as its own path)."""
    if TOOLKIT.match(name):
        return "toolkit"
    if GLIB.match(name):
        return "glib"
    if name.startswith(PRIVATE_FOLDERS) or ".." in name.split("/"):
        return name
    if "/" not in name:
        if name in own:
            return "own"
        if name in public:
            return "public"
        if name in engine:
            return "engine"
        if name == "QuorellVersion.h":
            return "version"
    return "system"


def allowed(what, may):
    return any(what == m or (m.endswith("/") and what.startswith(m)) for m in may.split())


def check(root):
    """The broken rules as "FILE:LINE: #include X: rule" lines; a rule no source falls under is
    one too, since the table no longer describes the house."""
    public = headers_in(root, "platform/include")
    engine = headers_in(root, "engine")
    faults, used, count = [], set(), 0
    for path in sources(root):
        count += 1
        row = next((r for r in RULES if path == r[0] or path.startswith(r[0])), None)
        if row is None:
            faults.append(f"{path}: no row of the layering table covers this folder")
            continue
        used.add(row[0])
        own = headers_in(root, os.path.dirname(path))
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, bracket, name in includes(text):
            what = kind(name, own, public, engine)
            if not allowed(what, row[1]):
                spelt = f"<{name}>" if bracket == "<" else f'"{name}"'
                faults.append(f"{path}:{number}: #include {spelt}: {row[2]}")
    if count == 0:
        faults.append(f"{root}: no source found under {', '.join(PRODUCT)}")
    for row in RULES:
        if row[0] not in used:
            faults.append(f"{row[0]}: no source lies there any more; the table is out of date")
    return faults


# One include each rule refuses, planted in a copy of the tree: the file, the line added at its
# top, and the part of the rule the report must give.
PLANTS = [
    ("platform/internal/Diagnostics.cpp", "#include <FL/Fl.H>", "internal/ includes no toolkit"),
    ("platform/kit/Looper.cpp", '#include "fltk/Toolkit.h"', "kit/ includes no toolkit"),
    ("platform/launch/LaunchChannel.cpp", "#include <glib.h>", "launch/ includes no toolkit"),
    ("platform/access/program/AccessLoader.cpp", "#include <X11/Xlib.h>",
     "access/program/ includes no toolkit"),
    ("platform/access/contract/AccessTree.cpp", '#include "Window.h"',
     "the contract includes only itself"),
    ("platform/access/module/AccessText.cpp", '#include "fltk/Style.h"',
     "the accessibility module"),
    ("platform/fltk/View.cpp", "#include <atk/atk.h>", "the toolkit's folder"),
    ("platform/include/View.h", '#include "internal/PixelBox.h"', "a public header"),
    ("app/QuorellWindow.cpp", '#include "fltk/Toolkit.h"', "the program includes only public"),
    ("app/Texts.cpp", "#include <fontconfig/fontconfig.h>", "the program includes only public"),
    ("engine/Resistor.cpp", '#include "SupportDefs.h"', "the engine includes only its own"),
    ("resources/QuorellResources.cpp", '#include "internal/IconPixels.h"',
     "the resources include only public"),
    ("resources/IconPng.cpp", '#include "internal/Spin.h"', "the icon tool"),
]


def refuses(root):
    """Each plant, in a fresh copy of the product's folders, must be reported at line 1 with its
    rule, and nothing else may be."""
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        for path, line, rule in PLANTS:
            copy = os.path.join(scratch, "tree")
            shutil.rmtree(copy, ignore_errors=True)
            for top in PRODUCT:
                shutil.copytree(os.path.join(root, top), os.path.join(copy, top))
            planted = os.path.join(copy, path)
            with open(planted, encoding="utf-8") as f:
                text = f.read()
            with open(planted, "w", encoding="utf-8") as f:
                f.write(line + "\n" + text)
            report = check(copy)
            expected = f"{path}:1: {line}: "
            if len(report) != 1 or not report[0].startswith(expected) or rule not in report[0]:
                faults.append(f"{path}: '{line}' should be refused with \"{rule}\"; the check "
                              f"said: {report or 'nothing'}")
    return faults


def main(argv):
    if len(argv) == 3 and argv[1] == "--refuses":
        faults = refuses(argv[2])
    elif len(argv) == 2:
        faults = check(argv[1])
    else:
        print(f"usage: {argv[0]} [--refuses] SOURCE_ROOT", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
