#pragma once

// The lines a table verification or repair writes to the cursor's repair log, besides those of
// the file handlers' own checks.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/index/index_records_check.h"
#include "platform/date_time.h"

namespace koralind::engine {

enum class TRepairEnd {
    Completed,
    // A repair left a fault behind that it could not fix.
    Unfixed,
};

std::string RepairStartedLine(std::string_view tableName, bool verifyOnly, platform::TDateTime now);
std::string RepairEndedLine(std::string_view tableName, bool verifyOnly, TRepairEnd end,
                            platform::TDateTime now);
std::string InvalidRecordIdLine(std::int32_t recordNumber, bool fixed);
// A status byte that is neither active nor deleted.
std::string InvalidStatusLine(std::int32_t recordNumber, bool fixed);
std::string InvalidBlobOffsetLine(std::int32_t recordNumber, bool fixed);
std::string DuplicateKeyLine(std::int32_t recordNumber);
// Any other failure while a record's keys were rebuilt: the record stays, outside some index.
std::string UnfixedKeysLine(std::int32_t recordNumber);
std::string InvalidNextIdLine(bool fixed);
// The table had no index file; the open made an empty one.
std::string MissingIndexFileLine(bool fixed);
// The index file shows a sign of belonging to another state of the table (stale_index_check.h).
std::string StaleIndexFileLine(bool fixed);
// The check every open makes refused a file's header with the error code; fileKind names the
// file ("data file", "index file", "BLOB file").
std::string HeaderRefusedLine(std::string_view fileKind, int code, bool fixed);
// The BLOB file ends at byte length, inside its header: every block is gone with it.
std::string BlobHeaderCutLine(std::int64_t length, bool fixed);
// The data file's header counts a number of fields whose descriptors the file does not hold, or
// that does not give its record size, while the descriptors tell another count.
std::string FieldCountLine(std::int64_t counted, std::int64_t told, bool fixed);
// The data file ends at byte length, inside its header (dataAreaOffset 0: the header itself is
// cut) or inside the descriptors of the fields its header counts, which would end at byte
// dataAreaOffset; or the header's field count fits neither the file nor its descriptors. Every
// record is gone, or cannot be found: the table cannot be repaired.
std::string DataFileCutLine(std::int64_t length, std::int64_t dataAreaOffset);
std::string UnknownFieldCountLine(std::int64_t counted);
// The header's scrambled flag says otherwise than the field descriptors, which read as a table's
// only one way.
std::string ScrambledFlagLine(bool fixed);
// The free-record list leads outside the file, in a circle, or to an active record, at the
// physical record number (or the number it names) given.
std::string FreeListLine(std::int64_t at, bool fixed);
// A fault found by comparing an index with the records; indexName is the index's own (empty for
// the primary index) and unused for the header's count.
std::string IndexFaultLine(const TIndexFault& fault, std::string_view indexName, bool fixed);

}  // namespace koralind::engine
