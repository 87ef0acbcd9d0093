#pragma once

// The script benchmark: the same work in each of our script languages and in Lua 5.4 as the
// reference, each run checked by a checksum of its result. A language adds its side in a file of
// its own with KORALIND_SCRIPT_BENCH_SIDE; bench_main.cpp times every case in every side that is
// registered and prints one table of times and ratios to Lua.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::bench::script {

enum class ScriptBenchCase {
    Fib,            // fib(27) by plain recursion: 196418
    IntegerLoop,    // s = s + (i and 255) for i = 1 .. 10^7: 1274991936
    Sieve,          // primes below 10^6 by a sieve over an array: 78498
    StringBuild,    // the decimal texts of 1 .. 10^5 made one by one and joined into one
                    // string the language's usual way (a list joined at the end where
                    // appending copies the whole text): its length, 488895
    NativeCalls,    // s = BenchNext(s) 10^6 times, BenchNext a native routine adding 1: 1000000
    PropertyReads,  // the sum of 10^5 reads of BenchObject.Value, a native property that is 7:
                    // 700000
};

struct ScriptBenchCaseInfo {
    ScriptBenchCase Case;
    std::string_view Name;
    std::int64_t Checksum;
};

inline constexpr std::array<ScriptBenchCaseInfo, 6> kScriptBenchCases = {{
    {ScriptBenchCase::Fib, "fib(27)", 196418},
    {ScriptBenchCase::IntegerLoop, "integer loop 10^7", 1274991936},
    {ScriptBenchCase::Sieve, "sieve below 10^6", 78498},
    {ScriptBenchCase::StringBuild, "string of 10^5 pieces", 488895},
    {ScriptBenchCase::NativeCalls, "native calls 10^6", 1000000},
    {ScriptBenchCase::PropertyReads, "property reads 10^5", 700000},
}};

// The routine that runs a case in the scripts of DelphiScript and VBScript, which spell their
// routine names alike.
inline const char* ScriptBenchCaseRoutine(ScriptBenchCase benchCase) {
    switch (benchCase) {
        case ScriptBenchCase::Fib:
            return "CaseFib";
        case ScriptBenchCase::IntegerLoop:
            return "CaseLoop";
        case ScriptBenchCase::Sieve:
            return "CaseSieve";
        case ScriptBenchCase::StringBuild:
            return "CaseString";
        case ScriptBenchCase::NativeCalls:
            return "CaseNativeCalls";
        case ScriptBenchCase::PropertyReads:
            return "CasePropertyReads";
    }
    return "";
}

// The native side of the two native cases, the same for every language: a routine that adds 1 to
// its argument and an object whose property Value reads 7.
inline constexpr std::int64_t kBenchNextStep = 1;
inline constexpr std::int32_t kBenchObjectValue = 7;

// One language's runs. Prepare is called once per case before the case is timed (compiling its
// script, setting up natives, outside the time); Run does the case's work once and answers its
// checksum. A side that cannot run a case throws; the table shows the message.
class ScriptBenchSide {
public:
    virtual ~ScriptBenchSide() = default;
    virtual void Prepare(ScriptBenchCase benchCase) = 0;
    virtual std::int64_t Run(ScriptBenchCase benchCase) = 0;
};

using ScriptBenchSideFactory = std::function<std::unique_ptr<ScriptBenchSide>()>;

struct ScriptBenchSideEntry {
    std::string Language;
    // Columns are ordered by this number: Lua 0, then our languages.
    int Column = 0;
    ScriptBenchSideFactory Create;
};

// Called by KORALIND_SCRIPT_BENCH_SIDE during static initialisation; always true.
bool RegisterScriptBenchSide(std::string language, int column, ScriptBenchSideFactory factory);
// Every registered side, by column.
std::vector<ScriptBenchSideEntry> ScriptBenchSides();

inline constexpr std::string_view kReferenceLanguage = "Lua 5.4";

}  // namespace koralind::bench::script

#define KORALIND_SCRIPT_BENCH_CONCAT_INNER(a, b) a##b
#define KORALIND_SCRIPT_BENCH_CONCAT(a, b) KORALIND_SCRIPT_BENCH_CONCAT_INNER(a, b)

// Registers a side class (default-constructible, derived from ScriptBenchSide) under a language
// name and a column: KORALIND_SCRIPT_BENCH_SIDE("VBScript", 2, TVbScriptBenchSide);
#define KORALIND_SCRIPT_BENCH_SIDE(language, column, SideClass)                            \
    static const bool KORALIND_SCRIPT_BENCH_CONCAT(scriptBenchSideRegistered_, __LINE__) = \
        ::koralind::bench::script::RegisterScriptBenchSide(                                \
            language, column, [] { return std::make_unique<SideClass>(); })
