/*
 * Builds the text of repair log lines and returns each as a string, without writing to a log or
 * touching a table. The helpers in the unnamed namespace hold the shared wording, and the public
 * functions join them with the numbers and names the caller passes in. A fixed flag goes straight
 * into the wording, so the caller must know the outcome of a repair step before it asks for the
 * line. No state is kept between calls, so the functions themselves need no order.
 */
#include "engine/maint/table_repair_log.h"

#include "engine/format/index_format.h"
#include "platform/date_time_text.h"

namespace koralind::engine {
namespace {

// The event is set between single spaces, so it is passed without any of its own: "started" for
// table Orders gives "Repair of table Orders started at " and the time.
std::string TimeLine(std::string_view tableName, bool verifyOnly, std::string_view event,
                     platform::TDateTime now) {
    std::string line = verifyOnly ? "Verification of table " : "Repair of table ";
    line += tableName;
    line += " ";
    line += event;
    line += " at " + platform::DateTimeToStr(now);
    return line;
}

// The number follows the text directly, so the text must bring its own closing "# ".
std::string RecordLine(std::string_view text, std::int32_t recordNumber) {
    std::string line(text);
    line += std::to_string(recordNumber);
    return line;
}

// What a repair that cannot bring a table back leaves: everything as it found it.
constexpr std::string_view kBeyondRepair =
    ": the table cannot be repaired and its files are kept as they are, error cannot be fixed";

// Begins with a comma because it is joined straight onto a finished statement.
std::string Ending(bool fixed) {
    return fixed ? ", error fixed" : ", error not fixed";
}

// The name is ignored for the primary index. The label stays in lower case because FaultText puts
// it in mid-sentence.
std::string IndexLabel(int index, std::string_view name) {
    if (index == kPrimaryIndex) return "primary index";
    return "index " + std::string(name);
}

// The meaning of fault.At depends on the kind: a physical record number for the four key faults, a
// page for a damaged tree, a count for MoreFaults and ActiveCount, a byte position for FileCut.
std::string FaultText(const TIndexFault& fault, const std::string& label) {
    const std::string at = std::to_string(fault.At);
    switch (fault.Kind) {
        case TIndexFaultKind::MissingKey:
            return "No key in " + label + " for physical record # " + at;
        case TIndexFaultKind::StrayKey:
            return "Key without its record in " + label + " for physical record # " + at;
        case TIndexFaultKind::WrongKey:
            return "Wrong key in " + label + " for physical record # " + at;
        case TIndexFaultKind::SecondKey:
            return "Second key in " + label + " for physical record # " + at;
        case TIndexFaultKind::DamagedTree:
            // Page 0 stands for no known page and drops that part: At 12 gives "Damaged primary
            // index at page 12: " and the detail, At 0 gives "Damaged primary index: " and the
            // detail.
            return "Damaged " + label + (fault.At == 0 ? "" : " at page " + at) + ": " +
                   fault.Detail;
        case TIndexFaultKind::MoreFaults:
            return at + " more faults in " + label;
        case TIndexFaultKind::ActiveCount:
            return "Invalid active record count " + at + " in index header";
        case TIndexFaultKind::FileCut:
            return "Index file cut short at byte " + at;
    }
    // Reached only by a kind without a case above. Its log line would then hold nothing but the
    // ending, so a new kind needs its own case.
    return {};
}

}  // namespace

std::string RepairStartedLine(std::string_view tableName, bool verifyOnly,
                              platform::TDateTime now) {
    return TimeLine(tableName, verifyOnly, "started", now);
}

std::string RepairEndedLine(std::string_view tableName, bool verifyOnly, TRepairEnd end,
                            platform::TDateTime now) {
    const std::string_view event =
        end == TRepairEnd::Completed ? "completed" : "ended with errors not fixed";
    return TimeLine(tableName, verifyOnly, event, now);
}

std::string InvalidRecordIdLine(std::int32_t recordNumber, bool fixed) {
    return RecordLine("Logical record ID for physical record # ", recordNumber) + " is " +
           (fixed ? "invalid, error fixed" : "invalid, error not fixed");
}

std::string InvalidStatusLine(std::int32_t recordNumber, bool fixed) {
    return RecordLine("Invalid status of physical record # ", recordNumber) +
           (fixed ? ", error fixed and physical record deleted" : ", error not fixed");
}

std::string InvalidBlobOffsetLine(std::int32_t recordNumber, bool fixed) {
    return RecordLine("Invalid BLOB offset into BLOB file for physical record # ", recordNumber) +
           ", " + (fixed ? "error fixed" : "error not fixed");
}

// Takes no fixed flag, since deleting the record is itself the fix. UnfixedKeysLine opens with the
// same words, so only the ending tells the two apart.
std::string DuplicateKeyLine(std::int32_t recordNumber) {
    return RecordLine("Error rebuilding index keys for physical record # ", recordNumber) +
           ", error fixed but physical record deleted";
}

std::string UnfixedKeysLine(std::int32_t recordNumber) {
    return RecordLine("Error rebuilding index keys for physical record # ", recordNumber) +
           ", error not fixed";
}

std::string InvalidNextIdLine(bool fixed) {
    return fixed ? "Invalid next available record ID (auto-increment), error fixed"
                 : "Invalid next available record ID (auto-increment), error not fixed";
}

std::string MissingIndexFileLine(bool fixed) {
    return fixed ? "Index file missing, error fixed" : "Index file missing, error not fixed";
}

std::string StaleIndexFileLine(bool fixed) {
    return "Index file does not match data file" + Ending(fixed);
}

std::string HeaderRefusedLine(std::string_view fileKind, int code, bool fixed) {
    return "Header of " + std::string(fileKind) + " refused with error " + std::to_string(code) +
           Ending(fixed);
}

std::string BlobHeaderCutLine(std::int64_t length, bool fixed) {
    return "BLOB file header cut short at byte " + std::to_string(length) + Ending(fixed);
}

// With 12 counted, 9 told and a fix made, the line reads "Invalid field count 12 in table header,
// the field descriptors tell 9, error fixed".
std::string FieldCountLine(std::int64_t counted, std::int64_t told, bool fixed) {
    return "Invalid field count " + std::to_string(counted) + " in table header, the field " +
           "descriptors tell " + std::to_string(told) + Ending(fixed);
}

std::string DataFileCutLine(std::int64_t length, std::int64_t dataAreaOffset) {
    const std::string where =
        dataAreaOffset == 0 ? std::string("inside its header")
                            : "inside the field descriptors its header counts, which end at byte " +
                                  std::to_string(dataAreaOffset);
    // kBeyondRepair already says the error cannot be fixed, so Ending is not added.
    return "Data file cut short at byte " + std::to_string(length) + ", " + where +
           std::string(kBeyondRepair);
}

std::string UnknownFieldCountLine(std::int64_t counted) {
    return "Invalid field count " + std::to_string(counted) +
           " in table header, the field descriptors tell no other" + std::string(kBeyondRepair);
}

std::string ScrambledFlagLine(bool fixed) {
    return "Invalid scrambled flag in table header" + Ending(fixed);
}

// Formats the number itself because it is 64 bits wide, and RecordLine would narrow it to 32.
std::string FreeListLine(std::int64_t at, bool fixed) {
    return "Invalid free record list at physical record # " + std::to_string(at) + Ending(fixed);
}

// A fixed SecondKey fault at record 7 in a secondary index ByDate gives "Second key in index
// ByDate for physical record # 7, error fixed".
std::string IndexFaultLine(const TIndexFault& fault, std::string_view indexName, bool fixed) {
    return FaultText(fault, IndexLabel(fault.Index, indexName)) + Ending(fixed);
}

}  // namespace koralind::engine
