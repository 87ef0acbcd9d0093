#!/usr/bin/env python3
"""Checks the layering of the storage engine's folders.

Each folder of engine/ holds one concept, and the folders form layers: a file may include
headers of its own folder and of the folders below it, never of a folder above. Includes between
files must not form a cycle either. Fails, listing every offence, when either rule is broken or
when a source file lies outside the folders named here.

Usage: tools/check_engine_layers.py [repository root]
"""

import pathlib
import re
import sys

# The engine's folders from the lowest layer to the highest.
LAYERS = [
    "base",    # errors, engine heap, pools, lists, bit sets, byte order, BCD, settings, text helpers
    "lang",    # ICU, language tables, collator and character-map caches, LIKE, format settings
    "io",      # abstract, physical and memory files, the file list, the file handler
    "format",  # on-disk layouts of data, index and BLOB files, field values, key encoding and order
    "data",    # the data file with its record cache
    "index",   # the index file, its pages, trees and walkers
    "blob",    # the BLOB file with its blocks, buffers and chains
    "expr",    # expression nodes, parser, checker, preparation, evaluator
    "sort",    # the external sort and the in-place record sort
    "table",   # shared table, locks, transactions, directory, session, table definition
    "cursor",  # the data cursor: keys, ranges, navigation, editing, BLOBs, filters
    "maint",   # repair, restructure, upgrade, old formats, copy, optimise, index building
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"(engine/[^"]+)"', re.MULTILINE)


def layer_of(path):
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) < 3 or parts[1] not in LAYERS:
        return None
    return LAYERS.index(parts[1])


def find_cycle(graph):
    """One include cycle as a list of files, or None."""
    state = {}  # 1 while on the walk, 2 when done

    def visit(node, trail):
        state[node] = 1
        trail.append(node)
        for target in graph.get(node, ()):
            if state.get(target) == 1:
                return trail[trail.index(target):] + [target]
            if target not in state:
                cycle = visit(target, trail)
                if cycle:
                    return cycle
        trail.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node, [])
            if cycle:
                return cycle
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    offences = []
    graph = {}
    for file in sorted((root / "engine").rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        name = file.relative_to(root).as_posix()
        own = layer_of(name)
        if own is None:
            offences.append(f"{name}: not in a layer folder ({', '.join(LAYERS)})")
            continue
        graph[name] = []
        for included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            graph[name].append(included)
            if not (root / included).is_file():
                offences.append(f"{name}: includes {included}, which does not exist")
                continue
            target = layer_of(included)
            if target is None or target > own:
                offences.append(
                    f"{name}: includes {included} of a higher layer "
                    f"({pathlib.PurePosixPath(included).parts[1]} above {LAYERS[own]})")
    cycle = find_cycle(graph)
    if cycle:
        offences.append("include cycle: " + " -> ".join(cycle))
    for offence in offences:
        print(offence)
    if offences:
        print(f"engine layers: {len(offences)} offence(s); layer order: {' < '.join(LAYERS)}")
        return 1
    print(f"engine layers: {len(graph)} files, no include upward, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
