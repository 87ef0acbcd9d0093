// The virtual machine on its own: instructions run from hand-made images, and the rules the
// compiler cannot show (the equality rule, the jump tests, indexing, the stacks).

#include <gtest/gtest.h>

#include "fake_host.h"
#include "platform/memory_stream.h"
#include "platform/variant_convert.h"
#include "script/delphi/errors.h"
#include "script/delphi/program_image.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::Variant;

constexpr std::int32_t G0 = kGlobalCellBase;
constexpr std::int32_t G1 = kGlobalCellBase + 1;
constexpr std::int32_t G2 = kGlobalCellBase + 2;

// A program of the given code with three globals; it starts with a frame of four locals and
// ends at opHalt unless the code ends otherwise.
std::unique_ptr<TBinProg> Build(std::vector<Instruction> body, std::vector<Variant> constants,
                                FakeHost* host, platform::TMemoryStream& stream) {
    ProgramImage image;
    image.constants = std::move(constants);
    image.names = {"Print", "Nothing"};
    image.code.push_back({4, -1, opEnter, 0, 0});
    for (Instruction& instruction : body) image.code.push_back(instruction);
    image.code.push_back({0, 0, opHalt, 0, 0});
    image.initEntry = static_cast<std::int32_t>(image.code.size());
    image.code.push_back({0, -1, opEnter, 0, 0});
    image.code.push_back({0, 0, opHalt, 0, 0});
    image.globalCount = 3;
    WriteProgramImage(image, stream);
    stream.SetPosition(0);
    return std::make_unique<TBinProg>(stream, host, nullptr);
}

struct Fixture {
    FakeHost host;
    platform::TMemoryStream stream;
    std::unique_ptr<TBinProg> program;

    Fixture(std::vector<Instruction> body, std::vector<Variant> constants = {}) {
        program = Build(std::move(body), std::move(constants), &host, stream);
    }
    Variant Run() {
        program->RunMainBody();
        return program->GlobalValue(0);
    }
};

TEST(Machine, IntegerAddWrapsAround) {
    Fixture f({{G0, 0x7FFFFFFF, opLoadInt}, {G1, 1, opLoadInt}, {G0, G1, opAdd}});
    EXPECT_EQ(f.Run(), Variant(INT32_MIN));
}

TEST(Machine, IntegerAndNumericTextUseVariantAddition) {
    Fixture f({{G0, 2, opLoadInt}, {G1, 0, opLoadConst}, {G0, G1, opAdd}}, {Variant("40")});
    EXPECT_EQ(f.Run(), Variant(42.0));
}

TEST(Machine, ShiftCountIsTakenModulo32) {
    Fixture f({{G0, 1, opLoadInt}, {G1, 33, opLoadInt}, {G0, G1, opShl}});
    EXPECT_EQ(f.Run(), Variant(2));
}

struct DivisionCase {
    std::int32_t a;
    std::int32_t b;
    std::int32_t opcode;
};

class IntegerDivision : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(IntegerDivision, RaisesTheDivisionError) {
    const DivisionCase& c = GetParam();
    Fixture f({{G0, c.a, opLoadInt}, {G1, c.b, opLoadInt}, {G0, G1, c.opcode}});
    try {
        f.Run();
        FAIL();
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Division by zero");
    }
}

INSTANTIATE_TEST_SUITE_P(Mend, IntegerDivision,
                         ::testing::Values(DivisionCase{7, 0, opIntDiv}, DivisionCase{7, 0, opMod},
                                           DivisionCase{INT32_MIN, -1, opIntDiv},
                                           DivisionCase{INT32_MIN, -1, opMod}));

TEST(Machine, DivAndModTruncateTowardZero) {
    Fixture f({{G0, -7, opLoadInt},
               {G1, 2, opLoadInt},
               {G2, -7, opLoadInt},
               {G0, G1, opIntDiv},
               {G2, G1, opMod}});
    f.Run();
    EXPECT_EQ(f.program->GlobalValue(0), Variant(-3));
    EXPECT_EQ(f.program->GlobalValue(2), Variant(-1));
}

struct EqualityCase {
    const char* name;
    Variant a;
    Variant b;
    bool equal;
};

class EqualityRule : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(EqualityRule, Compares) {
    const EqualityCase& c = GetParam();
    Fixture f({{G0, 0, opLoadConst}, {G1, 1, opLoadConst}, {G0, G1, opEq}}, {c.a, c.b});
    EXPECT_EQ(f.Run(), Variant(c.equal));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EqualityRule,
    ::testing::Values(EqualityCase{"null_zero", Variant::Null(), Variant(0), true},
                      EqualityCase{"empty_zero", Variant(), Variant(0), false},
                      EqualityCase{"empty_empty", Variant(), Variant(), true},
                      EqualityCase{"null_null", Variant::Null(), Variant::Null(), true},
                      EqualityCase{"empty_null", Variant(), Variant::Null(), false},
                      EqualityCase{"true_minus_one", Variant(true), Variant(-1), true},
                      EqualityCase{"texts", Variant("a"), Variant("a"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Machine, ImmediateSkipTestsOnlyIntegers) {
    // G0 holds 1.0; the skip would pass over the store of 7 if it compared a double.
    Fixture f({{G0, 0, opLoadConst}, {G0, 5, opSkipLeImm}, {G1, 7, opLoadInt}}, {Variant(1.0)});
    f.Run();
    EXPECT_EQ(f.program->GlobalValue(1), Variant(7));
}

struct SkipGotoCase {
    const char* name;
    Variant value;
    std::int32_t opcode;
    std::int32_t b;  // the immediate, or constant number 1 (the integer 5)
    bool skips;
};

class SkipThenGoto : public ::testing::TestWithParam<SkipGotoCase> {};

TEST_P(SkipThenGoto, RunsAsTheTwoInstructions) {
    const SkipGotoCase& c = GetParam();
    // 1: load; 2: skip; 3: goto 5; 4: G1 := 7 (only after a skip); 5: halt.
    Fixture f({{G0, 0, opLoadConst}, {G0, c.b, c.opcode}, {5, 0, opGoto}, {G1, 7, opLoadInt}},
              {c.value, Variant(5)});
    f.Run();
    EXPECT_EQ(f.program->GlobalValue(1).VarType() != platform::varEmpty, c.skips);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkipThenGoto,
    ::testing::Values(
        SkipGotoCase{"immediate_integer", Variant(3), opSkipLeImm, 5, true},
        SkipGotoCase{"immediate_integer_fails", Variant(6), opSkipLeImm, 5, false},
        SkipGotoCase{"immediate_double_never", Variant(3.0), opSkipLeImm, 5, false},
        SkipGotoCase{"constant_operand", Variant(5), opSkipEq + kConstOperandBase, 1, true},
        SkipGotoCase{"constant_text", Variant("x"), opSkipNe + kConstOperandBase, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct JumpCase {
    const char* name;
    Variant value;
    std::int32_t opcode;
    bool jumps;
};

class ConditionalJumps : public ::testing::TestWithParam<JumpCase> {};

TEST_P(ConditionalJumps, JumpOrNot) {
    const JumpCase& c = GetParam();
    // 1: load; 2: jump to 4; 3: G1 := 1 (only when not jumping); 4: halt.
    Fixture f({{G0, 0, opLoadConst}, {G0, 4, c.opcode}, {G1, 1, opLoadInt}}, {c.value});
    f.Run();
    EXPECT_EQ(f.program->GlobalValue(1).VarType() == platform::varEmpty, c.jumps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConditionalJumps,
    ::testing::Values(JumpCase{"not_integer_one", Variant(1), opJumpIfNot, true},
                      JumpCase{"not_integer_minus_one", Variant(-1), opJumpIfNot, false},
                      JumpCase{"not_true", Variant(true), opJumpIfNot, false},
                      JumpCase{"not_false", Variant(false), opJumpIfNot, true},
                      JumpCase{"true_minus_one", Variant(-1), opJumpIfTrue, true},
                      JumpCase{"true_one", Variant(1), opJumpIfTrue, false},
                      JumpCase{"false_zero", Variant(0), opJumpIfFalse, true},
                      JumpCase{"false_false", Variant(false), opJumpIfFalse, true},
                      JumpCase{"false_text", Variant("0"), opJumpIfFalse, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct IndexCase {
    const char* name;
    std::int32_t index;
    const char* result;
};

class StringIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(StringIndex, ReadsOneCharacter) {
    const IndexCase& c = GetParam();
    Fixture f({{G1, 0, opLoadConst}, {G0, c.index, opLoadInt}, {G0, G1, opIndex}},
              {Variant("héllo")});
    EXPECT_EQ(platform::VarToStr(f.Run()), c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, StringIndex,
                         ::testing::Values(IndexCase{"first", 1, "h"},
                                           IndexCase{"two_bytes_character", 2, "é"},
                                           IndexCase{"last", 5, "o"}, IndexCase{"zero", 0, ""},
                                           IndexCase{"beyond", 6, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Machine, CharacterStoreBeyondTheStringIsARangeError) {
    Fixture f({{G0, 0, opLoadConst},
               {G1, 6, opLoadInt},
               {G2, 1, opLoadConst},
               {G1, G0, opIndexStore},
               {G2, 0, 0}},
              {Variant("hello"), Variant("x")});
    try {
        f.Run();
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Range check error");
    }
}

TEST(Machine, OpcodeSixtySevenIsInvalid) {
    Fixture f({{0, 0, 67}});
    try {
        f.Run();
        FAIL();
    } catch (const EScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Invalid operation code");
    }
}

TEST(Machine, ReturnWithEmptyCallStackEndsTheRun) {
    Fixture f({{G0, 1, opLoadInt}, {0, 0, opReturn}, {G0, 2, opLoadInt}});
    EXPECT_EQ(f.Run(), Variant(1));
}

TEST(Machine, PoppingAnEmptyStackFails) {
    Fixture f({{0, 0, opPopObj}});
    EXPECT_THROW(f.Run(), EScriptError);
}

TEST(Machine, RunningOffTheCodeFails) {
    Fixture f({{1000, 0, opGoto}});
    EXPECT_THROW(f.Run(), EScriptError);
}

TEST(Machine, ReservedSlotsReadEmpty) {
    // Frames of a fresh stack read Empty: a local never written is Unassigned.
    Fixture f({{G0, 2, opMove}});
    EXPECT_EQ(f.Run().VarType(), platform::varEmpty);
}

TEST(Machine, NewArrayWithBadBoundsIsAnErrorWithPosition) {
    // One dimension, low bound 5 (the data word in the opcode field), high bound 1.
    Fixture f({{G0, 1, opNewArray, 3, 4}, {1, 0, 5}});
    try {
        f.Run();
        FAIL();
    } catch (const ECompilerError& error) {
        EXPECT_EQ(error.Message(), "Error creating variant array");
    }
}

// Sees every instruction, so that the machine runs each one alone instead of a fused form.
class StepDebugger final : public ProgramDebugger {
public:
    void OnLine(std::int32_t) override {}
    void OnEnter(std::span<const Variant>) override {}
    void OnExit() override {}
    void OnException(const std::string&) override {}
    void OnBreak() override {}
};

struct FusedCase {
    const char* name;
    std::vector<Instruction> body;
    std::vector<Variant> constants;
};

class FusedShapes : public ::testing::TestWithParam<FusedCase> {};

// The three globals after a run, or the error that ended it.
std::vector<Variant> Outcome(const FusedCase& c, ProgramDebugger* debugger) {
    Fixture f(c.body, c.constants);
    f.program->SetDebugger(debugger);
    try {
        f.Run();
    } catch (const std::exception& error) {
        return {Variant(std::string(error.what()))};
    }
    return {f.program->GlobalValue(0), f.program->GlobalValue(1), f.program->GlobalValue(2)};
}

void ExpectSameOutcome(const FusedCase& c, const std::string& label) {
    StepDebugger debugger;
    const std::vector<Variant> fused = Outcome(c, nullptr);
    const std::vector<Variant> single = Outcome(c, &debugger);
    ASSERT_EQ(fused.size(), single.size()) << label;
    for (std::size_t k = 0; k < fused.size(); ++k) {
        EXPECT_EQ(fused[k].VarType(), single[k].VarType()) << label << " " << k;
        EXPECT_EQ(platform::VarToStr(fused[k]), platform::VarToStr(single[k])) << label << " " << k;
    }
}

TEST_P(FusedShapes, RunAsTheirInstructionsOneByOne) {
    ExpectSameOutcome(GetParam(), GetParam().name);
}

// Addresses: the fixture's enter is 0, so body instruction n is at n + 1. Local 0 is the shapes'
// work slot t.
std::vector<Instruction> CompareJump(std::int32_t relation, std::int32_t y) {
    // 1, 2: G0 := K0, G1 := K1; 3..5: t := G0; t := t <relation> y; if not t goto 7;
    // 6: G2 := 1; 7: G0 := t.
    return {{G0, 0, opLoadConst}, {G1, 1, opLoadConst}, {0, G0, opMove}, {0, y, relation},
            {0, 7, opJumpIfNot},  {G2, 1, opLoadInt},   {G0, 0, opMove}};
}

std::vector<Instruction> MoveAnd(std::int32_t andOpcode, std::int32_t y) {
    // 1, 2: G0 := K0, G1 := K1; 3..5: t := G0; if t is False goto 6; t := t and y; 6: G2 := t.
    return {{G0, 0, opLoadConst},  {G1, 1, opLoadConst}, {0, G0, opMove},
            {0, 6, opJumpIfFalse}, {0, y, andOpcode},    {G2, 0, opMove}};
}

std::vector<Instruction> CountedLoop(std::int32_t skip, std::int32_t bound) {
    // 1, 2: G0 := K0, G1 := 0; 3: G1 := G1 + 1; 4..6: G0 := G0 + 1; skip unless G0 past bound,
    // goto 3.
    return {{G0, 0, opLoadConst}, {G1, 0, opLoadInt}, {G1, 0, opInc},
            {G0, 0, opInc},       {G0, bound, skip},  {3, 0, opGoto}};
}

std::vector<Instruction> CountedLoopTo(std::int32_t skip, std::int32_t limit) {
    // 1..3: G0 := K0, G2 := K1, G1 := 0; 4: G1 := G1 + 1; 5..7: G0 := G0 + 1; skip unless G0 is
    // past the limit (a cell, or a constant number), goto 4.
    return {{G0, 0, opLoadConst}, {G2, 1, opLoadConst}, {G1, 0, opLoadInt}, {G1, 0, opInc},
            {G0, 0, opInc},       {G0, limit, skip},    {4, 0, opGoto}};
}

std::vector<Instruction> IncThenTest(std::int32_t skip, std::int32_t limit) {
    // 1, 2: G0 := K0, G1 := K1; 3..5: G0 := G0 + 1; skip when G0 <skip> limit (G1, K1 or a
    // number); goto 7; 6: G2 := 1; 7: nothing.
    return {{G0, 0, opLoadConst}, {G1, 1, opLoadConst}, {G0, 0, opInc}, {G0, limit, skip},
            {7, 0, opGoto},       {G2, 1, opLoadInt},   {0, 0, opNop}};
}

std::vector<Instruction> WhileLoop(std::int32_t relation, std::int32_t stepOpcode,
                                   std::int32_t step) {
    // 1..4: G0 := K0, G1 := K1, local 1 := K2, G2 := 0; 5..7: t := G0; t := t <relation> G1;
    // if not t goto 11; 8: G2 := G2 + 1; 9, 10: G0 := G0 <stepOpcode> step; jump 5; 11: G1 := t.
    return {{G0, 0, opLoadConst}, {G1, 1, opLoadConst}, {1, 2, opLoadConst},
            {G2, 0, opLoadInt},   {0, G0, opMove},      {0, G1, relation},
            {0, 11, opJumpIfNot}, {G2, 0, opInc},       {G0, step, stepOpcode},
            {5, 0, opJump},       {G1, 0, opMove}};
}

std::vector<Instruction> MoveOperate(std::int32_t operation, std::int32_t y) {
    // 1, 2: G0 := K0, G1 := K1; 3, 4: t := G0; t := t op y; 5: G2 := t.
    return {{G0, 0, opLoadConst}, {G1, 1, opLoadConst}, {0, G0, opMove}, {0, y, operation},
            {G2, 0, opMove}};
}

// 1: G1 := 7; 2, 3: push G1, call 6; 4: G2 := pop; 5: goto past the routine; 6..8: a routine
// copying the value below its frame into G0.
const std::vector<Instruction> kPushCall = {{G1, 7, opLoadInt}, {G1, 0, opPush},
                                            {6, 0, opCall},     {G2, 0, opPop},
                                            {9, 0, opGoto},     {1, -1, opEnter},
                                            {G0, -1, opMove},   {0, 0, opReturn}};

std::vector<Instruction> NotJump() {
    // 1: G0 := K0; 2, 3: t := not G0 (through t); if not t goto 5; 4: G1 := 1; 5: G2 := t.
    return {{G0, 0, opLoadConst}, {0, G0, opMove},   {0, 0, opNot},
            {0, 6, opJumpIfNot},  {G1, 1, opLoadInt}, {G2, 0, opMove}};
}

std::vector<Instruction> MoveIndex(std::int32_t index) {
    // 1..9: G1 := [10, 20, 10]; 10..13: local 0 := index; t := local 0; t := G1[t];
    // 14: G2 := t.
    return {{2, 10, opLoadInt}, {3, 20, opLoadInt}, {G1, 3, opNewOpenArray}, {0, 2, opArrayInit},
            {0, G1, 0},         {1, 3, opArrayInit}, {0, G1, 0},             {2, 2, opArrayInit},
            {0, G1, 0},         {0, index, opLoadInt}, {1, 0, opMove},       {1, G1, opIndexN},
            {0, 0, 1},          {G2, 1, opMove}};
}

std::vector<Instruction> MoveAndAdd(std::int32_t y) {
    // 1..3: G0 := K0, G1 := K1, G2 := K2; 4..6: t := G0; if t is False goto 7; t := t and y;
    // 7: G2 := G2 + t.
    return {{G0, 0, opLoadConst}, {G1, 1, opLoadConst},   {G2, 2, opLoadConst}, {0, G0, opMove},
            {0, 7, opJumpIfFalse}, {0, y, opAnd},          {G2, 0, opAdd}};
}

std::vector<Instruction> MoveOperateAdd(std::int32_t operation, std::int32_t y) {
    // 1..3: G0 := K0, G1 := K1, G2 := K2; 4, 5: t := G0; t := t op y; 6: G2 := G2 + t.
    return {{G0, 0, opLoadConst}, {G1, 1, opLoadConst}, {G2, 2, opLoadConst},
            {0, G0, opMove},      {0, y, operation},    {G2, 0, opAdd}};
}

std::vector<Instruction> MoveLoadStore(std::int32_t load, std::int32_t value) {
    // 1: G1 := [Empty, Empty, Empty]; 2: local 0 := K0; 3..6: t := local 0; v := value;
    // G1[t] := v; 7, 8: local 0 := G1[local 0]; G2 := local 0; 9, 10: G0 := v; G1 := t.
    return {{G1, 3, opNewOpenArray}, {0, 0, opLoadConst},   {1, 0, opMove},
            {2, value, load},        {1, G1, opIndexStore}, {0, 0, 2},
            {0, G1, opIndex},        {G2, 0, opMove},       {G0, 2, opMove},
            {G1, 1, opMove}};
}

// The two shapes above on a declared array (opNewArray) instead of an open one, whose elements
// the machine may hold in another form.
std::vector<Instruction> DeclaredMoveIndex(std::int32_t index) {
    // 1, 2: G1 := array[0..2]; 3..6: local 2 := 20; local 0 := 1; G1[local 0] := local 2;
    // 7..10: local 0 := index; t := local 0; t := G1[t]; 11: G2 := t; 12: G1 := t.
    return {{G1, 1, opNewArray},    {2, 0, 0},      {2, 20, opLoadInt}, {0, 1, opLoadInt},
            {0, G1, opIndexStore},  {0, 0, 2},      {0, index, opLoadInt}, {1, 0, opMove},
            {1, G1, opIndexN},      {0, 0, 1},      {G2, 1, opMove},    {G1, 1, opMove}};
}

std::vector<Instruction> DeclaredMoveLoadStore(std::int32_t load, std::int32_t value) {
    std::vector<Instruction> shape = MoveLoadStore(load, value);
    shape[0] = {G1, 1, opNewArray};
    shape.insert(shape.begin() + 1, Instruction{2, 0, 0});
    return shape;
}

std::vector<Instruction> DeclaredElementTest(std::int32_t index) {
    // 1, 2: G1 := array[0..2]; 3..6: local 2 := True; local 0 := 1; G1[local 0] := local 2;
    // 7..10: local 0 := index; t := local 0; t := G1[t]; 11, 12: t := not t; if not t goto 14;
    // 13: G0 := 5; 14: G2 := t; 15: G1 := t.
    return {{G1, 1, opNewArray},   {2, 0, 0},      {2, -1, opLoadBool},   {0, 1, opLoadInt},
            {0, G1, opIndexStore}, {0, 0, 2},      {0, index, opLoadInt}, {1, 0, opMove},
            {1, G1, opIndexN},     {0, 0, 1},      {1, 0, opNot},         {1, 14, opJumpIfNot},
            {G0, 5, opLoadInt},    {G2, 1, opMove}, {G1, 1, opMove}};
}

std::vector<Instruction> OperateJump(std::int32_t operation, std::int32_t y) {
    // 1, 2: G0 := K0, G1 := K1; 3, 4: G0 := G0 op y; goto 6; 5: G2 := 1; 6: G2 := 2.
    return {{G0, 0, opLoadConst}, {G1, 1, opLoadConst}, {G0, y, operation},
            {6, 0, opJump},       {G2, 1, opLoadInt},   {G2, 2, opLoadInt}};
}

// Shapes of a routine's own variables: every operand a local, which the fused forms take in
// fewer steps than any other cell. t holds K2 before the shape, so that it may own what a
// store into it lets go. K0 x, K1 y (local 2); 4..6: t := local 1; t := t <relation> y;
// if not t goto 8; 7: G2 := 1; 8, 9: G0 := t, G1 := local 1.
std::vector<Instruction> LocalCompareJump(std::int32_t relation, std::int32_t y) {
    return {{1, 0, opLoadConst}, {2, 1, opLoadConst}, {0, 2, opLoadConst},
            {0, 1, opMove},      {0, y, relation},    {0, 8, opJumpIfNot},
            {G2, 1, opLoadInt},  {G0, 0, opMove},     {G1, 1, opMove}};
}

// 1, 2: local 3 := array[0..2]; 3..5: local 0 := K0, t (local 1) := K1, v (local 2) := K2;
// 6..9: t := x; v := value; local 3[t] := v; 10: t := local 3[t]; 11..13: G2 := t, G0 := v,
// G1 := local 0.
std::vector<Instruction> LocalMoveLoadStore(std::int32_t load, std::int32_t value,
                                            std::int32_t x) {
    return {{3, 1, opNewArray}, {2, 0, 0},           {0, 0, opLoadConst}, {1, 1, opLoadConst},
            {2, 2, opLoadConst}, {1, x, opMove},     {2, value, load},    {1, 3, opIndexStore},
            {0, 0, 2},           {1, 3, opIndex},    {G2, 1, opMove},     {G0, 2, opMove},
            {G1, 0, opMove}};
}

// 1, 2: local 3 := array[0..2]; 3..6: local 2 := True; local 0 := 1; local 3[local 0] :=
// local 2; 7, 8: local 0 := K0, t (local 1) := K1; 9..11: t := local 0; t := local 3[t];
// 12, 13: t := not t; if not t goto 15; 14: G0 := 5; 15, 16: G2 := t, G1 := local 0.
std::vector<Instruction> LocalElementTest() {
    return {{3, 1, opNewArray},  {2, 0, 0},         {2, -1, opLoadBool},  {0, 1, opLoadInt},
            {0, 3, opIndexStore}, {0, 0, 2},        {0, 0, opLoadConst},  {1, 1, opLoadConst},
            {1, 0, opMove},       {1, 3, opIndexN}, {0, 0, 1},            {1, 0, opNot},
            {1, 15, opJumpIfNot}, {G0, 5, opLoadInt}, {G2, 1, opMove},    {G1, 0, opMove}};
}

// 1..3: local 0 := K0, local 2 := K1, G1 := 0; 4: G1 := G1 + 1; 5..7: local 0 := local 0 + 1;
// skip unless local 0 is past the limit (a local, or a constant number), goto 4; 8, 9: G0 :=
// local 0, G2 := local 2.
std::vector<Instruction> LocalCountedLoopTo(std::int32_t skip, std::int32_t limit) {
    return {{0, 0, opLoadConst}, {2, 1, opLoadConst}, {G1, 0, opLoadInt}, {G1, 0, opInc},
            {0, 0, opInc},       {0, limit, skip},    {4, 0, opGoto},     {G0, 0, opMove},
            {G2, 2, opMove}};
}

// WhileLoop on locals: the variable local 2, the limit local 3, the step local 1.
std::vector<Instruction> LocalWhileLoop(std::int32_t relation, std::int32_t stepOpcode,
                                        std::int32_t step) {
    return {{2, 0, opLoadConst}, {3, 1, opLoadConst}, {1, 2, opLoadConst},
            {G2, 0, opLoadInt},  {0, 2, opMove},      {0, 3, relation},
            {0, 11, opJumpIfNot}, {G2, 0, opInc},     {2, step, stepOpcode},
            {5, 0, opJump},      {G1, 0, opMove},     {G0, 2, opMove}};
}

// 1: call 4; 2: G1 := 2; 3: goto past the routine; 4..6: a routine setting G0.
const std::vector<Instruction> kCall = {{4, 0, opCall},   {G1, 2, opLoadInt}, {7, 0, opGoto},
                                        {1, -1, opEnter}, {G0, 5, opLoadInt}, {0, 0, opReturn}};

// 1..3: reserve the result; call 5; G1 := pop; 4: goto past the routine; 5..8: a function
// whose result is its local 0.
const std::vector<Instruction> kCallForResult = {
    {0, 0, opReserve}, {5, 0, opCall},   {G1, 0, opPop},  {9, 0, opGoto},
    {1, -1, opEnter},  {0, 7, opLoadInt}, {-1, 0, opMove}, {0, 0, opReturn}};

// The fused forms learn their relation only when the program is loaded: every relation, with
// each outcome of comparing two integers, as the instructions one by one.
TEST(FusedRelations, HoldAsTheirInstructionsForEveryOutcome) {
    const std::pair<std::int32_t, std::int32_t> pairs[] = {
        {2, 5}, {4, 5}, {5, 5}, {INT32_MAX, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX}};
    for (const auto& [x, y] : pairs) {
        const std::vector<Variant> values = {Variant(x), Variant(y)};
        const std::string label = std::to_string(x) + " " + std::to_string(y) + ": ";
        for (std::int32_t relation = opGe; relation <= opLt; ++relation) {
            const std::string name = label + std::to_string(relation);
            ExpectSameOutcome({"", CompareJump(relation, G1), values}, name);
            ExpectSameOutcome({"", CompareJump(relation + kConstOperandBase, 1), values}, name);
        }
        for (std::int32_t skip = opSkipLe; skip <= opSkipLt; ++skip) {
            const std::string name = label + std::to_string(skip);
            ExpectSameOutcome({"", IncThenTest(skip, G1), values}, name);
            ExpectSameOutcome({"", IncThenTest(skip + kConstOperandBase, 1), values}, name);
        }
        for (const std::int32_t skip : {opSkipLeImm, opSkipGeImm, opSkipGtImm, opSkipLtImm}) {
            ExpectSameOutcome({"", IncThenTest(skip, y), values}, label + std::to_string(skip));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FusedShapes,
    ::testing::Values(
        FusedCase{"compare_integers_holds", CompareJump(opLt, G1), {Variant(3), Variant(5)}},
        FusedCase{"compare_integers_fails", CompareJump(opLt, G1), {Variant(5), Variant(3)}},
        FusedCase{"compare_equal", CompareJump(opEq, G1), {Variant(4), Variant(4)}},
        FusedCase{
            "compare_constant", CompareJump(opGe + kConstOperandBase, 1), {Variant(7), Variant(7)}},
        FusedCase{"compare_double", CompareJump(opLt, G1), {Variant(3.5), Variant(5)}},
        FusedCase{"compare_texts", CompareJump(opGt, G1), {Variant("b"), Variant("a")}},
        FusedCase{"compare_with_itself", CompareJump(opLt, 0), {Variant(3), Variant(5)}},
        FusedCase{"and_integers", MoveAnd(opAnd, G1), {Variant(12), Variant(10)}},
        FusedCase{"and_zero", MoveAnd(opAnd, G1), {Variant(0), Variant(10)}},
        FusedCase{"and_constant", MoveAnd(opAnd + kConstOperandBase, 1), {Variant(7), Variant(5)}},
        FusedCase{"and_booleans", MoveAnd(opAnd, G1), {Variant(true), Variant(false)}},
        FusedCase{"and_false_first", MoveAnd(opAnd, G1), {Variant(false), Variant(3)}},
        FusedCase{"and_with_itself", MoveAnd(opAnd, 0), {Variant(6), Variant(3)}},
        FusedCase{"loop_integer", CountedLoop(opSkipGtImm, 10), {Variant(0)}},
        FusedCase{"loop_double",
                  CountedLoop(opSkipGt + kConstOperandBase, 1),
                  {Variant(0.5), Variant(10)}},
        FusedCase{"loop_wraps", CountedLoop(opSkipLtImm, 0), {Variant(INT32_MAX - 2)}},
        FusedCase{"call", kCall, {}},
        FusedCase{"push_and_call", kPushCall, {}},
        FusedCase{"call_for_result", kCallForResult, {}},
        FusedCase{"operate_integers", MoveOperate(opSub, G1), {Variant(3), Variant(10)}},
        FusedCase{"operate_wraps", MoveOperate(opMul, G1), {Variant(INT32_MAX), Variant(3)}},
        FusedCase{"operate_shift",
                  MoveOperate(opShl + kConstOperandBase, 1),
                  {Variant(1), Variant(33)}},
        FusedCase{"operate_double", MoveOperate(opAdd, G1), {Variant(0.5), Variant(2)}},
        FusedCase{"operate_texts", MoveOperate(opAdd, G1), {Variant("a"), Variant("b")}},
        FusedCase{"operate_with_itself", MoveOperate(opXor, 0), {Variant(6), Variant(3)}},
        FusedCase{"not_true", NotJump(), {Variant(true)}},
        FusedCase{"not_false", NotJump(), {Variant(false)}},
        FusedCase{"not_zero", NotJump(), {Variant(0)}},
        FusedCase{"not_integer", NotJump(), {Variant(5)}},
        FusedCase{"not_minus_one", NotJump(), {Variant(-1)}},
        FusedCase{"not_text", NotJump(), {Variant("True")}},
        FusedCase{"element", MoveIndex(1), {}},
        FusedCase{"element_out_of_bounds", MoveIndex(3), {}},
        FusedCase{"loop_down_to", CountedLoop(opSkipLtImm, -3), {Variant(-10)}},
        FusedCase{"store_boolean", MoveLoadStore(opLoadBool, 1), {Variant(2)}},
        FusedCase{"store_integer", MoveLoadStore(opLoadInt, -7), {Variant(0)}},
        FusedCase{"store_out_of_bounds", MoveLoadStore(opLoadBool, 0), {Variant(3)}},
        FusedCase{"store_at_double", MoveLoadStore(opLoadInt, 5), {Variant(1.0)}},
        FusedCase{"store_at_text", MoveLoadStore(opLoadInt, 5), {Variant("1")}},
        FusedCase{"declared_element", DeclaredMoveIndex(1), {}},
        FusedCase{"declared_element_unset", DeclaredMoveIndex(2), {}},
        FusedCase{"declared_element_out_of_bounds", DeclaredMoveIndex(-1), {}},
        FusedCase{"declared_store_boolean", DeclaredMoveLoadStore(opLoadBool, 1), {Variant(2)}},
        FusedCase{"declared_store_integer", DeclaredMoveLoadStore(opLoadInt, -7), {Variant(0)}},
        FusedCase{"declared_store_out_of_bounds", DeclaredMoveLoadStore(opLoadBool, 0),
                  {Variant(3)}},
        FusedCase{"declared_store_at_text", DeclaredMoveLoadStore(opLoadInt, 5), {Variant("1")}},
        FusedCase{"declared_element_true_tested", DeclaredElementTest(1), {}},
        FusedCase{"declared_element_empty_tested", DeclaredElementTest(0), {}},
        FusedCase{"declared_element_tested_out_of_bounds", DeclaredElementTest(3), {}},
        FusedCase{"step_integers", OperateJump(opAdd, G1), {Variant(3), Variant(4)}},
        FusedCase{"step_wraps", OperateJump(opSub, G1), {Variant(INT32_MIN), Variant(1)}},
        FusedCase{"step_constant",
                  OperateJump(opAdd + kConstOperandBase, 1),
                  {Variant(3), Variant(9)}},
        FusedCase{"step_double", OperateJump(opSub, G1), {Variant(2.5), Variant(1)}},
        FusedCase{"sum_of_and", MoveAndAdd(G1), {Variant(13), Variant(6), Variant(100)}},
        FusedCase{"sum_of_and_wraps", MoveAndAdd(G1), {Variant(-1), Variant(1), Variant(INT32_MAX)}},
        FusedCase{"sum_of_and_into_double",
                  MoveAndAdd(G1),
                  {Variant(7), Variant(3), Variant(0.5)}},
        FusedCase{"sum_of_and_into_text", MoveAndAdd(G1), {Variant(7), Variant(3), Variant("1")}},
        FusedCase{"sum_of_and_booleans",
                  MoveAndAdd(G1),
                  {Variant(true), Variant(true), Variant(1)}},
        FusedCase{"sum_of_difference",
                  MoveOperateAdd(opSub, G1),
                  {Variant(10), Variant(4), Variant(1)}},
        FusedCase{"sum_of_constant_product",
                  MoveOperateAdd(opMul + kConstOperandBase, 1),
                  {Variant(6), Variant(7), Variant(-2)}},
        FusedCase{"sum_into_null",
                  MoveOperateAdd(opAdd, G1),
                  {Variant(1), Variant(2), Variant::Null()}},
        FusedCase{"loop_to_cell", CountedLoopTo(opSkipGt, G2), {Variant(0), Variant(6)}},
        FusedCase{"loop_to_constant",
                  CountedLoopTo(opSkipGt + kConstOperandBase, 1),
                  {Variant(0), Variant(6)}},
        FusedCase{"loop_down_to_cell", CountedLoopTo(opSkipLt, G2), {Variant(-9), Variant(-4)}},
        FusedCase{"loop_to_itself", CountedLoopTo(opSkipGe, G0), {Variant(3), Variant(0)}},
        FusedCase{"loop_to_double_limit",
                  CountedLoopTo(opSkipGt, G2),
                  {Variant(0), Variant(4.5)}},
        FusedCase{"step_past_text_limit", IncThenTest(opSkipGt, G1), {Variant(4), Variant("4")}},
        FusedCase{"step_past_null_limit",
                  IncThenTest(opSkipGt, G1),
                  {Variant(4), Variant::Null()}},
        FusedCase{"loop_until_equal", CountedLoopTo(opSkipEq, G2), {Variant(0), Variant(5)}},
        FusedCase{"loop_to_missing_cell",
                  CountedLoopTo(opSkipGt, kRefCellBase + 40),
                  {Variant(0), Variant(6)}},
        FusedCase{"loop_to_missing_constant",
                  CountedLoopTo(opSkipGt + kConstOperandBase, 9),
                  {Variant(0), Variant(6)}},
        FusedCase{"while_integers",
                  WhileLoop(opLt, opAdd, 1),
                  {Variant(3), Variant(20), Variant(4)}},
        FusedCase{"while_constant_step",
                  WhileLoop(opLe, opAdd + kConstOperandBase, 2),
                  {Variant(3), Variant(20), Variant(4)}},
        FusedCase{"while_down", WhileLoop(opGt, opSub, 1), {Variant(20), Variant(3), Variant(4)}},
        FusedCase{"while_never", WhileLoop(opGt, opAdd, 1), {Variant(3), Variant(20), Variant(4)}},
        FusedCase{"while_step_wraps",
                  WhileLoop(opNe, opAdd + kConstOperandBase, 2),
                  {Variant(INT32_MAX - 3), Variant(INT32_MIN + 2), Variant(2)}},
        FusedCase{"while_double_step",
                  WhileLoop(opLt, opAdd, 1),
                  {Variant(3), Variant(5), Variant(0.5)}},
        FusedCase{"while_double_limit",
                  WhileLoop(opLe, opAdd, 1),
                  {Variant(3), Variant(5.5), Variant(1)}},
        FusedCase{"while_text_step",
                  WhileLoop(opLt, opAdd, 1),
                  {Variant(3), Variant(5), Variant("1")}},
        FusedCase{"locals_compare_holds",
                  LocalCompareJump(opLt, 2),
                  {Variant(3), Variant(5), Variant(0)}},
        FusedCase{"locals_compare_fails",
                  LocalCompareJump(opGe, 2),
                  {Variant(3), Variant(5), Variant(0)}},
        FusedCase{"locals_compare_constant",
                  LocalCompareJump(opLe + kConstOperandBase, 1),
                  {Variant(5), Variant(5), Variant(0)}},
        FusedCase{"locals_compare_missing_constant",
                  LocalCompareJump(opLe + kConstOperandBase, 7),
                  {Variant(5), Variant(5), Variant(0)}},
        FusedCase{"locals_compare_double",
                  LocalCompareJump(opLt, 2),
                  {Variant(2.5), Variant(5), Variant(0)}},
        FusedCase{"locals_compare_into_text",
                  LocalCompareJump(opLt, 2),
                  {Variant(3), Variant(5), Variant("owned")}},
        FusedCase{"locals_store_boolean",
                  LocalMoveLoadStore(opLoadBool, 1, 0),
                  {Variant(2), Variant(0), Variant(0)}},
        FusedCase{"locals_store_integer",
                  LocalMoveLoadStore(opLoadInt, -7, 0),
                  {Variant(0), Variant(0), Variant(0)}},
        FusedCase{"locals_store_out_of_bounds",
                  LocalMoveLoadStore(opLoadBool, 1, 0),
                  {Variant(3), Variant(0), Variant(0)}},
        FusedCase{"locals_store_at_text",
                  LocalMoveLoadStore(opLoadInt, 5, 0),
                  {Variant("1"), Variant(0), Variant(0)}},
        FusedCase{"locals_store_over_text_index",
                  LocalMoveLoadStore(opLoadInt, 5, 0),
                  {Variant(1), Variant("owned"), Variant(0)}},
        FusedCase{"locals_store_over_text_value",
                  LocalMoveLoadStore(opLoadBool, 1, 0),
                  {Variant(1), Variant(0), Variant("owned")}},
        // The index read from the value's own variable, which the store then changes.
        FusedCase{"locals_store_index_is_value",
                  LocalMoveLoadStore(opLoadInt, 0, 2),
                  {Variant(0), Variant(0), Variant(2)}},
        FusedCase{"locals_loop_to_local", LocalCountedLoopTo(opSkipGt, 2), {Variant(0), Variant(6)}},
        FusedCase{"locals_loop_to_constant",
                  LocalCountedLoopTo(opSkipGt + kConstOperandBase, 1),
                  {Variant(0), Variant(6)}},
        FusedCase{"locals_loop_to_itself",
                  LocalCountedLoopTo(opSkipGe, 0),
                  {Variant(3), Variant(0)}},
        FusedCase{"locals_loop_double",
                  LocalCountedLoopTo(opSkipGt, 2),
                  {Variant(0.5), Variant(4)}},
        FusedCase{"locals_while_integers",
                  LocalWhileLoop(opLt, opAdd, 1),
                  {Variant(3), Variant(20), Variant(4)}},
        FusedCase{"locals_while_constant_step",
                  LocalWhileLoop(opLe, opAdd + kConstOperandBase, 2),
                  {Variant(3), Variant(20), Variant(4)}},
        FusedCase{"locals_while_down",
                  LocalWhileLoop(opGt, opSub, 1),
                  {Variant(20), Variant(3), Variant(4)}},
        FusedCase{"locals_while_double_step",
                  LocalWhileLoop(opLt, opAdd, 1),
                  {Variant(3), Variant(5), Variant(0.5)}},
        FusedCase{"locals_while_double_limit",
                  LocalWhileLoop(opLe, opAdd, 1),
                  {Variant(3), Variant(5.5), Variant(1)}},
        FusedCase{"locals_element_true_tested", LocalElementTest(), {Variant(1), Variant(0)}},
        FusedCase{"locals_element_empty_tested", LocalElementTest(), {Variant(0), Variant(0)}},
        FusedCase{"locals_element_out_of_bounds", LocalElementTest(), {Variant(3), Variant(0)}},
        FusedCase{"locals_element_at_text", LocalElementTest(), {Variant("1"), Variant(0)}},
        FusedCase{"locals_element_into_text",
                  LocalElementTest(),
                  {Variant(1), Variant("owned")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace koralind::script::delphi::testing
