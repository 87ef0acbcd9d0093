#!/usr/bin/env python3
"""Tests the reading of a benchmark's closing table in tools/bench_against.py: cells are found
under their headings whatever the table's widths, a blank cell is absent rather than taken for
the next column's, and the medians are taken per cell over the runs that printed it."""

import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import bench_against  # noqa: E402

# An older benchmark printed narrower columns; a changing case fills the two last ones, a
# reading case leaves them blank, a memory case leaves its rows blank too.
NARROW = """\
BM_Something  12 ms
case                                 ours       sqlite     ratio       rows      batched     ratio
PeakMemoryOfTheLoading               70.8         37.7      1.88
CountAll                             1.45         8.23      0.18          1
DeleteKeyRange                      48.01        14.06      3.42      10000        19.37      2.48
ratio = ours / sqlite (above 1: we are slower); times in ms, memory in MiB
"""

WIDE = """\
case                                                 ours       sqlite     ratio       rows      batched        ratio
CountAll                                             1.18        10.67      0.11          1                          
DeleteKeyRange                                      40.53        14.90      2.72      10000        20.19         2.01
ratio = ours / sqlite (above 1: we are slower); times in ms, memory in MiB
"""

# A cell missing in the middle of a row: the cells after it keep their own columns.
GAP = """\
case                    ours     cursor     sqlite     ratio
AddIndex               10.00                  5.00      2.00
ratio = ours / sqlite
"""


class ReadingTheTable(unittest.TestCase):
    def test_cells_fall_under_their_headings(self):
        cases = [
            ("narrow table, changing case", NARROW, "DeleteKeyRange",
             {0: 48.01, 1: 14.06, 2: 3.42, 3: 10000.0, 4: 19.37, 5: 2.48}),
            ("narrow table, memory case", NARROW, "PeakMemoryOfTheLoading",
             {0: 70.8, 1: 37.7, 2: 1.88}),
            ("wide table, trailing blanks", WIDE, "CountAll", {0: 1.18, 1: 10.67, 2: 0.11, 3: 1.0}),
            ("blank cell inside a row", GAP, "AddIndex", {0: 10.0, 2: 5.0, 3: 2.0}),
        ]
        for what, table, case, expected in cases:
            with self.subTest(what):
                _, rows = bench_against.parse_ratio_table(table)
                self.assertEqual(rows[case], expected)

    def test_only_the_table_is_read(self):
        headings, rows = bench_against.parse_ratio_table(NARROW)
        self.assertEqual(headings, ["ours", "sqlite", "ratio", "rows", "batched", "ratio"])
        self.assertEqual(sorted(rows), ["CountAll", "DeleteKeyRange", "PeakMemoryOfTheLoading"])

    def test_medians_per_cell_over_the_runs_that_printed_it(self):
        runs = [
            ([], {"A": {0: 1.0, 2: 9.0}}),
            ([], {"A": {0: 3.0}}),
            ([], {"A": {0: 2.0, 2: 5.0}, "B": {0: 7.0}}),
        ]
        self.assertEqual(bench_against.medians(runs), {"A": {0: 2.0, 2: 7.0}, "B": {0: 7.0}})


if __name__ == "__main__":
    unittest.main()
