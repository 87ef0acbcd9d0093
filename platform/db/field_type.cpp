/*
 * Answers questions about field types from tables and ranges indexed by the type's ordinal. The
 * order of TFieldType therefore fixes the order of both tables, and a new or moved type has to be
 * entered in each at the same position.
 */
#include "platform/db/field_type.h"

namespace koralind::platform::db {

std::string FieldTypeName(TFieldType type) {
    static const char* const kNames[kFieldTypeCount] = {
        "Unknown",    "String",     "SmallInt", "Integer",     "Word",      "Boolean",
        "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
        "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
        "FmtMemo",    "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",    "FixedChar",
        "WideString", "Largeint",   "ADT",      "Array",       "Reference", "DataSet",
        "OraBlob",    "OraClob",    "Variant",  "Interface",   "IDispatch", "Guid",
    };
    // A type may come from a stored number, so a value past the table is caught before it is used
    // as an index.
    return type < kFieldTypeCount ? kNames[type] : "Unknown";
}

bool IsBlobType(TFieldType type) {
    // The range runs from 15 to 21; the two Oracle types, 30 and 31, lie outside it and are named
    // separately.
    return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob;
}

std::size_t FixedDataSize(TFieldType type) {
    static constexpr std::uint8_t kSizes[kFieldTypeCount] = {
        0, 0, 2, 4, 2, 2,  // Unknown, String, SmallInt, Integer, Word, Boolean
        8, 8, 8, 4, 4, 8,  // Float, Currency, BCD, Date, Time, DateTime
        0, 0, 4,           // Bytes, VarBytes, AutoInc; the rest have no fixed size
    };
    return type < kFieldTypeCount ? kSizes[type] : 0;
}

}  // namespace koralind::platform::db
