/*
 * Tests the helpers that work on parsed expression trees: removing comparisons with NULL, copying,
 * comparing, and answering questions about a node. Trees come from ParseText or CheckText, pass
 * through the helper, and are judged by their PrintTree text, by pointer identity or by a Boolean
 * answer. Nodes link down through First, Second and Third and back up through Parent, so the tests
 * that rebuild a tree check the Parent links too. The items of an IN list hang from one another
 * through Second, which makes a long list a deep chain.
 */
#include "engine/expr/expression_tree.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "engine/format/field_types.h"
#include "tests/engine/expr/expression_test_support.h"

namespace koralind::engine {
namespace {

using namespace expression_testing;

// Questions parses with these in place of the default filter flags, because its table holds
// aggregate calls such as SUM(x) and COUNT(*).
constexpr std::uint8_t kTreeSqlFlags =
    pfAggregates | pfAllColumns | pfExtendedPredicates | pfParameters | pfSubSelects;

// Compares the Parent of every operand below node with the node that holds it; the Parent of node
// itself is left to the caller. It recurses one level per link, list items included, so it does
// not suit the long list built further down.
void ExpectTreeOwnParents(const TExpToken* node) {
    for (const TExpToken* operand : {node->First, node->Second, node->Third}) {
        if (operand == nullptr) continue;
        EXPECT_EQ(operand->Parent, node) << PrintTree(operand);
        ExpectTreeOwnParents(operand);
    }
}

// The function answers true when nothing of the tree is left, and then sets the caller's pointer
// to null. A NULL inside an IN list is no comparison and stays.
TEST(ExpressionTree, RemoveNullComparisons) {
    const struct {
        const char* text;
        bool removed;
        const char* remaining;
    } cases[] = {
        {"(Amount = NULL) AND (Name = 'b')", false, "([Name] = s'b')"},
        {"(Name = 'b') OR (Amount IS NULL)", false, "([Name] = s'b')"},
        {"(Amount = NULL) OR (Name <> NULL)", true, "nil"},
        {"NOT (Amount = NULL)", true, "nil"},
        {"NOT (Amount = 1)", false, "(NOT ([Amount] = i:1))"},
        {"Amount = NULL AND (Name = 'b' OR Code = NULL) AND Flag = TRUE", false,
         "(([Name] = s'b') AND ([Flag] = b:1))"},
        // Only AND and OR collapse to their surviving operand; anything else that loses one goes.
        {"IF(Amount = NULL THEN 1 ELSE 2) > 0", true, "nil"},
        {"IF(Amount = NULL THEN 1 ELSE 2) > 0 AND Flag = TRUE", false, "([Flag] = b:1)"},
        {"Amount IN (1, NULL)", false, "([Amount] IN (i:1, NULL))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The pointer is passed by reference and may become null, so the tree is released from its
        // owner here and the test must free it itself.
        TExpToken* tree = ParseText(c.text).release();
        // When an AND collapses to one operand, the printed root is that operand but its address
        // must still be that of the old AND node. For the first case the nodes for Name and 'b'
        // must therefore name this root as their Parent.
        TExpToken* const root = tree;
        EXPECT_EQ(RemoveNullComparisons(tree), c.removed);
        EXPECT_EQ(PrintTree(tree), c.remaining);
        if (tree != nullptr) {
            EXPECT_EQ(tree, root);  // the caller's reference stays valid
            EXPECT_EQ(tree->Parent, nullptr);
            ExpectTreeOwnParents(tree);
        }
        FreeExpression(tree);
    }
}

TEST(ExpressionTree, CopySharesNothingAndOutlivesTheSource) {
    ExpressionPtr source = CheckText("Amount IN (1, 2) AND UPPER(Name) LIKE 'A%' OR NOT Flag");
    const std::string printed = PrintTree(source.get());
    ExpressionPtr copy = CopyExpression(source.get());
    ExpectTreeOwnParents(copy.get());
    EXPECT_TRUE(SameExpression(source.get(), copy.get()));
    // The comparison above needs both trees alive; the source goes away only now, so that the
    // print below would show any text or node the copy still borrowed.
    source.reset();
    EXPECT_EQ(PrintTree(copy.get()), printed);
    EXPECT_EQ(CopyExpression(nullptr), nullptr);
}

// Runs action on a thread whose stack is far too small to follow a long list one item per
// level.
void RunOnASmallStack(void (*action)()) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 262,144 bytes for a list of 20,000 items leaves about 13 bytes per item, less than any call
    // frame, so a helper that recursed along the list would overflow the stack.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* run) -> void* {
                      // A thread start routine receives only a void pointer, so the action travels
                      // as a plain function pointer. This is why the lambda handed in must capture
                      // nothing.
                      reinterpret_cast<void (*)()>(run)();
                      return nullptr;
                  },
                  reinterpret_cast<void*>(action)),
              0);
    // Waiting here keeps the action inside the life of the calling test, so its expectations are
    // recorded there.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(ExpressionTree, LongListsAreCopiedAndComparedInALoop) {
    // A copy takes its source's buffer size: a pooled node grown large by an earlier test would
    // make every copy of the chain as large.
    ClearExpTokenStack();
    RunOnASmallStack([] {
        ExpressionPtr list = ParseText("x IN (y)");
        TExpToken* last = list->Second;
        // The list starts with one item and gains 19,999 more. The last item has no Second yet
        // when it is copied, so each step copies a single node and not the chain so far.
        for (int i = 1; i < 20'000; ++i) {
            last->Second = CopyExpression(last).release();
            // The copy is linked by hand, so its Parent has to be set by hand as well.
            last->Second->Parent = last;
            last = last->Second;
        }
        ExpressionPtr copy = CopyExpression(list.get());
        EXPECT_TRUE(SameExpression(list.get(), copy.get()));
        EXPECT_EQ(copy->Second->Parent, copy.get());
        EXPECT_EQ(copy->Second->Second->Parent, copy->Second);
        // The source now has 20,001 items against 20,000 in the copy. They differ only at the very
        // end, and the comparison is made both ways because the shorter list may stand on either
        // side.
        last->Second = CopyExpression(last).release();
        last->Second->Parent = last;
        EXPECT_FALSE(SameExpression(list.get(), copy.get()));
        EXPECT_FALSE(SameExpression(copy.get(), list.get()));
    });
}

TEST(ExpressionTree, SameExpression) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"t.Name = 1", "T.NAME = 1", true},
        {"Name = 1", "Name = 2", false},
        {"Name = 'a'", "Name = ''", false},
        {"a + b", "a - b", false},
        {"IF(a THEN 1 ELSE 2)", "IF(a THEN 1 ELSE 3)", false},
        {"x IN (1, 2)", "x IN (1, 2, 3)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Both sides are only parsed, not checked against a table, so names are compared as
        // written, without regard to case.
        ExpressionPtr a = ParseText(c.a);
        ExpressionPtr b = ParseText(c.b);
        EXPECT_EQ(SameExpression(a.get(), b.get()), c.same);
    }
    EXPECT_TRUE(SameExpression(nullptr, nullptr));
    ExpressionPtr one = ParseText("a");
    EXPECT_FALSE(SameExpression(one.get(), nullptr));
}

// A negated AND counts as a disjunction, since NOT (a AND b) means NOT a OR NOT b, while a negated
// OR does not. COUNT(*) counts as a column reference although it names no column, and UPPER
// qualifies only when its operand is the column itself.
TEST(ExpressionTree, Questions) {
    const struct {
        const char* text;
        bool disjunction;
        bool column;
        bool aggregate;
        bool upperOfColumn;
    } cases[] = {
        {"a OR b", true, true, false, false},
        {"NOT (a OR b)", false, true, false, false},
        {"NOT (a AND b)", true, true, false, false},
        {"a AND b", false, true, false, false},
        {"1 + 2", false, false, false, false},
        {"UPPER(Name)", false, true, false, true},
        {"UPPER(Name || 'a')", false, true, false, false},
        {"IF(TRUE THEN 1 ELSE Amount)", false, true, false, false},
        {"Amount IN (1, 2)", false, true, false, false},
        {"'x' IN ('x')", false, false, false, false},
        {"SUM(x) + 1", false, true, true, false},
        {"-MAX(x)", false, true, true, false},
        {"IF(TRUE THEN 1 ELSE COUNT(*))", false, true, true, false},
        {"CAST(AVG(x) AS INTEGER)", false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpressionPtr tree = ParseText(c.text, kTreeSqlFlags, errSql);
        EXPECT_EQ(IsDisjunction(tree.get()), c.disjunction);
        EXPECT_EQ(HasColumnReference(tree.get()), c.column);
        EXPECT_EQ(HasAggregate(tree.get()), c.aggregate);
        EXPECT_EQ(IsUpperOfColumn(tree.get()), c.upperOfColumn);
    }
}

TEST(ExpressionTree, IsNegatedLooksUpThroughBinaryNodes) {
    ExpressionPtr tree = ParseText("NOT (a = 1 AND b = 2) OR c = 3");
    // The tree is OR with NOT as First and c = 3 as Second; the AND lies under the NOT.
    const TExpToken* notNode = tree->First;
    const TExpToken* andNode = notNode->First;
    EXPECT_TRUE(IsNegated(notNode));
    EXPECT_TRUE(IsNegated(andNode));
    // The comparison a = 1 is two levels below the NOT, so the answer depends on following Parent
    // through the AND.
    EXPECT_TRUE(IsNegated(andNode->First));
    EXPECT_FALSE(IsNegated(tree->Second));
    EXPECT_FALSE(IsNegated(andNode->First->First));  // a column
    EXPECT_FALSE(IsNegated(nullptr));
}

TEST(ExpressionTree, AggregateOpFromName) {
    EXPECT_EQ(AggregateOpFromName("sum"), opSum);
    EXPECT_EQ(AggregateOpFromName("Count"), opCount);
    EXPECT_EQ(AggregateOpFromName("MIN"), opMin);
    EXPECT_EQ(AggregateOpFromName("max"), opMax);
    EXPECT_EQ(AggregateOpFromName("avg"), opAvg);
    // An unknown or empty name gives opNone and raises nothing, so a caller has to test for it.
    EXPECT_EQ(AggregateOpFromName("total"), opNone);
    EXPECT_EQ(AggregateOpFromName(""), opNone);
}

}  // namespace
}  // namespace koralind::engine
