// Try blocks: every way of leaving a try..finally runs the finally part once; exceptions reach the
// innermost handler; a nested run after an error finds its stacks as they were.

#include <gtest/gtest.h>

#include "fake_host.h"
#include "script/delphi/errors.h"

namespace koralind::script::delphi::testing {
namespace {

// name becomes part of the generated test's name, so it has to be unique in the table and use only
// letters, digits and underscores. output is everything the host has collected by the end of the
// run, one line for each Print with its arguments joined by a space.
struct TransferCase {
    const char* name;
    const char* source;
    const char* output;
};

// The exact output shows both that a finally part ran and that it ran once. In "break", i = 1
// prints "1" and "fin 1"; i = 2 leaves before its Print but still prints "fin 2"; i = 3 never
// starts. In "break_out_of_except_block" the handler swallows the exception for i = 1 and breaks
// at i = 2, so the Print after the loop shows 2. Deep(5) raises only when n reaches 0, so the
// exception has six active calls to leave before the handler sees it.
const TransferCase kTransfers[] = {
    {"exit",
     "procedure P; begin try Print('body'); exit; Print('not'); finally Print('fin'); end; "
     "Print('not after'); end; begin P; Print('back'); end.",
     "body\nfin\nback\n"},
    {"exit_from_function_keeps_result",
     "function F; begin Result := 1; try exit; finally Result := 2; end; end; "
     "begin Print(F); end.",
     "2\n"},
    {"break",
     "var i; begin for i := 1 to 3 do try if i = 2 then break; Print(i); finally Print('fin', i); "
     "end; Print('done'); end.",
     "1\nfin 1\nfin 2\ndone\n"},
    {"continue",
     "var i; begin for i := 1 to 2 do try continue; Print('not'); finally Print('fin', i); end; "
     "end.",
     "fin 1\nfin 2\n"},
    {"goto",
     "label L; begin try goto L; Print('not'); finally Print('fin'); end; L: Print('at L'); end.",
     "fin\nat L\n"},
    {"goto_optimised_jump",
     "var a; begin a := True; while True do try if a then Print('then') else Print('else'); "
     "break; finally Print('fin'); end; Print('out'); end.",
     "then\nfin\nout\n"},
    {"exception",
     "begin try try Print('body'); raise ('x'); finally Print('fin'); end; "
     "except Print('caught', ExceptionMessage); end; end.",
     "body\nfin\ncaught x\n"},
    {"nested_finally_blocks",
     "procedure P; begin try try exit; finally Print('inner'); end; finally Print('outer'); end; "
     "end; begin P; Print('back'); end.",
     "inner\nouter\nback\n"},
    {"exception_in_finally_replaces_return",
     "procedure P; begin try exit; finally raise ('in finally'); end; end; "
     "begin try P; except Print(ExceptionMessage); end; end.",
     "in finally\n"},
    {"exception_leaves_called_routine",
     "procedure Deep(n); begin if n = 0 then raise ('deep') else Deep(n - 1); end; "
     "begin try Deep(5); except Print('caught', ExceptionMessage); end; Print('after'); end.",
     "caught deep\nafter\n"},
    {"with_pops_on_exception",
     "begin try with Host do raise ('w'); except Print('caught'); end; Print('still'); end.",
     "caught\nstill\n"},
    {"break_out_of_except_block",
     "var i; begin for i := 1 to 3 do try raise ('x'); except if i = 2 then break; end; "
     "Print(i); end.",
     "2\n"},
};

class TryTransfers : public ::testing::TestWithParam<TransferCase> {};

// Each case gets its own host, so no output carries over between cases. Comparing the whole text
// catches a finally part that was skipped, one that ran twice, and statements that ran after the
// jump.
TEST_P(TryTransfers, RunFinallyOnce) {
    const TransferCase& c = GetParam();
    FakeHost host;
    auto script = CompileScript(c.source, &host);
    script->Run();
    EXPECT_EQ(host.output, c.output) << c.source;
}

// The generator names each test after its case, so a failure reads as "exit" or "goto" instead of
// a table index.
INSTANTIATE_TEST_SUITE_P(Table, TryTransfers, ::testing::ValuesIn(kTransfers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TryBlocks, UnhandledExceptionLeavesTheRun) {
    FakeHost host;
    auto script = CompileScript("begin Print('a'); raise ('out'); Print('b'); end.", &host);
    try {
        script->Run();
        // FAIL returns from the test body at once, so the output check below runs only when Run
        // has thrown.
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "out");
    }
    EXPECT_EQ(host.output, "a\n");
}

// No handler surrounds the try, so the exception has to wait while the finally part runs and then
// go on to the C++ caller. The message shows it is still the same exception, and "fin" shows the
// finally part ran before Run was left.
TEST(TryBlocks, PendingExceptionAtTheOutermostFinallyIsRaisedAgain) {
    FakeHost host;
    auto script = CompileScript("begin try raise ('kept'); finally Print('fin'); end; end.", &host);
    try {
        script->Run();
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "kept");
    }
    EXPECT_EQ(host.output, "fin\n");
}

TEST(TryBlocks, NestedRunAfterAnErrorFindsItsStacks) {
    FakeHost host;
    auto script = CompileScript(
        "var depth; function Boom(x); var a, b, c; begin a := x; raise ('boom'); end; "
        "function Add(x, y); var t; begin t := x + y; Result := t; end; begin end.",
        &host);
    script->Run();
    ThreadState& state = script->program->CurrentState();
    // The sizes are taken after the main run, so whatever that run leaves on the stacks counts as
    // part of the starting state.
    const std::int32_t size = state.VarStack.Size();
    const std::int32_t frames = state.FrameStack.Count();
    // Boom raises while its parameter and three locals are in use and has no handler, so the error
    // path alone must take its frame down again.
    EXPECT_THROW(script->Call("Boom", {platform::Variant(1)}), EScriptError);
    EXPECT_EQ(state.VarStack.Size(), size);
    EXPECT_EQ(state.FrameStack.Count(), frames);
    EXPECT_EQ(state.FrameBase, 0);
    // Equal sizes could still hide a wrong base, so a second routine with parameters, a local and
    // a result has to compute 2 + 3 = 5 on the same stacks.
    EXPECT_EQ(script->Call("Add", {platform::Variant(2), platform::Variant(3)}),
              platform::Variant(5));
}

TEST(TryBlocks, RunNestedInsideARunFromNativeCode) {
    FakeHost host;
    // Declared before the callback because the lambda holds it by reference. It is still null at
    // that point and is filled before Run can reach the first call of Again.
    std::unique_ptr<CompiledScript> script;
    auto callback = std::make_shared<FakeObject>();
    callback->Add("Again", [&](std::span<platform::Variant> args, std::uint16_t) {
        // Native code calls back into the script while it runs, and the inner run fails.
        try {
            // The inner exception must stop here: it becomes the return value -1, so the outer
            // script goes on after its call and prints "r -1" before its finally part.
            script->Call("Inner", {args[0]});
        } catch (const EScriptError&) {
            return platform::Variant(-1);
        }
        return platform::Variant(0);
    });
    host.AddItem("Callback", callback, false);
    script = CompileScript(
        "procedure Inner(x); begin raise ('inner ' + x); end; "
        "var r; begin try r := Callback.Again('a'); Print('r', r); finally Print('fin'); end; end.",
        &host);
    script->Run();
    EXPECT_EQ(host.output, "r -1\nfin\n");
}

TEST(TryBlocks, DeepRecursionStopsWithAnError) {
    FakeHost host;
    ProgramOptions options;
    // R has no end condition, so only this limit stops the recursion. The error must arrive as a
    // script exception, since the script's own except block prints it.
    options.maxCallDepth = 1000;
    auto script = CompileScript(
        "procedure R(n); begin R(n + 1); end; begin try R(0); except Print(ExceptionMessage); end; "
        "end.",
        &host, options);
    script->Run();
    EXPECT_EQ(host.output, "Stack overflow\n");
}

// The call itself fails, although the body of P is empty and would never read the absent b.
TEST(TryBlocks, FewerArgumentsThanRequiredAreRefused) {
    FakeHost host;
    auto script = CompileScript("procedure P(a, b); begin end; begin end.", &host);
    try {
        script->Call("P", {platform::Variant(1)});
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Not enough actual parameters");
    }
}

TEST(TryBlocks, ExecutePassesTheFirstArgumentsAndVarParameters) {
    FakeHost host;
    auto script = CompileScript(
        "procedure P(a; var b; c: Integer = 9); begin b := a * 10 + c; end; begin end.", &host);
    platform::Variant target(0);
    // Arguments go last to first: target is bound to b and 4 to a, while c is left out and takes
    // its default 9. P then stores 4 * 10 + 9 = 49 through the reference, so target must outlive
    // the call.
    std::vector<platform::Variant> args{platform::Variant::ByRef(&target), platform::Variant(4)};
    const TIdentListItem* p = script->compiler->LookupSymbol("P");
    script->program->Execute(p->value, args, p, nullptr);
    EXPECT_EQ(target, platform::Variant(49));
}

}  // namespace
}  // namespace koralind::script::delphi::testing
