#!/usr/bin/env python3
"""Tests tools/check_layers.py on scratch trees: a sound tree passes, and each kind of offence
planted in it fails the check with a line naming the offending file."""

import pathlib
import subprocess
import sys
import tempfile

CHECKER = pathlib.Path(__file__).with_name("check_layers.py")

SOUND_TREE = {
    "platform/value.h": "#pragma once\nclass TValue {};\n",
    "engine/base/error.h": '#pragma once\n#include "platform/value.h"\n',
    "engine/cursor/cursor.h": '#pragma once\n#include "engine/base/error.h"\nclass TCursor {};\n',
    "engine/maint/repair.h": '#pragma once\n#include "engine/cursor/cursor.h"\nclass TRepair {\n'
                             "    friend class TCursor;\n};\n",
    "sql/table.h": '#pragma once\n#include "engine/cursor/cursor.h"\n',
    "script/scripter/scripter.h": "#pragma once\n",
    "script/host/host.h": '#pragma once\n#include "script/scripter/scripter.h"\n',
    "collection/common/prompts.h": '#pragma once\n#include "sql/table.h"\n',
    "collection/template/reader.h": '#pragma once\n#include "collection/common/prompts.h"\n',
    "online/submission/target.h": '#pragma once\n#include "collection/template/reader.h"\n',
    "online/publish/run.h": '#pragma once\n#include "online/submission/target.h"\n',
    "app/shell/window.h": '#pragma once\n#include "online/publish/run.h"\n',
    "app/records/records_controller.h": '#pragma once\n#include "app/shell/window.h"\n',
    "app/preview/preview_controller.h": '#pragma once\n#include "app/shell/window.h"\n',
    "app/program/wiring.cpp": '#include "app/records/records_controller.h"\n'
                              '#include "app/preview/preview_controller.h"\n',
    "tests/anything_test.cpp": '#include "script/host/host.h"\n#include "sql/table.h"\n',
}

# Each case: the files added to the sound tree, and a text the check's output must hold.
OFFENCES = [
    ("upward include",
     {"engine/base/bad.h": '#include "engine/cursor/cursor.h"\n'},
     "engine/base/bad.h: includes engine/cursor/cursor.h of engine/cursor, which is not beneath"),
    ("sideways include between unrelated layers",
     {"sql/bad.cpp": '#include "script/host/host.h"\n'},
     "sql/bad.cpp: includes script/host/host.h"),
    ("cycle between folders",
     {"script/scripter/run.cpp": '#include "script/host/host.h"\n'},
     "include cycle between folders: "),
    ("one command group including another",
     {"app/records/bad.cpp": '#include "app/preview/preview_controller.h"\n'},
     "app/records/bad.cpp: includes app/preview/preview_controller.h of app/preview, "
     "which is not beneath app/records"),
    ("the window including a command group",
     {"app/shell/bad.cpp": '#include "app/records/records_controller.h"\n'},
     "app/shell/bad.cpp: includes app/records/records_controller.h of app/records"),
    ("a command group including the program",
     {"app/program/wiring.h": "#pragma once\n",
      "app/records/bad.cpp": '#include "app/program/wiring.h"\n'},
     "app/records/bad.cpp: includes app/program/wiring.h of app/program"),
    ("the submission document including the publish run",
     {"online/submission/bad.h": '#include "online/publish/run.h"\n'},
     "online/submission/bad.h: includes online/publish/run.h of online/publish"),
    ("the toolbox including the templates",
     {"collection/toolbox/bad.cpp": '#include "collection/template/reader.h"\n'},
     "collection/toolbox/bad.cpp: includes collection/template/reader.h of collection/template"),
    ("friend of a higher folder",
     {"engine/cursor/open.h": "class TOpen {\n    friend class TRepair;\n};\n"},
     "engine/cursor/open.h: names TRepair of engine/maint as a friend"),
    ("file outside every layer",
     {"stray/thing.cpp": "int x;\n"},
     "stray/thing.cpp: not in a layer folder"),
    ("include of a missing header",
     {"sql/missing.cpp": '#include "engine/base/gone.h"\n'},
     "includes engine/base/gone.h, which does not exist"),
]


def run_checker(files):
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        result = subprocess.run([sys.executable, str(CHECKER), str(root)],
                                capture_output=True, text=True, check=False)
        return result.returncode, result.stdout


def main():
    failures = []
    code, output = run_checker(SOUND_TREE)
    if code != 0:
        failures.append(f"sound tree failed the check:\n{output}")
    for name, planted, expected in OFFENCES:
        code, output = run_checker({**SOUND_TREE, **planted})
        if code == 0 or expected not in output:
            failures.append(f"{name}: exit {code}, expected a line with «{expected}», got:\n{output}")
    for failure in failures:
        print(failure)
    print(f"{len(OFFENCES) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
