/*
 * Feeds texts to the expression parser and compares the resulting trees, printed as text, with
 * what is expected, then looks at node details, tokens and error messages. A parser is used in a
 * fixed order: set the text, call NextToken once to load the first token, then parse. Flags decide
 * which constructs a text may contain, and a refused text raises an engine error with a code and a
 * full message. Further tests cover the depth limit, the argument check that follows the parsing
 * of a CAST, and the handing over of sub-selects to an owner object. Nodes come from a pool, whose
 * idle count shows whether failed parses gave theirs back.
 */
#include "engine/expr/expression_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/expr/constant_list.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/sub_query_source.h"
#include "engine/format/field_types.h"
#include "platform/convert_error.h"
#include "tests/engine/expr/expression_test_support.h"

namespace koralind::engine {
namespace {

using expression_testing::CatchEngineError;
using expression_testing::ParseText;
using expression_testing::PrintTree;

// Permits aggregates, "*", extended predicates, parameters and sub-selects together, for tests in
// which permission is not the point.
constexpr std::uint8_t kAllFlags =
    pfAggregates | pfAllColumns | pfExtendedPredicates | pfParameters | pfSubSelects;

// In the printed tree a column stands in square brackets, a constant carries a type prefix, and an
// operator with its operands stands in parentheses, so grouping can be read off directly. Cases
// without flags use those of a filter.
struct TreeCase {
    const char* text;
    const char* tree;
    std::uint8_t flags = kFilterParseFlags;
};

TEST(ExpressionParser, TextBecomesTree) {
    // Several forms are normalised while parsing: "||" becomes "+", and IS NULL becomes a
    // comparison with NULL. Functions that name the searched text last, such as REPLACE and POS,
    // keep it as their first operand. Doubled quotes collapse whichever quote encloses the
    // literal. A quoted path before the dot is reduced to the bare table name. AND binds tighter
    // than OR, and operators of equal rank group to the left, so a - b - c is (a - b) - c.
    const TreeCase cases[] = {
        {"Name = 'It''s'", "([Name] = s'It's')"},
        {"'a''''b'", "s'a'b'"},
        {"'say \"\"hi\"\"'", "s'say \"hi\"'"},
        {"\"x''y\"", "s'x'y'"},
        {"Amount>=10", "([Amount] >= i:10)"},
        {"Amount > = 10", "([Amount] >= i:10)"},
        {"a <> b", "([a] <> [b])"},
        {"a < > b", "([a] <> [b])"},
        {"a<=b", "([a] <= [b])"},
        {"a<b", "([a] < [b])"},
        {"a>b", "([a] > [b])"},
        {"12+3", "(i:12 + i:3)"},
        {"1e-5", "f:1e-05"},
        {"1.5E+3", "f:1500"},
        {".5", "f:0.5"},
        {"x IN (1,2)", "([x] IN (i:1, i:2))"},
        {"/* 2 * 3 */ a", "[a]"},
        {"a /* c */ = 1", "([a] = i:1)"},
        {"#65", "s'A'"},
        {"#233", "s'\xC3\xA9'"},
        {"t.Name", "[t.Name]"},
        {"[t].[Name]", "[t.Name]"},
        {"'t'.Name", "[t.Name]"},
        {"'/data/db/t.dat'.Name", "[t.Name]"},
        {"[My Col]", "[My Col]"},
        {"[Count] = 1", "([Count] = i:1)"},
        {"Na\xC3\x80me = 1", "([Na\xC3\x80me] = i:1)"},
        {"a OR b AND c", "([a] OR ([b] AND [c]))"},
        {"a AND b OR c", "(([a] AND [b]) OR [c])"},
        {"NOT a = 1", "(NOT ([a] = i:1))"},
        {"a - b - c", "(([a] - [b]) - [c])"},
        {"a + b * c", "([a] + ([b] * [c]))"},
        {"(a + b) / c", "(([a] + [b]) / [c])"},
        {"-a * +b", "((- [a]) * (+ [b]))"},
        {"a || b", "([a] + [b])"},
        {"a | | b", "([a] + [b])"},
        {"x IS NULL", "([x] = NULL)"},
        {"x is not null", "([x] <> NULL)"},
        {"x BETWEEN 1 AND 5", "([x] BETWEEN i:1 AND i:5)"},
        {"x NOT BETWEEN -1 AND 5", "([x] NOT BETWEEN (- i:1) AND i:5)"},
        {"x LIKE 'a%'", "([x] LIKE s'a%')"},
        {"x NOT LIKE 'a%'", "([x] NOT LIKE s'a%')"},
        {"x NOT IN ('a', 'b', 'c')", "([x] NOT IN (s'a', s'b', s'c'))"},
        {"TRUE", "b:1"},
        {"false", "b:0"},
        {"NULL", "NULL"},
        {"''", "s''(null)"},
        {"UPPER(a)", "UPPER([a])"},
        {"lower(a || 'x')", "LOWER(([a] + s'x'))"},
        {"SUBSTRING(a FROM 2 FOR 3)", "SUBSTRING([a], i:2, i:3)"},
        {"SUBSTRING(a FROM 2)", "SUBSTRING([a], i:2)"},
        {"REPLACE('a' WITH 'xy' IN b)", "REPLACE([b], s'a', s'xy')"},
        {"POS('an' IN b)", "POS([b], s'an')"},
        {"OCCURS('an' IN b)", "OCCURS([b], s'an')"},
        {"TRIM(LEADING 'x' FROM a)", "TRIM LEADING([a], s'x')"},
        {"TRIM(TRAILING 'x' FROM a)", "TRIM TRAILING([a], s'x')"},
        {"TRIM(BOTH #32 FROM a)", "TRIM BOTH([a], s' ')"},
        {"EXTRACT(DAYOFWEEK FROM d)", "EXTRACT DAYOFWEEK([d])"},
        {"EXTRACT(SECOND FROM d)", "EXTRACT SECOND([d])"},
        {"ABS(-2.7)", "ABS((- f:2.7))"},
        {"ROUND(x TO 2)", "ROUND([x], i:2)"},
        {"ROUND(x)", "ROUND([x])"},
        {"IF(a = 1 THEN 'x' ELSE 'y')", "IF(([a] = i:1), s'x', s'y')"},
        {"CAST(a AS CHAR(20))", "CAST([a], i:20 AS t1)"},
        {"CAST(a AS DECIMAL(10,2))", "CAST([a], i:10, i:2 AS t8)"},
        {"CAST(a AS DECIMAL(10))", "CAST([a], i:10 AS t8)"},
        {"CAST(a AS BLOB(0,2))", "CAST([a], i:0, i:2 AS t3)"},
        {"CAST(a AS MONEY)", "CAST([a] AS t7/21)"},
        {"CAST(a AS AUTOINC)", "CAST([a] AS t6/29)"},
        {"COUNT(*)", "COUNT([*])", pfAggregates | pfAllColumns},
        {"SUM(a) + MAX(b)", "(SUM([a]) + MAX([b]))", pfAggregates},
        {"t.*", "[t.*]", pfAllColumns},
        {"a = ?", "([a] = ?)", pfParameters},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionPtr tree = ParseText(c.text, c.flags);
        EXPECT_EQ(PrintTree(tree.get()), c.tree);
    }
}

TEST(ExpressionParser, NodesCarryTextAsWrittenAndPresetTypes) {
    // Both ANDs have equal rank, so the root is the second one, written in lower case, and the
    // LIKE node sits two levels down on the left.
    ExpressionPtr tree = ParseText("t.Name not like 'a%' AND x < > 1 and y IS NOT NULL");
    TExpToken* like = tree->First->First;
    // For LIKE the negation is held in Operator alone; the text of a negated BETWEEN, checked
    // further down, includes the NOT.
    EXPECT_EQ(like->Text, "like");
    EXPECT_EQ(like->Kind, ekPredicate);
    EXPECT_EQ(like->Operator, opNotLike);
    EXPECT_EQ(like->Type, fldBoolean);
    EXPECT_EQ(like->First->Text, "t.Name");
    // An operator written with a space inside keeps that space in its text, although it is
    // recognised as "<>".
    EXPECT_EQ(tree->First->Second->Text, "< >");
    EXPECT_EQ(tree->Second->Text, "IS NOT NULL");
    EXPECT_EQ(tree->Second->Second->Text, "NULL");
    EXPECT_EQ(tree->Text, "and");

    ExpressionPtr between = ParseText("x not between 1 and 2");
    EXPECT_EQ(between->Text, "not between");

    // "+" and "||" have the same rank, so the tree is ((POS + ABS) + UPPER) || ROUND. The
    // functions know their result type straight after parsing, before any check against a table.
    ExpressionPtr functions = ParseText("POS('a' IN b) + ABS(c) + UPPER(d) || ROUND(e)");
    EXPECT_EQ(functions->First->First->First->Type, fldInteger);
    EXPECT_EQ(functions->First->First->Second->Type, fldInteger);
    EXPECT_EQ(functions->First->Second->Type, fldString);
    EXPECT_EQ(functions->Second->Type, fldFloat);
    EXPECT_EQ(functions->Type, fldInteger);  // preset from the left operand
    EXPECT_EQ(functions->Text, "||");

    ExpressionPtr largest = ParseText("2147483647");
    EXPECT_EQ(largest->Type, fldInteger);
    // The largest 32-bit value is still accepted; one more is refused, as the error cases show.
    EXPECT_EQ(largest->Read<std::int32_t>(), 2147483647);

    ExpressionPtr character = ParseText("#65");
    EXPECT_EQ(character->Text, "65");
    // The size counts the terminator: one character gives 2, and 'abc' gives 4.
    EXPECT_EQ(character->Size, 2);
    ExpressionPtr string = ParseText("'abc'");
    EXPECT_EQ(string->Size, 4);
    EXPECT_EQ(string->Type, fldString);
}

// Digits alone go into the list straight from the text; a comment after each item sends it the
// general way. Both make the same items, each with its text as written.
TEST(ExpressionParser, PlainIntegersOfAnInListAreTheItemsTheGeneralWayMakes) {
    // Chosen for the edges of reading digits: zero, leading zeros, a long run of nines and the
    // largest 32-bit value.
    const std::vector<std::string> items = {"0", "7", "42", "000123", "999999999", "2147483647"};
    std::string plain = "x IN (";
    std::string commented = "x IN (";
    // Items at even positions get a trailing space in the plain text, so both "0 ," and "7," pass
    // through the direct way.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const char* separator = i + 1 < items.size() ? "," : ")";
        plain += items[i] + (i % 2 == 0 ? " " : "") + separator;
        commented += items[i] + "/* general */" + separator;
    }
    ExpressionPtr fast = ParseText(plain, kAllFlags);
    ExpressionPtr general = ParseText(commented, kAllFlags);
    // ASSERT, because the comparison below dereferences both lists.
    ASSERT_NE(fast->Constants, nullptr);
    ASSERT_NE(general->Constants, nullptr);
    EXPECT_TRUE(fast->Constants->SameItems(*general->Constants));
    EXPECT_EQ(PrintTree(fast.get()), PrintTree(general.get()));
    EXPECT_EQ(PrintTree(fast.get()), "([x] IN (i:0, i:7, i:42, i:123, i:999999999, i:2147483647))");
    // The value of "000123" is 123, yet its text keeps the zeros.
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(fast->Constants->Text(i), items[i]);
}

// A list of constants is held in its node; any other item keeps the list a chain of nodes. Both
// read back as the same items.
TEST(ExpressionParser, InListsOfConstantsAreHeldInTheirNode) {
    // A sign before a number and parentheses around a constant still leave a constant, so "-(5)"
    // is held compactly. A column, a parameter, or a minus before a string or a Boolean forces the
    // chain for the whole list, including the plain numbers in it.
    const struct {
        const char* text;
        bool compact;
        const char* tree;
    } cases[] = {
        {"x IN (1, -2, +3.5, 'a', #65, NULL, TRUE, (4), -(5), '')", true,
         "([x] IN (i:1, (- i:2), (+ f:3.5), s'a', s'A', NULL, b:1, i:4, (- i:5), s''(null)))"},
        {"x NOT IN ( 7 ,'b' )", true, "([x] NOT IN (i:7, s'b'))"},
        {"x IN (1, -2, y, 'a', -'b')", false, "([x] IN (i:1, (- i:2), [y], s'a', (- s'b')))"},
        {"x IN (1, 'a'.y)", false, "([x] IN (i:1, [a.y]))"},
        {"x IN (1, -y)", false, "([x] IN (i:1, (- [y])))"},
        {"x IN (1, ?)", false, "([x] IN (i:1, ?))"},
        {"x IN (-TRUE)", false, "([x] IN ((- b:1)))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionPtr tree = ParseText(c.text, kAllFlags);
        EXPECT_EQ(tree->Constants != nullptr, c.compact);
        // The two forms exclude each other: code that walks a list has to look at Constants first
        // and follow Second when there is none.
        EXPECT_EQ(tree->Second == nullptr, c.compact);
        EXPECT_EQ(PrintTree(tree.get()), c.tree);
        if (!c.compact) {
            // In the chain an item's Second is the next item, and that item's Parent is the one
            // before it, not the IN node. A list with one item has no link to check.
            for (const TExpToken* item = tree->Second; item->Second != nullptr; item = item->Second)
                EXPECT_EQ(item->Second->Parent, item);
        }
    }
}

TEST(ExpressionParser, ParentLinksPointUp) {
    ExpressionPtr tree = ParseText("a = 1 AND b IN (c, d)");
    EXPECT_EQ(tree->First->Parent, tree.get());
    EXPECT_EQ(tree->First->First->Parent, tree->First);
    // Second of the IN node is c, and Second of c is d, so the parent of d is c.
    EXPECT_EQ(tree->Second->Second->Second->Parent, tree->Second->Second);
}

TEST(ExpressionParser, StringLiteralIsCutAt255BytesOnACharacterBoundary) {
    // 300 characters are cut to 255 without an error, and the terminator makes the size 256.
    ExpressionPtr ascii = ParseText("'" + std::string(300, 'x') + "'");
    EXPECT_EQ(ascii->String(), std::string(255, 'x'));
    EXPECT_EQ(ascii->Size, 256);

    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // 400 bytes
    ExpressionPtr cut = ParseText("'" + accented + "'");
    // The letters take two bytes each, so byte 255 would be half of the 128th. The cut falls back
    // to 254 bytes, which is 127 whole letters.
    EXPECT_EQ(cut->String(), accented.substr(0, 254));
}

TEST(ExpressionParser, CurrentDateAndTimeAreTakenWhenParsed) {
    // The parser stores the current moment as an ordinary constant, so evaluating the same tree
    // later would give the same value. The checks use bounds, since the exact value depends on
    // when the test runs.
    ExpressionPtr date = ParseText("CURRENT_DATE");
    EXPECT_EQ(date->Type, fldDate);
    EXPECT_EQ(date->Size, 4);
    EXPECT_GT(date->Read<std::int32_t>(), kDateDelta);
    ExpressionPtr time = ParseText("CURRENT_TIME");
    EXPECT_EQ(time->Type, fldTime);
    EXPECT_LT(time->Read<std::int32_t>(), kMillisecondsPerDay);
    ExpressionPtr stamp = ParseText("current_timestamp");
    EXPECT_EQ(stamp->Type, fldTimestamp);
    EXPECT_EQ(stamp->Size, 8);
    // A timestamp counts milliseconds, so the day number is multiplied up; the cast keeps that
    // product in floating point, as it would not fit in 32 bits.
    EXPECT_GT(stamp->Read<double>(), double(kDateDelta) * kMillisecondsPerDay);
}

TEST(ExpressionParser, ParseStopsAtTheFirstTokenThatCannotContinue) {
    // Comparisons do not chain, so "a = b = c" ends before the second "=". After one NOT the next
    // is taken as a column name, which leaves x over.
    const struct {
        const char* text;
        const char* tree;
        const char* rest;
    } cases[] = {
        {"a = 1 garbage", "([a] = i:1)", "garbage"},
        {"a = b = c", "([a] = [b])", "="},
        {"NOT NOT x", "(NOT [NOT])", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TExpressionParser parser;
        parser.SourceName = "WHERE clause";
        parser.SetExpression(c.text);
        // ParseExpression starts from the current token, so the first one has to be loaded
        // beforehand.
        parser.NextToken();
        ExpressionPtr tree = parser.ParseExpression(kFilterParseFlags);
        EXPECT_EQ(PrintTree(tree.get()), c.tree);
        // Leftover text raises no error here; a caller that wants the whole text used must test
        // for tkEnd itself.
        EXPECT_EQ(parser.TokenText(), c.rest);
    }
}

TEST(ExpressionParser, TokenizerKindsPositionsAndMarkedText) {
    TExpressionParser parser;
    parser.SetExpression("SELECT [a b], 'it''s', 12+3.5e-2,\r\n  x.y FROM");
    struct Expected {
        std::uint8_t kind;
        const char* text;
        int position;
    };
    // Positions count bytes from 0 and point at the opening quote or bracket, while the text comes
    // without it. The string at 14 takes seven bytes with its quotes, so the comma after it is at
    // 21. Single-character symbols use the character itself as their kind.
    const Expected tokens[] = {
        {tkSymbol, "SELECT", 0}, {tkBracketed, "a b", 7}, {',', ",", 12}, {tkString, "it's", 14},
        {',', ",", 21},          {tkInteger, "12", 23},   {'+', "+", 25}, {tkFloat, "3.5e-2", 26},
        {',', ",", 32},          {tkSymbol, "x", 37},     {'.', ".", 38}, {tkSymbol, "y", 39},
        {tkSymbol, "FROM", 41},  {tkEnd, "", 45},
    };
    for (const Expected& token : tokens) {
        SCOPED_TRACE(token.text);
        EXPECT_EQ(parser.NextToken(), token.kind);
        EXPECT_EQ(parser.TokenText(), token.text);
        EXPECT_EQ(parser.TokenPosition(), token.position);
        // Position 23 is the token "12", so the marked text begins there.
        if (token.position == 23) parser.MarkStart();
    }
    // Asking for more at the end gives the end again, so loops that look ahead need no special
    // case.
    EXPECT_EQ(parser.NextToken(), tkEnd);
    // The carriage return and line feed are dropped, but the two spaces that follow them stay.
    EXPECT_EQ(parser.MarkedText(), "12+3.5e-2,  x.y FROM");
}

TEST(ExpressionParser, KeywordsMatchOnlyBareWords) {
    TExpressionParser parser;
    // The four tokens have the same text and differ in kind alone. The first matches "SELECT"
    // although it is in lower case; the bracketed and quoted ones remain usable as names or
    // values.
    parser.SetExpression("select [select] 'select' \"select\"");
    parser.NextToken();
    EXPECT_TRUE(parser.TokenIs("SELECT"));
    for (int i = 0; i < 3; ++i) {
        parser.NextToken();
        EXPECT_FALSE(parser.TokenIs("SELECT"));
        EXPECT_EQ(parser.TokenText(), "select");
    }
}

// A literal that is no number at all; one too large is an expression error (below), and one
// too close to zero is zero.
TEST(ExpressionParser, FloatLiteralConversionErrorsArePlatformErrors) {
    // Neither text forms a number, so the conversion itself fails, and the exception is the
    // platform's rather than the engine's.
    for (const char* text : {"1.2.3", "1e"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseText(text), platform::EConvertError);
    }
    EXPECT_NO_THROW(ParseText("1e-400"));
}

// The message is given without the leading part that FilterMessage adds; the flags let a case get
// past one refusal to reach another.
struct ErrorCase {
    const char* text;
    const char* message;
    std::uint8_t flags = kFilterParseFlags;
};

// Puts the fixed start of a filter error for table 't' before the detail, as the engine does for
// errFilter.
std::string FilterMessage(const char* detail) {
    return std::string("Filter error for table 't' - ") + detail;
}

TEST(ExpressionParser, FilterErrorsCarryCode10051AndExactMessages) {
    // Messages are compared in full, so a change of wording in the parser has to be matched here.
    // Flags steer a few cases: COUNT(*) with aggregates allowed is refused at the "*", and LIKE is
    // refused when no flag is set. A sign is a token of its own, so "-1e999" is reported as
    // '1e999' without it.
    const ErrorCase cases[] = {
        {"'abc", "Missing single quote after 'abc' in filter expression"},
        {"\"abc", "Missing double quote after 'abc' in filter expression"},
        {"[abc", "Missing right bracket after 'abc' in filter expression"},
        {"/* abc", "Missing ending comment slash and asterisk in filter expression"},
        {"/* a */ /* b */ c", "Unknown or unexpected symbol '/' found in filter expression"},
        {"#256",
         "Character constants (#) must be within the range of 0 to 255 in filter expression"},
        {"#", "Character constants (#) must be within the range of 0 to 255 in filter expression"},
        {"I = 99999999999",
         "Integer constant must be within the range of -2147483648 to 2147483647, instead found "
         "'99999999999' in filter expression"},
        {"F = 2147483648",
         "Integer constant must be within the range of -2147483648 to 2147483647, instead found "
         "'2147483648' in filter expression"},
        {"F = 1 + 184467440737095516160",
         "Integer constant must be within the range of -2147483648 to 2147483647, instead found "
         "'184467440737095516160' in filter expression"},
        {"F = 1e400",
         "Floating-point constant must be within the range of -1.7976931348623157E308 to "
         "1.7976931348623157E308, instead found '1e400' in filter expression"},
        {"F > 1.8e308",
         "Floating-point constant must be within the range of -1.7976931348623157E308 to "
         "1.7976931348623157E308, instead found '1.8e308' in filter expression"},
        {"F = -1e999",
         "Floating-point constant must be within the range of -1.7976931348623157E308 to "
         "1.7976931348623157E308, instead found '1e999' in filter expression"},
        {"SUM(x)", "Aggregate functions are not allowed in filter expression"},
        {"Count = 1", "Aggregate functions are not allowed in filter expression"},
        {"COUNT(*)", "* (all columns) symbol is not allowed in filter expression", pfAggregates},
        {"SUM x",
         "Left parentheses expectedafter aggregate function 'SUM', instead found 'x' in filter "
         "expression",
         pfAggregates},
        {"SUM(x",
         "Right parentheses expected after aggregate SUM function argument, instead found '' in "
         "filter expression",
         pfAggregates},
        {"x IN ()", "Unknown or unexpected symbol ')' found in filter expression"},
        {"x IN 1",
         "Expected left parentheses after IN operator, instead found '1' in filter expression"},
        {"x NOT IN 1",
         "Expected left parentheses for IN operator, instead found '1' in filter expression"},
        {"x IN (1",
         "Expected right parentheses after IN operator, instead found '' in filter expression"},
        {"x IN (SELECT a FROM b)", "Sub-select queries are not allowed in filter expression"},
        {"x BETWEEN 1 OR 2",
         "Expected AND operator in BETWEEN operator, instead found 'OR' in filter expression"},
        {"x NOT 1", "Unknown or unexpected symbol '1' in filter expression"},
        {"x IS 1", "Unknown or unexpected symbol '1' found in filter expression"},
        {"x IS NOT 1", "Unknown or unexpected symbol '1' found in filter expression"},
        {"x LIKE 'a'",
         "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in filter "
         "expression",
         0},
        {"x = ?", "Parameters are not allowed in filter expression"},
        {"*", "* (all columns) symbol is not allowed in filter expression"},
        {"t.*", "* (all columns) symbol is not allowed in filter expression"},
        {"t.(",
         "Symbol or string expression expected after table correlation name separator '.', instead "
         "found '(' in filter expression"},
        {"a | b",
         "Second concatenation symbol '|' expected after first concatentation symbol, instead "
         "found 'b' in filter expression"},
        {"- -a", "Unknown or unexpected symbol '-' found in filter expression"},
        {"(a", "Right parentheses expected, instead found '' in filter expression"},
        {"foo(1)", "Unknown or unexpected function 'foo' found in filter expression"},
        {"", "Unknown or unexpected symbol '' found in filter expression"},
        {"UPPER a",
         "Left parentheses expectedafter UPPER keyword, instead found 'a' in filter expression"},
        {"Pos = 1",
         "Left parentheses expected after POS keyword, instead found '=' in filter expression"},
        {"IF x",
         "Left parentheses expectedafter IF keyword, instead found 'x' in filter expression"},
        {"UPPER(a",
         "Right parentheses expected after UPPER function argument, instead found '' in filter "
         "expression"},
        {"SUBSTRING(a 1)",
         "FROM keyword expected after first SUBSTRING function argument, instead found '1' in "
         "filter expression"},
        {"SUBSTRING(a FROM 1 2)",
         "Right parentheses expected after SUBSTRING function arguments, instead found '2' in "
         "filter expression"},
        {"REPLACE('a' 'b' IN c)",
         "WITH keyword expected after first REPLACE function argument, instead found 'b' in filter "
         "expression"},
        {"REPLACE('a' WITH 'b' c)",
         "IN keyword expected after second REPLACE function argument, instead found 'c' in filter "
         "expression"},
        {"POS('a' c)",
         "IN keyword expected after first POS function argument, instead found 'c' in filter "
         "expression"},
        {"OCCURS('a' c)",
         "IN keyword expected after first OCCURS function argument, instead found 'c' in filter "
         "expression"},
        {"CAST(a INTEGER)",
         "AS keyword expected after first CAST function argument, instead found 'INTEGER' in "
         "filter expression"},
        {"CAST(a AS FOO)",
         "SQL data type keyword expected, instead found 'FOO' in filter expression"},
        {"CAST(a AS INTEGER",
         "Right parentheses expected after CAST function arguments, instead found '' in filter "
         "expression"},
        {"TRIM('x' FROM a)",
         "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found 'x' in "
         "filter expression"},
        {"TRIM(BOTH 'x' a)",
         "FROM keyword expected after second TRIM function argument, instead found 'a' in filter "
         "expression"},
        {"EXTRACT(WEEK FROM a)",
         "YEAR, MONTH, DAY, DAYOFWEEK, HOUR, MINUTE, or SECOND keyword expected after EXTRACT "
         "keyword, instead found 'WEEK' in filter expression"},
        {"EXTRACT(YEAR a)",
         "FROM keyword expected after second EXTRACT function argument, instead found 'a' in "
         "filter expression"},
        {"IF(a = 1 1 ELSE 2)",
         "THEN keyword expected after first IF function argument, instead found '1' in filter "
         "expression"},
        {"IF(a = 1 THEN 1 2)",
         "ELSE keyword expected after second IF function argument, instead found '2' in filter "
         "expression"},
        {"ROUND(a TO 2",
         "Right parentheses expected after ROUND function arguments, instead found '' in filter "
         "expression"},
        {"CAST(a AS DECIMAL(10 2))",
         "Comma expected after first DECIMAL argument, instead found '2' in filter expression"},
        {"CAST(a AS NUMERIC(10,2 3))",
         "Right parentheses expected after NUMERIC data type arguments, instead found '3' in "
         "filter expression"},
        {"CAST(a AS CHAR 10)",
         "Left parentheses expected after CHARACTER or CHAR data type, instead found '10' in "
         "filter expression"},
        {"CAST(a AS CHARACTER(10 2))",
         "Right parentheses expected after CHARACTER or CHAR data type arguments, instead found "
         "'2' in filter expression"},
        {"CAST(a AS VARCHAR 10)",
         "Left parentheses expected after VARCHAR data type, instead found '10' in filter "
         "expression"},
        {"CAST(a AS VARCHAR(10 2))",
         "Right parentheses expected after VARCHAR data type arguments, instead found '2' in "
         "filter expression"},
        {"CAST(a AS BLOB 1)",
         "Left parentheses expected after BLOB data type, instead found '1' in filter expression"},
        {"CAST(a AS BLOB(0))",
         "Comma expected after first BLOB argument, instead found ')' in filter expression"},
        {"CAST(a AS BYTES(10 2))",
         "Right parentheses expected after BYTES data type arguments, instead found '2' in filter "
         "expression"},
        // A node whose Second is its own operand cannot also link the next item.
        {"x IN (1 + 2, 3)",
         "Constant expression expected after IN operator, instead found '+' in filter expression"},
        {"x IN (0, -1, 'a', 1 + 2, 3)",
         "Constant expression expected after IN operator, instead found '+' in filter expression"},
        {"x IN (1, 99999999999)",
         "Integer constant must be within the range of -2147483648 to 2147483647, instead found "
         "'99999999999' in filter expression"},
        {"x IN (1, -#300)",
         "Character constants (#) must be within the range of 0 to 255 in filter expression"},
        {"x IN (1, 2",
         "Expected right parentheses after IN operator, instead found '' in filter "
         "expression"},
        {"x BETWEEN 1 + 2 AND 3",
         "Constant expression expected after BETWEEN operator, instead found '+' in filter "
         "expression"},
        {"SUBSTRING(a FROM (1 + 2) FOR 3)",
         "FROM argument of SUBSTRING function must be an integer constant in filter expression"},
        {"REPLACE('a' || 'b' WITH 'c' IN d)",
         "Search argument of REPLACE function must be a string constant in filter expression"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Taken before parsing, so that nodes borrowed for this text can be accounted for
        // afterwards.
        const int before = IdleExpTokenCount();
        expression_testing::RaisedError error =
            CatchEngineError([&] { ParseText(c.text, c.flags); });
        EXPECT_EQ(error.code, errFilter);
        EXPECT_EQ(error.message, FilterMessage(c.message));
        // The count may rise, because nodes newly allocated for this text join the pool when they
        // are released, but it must not fall.
        EXPECT_GE(IdleExpTokenCount(), before);  // nodes built so far went back
    }
}

TEST(ExpressionParser, DeepNestingIsRefusedBeforeTheStackRunsOut) {
    // Each parenthesis costs the parser further recursion, so without a limit 100,000 of them
    // would exhaust the stack and end the process instead of raising an error.
    const std::string deep = std::string(100'000, '(') + "1" + std::string(100'000, ')');
    expression_testing::RaisedError error = CatchEngineError([&] { ParseText(deep); });
    EXPECT_EQ(error.message, FilterMessage("Expression nested too deeply in filter expression"));
    const std::string fine = std::string(200, '(') + "1" + std::string(200, ')');
    // Parentheses leave no node behind, so 200 of them around 1 still give a single constant.
    EXPECT_EQ(PrintTree(ParseText(fine).get()), "i:1");
}

// first, then link repeated: "Amount = 0" and " OR Amount = 0" give a tree as deep as the
// number of links plus two.
std::string Chain(const std::string& first, const std::string& link, int links) {
    std::string text = first;
    for (int i = 0; i < links; ++i) text += link;
    return text;
}

// Gives one more comparison than the number of operators passed.
std::string OrChain(int operators) {
    return Chain("Amount = 0", " OR Amount = 0", operators);
}

TEST(ExpressionParser, LongOperatorChainsAreRefusedBeforeTheStackRunsOut) {
    // Operators of equal rank nest to the left, so a chain written flat still makes a deep tree:
    // "1 + 1 + 1" has three levels. In the last text the parenthesised chain hangs at the bottom
    // of the second one, so their depths add up to about 6,000 levels.
    const std::string refused[] = {
        OrChain(kMaxTreeDepth + 100),
        Chain("Amount > 0", " AND Amount > 0", kMaxTreeDepth),
        Chain("1", " + 1", kMaxTreeDepth),
        Chain("1", " * 1", kMaxTreeDepth),
        // Two chains that pass on their own, one the first operand of the other.
        "(" + OrChain(3'000) + ")" + Chain("", " OR Amount = 0", 3'000),
    };
    for (const std::string& text : refused) {
        // The texts run to thousands of characters, so a failure shows just the start.
        SCOPED_TRACE(text.substr(0, 40));
        expression_testing::RaisedError error = CatchEngineError([&] { ParseText(text); });
        EXPECT_EQ(error.code, errFilter);
        EXPECT_EQ(error.message,
                  FilterMessage("Expression nested too deeply in filter expression"));
    }
}

TEST(ExpressionParser, AChainJustShortOfTheLimitIsCheckedEvaluatedPreparedAndCopied) {
    // With two fewer links than kMaxTreeDepth the tree has exactly kMaxTreeDepth levels, the
    // deepest that is accepted.
    ExpressionPtr tree = expression_testing::CheckText(OrChain(kMaxTreeDepth - 2));
    const expression_testing::FakeRow row = {{"Amount", expression_testing::Int(0)}};
    auto& table = expression_testing::StandardTable();
    EXPECT_EQ(expression_testing::PrintValue(*EvaluateExpression(*tree, &row, &table, 0, 0)),
              "b:1");
    // Preparing gives a separate tree, which must produce the same value for the same row as the
    // one it came from.
    ExpressionPtr prepared = PrepareExpression(*tree, &table, 0, 0, false, false);
    EXPECT_EQ(expression_testing::PrintValue(*EvaluateExpression(*prepared, &row, &table, 0, 0)),
              "b:1");
    // Copying and comparing walk the tree as well, so the limit has to leave them enough stack.
    ExpressionPtr copy = CopyExpression(tree.get());
    EXPECT_TRUE(SameExpression(copy.get(), tree.get()));
    // One more link makes the tree one level too deep, which pins the limit from the other side.
    EXPECT_THROW(ParseText(OrChain(kMaxTreeDepth - 1)), EOSTRELEngineError);
}

TEST(ExpressionParser, LongListsAreFreedWithoutDeepRecursion) {
    std::string text = "x IN (0";
    // Gives 100,000 items, all plain integers, so they are held in the IN node. The tree is freed
    // when the test ends, and that step must not recurse once per item.
    for (int i = 1; i < 100'000; ++i) text += ",1";
    ExpressionPtr tree = ParseText(text + ")");
    EXPECT_EQ(tree->Operator, opIn);
}

TEST(ExpressionParser, SqlErrorsCarryCode11949) {
    // The code chooses the wording: an SQL error names no table and ends with the clause, where a
    // filter error names the table.
    expression_testing::RaisedError error =
        CatchEngineError([] { ParseText("a = 'x", kAllFlags, errSql); });
    EXPECT_EQ(error.code, errSql);
    EXPECT_EQ(error.message, "SQL error - Missing single quote after 'x' in WHERE clause");
}

TEST(ExpressionParser, LongErrorMessagesAreCut) {
    expression_testing::RaisedError error =
        CatchEngineError([] { ParseText("'" + std::string(400, 'q'), kAllFlags, errSql); });
    // These 40 bytes are the 12 of "SQL error - " and the first 28 of the detail, so the cut takes
    // the end of the message and not its start.
    EXPECT_EQ(error.message.substr(0, 40), "SQL error - Missing single quote after '");
    // The leading 12 bytes come on top of the limit of 255 for the detail.
    EXPECT_LE(error.message.size(), 12u + 255u);
}

// Holds a type as written inside a CAST and the four fields that the node must have after its
// arguments were checked.
struct CastCase {
    const char* type;
    std::uint8_t expectedType;
    std::uint8_t subtype;
    std::int32_t size;
    std::uint8_t scale;
};

// Stops after parsing: the arguments are still operands of the node and are not yet turned into
// size and scale.
ExpressionPtr ParseCast(const std::string& type) {
    return ParseText("CAST(x AS " + type + ")");
}

TEST(ExpressionParser, CastArgumentsGiveSizeAndScale) {
    // Text types add one byte for the terminator, so CHAR(20) has size 21, but BYTES(7) stays 7.
    // NUMERIC(10,6) becomes a float, while DECIMAL(10,2) stays BCD with scale 2. For BLOB the
    // second argument picks the subtype: 1 gives 22 and 2 gives 23. BLOB, and BYTES without a
    // length, take over the size of their operand, here 33.
    const CastCase cases[] = {
        {"SMALLINT", fldSmallInt, 0, 2, 0}, {"WORD", fldWord, 0, 2, 0},
        {"INTEGER", fldInteger, 0, 4, 0},   {"AUTOINC", fldInteger, 29, 4, 0},
        {"DECIMAL", fldBCD, 0, 8, 0},       {"DECIMAL(10)", fldBCD, 0, 8, 0},
        {"DECIMAL(10,2)", fldBCD, 0, 8, 2}, {"NUMERIC(10,6)", fldFloat, 0, 8, 6},
        {"FLOAT", fldFloat, 0, 8, 0},       {"MONEY", fldFloat, 21, 8, 0},
        {"CHAR(20)", fldString, 0, 21, 0},  {"CHARACTER(250)", fldString, 0, 251, 0},
        {"VARCHAR(1)", fldString, 0, 2, 0}, {"DATE", fldDate, 0, 4, 0},
        {"TIME", fldTime, 0, 4, 0},         {"TIMESTAMP", fldTimestamp, 0, 8, 0},
        {"BOOLEAN", fldBoolean, 0, 2, 0},   {"BYTES(7)", fldBytes, 0, 7, 0},
        {"BYTES", fldBytes, 0, 33, 0},      {"BLOB(0,2)", fldBlob, 23, 33, 0},
        {"BLOB(1,1)", fldBlob, 22, 33, 0},
    };
    for (const CastCase& c : cases) {
        SCOPED_TRACE(c.type);
        ExpressionPtr cast = ParseCast(c.type);
        // Has to be set before the call, since the rows that expect 33 read it from the operand.
        cast->First->Size = 33;  // what the checker would have given the operand
        CheckCastArguments(errFilter, "t", kFilterSourceName, *cast);
        EXPECT_EQ(cast->Type, c.expectedType);
        EXPECT_EQ(cast->Subtype, c.subtype);
        EXPECT_EQ(cast->Size, c.size);
        EXPECT_EQ(cast->Scale, c.scale);
    }
}

TEST(ExpressionParser, BytesInAColumnDefinitionHasSize10) {
    TExpressionParser parser;
    parser.SetExpression("BYTES");
    parser.NextToken();
    ExpTokenPtr definition = NewExpToken();
    // ASSERT, because checking the arguments makes sense only for a node that was given a type.
    ASSERT_TRUE(parser.ParseDataType(*definition, 0, false));
    CheckCastArguments(errSql, "", "column definition", *definition);
    // A column definition has no operand to take a size from, so BYTES without a length falls back
    // to 10 instead of the 33 seen for a CAST.
    EXPECT_EQ(definition->Size, 10);
}

TEST(ExpressionParser, NoErrorLeavesTheNodeAloneForANonType) {
    TExpressionParser parser;
    parser.SetExpression("NOT NULL");
    parser.NextToken();
    ExpTokenPtr definition = NewExpToken();
    // With true as the last argument a word that is no type is reported by the return value and
    // not by an exception.
    EXPECT_FALSE(parser.ParseDataType(*definition, 0, true));
    EXPECT_EQ(definition->Type, 0);
    // The word is not consumed, so the caller can go on and read it as something else.
    EXPECT_TRUE(parser.TokenIs("NOT"));
}

TEST(ExpressionParser, BadCastArgumentsAreRefused) {
    const struct {
        const char* type;
        const char* message;
    } cases[] = {
        {"DECIMAL(10,5)",
         "Scale argument must be an integer less than or equal to 4 for the BCD data type filter "
         "expression"},
        {"DECIMAL(10,'2')", "Scale argument must be an integer in filter expression"},
        {"FLOAT(10,2.5)", "Scale argument must be an integer in filter expression"},
        {"CHAR(251)",
         "Length argument must be an integer greater than 0 and less than or equal to 250 in "
         "filter expression"},
        {"CHAR(0)",
         "Length argument must be an integer greater than 0 and less than or equal to 250 in "
         "filter expression"},
        {"VARCHAR(x)", "Length argument must be an integer in filter expression"},
        {"BYTES(251)",
         "Length argument must be an integer greater than 0 and less than or equal to 250 in "
         "filter expression"},
        {"BLOB('a',2)",
         "First BLOB type argument must be an integer with the value of 1 in filter expression"},
        {"BLOB(0,'a')", "BLOB type argument must be an integer in filter expression"},
        {"BLOB(0,8)",
         "BLOB type argument must be an integer greater than 0 and less than or equal to 7 in "
         "filter expression"},
        {"BLOB(0,0)",
         "BLOB type argument must be an integer greater than 0 and less than or equal to 7 in "
         "filter expression"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Parsed outside the catch on purpose: these texts are valid syntax, and the refusal must
        // come from the argument check that follows.
        ExpressionPtr cast = ParseCast(c.type);
        expression_testing::RaisedError error =
            CatchEngineError([&] { CheckCastArguments(errFilter, "t", kFilterSourceName, *cast); });
        EXPECT_EQ(error.code, errFilter);
        EXPECT_EQ(error.message, FilterMessage(c.message));
    }
}

// A statement that parses "SELECT <column> )" itself, as the SQL layer does.
class FakeSubQueryOwner : public TSubQueryOwner, public TSubQuerySource {
public:
    // Entered with SELECT as the current token. It steps to the column, notes its text, and steps
    // on to the closing parenthesis, which it leaves for the IN operator to consume. The object
    // plays both roles, so it returns itself as the source of the result.
    TSubQuerySource* ParseSubQuery(TExpressionParser& parser, std::uint8_t) override {
        parser.NextToken();
        column = parser.TokenText();
        parser.NextToken();
        return this;
    }
    // Fixed answers complete the interface; the test looks at parsing alone and evaluates nothing.
    int ResultColumnCount() const override { return 1; }
    bool BindSubQueryColumn(TExpToken&) override { return true; }
    void SetSubQueryFilter(TExpToken&) override {}
    std::int64_t ResultRecordCount() override { return 0; }

    // Keeps the column read by ParseSubQuery, so that the test can tell the owner was really
    // called.
    std::string column;
};

TEST(ExpressionParser, SubSelectIsParsedByTheOwner) {
    // Declared before the parser and the tree, which both point to it, so it is destroyed after
    // them.
    FakeSubQueryOwner owner;
    TExpressionParser parser(&owner);
    parser.SetExpression("x NOT IN (SELECT y) AND z = 1");
    parser.NextToken();
    ExpressionPtr tree = parser.ParseExpression(kAllFlags);
    // Reaching the end shows that the parser picked up after the owner, took the ")" and went on
    // with the AND.
    EXPECT_TRUE(parser.TokenKindIs(tkEnd));
    EXPECT_EQ(PrintTree(tree.get()), "(([x] NOT IN SELECT) AND ([z] = i:1))");
    // A sub-select gets an operator of its own, distinct from NOT IN with a list, so later steps
    // can tell the two apart without looking at the operand.
    EXPECT_EQ(tree->First->Operator, opNotInSubSelect);
    EXPECT_EQ(tree->First->Second->Kind, ekSubSelect);
    // The node refers to the object that the owner returned, not to a copy.
    EXPECT_EQ(tree->First->Second->SubQuery, &owner);
    EXPECT_EQ(owner.column, "y");
}

}  // namespace
}  // namespace koralind::engine
