/*
 * Splits a filter's condition into simple column-with-constant comparisons and tests them against
 * raw record bytes. The constructor walks the AND nodes down from the root; each part below them
 * either becomes a TComparison, with its field offset, constant and NULL verdict copied out, or
 * sets leftToEvaluator_. AllHold then needs only the record buffer, not the tree. Its false
 * settles the record, while its true is final only when Complete() holds as well.
 */
#include "engine/cursor/record_comparisons.h"

#include <cstring>
#include <string_view>

#include "engine/cursor/filter_columns.h"
#include "engine/data/data_file.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {
namespace {

// StoredInteger and ConstantInteger read any type that is neither fldSmallInt nor fldWord as 32
// bits signed, so a type of another width added here needs a branch in both.
bool IsWholeNumberType(std::uint8_t type) {
    return type == fldSmallInt || type == fldInteger || type == fldWord;
}

bool IsOrderingOperator(std::uint8_t op) {
    return op == opEqual || op == opNotEqual || op == opLess || op == opGreater ||
           op == opLessEqual || op == opGreaterEqual;
}

// As the evaluator reads an integer value of that type.
std::int64_t StoredInteger(std::uint8_t type, const std::uint8_t* bytes) {
    // The value follows a one-byte null flag and may lie unaligned, hence memcpy rather than a
    // cast pointer. Widening to 64 bits keeps sign and range: the bytes FF FF are -1 as
    // fldSmallInt but 65535 as fldWord.
    if (type == fldSmallInt) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    if (type == fldWord) {
        std::uint16_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The constant is read at the width of its own type, which may differ from the column's; both
// sides meet as 64-bit integers.
std::int64_t ConstantInteger(const TExpToken& constant) {
    if (constant.Type == fldSmallInt) return constant.Read<std::int16_t>();
    if (constant.Type == fldWord) return constant.Read<std::uint16_t>();
    return constant.Read<std::int32_t>();
}

bool IsAscii(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without the
    // cast.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Language 0 compares case-insensitive texts upper-cased, each character mapped to one of the
// same byte length. Against a constant of ASCII alone, a text of another length, or with a byte
// beyond ASCII (every byte of a longer character is one), differs from it in the upper case too.
bool SameIgnoringAsciiCase(std::string_view stored, std::string_view constant) {
    if (stored.size() != constant.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (AsciiUpper(stored[i]) != AsciiUpper(constant[i])) return false;
    return true;
}

// Everything is built from == and <, so integers and string views share one body. The default
// branch is opGreaterEqual, the last of the six operators IsOrderingOperator admits: 5 against 7
// gives !(5 < 7), false.
template <class T>
bool ComparisonHolds(std::uint8_t op, const T& a, const T& b) {
    switch (op) {
        case opEqual:
            return a == b;
        case opNotEqual:
            return !(a == b);
        case opLess:
            return a < b;
        case opGreater:
            return b < a;
        case opLessEqual:
            return !(b < a);
        default:
            return !(a < b);
    }
}

}  // namespace

TRecordComparisons::TRecordComparisons(const TExpToken* tree, const TDataFile& file,
                                       std::uint16_t language, std::uint16_t sort) {
    if (tree == nullptr) {
        // Without a tree the list stays empty and AllHold is true for every record, so Complete()
        // must be false to send them on.
        leftToEvaluator_ = true;
        return;
    }
    Take(*tree, file, language, sort);
}

void TRecordComparisons::Take(const TExpToken& node, const TDataFile& file,
                              std::uint16_t language, std::uint16_t sort) {
    // Only AND may be split, because one failing side fails the whole. For (A = 1 AND B = 2) AND
    // (C = 3 OR D = 4), the first two are taken and the OR, which is no ordering operator, is left
    // to the evaluator.
    if (node.Kind == ekBinary && node.Operator == opAnd && node.First != nullptr &&
        node.Second != nullptr) {
        Take(*node.First, file, language, sort);
        Take(*node.Second, file, language, sort);
        return;
    }
    if (!TakeComparison(node, file, language, sort)) leftToEvaluator_ = true;
}

// A string comparison node (case-insensitive or partial) and the texts of a collated language
// compare otherwise than by bytes: those stay the evaluator's.
bool TRecordComparisons::TakeComparison(const TExpToken& node, const TDataFile& file,
                                        std::uint16_t language, std::uint16_t sort) {
    const bool stringComparison = node.Kind == ekStringComparison;
    if (stringComparison ? node.PrefixLength != 0 : node.Kind != ekBinary) return false;
    if (!IsOrderingOperator(node.Operator) || node.First == nullptr || node.Second == nullptr)
        return false;
    const TExpToken& column = *node.First;
    const TExpToken& constant = *node.Second;
    // The column must be on the left: 5 = A is not taken. The field number is checked before it is
    // used to fetch a descriptor.
    if (column.Kind != ekColumn || constant.Kind != ekConstant || constant.IsNull ||
        column.FieldNumber < 1 || column.FieldNumber > file.FieldCount())
        return false;
    const TFieldDescriptor& field =
        file.GetFieldDescriptor(static_cast<std::uint16_t>(column.FieldNumber));
    if (IsAutoIncField(field)) return false;
    TComparison comparison;
    comparison.Operator = node.Operator;
    comparison.FieldType = field.FieldType;
    comparison.Offset = field.Offset;
    comparison.Size = field.StoredSize;
    if (IsWholeNumberType(field.FieldType) && IsWholeNumberType(constant.Type)) {
        comparison.Number = ConstantInteger(constant);
    } else if (field.FieldType == fldString && constant.Type == fldString && language == 0 &&
               !(stringComparison && node.CaseInsensitive && !IsAscii(constant.String()))) {
        comparison.Text = std::string(constant.String());
        comparison.IgnoreCase = stringComparison && node.CaseInsensitive;
    } else {
        return false;
    }
    TNullColumns nulls;
    // Evaluated without a record and for this node alone, so the scan merely looks the verdict up
    // when it meets a NULL flag.
    comparison.NullHolds =
        ConditionHolds(*EvaluateExpression(node, nullptr, &nulls, language, sort));
    comparisons_.push_back(std::move(comparison));
    return true;
}

// Stops at the first failure. With nothing taken it answers true, which then says nothing about
// the record.
bool TRecordComparisons::AllHold(const std::uint8_t* record) const {
    for (const TComparison& comparison : comparisons_)
        if (!Holds(comparison, record)) return false;
    return true;
}

bool TRecordComparisons::Holds(const TComparison& comparison, const std::uint8_t* record) {
    const std::uint8_t* flag = record + comparison.Offset;
    // The flag is tested before the value bytes are looked at, since a NULL column is decided by
    // NullHolds alone.
    if (*flag == kNullFlag) return comparison.NullHolds;
    const std::uint8_t* value = flag + 1;
    // TakeComparison admits only whole numbers and strings, so whatever is not a string here is an
    // integer.
    if (comparison.FieldType != fldString) {
        return ComparisonHolds(comparison.Operator, StoredInteger(comparison.FieldType, value),
                          comparison.Number);
    }
    const auto* text = reinterpret_cast<const char*>(value);
    // The text ends at its first zero byte, or at Size when it fills the field: "abc" and a zero
    // in a field of 10 gives length 3. The view points into the record and copies nothing.
    const std::string_view stored{text, ::strnlen(text, static_cast<std::size_t>(comparison.Size))};
    if (!comparison.IgnoreCase)
        return ComparisonHolds(comparison.Operator, stored, std::string_view(comparison.Text));
    const bool equal = SameIgnoringAsciiCase(stored, comparison.Text);
    return comparison.Operator == opEqual ? equal : !equal;
}

}  // namespace koralind::engine
