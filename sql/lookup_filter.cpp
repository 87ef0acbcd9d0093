/*
 * Builds the expression tree that a cursor evaluates as a filter for a set of key fields and their
 * values. For each field, Comparison makes an "=" node with a column on the left, filled in by
 * FillColumn, and a constant on the right, whose value StoreConstant writes in the form of the
 * field's engine type. BuildLookupFilter joins these nodes with AND. Column and constant take
 * their type from the same mapping of the field's platform type, so the two sides of a comparison
 * agree. Ownership stays with an ExpressionPtr at the root, and the nodes below hang on raw
 * pointers with a link back to their parent.
 */
#include "sql/lookup_filter.h"

#include <string>

#include "engine/base/bcd.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_token.h"
#include "engine/format/field_types.h"
#include "platform/date_time.h"
#include "platform/db/field.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "sql/field_type_map.h"

namespace koralind::sql {
namespace {

using namespace platform::db;
using engine::TExpToken;
using platform::Variant;

constexpr std::int32_t kBooleanSize = 2;
// Used for both sides of an ftBCD comparison in place of the field's DataSize.
constexpr std::int32_t kBCDSize = 8;

// The node comes back without an owner: the caller must put it into a tree or an ExpressionPtr
// before anything else can fail.
TExpToken* NewNode(std::uint8_t kind, std::string text) {
    TExpToken* node = engine::NewExpToken().release();
    node->Kind = kind;
    node->Text = std::move(text);
    return node;
}

// The node joins its parent at once, so that a failure while it is filled in frees it with the
// tree.
TExpToken* AddOperand(TExpToken& parent, TExpToken*& slot, std::uint8_t kind, std::string text) {
    slot = NewNode(kind, std::move(text));
    slot->Parent = &parent;
    return slot;
}

// The types whose constant is sized by the length of its text; the others take the size of the
// field.
bool IsTextValueType(TFieldType type) {
    return type == ftString || type == ftMemo || type == ftBlob || type == ftGraphic ||
           type == ftFmtMemo || type == ftTypedBinary;
}

void FillColumn(TExpToken& column, const engine::TDataCursor& cursor, const TField& field) {
    column.ColumnName = field.FieldName();
    // The number comes from the cursor's own descriptor, looked up by name, since the position of
    // the field in the dataset may differ from it.
    column.FieldNumber =
        static_cast<std::int16_t>(cursor.FindFieldDesc(field.FieldName()).FieldNumber);
    const TEngineFieldType type = EngineTypeOfFieldType(field.DataType());
    column.Type = type.Type;
    column.Subtype = type.SubType;
    if (field.DataType() == ftBCD) {
        column.Size = kBCDSize;
        // For a BCD field, Size holds the number of decimals, so it goes into the scale and not
        // into the byte size.
        column.Scale = static_cast<std::uint8_t>(field.Size());
    } else {
        column.Size = static_cast<std::int32_t>(field.DataSize());
    }
}

// The value in the stored form of its engine type; types without one keep no value.
void StoreConstant(TExpToken& constant, const TField& field, const Variant& value,
                   const std::string& text) {
    // Relies on constant.Type being set already. The value is converted to the field's type here,
    // so one that cannot be converted fails while the filter is built and not while rows are read.
    switch (constant.Type) {
        case engine::fldDate:
            // Only the day part is kept; the fldTime case keeps only the time of day, and
            // fldTimestamp joins both into one number of milliseconds.
            constant.Write(platform::DateTimeToTimeStamp(platform::VarToDateTime(value)).Date);
            break;
        case engine::fldBoolean:
            constant.Write<std::int16_t>(platform::VarToBoolean(value) ? 1 : 0);
            break;
        case engine::fldSmallInt:
            constant.Write(static_cast<std::int16_t>(platform::VarToInteger(value)));
            break;
        case engine::fldWord:
            constant.Write(static_cast<std::uint16_t>(platform::VarToInteger(value)));
            break;
        case engine::fldInteger:
            constant.Write(platform::VarToInteger(value));
            break;
        case engine::fldFloat:
            constant.Write(platform::VarToDouble(value));
            break;
        case engine::fldBCD:
            // The field's Size gives the decimals, the same number that FillColumn puts into the
            // column's scale.
            constant.Write(engine::CurrencyToBCD(static_cast<int>(field.Size()),
                                                 platform::VarToCurrency(value)));
            break;
        case engine::fldTime:
            constant.Write(platform::DateTimeToTimeStamp(platform::VarToDateTime(value)).Time);
            break;
        case engine::fldTimestamp:
            constant.Write(platform::TimeStampToMSecs(
                platform::DateTimeToTimeStamp(platform::VarToDateTime(value))));
            break;
        case engine::fldString:
        // Takes the text and not the value, because Comparison may have cut a trailing "*" from
        // it.
        case engine::fldBlob:
        case engine::fldBytes:
            constant.SetString(text);
            break;
        default:
            break;
    }
}

// The comparison of one key field; its compare length counts the bytes of a partial text key.
engine::ExpressionPtr Comparison(const engine::TDataCursor& cursor, const TField& field,
                                 const Variant& value, TLocateOptions options) {
    // Fields of every type get this kind of node, numbers and dates included. The ExpressionPtr
    // owns it from the start, so a failed conversion further down frees the whole comparison.
    engine::ExpressionPtr comparison(NewNode(engine::ekStringComparison, "="));
    comparison->Operator = engine::opEqual;
    comparison->Type = engine::fldBoolean;
    comparison->Size = kBooleanSize;
    comparison->CaseInsensitive = options.Contains(loCaseInsensitive);
    TExpToken& column =
        *AddOperand(*comparison, comparison->First, engine::ekColumn, field.FieldName());
    FillColumn(column, cursor, field);

    // Null and empty variants are sorted out before VarToStr and end as the same empty text as an
    // empty string.
    std::string text = platform::VarIsNull(value) || platform::VarIsEmpty(value)
                           ? std::string()
                           : platform::VarToStr(value);
    TExpToken& constant = *AddOperand(*comparison, comparison->Second, engine::ekConstant,
                                      text.empty() ? "NULL" : text);
    const TEngineFieldType type = EngineTypeOfFieldType(field.DataType());
    constant.Type = type.Type;
    constant.Subtype = type.SubType;
    // A null constant has no value written; it takes size and scale from the column, and the
    // partial key option has no effect on it.
    if (text.empty()) {
        constant.IsNull = true;
        constant.Size = column.Size;
        constant.Scale = column.Scale;
        return comparison;
    }
    if (options.Contains(loPartialKey)) {
        // "ab*" gives a compare length of 2 and the text "ab", and "ab" without the star gives the
        // same. A lone "*" gives length 0 and stays in the text.
        if (text.back() == '*') {
            comparison->PrefixLength = static_cast<std::int32_t>(text.size()) - 1;
            if (comparison->PrefixLength > 0) text.pop_back();
        } else {
            comparison->PrefixLength = static_cast<std::int32_t>(text.size());
        }
    }
    // Comes after the star is cut, so that the stored text and the size computed below fit each
    // other.
    StoreConstant(constant, field, value, text);
    if (field.DataType() == ftBCD) {
        constant.Size = kBCDSize;
        constant.Scale = column.Scale;
    } else if (IsTextValueType(field.DataType())) {
        // ftString and ftMemo count one byte more than the text: "ab" gives 3 for them and 2 for
        // ftBlob.
        constant.Size = static_cast<std::int32_t>(text.size()) +
                        (field.DataType() == ftString || field.DataType() == ftMemo ? 1 : 0);
    } else {
        constant.Size = static_cast<std::int32_t>(field.DataSize());
    }
    return comparison;
}

}  // namespace

Variant KeyFieldValue(const Variant& keyValues, std::size_t count, std::size_t index) {
    // With one field the value is passed on as it is, even if it is an array.
    if (count == 1) return keyValues;
    // The index counts from the array's own low bound: in an array that starts at 1, index 0 reads
    // element 1.
    return platform::VarArrayGet(
        keyValues, {platform::VarArrayLowBound(keyValues, 1) + static_cast<std::int32_t>(index)});
}

engine::ExpressionPtr BuildLookupFilter(const engine::TDataCursor& cursor,
                                        const std::vector<TField*>& fields,
                                        const Variant& keyValues, TLocateOptions options) {
    // Stays null when there are no fields, and the caller then gets a null filter.
    engine::ExpressionPtr tree;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        engine::ExpressionPtr comparison =
            Comparison(cursor, *fields[i], KeyFieldValue(keyValues, fields.size(), i), options);
        // The first comparison becomes the root by itself. Fields a, b and c end as (a AND b) AND
        // c.
        if (!tree) {
            tree = std::move(comparison);
            continue;
        }
        // Made while tree and comparison still own their nodes, so a failure here frees both. Once
        // they are released, nothing may throw until tree owns the new root.
        TExpToken* both = NewNode(engine::ekBinary, "AND");
        both->Operator = engine::opAnd;
        both->Type = engine::fldBoolean;
        both->Size = kBooleanSize;
        both->First = tree.release();
        both->Second = comparison.release();
        both->First->Parent = both;
        both->Second->Parent = both;
        tree.reset(both);
    }
    return tree;
}

}  // namespace koralind::sql
