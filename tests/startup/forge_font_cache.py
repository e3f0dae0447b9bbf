#!/usr/bin/env python3
"""Rewrites a font cache as a test needs it, keeping its header true (length and checksum), so
that the program's own checks are what decide whether it is used.

Usage: forge_font_cache.py FILE no-antialias|other-version
  no-antialias    every kept match draws without antialiasing: a start that draws from the cache
                  then shows it, one that does not shows the system's antialiased text
  other-version   the answers of another version of the program
"""
import re
import sys

FNV_OFFSET, FNV_PRIME = 14695981039346656037, 1099511628211


def fnv1a(data: bytes) -> int:
    value = FNV_OFFSET
    for byte in data:
        value = ((value ^ byte) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return value


def main() -> int:
    path, change = sys.argv[1], sys.argv[2]
    text = open(path, "rb").read()
    head, body = text.split(b"\n", 1)
    magic, form = head.split(b" ")[:2]
    if change == "no-antialias":
        # In the matches only, not the screen's defaults; the same length, so that the counted
        # texts around them stay true.
        start = body.index(b"\nmatch ")
        matches, count = re.subn(rb"(9:antialias [sw] b )1\n", rb"\g<1>0\n", body[start:])
        if count == 0:
            sys.exit("no antialiased match in the cache")
        body = body[:start] + matches
    if change == "other-version":
        match = re.search(rb"program ([0-9.]+) ", body)
        if not match:
            sys.exit("no version in the cache")
        # Each digit another one: the same length.
        other = bytes(c if c == ord(".") else ord("0") + (c - ord("0") + 1) % 10
                      for c in match.group(1))
        body = body[: match.start(1)] + other + body[match.end(1) :]
    header = b"%s %s %d %016x\n" % (magic, form, len(body), fnv1a(body))
    open(path, "wb").write(header + body)
    return 0


if __name__ == "__main__":
    sys.exit(main())
