/*
 * Translates between engine field types and platform field types, one function for each direction.
 * From engine to platform, the subtype decides first for BLOB, integer and float columns, and a
 * table indexed by the type number answers the rest. From platform to engine, a switch gives both
 * type and subtype. The two are not inverses: several platform types share one engine type, so a
 * round trip can end at a more general type.
 */
#include "sql/field_type_map.h"

#include <array>

#include "engine/format/field_types.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

// By engine type number; 6, 7 and 3 are refined by their subtype.
constexpr std::array<TFieldType, 24> kFieldTypeOfEngine = {
    ftUnknown,    // 0
    ftString,     // 1
    ftDate,       // 2
    ftBlob,       // 3
    ftBoolean,    // 4
    ftSmallint,   // 5
    ftInteger,    // 6
    ftFloat,      // 7
    ftBCD,        // 8
    ftBytes,      // 9
    ftTime,       // 10
    ftDateTime,   // 11
    ftWord,       // 12
    ftInteger,    // 13
    ftUnknown,    // 14
    ftVarBytes,   // 15
    ftUnknown,    // 16
    ftUnknown,    // 17
    ftLargeint,   // 18
    ftLargeint,   // 19
    ftADT,        // 20
    ftArray,      // 21
    ftReference,  // 22
    ftDataSet,    // 23
};

// A subtype without a case of its own still shows as a plain ftBlob, so a BLOB column never ends
// as ftUnknown.
TFieldType BlobFieldType(std::uint8_t subType) {
    switch (subType) {
        case engine::fldstMemo:
            return ftMemo;
        case engine::fldstFmtMemo:
            return ftFmtMemo;
        case engine::fldstGraphic:
            return ftGraphic;
        case engine::fldstTypedBinary:
            return ftTypedBinary;
        default:
            return ftBlob;
    }
}

}  // namespace

TFieldType FieldTypeOfEngineType(std::uint8_t type, std::uint8_t subType) {
    // Must come before the table is read: the number may be anything up to 255, and the table ends
    // at 23.
    if (type >= kFieldTypeOfEngine.size()) return ftUnknown;
    if (type == engine::fldBlob) return BlobFieldType(subType);
    // Integer and float leave here only for their one special subtype; with any other subtype they
    // fall through to the table's plain entry.
    if (type == engine::fldInteger && subType == engine::fldstAutoInc) return ftAutoInc;
    if (type == engine::fldFloat && subType == engine::fldstMoney) return ftCurrency;
    // Two numbers can share a platform type: 18 and 19 both give ftLargeint, which
    // EngineTypeOfFieldType turns back into 18.
    return kFieldTypeOfEngine[type];
}

TEngineFieldType EngineTypeOfFieldType(TFieldType type) {
    switch (type) {
        case ftString:
        // A GUID is stored as plain text, so reading the column's type back gives ftString.
        case ftGuid:
            return {engine::fldString, 0};
        case ftFixedChar:
            // The subtype is all that tells fixed and wide strings from plain ones here;
            // FieldTypeOfEngineType does not look at it for strings.
            return {engine::fldString, 31};
        case ftWideString:
            return {engine::fldString, 32};
        case ftSmallint:
            return {engine::fldSmallInt, 0};
        case ftInteger:
            return {engine::fldInteger, 0};
        case ftAutoInc:
            return {engine::fldInteger, engine::fldstAutoInc};
        case ftWord:
            return {engine::fldWord, 0};
        case ftBoolean:
            return {engine::fldBoolean, 0};
        case ftFloat:
            return {engine::fldFloat, 0};
        case ftCurrency:
            return {engine::fldFloat, engine::fldstMoney};
        case ftBCD:
            return {engine::fldBCD, 0};
        case ftDate:
            return {engine::fldDate, 0};
        case ftTime:
            return {engine::fldTime, 0};
        case ftDateTime:
            return {engine::fldTimestamp, 0};
        case ftBytes:
            return {engine::fldBytes, 0};
        case ftVarBytes:
            return {engine::fldRawDeclared, 0};
        // These five share one type and subtype, so the stored form does not tell which of them
        // the field was.
        case ftBlob:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftOraBlob:
        case ftOraClob:
            return {engine::fldBlob, 0};
        case ftMemo:
            return {engine::fldBlob, engine::fldstMemo};
        case ftGraphic:
            return {engine::fldBlob, engine::fldstGraphic};
        case ftFmtMemo:
            return {engine::fldBlob, engine::fldstFmtMemo};
        case ftTypedBinary:
            return {engine::fldBlob, engine::fldstTypedBinary};
        case ftCursor:
            // One way only: the table above gives ftUnknown for 17.
            return {17, 0};
        case ftLargeint:
            return {18, 0};
        case ftADT:
            return {20, 0};
        case ftArray:
            return {21, 0};
        case ftReference:
            return {22, 0};
        case ftDataSet:
            return {23, 0};
        default:
            return {engine::fldUnknown, 0};
    }
}

}  // namespace koralind::sql
