"""The program's fixed texts as the build wrote them from the program's own sources (tests/texts):
the version, the window's titles and the alerts' messages, for the clients that look for them. It
only reads them; tests/app/TextsTest.cpp pins the texts byte for byte.

The folder is QUORELL_TEXTS (as ctest sets it), or else the tests folder of the build that the
program under test belongs to (BUILD/app/quorell has BUILD/tests/texts.json).
"""

import json
import os


def load(program):
    folder = os.environ.get("QUORELL_TEXTS") or os.path.join(
        os.path.dirname(os.path.abspath(program)), os.pardir, "tests")
    path = os.path.join(folder, "texts.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as error:
        raise SystemExit(f"the program's texts are not there ({error}): build the tests, or set "
                         "QUORELL_TEXTS to the build's tests folder") from None
