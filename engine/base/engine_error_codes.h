#pragma once

#include <cstdint>

namespace koralind::engine {

// Engine error codes: category * 256 + number within the category. The numbers are part of the
// engine's interface (callers, scripts and stored logs compare them) and must never change.
enum EngineErrorCode : std::uint16_t {
    // 34: records and navigation
    errBeginningOfFile = 8705,
    errEndOfFile = 8706,
    errRecordChanged = 8708,
    errNoCurrentRecord = 8709,
    errRecordNotFound = 8710,
    errEndOfBlob = 8711,
    // 35: corruption
    errHeaderCorrupt = 8961,
    errRecordBuffersCorrupt = 8962,
    errBlobBlocksCorrupt = 8963,
    errIndexPagesCorrupt = 8965,
    // 36: input and output
    errReadFailed = 9217,
    errWriteFailed = 9218,
    errCannotDeleteTable = 9220,
    errHeaderAccess = 9221,
    // 37: limits
    errRecordSizeExceeded = 9477,
    errTableFull = 9479,
    errTooManyFilters = 9482,
    errIndexLimits = 9487,
    errFieldLimits = 9492,
    errTooManyBlobs = 9494,
    errBlobBlockSize = 9498,
    // 38: integrity
    errDuplicateKey = 9729,
    errBelowMinimum = 9730,
    errAboveMaximum = 9731,
    errValueRequired = 9732,
    errTextNotUtf8 = 9733,
    // 39: invalid requests
    errInvalidField = 9985,
    errPrimaryIndexExists = 9993,
    errInvalidBlobOffset = 9998,
    errInvalidFieldDefinition = 10000,
    errInvalidValidityCheck = 10006,
    errSecondaryIndexNameMissing = 10010,
    errInvalidPassword = 10015,
    errInvalidIndexName = 10022,
    errInvalidIndexField = 10023,
    errInvalidKeySize = 10026,
    errIndexExists = 10027,
    errInvalidBlobLength = 10029,
    errInvalidBlobHandle = 10030,
    errTableInUse = 10031,
    errInvalidFieldName = 10038,
    errInvalidFilterHandle = 10050,
    errFilter = 10051,
    errCannotRemovePrimaryIndex = 10055,
    // 40: locks
    errTableLocked = 10241,
    errCannotUnlock = 10242,
    errGeneralLockFailure = 10249,
    errMustBeExclusive = 10253,
    errRecordInUse = 10258,
    // 41: rights
    errPasswordRequired = 10498,
    // 42: BLOB fields and engine state
    errInvalidBlobField = 10753,
    errEngineNotInitialized = 10758,
    // 43: operating system
    errInvalidPath = 11010,
    errTooManyOpenFiles = 11012,
    errAccessDenied = 11013,
    errInvalidFileHandle = 11014,
    errOutOfMemory = 11016,
    errInvalidMemoryTableLength = 11017,
    errDeviceAccessDenied = 11023,
    errTableMoved = 11025,
    errUnknownOsError = 11047,
    // 46: SQL
    errSql = 11949,
    // 47: version
    errWrongVersion = 12035,
    // 48: index definition
    errInvalidIndexFieldType = 12292,
    // 51: existence
    errTableExists = 13060,
    // 62: language
    errLanguageNotAvailable = 15878,
};

}  // namespace koralind::engine
