// Code inside routines, where declared names are bound to frame slots once and every other name
// is looked up as it runs: the fast paths must give what the general rules give, and a name
// whose meaning changes between calls (ExecuteGlobal, a global declared later) must follow it.

#include <gtest/gtest.h>

#include "tests/script/vbscript/vbs_test_support.h"

namespace koralind::script::vbscript {
namespace {

using Case = testing::ResultCase;
using testing::EngineFixture;

// Runs short scripts that leave their answer in the global r and compares it, or an <error n> text
// when the script fails, with a literal beside the script. Five tables of cases feed one
// parameterized test, and each table is a suite of its own. Many scripts join TypeName of a value
// to the value, so a right number of the wrong type fails too. The last test stands apart because
// it checks the position of a reported error and not only its number.
class CompiledRoutineTest : public testing::ResultTest {};

// The body is the same for every table, so a new case needs only a new row. Its name becomes part
// of the test's name, so it must be unique in its table and use only letters, digits and
// underscores.
TEST_P(CompiledRoutineTest, GivesWhatTheLanguageSays) {
    ExpectResult();
}

// The operands sit in locals, and the values lie on the edges of the types. 32767 is the largest
// Integer, so adding 1 gives Long 32768; 2147483647 is the largest Long, so doubling it gives
// Double 4294967294. Expected texts run together without separators: 4.50.55TrueTrue is 4.5, 0.5,
// 5, True and True. In 743, "4" + 3 adds to 7 while "4" & 3 joins to 43.
const Case kArithmetic[] = {
    {"IntegerWidensToLong",
     "Function F()\nDim a, b\na = 32767\nb = a + 1\nF = TypeName(a) & TypeName(b) & b\n"
     "End Function\nr = F()",
     "IntegerLong32768"},
    {"LongWidensToDouble",
     "Function F()\nDim a\na = 2147483647\nF = TypeName(a * 2) & (a * 2)\nEnd Function\nr = F()",
     "Double4294967294"},
    {"DoubleBesideInteger",
     "Function F()\nDim d, i\nd = 2.5\ni = 2\nF = (d + i) & (d - i) & (d * i) & (d > i) & "
     "(i < d)\nEnd Function\nr = F()",
     "4.50.55TrueTrue"},
    {"DoubleOverflowRaises", "Function F()\nDim d\nd = 1E+308\nF = d * 10\nEnd Function\nr = F()",
     "<error 6>"},
    {"TextOperandsTakeTheGeneralWay",
     "Function F()\nDim s, n\ns = \"4\"\nn = 3\nF = (s + n) & (s & n)\nEnd Function\nr = F()",
     "743"},
    {"IntegerDivisionByZeroRaises",
     "Function F()\nDim a, b\na = 4\nb = 0\nF = a \\ b\nEnd Function\nr = F()", "<error 11>"},
    {"NotAndNegation", "Function F()\nDim a\na = 5\nF = (-a) & (Not a)\nEnd Function\nr = F()",
     "-5-6"},
};

// name = name + value and name = name - value change the variable in place while they can.
const Case kAccumulate[] = {
    {"IntegerStaysIntegerAndWidensToLong",
     "Function F()\nDim s, t\ns = 1\ns = s + 1\nt = 32767\nt = t + 1\n"
     "F = TypeName(s) & s & TypeName(t) & t\nEnd Function\nr = F()",
     "Integer2Long32768"},
    {"LongWidensToDouble",
     "Function F()\nDim s\ns = -2147483647\ns = s - 2\nF = TypeName(s) & s\nEnd Function\n"
     "r = F()",
     "Double-2147483649"},
    {"TextAndDoubleTakeTheGeneralWay",
     "Function F()\nDim s, d\ns = \"4\"\ns = s + 1\nd = 1.5\nd = d - 1\n"
     "F = TypeName(s) & s & d\nEnd Function\nr = F()",
     "Double50.5"},
    {"RightSideWithEffectsRunsOnce",
     "Dim calls\nFunction G()\ncalls = calls + 1\nG = 2\nEnd Function\nFunction F()\nDim s\ns = 1\n"
     "s = s + G()\nF = s & \",\" & calls\nEnd Function\nr = F()",
     "3,1"},
    {"ObjectTakesTheSumThroughItsDefaultMember",
     "Class C\nPublic Default Property Get V()\nV = mV\nEnd Property\nPublic Property Let V(x)\n"
     "mV = x\nEnd Property\nPrivate mV\nEnd Class\nFunction F()\nDim o\nSet o = New C\n"
     "o.V = 2\no = o + 3\nF = o.V & TypeName(o)\nEnd Function\nr = F()",
     "5C"},
};
// The Long case goes one below the lowest Long: -2147483647 - 2 is -2147483649, which only a
// Double can hold. In the case with G, s becomes 1 + 2 = 3 and calls must stay 1; evaluating the
// right side again after giving up the in-place way would show as 2. In the object case o = o + 3
// has no Set, so it reads V as 2 and hands 5 to Property Let V, and o is still a C.
INSTANTIATE_TEST_SUITE_P(Accumulate, CompiledRoutineTest, ::testing::ValuesIn(kAccumulate),
                         testing::CaseName);

// The suite name given first prefixes the names of the tests, so it must differ between the
// instantiations of this one fixture.
INSTANTIATE_TEST_SUITE_P(Arithmetic, CompiledRoutineTest, ::testing::ValuesIn(kArithmetic),
                         testing::CaseName);

// Parentheses around a lone argument pass a copy: Inc x raises x to 2, and Inc (x) leaves it
// there. The For cases change the counter inside the body. With i = i + 3 the body sees 1, 5 and 9
// and the loop ends at 13, which gives 3,13. Setting i to 4.5 in the second round makes Next step
// to 5.5, past the limit of 5, so n is 2 and i stays a Double.
const Case kVariables[] = {
    {"LocalArrayElements",
     "Function F()\nDim a(3), i\nFor i = 0 To 3\na(i) = i * i\nNext\nF = a(1) + a(3)\n"
     "End Function\nr = F()",
     "10"},
    {"ElementPassedByReferenceIsWrittenBack",
     "Sub Inc(n)\nn = n + 1\nEnd Sub\nFunction F()\nDim a(1)\na(1) = 4\nInc a(1)\nF = a(1)\n"
     "End Function\nr = F()",
     "5"},
    {"LocalPassedByReferenceAndByValue",
     "Sub Inc(n)\nn = n + 1\nEnd Sub\nFunction F()\nDim x\nx = 1\nInc x\nInc (x)\nF = x\n"
     "End Function\nr = F()",
     "2"},
    {"ParameterPassedOnByReference",
     "Sub Inc(n)\nn = n + 1\nEnd Sub\nSub Twice(v)\nInc v\nInc v\nEnd Sub\nx = 1\nTwice x\nr = x",
     "3"},
    {"SlotThatStopsHoldingAnArrayIsCalled",
     "Function F()\nDim a\na = Array(1, 2)\nF = a(1)\na = 7\nF = F & a(0)\nEnd Function\nr = F()",
     "<error 13>"},
    {"ConstCannotBeAssigned", "Function F()\nConst K = 1\nK = 2\nEnd Function\nr = F()",
     "<error 501>"},
    {"ObjectSlotTakesValueThroughDefaultMember",
     "Class C\nPublic Default Property Get V()\nV = mV\nEnd Property\nPublic Property Let V(x)\n"
     "mV = x\nEnd Property\nPrivate mV\nEnd Class\nFunction F()\nDim o\nSet o = New C\no = 9\n"
     "F = o.V & TypeName(o)\nEnd Function\nr = F()",
     "9C"},
    {"ForCounterChangedToDoubleInBody",
     "Function F()\nDim i, n\nFor i = 1 To 5\nn = n + 1\nIf i = 2 Then i = 4.5\nNext\n"
     "F = n & TypeName(i) & i\nEnd Function\nr = F()",
     "2Double5.5"},
    {"ForCounterChangedInBodyIsSeen",
     "Function F()\nDim i, n\nFor i = 1 To 10\nn = n + 1\ni = i + 3\nNext\nF = n & \",\" & i\n"
     "End Function\nr = F()",
     "3,13"},
    {"ForCounterPastTheLongRange",
     "Function F()\nDim i, n\nFor i = 2147483646 To 2147483647\nn = n + 1\nNext\n"
     "F = n & TypeName(i) & i\nEnd Function\nr = F()",
     "2Double2147483648"},
    {"ErrorsInLoopResumeNext",
     "Function F()\nOn Error Resume Next\nDim i, s\ns = 0\nFor i = 1 To 3\ns = s + 1 / (i - 2)\n"
     "Next\nF = s & \",\" & Err.Number\nEnd Function\nr = F()",
     "0,11"},
};
// Stepping past 2147483647 must turn the counter into Double 2147483648; wrapping round would keep
// the loop going. In the Resume Next case the rounds add -1, fail on 1 / 0 and add 1: the failed
// statement leaves s alone, so s ends at 0 while Err.Number still holds 11.
INSTANTIATE_TEST_SUITE_P(Variables, CompiledRoutineTest, ::testing::ValuesIn(kVariables),
                         testing::CaseName);

// A call of a script routine inside an expression places its arguments in the routine's slots
// itself; an element is read and written in place.
const Case kCallsAndElements[] = {
    {"LocalToByRefParameter",
     "Function Inc(n)\nn = n + 1\nInc = n\nEnd Function\nFunction F()\nDim x\nx = 1\n"
     "F = Inc(x) & x\nEnd Function\nr = F()",
     "22"},
    {"LocalToByValParameter",
     "Function Inc(ByVal n)\nn = n + 1\nInc = n\nEnd Function\nFunction F()\nDim x\nx = 1\n"
     "F = Inc(x) & x\nEnd Function\nr = F()",
     "21"},
    {"GlobalToByRefAndByValParameters",
     "Function Both(a, ByVal b)\na = a + 1\nb = b + 1\nBoth = a + b\nEnd Function\nx = 1\n"
     "y = 1\nr = Both(x, y) & x & y",
     "421"},
    {"ParenthesizedLocalGoesByValue",
     "Function Inc(n)\nn = n + 1\nInc = n\nEnd Function\nFunction F()\nDim x\nx = 1\n"
     "F = Inc((x)) & x\nEnd Function\nr = F()",
     "21"},
    {"WrongArgumentCount", "Function G(a)\nG = a\nEnd Function\nr = G(1, 2)", "<error 450>"},
    {"RecursiveCallPassesVariableByReference",
     "Function G(n, d)\nIf d = 0 Then\nn = n * 2\nG = n\nElse\nG = G(n, d - 1)\nEnd If\n"
     "End Function\nFunction F()\nDim x\nx = 3\nF = G(x, 2) & x\nEnd Function\nr = F()",
     "66"},
    {"RecursiveCallWithWrongArgumentCount", "Function G(a)\nG = G(1, 2)\nEnd Function\nr = G(1)",
     "<error 450>"},
    // Eleven slots a call, 381 calls deep: the frames run over into more than one slot chunk.
    {"DeepRecursionKeepsEveryFramesLocals",
     "Function D(n)\nDim a, b, c, e, f, g, h, i, j\na = n\nIf n > 0 Then\nb = D(n - 1)\nElse\n"
     "b = 0\nEnd If\nD = a + b\nEnd Function\nr = D(380) & \",\" & D(380)",
     "72390,72390"},
    {"EndlessRecursionRunsOutOfStack", "Function G(n)\nG = G(n + 1)\nEnd Function\nr = G(1)",
     "<error 28>"},
    {"ElementWrittenOutsideBounds", "Function F()\nDim a(2)\na(3) = 1\nEnd Function\nr = F()",
     "<error 9>"},
    {"ElementReadOutsideBounds", "Function F()\nDim a(2)\nF = a(-1)\nEnd Function\nr = F()",
     "<error 9>"},
    {"ElementOfArrayPassedByReference",
     "Sub S(a)\na(1) = a(0) + 5\nEnd Sub\nFunction F()\nDim b(2)\nb(0) = 1\nS b\nF = b(1)\n"
     "End Function\nr = F()",
     "6"},
    {"ElementTakesAnObjectsDefaultValue",
     "Class C\nPublic Default Property Get V()\nV = 4\nEnd Property\nEnd Class\n"
     "Function F()\nDim a(1)\na(0) = New C\nF = TypeName(a(0))\nEnd Function\nr = F()",
     "Integer"},
};
// In Inc(x) & x the call runs before x is read, so 22 means the change reached x and 21 means it
// did not. Both(x, y) gives 2 + 2 = 4, then x is 2 and y still 1, hence 421. D(380) adds up 380 to
// 1, that is 380 * 381 / 2 = 72390, and a local overwritten by a deeper call would change the sum;
// the second D(380) repeats this after the first has given back its frames.
INSTANTIATE_TEST_SUITE_P(CallsAndElements, CompiledRoutineTest,
                         ::testing::ValuesIn(kCallsAndElements), testing::CaseName);

// Names a routine does not declare mean what the script has when the line runs.
const Case kLateNames[] = {
    {"RoutineRedefinedBetweenCalls",
     "Function G()\nG = \"old\"\nEnd Function\nFunction Caller()\nCaller = G()\nEnd Function\n"
     "r = Caller()\nExecuteGlobal \"Function G() : G = \"\"new\"\" : End Function\"\n"
     "r = r & Caller()",
     "oldnew"},
    {"LocalHidesGlobalDeclaredLater",
     "Function F()\nDim x\nx = 1\nExecuteGlobal \"Dim x : x = 5\"\nF = x\nEnd Function\n"
     "r = F() & x",
     "15"},
    {"UndeclaredNameFollowsGlobalDeclaredLater",
     "Function S()\nw = 7\nS = w\nEnd Function\nr = S() & IsEmpty(w)\nExecuteGlobal \"Dim w\"\n"
     "r = r & S() & w",
     "7True77"},
    {"ExecuteInsideFunctionCallsItAgain",
     "Function F(n)\nIf n = 0 Then\nF = 0\nElse\nExecute \"F = F(n - 1) + 1\"\nEnd If\n"
     "End Function\nr = F(3)",
     "3"},
    {"VariableMadeByExecuteIsRead",
     "Function F()\nExecute \"q = 6\"\nF = q * 7\nEnd Function\nr = F()", "42"},
};
// In 7True77 the first S() writes a w of its own, so the global w is still empty; once
// ExecuteGlobal has declared w, the same line in S writes the global. In the Execute case, F on
// the left is the return value and F(n - 1) is a call, so F(3) counts up to 3.
INSTANTIATE_TEST_SUITE_P(LateNames, CompiledRoutineTest, ::testing::ValuesIn(kLateNames),
                         testing::CaseName);

// An error inside a nested statement of a routine is reported at that statement.
TEST(CompiledRoutineErrorTest, ReportsTheInnermostStatement) {
    EngineFixture fixture;
    EXPECT_EQ(fixture.Result("Function F(n)\n"
                             "  Dim i\n"
                             "  For i = 1 To n\n"
                             "    If i = 3 Then\n"
                             "      F = F + Nothing\n"
                             "    End If\n"
                             "  Next\n"
                             "End Function\n"
                             "r = F(5)"),
              "<error 91>");
    // An assertion that stops the test, because the next lines index errors[0].
    ASSERT_EQ(fixture.errors.size(), 1u);
    EXPECT_EQ(fixture.errors[0].Line(), 4);
    EXPECT_EQ(fixture.errors[0].Column(), 6);
}

}  // namespace
}  // namespace koralind::script::vbscript
