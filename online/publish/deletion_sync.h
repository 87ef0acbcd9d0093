#pragma once

#include "online/online_settings.h"
#include "online/submission/publish_target.h"

class QWidget;

namespace koralind::online {

// Tells the service which records of the collection were deleted since the last sync: the ids
// of its rows of "deleted" go in one CDeleted message, and the rows are removed only once the
// service said "+OK" to it. Without rows nothing is sent and no window shows; with rows a
// progress window of its own shows "Removing deleted records from server..". Any other reply is
// shown (from its 5th character) and the rows stay for the next run; a failed connection raises
// EOnlineError.
void SyncDeletedRecords(const TPublishTarget& target, const TOnlineSettings& settings,
                        const TOnlineAccount& account, QWidget* parent);

}  // namespace koralind::online
