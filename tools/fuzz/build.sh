#!/bin/bash
# Builds the fuzzers (every tools/fuzz/*_fuzz.cpp) with clang and libFuzzer, outside the CMake
# build.
# Usage: tools/fuzz/build.sh [output folder] [harness name ...]
#        (default: build/fuzz, every harness; e.g. tools/fuzz/build.sh build/fuzz table_file_fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/fuzz"}
shift || true
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    for source in "$root"/tools/fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$source" .cpp)"); done
fi
rm -rf "$out/obj"
mkdir -p "$out/obj"
# An undefined-behaviour finding stops the run and is kept as a crash input, as any other fault.
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=undefined -I"$root")
# The engine, platform and SQL engine sources, and the table consistency check the tests use,
# with the sanitizers only; the harness also with the fuzzer.
{
    find "$root/engine" "$root/platform" "$root/sql/engine" -name '*.cpp' -print0
    printf '%s\0' "$root/tests/engine/cursor/table_consistency.cpp" \
        "$root/tests/engine/index/index_tree_checker.cpp"
    # The VBScript parser and interpreter, for its harness (not the script host's side), with
    # the script layer's shared parts (dispatch, call sites, the registry, errors, stops).
    for source in "$root"/script/vbscript/*.cpp; do
        [ "$(basename "$source")" = vbs_active_script.cpp ] || printf '%s\0' "$source"
    done
    find "$root/script" -maxdepth 1 -name '*.cpp' -print0
    # The DelphiScript compiler and machine, with the tokenizer they read through (not the
    # runner and built-ins above them, which need the scripter).
    for source in "$root"/script/delphi/*.cpp; do
        case "$(basename "$source")" in
            delphi_runner.cpp | expression_evaluator.cpp) ;;
            *) printf '%s\0' "$source" ;;
        esac
    done
    find "$root/script/tokenizer" -name '*.cpp' -print0
} | xargs -0 -P "$(nproc)" -I{} sh -c \
    'clang++ "$@" -fsanitize=fuzzer-no-link,address,undefined -c "{}" \
         -o "'"$out"'/obj/$(echo "{}" | md5sum | cut -c1-16).o"' _ "${flags[@]}"
for harness in "${harnesses[@]}"; do
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined \
        "$root/tools/fuzz/$harness.cpp" "$out"/obj/*.o \
        -licuuc -licui18n -lpcre2-8 -lffi -ldl -lpthread -o "$out/$harness"
    echo "built $out/$harness"
done
