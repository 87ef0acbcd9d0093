#!/usr/bin/env bash
# Sets up and builds the optimised tree, then runs the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORALIND_TESTS=OFF -DKORALIND_BENCHMARKS=ON >/dev/null
cmake --build "$build"

# The application window does not exist yet: the engine, SQL and script libraries are built and their
# benchmarks are the programs to run.
echo
echo "Built the engine, SQL and script libraries and the benchmarks in $build."
echo "There is no application window yet. Programs you can run:"
find "$build/bench" -maxdepth 1 -type f -executable -printf '  %p\n' 2>/dev/null | sort
