// The "?" parameters of a statement in the order of its text. Values are bound by position and
// the query component numbers its parameters in text order, so a "?" inside a sub-select must
// take its place where the sub-select stands, not after every parameter of the outer query.

#include <vector>

#include "engine/expr/exp_token.h"
#include "sql/engine/data_query.h"

namespace koralind::sql {

using namespace engine;

namespace {

// The functions whose operands are kept in another order than they are written: REPLACE
// (search WITH replacement IN x), POS and OCCURS (search IN x) and TRIM (... c FROM x) hold x
// as their first operand and the parts written before it as the second.
bool WrittenSecondFirst(const TExpToken& node) {
    if (node.Kind != ekFunction) return false;
    switch (node.Operator) {
        case opReplace:
        case opPos:
        case opOccurs:
        case opTrimLeading:
        case opTrimTrailing:
        case opTrimBoth:
            return true;
        default:
            return false;
    }
}

// Walks a tree in the order its parts are written without recursion (a long chain of one
// operator makes a deep tree), handing each node to visit.
template <class Visit>
void WalkInTextOrder(const TExpToken* root, Visit visit) {
    std::vector<const TExpToken*> pending;
    if (root != nullptr) pending.push_back(root);
    while (!pending.empty()) {
        const TExpToken* node = pending.back();
        pending.pop_back();
        visit(*node);
        // Pushed in reverse: the part written first is taken next.
        const TExpToken* parts[3] = {node->First, node->Second, node->Third};
        if (WrittenSecondFirst(*node)) std::swap(parts[0], parts[1]);
        for (int i = 2; i >= 0; --i) {
            if (parts[i] != nullptr) pending.push_back(parts[i]);
        }
    }
}

void RegisterTree(const TExpToken* tree, std::vector<TExpToken*>& list) {
    WalkInTextOrder(tree, [&](const TExpToken& node) {
        if (node.Kind == ekConstant && node.IsParameter) {
            list.push_back(const_cast<TExpToken*>(&node));
        } else if (node.Kind == ekSubSelect && node.SubQuery != nullptr) {
            static_cast<const TDataQuery*>(node.SubQuery)->RegisterParameters(list);
        }
    });
}

}  // namespace

void TDataQuery::RegisterParameters(std::vector<TExpToken*>& list) const {
    switch (Kind) {
        case qkSelect:
            RegisterTree(Condition.get(), list);
            RegisterTree(Having.get(), list);
            break;
        case qkInsert:
        case qkUpdate:
            for (const auto& value : UpdateValues) RegisterTree(value->Expression.get(), list);
            if (InsertSelect != nullptr) InsertSelect->RegisterParameters(list);
            RegisterTree(Condition.get(), list);
            break;
        case qkDelete:
            RegisterTree(Condition.get(), list);
            break;
        default:
            break;
    }
}

}  // namespace koralind::sql
