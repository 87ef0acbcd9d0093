/*
 * Brings a downloaded submission into the collection as temporary rows, asks a preview for the
 * verdict and keeps or removes them. The temprecord column carries the state: clearing it makes
 * the rows permanent, and whatever still has it is deleted at the end.
 */
#include "online/search/record_download.h"

#include "collection/install/database_access.h"
#include "online/submission/submission_reader.h"

namespace koralind::online {
namespace {

void Execute(const TPublishTarget& target, const std::string& statement) {
    collection::NewQuery(*target.Database, statement)->ExecSQL();
}

// Deletes the temporary rows when the download ends, however it ends.
class TTemporaryRowsCleanUp {
public:
    explicit TTemporaryRowsCleanUp(const TPublishTarget& target) : target_(target) {}
    ~TTemporaryRowsCleanUp() {
        // An exception leaving a destructor would end the program, so none gets out.
        try {
            DeleteTemporaryRows(target_);
        } catch (...) {
            // Leftovers are deleted before the next download; the failure that brought us here
            // is the one worth reporting.
        }
    }
    TTemporaryRowsCleanUp(const TTemporaryRowsCleanUp&) = delete;
    TTemporaryRowsCleanUp& operator=(const TTemporaryRowsCleanUp&) = delete;

private:
    // A reference, so the target must outlive the clean-up object.
    const TPublishTarget& target_;
};

}  // namespace

void DeleteTemporaryRows(const TPublishTarget& target) {
    Execute(target, "delete from " + target.ItemTableName + " where temprecord=true");
    Execute(target, "delete from listdata where temprecord=true");
}

bool DownloadRecord(const TPublishTarget& target, std::string_view document,
                    const std::function<bool(std::int32_t lastItemId)>& preview) {
    const std::vector<TSubmissionRecord> records = ReadSubmission(document, "fldName");
    DeleteTemporaryRows(target);
    // Created before the first row is stored, so a failure halfway through the records is covered
    // too.
    TTemporaryRowsCleanUp cleanUp(target);
    std::int32_t lastItemId = 0;
    for (const TSubmissionRecord& record : records) {
        lastItemId = StoreSubmissionRecord(target, record, true);
    }
    // The rows are already in the tables while the preview runs, which lets its pages load them by
    // ITEMID.
    if (!preview(lastItemId)) return false;
    // Once both updates are through, the clean-up on leaving finds none of these rows.
    Execute(target,
            "update " + target.ItemTableName + " set temprecord=false where temprecord=true");
    Execute(target, "update listdata set temprecord=false where temprecord=true");
    return true;
}

}  // namespace koralind::online
