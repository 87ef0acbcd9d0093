// What the runner reads of a program: error positions, globals, and the state each thread keeps.

#include <gtest/gtest.h>

#include <thread>

#include "fake_host.h"
#include "script/delphi/errors.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::Variant;

TEST(ProgramState, ErrorPositionNamesTheInstructionAfterTheFailingOne) {
    FakeHost host;
    // The divisor is a variable that is set at run time, so the division fails while the script
    // runs and not while it is compiled.
    auto script =
        CompileScript("var x, y;\nbegin\n  y := 0;\n  x := 1 div y;\n  x := 2;\nend.", &host);
    EXPECT_THROW(script->Run(), platform::EVariantError);
    // IP had moved past the division, to the store into x of the same statement (line 3 from
    // 0, emitted when the parser stood after its ";").
    const auto [line, column] = script->program->ErrorPosition();
    EXPECT_EQ(line, 3);
    // Counted from 0, the ";" of that line is at column 14, so the position just after it is 15.
    EXPECT_EQ(column, 15);
}

TEST(ProgramState, GlobalsKeepTheirValuesBetweenRuns) {
    FakeHost host;
    auto script = CompileScript(
        "var count; procedure Bump; begin count := count + 1; end; begin count := 10; end.", &host);
    script->Run();
    // Call runs the routine alone. If it ran the main body again, count would be back at 10 before
    // each step and end at 11, not 12.
    script->Call("Bump");
    script->Call("Bump");
    EXPECT_EQ(script->Global("count"), Variant(12));
}

TEST(ProgramState, InitialisationRunsOnceBeforeTheFirstRun) {
    FakeHost host;
    auto script = CompileScript(
        "var a: array[0..2]; procedure Put(v); begin a[0] := v; end; "
        "function Get; begin Result := a[0]; end; begin end.",
        &host);
    // There is no Run before this call, so the array must already be set up when Put stores into
    // it. The second call must not set it up again, or the 7 would be lost.
    script->Call("Put", {Variant(7)});
    EXPECT_EQ(script->Call("Get"), Variant(7));
}

TEST(ProgramState, EachThreadRunsWithAStateOfItsOwn) {
    FakeHost host;
    auto script = CompileScript(
        "function Sum(n); var i, s; begin s := 0; for i := 1 to n do s := s + i; Result := s; "
        "end; begin end.",
        &host);
    script->Run();
    // Each thread writes its own element, so the results need no lock.
    Variant results[4];
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        // k is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, k] {
            const TIdentListItem* sum = script->compiler->LookupSymbol("Sum");
            std::vector<Variant> args{Variant(1000 * (k + 1))};
            script->program->Execute(sum->value, args, sum, &results[k]);
        });
    }
    // The results may be read only after the joins.
    for (std::thread& thread : threads) thread.join();
    for (int k = 0; k < 4; ++k) {
        const std::int32_t n = 1000 * (k + 1);
        // The sum of 1 to n: for the largest n, 4000 * 4001 / 2 = 8002000. The product before the
        // division is 16004000, well within 32 bits.
        EXPECT_EQ(results[k], Variant(n * (n + 1) / 2));
    }
}

TEST(ProgramState, StopEndsTheRunAtTheNextJump) {
    FakeHost host;
    // Declared before it is compiled, because the callback below refers to it and the host needs
    // the callback's object before the compilation. The callback reads the pointer only when the
    // script calls Halt, and by then it is set.
    std::unique_ptr<CompiledScript> script;
    auto stopper = std::make_shared<FakeObject>();
    stopper->Add("Halt", [&](std::span<Variant>, std::uint16_t) {
        script->program->Stop();
        return Variant();
    });
    host.AddItem("Stopper", stopper, false);
    script = CompileScript(
        "var i; begin i := 0; while True do begin i := i + 1; if i = 3 then Stopper.Halt; end; "
        "end.",
        &host);
    // The loop has no end of its own, so this returns only because of Stop. The jump back to the
    // loop's start ends the run before i grows again, which leaves it at 3.
    script->Run();
    EXPECT_EQ(script->Global("i"), Variant(3));
}

}  // namespace
}  // namespace koralind::script::delphi::testing
