#pragma once

#include <array>
#include <cstdint>

namespace koralind::engine {

// Field type numbers as stored in field descriptors (byte 84). Frozen by the data file format.
enum FieldType : std::uint8_t {
    fldUnknown = 0,
    fldString = 1,     // declared size + 1 bytes, zero-terminated
    fldDate = 2,       // int32 day number, 0001-01-01 is day 1
    fldBlob = 3,       // 8-byte BLOB reference
    fldBoolean = 4,    // int16 0 or 1
    fldSmallInt = 5,   // int16
    fldInteger = 6,    // int32
    fldFloat = 7,      // IEEE double
    fldBCD = 8,        // int64: sign * (digits * 10 + scale)
    fldBytes = 9,      // declared size raw bytes
    fldTime = 10,      // int32 milliseconds since midnight
    fldTimestamp = 11, // double: day number * 86,400,000 + milliseconds
    fldWord = 12,      // uint16
    fldRaw4 = 13,      // 4 raw bytes
    fldRaw10 = 14,     // 10 raw bytes
    fldRawDeclared = 15,  // declared size raw bytes
};

// The bytes a value of each fixed-size type occupies in a record, after its null flag; 0 for the
// types whose size is declared. Frozen by the data file format.
inline constexpr std::array<std::uint8_t, fldRawDeclared + 1> kFixedStoredSizes = {
    0,   // fldUnknown
    0,   // fldString: declared size + 1
    4,   // fldDate
    8,   // fldBlob: the BLOB reference
    2,   // fldBoolean
    2,   // fldSmallInt
    4,   // fldInteger
    8,   // fldFloat
    8,   // fldBCD
    0,   // fldBytes: declared size
    4,   // fldTime
    8,   // fldTimestamp
    2,   // fldWord
    4,   // fldRaw4
    10,  // fldRaw10
    0,   // fldRawDeclared: declared size
};

// The stored size of a fixed-size type; 0 for a declared-size type or an unknown type number.
constexpr std::uint8_t FixedStoredSize(std::uint8_t fieldType) {
    return fieldType < kFixedStoredSizes.size() ? kFixedStoredSizes[fieldType] : 0;
}

// The value types stored as a fixed number of bytes with no declared size, no reference and no
// raw layout: dates, times, timestamps, numbers and Booleans.
constexpr bool HasFixedStoredForm(std::uint8_t fieldType) {
    switch (fieldType) {
        case fldDate:
        case fldBoolean:
        case fldSmallInt:
        case fldInteger:
        case fldFloat:
        case fldBCD:
        case fldTime:
        case fldTimestamp:
        case fldWord:
            return true;
        default:
            return false;
    }
}

// Field subtypes (descriptor byte 85).
enum FieldSubtype : std::uint8_t {
    fldstNone = 0,
    fldstMoney = 21,          // on float fields
    fldstMemo = 22,           // BLOB kinds: 21 + kind
    fldstBinary = 23,
    fldstFmtMemo = 24,
    fldstOleObject = 25,
    fldstGraphic = 26,
    fldstDbSoleObject = 27,
    fldstTypedBinary = 28,
    fldstAutoInc = 29,        // on integer fields: shows the record's logical id
};

// A date field's day number of 1899-12-30, the zero of the platform's day count.
inline constexpr std::int32_t kDateDelta = 693594;
inline constexpr std::int32_t kMillisecondsPerDay = 86'400'000;

}  // namespace koralind::engine
