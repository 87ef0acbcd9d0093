/*
 * Holds one script whose case functions take no arguments and return a number, and the mapping
 * from a benchmark case to the function's name. A side loads the script once and then calls the
 * function by that name, so renaming one means changing both.
 */
#pragma once

// The JavaScript cases, run by our JavaScript runner (javascript_side.cpp) and by bare duktape
// without any host (bare_duktape_side.cpp), so that the table shows what the host adds.

#include "script_bench.h"

namespace koralind::bench::script {

// Numbers are doubles here, so i * i in the sieve needs no guard: from i = 1000 on it is at least
// n and the inner loop does not run.
inline constexpr const char* kJavaScriptCases = R"js(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

function caseFib() { return fib(27); }

function caseLoop() {
  var s = 0;
  for (var i = 1; i <= 10000000; i++) s = s + (i & 255);
  return s;
}

function caseSieve() {
  var n = 1000000, composite = [], count = 0;
  for (var i = 0; i < n; i++) composite.push(false);
  for (var i = 2; i < n; i++) {
    if (!composite[i]) {
      count++;
      for (var j = i * i; j < n; j += i) composite[j] = true;
    }
  }
  return count;
}

function caseString() {
  var pieces = [];
  for (var i = 1; i <= 100000; i++) pieces.push(String(i));
  return pieces.join('').length;
}

function caseNativeCalls() {
  var s = 0;
  for (var i = 0; i < 1000000; i++) s = BenchNext(s);
  return s;
}

function casePropertyReads() {
  var s = 0;
  for (var i = 0; i < 100000; i++) s += BenchObject.Value;
  return s;
}
)js";

// Without a default label, compilers can warn when a new case is missing here. The empty name is
// returned only for a value outside the listed ones.
inline const char* JavaScriptCaseRoutine(ScriptBenchCase benchCase) {
    switch (benchCase) {
        case ScriptBenchCase::Fib:
            return "caseFib";
        case ScriptBenchCase::IntegerLoop:
            return "caseLoop";
        case ScriptBenchCase::Sieve:
            return "caseSieve";
        case ScriptBenchCase::StringBuild:
            return "caseString";
        case ScriptBenchCase::NativeCalls:
            return "caseNativeCalls";
        case ScriptBenchCase::PropertyReads:
            return "casePropertyReads";
    }
    return "";
}

}  // namespace koralind::bench::script
