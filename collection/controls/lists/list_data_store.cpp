/*
 * Ties list rows to the current record of a control's dataset. A caller hands WriteForRecord a
 * function that writes the rows; for an existing record it runs at once, for a new one it waits in
 * pending_ until the dataset's AfterPost handler picks it up. The key is read from the dataset at
 * the moment of writing, not when the change was made.
 */
#include "collection/controls/lists/list_data_store.h"

#include "collection/controls/data_aware/db_control.h"
#include "platform/db/field.h"

namespace koralind::collection {
namespace {

std::int32_t IdOf(const platform::db::TField* field) {
    return field != nullptr && !field->IsNull() ? field->AsInteger() : 0;
}

}  // namespace

TListDataStore::~TListDataStore() {
    // The wrapped handlers stay in the dataset after this store is gone. They hold the pending
    // write weakly, and emptying it here also drops the function that points back to this store.
    pending_->Waiting = false;
    pending_->Write = nullptr;
}

std::int32_t TListDataStore::CurrentCID() const {
    const platform::db::TDataSet* dataSet = control_.DataLink().DataSet();
    return dataSet != nullptr && dataSet->Active() ? IdOf(dataSet->FindField("cid")) : 0;
}

bool TListDataStore::CurrentKey(const std::string& fieldName, TListDataKey& key) const {
    const platform::db::TDataSet* dataSet = control_.DataLink().DataSet();
    if (dataSet == nullptr || !dataSet->Active()) return false;
    const platform::db::TField* item = dataSet->FindField("itemid");
    // A missing cid counts as 0, but without an item id there is no record to own rows, so key is
    // left untouched.
    if (item == nullptr || item->IsNull()) return false;
    key = {IdOf(dataSet->FindField("cid")), fieldName, item->AsInteger()};
    return true;
}

std::unique_ptr<sql::TOSTRELQuery> TListDataStore::Query(
    const std::vector<std::string>& lines) const {
    auto query = std::make_unique<sql::TOSTRELQuery>(nullptr);
    if (connection_ != nullptr) query->SetDatabaseName(connection_->DatabaseName());
    query->SQL().BeginUpdate();
    for (const std::string& line : lines) query->SQL().Add(line);
    query->SQL().EndUpdate();
    return query;
}

void TListDataStore::MarkModifiedSincePublish() const {
    platform::db::TDataSet* dataSet = control_.DataLink().DataSet();
    if (dataSet == nullptr) return;
    // The mark is optional: a dataset without this field is left as it is.
    if (platform::db::TField* mark = dataSet->FindField("kvModifiedSincePublish")) {
        mark->SetAsBoolean(true);
    }
}

void TListDataStore::WriteForRecord(const std::string& fieldName,
                                    std::function<void(const TListDataKey&)> write,
                                    std::function<void()> reloaded) {
    platform::db::TDataSet* dataSet = control_.DataLink().DataSet();
    if (dataSet == nullptr) return;
    TListDataKey key;
    if (dataSet->State() != platform::db::dsInsert) {
        if (CurrentKey(fieldName, key)) write(key);
        return;
    }
    // The item id exists only once the insert is posted: the rows follow the post.
    WrapDataSetEvents(*dataSet);
    pending_->Waiting = true;
    // There is one place for a waiting write, so a second change before the post replaces the
    // first.
    pending_->Write = [this, fieldName, write, reloaded] {
        TListDataKey postedKey;
        if (!CurrentKey(fieldName, postedKey)) return;
        write(postedKey);
        reloaded();
    };
}

void TListDataStore::WrapDataSetEvents(platform::db::TDataSet& dataSet) {
    // Wrapping the same dataset again would chain the new handlers onto this store's own.
    if (wrapped_ == &dataSet) return;
    wrapped_ = &dataSet;
    std::weak_ptr<TPendingWrite> pending = pending_;
    dataSet.AfterPost = [pending, previous = dataSet.AfterPost](platform::db::TDataSet* posted) {
        if (previous) previous(posted);
        const std::shared_ptr<TPendingWrite> waiting = pending.lock();
        if (waiting == nullptr || !waiting->Waiting) return;
        // The flag is cleared and the function moved out before it runs, so a post made from
        // inside it does not run it a second time, and a write it queues is not wiped afterwards.
        waiting->Waiting = false;
        const std::function<void()> write = std::move(waiting->Write);
        waiting->Write = nullptr;
        if (write) write();
    };
    dataSet.AfterCancel = [pending, previous = dataSet.AfterCancel](platform::db::TDataSet* cancelled) {
        if (previous) previous(cancelled);
        if (const std::shared_ptr<TPendingWrite> waiting = pending.lock()) {
            waiting->Waiting = false;
            waiting->Write = nullptr;
        }
    };
}

}  // namespace koralind::collection
