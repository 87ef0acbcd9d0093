/*
 * Walks an expression tree depth first and settles types before evaluation: operands are checked
 * before the node above them, whose type, size and scale are then derived from theirs.
 * CheckExpression builds a checker for a single call; its Check records the parent, dispatches on
 * the node's kind, and the methods for the kinds call Check again for their operands. Literal
 * arguments such as LIKE patterns, list items and bounds bypass Check, so a quoted text there is
 * not tried as a column name. The tree is rewritten in place, and the first fault raises an error
 * that ends the walk.
 */
#include "engine/expr/expression_checker.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "engine/base/string_helpers.h"
#include "engine/expr/builtin_functions.h"
#include "engine/expr/constant_list.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_types.h"
#include "engine/expr/sub_query_source.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/field_types.h"
#include "engine/format/value_text.h"

namespace koralind::engine {

namespace {

// The upper limit CheckRound accepts, inclusive. Its error message spells out 32 as text, so the
// two must change together.
constexpr std::int32_t kMaxRoundPlaces = 32;

// Supplies the noun for type mismatch messages. Kinds not listed, such as a sub-select, give an
// empty word, and the message then shows only the quoted text.
std::string KindWord(std::uint8_t kind) {
    switch (kind) {
        case ekUnary:
        case ekBinary:
            return "expression";
        case ekColumn:
            return "column";
        case ekConstant:
            return "constant";
        case ekFunction:
            return "function";
        default:
            return "";
    }
}

bool IsConstant(const TExpToken* node) {
    return node && node->Kind == ekConstant;
}

// Null constants are refused as well as missing nodes, because callers read the value straight
// after this test.
bool IsIntegerConstant(const TExpToken* node) {
    return IsConstant(node) && node->Type == fldInteger && !node->IsNull;
}

bool IsStringConstant(const TExpToken* node) {
    return IsConstant(node) && node->Type == fldString;
}

// A constant, or a sign or NOT applied directly to one: the form list items and bounds take.
bool IsConstantItem(const TExpToken* node) {
    return IsConstant(node) || (node && node->Kind == ekUnary && IsConstant(node->First));
}

// Expects a predicate operator: whatever is not listed comes out as NOT BETWEEN, just as
// CheckPredicate treats its remaining operators as the two BETWEEN forms.
std::string WordOf(std::uint8_t op) {
    switch (op) {
        case opLike:
            return "LIKE";
        case opNotLike:
            return "NOT LIKE";
        case opIn:
        case opInSubSelect:
            return "IN";
        case opNotIn:
        case opNotInSubSelect:
            return "NOT IN";
        case opBetween:
            return "BETWEEN";
        default:
            return "NOT BETWEEN";
    }
}

// Meant for date, time and timestamp only, in bytes: 8 for a timestamp, 4 for the other two.
// ConvertToDateTime is the one caller, and it is reached only after IsDateTimeType has accepted
// the type.
std::int32_t StoredSize(std::uint8_t type) {
    return type == fldTimestamp ? 8 : 4;
}

bool IsArithmetic(std::uint8_t op) {
    return op == opAdd || op == opSubtract || op == opMultiply || op == opDivide;
}

// Holds the error context, the resolver and the format settings for one walk. The state that
// passes between methods lives in the tree itself: a parent reads the Type, Subtype, Size and
// Scale that checking its operands has just written.
class ExpressionChecker {
public:
    ExpressionChecker(std::uint16_t code, std::string_view table, std::string_view source,
                      TColumnResolver* resolver, const platform::FormatSettings& settings)
        : code_(code), table_(table), source_(source), resolver_(resolver), settings_(settings) {}

    // Entry for every recursive step. booleanFlag is handed down so that operands under NOT, AND
    // and OR can still be turned into comparisons.
    void Check(TExpToken& node, TExpToken* parent, bool booleanFlag) {
        // Must be set before anything else, because RewriteBoolean decides by looking at the
        // parent's operator.
        node.Parent = parent;
        // A quoted text that names a column is already bound here, so it skips CheckColumn and is
        // not resolved twice. It still needs the boolean rewrite, since the column found may be a
        // boolean one.
        if (TryStringAsColumn(node)) {
            RewriteBoolean(node, booleanFlag);
            return;
        }
        switch (node.Kind) {
            case ekUnary:
                CheckUnary(node, booleanFlag);
                break;
            case ekBinary:
            // A string comparison has the same two operands as a binary operator and follows the
            // same type rules.
            case ekStringComparison:
                CheckBinary(node, booleanFlag);
                break;
            case ekColumn:
                CheckColumn(node, booleanFlag);
                break;
            case ekSubSelect:
                CheckSubSelect(node);
                break;
            case ekFunction:
                CheckFunction(node, booleanFlag);
                break;
            case ekPredicate:
                CheckPredicate(node, booleanFlag);
                break;
            // Constants that are not column names arrive here and keep the type and size they came
            // with.
            default:
                break;
        }
    }

private:
    // Callers end their text with "in " so that the clause name in source_ completes the sentence.
    // Many checks rely on this not returning: CheckSubstring, for example, dereferences its FROM
    // argument right after a test that fails on null.
    [[noreturn]] void Fail(const std::string& message) const {
        RaiseExpressionError(code_, table_, message + std::string(source_));
    }

    [[noreturn]] void FailConstantExpected(std::uint8_t op, const TExpToken& item) const {
        Fail("Constant expression expected after " + WordOf(op) + " operator, instead found '" +
             item.Text + "' in ");
    }

    [[noreturn]] void FailPredicateMismatch(std::uint8_t op, const TExpToken& item) const {
        Fail("Type mismatch between " + WordOf(op) + " operator and expression '" + item.Text +
             "' in ");
    }

    // Without a resolver nothing resolves: a quoted text then stays a constant, while a real
    // column reference is refused by CheckColumn.
    bool Resolve(TExpToken& node) const { return resolver_ && resolver_->ResolveColumn(node); }

    // A quoted text may name a column in every expression; tried once, and turned back into the
    // constant by a comparison with a real column.
    bool TryStringAsColumn(TExpToken& node) {
        // Parameters are left out, so a string value supplied for one is not taken for a column
        // name.
        if (node.Kind != ekConstant || node.Type != fldString || node.IsParameter) return false;
        // The name is cut to kExpNameLength, but Text keeps the whole string for error messages
        // and for turning the node back.
        node.ColumnName = node.Text.substr(0, kExpNameLength);
        // An asterisk must stay a constant, because CheckColumn lets a column of that name through
        // unbound.
        if (node.ColumnName.empty() || node.ColumnName == "*") {
            node.ColumnName.clear();
            return false;
        }
        // Saved before Resolve, which overwrites these four fields when it finds a column;
        // TurnBackIntoConstant restores them.
        node.SavedType = node.Type;
        node.SavedSubtype = node.Subtype;
        node.SavedSize = node.Size;
        node.SavedScale = node.Scale;
        // The resolver leaves the node unchanged on failure, so clearing the name is all the
        // undoing needed.
        if (!Resolve(node)) {
            node.ColumnName.clear();
            return false;
        }
        node.Kind = ekColumn;
        node.CameFromString = true;
        return true;
    }

    // Undoes TryStringAsColumn for a node with CameFromString set. The saved fields hold
    // meaningful values only in that case.
    static void TurnBackIntoConstant(TExpToken& node) {
        node.Kind = ekConstant;
        node.ColumnName.clear();
        node.Type = node.SavedType;
        node.Subtype = node.SavedSubtype;
        node.Size = node.SavedSize;
        node.Scale = node.SavedScale;
        node.CameFromString = false;
    }

    // Needs the node's final Type and its Parent. In "Active AND Total = 1" the boolean column
    // Active sits under AND and becomes a comparison; in "Active = True" its parent is the equals
    // operator, so it stays as it is.
    void RewriteBoolean(TExpToken& node, bool booleanFlag) const {
        if (!booleanFlag || node.Type != fldBoolean) return;
        const TExpToken* parent = node.Parent;
        if (parent == nullptr || parent->Operator == opNot || parent->Operator == opAnd ||
            parent->Operator == opOr) {
            BooleanToComparison(node);
        }
    }

    // Converts the text in a string node's buffer to the stored date, time or timestamp.
    void ConvertToDateTime(TExpToken& text, std::uint8_t type) const {
        // The capacity has to be set before the call, because the span handed to the conversion
        // takes its length from it and the result needs 4 or 8 bytes there.
        text.SetCapacity(StoredSize(type));
        if (!StrToDateTimeValue(std::span(text.Data(), static_cast<std::size_t>(text.Capacity())),
                                static_cast<FieldType>(type), settings_)) {
            Fail("Date, time, or timestamp expression expected, instead found '" + text.Text +
                 "' in ");
        }
        // The node now describes the converted value instead of the string, so later compatibility
        // tests see a date, time or timestamp. Text is not touched and still shows what was
        // written.
        text.Type = type;
        text.Subtype = 0;
        text.Size = StoredSize(type);
        text.Scale = 0;
    }

    // The operand goes first because the allowed operand types and the result type both depend on
    // its checked type. Size and scale pass through unchanged.
    void CheckUnary(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        if (!UnaryOperandAllowed(node.Operator, operand.Type)) {
            Fail("Type mismatch between '" + node.Text + "' operator and '" + operand.Text +
                 "' in ");
        }
        node.Type = UnaryResultType(node.Operator, operand.Type);
        node.Subtype = UnaryResultSubtype(node.Operator, operand.Subtype);
        node.Size = operand.Size;
        node.Scale = operand.Scale;
    }

    // Works in a fixed order: check both sides, undo mistaken column names, convert date texts,
    // test compatibility, then derive the result. Each step reads types that the one before may
    // have changed.
    void CheckBinary(TExpToken& node, bool booleanFlag) {
        Check(*node.First, &node, booleanFlag);
        Check(*node.Second, &node, booleanFlag);
        TExpToken& left = *node.First;
        TExpToken& right = *node.Second;
        // Two columns where one came from a quoted text: that one was meant as text. For Name =
        // 'City' with a column City, the right side becomes the string again. If both sides were
        // quoted, only the right one is turned back and the left stays a column.
        if (left.Kind == ekColumn && right.Kind == ekColumn) {
            if (right.CameFromString) {
                TurnBackIntoConstant(right);
            } else if (left.CameFromString) {
                TurnBackIntoConstant(left);
            }
        }
        // Comes after the step above, so a text just turned back into a constant is also converted
        // when it meets a date column.
        if (left.Kind == ekConstant || right.Kind == ekConstant) {
            if (IsDateTimeType(left.Type) && right.Type == fldString) {
                ConvertToDateTime(right, left.Type);
            } else if (IsDateTimeType(right.Type) && left.Type == fldString) {
                ConvertToDateTime(left, right.Type);
            }
        }
        // The right side is passed with its subtype before its type, the mirror image of the left
        // side. Keep that order, as swapping two integers of the same type would compile
        // unnoticed.
        if (!TypesCompatible(node.Operator, left.Type, left.Subtype, right.Subtype, right.Type)) {
            Fail("Type mismatch between " + KindWord(left.Kind) + " '" + left.Text + "' and " +
                 KindWord(right.Kind) + " '" + right.Text + "' in ");
        }
        node.Type = ResultType(node.Operator, left.Type, right.Type);
        node.Subtype =
            ResultSubtype(node.Operator, left.Type, left.Subtype, right.Type, right.Subtype);
        const bool concatenation = node.Operator == opAdd &&
                                   (left.Type == fldString || left.Type == fldBlob) &&
                                   (right.Type == fldString || right.Type == fldBlob);
        // Handled before the arithmetic sizes, because opAdd also counts as arithmetic and would
        // get a size that ignores the operands' lengths. Each string size includes a terminating
        // zero and the result needs just one: sizes 11 and 6 give 16, for 15 characters and the
        // zero.
        if (concatenation) {
            node.Size = left.Size + right.Size - 1;
            node.Scale = 0;
            return;
        }
        // Arithmetic may give a wider type than either operand (integer / integer a float,
        // smallint + smallint an integer): its value takes that type's bytes, which whoever
        // copies the value by its size must take whole.
        node.Size = IsArithmetic(node.Operator) ? StoredSizeOf(node.Type, 0)
                                                : std::max(left.Size, right.Size);
        node.Scale = std::max(left.Scale, right.Scale);
    }

    void CheckColumn(TExpToken& node, bool booleanFlag) {
        // An asterisk, as in COUNT(*), names no single column and is left unbound with its type
        // untouched.
        if (node.ColumnName == "*") return;
        if (!Resolve(node)) {
            Fail("Invalid column name '" + node.ColumnName + "' or table correlation name '" +
                 node.TableName + "' specified in ");
        }
        RewriteBoolean(node, booleanFlag);
    }

    // The column count is tested first so that a sub-query with several columns gets its own
    // message. A missing sub-query passes that test and fails at the next one; otherwise
    // BindSubQueryColumn binds the node to the single result column.
    void CheckSubSelect(TExpToken& node) {
        if (node.SubQuery && node.SubQuery->ResultColumnCount() > 1) {
            Fail("More than 1 column for sub-select  specified in ");
        }
        if (node.SubQuery == nullptr || !node.SubQuery->BindSubQueryColumn(node)) {
            Fail("Invalid column name '" + node.ColumnName + "' or table correlation name '" +
                 node.TableName + "' specified in ");
        }
    }

    // The result of a string function: a memo for a BLOB operand, else a string.
    static void SetStringResult(TExpToken& node, const TExpToken& operand, std::int32_t size) {
        const bool memo = operand.Type == fldBlob;
        node.Type = memo ? fldBlob : fldString;
        node.Subtype = memo ? fldstMemo : 0;
        node.Size = size;
        node.Scale = 0;
    }

    // Used for any result of fixed size without subtype or scale, not just integers: ROUND passes
    // fldFloat with 8 bytes and the predicates pass fldBoolean with 2.
    static void SetIntegerResult(TExpToken& node, std::uint8_t type, std::int32_t size) {
        node.Type = type;
        node.Subtype = 0;
        node.Size = size;
        node.Scale = 0;
    }

    // Aggregates are picked out by operator; the remaining functions are looked up in the builtin
    // table and chosen by the form of their arguments, so functions sharing a form share one
    // check.
    void CheckFunction(TExpToken& node, bool booleanFlag) {
        switch (node.Operator) {
            case opSum:
            case opMin:
            case opMax:
            case opAvg:
                CheckAggregate(node, booleanFlag);
                return;
            case opCount:
                // COUNT takes an argument of any type, unlike the other aggregates, and its result
                // does not depend on that type.
                Check(*node.First, &node, booleanFlag);
                SetIntegerResult(node, fldInteger, 4);
                return;
            default:
                break;
        }
        const TBuiltinFunction* function = BuiltinFunctionOf(node.Operator);
        if (function == nullptr) return;
        switch (function->Form) {
            case TFunctionForm::Case:
                return CheckCase(node, booleanFlag);
            case TFunctionForm::Substring:
                return CheckSubstring(node, booleanFlag);
            case TFunctionForm::Replace:
                return CheckReplace(node, booleanFlag);
            case TFunctionForm::Search:
                return CheckSearch(node, booleanFlag);
            case TFunctionForm::Trim:
                return CheckTrim(node, booleanFlag);
            case TFunctionForm::Cast:
                return CheckCast(node, booleanFlag);
            case TFunctionForm::If:
                return CheckIf(node, booleanFlag);
            case TFunctionForm::Abs:
                return CheckAbs(node, booleanFlag);
            case TFunctionForm::Round:
                return CheckRound(node, booleanFlag);
            case TFunctionForm::Extract:
                return CheckExtract(node, booleanFlag);
        }
    }

    void CheckAggregate(TExpToken& node, bool booleanFlag) {
        TExpToken& argument = *node.First;
        Check(argument, &node, booleanFlag);
        if (!IsNumericType(argument.Type) && !IsDateTimeType(argument.Type)) {
            // Indexed by the distance from opSum, so the order must match the numbering of the
            // operators. COUNT does not reach this method but has to keep its place, or the names
            // after it would shift.
            static constexpr const char* kNames[] = {"SUM", "COUNT", "MIN", "MAX", "AVG"};
            Fail(std::string(kNames[node.Operator - opSum]) +
                 " aggregate function must contain a numeric, date, time, or timestamp "
                 "expression in ");
        }
        node.Type = argument.Type;
        node.Subtype = argument.Subtype;
        node.Size = argument.Size;
        node.Scale = argument.Scale;
    }

    void CheckCase(TExpToken& node, bool booleanFlag) {
        TExpToken& argument = *node.First;
        Check(argument, &node, booleanFlag);
        if (!IsStringOrMemo(argument.Type, argument.Subtype)) {
            Fail("Type mismatch between " + std::string(BuiltinFunctionOf(node.Operator)->Name) +
                 " function and function argument in ");
        }
        SetStringResult(node, argument, argument.Size);
    }

    // The arguments form a chain: the operand in First, FROM in Second, and the optional FOR in
    // the Second of the FROM node.
    void CheckSubstring(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        if (!IsStringOrMemo(operand.Type, operand.Subtype)) {
            Fail("Expression argument of SUBSTRING function must be a string or memo in ");
        }
        const TExpToken* from = node.Second;
        if (!IsIntegerConstant(from)) {
            Fail("FROM argument of SUBSTRING function must be an integer constant in ");
        }
        const std::int32_t start = from->Read<std::int32_t>();
        if (start <= 0) {
            Fail(
                "FROM argument of SUBSTRING function must be an integer constant greater than 0 "
                "in ");
        }
        const TExpToken* count = from->Second;
        // Without FOR the result runs to the end of the operand. With size 11 (ten characters and
        // the zero) and start 3 this gives 9: characters 3 to 10 and the zero.
        std::int64_t size = std::int64_t{operand.Size} - start + 1;
        if (count != nullptr) {
            if (!IsIntegerConstant(count)) {
                Fail("FOR argument of SUBSTRING function must be an integer constant in ");
            }
            if (count->Read<std::int32_t>() < 1) {
                Fail(
                    "FOR argument of SUBSTRING function must be an integer constant greater "
                    "than 0 in ");
            }
            // FOR 4 gives 5, again with room for the zero. The sum is done in 64 bits because a
            // count at the 32-bit maximum would overflow when 1 is added; the clamp below brings
            // it back into range.
            size = std::int64_t{count->Read<std::int32_t>()} + 1;
        }
        // A start beyond the operand leaves room for the terminating zero only.
        SetStringResult(node, operand,
                        static_cast<std::int32_t>(std::clamp<std::int64_t>(
                            size, 1, std::numeric_limits<std::int32_t>::max())));
    }

    void CheckReplace(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        if (!IsStringOrMemo(operand.Type, operand.Subtype)) {
            Fail("IN argument of REPLACE function must be a string or memo in ");
        }
        // The two text arguments are tested without going through Check, so 'City' stays plain
        // text here even when a column City exists.
        if (!IsStringConstant(node.Second)) {
            Fail("Search argument of REPLACE function must be a string constant in ");
        }
        // The test above has already ruled out a null node.Second, and IsStringConstant itself
        // refuses a missing WITH argument.
        if (!IsStringConstant(node.Second->Second)) {
            Fail("WITH argument of REPLACE function must be a string constant in ");
        }
        SetStringResult(node, operand, operand.Size);
    }

    // Shared by POS and OCCURS, which take the same arguments and both give an integer. The
    // operator only selects the name shown in messages.
    void CheckSearch(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        const std::string name = node.Operator == opPos ? "POS" : "OCCURS";
        if (!IsStringOrMemo(operand.Type, operand.Subtype)) {
            Fail("Type mismatch between " + name + " function and IN argument in ");
        }
        if (!IsStringConstant(node.Second)) {
            Fail("Search string argument of " + name + " function must be a string constant in ");
        }
        SetIntegerResult(node, fldInteger, 4);
    }

    // The trim character is one character: one byte in ASCII, a whole sequence in UTF-8.
    void CheckTrim(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        if (!IsStringOrMemo(operand.Type, operand.Subtype)) {
            Fail("FROM argument of TRIM function must be a string or memo in ");
        }
        const TExpToken* character = node.Second;
        // Size counts the terminating zero, so 'x' has size 2 and a two-byte UTF-8 character size
        // 3. The test for at least 2 refuses an empty text before its first byte is examined. For
        // 'ab' the first character takes 1 byte where 2 are expected, so it is refused.
        const bool single =
            IsStringConstant(character) && character->Size >= 2 &&
            Utf8CharSize(character->String(), 0) == static_cast<std::size_t>(character->Size - 1) &&
            character->String().size() + 1 == static_cast<std::size_t>(character->Size);
        if (!single) {
            Fail(
                "Trim character argument of TRIM function must be a single character constant "
                "in ");
        }
        SetStringResult(node, operand, operand.Size);
    }

    void CheckCast(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        // node.Type already holds the target type of the CAST, so the test runs from the operand's
        // checked type to that one.
        if (!ConversionAllowed(node.Type, operand.Type)) {
            Fail("Type mismatch between " + KindWord(operand.Kind) + " '" + operand.Text +
                 "' and AS argument in ");
        }
        // Has to follow the check of the operand, because a CAST to BYTES without a length, or to
        // BLOB, takes its size from the operand.
        CheckCastArguments(code_, table_, source_, node);
        RewriteBoolean(node, booleanFlag);
    }

    void CheckExtract(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        if (!IsDateTimeType(operand.Type)) {
            Fail("FROM argument of EXTRACT function must be a date, time, or timestamp in ");
        }
        SetIntegerResult(node, fldInteger, 4);
    }

    void CheckIf(TExpToken& node, bool booleanFlag) {
        TExpToken& condition = *node.First;
        // Always true, whatever the caller passed, because this argument is a condition: boolean
        // columns under NOT, AND or OR inside it become comparisons. A boolean column standing
        // directly here has the IF node as its parent and stays a plain value.
        Check(condition, &node, true);
        if (condition.Type != fldBoolean) {
            Fail("First expression argument of IF function must be a boolean type in ");
        }
        TExpToken& then = *node.Second;
        TExpToken& otherwise = *node.Third;
        // The two results are values, not conditions, so booleans in them are not rewritten. If
        // the IF as a whole is boolean, the call at the end may rewrite it.
        Check(then, &node, false);
        Check(otherwise, &node, false);
        // Both results must agree exactly, with no widening: an integer beside a float is refused.
        // Sizes may differ, and the larger is taken so that either result fits: strings of size 11
        // and 21 give 21.
        if (then.Type != otherwise.Type || then.Subtype != otherwise.Subtype) {
            Fail("Type mismatch between second and third IF expression arguments in ");
        }
        node.Type = then.Type;
        node.Subtype = then.Subtype;
        node.Size = std::max(then.Size, otherwise.Size);
        node.Scale = std::max(then.Scale, otherwise.Scale);
        RewriteBoolean(node, booleanFlag);
    }

    void CheckAbs(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        if (!IsNumericType(operand.Type)) {
            Fail(
                "Expression argument of ABS function must be an integer or floating-point type "
                "in ");
        }
        SetIntegerResult(node, fldInteger, 4);
    }

    void CheckRound(TExpToken& node, bool booleanFlag) {
        TExpToken& operand = *node.First;
        Check(operand, &node, booleanFlag);
        if (operand.Type != fldFloat && operand.Type != fldBCD) {
            Fail("Expression argument of ROUND function must be a floating-point type in ");
        }
        // The number of places is optional. When given it must be a literal from 0 to 32, both
        // included.
        if (const TExpToken* places = node.Second) {
            if (!IsIntegerConstant(places)) {
                Fail("Decimal places argument of ROUND function must be an integer constant in ");
            }
            const std::int32_t value = places->Read<std::int32_t>();
            if (value < 0 || value > kMaxRoundPlaces) {
                Fail(
                    "Decimal places argument of ROUND function must be an integer constant "
                    "between 0 and 32 in ");
            }
        }
        SetIntegerResult(node, fldFloat, 8);
    }

    // The tested value is checked first, because each form below compares its other arguments with
    // the value's type.
    void CheckPredicate(TExpToken& node, bool booleanFlag) {
        TExpToken& value = *node.First;
        Check(value, &node, booleanFlag);
        switch (node.Operator) {
            case opLike:
            case opNotLike:
                CheckLike(node, value);
                break;
            case opIn:
            case opNotIn:
                // A list of constants comes either as a compact TConstantList or as a chain of
                // nodes; when the compact list is present the chain is not looked at.
                if (node.Constants != nullptr) {
                    CheckConstants(node, value);
                    break;
                }
                // Items are linked through Second. A signed item keeps its operand in First, which
                // leaves Second free for the link.
                for (TExpToken* item = node.Second; item != nullptr; item = item->Second) {
                    CheckItem(node.Operator, value, *item);
                }
                break;
            case opInSubSelect:
            case opNotInSubSelect:
                Check(*node.Second, &node, booleanFlag);
                if (!TypesCompatible(opEqual, value.Type, value.Subtype, node.Second->Subtype,
                                     node.Second->Type)) {
                    FailPredicateMismatch(node.Operator, *node.Second);
                }
                break;
            default:
                // BETWEEN and NOT BETWEEN: the lower bound is in Second and the upper bound hangs
                // on it, each held to the same rules as a list item.
                CheckItem(node.Operator, value, *node.Second);
                CheckItem(node.Operator, value, *node.Second->Second);
                break;
        }
        SetIntegerResult(node, fldBoolean, 2);
    }

    void CheckLike(const TExpToken& node, const TExpToken& value) const {
        if (!IsStringOrMemo(value.Type, value.Subtype)) FailPredicateMismatch(node.Operator, value);
        // The pattern is not passed to Check, so a quoted pattern that happens to equal a column
        // name remains text.
        const TExpToken& pattern = *node.Second;
        if (!IsConstant(&pattern)) FailConstantExpected(node.Operator, pattern);
        if (pattern.Type != fldString) FailPredicateMismatch(node.Operator, pattern);
    }

    // A list item or a bound: a constant (never tried as a column) compatible with the value
    // under "="; a string meeting a date, time or timestamp value becomes one.
    void CheckItem(std::uint8_t op, const TExpToken& value, TExpToken& item) const {
        // Conversion changes the item's type, so it has to come before the compatibility test.
        if (IsDateTimeType(value.Type) && item.Type == fldString) {
            ConvertToDateTime(item, value.Type);
        }
        if (!IsConstantItem(&item)) FailConstantExpected(op, item);
        // The sign node has not been through Check and gets its type here, which the compatibility
        // test below then reads.
        if (item.Kind == ekUnary) CheckSignedConstant(item);
        if (!TypesCompatible(opEqual, value.Type, value.Subtype, item.Subtype, item.Type)) {
            FailPredicateMismatch(op, item);
        }
    }

    // The items of a list of constants, as CheckItem checks each. The strings a date, time or
    // timestamp value meets become one in a list of the node's own; a sign stands only before
    // a number, which it leaves as it is.
    void CheckConstants(TExpToken& node, const TExpToken& value) const {
        const TConstantList& items = *node.Constants;
        // Stays empty until the first string needs converting, so a list without such strings is
        // neither copied nor replaced.
        std::shared_ptr<TConstantList> converted;
        ExpTokenPtr text;
        for (std::size_t i = 0; i < items.Count(); ++i) {
            if (IsDateTimeType(value.Type) && items.Type(i) == fldString) {
                // One scratch token serves all conversions; Reset clears what the previous item
                // left in it.
                if (!text) text = NewExpToken();
                text->Reset();
                items.Load(i, *text);
                ConvertToDateTime(*text, value.Type);
                if (!converted) converted = std::make_shared<TConstantList>(items);
                converted->Replace(i, *text);
            }
            // Chosen anew for each item, because the copy may have just been made and only the
            // copy holds the converted type.
            const TConstantList& checked = converted ? *converted : items;
            if (!TypesCompatible(opEqual, value.Type, value.Subtype, checked.Subtype(i),
                                 checked.Type(i))) {
                Fail("Type mismatch between " + WordOf(node.Operator) +
                     " operator and expression '" + std::string(items.Text(i)) + "' in ");
            }
        }
        // Replaced only after the loop, since items refers to the list the node holds and that
        // list could be destroyed with its last owner.
        if (converted) node.Constants = std::move(converted);
    }

    // Does the work of CheckUnary without passing the operand to Check, so a quoted text behind a
    // sign is not tried as a column.
    void CheckSignedConstant(TExpToken& node) const {
        const TExpToken& operand = *node.First;
        if (!UnaryOperandAllowed(node.Operator, operand.Type)) {
            Fail("Type mismatch between '" + node.Text + "' operator and '" + operand.Text +
                 "' in ");
        }
        node.Type = UnaryResultType(node.Operator, operand.Type);
        node.Subtype = UnaryResultSubtype(node.Operator, operand.Subtype);
        node.Size = operand.Size;
        node.Scale = operand.Scale;
    }

    std::uint16_t code_;
    // The views, the resolver pointer and the settings reference are borrowed, not owned, so a
    // checker must not outlive the arguments it was built from.
    std::string_view table_;
    std::string_view source_;
    TColumnResolver* resolver_;
    const platform::FormatSettings& settings_;
};

}  // namespace

// The parent given here counts for the root: with null, or a NOT, AND or OR node, a boolean root
// can be rewritten into a comparison; under another operator it is left alone.
void CheckExpression(std::uint16_t code, std::string_view table, std::string_view source,
                     bool booleanFlag, TColumnResolver* resolver, TExpToken* parent,
                     TExpToken& node, const platform::FormatSettings& settings) {
    ExpressionChecker(code, table, source, resolver, settings).Check(node, parent, booleanFlag);
}

}  // namespace koralind::engine
