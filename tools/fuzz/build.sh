#!/bin/bash
# Builds the fuzzers (every tools/fuzz/*_fuzz.cpp, listed in tools/fuzz/CMakeLists.txt) with clang
# and libFuzzer in a CMake tree of their own, outside the program's build.
# Usage: tools/fuzz/build.sh [output folder] [harness name ...]
#        (default: build/fuzz, every harness; e.g. tools/fuzz/build.sh build/fuzz table_file_fuzz)
# FUZZ_JOBS sets the number of compilers run at once (4 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
shift || true
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    for source in "$root"/tools/fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$source" .cpp)"); done
fi
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The sanitizers come from the program's own option (an undefined-behaviour report is not
# recovered from: like a crash, it stops the run and leaves its input as a crash-* file); the
# fuzzer's coverage instrumentation is added to every source, with line tables for the reports.
cmake -S "$root/tools/fuzz" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DCMAKE_C_FLAGS="-O1 -gline-tables-only -fsanitize=fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -fsanitize=fuzzer-no-link" > /dev/null
# -k 0: one harness that does not build keeps none of the others from being built.
status=0
cmake --build "$out/cmake" -j "${FUZZ_JOBS:-4}" --target "${harnesses[@]}" -- -k 0 || status=$?
for harness in "${harnesses[@]}"; do
    if [ -x "$out/cmake/$harness" ]; then
        ln -sf "cmake/$harness" "$out/$harness"
        echo "built $out/$harness"
    else
        echo "not built: $harness"
    fi
done
exit $status
