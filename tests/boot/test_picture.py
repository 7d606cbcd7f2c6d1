#!/usr/bin/env python3
"""The boot test's PPM reader on dumps as QEMU writes them: rows padded
to 4 bytes at widths that are not a multiple of 4, tight ones otherwise."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picture  # noqa: E402


def colour(x, y):
    """A pixel that tells its place: a sheared read moves it."""
    return (x * 37 % 256, y * 53 % 256, (x + 7 * y) % 256)


def dump(width, height, pad, header=None, cut=0):
    """A P6 file whose rows carry pad bytes after their pixels."""
    rows = b"".join(bytes(c for x in range(width) for c in colour(x, y)) + b"\xee" * pad
                    for y in range(height))
    head = header or f"P6\n{width} {height}\n255\n".encode()
    return head + rows[:len(rows) - cut]


class ReadPpm(unittest.TestCase):
    def read(self, data):
        with tempfile.NamedTemporaryFile(suffix=".ppm") as f:
            f.write(data)
            f.flush()
            return picture.read_ppm(f.name)

    def test_every_pixel_in_its_place(self):
        for what, width, height, pad, header in [
            ("1366 wide, QEMU's 2 bytes a row", 1366, 4, 2, None),
            ("odd width, 1 byte a row", 5, 3, 1, None),
            ("width 1 mod 4, 3 bytes a row", 9, 3, 3, None),
            ("a multiple of 4, tight", 8, 3, 0, None),
            ("a comment in the header", 7, 2, 3, b"P6\n# QEMU\n7 2\n255\n"),
        ]:
            with self.subTest(what):
                pic = self.read(dump(width, height, pad, header))
                self.assertEqual((pic.width, pic.height), (width, height))
                wrong = [(x, y) for y in range(height) for x in range(width)
                         if pic.pixel(x, y) != colour(x, y)]
                self.assertEqual(wrong[:3], [], f"{len(wrong)} pixels out of place")
                self.assertEqual(len(pic.rgb), 3 * width * height)

    def test_bad_dumps_are_refused(self):
        for what, data in [
            ("truncated", dump(6, 3, 2, cut=5)),
            ("a tight dump one byte short", dump(4, 3, 0, cut=1)),
            ("rows longer than padding explains", dump(4, 3, 4)),
            ("not P6", b"P5\n4 3\n255\n" + bytes(12)),
            ("16-bit samples", b"P6\n1 1\n65535\n" + bytes(6)),
        ]:
            with self.subTest(what), self.assertRaises(ValueError):
                self.read(data)


if __name__ == "__main__":
    unittest.main()
