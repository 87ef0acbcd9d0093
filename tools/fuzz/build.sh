#!/bin/bash
# Builds the expression fuzzer with clang and libFuzzer, outside the CMake build.
# Usage: tools/fuzz/build.sh [output folder]   (default: build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -I"$root")
# The engine and platform sources with the sanitizers only; the harness also with the fuzzer.
find "$root/engine" "$root/platform" -name '*.cpp' -print0 |
    xargs -0 -P "$(nproc)" -I{} sh -c \
        'clang++ "$@" -fsanitize=fuzzer-no-link,address,undefined -c "{}" \
             -o "'"$out"'/obj/$(echo "{}" | md5sum | cut -c1-16).o"' _ "${flags[@]}"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined \
    "$root/tools/fuzz/expression_fuzz.cpp" "$out"/obj/*.o \
    -licuuc -licui18n -lpthread -o "$out/expression_fuzz"
echo "built $out/expression_fuzz"
