#!/usr/bin/env python3
"""System calls of each side's timed work in the engine benchmark, per case and iteration.

Runs engine_bench under strace with KORALIND_BENCH_TRACE_MARKS set (each side's untimed setup
and timed work then lie between access() calls that name side and phase) and counts, per case,
side and phase, the calls made between the marks, per iteration: all of them, and those on the
table's own files (.DAT, .IDX, .BLB and the write-back journal), by name. A reading case's setup
is the same work run once more, untimed; a changing case's setup loads the table.

    bench/engine/count_system_calls.py build/run/bench/engine_bench [--rows 2000] [--filter RE]
                                       [--setup]
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

MARK = re.compile(r'access\("/koralind-bench-mark/(\w+)/(\w+)/(begin|end)"')
CALL = re.compile(r'^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\((.*)')
TABLE_FILE = re.compile(r'<[^>]*\.(DAT|IDX|BLB|dat|idx|blb)[^>]*>|<[^>]*journal[^>]*>', re.I)


def cases(program, pattern):
    listed = subprocess.run([program, '--benchmark_list_tests', '--benchmark_filter=' + pattern],
                            capture_output=True, text=True, check=True).stdout.split()
    return listed


def trace_case(program, case, rows):
    environment = dict(os.environ, KORALIND_BENCH_ROWS=str(rows), KORALIND_BENCH_TRACE_MARKS='1')
    with tempfile.NamedTemporaryFile(suffix='.strace', delete=False) as output:
        path = output.name
    try:
        subprocess.run(['strace', '-f', '-qq', '-y', '-o', path, program,
                        '--benchmark_filter=^' + re.escape(case) + '$'],
                       env=environment, capture_output=True, check=True)
        with open(path, encoding='utf-8', errors='replace') as lines:
            return count_marked(lines)
    finally:
        os.unlink(path)


def count_marked(lines):
    """Per (side, phase): (runs, Counter of all calls, Counter of calls on table files)."""
    runs = collections.Counter()
    every = collections.defaultdict(collections.Counter)
    table = collections.defaultdict(collections.Counter)
    side = None
    for line in lines:
        mark = MARK.search(line)
        if mark:
            side = mark.group(1, 2) if mark.group(3) == 'begin' else None
            if side:
                runs[side] += 1
            continue
        if side is None:
            continue
        call = CALL.match(line)
        if not call or call.group(1) == 'resumed':
            continue
        every[side][call.group(1)] += 1
        if TABLE_FILE.search(call.group(2)):
            table[side][call.group(1)] += 1
    return {name: (runs[name], every[name], table[name]) for name in runs}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('program')
    parser.add_argument('--rows', type=int, default=2000)
    parser.add_argument('--filter', default='.')
    parser.add_argument('--setup', action='store_true', help='count the setup phase as well')
    arguments = parser.parse_args()
    for case in cases(arguments.program, arguments.filter):
        counted = trace_case(arguments.program, case, arguments.rows)
        for phase in ('work', 'setup') if arguments.setup else ('work',):
            for side in ('ours', 'cursor', 'sqlite'):
                if (side, phase) not in counted:
                    continue
                iterations, every, table = counted[side, phase]
                per = max(iterations, 1)
                detail = ' '.join(f'{name}={count / per:g}' for name, count in table.most_common())
                print(f'{case:36} {phase:5} {side:6} all={sum(every.values()) / per:>8g} '
                      f'table files={sum(table.values()) / per:>8g}  {detail}')
        sys.stdout.flush()


if __name__ == '__main__':
    main()
