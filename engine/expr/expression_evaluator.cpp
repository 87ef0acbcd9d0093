// The tree walk of expression evaluation, with the functions and predicates. The operator steps
// are in expression_arithmetic.cpp.

#include "engine/expr/expression_evaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "engine/base/bcd.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/numeric_helpers.h"
#include "engine/base/string_helpers.h"
#include "engine/expr/builtin_functions.h"
#include "engine/expr/constant_list.h"
#include "engine/expr/sub_query_source.h"
#include "engine/format/convert_field_value.h"
#include "engine/format/field_types.h"
#include "engine/lang/language_support.h"
#include "engine/lang/like_match.h"
#include "platform/date_time.h"
#include "platform/utf8.h"

namespace koralind::engine {

namespace {

// Strings and BLOBs share the text paths: both carry a Size that counts the terminating zero,
// which the size sum for concatenation in EvaluateBinaryNode relies on.
bool IsText(const TExpToken& value) {
    return value.Type == fldString || value.Type == fldBlob;
}

// Stores text (zero-terminated) as the value; Size grows only when the text needs more room.
void WriteText(TExpToken& result, std::string_view text) {
    // The length check must come before the cast: a larger size_t would not survive the narrowing
    // to 32 bits.
    CheckTextLength(text.size());
    const auto length = static_cast<std::int32_t>(text.size());
    result.StoreValue(text.data(), length);
    // One extra byte for the terminating zero. A result declared with room for 20 characters keeps
    // its Size when 5 are stored.
    result.Size = std::max(result.Size, length + 1);
}

// A string function's result: empty text is NULL.
void WriteTextOrNull(TExpToken& result, std::string_view text) {
    // The order matters: the null flag is set last, from the text alone, so whatever flag the
    // copied node carried is overwritten.
    WriteText(result, text);
    result.IsNull = text.empty();
}

// Clears the null flag together with the write, because the result starts as a copy of the
// function node and may carry that node's flag.
void WriteInt32(TExpToken& result, std::int32_t value) {
    result.IsNull = false;
    result.Write<std::int32_t>(value);
}

// Day number (0001-01-01 is day 1) and milliseconds of the day of a date, time or timestamp;
// false for the part the value does not have.
bool SplitMoment(const TExpToken& value, std::int64_t& day, std::int64_t& msecs) {
    // A part the type lacks is set to -1, which lies outside the valid range of milliseconds and
    // so lets ExtractPart tell it from midnight, which is 0.
    switch (value.Type) {
        case fldDate:
            day = value.Read<std::int32_t>();
            msecs = -1;
            return true;
        case fldTime:
            day = -1;
            msecs = value.Read<std::int32_t>();
            return true;
        case fldTimestamp: {
            const double stamp = value.Read<double>();
            // Rounding down rather than toward zero keeps the remainder non-negative for stamps
            // below zero. A stamp of 176,400,000 gives day 2 and 3,600,000 milliseconds, which is
            // 01:00.
            const double whole = std::floor(stamp / kMillisecondsPerDay);
            // Written as a negated "less than" so that NaN fails too; the bound also keeps the
            // following cast to a 64-bit integer in range.
            if (!(std::fabs(whole) < 1e9)) return false;
            day = static_cast<std::int64_t>(whole);
            msecs = static_cast<std::int64_t>(stamp - whole * kMillisecondsPerDay);
            return true;
        }
        default:
            return false;
    }
}

// One part of a date, time or timestamp; 0 for a part the value lacks or an invalid value.
std::int32_t ExtractPart(std::uint8_t op, const TExpToken& value) {
    std::int64_t day = -1;
    std::int64_t msecs = -1;
    if (!SplitMoment(value, day, msecs)) return 0;
    if (op == opExtractHour || op == opExtractMinute || op == opExtractSecond) {
        // Catches a plain date, whose milliseconds are -1, as well as a time value outside one
        // day.
        if (msecs < 0 || msecs >= kMillisecondsPerDay) return 0;
        if (op == opExtractHour) return static_cast<std::int32_t>(msecs / 3'600'000);
        // Minutes are counted from midnight and then reduced to the hour: 5,430,000 ms is 90
        // minutes, giving 30, while the hour is 1 and the second is 5,430 % 60 = 30.
        if (op == opExtractMinute) return static_cast<std::int32_t>(msecs / 60'000 % 60);
        return static_cast<std::int32_t>(msecs / 1'000 % 60);
    }
    // This range check must precede both the weekday sum and the date decoding. A plain time
    // arrives here with day -1.
    if (day < platform::kMinDayNumber || day > platform::kMaxDayNumber) return 0;
    // C++ keeps the sign of the dividend in %, so 7 is added before the second reduction. An
    // offset of 0 gives 13 % 7 + 1 = 7 (Saturday), 1 gives 14 % 7 + 1 = 1 (Sunday), and -1 gives
    // 12 % 7 + 1 = 6 (Friday).
    if (op == opExtractDayOfWeek) {
        // Day kDateDelta (1899-12-30) was a Saturday; 1 is Sunday.
        return static_cast<std::int32_t>(((day - kDateDelta) % 7 + 7 + 6) % 7 + 1);
    }
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    if (!platform::TryDecodeDate(static_cast<double>(day - kDateDelta), year, month, dayOfMonth)) {
        return 0;
    }
    return op == opExtractYear ? year : op == opExtractMonth ? month : dayOfMonth;
}

// An operand's value for one row. A constant is its own value, the same for every row, and is
// read where it stands in the tree; anything else is evaluated into a fresh node it holds.
class OperandValue {
public:
    // Only the address is kept, so the constant's node must outlive this object. That holds for
    // operands taken from the tree being walked.
    explicit OperandValue(const TExpToken& constant) : value_(&constant) {}
    explicit OperandValue(ExpTokenPtr evaluated)
        : evaluated_(std::move(evaluated)), value_(evaluated_.get()) {}

    const TExpToken& operator*() const { return *value_; }
    const TExpToken* operator->() const { return value_; }

private:
    // Must stay declared before value_: members are initialised in declaration order, and value_
    // takes its pointer from this one after the move. It stays empty for a constant.
    ExpTokenPtr evaluated_;
    const TExpToken* value_;
};

// Walks one tree for one row. Evaluate calls itself for operands, directly or through Operand,
// while the record, source, language and sort stay fixed for the whole walk.
class Evaluator {
public:
    Evaluator(const void* record, TColumnSource* source, std::uint16_t language, std::uint16_t sort)
        : record_(record), source_(source), language_(language), sort_(sort) {}

    // The result starts as a copy of the node, so type, size and scale are in place before a step
    // computes the value. Kinds without a case, such as constants, are finished by the copy
    // itself.
    ExpTokenPtr Evaluate(const TExpToken& node) {
        ExpTokenPtr result = NewExpToken();
        result->Assign(node);
        switch (node.Kind) {
            case ekUnary: {
                ExpTokenPtr operand = Evaluate(*node.First);
                EvaluateUnary(node.Operator, *operand, *result);
                break;
            }
            case ekBinary:
                EvaluateBinaryNode(node, *result);
                break;
            case ekStringComparison:
                EvaluateStringComparisonNode(node, *result);
                break;
            case ekColumn:
                // The copy already holds the field number the source needs. With no source, the
                // value copied from the node stands.
                if (source_) source_->ReadColumn(record_, *result);
                break;
            case ekFunction:
                EvaluateFunction(node, *result);
                break;
            case ekPredicate:
                EvaluatePredicate(node, *result);
                break;
            default:
                break;
        }
        // A sub-select comes back as a column so that InSubSelect can place it in a comparison
        // that is tested row by row. The links are cleared because the copy would otherwise still
        // point at operands of the original tree.
        result->Kind = node.Kind == ekSubSelect ? ekColumn : ekConstant;
        result->Constants.reset();
        result->First = nullptr;
        result->Second = nullptr;
        result->Third = nullptr;
        return result;
    }

private:
    // The operands that are only read: comparisons, AND and OR, LIKE, IN and BETWEEN.
    OperandValue Operand(const TExpToken& node) {
        // Skips copying a constant on each evaluation. Callers must treat the operand as
        // read-only, since it may be the tree's own node.
        if (node.Kind == ekConstant) return OperandValue(node);
        return OperandValue(Evaluate(node));
    }

    // AND and OR look at their right operand first and stop there when it decides.
    void EvaluateBinaryNode(const TExpToken& node, TExpToken& result) {
        if (node.Operator == opAnd || node.Operator == opOr) {
            const OperandValue right = Operand(*node.Second);
            // True when the right side settles the outcome: zero for AND (false == false) or
            // non-zero for OR (true == true). With AND and a non-zero right side it is true ==
            // false, so the left side is needed.
            const bool decided = (right->Read<std::int16_t>() != 0) == (node.Operator == opOr);
            if (decided) {
                // The right operand becomes the whole result, with its null flag, and the left
                // operand is not evaluated at all.
                result.Assign(*right);
                return;
            }
            const OperandValue left = Operand(*node.First);
            EvaluateBinary(node.Operator, *left, *right, language_, sort_, result);
            return;
        }
        const OperandValue left = Operand(*node.First);
        const OperandValue right = Operand(*node.Second);
        // Concatenation sizes the result from the operands' actual sizes, since a BLOB's Size is
        // known only once its column is read. Both sizes count a terminating zero and the result
        // needs one: 'ab' (3) and 'cde' (4) give 6. This must be set before EvaluateBinary runs.
        if (node.Operator == opAdd && IsText(*left) && IsText(*right)) {
            result.Size = left->Size + right->Size - 1;
            result.Scale = 0;
        }
        EvaluateBinary(node.Operator, *left, *right, language_, sort_, result);
    }

    void EvaluateStringComparisonNode(const TExpToken& node, TExpToken& result) {
        const OperandValue left = Operand(*node.First);
        const OperandValue right = Operand(*node.Second);
        // The type is tested after evaluation, on the left operand only. When it is not text, the
        // prefix length and the case flag play no part and the ordinary operator step decides.
        if (IsText(*left)) {
            // This function takes the right operand before the left one, the reverse of
            // EvaluateBinary.
            EvaluateStringComparison(node.Operator, node.PrefixLength, node.CaseInsensitive,
                                     language_, sort_, result, *right, *left);
        } else {
            EvaluateBinary(node.Operator, *left, *right, language_, sort_, result);
        }
    }

    // Aggregates are handled first, then the function table gives the form that selects a step. An
    // operator missing from the table leaves the result as the copy of the node.
    void EvaluateFunction(const TExpToken& node, TExpToken& result) {
        switch (node.Operator) {
            case opSum:
            case opCount:
            case opMin:
            case opMax:
            case opAvg:
                // COUNT(*) names no column to read; the SQL layer counts rows.
                if (node.First->Kind == ekColumn && node.First->ColumnName == "*") return;
                // For one row an aggregate is just the value of its argument; nothing is
                // accumulated here. Assign also brings the argument's type and size, replacing
                // those of the function node.
                result.Assign(*Evaluate(*node.First));
                return;
            default:
                break;
        }
        const TBuiltinFunction* function = BuiltinFunctionOf(node.Operator);
        if (function == nullptr) return;
        switch (function->Form) {
            case TFunctionForm::Case:
                return EvaluateCase(node, result);
            case TFunctionForm::Substring:
                return EvaluateSubstring(node, result);
            case TFunctionForm::Replace:
                return EvaluateReplace(node, result);
            case TFunctionForm::Search:
                return EvaluateSearch(node, result);
            case TFunctionForm::Trim:
                return EvaluateTrim(node, result);
            case TFunctionForm::Cast:
                return EvaluateCast(node, result);
            case TFunctionForm::If: {
                // Only the chosen branch is evaluated, so the other one costs nothing and cannot
                // raise an error. The result takes over the type and size of that branch.
                ExpTokenPtr condition = Evaluate(*node.First);
                const bool then = condition->Read<std::int16_t>() != 0;
                result.Assign(*Evaluate(then ? *node.Second : *node.Third));
                return;
            }
            case TFunctionForm::Abs:
                return EvaluateAbs(node, result);
            case TFunctionForm::Round:
                return EvaluateRound(node, result);
            case TFunctionForm::Extract: {
                ExpTokenPtr operand = Evaluate(*node.First);
                WriteInt32(result, ExtractPart(node.Operator, *operand));
                return;
            }
        }
    }

    void EvaluateCase(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr argument = Evaluate(*node.First);
        const std::string mapped = node.Operator == opUpper
                                       ? UpperCaseByLanguage(language_, sort_, argument->String())
                                       : LowerCaseByLanguage(language_, sort_, argument->String());
        // Starts from the argument's size; WriteText raises it when the mapped text is longer in
        // bytes, which a change of case can cause in UTF-8.
        result.Size = argument->Size;
        WriteText(result, mapped);
        // Nullness follows the argument here and not the text's length, so an empty string that is
        // not NULL stays that way, unlike in SUBSTRING, REPLACE and TRIM.
        result.IsNull = argument->IsNull;
    }

    void EvaluateSubstring(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr argument = Evaluate(*node.First);
        // A view into the argument's buffer: argument has to stay alive and unchanged until the
        // result is written.
        const std::string_view text = argument->String();
        // The start is read straight from its node without evaluation, so it has to be an integer
        // constant. The same holds for the FOR count, which hangs on the start node's Second link.
        const std::int32_t from = node.Second->Read<std::int32_t>();
        // Positions count characters from 1 and are turned into byte offsets; a start below 1
        // counts as 1. For 'héllo' FROM 2 FOR 3 the start is byte 1, and three characters of the
        // rest take 4 bytes: 'éll'.
        const std::size_t start =
            Utf8ByteOffset(text, static_cast<std::size_t>(std::max(from, 1) - 1));
        std::string_view rest = text.substr(start);
        // Without FOR the text runs to its end. A negative count is taken as 0, which leaves empty
        // text and so a NULL result.
        if (const TExpToken* count = node.Second->Second) {
            rest = rest.substr(0, Utf8ByteOffset(rest, static_cast<std::size_t>(std::max(
                                                           count->Read<std::int32_t>(), 0))));
        }
        WriteTextOrNull(result, rest);
    }

    void EvaluateReplace(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr argument = Evaluate(*node.First);
        // Search and replacement are read as constants chained from Second; only the text to be
        // changed is evaluated.
        const std::string_view search = node.Second->String();
        const std::string_view replacement = node.Second->Second->String();
        // The length is worked out before the new text is built, so an oversized result raises its
        // error without first allocating that memory. Replacing 'a' by 'bb' in 'aaa' is checked as
        // 6 bytes.
        CheckTextLength(ReplacedLength(search, replacement, argument->String()));
        WriteTextOrNull(result, ReplaceAll(search, replacement, argument->String()));
    }

    void EvaluateSearch(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr argument = Evaluate(*node.First);
        const std::string_view search = node.Second->String();
        // Both functions share the operand layout and differ only in this call.
        const std::size_t found = node.Operator == opPos
                                      ? TextPos(search, argument->String())
                                      : CountOccurrences(search, argument->String());
        // Clamped at 2,147,483,647 so that the narrowing cannot turn a large count negative.
        WriteInt32(result, static_cast<std::int32_t>(std::min<std::size_t>(
                               found, std::numeric_limits<std::int32_t>::max())));
    }

    void EvaluateTrim(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr argument = Evaluate(*node.First);
        // The trim helpers get a writable, zero-terminated copy, which keeps the operand's own
        // value intact.
        std::string text(argument->String());
        const std::string_view character = node.Second->String();
        std::size_t length = 0;
        switch (node.Operator) {
            case opTrimLeading:
                length = TrimCharLeft(text.data(), character);
                break;
            case opTrimTrailing:
                length = TrimCharRight(text.data(), character);
                break;
            default:
                length = TrimChar(text.data(), character);
                break;
        }
        // The helpers return the remaining length but cannot change the size of the std::string,
        // so the text is cut here. Trimming every character away gives NULL.
        WriteTextOrNull(result, std::string_view(text).substr(0, length));
    }

    // A BLOB is copied whole; any other operand converts to the target type, size and scale. A
    // value that does not convert has no value: the result is NULL.
    void EvaluateCast(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr operand = Evaluate(*node.First);
        if (operand->Type == fldBlob) {
            result.CopyValue(*operand);
            result.Size = operand->Size;
            result.IsNull = operand->IsNull;
            return;
        }
        // Zero-filled, so text copied in is always terminated and shorter values are followed by
        // zeros. The conversion then replaces the source value with the target value in this same
        // buffer.
        std::array<std::uint8_t, kConvertBufferSize> buffer{};
        if (operand->Type == fldString) {
            // The buffer holds at most 250 bytes of text; a longer text is cut whole characters.
            const std::string text =
                platform::Utf8Prefix(operand->String(), kConvertBufferSize - 1);
            std::memcpy(buffer.data(), text.data(), text.size());
        } else {
            // Bounded on both sides: no more than the buffer holds, and no more than the operand
            // has storage for.
            std::memcpy(buffer.data(), operand->Data(),
                        std::min<std::size_t>(buffer.size(),
                                              static_cast<std::size_t>(operand->Capacity())));
        }
        const bool converted =
            ConvertFieldValue(static_cast<FieldType>(operand->Type), operand->Size, operand->Scale,
                              buffer, node.Scale, node.Size, static_cast<FieldType>(node.Type));
        if (!converted) return SetNullResult(result);
        result.ClearValue();
        // strnlen keeps the scan inside the buffer even if no zero is found. The target Size
        // counts the terminating zero, so Size 4 leaves 3 bytes: 'añb' takes 4 and is cut to 'añ'.
        // The lower bound of 0 covers a target Size of 0.
        if (node.Type == fldString) {
            const auto* chars = reinterpret_cast<const char*>(buffer.data());
            const std::string_view text(chars, strnlen(chars, buffer.size()));
            WriteText(result, platform::Utf8Prefix(
                                  text, static_cast<std::size_t>(std::max(node.Size - 1, 0))));
        } else {
            // Copies the full buffer whatever the target type's width, so the result's storage
            // must hold at least kConvertBufferSize bytes.
            std::memcpy(result.Data(), buffer.data(), buffer.size());
        }
        result.IsNull = false;
    }

    void EvaluateAbs(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr operand = Evaluate(*node.First);
        switch (operand->Type) {
            case fldSmallInt:
                // The value is promoted to int first, so -32,768 gives 32,768 without overflow.
                return WriteInt32(result, std::abs(operand->Read<std::int16_t>()));
            case fldWord:
                return WriteInt32(result, operand->Read<std::uint16_t>());
            case fldInteger: {
                // Negates in unsigned arithmetic, where wrapping is defined: -5 gives 5. The
                // lowest value, -2,147,483,648, has no positive counterpart in 32 bits and comes
                // back unchanged.
                const auto value = static_cast<std::uint32_t>(operand->Read<std::int32_t>());
                return WriteInt32(
                    result, static_cast<std::int32_t>(operand->Read<std::int32_t>() < 0 ? 0u - value
                                                                                        : value));
            }
            default:
                break;
        }
        // A float or BCD: its absolute value truncated toward zero, when an integer holds it.
        TExpToken& magnitude = *operand;
        // Serves only to describe the target type to ConvertNumericValue; no value is read from
        // it.
        ExpTokenPtr integer = NewExpToken();
        integer->Type = fldInteger;
        integer->Size = 4;
        // Converts the operand in place, so magnitude holds an integer afterwards and may be read
        // as one: -2.7 becomes -2 and then 2. A number too large for an integer gives NULL.
        if (!ConvertNumericValue(magnitude, magnitude.Type, *integer)) {
            return SetNullResult(result);
        }
        const auto value = static_cast<std::uint32_t>(magnitude.Read<std::int32_t>());
        WriteInt32(result, static_cast<std::int32_t>(magnitude.Read<std::int32_t>() < 0 ? 0u - value
                                                                                        : value));
    }

    void EvaluateRound(const TExpToken& node, TExpToken& result) {
        ExpTokenPtr operand = Evaluate(*node.First);
        // A BCD is held as a 64-bit integer and must be converted first. Any other operand is read
        // as a double, so it must already be stored as one.
        const double value = operand->Type == fldBCD ? BCDToFloat(operand->Read<std::int64_t>())
                                                     : operand->Read<double>();
        // Without TO the value is rounded to whole numbers. The number of places is read without
        // evaluation, so its node must be a constant.
        const int places = node.Second ? node.Second->Read<std::int32_t>() : 0;
        result.IsNull = false;
        result.Write<double>(RoundToScale(places, value));
    }

    // Each case computes the positive form only; the NOT variants are turned round once at the
    // end.
    void EvaluatePredicate(const TExpToken& node, TExpToken& result) {
        bool value = false;
        switch (node.Operator) {
            case opLike:
            case opNotLike: {
                const OperandValue text = Operand(*node.First);
                const OperandValue pattern = Operand(*node.Second);
                // A NULL on either side counts as no match and is not passed on. NULL LIKE 'a%' is
                // therefore false, and NULL NOT LIKE 'a%' is true.
                value = !text->IsNull && !pattern->IsNull &&
                        LikeMatch(language_, sort_, text->String(), pattern->String());
                break;
            }
            case opIn:
            case opNotIn:
                value = InList(node);
                break;
            case opInSubSelect:
            case opNotInSubSelect:
                value = InSubSelect(node);
                break;
            // BETWEEN and NOT BETWEEN both arrive here.
            default:
                value = Between(node);
                break;
        }
        const bool negated = node.Operator == opNotLike || node.Operator == opNotIn ||
                             node.Operator == opNotInSubSelect || node.Operator == opNotBetween;
        SetBooleanResult(result, negated ? !value : value);
    }

    bool Holds(std::uint8_t op, const TExpToken& left, const TExpToken& right) {
        // A scratch node receives the outcome. Its type has to be set beforehand because
        // EvaluateBinary expects the result type to be decided already.
        ExpTokenPtr outcome = NewExpToken();
        outcome->Type = fldBoolean;
        EvaluateBinary(op, left, right, language_, sort_, *outcome);
        return outcome->Read<std::int16_t>() != 0;
    }

    // Each item is evaluated just before its comparison; the first equal one ends the scan.
    bool InList(const TExpToken& node) {
        // Evaluated once and reused for all comparisons.
        const OperandValue value = Operand(*node.First);
        // When a constant list is attached to the node, it answers the question by itself and the
        // chained items are not visited.
        if (node.Constants != nullptr) return node.Constants->Contains(*value, language_, sort_);
        // Items are linked through Second, the same link a binary node uses for its right operand.
        // An empty chain gives false, hence true for NOT IN.
        for (const TExpToken* item = node.Second; item != nullptr; item = item->Second) {
            const OperandValue itemValue = Operand(*item);
            if (Holds(opEqual, *value, *itemValue)) return true;
        }
        return false;
    }

    // The already executed sub-query keeps the rows whose column equals the value.
    bool InSubSelect(const TExpToken& node) {
        TSubQuerySource* query = node.Second->SubQuery;
        // With no sub-query attached nothing matches: IN is false and NOT IN is true.
        if (query == nullptr) return false;
        ExpTokenPtr value = Evaluate(*node.First);
        ExpTokenPtr column = Evaluate(*node.Second);
        // The comparison gets plain pointers to the two nodes, so both must live until
        // HasMatchingRow returns. The value is evaluated once, before any row is tested.
        ExpTokenPtr comparison = NewBooleanOperator(opEqual, "=", value.get(), column.get());
        return query->HasMatchingRow(*comparison);
    }

    bool Between(const TExpToken& node) {
        const OperandValue value = Operand(*node.First);
        const OperandValue low = Operand(*node.Second);
        // Both bounds are inclusive and are not swapped: 5 BETWEEN 5 AND 9 holds, 5 BETWEEN 9 AND
        // 5 does not. The upper bound, chained behind the lower one, is evaluated only when the
        // lower one holds.
        if (!Holds(opGreaterEqual, *value, *low)) return false;
        const OperandValue high = Operand(*node.Second->Second);
        return Holds(opLessEqual, *value, *high);
    }

    // Not interpreted here, only handed to the column source. It is null when called from
    // EvaluateAsType.
    const void* record_;
    // Borrowed, and may be null.
    TColumnSource* source_;
    std::uint16_t language_;
    std::uint16_t sort_;
};

}  // namespace

ExpTokenPtr EvaluateExpression(const TExpToken& node, const void* record, TColumnSource* source,
                               std::uint16_t language, std::uint16_t sort) {
    return Evaluator(record, source, language, sort).Evaluate(node);
}

ExpTokenPtr EvaluateAsType(const TExpToken& target, const TExpToken& expression,
                           TColumnSource* source, std::uint16_t language, std::uint16_t sort) {
    // Columns can still be read if a source is given, but that source then receives a null record.
    ExpTokenPtr result = EvaluateExpression(expression, nullptr, source, language, sort);
    if (result->IsNull || result->Type == fldString || result->Type == target.Type) return result;
    // The outcome can be ignored because a failed conversion leaves the value as it was.
    ConvertNumericValue(*result, result->Type, target);
    return result;
}

}  // namespace koralind::engine
