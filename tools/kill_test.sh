#!/bin/sh
# Long run of the writer kill test: a child commits transactions over two tables (inserts with
# multi-block memos and an update in one, an insert in the other) and dies before a change to the
# files drawn from the seed (a write, cut or deletion, sometimes with half its bytes written), in
# both flush modes; after every kill the tables must open without repair, hold every committed
# transaction whole and nothing of the interrupted one, agree with each other, keep no journal
# behind, and verify clean. A run that fails is repeated exactly with the seed it printed.
#
# Usage: tools/kill_test.sh [kills per flush mode, default 200] [seed, default: the time]
# Builds the engine tests in build/kill-test, with the sanitizers on as in the tests.
set -eu
cd "$(dirname "$0")/.."
kills=${1:-200}
seed=${2:-$(date +%s)}
build=build/kill-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORALIND_SANITIZE=ON \
    -DKORALIND_WERROR=ON -DKORALIND_TESTS=ON >/dev/null
cmake --build "$build" --target engine_tests -j4
echo "kill test: $kills kills per flush mode, seed $seed"
KORALIND_KILL_ROUNDS=$kills KORALIND_KILL_SEED=$seed \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/engine/engine_tests" --gtest_filter='TableKillTest.*:RollbackJournalTest.Killed*'
