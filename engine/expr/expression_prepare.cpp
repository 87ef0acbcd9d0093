/*
 * Turns a checked expression tree into the tree that rows are tested against, doing the work on
 * constants ahead of time. PrepareExpression sets up one Preparer, whose Prepare copies a node,
 * empties the copy's operand links and fills them again by recursion, choosing the route by Kind.
 * AttachPrepared hangs the new operands on their parent and keeps the Parent links right.
 * PrepareValue decides whether a compared constant or a list item takes the type of the operand it
 * meets. Lengths and types are read from the source node, so changes made to the copy do not
 * disturb them.
 */
#include "engine/expr/expression_prepare.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/expr/builtin_functions.h"
#include "engine/expr/constant_list.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"

namespace koralind::engine {

namespace {

// Ownership passes from the smart pointer to the raw link in the tree, so the slot must be empty
// beforehand: an operand already there would be lost. A null child just leaves the slot null.
void AttachPrepared(TExpToken& parent, TExpToken*& slot, ExpressionPtr child) {
    slot = child.release();
    if (slot) slot->Parent = &parent;
}

// Accepts a literal or a literal under one sign: 5 and -5 qualify, while 2 + 3 and -(-5) do not
// and are prepared as ordinary operands.
bool IsConstantOperand(const TExpToken* node) {
    if (node == nullptr) return false;
    if (node->Kind == ekConstant) return true;
    return node->Kind == ekUnary && (node->Operator == opNegate || node->Operator == opPlusSign) &&
           node->First && node->First->Kind == ekConstant;
}

// A LIKE pattern that is a plain prefix: one "%", at its end, no "_", and something before it.
bool IsPrefixPattern(std::string_view pattern) {
    // The size test comes first because back() needs a character to read; it also refuses a lone
    // "%". "ab%" passes, "a%b%" fails on the count and "a_%" on the underscore.
    return pattern.size() > 1 && pattern.back() == '%' &&
           std::count(pattern.begin(), pattern.end(), '%') == 1 &&
           pattern.find('_') == std::string_view::npos;
}

// Drops the final character (a "*" or "%") of a prepared string constant.
void DropLastCharacter(TExpToken& constant, std::int32_t length) {
    // The kept text is copied out before SetString, so the new value does not depend on storage
    // that the token is about to replace. The length must be at least 1, or the subtraction wraps
    // around.
    const std::string kept(constant.String().substr(0, static_cast<std::size_t>(length - 1)));
    constant.SetString(kept);
    // Size gets the length from before the cut, and gets it after SetString so that this value is
    // the one that stays: "ab*" leaves the text "ab" with Size 3.
    constant.Size = length;
}

// Carries the settings of one PrepareExpression call through the recursion. It holds no state
// about the nodes, so the order in which branches are prepared does not matter.
class Preparer {
public:
    Preparer(TColumnSource* source, std::uint16_t language, std::uint16_t sort,
             bool caseInsensitive, bool noPartialCompare)
        : source_(source),
          language_(language),
          sort_(sort),
          caseInsensitive_(caseInsensitive),
          noPartialCompare_(noPartialCompare) {}

    ExpressionPtr Prepare(const TExpToken& node) {
        ExpressionPtr prepared(NewExpToken().release());
        prepared->Assign(node);
        // Assign has taken over the operand links of the source. They are cleared before anything
        // else can happen, since a copy that kept them would share operands with the source tree
        // and both would release them.
        prepared->First = nullptr;
        prepared->Second = nullptr;
        prepared->Third = nullptr;
        switch (node.Kind) {
            case ekUnary:
                AttachPrepared(*prepared, prepared->First, Prepare(*node.First));
                break;
            case ekBinary:
                // Looks at the right operand alone: x = 5 takes the constant route, while 5 = x
                // goes through PrepareBoth and its constant keeps its own type.
                if (IsComparisonOperator(node.Operator) && IsConstantOperand(node.Second)) {
                    PrepareComparisonWithConstant(node, *prepared);
                } else {
                    PrepareBoth(node, *prepared);
                }
                break;
            case ekStringComparison:
                PrepareBoth(node, *prepared);
                break;
            case ekFunction:
                PrepareFunction(node, *prepared);
                break;
            case ekPredicate:
                PreparePredicate(node, *prepared);
                break;
            // Leaves such as columns and constants are complete after Assign and have no operands
            // to rebuild.
            default:
                break;
        }
        return prepared;
    }

private:
    ExpressionPtr PrepareOrNil(const TExpToken* node) { return node ? Prepare(*node) : nullptr; }

    void PrepareBoth(const TExpToken& node, TExpToken& prepared) {
        AttachPrepared(prepared, prepared.First, PrepareOrNil(node.First));
        AttachPrepared(prepared, prepared.Second, PrepareOrNil(node.Second));
    }

    // The constant evaluated once and given the type of the value it meets, when the conversion
    // loses nothing: an integer column compared with 2.7 must not match 2, so a constant that
    // does not convert exactly keeps its own type and compares by its own value.
    ExpressionPtr PrepareConstant(const TExpToken& target, const TExpToken& expression) {
        // The sign is worked out here too, so -5 reaches PrepareValue as a single value and not as
        // an operator over 5.
        return PrepareValue(target,
                            EvaluateExpression(expression, nullptr, source_, language_, sort_));
    }

    // Takes ownership of the value and hands back either it or its converted copy. Nulls, strings
    // and values already of the target type return untouched.
    ExpressionPtr PrepareValue(const TExpToken& target, ExpTokenPtr value) {
        if (value->IsNull || value->Type == fldString || value->Type == target.Type) {
            return ExpressionPtr(value.release());
        }
        // The conversion works on a copy because the original is needed twice more: to check the
        // result, and to be returned when the conversion fails or is inexact.
        ExpTokenPtr converted = NewExpToken();
        converted->Assign(*value);
        if (!ConvertNumericValue(*converted, converted->Type, target)) {
            return ExpressionPtr(value.release());
        }
        ExpTokenPtr same = NewExpToken();
        same->Type = fldBoolean;
        // Comparing the two values shows whether something was lost. Against an integer target 2.0
        // becomes 2, which is equal, so the 2 is returned; 2.5 cannot equal a whole number, so 2.5
        // is returned. The pointer that is not released frees its token on return.
        EvaluateBinary(opEqual, *value, *converted, language_, sort_, *same);
        return ExpressionPtr(same->Read<std::int16_t>() != 0 ? converted.release()
                                                             : value.release());
    }

    void PrepareComparisonWithConstant(const TExpToken& node, TExpToken& prepared) {
        const TExpToken& constant = *node.Second;
        const bool equality = node.Operator == opEqual || node.Operator == opNotEqual;
        // The star and the case option matter for = and <> with a string literal; x > 'ab*' falls
        // through to the ordinary route below and keeps its star.
        if (equality && constant.Kind == ekConstant && constant.Type == fldString) {
            const std::string_view text = constant.String();
            const bool star = !text.empty() && text.back() == '*';
            if (star || caseInsensitive_) {
                prepared.Kind = ekStringComparison;
                prepared.CaseInsensitive = caseInsensitive_;
                const auto length = static_cast<std::int32_t>(text.size());
                // 'ab*' has length 3 and gives a prefix of 2. With noPartialCompare_ the star is
                // ordinary text and the prefix is 0. A lone '*' also gives 0, so it stays in the
                // constant.
                prepared.PrefixLength = star && !noPartialCompare_ ? length - 1 : 0;
                // Has to come before the cut, because prepared.Second is null until the operands
                // are attached.
                PrepareBoth(node, prepared);
                if (prepared.PrefixLength > 0) DropLastCharacter(*prepared.Second, length);
                return;
            }
        }
        AttachPrepared(prepared, prepared.First, Prepare(*node.First));
        AttachPrepared(prepared, prepared.Second, PrepareConstant(*node.First, constant));
    }

    // The operand and, where the second operand links an argument of its own (FOR, the
    // replacement, a data type's second argument), that one too.
    void PrepareWithArguments(const TExpToken& node, TExpToken& prepared) {
        PrepareBoth(node, prepared);
        if (node.Second && node.Second->Second) {
            AttachPrepared(*prepared.Second, prepared.Second->Second,
                           Prepare(*node.Second->Second));
        }
    }

    void PrepareFunction(const TExpToken& node, TExpToken& prepared) {
        const TBuiltinFunction* function = BuiltinFunctionOf(node.Operator);
        // An operator without a table entry is handled like IF, so its operands are copied without
        // being prepared.
        switch (function != nullptr ? function->Form : TFunctionForm::If) {
            case TFunctionForm::Substring:
            case TFunctionForm::Replace:
            case TFunctionForm::Search:
            case TFunctionForm::Trim:
            case TFunctionForm::Cast:
                PrepareWithArguments(node, prepared);
                return;
            case TFunctionForm::Round:
                PrepareBoth(node, prepared);
                return;
            case TFunctionForm::Case:
            // These forms carry over First alone; a form with a further operand belongs in one of
            // the groups above, or that operand would be missing from the copy.
            case TFunctionForm::Abs:
            case TFunctionForm::Extract:
                AttachPrepared(prepared, prepared.First, Prepare(*node.First));
                return;
            case TFunctionForm::If:
                break;
        }
        // IF (and an aggregate, which filters and WHERE conditions refuse) keeps plain copies.
        AttachPrepared(prepared, prepared.First, CopyExpression(node.First));
        // CopyExpression prepares nothing, so x = 'ab*' inside an IF remains an ordinary
        // comparison with its star in place. Absent operands come back as null and leave their
        // slot null.
        AttachPrepared(prepared, prepared.Second, CopyExpression(node.Second));
        AttachPrepared(prepared, prepared.Third, CopyExpression(node.Third));
    }

    void PreparePredicate(const TExpToken& node, TExpToken& prepared) {
        switch (node.Operator) {
            case opLike:
            case opNotLike:
                return PrepareLike(node, prepared);
            case opIn:
            case opNotIn: {
                AttachPrepared(prepared, prepared.First, Prepare(*node.First));
                // An IN list comes in one of two shapes: a compact constant list, or items chained
                // through Second. Assign left the copy with the source's list, which is replaced
                // here by one fitted to the operand.
                if (node.Constants != nullptr) {
                    prepared.Constants = PrepareConstants(*node.First, *node.Constants);
                    return;
                }
                TExpToken* holder = &prepared;
                TExpToken** slot = &prepared.Second;
                // Rebuilds the chain link by link, with the preceding item as the Parent of the
                // next. For x IN (1, 2, 3) the predicate holds 1, 1 holds 2 and 2 holds 3.
                for (const TExpToken* item = node.Second; item != nullptr; item = item->Second) {
                    AttachPrepared(*holder, *slot, PrepareConstant(*node.First, *item));
                    holder = *slot;
                    slot = &holder->Second;
                }
                return;
            }
            case opInSubSelect:
            case opNotInSubSelect:
                return PrepareBoth(node, prepared);
            // The lower bound is in Second and the upper one hangs on it through its own Second.
            // Both are dereferenced untested, so an operator that lacks them needs a case of its
            // own. The bounds convert independently: for an integer operand, BETWEEN 1 AND 2.5
            // keeps 2.5 as it is.
            default:
                AttachPrepared(prepared, prepared.First, Prepare(*node.First));
                AttachPrepared(prepared, prepared.Second,
                               PrepareConstant(*node.First, *node.Second));
                AttachPrepared(*prepared.Second, prepared.Second->Second,
                               PrepareConstant(*node.First, *node.Second->Second));
                return;
        }
    }

    // Each item as PrepareConstant makes it, in a list of its own that finds a value by binary
    // search. Most items already have the value's type, or keep their own, and stay as they are.
    std::shared_ptr<const TConstantList> PrepareConstants(const TExpToken& target,
                                                          const TConstantList& items) {
        // Starts from a full copy, so the loop has to touch just the items that change and the
        // source list keeps its values.
        auto prepared = std::make_shared<TConstantList>(items);
        ExpTokenPtr constant = NewExpToken();
        for (std::size_t i = 0; i < items.Count(); ++i) {
            const std::uint8_t type = items.Type(i);
            // The same exits as in PrepareValue, tested on the list itself to spare long lists two
            // tokens per item. An item with a sign cannot be skipped, because its stored value
            // lacks the sign.
            if (items.Sign(i) == opNone &&
                (items.IsNull(i) || type == fldString || type == target.Type))
                continue;
            constant->Reset();
            items.Load(i, *constant);
            ExpTokenPtr value = NewExpToken();
            value->Assign(*constant);
            // The list stores -2 as 2 with a sign; the sign is applied here, before the
            // conversion, so that Replace receives the finished value.
            if (items.Sign(i) != opNone) EvaluateUnary(items.Sign(i), *constant, *value);
            prepared->Replace(i, *PrepareValue(target, std::move(value)));
        }
        // Indexing must follow the last Replace, since a search order built on the earlier values
        // would not fit the converted ones.
        prepared->Index(target.Type, language_, sort_);
        return prepared;
    }

    // LIKE 'ab%' is the case-sensitive prefix test "= ab" of two bytes; NOT LIKE its "<>".
    void PrepareLike(const TExpToken& node, TExpToken& prepared) {
        const TExpToken& pattern = *node.Second;
        PrepareBoth(node, prepared);
        // Other patterns, such as "%ab" or "a_c", leave here as LIKE predicates with both operands
        // prepared.
        if (pattern.Type != fldString || !IsPrefixPattern(pattern.String())) return;
        const auto length = static_cast<std::int32_t>(pattern.String().size());
        prepared.Kind = ekStringComparison;
        prepared.Operator = node.Operator == opLike ? opEqual : opNotEqual;
        prepared.CaseInsensitive = node.CaseInsensitive;
        // For 'ab%' the length is 3 and the prefix 2. The length comes from the source pattern,
        // which the cut below does not alter.
        prepared.PrefixLength = length - 1;
        DropLastCharacter(*prepared.Second, length);
    }

    TColumnSource* source_;
    std::uint16_t language_;
    std::uint16_t sort_;
    // When set, equality with a string literal becomes a string comparison even without a final
    // star.
    bool caseInsensitive_;
    // When set, a final star in an equality is compared as text; LIKE patterns do not consult it.
    bool noPartialCompare_;
};

}  // namespace

ExpressionPtr PrepareExpression(const TExpToken& node, TColumnSource* source,
                                std::uint16_t language, std::uint16_t sort, bool caseInsensitive,
                                bool noPartialCompare) {
    return Preparer(source, language, sort, caseInsensitive, noPartialCompare).Prepare(node);
}

}  // namespace koralind::engine
