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

bool IsWholeNumberType(std::uint8_t type) {
    return type == fldSmallInt || type == fldInteger || type == fldWord;
}

bool IsOrderingOperator(std::uint8_t op) {
    return op == opEqual || op == opNotEqual || op == opLess || op == opGreater ||
           op == opLessEqual || op == opGreaterEqual;
}

// As the evaluator reads an integer value of that type.
std::int64_t StoredInteger(std::uint8_t type, const std::uint8_t* bytes) {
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

std::int64_t ConstantInteger(const TExpToken& constant) {
    if (constant.Type == fldSmallInt) return constant.Read<std::int16_t>();
    if (constant.Type == fldWord) return constant.Read<std::uint16_t>();
    return constant.Read<std::int32_t>();
}

template <class T>
bool OrderHolds(std::uint8_t op, const T& a, const T& b) {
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
        leftToEvaluator_ = true;
        return;
    }
    Take(*tree, file, language, sort);
}

void TRecordComparisons::Take(const TExpToken& node, const TDataFile& file,
                              std::uint16_t language, std::uint16_t sort) {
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
    if (node.Kind != ekBinary || !IsOrderingOperator(node.Operator) || node.First == nullptr ||
        node.Second == nullptr)
        return false;
    const TExpToken& column = *node.First;
    const TExpToken& constant = *node.Second;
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
    } else if (field.FieldType == fldString && constant.Type == fldString && language == 0) {
        comparison.Text = std::string(constant.String());
    } else {
        return false;
    }
    TNullColumns nulls;
    comparison.NullHolds =
        ConditionHolds(*EvaluateExpression(node, nullptr, &nulls, language, sort));
    comparisons_.push_back(std::move(comparison));
    return true;
}

bool TRecordComparisons::AllHold(const std::uint8_t* record) const {
    for (const TComparison& comparison : comparisons_)
        if (!Holds(comparison, record)) return false;
    return true;
}

bool TRecordComparisons::Holds(const TComparison& comparison, const std::uint8_t* record) {
    const std::uint8_t* flag = record + comparison.Offset;
    if (*flag == kNullFlag) return comparison.NullHolds;
    const std::uint8_t* value = flag + 1;
    if (comparison.FieldType != fldString) {
        return OrderHolds(comparison.Operator, StoredInteger(comparison.FieldType, value),
                          comparison.Number);
    }
    const auto* text = reinterpret_cast<const char*>(value);
    const std::string_view stored{text, ::strnlen(text, static_cast<std::size_t>(comparison.Size))};
    return OrderHolds(comparison.Operator, stored, std::string_view(comparison.Text));
}

}  // namespace koralind::engine
