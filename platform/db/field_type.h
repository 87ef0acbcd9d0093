#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace koralind::platform::db {

// Field types in the platform's ordinal order (stored and passed to scripts as numbers).
enum TFieldType : std::uint8_t {
    ftUnknown,      // 0
    ftString,       // 1
    ftSmallint,     // 2
    ftInteger,      // 3
    ftWord,         // 4
    ftBoolean,      // 5
    ftFloat,        // 6
    ftCurrency,     // 7
    ftBCD,          // 8
    ftDate,         // 9
    ftTime,         // 10
    ftDateTime,     // 11
    ftBytes,        // 12
    ftVarBytes,     // 13
    ftAutoInc,      // 14
    ftBlob,         // 15
    ftMemo,         // 16
    ftGraphic,      // 17
    ftFmtMemo,      // 18
    ftParadoxOle,   // 19
    ftDBaseOle,     // 20
    ftTypedBinary,  // 21
    ftCursor,       // 22
    ftFixedChar,    // 23
    ftWideString,   // 24
    ftLargeint,     // 25
    ftADT,          // 26
    ftArray,        // 27
    ftReference,    // 28
    ftDataSet,      // 29
    ftOraBlob,      // 30
    ftOraClob,      // 31
    ftVariant,      // 32
    ftInterface,    // 33
    ftIDispatch,    // 34
    ftGuid,         // 35
};

inline constexpr int kFieldTypeCount = ftGuid + 1;

// The type's name as messages show it: "Unknown", "String", "SmallInt", "Integer", ...
std::string FieldTypeName(TFieldType type);

// BLOB types: ftBlob to ftTypedBinary, ftOraBlob and ftOraClob.
bool IsBlobType(TFieldType type);

// The bytes a value of a fixed-size type occupies in a record buffer: 2 for small integers, words
// and Booleans, 4 for integers, auto-increment values, dates and times, 8 for floats, currency,
// BCD and date-times. 0 for every other type: its size is declared, or its value lives outside
// the buffer.
std::size_t FixedDataSize(TFieldType type);

}  // namespace koralind::platform::db
