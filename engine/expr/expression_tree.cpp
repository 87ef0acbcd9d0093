/*
 * Copies, compares, joins, prunes and questions expression trees. Nodes own their operands through
 * First, Second and Third and point back through Parent, which code that moves a node has to set
 * again, since IsNegated climbs by it. Second has two uses, as the right operand and as the link
 * to the next item of a list, so copying and comparing follow it in a loop. The pruning functions
 * take the link itself by reference, because they may free the node behind it, and report that by
 * returning true.
 */
#include "engine/expr/expression_tree.h"

#include "engine/expr/expression_parser.h"
#include "engine/format/field_types.h"

namespace koralind::engine {

namespace {

// Relies on the aggregate operators being numbered without a gap from opSum to opAvg, with no
// other operator between them.
bool IsAggregateOperator(std::uint8_t op) {
    return op >= opSum && op <= opAvg;
}

bool IsNullConstant(const TExpToken* node) {
    return node && node->Kind == ekConstant && node->IsNull;
}

// The operands of node after a change of node: they name it as their parent.
void AdoptOperands(TExpToken& node) {
    for (TExpToken* operand : {node.First, node.Second, node.Third}) {
        if (operand) operand->Parent = &node;
    }
}

// The surviving operand takes the place of node: node keeps its own parent and adopts the
// survivor's operands; the survivor's own node goes back to the pool.
void CollapseInto(TExpToken& node, TExpToken*& slot) {
    TExpToken* survivor = slot;
    // The slot is a link inside node, which Assign is about to overwrite; the survivor stays
    // reachable through the local pointer.
    slot = nullptr;
    TExpToken* const parent = node.Parent;
    node.Assign(*survivor);
    // Assign brought in the survivor's Parent, which is node itself; without the saved value node
    // would be its own parent.
    node.Parent = parent;
    AdoptOperands(node);
    // Gives back the one token and not its operands, which by now belong to node.
    ReleaseExpToken(survivor);
}

// Returns true when node was freed, and false when it still stands, perhaps with new content.
bool RemoveFromBinary(TExpToken*& node) {
    if ((node->Operator == opEqual || node->Operator == opNotEqual) &&
        (IsNullConstant(node->Second) || IsNullConstant(node->First))) {
        FreeExpression(node);
        return true;
    }
    // Both sides are visited before deciding, so that a null comparison on the right is found even
    // when the left one is gone.
    const bool firstRemoved = RemoveNullComparisons(node->First);
    const bool secondRemoved = RemoveNullComparisons(node->Second);
    if (!firstRemoved && !secondRemoved) return false;
    const bool junction = node->Operator == opAnd || node->Operator == opOr;
    if (junction && !(firstRemoved && secondRemoved)) {
        // In (a = NULL) AND b > 1 the left side is gone, and node turns into b > 1. It stays at
        // the same address, so the link from its parent remains valid, and false tells the caller
        // to keep it.
        CollapseInto(*node, firstRemoved ? node->Second : node->First);
        return false;
    }
    // Any other operator cannot stand without both of its operands.
    FreeExpression(node);
    return true;
}

}  // namespace

// Matches without regard to case and answers opNone for other names.
std::uint8_t AggregateOpFromName(std::string_view name) {
    static constexpr struct {
        std::string_view name;
        std::uint8_t op;
    } kAggregates[] = {
        {"SUM", opSum}, {"COUNT", opCount}, {"MIN", opMin}, {"MAX", opMax}, {"AVG", opAvg}};
    for (const auto& aggregate : kAggregates) {
        if (SameKeyword(name, aggregate.name)) return aggregate.op;
    }
    return opNone;
}

// The chain through Second (the items of an IN list, which may be many) is followed in a loop;
// only First and Third are copied recursively. A list of constants, which never changes, is
// shared.
ExpressionPtr CopyExpression(const TExpToken* node) {
    ExpressionPtr head;
    TExpToken* holder = nullptr;
    for (; node != nullptr; node = node->Second) {
        ExpressionPtr copy(NewExpToken().release());
        copy->Assign(*node);
        // The copied links still lead to the source's operands and must go before the recursion
        // fills them with copies.
        copy->First = nullptr;
        copy->Second = nullptr;
        copy->Third = nullptr;
        copy->First = CopyExpression(node->First).release();
        copy->Third = CopyExpression(node->Third).release();
        AdoptOperands(*copy);
        TExpToken* const added = copy.get();
        if (holder == nullptr) {
            head = std::move(copy);
        } else {
            holder->Second = copy.release();
            // The parent of a chained node is the node before it. The head gets no new Parent
            // here; whoever attaches the copy has to set it.
            added->Parent = holder;
        }
        holder = added;
    }
    return head;
}

// For exchanging the operands of a comparison: 5 < x is the same as x > 5. Equality and the
// remaining operators come back unchanged.
std::uint8_t MirroredOperator(std::uint8_t op) {
    switch (op) {
        case opGreater:
            return opLess;
        case opLess:
            return opGreater;
        case opGreaterEqual:
            return opLessEqual;
        case opLessEqual:
            return opGreaterEqual;
        default:
            return op;
    }
}

// The first condition becomes the target itself and must not be null. Later ones join on the
// right, so adding a, b and c gives (a AND b) AND c.
void AndInto(ExpressionPtr& target, ExpressionPtr condition) {
    if (!target) {
        target = std::move(condition);
        target->Parent = nullptr;
        return;
    }
    target.reset(NewBooleanOperator(opAnd, "AND", target.release(), condition.release()).release());
}

bool SameExpression(const TExpToken* a, const TExpToken* b) {
    for (; a != nullptr && b != nullptr; a = a->Second, b = b->Second) {
        if (!SameExpression(a->First, b->First)) return false;
        // Compares the presence of a next link first, so chains of different length are told apart
        // without reading on.
        if ((a->Second == nullptr) != (b->Second == nullptr)) return false;
        if (!SameExpression(a->Third, b->Third) || !SameExpToken(*a, *b)) return false;
    }
    // At least one side is null here, so the two are equal just when both ended together; two null
    // trees count as the same.
    return a == b;
}

bool RemoveNullComparisons(TExpToken*& node) {
    if (node == nullptr) return false;
    switch (node->Kind) {
        case ekUnary:
            // An operator goes with its operand: NOT (a = NULL) disappears as a whole.
            if (!RemoveNullComparisons(node->First)) return false;
            FreeExpression(node);
            return true;
        case ekBinary:
            return RemoveFromBinary(node);
        case ekFunction: {
            if (node->Operator != opIf) return false;
            // The single bars keep all three operands visited, where a double bar would stop at
            // the first removal. Losing one operand removes the whole IF.
            const bool removed = RemoveNullComparisons(node->First) |
                                 RemoveNullComparisons(node->Second) |
                                 RemoveNullComparisons(node->Third);
            if (!removed) return false;
            FreeExpression(node);
            return true;
        }
        default:
            return false;
    }
}

bool IsDisjunction(const TExpToken* node) {
    if (node == nullptr) return false;
    if (node->Kind == ekBinary) return node->Operator == opOr;
    // NOT turns the answer round: NOT (a AND b) counts as a disjunction and NOT (a OR b) does not.
    if (node->Kind == ekUnary && node->Operator == opNot) return !IsDisjunction(node->First);
    return false;
}

// Climbs through binary operators until something else decides. From a = 1 in NOT (a = 1 AND b =
// 2) the way leads over AND to NOT, giving true; a sign or a function on the way gives false.
bool IsNegated(const TExpToken* node) {
    if (node == nullptr) return false;
    if (node->Kind == ekUnary) return node->Operator == opNot;
    if (node->Kind == ekBinary) return IsNegated(node->Parent);
    return false;
}

bool HasColumnReference(const TExpToken* node) {
    if (node == nullptr) return false;
    switch (node->Kind) {
        case ekColumn:
            return true;
        case ekBinary:
            return HasColumnReference(node->First) || HasColumnReference(node->Second);
        case ekFunction:
            if (node->Operator == opIf) {
                return HasColumnReference(node->First) || HasColumnReference(node->Second) ||
                       HasColumnReference(node->Third);
            }
            // For functions other than IF the answer speaks for First alone, as it does for
            // predicates below.
            return HasColumnReference(node->First);
        case ekUnary:
        case ekPredicate:
            return HasColumnReference(node->First);
        default:
            return false;
    }
}

bool HasAggregate(const TExpToken* node) {
    if (node == nullptr) return false;
    switch (node->Kind) {
        case ekBinary:
            return HasAggregate(node->First) || HasAggregate(node->Second);
        case ekFunction:
            // An aggregate settles the question at once, whatever its operand holds.
            if (IsAggregateOperator(node->Operator)) return true;
            if (node->Operator == opIf) {
                return HasAggregate(node->First) || HasAggregate(node->Second) ||
                       HasAggregate(node->Third);
            }
            return HasAggregate(node->First);
        case ekUnary:
        case ekPredicate:
            return HasAggregate(node->First);
        default:
            return false;
    }
}

// The column must be the direct operand: UPPER(a) qualifies and UPPER(a + b) does not.
bool IsUpperOfColumn(const TExpToken* node) {
    return node && node->Kind == ekFunction && node->Operator == opUpper && node->First &&
           node->First->Kind == ekColumn;
}

}  // namespace koralind::engine
