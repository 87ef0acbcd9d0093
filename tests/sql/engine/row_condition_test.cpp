// A row condition tested row after row answers as evaluating its whole tree answers for each
// row: the nodes it reuses carry nothing over from one row to the next (a NULL after a value, a
// short text after a long one), and the evaluator's own quirks hold (NULL equals NULL, a NULL
// orders as zero, AND and OR decide on their right operand first).

#include "sql/engine/row_condition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor/filter_columns.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_prepare.h"
#include "engine/expr/expression_tree.h"
#include "tests/engine/expr/expression_test_support.h"

namespace koralind::sql {
namespace {

using namespace engine;
using namespace engine::expression_testing;

// The rows each condition is tested on, in this order: values, NULLs and texts of different
// lengths follow each other.
std::vector<FakeRow> Rows() {
    return {
        {{"Name", Text("abcdefghij")},
         {"Amount", Int(5)},
         {"Small", Small(-3)},
         {"F", Float(2.5)},
         {"D", Date(730545)},
         {"Flag", Bool(true)},
         {"Memo", Text("long memo")}},
        {},
        {{"Name", Text("ab")}, {"Amount", Int(0)}, {"F", Float(-1)}, {"Memo", Text("m")}},
        {{"Name", Text("Ab")}, {"Amount", Int(-7)}, {"Small", Small(5)}, {"Flag", Bool(false)}},
        {},
        {{"Name", Text("abc")}, {"Amount", Int(5)}, {"Code", Text("abc")}, {"D", Date(1)}},
    };
}

TEST(RowCondition, AnswersAsTheEvaluatorForEveryRowInTurn) {
    const char* conditions[] = {
        "Amount = 5",
        "Amount <> 5",
        "Amount < 1",  // a NULL orders as zero
        "Amount >= 0",
        "5 > Amount",
        "Amount = Small",
        "Small <= F",
        "F > 0.5",
        "D < '2001-03-01'",
        "Name = 'ab'",
        "Name = 'ab*'",  // prefix, as the prepared tree has it
        "Name <> 'ab*'",
        "Name > 'ab'",
        "Name = Code",
        "Memo = 'm'",  // a BLOB column
        "Flag = TRUE",
        "NOT (Amount = 5)",
        "Amount = 5 AND Name = 'abc'",
        "Amount = 5 OR Name = 'ab'",
        "NOT (Amount < 1 OR F > 0.5) AND Small <> 5",
        "Amount + 1 = 6",                       // an evaluated operand
        "Amount IN (5, 0) AND Name LIKE 'a%'",  // parts evaluated whole
        "Amount BETWEEN -7 AND 0 OR UPPER(Name) = 'AB'",
        "Flag",
    };
    const std::vector<FakeRow> rows = Rows();
    for (const char* text : conditions) {
        for (const bool prepared : {false, true}) {
            ExpressionPtr checked = CheckText(text);
            ExpressionPtr tree =
                prepared ? PrepareExpression(*checked, &StandardTable(), 0, 0, false, false)
                         : std::move(checked);
            // The reference evaluates a copy: the condition owns the tree it is given.
            ExpressionPtr reference = CopyExpression(tree.get());
            TRowCondition condition;
            condition.And(std::move(tree));
            for (std::size_t at = 0; at < rows.size(); ++at) {
                const bool expected = ConditionHolds(
                    *EvaluateExpression(*reference, &rows[at], &StandardTable(), 0, 0));
                EXPECT_EQ(condition.Holds(&rows[at], StandardTable(), 0, 0), expected)
                    << text << (prepared ? " (prepared)" : "") << ", row " << at;
            }
        }
    }
}

}  // namespace
}  // namespace koralind::sql
