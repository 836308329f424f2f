#!/usr/bin/env python3
"""The browser build's fonts are cut down to web/font-chars.txt: every character
the game's sources and data can draw must be in it (a missing one would show as
a box in the page only)."""
import os
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FOLDERS = ["app", "common", "engine", "shell", "sandsim", "sandbox", "sandball", "planetsmash", "citysmash",
           "stackball", "assets"]
SUFFIXES = (".cpp", ".h", ".json", ".txt", ".csv")


def ranges(text):
    out = []
    for part in text.strip().split(","):
        lo, _, hi = part.strip().partition("-")
        lo = int(lo[2:], 16)
        out.append((lo, int(hi, 16) if hi else lo))
    return out


class FontCharsTest(unittest.TestCase):
    def test_every_character_of_the_sources_is_in_the_subset(self):
        with open(os.path.join(ROOT, "web", "font-chars.txt"), encoding="utf-8") as f:
            kept = ranges(f.read())
        self.assertTrue(any(lo <= ord("A") <= hi for lo, hi in kept))
        missing = {}
        for folder in FOLDERS:
            for base, _, files in os.walk(os.path.join(ROOT, folder)):
                for name in files:
                    if not name.endswith(SUFFIXES):
                        continue
                    path = os.path.join(base, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        for ch in f.read():
                            c = ord(ch)
                            if c >= 0x20 and not any(lo <= c <= hi for lo, hi in kept):
                                missing.setdefault(f"U+{c:04X} {ch}", os.path.relpath(path, ROOT))
        self.assertEqual(missing, {}, "add these to web/font-chars.txt (character: first file)")


if __name__ == "__main__":
    unittest.main()
