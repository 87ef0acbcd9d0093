/*
 * Runs expression texts through the parser and then CheckExpression, and compares either the tree
 * that comes out or the exact error text. The check works on the parsed tree in place: it resolves
 * columns, turns strings into columns or dates where the operands call for it, makes boolean
 * conditions into comparisons with True and fills in type, size and scale. PrintTree turns the
 * result into a short notation that fits in a table row. Columns come from StandardTable, and
 * FakeSubQuery takes the place of a sub-select.
 */
#include "engine/expr/expression_checker.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/expr/expression_types.h"
#include "engine/expr/sub_query_source.h"
#include "engine/format/field_types.h"
#include "tests/engine/expr/expression_test_support.h"

namespace koralind::engine {
namespace {

using expression_testing::CatchEngineError;
using expression_testing::CheckText;
using expression_testing::PrintTree;

constexpr std::uint8_t kSqlFlags =
    pfAggregates | pfAllColumns | pfExtendedPredicates | pfParameters | pfSubSelects;

struct CheckedCase {
    const char* text;
    // In PrintTree's notation [X] is a column, and constants carry a letter for their type: s'x'
    // is a string, i:1 an integer, f:2.5 a float, b:1 True, d:730636 a date and t:37800000 a time.
    // In a CAST, t and a number after AS give the target type, such as t4 for BOOLEAN.
    const char* tree;
    std::uint8_t type;
    std::uint8_t subtype;
    // A string's size is one more than its characters, so 'Name' has 5. In these rows a comparison
    // carries the size of its wider operand (31 for Name = 'Name'), while IN, BETWEEN and LIKE
    // give 2.
    std::int32_t size;
    std::uint8_t scale;
};

// In 'Name' = 'Code' both texts match a column, so the left one becomes a column and the right one
// goes back to being a constant. Inside an IF the condition stays a bare [Flag]; only the IF as a
// whole is compared with True.
TEST(ExpressionChecker, TreesAfterCheckCarryTypesSizesAndSubtypes) {
    // Sizes can be followed by hand: Name is 31 and Code 21, and joining drops one of the two end
    // bytes, 31 + 21 - 1 = 51. SUBSTRING(Code FROM 5) leaves 20 - 4 = 16 characters and so 17;
    // from 40 only the end byte is left, 1. A date is a day number, so 2001-06-01 is one more than
    // 2001-05-31, and 10:30:00 is 10.5 * 3,600,000 = 37,800,000 milliseconds.
    const CheckedCase cases[] = {
        // String constants tried as columns, and turned back against a real column.
        {"Name = 'Name'", "([Name] = s'Name')", fldBoolean, 0, 31, 0},
        {"'Name' = 'x'", "([Name] = s'x')", fldBoolean, 0, 31, 0},
        {"'Name' = 'Code'", "([Name] = s'Code')", fldBoolean, 0, 31, 0},
        {"Name = ''", "([Name] = s''(null))", fldBoolean, 0, 31, 0},
        // Text meeting a date, time or timestamp becomes one at check time.
        {"D = '2001-05-31'", "([D] = d:730636)", fldBoolean, 0, 4, 0},
        {"'2001-05-31' < D", "(d:730636 < [D])", fldBoolean, 0, 4, 0},
        {"T >= '10:30:00'", "([T] >= t:37800000)", fldBoolean, 0, 4, 0},
        {"D IN ('2001-05-31', '2001-06-01')", "([D] IN (d:730636, d:730637))", fldBoolean, 0, 2, 0},
        {"D BETWEEN '2001-01-01' AND '2001-12-31'", "([D] BETWEEN d:730486 AND d:730850)",
         fldBoolean, 0, 2, 0},
        // Boolean conditions become comparisons with True.
        {"Flag = TRUE", "([Flag] = b:1)", fldBoolean, 0, 2, 0},
        {"Flag", "([Flag] = b:1)", fldBoolean, 0, 2, 0},
        {"'Flag'", "([Flag] = b:1)", fldBoolean, 0, 2, 0},
        {"NOT Flag", "(NOT ([Flag] = b:1))", fldBoolean, 0, 2, 0},
        {"Flag AND Amount > 1", "(([Flag] = b:1) AND ([Amount] > i:1))", fldBoolean, 0, 4, 0},
        {"CAST(Amount AS BOOLEAN)", "(CAST([Amount] AS t4) = b:1)", fldBoolean, 0, 2, 0},
        {"IF(Flag THEN Flag ELSE FALSE)", "(IF([Flag], [Flag], b:0) = b:1)", fldBoolean, 0, 2, 0},
        {"Amount = NULL", "([Amount] = NULL)", fldBoolean, 0, 4, 0},
        {"Pic IS NULL", "([Pic] = NULL)", fldBoolean, 0, 10, 0},
        // Arithmetic: the size is the result type's, however wide the operands.
        {"W - 1", "([W] - i:1)", fldWord, 0, 2, 0},
        {"Small - 1", "([Small] - i:1)", fldInteger, 0, 4, 0},
        {"Small + Small", "([Small] + [Small])", fldInteger, 0, 4, 0},
        {"Amount / 2", "([Amount] / i:2)", fldFloat, 0, 8, 0},
        {"100 - Money", "(i:100 - [Money])", fldFloat, 0, 8, 0},
        {"Money - 100", "([Money] - i:100)", fldFloat, fldstMoney, 8, 0},
        {"100 + Money", "(i:100 + [Money])", fldFloat, fldstMoney, 8, 0},
        {"B * 2", "([B] * i:2)", fldBCD, 0, 8, 2},
        {"B + F", "([B] + [F])", fldFloat, 0, 8, 2},
        {"D + 1", "([D] + i:1)", fldDate, 0, 4, 0},
        {"1 + D", "(i:1 + [D])", fldDate, 0, 4, 0},
        {"D - D", "([D] - [D])", fldInteger, 0, 4, 0},
        {"TS - TS", "([TS] - [TS])", fldFloat, 0, 8, 0},
        {"TS - D", "([TS] - [D])", fldInteger, 0, 4, 0},
        {"T - 5", "([T] - i:5)", fldTime, 0, 4, 0},
        {"-Amount", "(- [Amount])", fldInteger, 0, 4, 0},
        {"+W", "(+ [W])", fldWord, 0, 2, 0},
        // Strings and memos.
        {"Name || 'ab'", "([Name] + s'ab')", fldString, 0, 33, 0},
        {"Name + Code", "([Name] + [Code])", fldString, 0, 51, 0},
        {"Memo + 'x'", "([Memo] + s'x')", fldBlob, fldstMemo, 11, 0},
        {"'x' + Memo", "(s'x' + [Memo])", fldBlob, fldstMemo, 11, 0},
        {"UPPER(Memo)", "UPPER([Memo])", fldBlob, fldstMemo, 10, 0},
        {"LOWER(Name)", "LOWER([Name])", fldString, 0, 31, 0},
        {"SUBSTRING(Code FROM 5)", "SUBSTRING([Code], i:5)", fldString, 0, 17, 0},
        {"SUBSTRING(Code FROM 5 FOR 3)", "SUBSTRING([Code], i:5, i:3)", fldString, 0, 4, 0},
        {"SUBSTRING(Code FROM 40)", "SUBSTRING([Code], i:40)", fldString, 0, 1, 0},
        {"REPLACE('a' WITH 'b' IN Memo)", "REPLACE([Memo], s'a', s'b')", fldBlob, fldstMemo, 10, 0},
        {"POS('a' IN Name)", "POS([Name], s'a')", fldInteger, 0, 4, 0},
        {"OCCURS('a' IN Memo)", "OCCURS([Memo], s'a')", fldInteger, 0, 4, 0},
        {"TRIM(LEADING #32 FROM Name)", "TRIM LEADING([Name], s' ')", fldString, 0, 31, 0},
        {"TRIM(BOTH '\xC3\xA9' FROM Name)", "TRIM BOTH([Name], s'\xC3\xA9')", fldString, 0, 31, 0},
        // Functions.
        {"CAST(Flag AS SMALLINT)", "CAST([Flag] AS t5)", fldSmallInt, 0, 2, 0},
        {"CAST(Name AS DECIMAL(10,2))", "CAST([Name], i:10, i:2 AS t8)", fldBCD, 0, 8, 2},
        {"CAST(Amount AS CHAR(12))", "CAST([Amount], i:12 AS t1)", fldString, 0, 13, 0},
        {"IF(Amount > 0 THEN 'a' ELSE 'bc')", "IF(([Amount] > i:0), s'a', s'bc')", fldString, 0, 3,
         0},
        {"ROUND(F TO 2)", "ROUND([F], i:2)", fldFloat, 0, 8, 0},
        {"ROUND(B)", "ROUND([B])", fldFloat, 0, 8, 0},
        {"ABS(B)", "ABS([B])", fldInteger, 0, 4, 0},
        {"EXTRACT(YEAR FROM TS)", "EXTRACT YEAR([TS])", fldInteger, 0, 4, 0},
        // Predicates.
        {"Amount BETWEEN -5 AND 5", "([Amount] BETWEEN (- i:5) AND i:5)", fldBoolean, 0, 2, 0},
        {"Amount IN (1, 2.5, -3)", "([Amount] IN (i:1, f:2.5, (- i:3)))", fldBoolean, 0, 2, 0},
        {"Name IN ('Name', 'x')", "([Name] IN (s'Name', s'x'))", fldBoolean, 0, 2, 0},
        {"Memo LIKE 'a%'", "([Memo] LIKE s'a%')", fldBoolean, 0, 2, 0},
        {"t.Name = 'a'", "([Name] = s'a')", fldBoolean, 0, 31, 0},
    };
    for (const CheckedCase& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionPtr tree = CheckText(c.text);
        EXPECT_EQ(PrintTree(tree.get()), c.tree);
        EXPECT_EQ(tree->Type, c.type);
        // The order of operands can decide the subtype: Money - 100 and 100 + Money stay money,
        // 100 - Money does not.
        EXPECT_EQ(tree->Subtype, c.subtype);
        EXPECT_EQ(tree->Size, c.size);
        EXPECT_EQ(tree->Scale, c.scale);
    }
}

// Date and time texts are read under the settings the caller gives (a table's or a statement's
// language), whatever the process-wide settings hold.
TEST(ExpressionChecker, DateTextsAreReadUnderTheSettingsGiven) {
    platform::FormatSettings dotted;
    dotted.DateSeparator = ".";
    dotted.ShortDateFormat = "dd.mm.yyyy";
    // Calls CheckExpression itself, because the settings are its last argument. ParseText gets no
    // settings: the date is still a string there and is converted by the check.
    const auto check = [](std::string_view text, const platform::FormatSettings& settings) {
        ExpressionPtr tree = expression_testing::ParseText(text);
        CheckExpression(errFilter, "t", kFilterSourceName, true,
                        &expression_testing::StandardTable(), nullptr, *tree, settings);
        return PrintTree(tree.get());
    };
    EXPECT_EQ(check("D = '31.05.2001'", dotted), "([D] = d:730636)");
    EXPECT_EQ(check("D = '2001-05-31'", platform::FormatSettings{}), "([D] = d:730636)");
    // Under the dotted settings the other spelling is no date, so the check raises an error
    // instead of falling back to the default settings.
    EXPECT_EQ(CatchEngineError([&] { check("D = '2001-05-31'", dotted); }).message,
              "Filter error for table 't' - Date, time, or timestamp expression expected, "
              "instead found '2001-05-31' in filter expression");
}

TEST(ExpressionChecker, TurnedBackConstantRegainsItsOwnType) {
    // The root is the AND, its Second the comparison and that one's Second the constant. 'Name'
    // was tried as a column first, so size 5, the cleared flag and the empty column name show that
    // the attempt was undone.
    ExpressionPtr tree = CheckText("Amount > 0 AND Name = 'Name'");
    const TExpToken* constant = tree->Second->Second;
    EXPECT_EQ(constant->Kind, ekConstant);
    EXPECT_EQ(constant->Type, fldString);
    EXPECT_EQ(constant->Size, 5);
    EXPECT_FALSE(constant->CameFromString);
    EXPECT_TRUE(constant->ColumnName.empty());

    ExpressionPtr column = CheckText("'Name' = 'x'");
    EXPECT_EQ(column->First->Kind, ekColumn);
    EXPECT_TRUE(column->First->CameFromString);
    EXPECT_EQ(column->First->FieldNumber, 1);
    // The size the text had as a constant, 4 characters and the end byte, kept so that the node
    // can still be turned back after it has become a column.
    EXPECT_EQ(column->First->SavedSize, 5);
}

TEST(ExpressionChecker, EveryNodeKnowsItsParent) {
    // Mixes unary and binary operators with a function, and holds a bare Flag, for which the check
    // puts a comparison between NOT and the column. Parent has to follow such insertions as well
    // as what the parser built.
    ExpressionPtr tree = CheckText("NOT Flag OR (Amount + 1 > 2 AND UPPER(Name) LIKE 'A%')");
    std::function<void(const TExpToken*)> walk = [&](const TExpToken* node) {
        for (const TExpToken* operand : {node->First, node->Second, node->Third}) {
            if (operand == nullptr) continue;
            EXPECT_EQ(operand->Parent, node) << PrintTree(operand);
            walk(operand);
        }
    };
    EXPECT_EQ(tree->Parent, nullptr);
    walk(tree.get());
}

TEST(ExpressionChecker, SqlCountOfAllColumnsIsNotResolved) {
    expression_testing::FakeTable& table = expression_testing::StandardTable();
    // The counter belongs to a table that other tests use too and may have been raised already, so
    // it is compared with its earlier value and not with 0.
    const int before = table.resolveCalls;
    ExpressionPtr tree = CheckText("COUNT(*)", table, kSqlFlags, errSql);
    EXPECT_EQ(table.resolveCalls, before);
    EXPECT_EQ(tree->Type, fldInteger);
    EXPECT_EQ(tree->Size, 4);
    ExpressionPtr sum = CheckText("SUM(B)", table, kSqlFlags, errSql);
    EXPECT_EQ(sum->Type, fldBCD);
    EXPECT_EQ(sum->Scale, 2);
}

struct CheckErrorCase {
    const char* text;
    const char* message;
};

// A fault inside an operand is raised before the comparison around it is judged, so the "= 1"
// after a function only completes the condition. The texts also show when rewriting takes place:
// Amount AND Flag names its right side as '=', because Flag is already a comparison by then.
TEST(ExpressionChecker, FaultsRaiseExactMessages) {
    // A signed number is an operator node over a constant. IN accepts -3 in a list of numbers, but
    // LIKE refuses -1 and names it by its sign, and ROUND(F TO -1) fails as not being a constant,
    // while 33 is a constant outside 0 to 32. TRIM counts characters and not bytes: the two bytes
    // \xC3\xA9 are one character in UTF-8 and pass in the table of trees, 'ab' is two and fails.
    const CheckErrorCase cases[] = {
        {"NULL = Amount", "Type mismatch between constant 'NULL' and column 'Amount' in "},
        {"By = By", "Type mismatch between column 'By' and column 'By' in "},
        {"D = '2001-13-45'",
         "Date, time, or timestamp expression expected, instead found '2001-13-45' in "},
        {"Name = CURRENT_DATE",
         "Date, time, or timestamp expression expected, instead found 'Name' in "},
        {"D IN ('x')", "Date, time, or timestamp expression expected, instead found 'x' in "},
        {"Nope = 1", "Invalid column name 'Nope' or table correlation name '' specified in "},
        {"u.Name = 1", "Invalid column name 'Name' or table correlation name 'u' specified in "},
        {"CAST(F AS BOOLEAN)", "Type mismatch between column 'F' and AS argument in "},
        {"CAST(Flag AS INTEGER) = 1", "Type mismatch between column 'Flag' and AS argument in "},
        {"CAST(Pic AS CHAR(2)) = 'a'", "Type mismatch between column 'Pic' and AS argument in "},
        {"CAST(Name AS CHAR(251)) = 'a'",
         "Length argument must be an integer greater than 0 and less than or equal to 250 in "},
        {"SUBSTRING(Name FROM 0) = 'a'",
         "FROM argument of SUBSTRING function must be an integer constant greater than 0 in "},
        {"SUBSTRING(Name FROM 2 FOR 0) = 'a'",
         "FOR argument of SUBSTRING function must be an integer constant greater than 0 in "},
        {"SUBSTRING(Name FROM 'a') = 'a'",
         "FROM argument of SUBSTRING function must be an integer constant in "},
        {"SUBSTRING(Name FROM 1 FOR Amount) = 'a'",
         "FOR argument of SUBSTRING function must be an integer constant in "},
        {"SUBSTRING(Amount FROM 1) = 'a'",
         "Expression argument of SUBSTRING function must be a string or memo in "},
        {"TRIM(BOTH '' FROM Name) = 'a'",
         "Trim character argument of TRIM function must be a single character constant in "},
        {"TRIM(BOTH 'ab' FROM Name) = 'a'",
         "Trim character argument of TRIM function must be a single character constant in "},
        {"TRIM(BOTH 'a' FROM Pic) = 'a'",
         "FROM argument of TRIM function must be a string or memo in "},
        {"Amount IN (1, Small)",
         "Constant expression expected after IN operator, instead found 'Small' in "},
        {"Amount NOT IN (1, 'a')", "Type mismatch between NOT IN operator and expression 'a' in "},
        // Lists of constants name their item as a list of nodes did: a signed one by its sign.
        {"D IN (-5)", "Type mismatch between IN operator and expression '-' in "},
        {"D NOT IN ('2001-05-31', #65)",
         "Date, time, or timestamp expression expected, instead found '65' in "},
        {"Name IN ('a', NULL, 2.5)", "Type mismatch between IN operator and expression '2.5' in "},
        {"Name LIKE Name",
         "Constant expression expected after LIKE operator, instead found 'Name' in "},
        {"Name LIKE -1", "Constant expression expected after LIKE operator, instead found '-' in "},
        {"Amount LIKE 'a'", "Type mismatch between LIKE operator and expression 'Amount' in "},
        {"Name NOT LIKE 5", "Type mismatch between NOT LIKE operator and expression '5' in "},
        {"Amount NOT BETWEEN 1 AND Small",
         "Constant expression expected after NOT BETWEEN operator, instead found 'Small' in "},
        {"Amount BETWEEN 'a' AND 2",
         "Type mismatch between BETWEEN operator and expression 'a' in "},
        {"Amount BETWEEN -'a' AND 2", "Type mismatch between '-' operator and 'a' in "},
        {"-Name = 'a'", "Type mismatch between '-' operator and 'Name' in "},
        {"-W = 1", "Type mismatch between '-' operator and 'W' in "},
        {"NOT Amount", "Type mismatch between 'NOT' operator and 'Amount' in "},
        {"Flag < TRUE", "Type mismatch between column 'Flag' and constant 'TRUE' in "},
        {"Amount AND Flag", "Type mismatch between column 'Amount' and expression '=' in "},
        {"Amount + Name = 1", "Type mismatch between column 'Amount' and column 'Name' in "},
        {"(Amount + 1) = Name", "Type mismatch between expression '+' and column 'Name' in "},
        {"UPPER(Name) = 1", "Type mismatch between function 'UPPER' and constant '1' in "},
        {"(Amount IN (1)) + 1 = 2", "Type mismatch between  'IN' and constant '1' in "},
        {"UPPER(Amount) = 'a'", "Type mismatch between UPPER function and function argument in "},
        {"LOWER(Pic) = 'a'", "Type mismatch between LOWER function and function argument in "},
        {"POS('a' IN Amount) = 1", "Type mismatch between POS function and IN argument in "},
        {"OCCURS('a' IN Amount) = 1", "Type mismatch between OCCURS function and IN argument in "},
        {"POS(Name IN Name) = 1",
         "Search string argument of POS function must be a string constant in "},
        {"OCCURS(1 IN Name) = 1",
         "Search string argument of OCCURS function must be a string constant in "},
        {"REPLACE(Name WITH 'a' IN Name) = 'x'",
         "Search argument of REPLACE function must be a string constant in "},
        {"REPLACE('a' WITH Name IN Name) = 'x'",
         "WITH argument of REPLACE function must be a string constant in "},
        {"REPLACE('a' WITH 'b' IN Amount) = 'x'",
         "IN argument of REPLACE function must be a string or memo in "},
        {"EXTRACT(YEAR FROM Amount) = 1",
         "FROM argument of EXTRACT function must be a date, time, or timestamp in "},
        {"IF(Amount THEN 1 ELSE 2) = 1",
         "First expression argument of IF function must be a boolean type in "},
        {"IF(Flag THEN 1 ELSE 'a') = 1",
         "Type mismatch between second and third IF expression arguments in "},
        {"IF(Flag THEN Money ELSE F) = 1",
         "Type mismatch between second and third IF expression arguments in "},
        {"ABS(Name) = 1",
         "Expression argument of ABS function must be an integer or floating-point type in "},
        {"ROUND(Amount) = 1",
         "Expression argument of ROUND function must be a floating-point type in "},
        {"ROUND(F TO 33) = 1",
         "Decimal places argument of ROUND function must be an integer constant between 0 and 32 "
         "in "},
        {"ROUND(F TO -1) = 1",
         "Decimal places argument of ROUND function must be an integer constant in "},
        {"Pic = 'a'", "Type mismatch between column 'Pic' and constant 'a' in "},
        {"T = D", "Type mismatch between column 'T' and column 'D' in "},
    };
    for (const CheckErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        expression_testing::RaisedError error = CatchEngineError([&] { CheckText(c.text); });
        EXPECT_EQ(error.code, errFilter);
        // For NOT Amount this gives "Filter error for table 't' - Type mismatch between 'NOT'
        // operator and 'Amount' in filter expression". The std::string is needed because a literal
        // and a char pointer can't be added.
        EXPECT_EQ(error.message,
                  std::string("Filter error for table 't' - ") + c.message + "filter expression");
    }
}

TEST(ExpressionChecker, SqlFaultsCarryCode11949) {
    // The fault lies in SUM's string operand, not in the use of an aggregate. Under errSql the
    // text begins with "SQL error" and names the clause but no table.
    expression_testing::RaisedError error = CatchEngineError(
        [] { CheckText("SUM(Name) > 1", expression_testing::StandardTable(), kSqlFlags, errSql); });
    EXPECT_EQ(error.code, errSql);
    EXPECT_EQ(error.message,
              "SQL error - SUM aggregate function must contain a numeric, date, time, or "
              "timestamp expression in WHERE clause");
}

// Plays both parts of a sub-select: the parser hands the text to it as owner, and the check asks
// it as source for the column count and type. ParseSubQuery returns this object itself, so it has
// to outlive the tree built with it.
class FakeSubQuery : public TSubQueryOwner, public TSubQuerySource {
public:
    TSubQuerySource* ParseSubQuery(TExpressionParser& parser, std::uint8_t) override {
        while (!parser.TokenKindIs(')')) parser.NextToken();
        return this;
    }
    int ResultColumnCount() const override { return columns; }
    bool BindSubQueryColumn(TExpToken& node) override {
        // A refusal leaves the node untouched, and the error expected for it quotes an empty
        // column name. On success the node becomes a 4-byte integer, to be matched with the left
        // side of IN.
        if (!bindable) return false;
        node.Type = fldInteger;
        node.Size = 4;
        node.ColumnName = "x";
        return true;
    }
    void SetSubQueryFilter(TExpToken&) override {}
    std::int64_t ResultRecordCount() override { return 0; }

    int columns = 1;
    bool bindable = true;
};

ExpressionPtr ParseAndCheckSubSelect(FakeSubQuery& query, const char* text) {
    TExpressionParser parser(&query);
    // Error code and source name go in before the parser reads anything, so that a fault found
    // while parsing is worded like one from the check. NextToken then loads the first token, from
    // which ParseExpression starts.
    parser.ErrorCode = errSql;
    parser.SourceName = "WHERE clause";
    parser.SetExpression(text);
    parser.NextToken();
    ExpressionPtr tree = parser.ParseExpression(kSqlFlags);
    CheckExpression(errSql, "", "WHERE clause", true, &expression_testing::StandardTable(), nullptr,
                    *tree);
    return tree;
}

TEST(ExpressionChecker, SubSelectBindsItsOnlyColumn) {
    FakeSubQuery query;
    ExpressionPtr tree = ParseAndCheckSubSelect(query, "Amount IN (SELECT x FROM u)");
    EXPECT_EQ(tree->Second->Type, fldInteger);
    EXPECT_EQ(tree->Type, fldBoolean);

    // The column count is set by hand, because the fake never interprets "x, y". The last case
    // binds well, but its integer result doesn't match the string column Name.
    const struct {
        int columns;
        bool bindable;
        const char* text;
        const char* message;
    } faults[] = {
        {2, true, "Amount IN (SELECT x, y FROM u)",
         "SQL error - More than 1 column for sub-select  specified in WHERE clause"},
        {1, false, "Amount IN (SELECT x FROM u)",
         "SQL error - Invalid column name '' or table correlation name '' specified in WHERE "
         "clause"},
        {1, true, "Name NOT IN (SELECT x FROM u)",
         "SQL error - Type mismatch between NOT IN operator and expression 'SELECT' in WHERE "
         "clause"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.text);
        // Both are set in each round, since the one query object carries its settings over from
        // case to case.
        query.columns = fault.columns;
        query.bindable = fault.bindable;
        expression_testing::RaisedError error =
            CatchEngineError([&] { ParseAndCheckSubSelect(query, fault.text); });
        EXPECT_EQ(error.message, fault.message);
    }
}

TEST(ExpressionTypes, CompatibilityIsAsymmetric) {
    // The arguments run left type, left subtype, right subtype, right type, so the subtypes sit in
    // the middle. An integer accepts an unknown type on its right but not on its left, which
    // agrees with Amount = NULL passing the check and NULL = Amount failing.
    EXPECT_TRUE(TypesCompatible(opEqual, fldInteger, 0, 0, fldUnknown));
    EXPECT_FALSE(TypesCompatible(opEqual, fldUnknown, 0, 0, fldInteger));
    // A date moves by whole days: an integer can be added from either side, a float from neither.
    // Below, a time can be taken off a timestamp but not the other way round.
    EXPECT_TRUE(TypesCompatible(opAdd, fldInteger, 0, 0, fldDate));
    EXPECT_TRUE(TypesCompatible(opAdd, fldDate, 0, 0, fldInteger));
    EXPECT_FALSE(TypesCompatible(opAdd, fldDate, 0, 0, fldFloat));
    EXPECT_FALSE(TypesCompatible(opAdd, fldFloat, 0, 0, fldDate));
    EXPECT_TRUE(TypesCompatible(opSubtract, fldTimestamp, 0, 0, fldTime));
    EXPECT_FALSE(TypesCompatible(opSubtract, fldTime, 0, 0, fldTimestamp));
    // Ordering is narrower than equality: two booleans can't be compared with <, nor can an
    // integer with an unknown type, though = accepts the latter above.
    EXPECT_FALSE(TypesCompatible(opLess, fldBoolean, 0, 0, fldBoolean));
    EXPECT_FALSE(TypesCompatible(opLess, fldInteger, 0, 0, fldUnknown));
    // A graphic can be tested against an unknown type, as Pic IS NULL needs, but not against
    // another graphic. Bytes refuse even the unknown type.
    EXPECT_TRUE(TypesCompatible(opEqual, fldBlob, fldstGraphic, 0, fldUnknown));
    EXPECT_FALSE(TypesCompatible(opEqual, fldBlob, fldstGraphic, fldstGraphic, fldBlob));
    EXPECT_TRUE(TypesCompatible(opLess, fldBlob, fldstMemo, 0, fldString));
    EXPECT_FALSE(TypesCompatible(opEqual, fldBytes, 0, 0, fldUnknown));
}

// The first faulty item of a long list is the one named, wherever it stands.
TEST(ExpressionChecker, ALongListNamesItsFirstFaultyItem) {
    const auto message = [](const std::string& text) {
        return CatchEngineError([&] { CheckText(text); }).message;
    };
    // 5,000 valid numbers come first, then two faulty items. Getting 'bad' and not 'worse' shows
    // that the earlier fault wins.
    std::string numbers = "Amount IN (";
    for (int i = 0; i < 5'000; ++i) numbers += std::to_string(i) + ", ";
    EXPECT_EQ(message(numbers + "'bad', 'worse')"),
              "Filter error for table 't' - Type mismatch between IN operator and expression "
              "'bad' in filter expression");
    std::string dates = "D IN (";
    // February 2001 has 28 days, so the loop writes valid dates only, among them one-digit days
    // such as '2001-02-1', which must be read as well. '2001-02-30' has the shape of a date, but
    // no such day exists.
    for (int i = 1; i <= 28; ++i) dates += "'2001-02-" + std::to_string(i) + "', ";
    EXPECT_EQ(message(dates + "'2001-02-30', 'x')"),
              "Filter error for table 't' - Date, time, or timestamp expression expected, "
              "instead found '2001-02-30' in filter expression");
}

}  // namespace
}  // namespace koralind::engine
