#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "online/submission/publish_target.h"

namespace koralind::online {

// A text that is no record submission document (not XML, or no CSubmission element).
class ESubmissionDocument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSubmissionListRow {
    std::string FieldName;
    std::string Columns[5];
};

// One CRec of a document as read: its "itemid", its fields (name as written, value decoded from
// Base64) and its list rows.
struct TSubmissionRecord {
    std::string ItemId;
    std::vector<std::pair<std::string, std::string>> Fields;
    std::vector<TSubmissionListRow> ListRows;
};

// The CRec children of the document's CSubmission, in order. Attribute names are matched
// exactly; a list row's field name is read from listFieldAttribute: sample files write "FldName",
// the service's record documents "fldName". Raises ESubmissionDocument.
std::vector<TSubmissionRecord> ReadSubmission(std::string_view document,
                                              std::string_view listFieldAttribute);

// Inserts record into the collection of target as one item row and its list rows; answers the
// row's ITEMID. A field fills the item column of its name (found without regard to case) as text;
// a name that is no column is skipped, and so are ITEMID (the database gives it), CID and
// Temprecord (any letter case). CID is the collection's, also for a record without fields, and
// Temprecord is temporary on the item and list rows, so that a document can neither move a record
// to another collection nor keep a previewed record from being cleaned up.
std::int32_t StoreSubmissionRecord(const TPublishTarget& target, const TSubmissionRecord& record,
                                   bool temporary);

}  // namespace koralind::online
