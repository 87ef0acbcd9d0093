#!/usr/bin/env bash
# The lock checks, outside CI. Builds the test programs with Clang in a tree of their own: with
# -Wthread-safety, which holds the code to its lock notes (GUARDED_BY, REQUIRES, ...: see
# platform/thread_annotations.h) and stops the build on any finding, and with ThreadSanitizer;
# then runs every test file that starts threads under ThreadSanitizer, which stops a test at the
# first data race or lock-order inversion it sees.
# Usage: tools/thread_check.sh [build folder]   (default build/thread-check)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/thread-check}"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DKORALIND_TESTS=ON -DKORALIND_SANITIZE=OFF -DKORALIND_WERROR=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer -Wthread-safety -Werror=thread-safety" \
  "-DCMAKE_C_FLAGS=-fsanitize=thread" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null

# The test files that start threads, each a test of its suite named <suite>/<path in the suite>.
mapfile -t sources < <(cd "$root" && grep -rlE --include='*_test.cpp' \
  'std::(thread|jthread|async)\b' tests | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "no threaded test files" >&2
  exit 1
fi
# Each file's suite is the program its folder's nearest CMakeLists.txt adds.
names=()
targets=()
for source in "${sources[@]}"; do
  names+=("$(basename "$source" .cpp)")
  folder="$(dirname "$source")"
  until grep -q koralind_add_test_suite "$root/$folder/CMakeLists.txt" 2>/dev/null; do
    folder="$(dirname "$folder")"
  done
  targets+=("$(sed -nE 's/.*koralind_add_test_suite\(([a-z_]+).*/\1/p' "$root/$folder/CMakeLists.txt")")
done
mapfile -t targets < <(printf '%s\n' "${targets[@]}" | sort -u)
nice cmake --build "$build" -- "${targets[@]}"

pattern="/($(IFS='|'; echo "${names[*]}"))\$"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build" -R "$pattern" --output-on-failure
