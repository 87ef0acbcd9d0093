// The decoder on its own: the dense numbers the run loop dispatches by, and the shapes of code it
// fuses into one step or leaves to the instructions one by one.

#include "script/delphi/instruction_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace koralind::script::delphi::testing {
namespace {

struct DenseCase {
    std::int32_t imageOpcode;
    std::int32_t dense;
};

TEST(DenseOpcode, MapsEveryImageNumber) {
    const DenseCase cases[] = {
        {opNop, opNop},
        {opAdd, opAdd},
        {opNot, opNot},
        {opSkipLt, opSkipLt},
        {opJumpIfNot, opJumpIfNot},
        {opPushConst, opPushConst},
        {67, kOpInvalid},
        {opEvaluate, opEvaluate},
        {opCallExternal, opCallExternal},
        {opCallExternal + 1, kOpInvalid},
        {-1, kOpInvalid},
        {opSkipLeImm, kOpSkipLeImm},
        {opSkipGeImm, kOpSkipGeImm},
        {1021, kOpInvalid},
        {opSkipGtImm, kOpSkipGtImm},
        {opSkipLtImm, kOpSkipLtImm},
        {kConstOperandBase, kOpInvalid},
        {kConstOperandBase + opAdd, kOpConstFirst},
        {kConstOperandBase + opNot, opNot},
        {kConstOperandBase + opSkipLt, kOpConstLast},
        {kConstOperandBase + opSkipLt + 1, kOpInvalid},
    };
    for (const DenseCase& c : cases) {
        EXPECT_EQ(DenseOpcode(c.imageOpcode), c.dense) << c.imageOpcode;
    }
}

TEST(DenseOpcode, KeepsTheFormsOfARelationApart) {
    // The outcomes of x compared with y for which each form of "x <= y" holds or skips.
    const std::uint8_t below = kOutcomeBelow | kOutcomeEqual;
    const std::int32_t forms[] = {opLe, kConstOperandBase + opLe, opSkipLe,
                                  kConstOperandBase + opSkipLe, opSkipLeImm};
    for (std::int32_t opcode : forms) {
        EXPECT_EQ(OutcomesOf(DenseOpcode(opcode)), below) << opcode;
    }
    EXPECT_TRUE(IsSkip(DenseOpcode(kConstOperandBase + opSkipEq)));
    EXPECT_TRUE(IsSkip(DenseOpcode(opSkipGtImm)));
    EXPECT_FALSE(IsSkip(DenseOpcode(kConstOperandBase + opEq)));
    EXPECT_EQ(OutcomesOf(DenseOpcode(opAdd)), 0);
}

constexpr std::int32_t kFirstGlobal = kGlobalCellBase;

struct ShapeCase {
    std::string name;
    std::vector<Instruction> code;
    // The dense opcode of each instruction's entry after decoding.
    std::vector<std::int32_t> ops;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodedShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DecodedShapes, FuseOnlyTheFirstInstruction) {
    const ShapeCase& c = GetParam();
    const std::vector<DecodedInstruction> decoded = DecodeCode(c.code, nullptr);
    ASSERT_EQ(decoded.size(), c.code.size() + 1);
    for (std::size_t k = 0; k < c.ops.size(); ++k) EXPECT_EQ(decoded[k].op, c.ops[k]) << k;
    // Every entry keeps its own instruction's operands, so that a jump into the middle of a
    // shape, or a fallback to its first instruction, finds them.
    for (std::size_t k = 0; k < c.code.size(); ++k) {
        EXPECT_EQ(decoded[k].a, c.code[k].a) << k;
        EXPECT_EQ(decoded[k].b, c.code[k].b) << k;
    }
    EXPECT_EQ(decoded.back().op, kOpEndOfCode);
}

INSTANTIATE_TEST_SUITE_P(
    Decoder, DecodedShapes,
    ::testing::Values(
        ShapeCase{"MoveCompareJump",
                  {{0, kFirstGlobal, opMove}, {0, 1, opLt}, {0, 9, opJumpIfNot}},
                  {kOpMoveCompareJump, opLt, opJumpIfNot}},
        // y is t itself: t := x would change it before the comparison reads it.
        ShapeCase{"CompareWithTheWorkSlotItself",
                  {{0, kFirstGlobal, opMove}, {0, 0, opLt}, {0, 9, opJumpIfNot}},
                  {opMove, opLt, opJumpIfNot}},
        // A by-reference parameter may refer to t.
        ShapeCase{"CompareWithAReference",
                  {{0, kFirstGlobal, opMove}, {0, kRefCellBase + 1, opLt}, {0, 9, opJumpIfNot}},
                  {opMove, opLt, opJumpIfNot}},
        ShapeCase{"MoveOperate",
                  {{0, kFirstGlobal, opMove}, {0, 3, kConstOperandBase + opMul}, {0, 0, opHalt}},
                  {kOpMoveOperate, DenseConstantForm(opMul), opHalt}},
        // div can fail halfway: it stays two instructions.
        ShapeCase{"MoveDivide",
                  {{0, kFirstGlobal, opMove}, {0, 1, opIntDiv}, {0, 0, opHalt}},
                  {opMove, opIntDiv, opHalt}},
        ShapeCase{"SkipThenGoto", {{0, 5, opSkipLeImm}, {7, 0, opGoto}}, {kOpSkipThenGoto, opGoto}},
        ShapeCase{"IncLoopImmediate",
                  {{0, 0, opInc}, {0, 5, opSkipGtImm}, {0, 0, opGoto}},
                  {kOpIncLoopImm, kOpSkipThenGoto, opGoto}},
        // i >= the least integer always holds: no number to pass.
        ShapeCase{"IncLoopOnTheLeastInteger",
                  {{0, 0, opInc}, {0, INT32_MIN, opSkipGeImm}, {0, 0, opGoto}},
                  {kOpIncThenLoop, kOpSkipThenGoto, opGoto}},
        ShapeCase{"CallOfARoutine",
                  {{1, 0, opPush}, {3, 0, opCall}, {0, 0, opHalt}, {0, -1, opEnter}},
                  {kOpPushCall, kOpCallEnter, opHalt, opEnter}},
        // A call whose target is no routine's start keeps the plain call.
        ShapeCase{"CallOfNoRoutine", {{2, 0, opCall}, {0, 0, opHalt}}, {opCall, opHalt}},
        ShapeCase{"StepThenTest",
                  {{0, kFirstGlobal, opMove},
                   {0, 1, opLt},
                   {0, 5, opJumpIfNot},
                   {1, 2, opAdd},
                   {0, 0, opJump}},
                  {kOpMoveCompareJump, opLt, opJumpIfNot, kOpStepThenTest, opJump}},
        ShapeCase{"NoOpcode", {{0, 0, 67}, {0, 0, 5000}}, {kOpInvalid, kOpInvalid}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST(Decoder, TakesAFramesParameterCountFromItsRoutine) {
    TIdentList symbols;
    symbols.Add("Sum").first->params = {{"a"}, {"b", ParamMode::Var}};
    const std::int32_t sum = symbols.IndexOf("Sum");
    const std::vector<Instruction> code = {{2, sum, opEnter}, {0, -1, opEnter}, {0, 9, opEnter}};
    const std::vector<DecodedInstruction> decoded = DecodeCode(code, &symbols);
    EXPECT_EQ(decoded[0].c, 2);
    // No routine (-1), or a number the table does not hold: no parameters.
    EXPECT_EQ(decoded[1].c, 0);
    EXPECT_EQ(decoded[2].c, 0);
    EXPECT_EQ(DecodeCode({}, nullptr).size(), 1u);
}

}  // namespace
}  // namespace koralind::script::delphi::testing
