/*
 * Checks PrepareExpression in two ways. The first compares the printed shape of prepared trees
 * with expected text, under both comparison flags. The second evaluates the checked tree and its
 * prepared copy over the same rows and requires the same printed answer, so it proves agreement
 * between the two forms and not that either answer is right. Expressions come in as text through
 * CheckText, which parses them and resolves their columns, and must go through it before they are
 * prepared. Rows are maps from column name to cell, and a column left out of a row reads as NULL.
 */
#include "engine/expr/expression_prepare.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/expr/expression_tree.h"
#include "engine/format/field_types.h"
#include "tests/engine/expr/expression_test_support.h"

namespace koralind::engine {
namespace {

using namespace expression_testing;

// The flags come last and default to false, so a row of the table spells them out only where the
// case depends on one. The order matters: {text, prepared, false, true} turns on noPartialCompare
// alone.
struct PrepareCase {
    const char* text;
    const char* prepared;
    bool caseInsensitive = false;
    bool noPartialCompare = false;
};

ExpressionPtr Prepared(const ExpressionPtr& tree, bool caseInsensitive = false,
                       bool noPartialCompare = false) {
    return PrepareExpression(*tree, &StandardTable(), 0, 0, caseInsensitive, noPartialCompare);
}

TEST(ExpressionPrepare, PreparedTrees) {
    // In the expected text a "~" marks a string comparison node, followed by its prefix length if
    // that is not zero and by "ci" if it ignores case. So 'ab*' and LIKE 'ab%' both become prefix2
    // with the wildcard cut from the constant, while a lone '*' or '%' leaves no prefix to compare
    // and keeps its text. A LIKE prefix stays without "ci" even when caseInsensitive is set.
    const PrepareCase cases[] = {
        {"Name = 'abc'", "([Name] =~ci s'abc')", true},
        {"Name = 'abc'", "([Name] = s'abc')"},
        {"Name = 'ab*'", "([Name] =~prefix2 s'ab')"},
        {"Name <> 'ab*'", "([Name] <>~prefix2 s'ab')"},
        {"Name = 'ab*'", "([Name] =~ s'ab*')", false, true},
        {"Name = 'ab*'", "([Name] =~prefix2ci s'ab')", true},
        {"Name = '*'", "([Name] =~ s'*')"},
        {"Name < 'ab*'", "([Name] < s'ab*')"},
        {"Name LIKE 'ab%'", "([Name] =~prefix2 s'ab')"},
        {"Name LIKE 'ab%'", "([Name] =~prefix2 s'ab')", true},
        {"Name NOT LIKE 'ab%'", "([Name] <>~prefix2 s'ab')"},
        {"Name LIKE 'a%b%'", "([Name] LIKE s'a%b%')"},
        {"Name LIKE 'a_%'", "([Name] LIKE s'a_%')"},
        {"Name LIKE '%'", "([Name] LIKE s'%')"},
        {"Name LIKE '%a'", "([Name] LIKE s'%a')"},
        // Constants take the column's type where that loses nothing.
        {"Amount = 2.0", "([Amount] = i:2)"},
        {"Amount = 2.7", "([Amount] = f:2.7)"},
        {"Amount > -2", "([Amount] > i:-2)"},
        {"F = 2", "([F] = f:2)"},
        {"B = 1", "([B] = bcd:1002)"},
        {"B = 1.005", "([B] = f:1.005)"},
        {"Small = 70000", "([Small] = i:70000)"},
        {"W = -1", "([W] = i:-1)"},
        {"Amount IN (1, 2.5, -3)", "([Amount] IN (i:1, f:2.5, i:-3))"},
        {"D BETWEEN '2001-01-01' AND '2001-12-31'", "([D] BETWEEN d:730486 AND d:730850)"},
        {"F BETWEEN 1 AND 2", "([F] BETWEEN f:1 AND f:2)"},
        {"Amount + 1 > 2 AND NOT Flag", "((([Amount] + i:1) > i:2) AND (NOT ([Flag] = b:1)))"},
        {"SUBSTRING(Name FROM 2 FOR 3) = 'bc'", "(SUBSTRING([Name], i:2, i:3) = s'bc')"},
        {"CAST(Name AS DECIMAL(10,2)) = 1", "(CAST([Name], i:10, i:2 AS t8) = bcd:1002)"},
        {"IF(Flag THEN 1 ELSE 2) = 1", "(IF([Flag], i:1, i:2) = i:1)"},
    };
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionPtr tree = CheckText(c.text);
        // Printed before preparing, so that the last check can tell whether PrepareExpression
        // wrote into its argument.
        const std::string before = PrintTree(tree.get());
        ExpressionPtr prepared = Prepared(tree, c.caseInsensitive, c.noPartialCompare);
        EXPECT_EQ(PrintTree(prepared.get()), c.prepared);
        EXPECT_EQ(PrintTree(tree.get()), before);  // the source tree is left as it was
    }
}

// Walks down all three operand links. Since list items and the bounds of a BETWEEN hang on Second
// links, the parent expected of a later item is the item before it, not the predicate. The parent
// of the node first passed in is not looked at.
void ExpectOwnParents(const TExpToken* node) {
    for (const TExpToken* operand : {node->First, node->Second, node->Third}) {
        if (operand == nullptr) continue;
        EXPECT_EQ(operand->Parent, node) << PrintTree(operand);
        ExpectOwnParents(operand);
    }
}

TEST(ExpressionPrepare, PreparedTreeNamesItsOwnParentsAndOutlivesTheSource) {
    ExpressionPtr tree =
        CheckText("Name LIKE 'a%' AND Amount IN (1, 2) AND UPPER(Code) = 'X' OR Flag");
    ExpressionPtr prepared = Prepared(tree);
    ExpectOwnParents(prepared.get());
    // Freeing the source first means that a prepared node still pointing into it would be left
    // dangling when the tree is evaluated below.
    tree.reset();
    // Flag is missing and so NULL, which leaves the answer to the AND chain: 'abc' starts with
    // 'a', 2 is in the list and UPPER turns 'x' into 'X'. True OR NULL is true, hence b:1.
    const FakeRow row = {{"Name", Text("abc")}, {"Amount", Int(2)}, {"Code", Text("x")}};
    EXPECT_EQ(PrintValue(*EvaluateExpression(*prepared, &row, &StandardTable(), 0, 0)), "b:1");
}

std::string EvaluateTree(const TExpToken& tree, const FakeRow& row) {
    return PrintValue(*EvaluateExpression(tree, &row, &StandardTable(), 0, 0));
}

// Each expression against each row, prepared and as checked: the answers must agree.
void ExpectSameAnswers(const std::vector<std::string>& expressions,
                       const std::vector<FakeRow>& rows) {
    for (const std::string& text : expressions) {
        ExpressionPtr tree = CheckText(text);
        ExpressionPtr prepared = Prepared(tree);
        // Both trees are run again for each row, so one prepared tree has to serve many rows
        // without carrying anything over. The printed answers include the type, so a result of
        // equal value but another type also fails.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::string(text) + " row " + std::to_string(i));
            EXPECT_EQ(EvaluateTree(*prepared, rows[i]), EvaluateTree(*tree, rows[i]));
        }
    }
}

TEST(ExpressionPrepare, PreparedAndUnpreparedTreesAgreeOverWords) {
    std::vector<FakeRow> rows = {{}};  // Name NULL
    for (const char* word :
         {"abc", "ab", "a", "Abc", "ABC", "xyz", "", "a%b", "ab_", "h\xC3\xA9llo", "abcdefghij"}) {
        // The same word goes into a string column and a blob column, so that the Memo expressions
        // meet the same data as the Name ones.
        rows.push_back({{"Name", Text(word)}, {"Memo", Text(word)}});
    }
    ExpectSameAnswers({"Name LIKE 'ab%'",
                       "Name NOT LIKE 'ab%'",
                       "Name LIKE 'a%'",
                       "Name LIKE 'h\xC3\xA9%'",
                       "Name LIKE 'a%b%'",
                       "Name LIKE '%'",
                       "Name LIKE 'a_c'",
                       "Memo LIKE 'ab%'",
                       "Name NOT LIKE 'x%'",
                       "Name = 'abc'",
                       "Name <> 'ab'",
                       "Name = ''",
                       "Name IS NULL",
                       "Name IN ('ab', 'xyz')",
                       "Name NOT IN ('abc')",
                       "Name IN ('xyz', 'Abc', #97, 'h\xC3\xA9llo', '', 'abc')",
                       "Name NOT IN ('ABC', NULL, 'a%b')",
                       "Memo IN ('ab', 'abcdefghij')",
                       "UPPER(Name) = 'ABC'",
                       "Name BETWEEN 'a' AND 'ab'",
                       "SUBSTRING(Name FROM 2) = 'bc'",
                       "Name || 'x' = 'abx'",
                       "Name > 'ab' AND Name < 'b'"},
                      rows);
}

TEST(ExpressionPrepare, PreparedAndUnpreparedTreesAgreeOverValues) {
    std::vector<FakeRow> rows = {{}};  // every column NULL
    // The largest 32-bit value is there for the edges: cast down it becomes -1 in Small and 65535
    // in W, and halved it is 1073741823.5 in F, which the F NOT IN list names. -3 becomes 65533 in
    // W.
    for (std::int32_t value : {-3, 0, 1, 2, 3, 5, 2147483647}) {
        // B is built from the absolute value, then negated, because the trailing 2 must keep the
        // sign of the whole number: -3 gives -3002, where -3 * 1000 + 2 would give -2998. Widening
        // to 64 bits first keeps the largest value from overflowing. Day 730545 is 2001-03-01, so
        // value 2 falls on 2001-03-03, and the remainder by 1000 holds the dates near the literals
        // used below.
        rows.push_back({{"Amount", Int(value)},
                        {"Small", Small(static_cast<std::int16_t>(value))},
                        {"W", Word(static_cast<std::uint16_t>(value))},
                        {"F", Float(value / 2.0)},
                        {"B", Bcd(value < 0 ? -(-std::int64_t{value} * 1000 + 2)
                                            : std::int64_t{value} * 1000 + 2)},  // value.00
                        {"D", Date(730545 + value % 1000)},
                        {"TS", Stamp((730545.0 + value % 1000) * kMillisecondsPerDay)}});
    }
    // Many constants here cannot take the column's type without changing value, such as 2.5 for
    // Amount, 70000 for Small or -1 for W. Converting them anyway would alter the answer: -1
    // forced into a 16-bit word would match the row holding 65535.
    ExpectSameAnswers({"Amount = 2.7",
                       "Amount = 2",
                       "Amount <> 2.0",
                       "Amount < 2.5",
                       "Amount >= 2.5",
                       "Amount > -2.5",
                       "Amount IN (1, 2.5, 3)",
                       "Amount NOT IN (1, 2.5)",
                       "Amount IN (2147483647, -3, 2.0, +5, NULL)",
                       "Amount NOT IN (0, NULL)",
                       "Small IN (70000, -3, 1.0)",
                       "W IN (-1, 65535, 3)",
                       "F IN (1, 0.5, -1.5, 2.5e0)",
                       "F NOT IN (0, 1073741823.5)",
                       "B IN (1, 2, 2.5, 3.0, -3)",
                       "Amount BETWEEN 1.5 AND 3",
                       "Amount NOT BETWEEN 1.5 AND 3",
                       "Small = 70000",
                       "Small < 70000",
                       "W = -1",
                       "W > -1",
                       "W <= 65535.5",
                       "F = 1",
                       "F < 1.25",
                       "B = 2",
                       "B < 2.005",
                       "B IN (0.5, 2.5)",
                       "B BETWEEN 1 AND 3.0001",
                       "D = '2001-03-03'",
                       "D > '2001-03-01'",
                       "TS = '2001-03-01'",
                       "D IN ('2001-03-01', '2001-03-06')",
                       "D NOT IN ('2001-03-03', NULL, '2001-03-01')",
                       "D IN ('2001-03-03', -CURRENT_DATE, '2001-03-06')",
                       "TS IN ('2001-03-01', '2001-03-04', '2001-03-05')",
                       "Amount IS NULL",
                       "Amount = NULL",
                       "Amount + 1 = 3"},
                      rows);
}

// A long list, its items out of order and repeated, finds in its prepared form (sorted once)
// what comparing the value with each item finds.
TEST(ExpressionPrepare, ALongListFindsWhatEachItemWould) {
    std::string integers = "Amount IN (";
    std::string floats = "F NOT IN (";
    for (int i = 0; i < 3'000; ++i) {
        // 7919 and 3000 share no factor, so i runs through each item from -1000 to 1999 once, in
        // scattered order: i = 0 gives -1000, i = 1 gives 919 and i = 2 gives -162.
        const int item = (i * 7919) % 3'000 - 1'000;
        // Every tenth item gets a fraction, which mixes floats into the integer list and leaves
        // those whole numbers out of it. Appending ".5" to a negative item moves it away from
        // zero, so -1000 becomes -1000.5.
        integers += std::to_string(item) + (i % 10 == 0 ? ".5, " : ", ");
        floats += std::to_string(item) + ".5, ";
    }
    std::vector<FakeRow> rows = {{}};
    // The values start below the smallest item and end above the largest, so lookups past both
    // ends of the list are covered too.
    for (std::int32_t value = -1'010; value <= 2'010; value += 7)
        rows.push_back({{"Amount", Int(value)}, {"F", Float(value + 0.5)}});
    ExpectSameAnswers({integers + "NULL)", floats + "7)"}, rows);
}

}  // namespace
}  // namespace koralind::engine
