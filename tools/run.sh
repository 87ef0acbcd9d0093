#!/usr/bin/env bash
# Sets up and builds the optimised tree (the program and the benchmarks), then starts Koralind
# with the arguments given (e.g. /noload). The program folder is $KORALIND_HOME, else
# ~/.local/share/koralind; a first start fills it with the database and the sample templates.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORALIND_TESTS=OFF -DKORALIND_BENCHMARKS=ON >/dev/null
cmake --build "$build"

program="$build/app/koralind"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo
  echo "Built Koralind in $build, but there is no display to show its window."
  echo "Run it on a desktop with:  $program"
  echo "or without one through a virtual display:  xvfb-run -a $0"
  exit 0
fi
exec "$program" "$@"
