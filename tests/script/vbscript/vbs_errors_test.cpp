// Errors: compilation errors with their numbers and positions, run-time errors through the
// callback, going on after an error, and the limits that stop a runaway script.

#include <gtest/gtest.h>

#include <memory>

#include "platform/variant_convert.h"
#include "tests/script/vbscript/fake_object.h"
#include "tests/script/vbscript/vbs_test_support.h"

namespace koralind::script::vbscript {
namespace {

using platform::Variant;
using testing::EngineFixture;

// Runs scripts that must fail and checks what the host learns of it: number, description, source
// and position. A table of broken scripts covers compilation, where the run fails with exactly one
// error. The run-time tests share a fixture with a fresh engine for each test and look at both
// ways an error can go, to the host's callback or to On Error Resume Next in the script. The rest
// push the engine to its limits with endless recursion, an endless loop and a callback that
// throws, and some then run another script on the same engine.
struct CompileCase {
    const char* name;
    const char* script;
    std::int32_t number;
    // Line and column both count from zero.
    int line;
    int column;
};

class CompileErrorTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileErrorTest, ReportsNumberAndPosition) {
    EngineFixture fixture;
    const CompileCase& c = GetParam();
    EXPECT_FALSE(fixture.engine.Run(c.script));
    ASSERT_EQ(fixture.errors.size(), 1u);
    const VbsError& error = fixture.errors[0];
    EXPECT_EQ(error.Number(), c.number) << error.Description();
    // A compilation error carries the plain text of its number, without the name in quotes that
    // some run-time errors add.
    EXPECT_EQ(error.Description(), VbsErrorText(c.number));
    EXPECT_EQ(error.Source(), kCompileErrorSource);
    EXPECT_EQ(error.Line(), c.line);
    EXPECT_EQ(error.Column(), c.column);
}

const CompileCase kCompileErrors[] = {
    {"MissingThen", "x = 1\nIf x = 1\n  y = 2\nEnd If", kErrExpectedThen, 1, 8},
    {"MissingEndIf", "If 1 Then\nx = 1\n", kErrExpectedEnd, 2, 0},
    {"UnterminatedString", "x = \"abc", kErrUnterminatedString, 0, 4},
    {"MissingLoop", "Do\nx = 1\n", kErrExpectedLoop, 2, 0},
    {"MissingNext", "For i = 1 To 2\nx = 1\nEnd Sub", kErrExpectedNext, 2, 0},
    {"MissingTo", "For i = 1 2\nNext", kErrExpectedTo, 0, 10},
    {"ExitForOutsideLoop", "Exit For", kErrInvalidExit, 0, 5},
    {"ExitSubInFunction", "Function F()\nExit Sub\nEnd Function", kErrInvalidExit, 1, 5},
    {"MissingExpression", "x = ", kErrExpectedExpression, 0, 4},
    {"InvalidCharacter", "x = 1 ? 2", kErrInvalidCharacter, 0, 6},
    {"MissingParenthesis", "x = (1 + 2", kErrExpectedRParen, 0, 10},
    {"NameRedefined", "Sub S()\nDim a\nDim a\nEnd Sub", kErrNameRedefined, 2, 4},
    {"OptionNotFirst", "x = 1\nOption Explicit", kErrMustBeFirstStatement, 1, 0},
    {"MeOutsideClass", "Sub S()\nSet x = Me\nEnd Sub", kErrInvalidMe, 1, 8},
    {"TwoDefaults",
     "Class C\nPublic Default Function A()\nEnd Function\nPublic Default Function B()\nEnd "
     "Function\nEnd Class",
     kErrMultipleDefault, 3, 15},
    {"WendMissing", "While True\nx = 1\n", kErrExpectedWend, 2, 0},
    {"NestingTooDeep",
     "x = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
     "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1",
     kErrOutOfStack, 0, 103},
};
INSTANTIATE_TEST_SUITE_P(Table, CompileErrorTest, ::testing::ValuesIn(kCompileErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Inheriting the engine fixture as well lets the tests use engine, errors and Result directly, and
// gives each test its own engine and error list.
class RuntimeErrorTest : public ::testing::Test, public EngineFixture {};

TEST_F(RuntimeErrorTest, ReportsNumberTextAndStatementPosition) {
    EXPECT_FALSE(engine.Run("Dim a\na = 1\n  b = a / 0\nc = 3"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number(), kErrDivisionByZero);
    EXPECT_EQ(errors[0].Description(), "Division by zero");
    EXPECT_EQ(errors[0].Source(), kRuntimeErrorSource);
    // The position is that of the whole statement: b starts at column 2, while the division stands
    // further right.
    EXPECT_EQ(errors[0].Line(), 2);
    EXPECT_EQ(errors[0].Column(), 2);
    Variant c;
    // The engine still answers after a failed run, and c is empty because c = 3 was not reached.
    ASSERT_TRUE(engine.Evaluate("IsEmpty(c)", c));
    EXPECT_TRUE(platform::VarToBoolean(c)) << "the run ended at the error";
}

TEST_F(RuntimeErrorTest, ErrorInsideRoutineIsReportedWhereItHappened) {
    ASSERT_TRUE(
        engine.Run("Function Inner(x)\n  Inner = x(1)\nEnd Function\nFunction Outer()\n"
                   "  Outer = Inner(5)\nEnd Function"));
    Variant result;
    EXPECT_FALSE(engine.Call("Outer", {}, result));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number(), kErrTypeMismatch);
    EXPECT_EQ(errors[0].Line(), 1);
    EXPECT_EQ(errors[0].Column(), 2);
}

TEST_F(RuntimeErrorTest, ContinueGoesOnWithTheNextStatement) {
    // With this set, an error is still recorded but only its own statement is dropped. Both
    // failing lines leave r alone, so the three good ones build abc, and the two errors arrive in
    // order.
    continueAfterError = true;
    EXPECT_EQ(Result("r = \"a\"\nx = 1 / 0\nr = r & \"b\"\ny = Undefined1(2)\nr = r & \"c\""),
              "abc");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Line(), 1);
    EXPECT_EQ(errors[1].Number(), kErrTypeMismatch);
    EXPECT_EQ(errors[1].Description(), "Type mismatch: 'Undefined1'");
}

TEST_F(RuntimeErrorTest, OptionExplicitNamesTheUndefinedVariable) {
    EXPECT_FALSE(engine.Run("Option Explicit\nDim a\na = 1\nb = 2"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number(), kErrVariableUndefined);
    EXPECT_EQ(errors[0].Description(), "Variable is undefined: 'b'");
    EXPECT_EQ(errors[0].Line(), 3);
}

TEST_F(RuntimeErrorTest, DeepRecursionEndsWithOutOfStackSpace) {
    ASSERT_TRUE(engine.Run("Function Down(n)\nDown = Down(n + 1)\nEnd Function"));
    // The value does not matter: Down has no condition that ends it, so only the engine's depth
    // limit can.
    Variant args[1] = {Variant(0)};
    Variant result;
    EXPECT_FALSE(engine.Call("Down", args, result));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number(), kErrOutOfStack);
    EXPECT_EQ(errors[0].Description(), "Out of stack space");
}

// No level of Down handles the error, so it travels up to the top-level code, where Resume Next
// drops the assignment to x and goes on. An error caught this way must not reach the host's
// callback.
TEST_F(RuntimeErrorTest, OnErrorInCallerCatchesRecursionLimit) {
    EXPECT_EQ(Result("Function Down(n)\nDown = Down(n + 1)\nEnd Function\n"
                     "On Error Resume Next\nx = Down(0)\nr = Err.Number"),
              "28");
    EXPECT_TRUE(errors.empty());
}

TEST_F(RuntimeErrorTest, EndlessNestingWithoutRoutineCallsEndsWithOutOfStackSpace) {
    // The first two texts evaluate or execute themselves. In the third, o + 1 asks for the default
    // value of o, which is o again, so the search for a plain value would go on without end.
    const char* scripts[] = {
        "x = \"Eval(x)\"\nOn Error Resume Next\ny = Eval(x)\nr = Err.Number",
        "x = \"Execute x\"\nOn Error Resume Next\nExecute x\nr = Err.Number",
        "Class Loop1\nPublic Default Property Get Self()\nSet Self = Me\nEnd Property\nEnd Class\n"
        "Set o = New Loop1\nOn Error Resume Next\ny = o + 1\nr = Err.Number",
    };
    for (const char* script : scripts) EXPECT_EQ(Result(script), "28") << script;
}

TEST_F(RuntimeErrorTest, InterruptStopsARunawayLoopBetweenStatements) {
    auto host = std::make_shared<testing::FakeObject>();
    int calls = 0;
    host->SetMethod("Tick", [&](std::span<Variant>) {
        // The request comes from inside a native call while the script is running. The count of
        // exactly 100 shows that the loop does not start another Tick after it.
        if (++calls == 100) engine.Interrupt();
        return Variant();
    });
    engine.AddNamedItem("Host", host, true);
    EXPECT_FALSE(engine.Run("Do\nTick\nLoop"));
    EXPECT_EQ(calls, 100);
    ASSERT_EQ(errors.size(), 1u) << "the stop is the run's one error";
    EXPECT_EQ(errors[0].Description(), "The script was stopped");
    // The stop applies to the interrupted run only; a request left standing would end this one
    // too.
    EXPECT_EQ(Result("r = \"runs again\""), "runs again");
}

TEST_F(RuntimeErrorTest, ErrorCallbackExceptionLeavesThroughTheHostCall) {
    // Takes the place of the fixture's callback, so the exception is thrown while the engine is
    // still in the middle of a call.
    engine.SetErrorCallback([](const VbsError& error) -> bool {
        throw std::runtime_error("raised by host: " + error.Description());
    });
    ASSERT_TRUE(engine.Run("Sub Fail()\nOn Error GoTo 0\nx = 1 / 0\nEnd Sub"));
    Variant result;
    EXPECT_THROW(engine.Call("Fail", {}, result), std::runtime_error);
    EXPECT_TRUE(engine.Run("r = 1")) << "the engine stays usable";
}

TEST_F(RuntimeErrorTest, ErrorsOfNativeCallsCarryTheirNumbers) {
    auto native = std::make_shared<testing::FakeObject>();
    engine.AddNamedItem("Native", native, false);
    // Native has no members at all. The script sees the number of the failed lookup and the name
    // it asked for, added to the text in quotes.
    EXPECT_EQ(
        Result(
            "On Error Resume Next\nNative.NoSuchMember\nr = Err.Number & \" \" & Err.Description"),
        "438 Object doesn't support this property or method: 'NoSuchMember'");
}

}  // namespace
}  // namespace koralind::script::vbscript
