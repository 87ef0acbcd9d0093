#!/usr/bin/env python3
"""Checks the layering of the whole source tree.

Every source folder is a layer that may include headers of its own folder and of the folders it
stands on, never of one above it. The table below is the one place the layers are written down;
each folder names the folders directly beneath it, and everything beneath those is beneath it too.
A file in a subfolder that the table does not name belongs to the nearest folder it does name.

The check fails, listing every offence, when
- a file includes a header of a folder that is not beneath its own (an upward or sideways include),
- the includes between folders, or between files, form a cycle,
- a class names as its friend a class defined only in folders that are not beneath its own,
- a source file lies in a top-level folder the table does not know.

Usage: tools/check_layers.py [repository root]
"""

import pathlib
import re
import sys

ENGINE = ["base", "lang", "io", "format", "data", "index", "blob", "expr", "sort", "table",
          "cursor", "maint"]
SCRIPT_LANGUAGES = ["script/delphi", "script/vbscript", "script/javascript"]
# The folders nothing else of their layer stands on.
COLLECTION_TOP = ["aliases", "chart", "pages"]
ONLINE_TOP = ["sample", "search"]
APP_GROUPS = ["about", "addins", "backup", "browser", "collections", "explorer", "links", "lists",
              "online", "preview", "records", "search", "thumbnails"]

# Each folder and the folders directly beneath it.
LAYERS = {
    "platform": [],                      # portable base: UTF-8, variants, streams, files, components
    "platform/db": ["platform"],         # the dataset contract
    # The storage engine, one concept a folder, each on the one before it.
    **{f"engine/{name}": [f"engine/{ENGINE[i - 1]}" if i else "platform/db"]
       for i, name in enumerate(ENGINE)},
    "sql/engine": ["engine/maint"],      # the SQL engine
    "sql": ["sql/engine"],               # the dataset components over the engine
    "sql/dialogs": ["sql"],              # their Qt dialogs
    "script/tokenizer": ["platform"],
    "script": ["script/tokenizer"],      # registry, native calls, object bridge, runner interface
    "script/scripter": ["script"],
    "script/host": ["script/scripter"],  # the host contract for engines of other languages
    "script/bindings": ["script/host"],
    "script/page_producer": ["script/scripter"],
    **{language: ["script/bindings", "script/page_producer"] for language in SCRIPT_LANGUAGES},
    "sql/script_bindings": ["sql", "script"],
    # The collection layer: what its parts share, the parts that stand on it alone, the
    # templates over the controls and the toolbox, the installation and the edit pages on top.
    "collection": ["sql/script_bindings", "sql/dialogs", *SCRIPT_LANGUAGES],
    "collection/common": ["collection"],
    **{f"collection/{name}": ["collection/common"]
       for name in ["toolbox", "aliases", "chart", "controls"]},
    "collection/template": ["collection/toolbox", "collection/controls"],
    "collection/install": ["collection/template"],
    "collection/pages": ["collection/install"],
    # The online client: its settings, then the protocol and the submission document, each
    # service over them.
    "online": [f"collection/{name}" for name in COLLECTION_TOP],
    "online/protocol": ["online"],
    "online/submission": ["online"],
    "online/http": ["online/protocol"],
    "online/library": ["online/http"],
    "online/publish": ["online/protocol", "online/submission"],
    "online/sample": ["online/publish"],
    "online/search": ["online/library", "online/publish"],
    # The application: the shared seams, the settings, the window, one folder per command group
    # (none includes another: they meet only where the program wires them) and the program.
    "app/common": [f"online/{name}" for name in ONLINE_TOP],
    "app/settings": ["app/common"],
    "app/shell": ["app/settings"],
    **{f"app/{group}": ["app/shell"] for group in APP_GROUPS},
    "app/program": [f"app/{group}" for group in APP_GROUPS],
    "app": ["app/program"],
}

# Folders outside the layers: they may include any layer, and nothing includes them.
OUTSIDE = {"tests", "bench", "tools", "build", "cmake", ".git", ".ci", ".cache"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
CLASS_DEFINITION = re.compile(r"^\s*(?:class|struct)\s+(\w+)(?:\s+final)?\s*[:{]", re.MULTILINE)
FRIEND_CLASS = re.compile(r"\bfriend\s+(?:class|struct)\s+(\w+)\s*;")


def beneath(layers):
    """Each folder with every folder beneath it, itself excluded."""
    closed = {}

    def walk(folder, trail):
        if folder in closed:
            return closed[folder]
        if folder in trail:
            raise ValueError("the layer table has a cycle: " + " -> ".join(trail + [folder]))
        below = set()
        for lower in layers[folder]:
            below.add(lower)
            below |= walk(lower, trail + [folder])
        closed[folder] = below
        return below

    for folder in layers:
        walk(folder, [])
    return closed


def folder_of(path):
    """The layer folder a repository-relative path belongs to, or None."""
    parts = pathlib.PurePosixPath(path).parts
    for depth in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:depth])
        if candidate in LAYERS:
            return candidate
    return None


def find_cycle(graph):
    """One cycle of a graph given as node -> targets, as a list of nodes, or None."""
    state = {}  # 1 while on the walk, 2 when done

    def visit(node, trail):
        state[node] = 1
        trail.append(node)
        for target in sorted(graph.get(node, ())):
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


def source_files(root):
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        name = file.relative_to(root).as_posix()
        if pathlib.PurePosixPath(name).parts[0] in OUTSIDE:
            continue
        yield name, file.read_text(encoding="utf-8", errors="replace")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    below = beneath(LAYERS)
    offences = []
    files = {}
    for name, text in source_files(root):
        folder = folder_of(name)
        if folder is None:
            offences.append(f"{name}: not in a layer folder of tools/check_layers.py")
            continue
        files[name] = (folder, text)

    defined_in = {}
    for name, (folder, text) in files.items():
        if name.endswith(".h"):
            for cls in CLASS_DEFINITION.findall(text):
                defined_in.setdefault(cls, set()).add(folder)

    file_graph = {}
    folder_graph = {}
    for name, (folder, text) in files.items():
        allowed = below[folder] | {folder}
        file_graph[name] = []
        for included in INCLUDE.findall(text):
            target = folder_of(included)
            if target is None:
                continue  # a header of the same folder by its bare name, or a system header
            file_graph[name].append(included)
            if not (root / included).is_file():
                offences.append(f"{name}: includes {included}, which does not exist")
            elif target not in allowed:
                offences.append(f"{name}: includes {included} of {target}, which is not beneath {folder}")
            if target != folder:
                folder_graph.setdefault(folder, set()).add(target)
        for friend in FRIEND_CLASS.findall(text):
            if re.search(rf"(?<!friend )\b(?:class|struct)\s+{friend}\s*[;:{{]", text):
                continue  # a class of the file itself, such as a nested one
            homes = defined_in.get(friend)
            if homes and not homes & allowed:
                offences.append(f"{name}: names {friend} of {', '.join(sorted(homes))} as a friend, "
                                f"which is not beneath {folder}")

    cycle = find_cycle(folder_graph)
    if cycle:
        offences.append("include cycle between folders: " + " -> ".join(cycle))
    cycle = find_cycle(file_graph)
    if cycle:
        offences.append("include cycle: " + " -> ".join(cycle))

    for offence in offences:
        print(offence)
    if offences:
        print(f"layers: {len(offences)} offence(s)")
        return 1
    print(f"layers: {len(files)} files in {len(set(f for f, _ in files.values()))} folders, "
          "no include upward, no cycle, no friend above")
    return 0


if __name__ == "__main__":
    sys.exit(main())
