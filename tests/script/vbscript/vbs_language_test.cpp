// The language, case by case: each script leaves its answer in r.

#include <gtest/gtest.h>

#include "tests/script/vbscript/vbs_test_support.h"

namespace koralind::script::vbscript {
namespace {

using Case = testing::ResultCase;

// Runs short VBScript programs and compares the text left in the script's variable r with the text
// expected in the same row. The tables are lists of name, script and expected text;
// INSTANTIATE_TEST_SUITE_P feeds them to one fixture, and a single TEST_P body serves them all.
// They go from operators through statements, procedures, classes and error handling to arithmetic
// on locals. A script that stops on an unhandled error is expected as an error text carrying its
// number, as the ConstantRefuses row shows.
class LanguageTest : public testing::ResultTest {};

TEST_P(LanguageTest, GivesExpectedResult) {
    // The run and the comparison live in the base fixture, so a new language rule needs a row in a
    // table rather than a new test body.
    ExpectResult();
}

// The precedence row works out as 4 ^ 2 = 16, 3 * 16 = 48, 48 / 8 = 6, 2 + 6 = 8. The sign binds
// before the power, so -2 ^ 2 is (-2) ^ 2 = 4. &HFFFF fits 16 bits and reads as signed -1, while
// the closing & makes it 65535. On numbers the logical operators work bit by bit: 12 And 10 is
// 1100 and 1010, giving 1000 = 8. Comparisons stand in parentheses because & binds tighter than
// they do. Null & Null stays Null instead of becoming empty text.
const Case kOperators[] = {
    {"Precedence", "r = 2 + 3 * 4 ^ 2 / 8", "8"},
    {"UnaryMinusAbovePower", "r = -2 ^ 2", "4"},
    {"PowerOfNegativeExponent", "r = 2 ^ -1", "0.5"},
    {"IntegerDivision", "r = 17 \\ 5", "3"},
    {"ModTakesDividendSign", "r = -17 Mod 5", "-2"},
    {"Concatenation", "r = \"a\" & 1 & True", "a1True"},
    {"PlusJoinsTexts", "r = \"1\" + \"2\"", "12"},
    {"PlusAddsTextToNumber", "r = \"1\" + 2", "3"},
    {"HexLiteral", "r = &HFF + &H10", "271"},
    {"ShortHexIsSigned", "r = &HFFFF", "-1"},
    {"LongHexSuffix", "r = &HFFFF&", "65535"},
    {"OctalLiteral", "r = &O17", "15"},
    {"IntegerOverflowWidens", "r = 32767 + 1", "32768"},
    {"LongOverflowWidens", "r = 2147483647 + 1", "2147483648"},
    {"Comparisons", "r = (1 < 2) & (2 <= 2) & (3 > 4) & (\"a\" <> \"b\")", "TrueTrueFalseTrue"},
    {"LogicalOnBooleans", "r = (True And False) & (True Or False) & (True Xor True) & (Not False)",
     "FalseTrueFalseTrue"},
    {"BitwiseOnNumbers", "r = (12 And 10) & \",\" & (12 Or 3) & \",\" & (Not 0)", "8,15,-1"},
    {"EqvImp", "r = (True Eqv True) & (False Imp False)", "TrueTrue"},
    {"NullPropagates", "r = IsNull(Null + 1) & IsNull(Null & Null)", "TrueTrue"},
    {"EmptyIsZeroAndEmptyText", "r = (Empty = 0) & (Empty = \"\")", "TrueTrue"},
    {"DateLiteral", "r = Year(#12/25/2024#) & \"-\" & Month(#2024-03-05#)", "2024-3"},
    {"LineContinuation", "r = 1 + _\n   2", "3"},
    {"ColonSeparator", "a = 1 : b = 2 : r = a + b", "3"},
    {"RemComment", "r = 1 ' note\nRem another\nr = r + 1", "2"},
};
// The first argument is the prefix of the test names and testing::CaseName supplies their ending.
// gtest wants that ending unique within the table and made of letters, digits and underscores, so
// row names must keep to this.
INSTANTIATE_TEST_SUITE_P(Operators, LanguageTest, ::testing::ValuesIn(kOperators),
                         testing::CaseName);

// Several rows use r before assigning it: it starts as Empty, which joins as empty text and adds
// as 0. A For counter ends one step past the bound, so 1 To 3 leaves 4, but Exit For leaves it
// where it was. A step of 0.25 from 0 to 1 makes 5 rounds, both ends included. After a one-line
// Else, all statements joined by colons belong to it: r = 3, then r + 1 gives 4. A variable
// declared by Execute inside F lives for that call only, so F(2) finds z Empty after F(1) has set
// it.
const Case kStatements[] = {
    {"IfElseIf",
     "x = 5\nIf x < 3 Then\nr = \"low\"\nElseIf x < 10 Then\nr = \"mid\"\nElse\nr = \"high\"\nEnd "
     "If",
     "mid"},
    {"ElseIfAndElseWithStatementOnTheirLine",
     "Function K(x)\nIf x = 1 Then\nK = \"one\"\nElseIf x = 2 Then K = \"two\"\nElse K = \"many\"\n"
     "K = K & \"!\"\nEnd If\nEnd Function\nr = K(1) & K(2) & K(3)",
     "onetwomany!"},
    {"BlockIfOnOneLineWithColons",
     "x = 2 : If x = 2 Then : r = \"two\" : Else : r = \"no\" : End If", "two"},
    {"OneLineIf", "x = 1\nIf x = 1 Then r = \"one\" Else r = \"other\"", "one"},
    {"OneLineIfWithColons", "If False Then r = 1 : r = 2 Else r = 3 : r = r + 1", "4"},
    {"SelectCaseIsAndTo",
     "Function K(v)\nSelect Case v\nCase 1, 2: K = \"small\"\nCase 3 To 5: K = \"range\"\n"
     "Case Is > 100: K = \"big\"\nCase Else: K = \"other\"\nEnd Select\nEnd Function\n"
     "r = K(2) & K(4) & K(101) & K(50)",
     "smallrangebigother"},
    {"SelectCaseText", "Select Case \"b\"\nCase \"a\"\nr = 1\nCase \"b\"\nr = 2\nEnd Select", "2"},
    {"ForStep", "For i = 10 To 1 Step -3\nr = r & i & \" \"\nNext", "10 7 4 1 "},
    {"ForCounterAfterLoop", "For i = 1 To 3\nNext\nr = i", "4"},
    {"ForFractionalStep", "For x = 0 To 1 Step 0.25\nn = n + 1\nNext\nr = n", "5"},
    {"ForEachArray", "For Each v In Array(1, 2, 3)\nr = r + v\nNext", "6"},
    {"DoWhile", "i = 0\nDo While i < 5\ni = i + 1\nLoop\nr = i", "5"},
    {"DoUntilAfter", "i = 10\nDo\ni = i + 1\nLoop Until i > 3\nr = i", "11"},
    {"WhileWend", "i = 0\nWhile i < 3\ni = i + 1\nWend\nr = i", "3"},
    {"ExitDoAndFor", "Do\nFor i = 1 To 10\nIf i = 4 Then Exit For\nNext\nExit Do\nLoop\nr = i",
     "4"},
    {"ExitFunction", "Function F()\nF = 1\nExit Function\nF = 2\nEnd Function\nr = F()", "1"},
    {"ConstAndDim", "Const K = 7\nDim a, b\na = K * 2\nr = a", "14"},
    {"ArraysAndReDimPreserve",
     "Dim a()\nReDim a(2)\na(0) = 1 : a(1) = 2 : a(2) = 3\nReDim Preserve a(4)\na(4) = 5\n"
     "r = UBound(a) & \":\" & a(1) & a(4) & IsEmpty(a(3))",
     "4:25True"},
    {"ReDimWithoutPreserveClears", "ReDim a(3)\na(1) = 9\nReDim a(3)\nr = IsEmpty(a(1))", "True"},
    {"TwoDimensionalArray", "Dim m(2, 3)\nm(1, 2) = \"x\"\nr = UBound(m, 2) & m(1, 2)", "3x"},
    {"EraseClearsElements", "Dim a(1)\na(0) = 5\nErase a\nr = IsEmpty(a(0))", "True"},
    {"ArrayCopiesOnAssignment", "a = Array(1, 2)\nb = a\nb(0) = 9\nr = a(0)", "1"},
    {"WithBlock",
     "Class P\nPublic Name\nEnd Class\nSet p1 = New P\nWith p1\n.Name = \"w\"\nr = .Name & "
     "\"!\"\nEnd With",
     "w!"},
    {"ExecuteAndEval", "Execute \"x = 40\"\nr = Eval(\"x + 2\")", "42"},
    {"ExecuteGlobalDeclaresRoutine",
     "ExecuteGlobal \"Function Twice(n) : Twice = n * 2 : End Function\"\nr = Twice(21)", "42"},
    {"ExecuteVariablesBelongToOneCall",
     "Function F(n)\nIf n = 1 Then Execute \"Dim z : z = 7\"\nF = IsEmpty(z) & \",\"\nEnd "
     "Function\n"
     "r = F(1) & F(2) & F(1)",
     "False,True,False,"},
    {"ExecuteInsideRoutineIsLocal",
     "Sub S()\nExecute \"Dim z : z = 5 : y = z + 1\"\nEnd Sub\nS\nr = IsEmpty(z)", "True"},
};
// The prefix has to differ from those of the other LanguageTest tables, because gtest tells the
// instantiations of one suite apart by it.
INSTANTIATE_TEST_SUITE_P(Statements, LanguageTest, ::testing::ValuesIn(kStatements),
                         testing::CaseName);

// Inc x hands over the variable itself, while Inc (x) and Inc x + 0 hand over the value of an
// expression, so x stays 1. Take(x) sets x to 0 and returns 1, hence "01". In
// CalleeShrinksArrayOfItsElement n refers to a(2) when ReDim a(0) drops that element; the write of
// 9 must not reach the new array, whose a(0) is Empty and adds nothing after the bound 0. Within a
// function its bare name reads the result so far, but Fact(n - 1) is a call. Put2 (1) + 1, 3 takes
// (1) + 1 = 2 as its first argument.
const Case kProcedures[] = {
    {"ByRefIsTheDefault", "Sub Inc(n)\nn = n + 1\nEnd Sub\nx = 1\nInc x\nr = x", "2"},
    {"ByValCopies", "Sub Inc(ByVal n)\nn = n + 1\nEnd Sub\nx = 1\nInc x\nr = x", "1"},
    {"ParenthesesPassByValue", "Sub Inc(n)\nn = n + 1\nEnd Sub\nx = 1\nInc (x)\nr = x", "1"},
    {"CallKeywordPassesByRef", "Sub Inc(n)\nn = n + 1\nEnd Sub\nx = 1\nCall Inc(x)\nr = x", "2"},
    {"ExpressionArgumentIsValue", "Sub Inc(n)\nn = n + 1\nEnd Sub\nx = 1\nInc x + 0\nr = x", "1"},
    {"FunctionByRefInExpression",
     "Function Take(n)\nn = 0\nTake = 1\nEnd Function\nx = 5\ny = Take(x)\nr = x & y", "01"},
    {"ByRefThroughTwoCalls", "Sub A(v)\nB v\nEnd Sub\nSub B(w)\nw = \"deep\"\nEnd Sub\nA q\nr = q",
     "deep"},
    {"ByRefArrayElement", "Sub Inc(n)\nn = n + 1\nEnd Sub\nDim a(0)\na(0) = 1\nInc a(0)\nr = a(0)",
     "2"},
    {"SwapArrayElements",
     "Sub Swap(x, y)\nDim t\nt = x : x = y : y = t\nEnd Sub\na = Array(1, 2, 3)\nSwap a(0), a(2)\n"
     "r = Join(a, \",\")",
     "3,2,1"},
    {"ArrayElementInParenthesesIsValue",
     "Sub Inc(n)\nn = n + 1\nEnd Sub\nDim a(0)\na(0) = 1\nInc (a(0))\nr = a(0)", "1"},
    {"CalleeShrinksArrayOfItsElement",
     "Dim a\nSub Cut(n)\nReDim a(0)\nn = 9\nEnd Sub\na = Array(1, 2, 3)\nCut a(2)\nr = UBound(a) & "
     "a(0)",
     "0"},
    {"Recursion",
     "Function Fact(n)\nIf n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\nr = "
     "Fact(10)",
     "3628800"},
    {"FunctionNameReadsResult", "Function F()\nF = 2\nF = F + 3\nEnd Function\nr = F()", "5"},
    {"ImplicitLocal", "Sub S()\nt = 5\nEnd Sub\nS\nr = IsEmpty(t)", "True"},
    {"AssignToGlobalFromRoutine", "Dim g\nSub S()\ng = 5\nEnd Sub\nS\nr = g", "5"},
    {"RoutineDeclaredAfterUse", "r = Later()\nFunction Later()\nLater = \"ok\"\nEnd Function",
     "ok"},
    {"SubCalledWithSeveralArgs", "Dim r\nSub Put2(a, b)\nr = a & b\nEnd Sub\nPut2 \"x\", \"y\"",
     "xy"},
    {"SubWithFirstArgInParens", "Dim r\nSub Put2(a, b)\nr = a & b\nEnd Sub\nPut2 (1) + 1, 3", "23"},
};
INSTANTIATE_TEST_SUITE_P(Procedures, LanguageTest, ::testing::ValuesIn(kProcedures),
                         testing::CaseName);

// Property Let stores 4 and Get doubles it, so the answer 8 proves that both ran. Setting x to
// Nothing drops the last reference, and Class_Terminate must run right then, before r = log reads
// "it". An assignment without Set goes to the default Property Let: v = 12 stores 12 inside the
// object, and TypeName(v) is still V. Names ignore case, so rows such as Class D with Set d = New
// D also check that a class and a variable may share a name.
const Case kClasses[] = {
    {"FieldsAndMethods",
     "Class Counter\nPrivate n\nPublic Sub Add(k)\nn = n + k\nEnd Sub\n"
     "Public Function Total()\nTotal = n\nEnd Function\nEnd Class\n"
     "Set c = New Counter\nc.Add 2\nc.Add 3\nr = c.Total()",
     "5"},
    {"PropertyGetLet",
     "Class T\nPrivate v\nProperty Get Value()\nValue = v * 2\nEnd Property\n"
     "Property Let Value(x)\nv = x\nEnd Property\nEnd Class\nSet o = New T\no.Value = 4\nr = "
     "o.Value",
     "8"},
    {"PropertySetKeepsObject",
     "Class Box\nPrivate item\nProperty Set Content(o)\nSet item = o\nEnd Property\n"
     "Property Get Content()\nSet Content = item\nEnd Property\nEnd Class\n"
     "Class Thing\nPublic Tag\nEnd Class\nSet b = New Box\nSet t = New Thing\nt.Tag = \"in\"\n"
     "Set b.Content = t\nr = b.Content.Tag",
     "in"},
    {"InitializeAndTerminate",
     "Dim log\nClass L\nSub Class_Initialize()\nlog = log & \"i\"\nEnd Sub\n"
     "Sub Class_Terminate()\nlog = log & \"t\"\nEnd Sub\nEnd Class\n"
     "Set x = New L\nSet x = Nothing\nr = log",
     "it"},
    {"DefaultProperty",
     "Class D\nPublic Default Property Get Item(i)\nItem = i * 10\nEnd Property\nEnd Class\n"
     "Set d = New D\nr = d(4)",
     "40"},
    {"DefaultPropertyReadAsValue",
     "Class N\nPublic Default Function Value()\nValue = 7\nEnd Function\nEnd Class\n"
     "Set n = New N\nr = n + 1",
     "8"},
    {"LetOnObjectWritesDefault",
     "Class V\nPrivate x\nPublic Default Property Get Value()\nValue = x\nEnd Property\n"
     "Public Property Let Value(y)\nx = y\nEnd Property\nEnd Class\n"
     "Set v = New V\nv = 12\nr = v.Value & TypeName(v)",
     "12V"},
    {"MeAndIs",
     "Class S\nFunction Self()\nSet Self = Me\nEnd Function\nEnd Class\nSet a = New S\n"
     "r = (a Is a.Self()) & (a Is Nothing)",
     "TrueFalse"},
    {"NothingComparison", "Set o = Nothing\nr = o Is Nothing", "True"},
    {"FieldArray",
     "Class A\nPublic items(2)\nEnd Class\nSet a = New A\na.items(1) = 5\nr = a.items(1)", "5"},
    {"ClassMemberOfOtherInstance",
     "Class P\nPublic X\nFunction Sum(o)\nSum = X + o.X\nEnd Function\nEnd Class\n"
     "Set a = New P\nSet b = New P\na.X = 1\nb.X = 2\nr = a.Sum(b)",
     "3"},
    {"TypeNameOfInstance", "Class Foo\nEnd Class\nSet f = New Foo\nr = TypeName(f)", "Foo"},
};
INSTANTIATE_TEST_SUITE_P(Classes, LanguageTest, ::testing::ValuesIn(kClasses), testing::CaseName);

// A failed statement is dropped whole: r = 1 / 0 leaves r at "a", and the next line makes it "ab".
// A handler belongs to the routine that set it. Bad has none, so its remaining lines are skipped
// and the caller goes on after the call, giving "start11"; Safe has its own and continues inside
// itself. Many answers are joined numbers: "130" is 13, then 0 after Err.Clear, and "5011" is
// error 501 followed by the unchanged constant 1. An impossible array size must come back as error
// 7, which a script can handle.
const Case kOnError[] = {
    {"ResumeNextSetsErr",
     "On Error Resume Next\nx = 1 / 0\nr = Err.Number & \" \" & Err.Description",
     "11 Division by zero"},
    {"ResumeNextSkipsRestOfStatement", "On Error Resume Next\nr = \"a\"\nr = 1 / 0\nr = r & \"b\"",
     "ab"},
    {"GotoZeroClearsErr", "On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nr = Err.Number", "0"},
    {"ErrClear",
     "On Error Resume Next\nx = CInt(\"x\")\nn = Err.Number\nErr.Clear\nr = n & Err.Number", "130"},
    {"ErrRaiseUserNumber",
     "On Error Resume Next\nErr.Raise vbObjectError + 5, \"Me\", \"custom\"\n"
     "r = (Err.Number - vbObjectError) & Err.Source & Err.Description",
     "5Mecustom"},
    {"ErrorInCalleeGoesToCaller",
     "Sub Bad()\nx = 1 / 0\nr = \"not here\"\nEnd Sub\nOn Error Resume Next\nr = \"start\"\nBad\nr "
     "= r & Err.Number",
     "start11"},
    {"CalleeOwnHandler",
     "Function Safe()\nOn Error Resume Next\nSafe = 1 / 0\nSafe = \"handled \" & Err.Number\nEnd "
     "Function\nr = Safe()",
     "handled 11"},
    {"HugeArrayIsOutOfMemory", "On Error Resume Next\nReDim a(100000000)\nr = Err.Number", "7"},
    {"SubscriptError", "On Error Resume Next\nDim a(1)\nx = a(5)\nr = Err.Number", "9"},
    {"TypeMismatchError", "On Error Resume Next\nx = \"abc\" * 2\nr = Err.Number", "13"},
    {"ObjectRequiredError", "On Error Resume Next\nx = 5\nx.Foo\nr = Err.Number", "424"},
    {"OverflowError", "On Error Resume Next\nx = CInt(40000)\nr = Err.Number", "6"},
    {"UndefinedFunction", "On Error Resume Next\nx = NoSuch(1)\nr = Err.Number", "13"},
    {"CreateObjectWithProgId",
     "On Error Resume Next\nSet o = CreateObject(\"Scripting.FileSystemObject\")\nr = Err.Number",
     "429"},
    {"MemberMissing",
     "Class E\nEnd Class\nOn Error Resume Next\nSet e = New E\ne.Nope\nr = Err.Number", "438"},
    {"WrongArgumentCount", "Sub Two(a, b)\nEnd Sub\nOn Error Resume Next\nTwo 1\nr = Err.Number",
     "450"},
    {"IllegalConstAssignment", "Const C = 1\nOn Error Resume Next\nC = 2\nr = Err.Number & C",
     "5011"},
};
INSTANTIATE_TEST_SUITE_P(OnError, LanguageTest, ::testing::ValuesIn(kOnError), testing::CaseName);

// Integer arithmetic stored into a routine's local: the value keeps the type the operators give,
// and what a local refuses it still refuses.
const Case kLocalArithmetic[] = {
    {"StaysInteger",
     "Function F()\nDim a\na = 2\na = a + 3\nF = TypeName(a) & a\nEnd Function\nr = F()",
     "Integer5"},
    {"WidensToLong",
     "Function F()\nDim a\na = 32767\na = a + 1\nF = TypeName(a) & a\nEnd Function\nr = F()",
     "Long32768"},
    {"WidensToDouble",
     "Function F()\nDim a\na = 2147483647\na = a + 1\nF = TypeName(a) & a\nEnd Function\nr = F()",
     "Double2147483648"},
    {"ThroughByRefParameter", "Sub Twice(n)\nn = n * 2\nEnd Sub\nx = 21\nTwice x\nr = x", "42"},
    {"ConstantRefuses", "Function F()\nConst k = 1\nk = k + 1\nEnd Function\nr = F()",
     "<error 501>"},
    {"ObjectWithoutDefaultGivesWayToTheValue",
     "Class C\nPublic v\nEnd Class\nFunction F()\nDim o\nSet o = New C\no = 1 + 2\nF = o\nEnd "
     "Function\nr = F()",
     "3"},
};
// TypeName makes the widening visible: 32767 + 1 no longer fits an Integer and becomes a Long, and
// 2147483647 + 1 no longer fits a Long and becomes a Double. The constant k has no handler around
// it, so error 501 leaves F and ends the script. Class C has no default member to receive 1 + 2,
// so the number replaces the object in o.
INSTANTIATE_TEST_SUITE_P(LocalArithmetic, LanguageTest, ::testing::ValuesIn(kLocalArithmetic),
                         testing::CaseName);

}  // namespace
}  // namespace koralind::script::vbscript
