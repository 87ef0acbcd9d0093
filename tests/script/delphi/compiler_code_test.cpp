// Golden code: what the compiler emits for each construct, after its peepholes, fixups and jump
// optimisation. Globals read g<k>, constants' numbers stand as they are; data words are listed
// as instructions (their first word read as an opcode).

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_host.h"

namespace koralind::script::delphi::testing {
namespace {

// The name becomes part of the test's name, and mainBody must match the emitted listing entry for
// entry, in order and in number.
struct CodeCase {
    const char* name;
    const char* source;
    std::vector<std::string> mainBody;
};

// Jump operands are addresses in the whole program. Jump and Enter occupy 0 and 1, so the first
// entry listed here is at 2: in comparison_becomes_skip, "Goto 5 0" at 3 passes over the LoadInt
// at 4. SkipLt steps over that Goto when the comparison holds. In for_with_immediate_limit the
// first jump goes to the test at 6, so the body can run zero times. The "Add 0 0" after PutMember
// and the "Sub 0 0" after IndexN or IndexStore are data words, not arithmetic.
const CodeCase kCodeCases[] = {
    {"load_int_straight_into_variable", "var x; begin x := 5; end.", {"LoadInt g0 5"}},
    {"increment_in_place", "var x; begin x := x + 1; end.", {"Inc g0 0"}},
    {"x_op_y_in_place", "var x, y; begin x := x * y; end.", {"Mul g0 g1"}},
    {"sum_through_a_temporary",
     "var x, y, z; begin x := y + z; end.",
     {"Move 3 g1", "Add 3 g2", "Move g0 3"}},
    {"whole_real_loads_as_integer", "var x; begin x := 2.0; end.", {"LoadInt g0 2"}},
    {"real_loads_a_constant", "var x; begin x := 2.5; end.", {"LoadConst g0 0"}},
    {"boolean_through_a_temporary", "var x; begin x := True; end.", {"LoadBool 1 -1", "Move g0 1"}},
    {"divide_becomes_multiply",
     "var x, y; begin x := y / 49; end.",
     {"Move 2 g1", "MulK 2 0", "Move g0 2"}},
    {"constant_folded", "var x; begin x := 2 * 3 + 1; end.", {"LoadInt g0 7"}},
    {"comparison_becomes_skip",
     "var a, b, c; begin if a < b then c := 1; end.",
     {"SkipLt g0 g1", "Goto 5 0", "LoadInt g2 1"}},
    {"comparison_with_constant",
     "var a; begin if a >= 3 then a := 0; end.",
     {"SkipGeK g0 0", "Goto 5 0", "LoadInt g0 0"}},
    {"if_else_jumps",
     "var a; begin if a then a := 1 else a := 2; end.",
     {"Move 1 g0", "JumpIfNot 1 6", "LoadInt g0 1", "Goto 7 0", "LoadInt g0 2"}},
    {"for_with_immediate_limit",
     "var i; begin for i := 1 to 3 do Inc(i); end.",
     {"LoadInt g0 1", "Jump 6 0", "Inc g0 0", "Inc g0 0", "SkipGtImm g0 3", "Goto 4 0"}},
    {"while_loop",
     "var i; begin while i < 3 do i := i + 1; end.",
     {"Move 1 g0", "LtK 1 0", "JumpIfNot 1 7", "Inc g0 0", "Jump 2 0"}},
    {"late_bound_call_passes_variables_by_reference",
     "var v; begin Print(v, 1); end.",
     {"MakeRef 2 g0", "LoadInt 3 1", "CallName 1 2", "Nop 2 3", "PopObj 0 0"}},
    {"member_chain",
     "var v; begin v := Host.Sum; end.",
     {"GetName 1 0", "GetMember 1 1", "PopObj 0 0", "Move g0 1"}},
    {"property_put",
     "begin Host.Value := 3; end.",
     {"GetName 0 0", "LoadInt 1 3", "PutMember 1 1", "Add 0 0", "PopObj 0 0"}},
    {"open_array",
     "var a; begin a := [7, 8]; end.",
     {"LoadInt 1 7", "LoadInt 2 8", "NewOpenArray 3 2", "ArrayInit 0 1", "Nop 3 0", "ArrayInit 1 2",
      "Nop 3 0", "Move g0 3"}},
    {"element_read_in_place",
     "var a, x; begin x := a[1]; end.",
     {"LoadInt 2 1", "IndexN 1 g0", "Sub 0 0", "Move g1 2"}},
    {"element_store",
     "var a; begin a[1] := 2; end.",
     {"LoadInt 1 1", "LoadInt 2 2", "IndexStore 1 g0", "Sub 0 0"}},
    {"jump_to_next_becomes_nop",
     "begin try except end; end.",
     {"Try 5 1", "EndTry 0 0", "Nop 0 0"}},
    {"try_finally",
     "begin try Print(1); finally Print(2); end; end.",
     {"Try 8 0", "LoadInt 1 1", "CallName 0 1", "Nop 1 0", "PopObj 0 0", "ClearPending 0 0",
      "EndTry 0 0", "LoadInt 1 2", "CallName 0 1", "Nop 1 0", "PopObj 0 0", "EndFinally 0 0"}},
};

class CompilerCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CompilerCode, EmitsGoldenMainBody) {
    const CodeCase& c = GetParam();
    // Compiled without a host, so names such as Print and Host are resolved by name when the
    // script runs, which is why CallName and GetName appear in the expected code.
    THalCompiler compiler(c.source, nullptr, nullptr);
    compiler.Compile();
    EXPECT_EQ(MainBody(compiler), c.mainBody) << c.source;
}

// The case names serve as test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Constructs, CompilerCode, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompilerLayout, EmptyProgramIsJumpEnterHaltAndInitialisation) {
    THalCompiler compiler("begin end.", nullptr, nullptr);
    compiler.Compile();
    // The jump at 0 leads to the Enter at 1, where the main body would start; with no statements
    // its Halt follows at once. The last Enter and Halt are the initialisation part, which is
    // present even when there is nothing to initialise.
    EXPECT_EQ(Listing(compiler), (std::vector<std::string>{"Jump 1 0", "Enter 1 -1", "Halt 0 0",
                                                           "Enter 0 0", "Halt 0 0"}));
}

TEST(CompilerLayout, RoutineFrameAndSymbolNumbers) {
    THalCompiler compiler("function F(a; var b): Integer; var l; begin l := a; Result := l; end;",
                          nullptr, nullptr);
    compiler.Compile();
    // Symbol 0 is the program itself; F's parameters and result lie below its frame.
    EXPECT_EQ(compiler.Symbols()[0].name, "");
    const TIdentListItem* f = compiler.LookupSymbol("F");
    // Stops here if the lookup fails, because the checks below read the kind and code address
    // through this pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, SymbolKind::Function);
    EXPECT_EQ(compiler.LookupSymbol("F.a")->value, -2);
    // A var parameter holds a reference, so its number is counted from kRefCellBase, while the
    // value parameter a has a plain negative slot. The local l takes slot 0, the first in the
    // frame.
    EXPECT_EQ(compiler.LookupSymbol("F.b")->value, kRefCellBase + 1);
    EXPECT_EQ(compiler.LookupSymbol("F.RESULT")->value, -3);
    EXPECT_EQ(compiler.LookupSymbol("F.l")->value, 0);
    const std::vector<std::string> code = Listing(compiler);
    // A routine's value is the address of its Enter instruction, whose second operand is the
    // routine's own symbol number.
    EXPECT_EQ(code[static_cast<std::size_t>(f->value)],
              "Enter 2 " + std::to_string(compiler.Symbols().IndexOf("F")));
    // With a at -2, l at 0 and the result at -3, the two moves are "l := a" and "Result := l",
    // each done without a temporary.
    EXPECT_EQ(code[static_cast<std::size_t>(f->value) + 1], "Move 0 -2");
    EXPECT_EQ(code[static_cast<std::size_t>(f->value) + 2], "Move -3 0");
    EXPECT_EQ(code[static_cast<std::size_t>(f->value) + 3], "Return 0 0");
}

TEST(CompilerLayout, JumpToReturnBecomesReturn) {
    THalCompiler compiler("procedure P(a); begin while a do break; end;", nullptr, nullptr);
    compiler.Compile();
    const std::vector<std::string> code = Listing(compiler);
    // The break, whose destination is the routine's opReturn, is a return itself.
    EXPECT_EQ(std::count(code.begin(), code.end(), "Return 0 0"), 2);
}

TEST(CompilerLayout, GotoOntoAStatementJumpKeepsTheFinallyTest) {
    // The goto that ends the then-part lands on the break, which leaves the try block: after
    // shortening it must still be a jump that runs the finally part.
    THalCompiler compiler(
        "var a; begin while True do try if a then a := 1 else a := 2; break; finally a := 3; end; "
        "end.",
        nullptr, nullptr);
    compiler.Compile();
    const std::vector<std::string> code = Listing(compiler);
    // The goto aimed at the break at 10, which itself goes to 16, so the two hops are merged into
    // one. The opcode has to change along with the target: a plain "Goto 16 0" would leave the try
    // block without running the finally part.
    ASSERT_EQ(code[8], "Jump 16 0");   // was the goto to the break
    EXPECT_EQ(code[10], "Jump 16 0");  // the break
    // Address 16 is what follows the while loop, which confirms that both jumps leave the loop and
    // not just the try block.
    EXPECT_EQ(code[16], "Halt 0 0");
}

}  // namespace
}  // namespace koralind::script::delphi::testing
