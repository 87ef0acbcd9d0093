#pragma once

#include <cstdint>
#include <string>

namespace koralind::platform::db {
class TDataSet;
}
namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::app {

// The caption of a record's duplicate: "Copy of " before the source's caption when copyOf is
// set, unless the caption already begins with it; otherwise the caption itself.
std::string DuplicateCaption(const std::string& sourceCaption, bool copyOf);

// Copies every field of source's current record into target's record being edited, field by
// field at the same position. The auto-increment key is left alone, so the target keeps its own
// item id; BLOB fields (pictures, the cached preview) are copied as their raw bytes and every
// other field by value, so that no value goes through a text form that could change it.
void CopyRecordFields(const platform::db::TDataSet& source, platform::db::TDataSet& target);

// Copies the list rows of item sourceItemId in collection cid to item itemId, all or none.
void CopyListRows(sql::TOSTRELDatabase& database, std::int32_t cid, std::int32_t sourceItemId,
                  std::int32_t itemId);

}  // namespace koralind::app
