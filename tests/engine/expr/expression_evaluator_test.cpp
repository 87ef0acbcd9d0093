/*
 * Runs expression texts through the evaluator and compares the outcome with expected values,
 * mostly as printed text that carries type, value and NULL mark together. A text is first parsed
 * and checked into a tree against a table description, then evaluated against a fake row whose
 * columns are fetched through a callback. Two static rows, one filled and one empty, serve most
 * cases. Tests that use StandardTable() share one table object, so they clear its list of reads or
 * reset its failing column themselves. A few tests skip the parser and call the comparison and
 * conversion routines on hand-built nodes.
 */
#include "engine/expr/expression_evaluator.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "engine/base/engine_error_codes.h"
#include "engine/format/field_types.h"
#include "tests/engine/expr/expression_test_support.h"

namespace koralind::engine {
namespace {

using namespace expression_testing;

// Days are numbered from 1 January of year 1 as day 1. This one is a Thursday, so DAYOFWEEK gives
// 5 when Sunday is 1, and three days later it gives 1. The day before is 28 February.
constexpr std::int32_t k2001_03_01 = 730545;
// Held as a double so that day times milliseconds is computed in floating point: 730545 * 86400000
// is about 6.3e13, far beyond 32 bits.
constexpr double kMSecsPerDay = kMillisecondsPerDay;

// A row with a value in most columns.
const FakeRow& FullRow() {
    // A BCD value is written as its digits followed by one digit for the scale: 10002 is 1000 with
    // scale 2, which is 10.00, and 502 is 50 with scale 2. TS is 01:00 on the same day as D, so TS
    // minus D is 0 whole days, while TS minus T is 3600000 - 37800000 = -34200000 milliseconds.
    static const FakeRow row = {
        {"Name", Text("abc")},
        {"Code", Text("ab")},
        {"Amount", Int(5)},
        {"Small", Small(-3)},
        {"W", Word(5)},
        {"F", Float(2.5)},
        {"Money", Float(10.0)},
        {"B", Bcd(10002)},  // 10.00
        {"B2", Bcd(502)},   // 0.50
        {"D", Date(k2001_03_01)},
        {"T", Time(37'800'000)},  // 10:30
        {"TS", Stamp(k2001_03_01 * kMSecsPerDay + 3'600'000)},
        {"Flag", Bool(true)},
        {"Memo", Text("memo text")},
    };
    return row;
}

// Every column NULL: the callback hands out zero bytes.
const FakeRow& NullRow() {
    static const FakeRow row;
    return row;
}

// The prefix of the expected text names the result type and "(null)" marks a NULL, so a case also
// fails when only the type changes. "Small - 1" widens to an integer (i:-4), while "-Small" stays
// a small integer (si:3). The row is held by reference, which works because both rows are static.
struct ValueCase {
    const char* text;
    const FakeRow& row;
    const char* value;
};

// With the empty row, ordering comparisons see a NULL number as zero: "Amount < 5" and "Amount >
// -1" are both true. A text function that ends up with no characters gives NULL, as SUBSTRING from
// position 7 of a six-character string does.
TEST(ExpressionEvaluator, ExpressionTimesRowGivesValue) {
    const FakeRow& full = FullRow();
    const FakeRow& none = NullRow();
    // Some numbers traced: 5 + 2147483647 is 2147483652, which wraps by 2^32 to -2147483644; the
    // word 5 - 7 is -2, whose low 16 bits are 65534. ABS(F * 1e12) is 2.5e12, too large for the
    // integer result, so it is NULL. SUBSTRING counts characters, not bytes, hence the two-byte
    // letter in a result of length 2. OCCURS finds 'ana' once in 'banana' because matches do not
    // overlap. 5 is not in (1, 4.9), so the fraction must not be rounded away before comparing.
    const ValueCase cases[] = {
        // NULL compares equal to NULL under "=" and "<>" only.
        {"Name = Code", none, "b:1"},
        {"Name <> Code", none, "b:0"},
        {"Amount = 5", none, "b:0"},
        {"Amount <> 5", none, "b:1"},
        {"Amount IS NULL", none, "b:1"},
        {"Amount IS NOT NULL", full, "b:1"},
        {"Amount < 5", none, "b:1"},
        {"Amount > -1", none, "b:1"},
        {"Amount IN (1, NULL)", none, "b:1"},
        {"Amount NOT IN (1, NULL)", none, "b:0"},
        {"Amount NOT IN (1, NULL)", full, "b:1"},
        {"Amount IN (1, 2)", none, "b:0"},
        {"Amount NOT IN (-5, 2)", none, "b:1"},
        {"Amount IN (-5, +5)", full, "b:1"},
        // Concatenation ignores NULL; other arithmetic gives NULL.
        {"'ab' || ''", none, "s'ab'"},
        {"Name || Code", full, "s'abcab'"},
        {"Memo || 'x'", full, "m'memo textx'"},
        {"5 + Amount", none, "i:0(null)"},
        {"Amount * 2", none, "i:0(null)"},
        // Division.
        {"7 / 2", none, "f:3.5"},
        {"7 / 0", none, "f:0(null)"},
        {"F / 0.0", full, "f:0(null)"},
        {"B / 0", full, "bcd:0(null)"},
        {"B / B2", full, "bcd:20002"},
        {"1 / B", full, "bcd:102"},
        {"B / 4", full, "bcd:2502"},
        // Integers wrap in 32 bits; a word keeps the low 16 bits.
        {"Amount + 2147483647", full, "i:-2147483644"},
        {"W - 7", full, "w:65534"},
        {"Small - 1", full, "i:-4"},
        {"-Small", full, "si:3"},
        // BCD arithmetic and exact comparison.
        {"B * B", full, "bcd:100002"},
        {"B + 1", full, "bcd:11002"},
        {"B - B2", full, "bcd:9502"},
        {"B * 3", full, "bcd:30002"},
        {"-B", full, "bcd:-10002"},
        {"B + F", full, "f:12.5"},
        {"B = 10", full, "b:1"},
        {"B2 = 1", full, "b:0"},
        {"B2 < 1", full, "b:1"},
        {"B2 = B", full, "b:0"},
        {"B2 * 2 = 1", full, "b:1"},
        {"Money * 2", full, "f:20"},
        // Dates, times and timestamps.
        {"D - 1", full, "d:730544"},
        {"D + 3", full, "d:730548"},
        {"D - D", full, "i:0"},
        {"TS - TS", full, "f:0"},
        {"TS - D", full, "i:0"},
        {"TS - T", full, "i:-34200000"},
        {"T - 1000", full, "t:37799000"},
        {"D = TS", full, "b:0"},
        {"D < TS", full, "b:1"},
        // Functions.
        {"SUBSTRING('abcdef' FROM 3 FOR 2)", none, "s'cd'"},
        {"SUBSTRING('abcdef' FROM 7)", none, "s''(null)"},
        {"SUBSTRING('h\xC3\xA9llo' FROM 2 FOR 2)", none, "s'\xC3\xA9l'"},
        {"REPLACE('a' WITH 'xy' IN 'banana')", none, "s'bxynxynxy'"},
        {"REPLACE('banana' WITH '' IN 'banana')", none, "s''(null)"},
        {"POS('an' IN 'banana')", none, "i:2"},
        {"POS('x' IN Name)", none, "i:0"},
        {"OCCURS('ana' IN 'banana')", none, "i:1"},
        {"TRIM(BOTH 'x' FROM 'xxaxx')", none, "s'a'"},
        {"TRIM(LEADING 'x' FROM 'xxx')", none, "s''(null)"},
        {"TRIM(TRAILING 'x' FROM 'xxaxx')", none, "s'xxa'"},
        {"UPPER(Name)", full, "s'ABC'"},
        {"LOWER('AbC')", none, "s'abc'"},
        {"ABS(-2.7)", none, "i:2"},
        {"ABS(Small)", full, "i:3"},
        {"ABS(B)", full, "i:10"},
        {"ABS(F * 1e12)", full, "i:0(null)"},
        {"ROUND(2.5)", none, "f:3"},
        {"ROUND(-2.5)", none, "f:-3"},
        {"ROUND(B)", full, "f:10"},
        {"EXTRACT(YEAR FROM T)", full, "i:0"},
        {"EXTRACT(HOUR FROM T)", full, "i:10"},
        {"EXTRACT(MINUTE FROM TS)", full, "i:0"},
        {"EXTRACT(HOUR FROM D)", full, "i:0"},
        {"EXTRACT(YEAR FROM D)", full, "i:2001"},
        {"EXTRACT(MONTH FROM TS)", full, "i:3"},
        {"EXTRACT(DAY FROM (D - 1))", full, "i:28"},
        {"EXTRACT(DAYOFWEEK FROM D)", full, "i:5"},
        {"EXTRACT(DAYOFWEEK FROM (D + 3))", full, "i:1"},
        {"EXTRACT(YEAR FROM D)", none, "i:0"},
        {"IF(Amount > 0 THEN 1 ELSE 2)", none, "i:2"},
        {"IF(Amount > 0 THEN 'yes' ELSE 'no')", full, "s'yes'"},
        {"CAST('12' AS INTEGER)", none, "i:12"},
        {"CAST('abc' AS INTEGER)", none, "i:0(null)"},
        {"CAST(Amount AS CHAR(1))", full, "s'5'"},
        {"CAST(12345 AS CHAR(3))", none, "s'123'"},
        {"CAST(Amount AS FLOAT)", full, "f:5"},
        {"CAST(Amount AS DECIMAL(10,2))", full, "bcd:5002"},
        {"CAST(Memo AS BLOB(1,1))", full, "m'memo text'"},
        // Predicates.
        {"Name NOT LIKE 'a%'", none, "b:1"},
        {"Name LIKE ''", full, "b:0"},
        {"Name LIKE 'a_c'", full, "b:1"},
        {"Memo LIKE '%text'", full, "b:1"},
        {"Amount IN (1, 5)", full, "b:1"},
        {"Amount NOT IN (1, 5)", full, "b:0"},
        {"Amount IN (1, 4.9)", full, "b:0"},
        {"Amount BETWEEN 1 AND 5", full, "b:1"},
        {"Amount NOT BETWEEN 1 AND 4", full, "b:1"},
        {"D BETWEEN '2001-01-01' AND '2001-12-31'", full, "b:1"},
        // Booleans.
        {"Flag", full, "b:1"},
        {"Flag", none, "b:0"},
        {"NOT Flag", none, "b:1"},
        {"NOT (Amount = 5)", full, "b:0"},
        {"Amount = 5 OR Name = 'x'", full, "b:1"},
        {"Amount = 5 AND Name = 'x'", full, "b:0"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the trace
        // names the expression that failed.
        EXPECT_EQ(EvaluateToText(c.text, c.row), c.value);
    }
}

TEST(ExpressionEvaluator, RoundToDecimalPlaces) {
    EXPECT_DOUBLE_EQ(Evaluate("ROUND(1.2345 TO 2)", NullRow())->Read<double>(), 1.23);
    // Rounding works on the magnitude: 1.2346 at three places is 1234.6 thousandths, which becomes
    // 1235, and the sign is kept.
    EXPECT_DOUBLE_EQ(Evaluate("ROUND(-1.2346 TO 3)", NullRow())->Read<double>(), -1.235);
}

TEST(ExpressionEvaluator, ResultIsAConstantWithoutOperandsAndTheTreeStaysAsItWas) {
    ExpressionPtr tree = CheckText("Amount + 1 > 2");
    const std::string before = PrintTree(tree.get());
    // The result is a separate node, so a caller can evaluate one tree for many rows. Printing the
    // tree before and after shows that no operand was replaced by its value.
    ExpTokenPtr result = EvaluateExpression(*tree, &FullRow(), &StandardTable(), 0, 0);
    EXPECT_EQ(result->Kind, ekConstant);
    EXPECT_EQ(result->First, nullptr);
    EXPECT_EQ(result->Second, nullptr);
    EXPECT_EQ(result->Type, fldBoolean);
    EXPECT_EQ(PrintTree(tree.get()), before);
}

TEST(ExpressionEvaluator, AndAndOrEvaluateTheirRightOperandFirstAndStopThere) {
    expression_testing::FakeTable& table = StandardTable();
    // The table records column names in the order they are fetched. In the first case Name = 'zzz'
    // is false, so AND is settled and Amount is not fetched. In the second the right side is true,
    // so Amount follows. IF fetches its condition and then just the chosen branch, which leaves
    // Code out.
    const struct {
        const char* text;
        const char* value;
        std::vector<std::string> reads;
    } cases[] = {
        {"Amount = 1 AND Name = 'zzz'", "b:0", {"Name"}},
        {"Amount = 5 AND Name = 'abc'", "b:1", {"Name", "Amount"}},
        {"Amount = 1 OR Name = 'abc'", "b:1", {"Name"}},
        {"Amount = 5 OR Name = 'zzz'", "b:1", {"Name", "Amount"}},
        {"IF(Flag THEN Name ELSE Code) = 'abc'", "b:1", {"Flag", "Name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionPtr tree = CheckText(c.text);
        // The table is shared and keeps collecting, so names left by an earlier case would break
        // the exact comparison below.
        table.reads.clear();
        ExpTokenPtr result = EvaluateExpression(*tree, &FullRow(), &table, 0, 0);
        EXPECT_EQ(PrintValue(*result), c.value);
        EXPECT_EQ(table.reads, c.reads);
    }
}

TEST(ExpressionEvaluator, NodesGoBackToThePoolWhenTheCallbackThrows) {
    expression_testing::FakeTable& table = StandardTable();
    ExpressionPtr tree = CheckText("UPPER(Name || 'x') = 'y' AND Amount + 1 > 2");
    EvaluateExpression(*tree, &FullRow(), &table, 0, 0);  // fills the pool
    const int idle = IdleExpTokenCount();
    // Name sits in the left operand of AND. The right one runs first and is true (5 + 1 > 2), so
    // the exception strikes when part of the work is already done and its nodes are in use.
    table.failingColumn = "Name";
    EXPECT_THROW(EvaluateExpression(*tree, &FullRow(), &table, 0, 0), std::runtime_error);
    // Must be reset, since later users of the shared table would otherwise fail on Name too.
    table.failingColumn.clear();
    // Fewer idle nodes than before would mean that the exception path lost some.
    EXPECT_EQ(IdleExpTokenCount(), idle);
}

TEST(ExpressionEvaluator, WithoutASourceAColumnGivesItsNodesOwnValue) {
    ExpressionPtr tree = CheckText("Amount + 1");
    // First is the node of the Amount column. With neither row nor table there is nothing to fetch
    // from, so 41 is read from the node and 41 + 1 gives 42.
    tree->First->Write<std::int32_t>(41);
    ExpTokenPtr result = EvaluateExpression(*tree, nullptr, nullptr, 0, 0);
    EXPECT_EQ(PrintValue(*result), "i:42");
}

TEST(ExpressionEvaluator, StringComparisonWithOptions) {
    ExpTokenPtr left = NewExpToken();
    ExpTokenPtr right = NewExpToken();
    ExpTokenPtr result = NewExpToken();
    left->Type = right->Type = fldString;
    // A prefix of 2 compares the first two characters, so "abc" equals "ab"; a prefix of 0
    // compares the whole strings, so they differ. Ignoring case combines with the prefix: "ABx"
    // matches "abc" on its first two.
    const struct {
        const char* left;
        const char* right;
        std::uint8_t op;
        std::int32_t prefix;
        bool caseInsensitive;
        std::int16_t expected;
    } cases[] = {
        {"abc", "ab", opEqual, 2, false, 1},    {"abc", "ab", opEqual, 0, false, 0},
        {"abc", "ab", opNotEqual, 2, false, 0}, {"xyz", "ab", opNotEqual, 2, false, 1},
        {"ABC", "abc", opEqual, 0, true, 1},    {"ABC", "abc", opEqual, 0, false, 0},
        {"ABx", "abc", opEqual, 2, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right);
        left->SetString(c.left);
        right->SetString(c.right);
        // The nodes are passed as result, right, left; swapping the last two would turn the prefix
        // cases around.
        EvaluateStringComparison(c.op, c.prefix, c.caseInsensitive, 0, 0, *result, *right, *left);
        EXPECT_EQ(result->Read<std::int16_t>(), c.expected);
    }
    // Two NULLs count as equal even with a prefix given, whatever text the nodes still hold from
    // the loop.
    left->IsNull = right->IsNull = true;
    EvaluateStringComparison(opEqual, 2, false, 0, 0, *result, *right, *left);
    EXPECT_EQ(result->Read<std::int16_t>(), 1);
}

TEST(ExpressionEvaluator, TimestampsOutsideTheCalendarGiveNullDayCounts) {
    // NaN, infinity and 1e300 have no day number, and converting such a double to an integer is
    // undefined in C++, so the range has to be tested first. The differences report NULL, while
    // EXTRACT reports a plain 0.
    for (double stamp : {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(stamp);
        const FakeRow row = {{"TS", Stamp(stamp)}, {"D", Date(730545)}, {"T", Time(5)}};
        EXPECT_EQ(EvaluateToText("TS - D", row), "i:0(null)");
        EXPECT_EQ(EvaluateToText("TS - T", row), "i:0(null)");
        EXPECT_EQ(EvaluateToText("EXTRACT(HOUR FROM TS)", row), "i:0");
    }
}

TEST(ExpressionEvaluator, NumericConversionsAreRangeChecked) {
    const struct {
        std::uint8_t from;
        double value;
        std::uint8_t to;
        bool converts;
        std::int64_t expected;
    } cases[] = {
        {fldFloat, 2.7, fldInteger, true, 2},
        {fldFloat, -2.7, fldInteger, true, -2},
        {fldFloat, 3e9, fldInteger, false, 0},
        {fldFloat, std::numeric_limits<double>::quiet_NaN(), fldInteger, false, 0},
        {fldFloat, 70000, fldSmallInt, false, 0},
        {fldFloat, -1, fldWord, false, 0},
        {fldFloat, 65535, fldWord, true, 65535},
        {fldFloat, -32768, fldSmallInt, true, -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ExpTokenPtr value = NewExpToken();
        value->Type = c.from;
        value->Write<double>(c.value);
        ExpTokenPtr target = NewExpToken();
        target->Type = c.to;
        // The size has to fit the target type: four bytes for an integer, two for a small integer
        // or a word.
        target->Size = c.to == fldInteger ? 4 : 2;
        EXPECT_EQ(ConvertNumericValue(*value, c.from, *target), c.converts);
        if (!c.converts) {
            // A refused conversion leaves the node with its old type, so the caller can still read
            // it as a double. The expected number is not looked at for these cases.
            EXPECT_EQ(value->Type, c.from);
            continue;
        }
        EXPECT_EQ(value->Type, c.to);
        // The value is read back with the width and sign of its new type; 65535 read as a signed
        // 16-bit number would come out as -1.
        const std::int64_t stored = c.to == fldInteger ? value->Read<std::int32_t>()
                                    : c.to == fldWord  ? value->Read<std::uint16_t>()
                                                       : value->Read<std::int16_t>();
        EXPECT_EQ(stored, c.expected);
    }
}

// Each REPLACE turns every "a" into 255 of them: the third gives more than 2^31 bytes, which no
// value can hold.
TEST(ExpressionEvaluator, ATextTooLongForAValueRaisesInsufficientMemory) {
    const std::string a255 = "'" + std::string(255, 'a') + "'";
    std::string text = a255;
    // The lengths grow from 255 to 65025, then 16581375, then 4228250625 bytes, and the last one
    // is beyond 2^31.
    for (int i = 0; i < 3; ++i) text = "REPLACE('a' WITH " + a255 + " IN " + text + ")";
    const RaisedError error = CatchEngineError([&] { Evaluate(text, NullRow()); });
    EXPECT_EQ(error.code, errOutOfMemory);
    // A nested REPLACE of ordinary size still works after the failure: 'xax' becomes 'xaax', which
    // holds two matches.
    EXPECT_EQ(EvaluateToText("OCCURS('a' IN REPLACE('a' WITH 'aa' IN 'xax'))", NullRow()), "i:2");
}

// Columns of six decimals hold values that differ only beyond the fourth decimal.
TEST(ExpressionEvaluator, BcdValuesCompareByTheirExactValuesAtAnyScale) {
    // The last number of each column is its scale. The standard table is left alone because these
    // cases need six decimals.
    expression_testing::FakeTable table(
        {{"P", fldBCD, 0, 8, 6}, {"Q", fldBCD, 0, 8, 6}, {"R", fldBCD, 0, 8, 2}});
    const FakeRow row = {
        {"P", Bcd(10000016)},  // 1.000001
        {"Q", Bcd(10000026)},  // 1.000002
        {"R", Bcd(1002)},      // 1.00
    };
    // At four decimals P, Q and R would all be 1.0000 and "P = Q" would wrongly hold. R = 1 is
    // true, which shows that a different scale alone does not make values unequal.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"P = Q", "b:0"}, {"P < Q", "b:1"}, {"Q > P", "b:1"}, {"P <> Q", "b:1"}, {"P = R", "b:0"},
        {"P > R", "b:1"}, {"P = 1", "b:0"}, {"P > 1", "b:1"}, {"R = 1", "b:1"},  {"P = P", "b:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionPtr tree = CheckText(c.text, table);
        EXPECT_EQ(PrintValue(*EvaluateExpression(*tree, &row, &table, 0, 0)), c.value);
    }
}

}  // namespace
}  // namespace koralind::engine
