#!/usr/bin/env python3
"""Runs a benchmark of this tree and of an earlier revision side by side, in one sitting.

A ratio to SQLite moves with the machine as much as with the code: the syncs that weigh on
SQLite's side cost more or less from one day to the next, and a busy host slows one side's run
and not the other's. A figure taken on another day is therefore no yardstick; the same
benchmark of the older code, run now, alternating with this tree's, is. The revision is built
in a worktree under build/against/ (kept for the next comparison), this tree in build/run, and
each run is pinned to the same cores.

Usage: tools/bench_against.py REVISION [--bench sql|engine|app] [--runs N] [--cpus LIST]
                              [--filter REGEX]

It prints, per case of the benchmark's closing table, the median of each column over the runs,
the revision's beside this tree's.
"""

import argparse
import os
import pathlib
import re
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGETS = {"sql": "sql_bench", "engine": "engine_bench", "app": "app_bench"}
# The application benchmark keeps several cores busy (the thumbnails); the others one.
DEFAULT_CPUS = {"sql": "5", "engine": "5", "app": "4-7"}


def parse_ratio_table(output):
    """The closing table of a benchmark run: (columns, {case: {column: number}}).

    The table starts at the line whose first word is "case" and ends at the "ratio =" note. Its
    headings are parted by two spaces or more (one may be of two words, "cursor only"), and a
    heading that comes again is told apart by its count, ("ratio", 2); the cells are
    right-aligned under their headings, so a cell belongs to the heading it ends under, and a
    blank cell (a column a case lacks) is simply absent. Columns are named, not numbered, so
    that tables whose columns came in another order still compare."""
    columns = []
    ends = []
    rows = {}
    inside = False
    for line in output.splitlines():
        tokens = list(re.finditer(r"\S+", line))
        if not tokens:
            continue
        first = tokens[0]
        if first.group() == "case":
            columns, ends, seen = [], [], {}
            for heading in re.finditer(r"\S+(?: \S+)*", line[first.end():]):
                seen[heading.group()] = seen.get(heading.group(), 0) + 1
                columns.append((heading.group(), seen[heading.group()]))
                ends.append(first.end() + heading.end())
            rows, inside = {}, True
        elif inside and first.group() == "ratio":
            inside = False
        elif inside:
            cells = {}
            for token in tokens[1:]:
                column = min(range(len(ends)), key=lambda n: abs(ends[n] - token.end()))
                try:
                    cells[columns[column]] = float(token.group())
                except ValueError:
                    pass
            rows[first.group()] = cells
    return columns, rows


def medians(tables):
    """Per case and column, the median over the runs that printed that cell."""
    cells = {}
    for _, rows in tables:
        for case, numbers in rows.items():
            for column, value in numbers.items():
                cells.setdefault(case, {}).setdefault(column, []).append(value)
    return {case: {column: statistics.median(values) for column, values in columns.items()}
            for case, columns in cells.items()}


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, **kwargs)


def build_revision(revision, target):
    sha = run(["git", "-C", str(ROOT), "rev-parse", "--short", revision],
              capture_output=True).stdout.strip()
    tree = ROOT / "build" / "against" / sha
    if not tree.exists():
        run(["git", "-C", str(ROOT), "worktree", "prune"])
        run(["git", "-C", str(ROOT), "worktree", "add", "--quiet", "--detach", str(tree), sha])
    return sha, build_tree(tree, tree / "build" / "run", target)


def build_tree(source, build, target):
    if not (build / "build.ninja").exists():
        run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=Release", "-DKORALIND_TESTS=OFF", "-DKORALIND_BENCHMARKS=ON"],
            stdout=subprocess.DEVNULL)
    run(["cmake", "--build", str(build), "--target", target], stdout=subprocess.DEVNULL)
    return build / "bench" / target


def run_benchmark(binary, cpus, bench_filter):
    command = ["taskset", "-c", cpus, str(binary)]
    if bench_filter:
        command.append(f"--benchmark_filter={bench_filter}")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    output = run(command, capture_output=True, env=environment).stdout
    return parse_ratio_table(output)


def print_comparison(label_old, label_new, columns, old, new):
    width = max([len("case")] + [len(case) for case in new])
    print(f"{'case':<{width}}  " + "  ".join(f"{name:>21}" for name, _ in columns))
    print(f"{'':<{width}}  " + "  ".join(f"{label_old:>10} {label_new:>10}" for _ in columns))
    for case in new:
        cells = []
        for column in columns:
            before = old.get(case, {}).get(column)
            after = new[case].get(column)
            cells.append(" ".join(f"{'-':>10}" if value is None else f"{value:10.2f}"
                                  for value in (before, after)))
        print(f"{case:<{width}}  " + "  ".join(cells))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("revision")
    parser.add_argument("--bench", choices=sorted(TARGETS), default="sql")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpus")
    parser.add_argument("--filter")
    options = parser.parse_args()
    target = TARGETS[options.bench]
    cpus = options.cpus or DEFAULT_CPUS[options.bench]

    sha, old_binary = build_revision(options.revision, target)
    new_binary = build_tree(ROOT, ROOT / "build" / "run", target)
    old_tables, new_tables = [], []
    for number in range(1, options.runs + 1):
        print(f"run {number} of {options.runs}", file=sys.stderr)
        old_tables.append(run_benchmark(old_binary, cpus, options.filter))
        new_tables.append(run_benchmark(new_binary, cpus, options.filter))
    columns = new_tables[-1][0]
    print(f"medians of {options.runs} alternating runs on cpus {cpus}: {sha} beside this tree")
    print_comparison(sha, "now", columns, medians(old_tables), medians(new_tables))


if __name__ == "__main__":
    main()
