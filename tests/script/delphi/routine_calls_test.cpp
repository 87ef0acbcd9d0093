// Calls of the script's own routines. The machine runs the usual call and return shapes as one
// step each; a debugger makes it run every instruction alone. Each script must print the same
// and fail the same (message and position) both ways.

#include <gtest/gtest.h>

#include "fake_host.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::Variant;

// Sees every instruction, so that the machine runs each one alone.
class StepDebugger final : public ProgramDebugger {
public:
    // The handlers are empty on purpose: having a debugger attached is what changes the way the
    // machine runs, not what the debugger does.
    void OnLine(std::int32_t) override {}
    void OnEnter(std::span<const Variant>) override {}
    void OnExit() override {}
    void OnException(const std::string&) override {}
    void OnBreak() override {}
};

struct CallCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    const char* source;
    // What Print wrote, then "error: <message> at <line>:<column>" when the run failed.
    const char* outcome;
};

// Declarations alone: the test that uses this adds the main block "begin end." to make a whole
// program.
constexpr const char* kFib =
    "function Fib(n);\n"
    "begin\n"
    "  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\n"
    "end;\n";

// The rows vary what goes into a routine and what comes out of it. In argument_wraps, -2147483648
// - 1 wraps round to 2147483647. In frame_with_texts, x goes 0, 4, 8, 12, as each round adds 1 for
// the argument and 3 in the routine. In error_in_callee the first call prints 10 div 2 = 5 before
// the second divides by zero. Positions count from 0 and lie just after the statement's ";", hence
// 2:21 and 2:24.
const CallCase kCallCases[] = {
    {"recursion", "function Fib(n); begin if n < 2 then Result := n else "
                  "Result := Fib(n - 1) + Fib(n - 2); end; begin Print(Fib(15)); end.",
     "610\n"},
    {"argument_wraps",
     "function Id(n); begin Result := n; end; var x; begin x := -2147483648; Print(Id(x - 1)); "
     "end.",
     "2147483647\n"},
    {"argument_real",
     "function Twice(n); begin Result := n * 2; end; var x; begin x := 2.25; Print(Twice(x - 1)); "
     "end.",
     "2.5\n"},
    {"argument_text",
     "function Twice(n); begin Result := n + n; end; var x; begin x := 'a'; Print(Twice(x + 'b')); "
     "end.",
     "abab\n"},
    {"argument_from_real_constant",
     "function Id(n); begin Result := n; end; var x; begin x := 1; Print(Id(x + 0.5)); end.",
     "1.5\n"},
    {"result_text",
     "function Name(n); begin Result := 'item'; end; var x, s; begin x := 3; s := Name(x - 1); "
     "Print(s, Name(x + 1) + '!'); end.",
     "item item!\n"},
    {"result_into_text_variable",
     "function Id(n); begin Result := n; end; var s, n; begin s := 'old'; n := 3; s := Id(n - 1); "
     "Print(s); end.",
     "2\n"},
    {"result_real",
     "function Quarter(n); begin Result := n / 4; end; var x; begin x := 1; "
     "Print(Quarter(x + 1)); end.",
     "0.5\n"},
    {"result_unset",
     "function Unset(n); begin end; var x; begin x := 1; Print(Unset(x - 1), 'end'); end.",
     "end\n"},
    {"frame_with_texts",
     "function Count(n); var s, t; begin s := 'ab'; t := s + 'c'; Result := n + 3; end; "
     "var x, i; begin x := 0; for i := 1 to 3 do x := Count(x + 1); Print(x); end.",
     "12\n"},
    {"result_in_try_finally",
     "function F(n); begin try Result := n - 1; finally Print('finally'); end; end; var x; "
     "begin x := 5; Print(F(x + 1)); end.",
     "finally\n5\n"},
    {"var_parameter",
     "function Bump(var n); begin n := n + 1; Result := n; end; var x; begin x := 1; "
     "Print(Bump(x), x); end.",
     "2 2\n"},
    {"two_arguments",
     "function Sub(a, b); begin Result := a - b; end; var x; begin x := 10; Print(Sub(x - 1, 4)); "
     "end.",
     "5\n"},
    {"result_discarded",
     "function Say(n); begin Print(n); Result := 0; end; var x; begin x := 4; Say(x * 2); end.",
     "8\n"},
    {"nested_calls",
     "function Inc1(n); begin Result := n + 1; end; var x; begin x := 1; "
     "Print(Inc1(Inc1(x + 1) + 1)); end.",
     "5\n"},
    {"error_in_callee",
     "function F(n);\nbegin\n  Result := 10 div n;\nend;\nvar x;\n"
     "begin\n  x := 3;\n  Print(F(x - 1));\n  Print(F(x - 3));\nend.",
     "5\nerror: Division by zero at 2:21"},
    {"runaway_recursion",
     "function Down(n);\nbegin\n  Result := Down(n - 1);\nend;\nbegin\n  Down(1);\nend.",
     "error: Stack overflow at 2:24"},
};

// Compiles and runs one row with a host and a program of its own, and puts all that can be seen of
// the run into one string. Nothing carries over between the two runs of a row.
std::string Outcome(const CallCase& c, ProgramDebugger* debugger) {
    FakeHost host;
    // Lets a script's failure leave Run as an exception, which the catch below turns into text.
    host.useExceptions = true;
    ProgramOptions options;
    // Brings the runaway recursion to its stack overflow quickly. The deepest of the other rows,
    // Fib(15), needs only about 15 calls at once.
    options.maxCallDepth = 500;
    auto script = CompileScript(c.source, &host, options);
    // With a null debugger the machine is free to run whole call shapes as one step. This must be
    // set before Run.
    script->program->SetDebugger(debugger);
    try {
        script->Run();
    } catch (const std::exception& error) {
        // The exception carries the message but the program holds the position, so it is asked
        // here, after the failure and before anything else runs.
        const auto [line, column] = script->program->ErrorPosition();
        // What was printed before the failure is kept, so a row also checks how far the script
        // got.
        return host.output + "error: " + error.what() + " at " + std::to_string(line) + ":" +
               std::to_string(column);
    }
    return host.output;
}

class RoutineCalls : public ::testing::TestWithParam<CallCase> {};

// Both runs are compared with the written outcome rather than with each other, so a mistake that
// both ways share still shows.
TEST_P(RoutineCalls, RunAsTheirInstructionsOneByOne) {
    const CallCase& c = GetParam();
    StepDebugger debugger;
    EXPECT_EQ(Outcome(c, nullptr), c.outcome);
    EXPECT_EQ(Outcome(c, &debugger), c.outcome);
}

// Uses the row's name in place of its index, so a failing test tells which call shape broke.
INSTANTIATE_TEST_SUITE_P(Table, RoutineCalls, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoutineCalls, ResultReachesTheCallerThroughExecute) {
    FakeHost host;
    auto script = CompileScript(std::string(kFib) + "begin end.", &host);
    // Fib calls itself twice at most levels, so a result left on the stack or taken from the wrong
    // place would spoil the sum; Fib(20) is 6765.
    EXPECT_EQ(script->Call("Fib", {Variant(20)}), Variant(6765));
    // The stacks are back where they were: the next call starts afresh.
    EXPECT_EQ(script->Call("Fib", {Variant(1)}), Variant(1));
    // The arguments, locals and results of both calls must be gone; a call that left one behind
    // would make the stack grow with each use.
    EXPECT_EQ(script->program->CurrentState().VarStack.Size(), 0);
}

}  // namespace
}  // namespace koralind::script::delphi::testing
