#!/usr/bin/env python3
"""Tests the reading of a benchmark's closing table in tools/bench_against.py: cells are found
under their headings whatever the table's widths and the order of its columns, a blank cell is
absent rather than taken for the next column's, and the medians are taken per cell over the runs
that printed it."""

import pathlib
import sys
import unittest

# The test runs from the source tree, which it leaves as it found it.
sys.dont_write_bytecode = True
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

# An older table with its columns in another order, one heading of two words, and a cell missing
# in the middle of a row: the cells after it keep their own columns.
REORDERED = """\
case                                       ours  cursor only       sqlite     ratio       rows  ours/cur
BM_AddIndex                              867.78      1242.02       528.58      1.64    1000000      0.70
BM_PeakResidentMemory                     472.2            -        386.6      1.22
ratio = ours / sqlite (above 1: we are slower); times in ms, memory in MiB
"""
NEWER = """\
case                                                 ours       sqlite     ratio       rows  cursor only     ours/cur
BM_AddIndex                                        408.15       525.14      0.78    1000000       537.05         0.76
BM_Filter                                            7.10         6.09      1.17     100000                          
ratio = ours / sqlite (above 1: we are slower); times in ms, memory in MiB
"""


class ReadingTheTable(unittest.TestCase):
    def test_cells_fall_under_their_headings(self):
        ours, sqlite, ratio, rows = ("ours", 1), ("sqlite", 1), ("ratio", 1), ("rows", 1)
        batched, batched_ratio = ("batched", 1), ("ratio", 2)
        cursor, share = ("cursor only", 1), ("ours/cur", 1)
        cases = [
            ("narrow table, changing case", NARROW, "DeleteKeyRange",
             {ours: 48.01, sqlite: 14.06, ratio: 3.42, rows: 10000.0, batched: 19.37,
              batched_ratio: 2.48}),
            ("narrow table, memory case", NARROW, "PeakMemoryOfTheLoading",
             {ours: 70.8, sqlite: 37.7, ratio: 1.88}),
            ("wide table, trailing blanks", WIDE, "CountAll",
             {ours: 1.18, sqlite: 10.67, ratio: 0.11, rows: 1.0}),
            ("columns in another order", REORDERED, "BM_AddIndex",
             {ours: 867.78, cursor: 1242.02, sqlite: 528.58, ratio: 1.64, rows: 1000000.0,
              share: 0.70}),
            ("a dash in a cell", REORDERED, "BM_PeakResidentMemory",
             {ours: 472.2, sqlite: 386.6, ratio: 1.22}),
            ("blank cells inside a row", NEWER, "BM_Filter",
             {ours: 7.10, sqlite: 6.09, ratio: 1.17, rows: 100000.0}),
        ]
        for what, table, case, expected in cases:
            with self.subTest(what):
                _, rows_read = bench_against.parse_ratio_table(table)
                self.assertEqual(rows_read[case], expected)

    def test_only_the_table_is_read(self):
        columns, rows = bench_against.parse_ratio_table(NARROW)
        self.assertEqual(columns, [("ours", 1), ("sqlite", 1), ("ratio", 1), ("rows", 1),
                                   ("batched", 1), ("ratio", 2)])
        self.assertEqual(sorted(rows), ["CountAll", "DeleteKeyRange", "PeakMemoryOfTheLoading"])

    def test_medians_per_cell_over_the_runs_that_printed_it(self):
        runs = [
            ([], {"A": {"x": 1.0, "y": 9.0}}),
            ([], {"A": {"x": 3.0}}),
            ([], {"A": {"x": 2.0, "y": 5.0}, "B": {"x": 7.0}}),
        ]
        self.assertEqual(bench_against.medians(runs), {"A": {"x": 2.0, "y": 7.0}, "B": {"x": 7.0}})


if __name__ == "__main__":
    unittest.main()
