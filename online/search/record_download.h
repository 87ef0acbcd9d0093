#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "online/submission/publish_target.h"

namespace koralind::online {

// Takes the records of a downloaded submission document into target's collection as temporary
// rows (Temprecord true on the item and list rows), after deleting what an earlier preview left,
// and hands the last row's ITEMID to preview. When preview accepts, the rows become permanent.
// On every way out, a preview declined, an error or an exception included, the temporary rows of
// both tables are deleted, so a declined or failed download leaves nothing behind. A document
// that is no submission raises ESubmissionDocument before any row is touched. Answers whether
// the record was added.
bool DownloadRecord(const TPublishTarget& target, std::string_view document,
                    const std::function<bool(std::int32_t lastItemId)>& preview);

// The clean-up of temporary rows: "delete ... where temprecord=true" on the item table and on
// listdata.
void DeleteTemporaryRows(const TPublishTarget& target);

}  // namespace koralind::online
