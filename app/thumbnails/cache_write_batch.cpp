#include "app/thumbnails/cache_write_batch.h"

#include "engine/cursor/data_cursor.h"
#include "engine/table/data_table.h"
#include "sql/table.h"

namespace koralind::app {

TCacheWriteBatch::TCacheWriteBatch(sql::TOSTRELTable& table) {
    engine::TDataCursor* cursor = table.Handle();
    engine::TDataTable* shared = cursor != nullptr ? cursor->Table() : nullptr;
    if (shared == nullptr || shared->InTransaction()) return;
    try {
        shared->StartTransaction();
    } catch (...) {
        return;  // another user holds the table's header: the writes go one by one
    }
    if (shared->InTransaction()) table_ = shared;
}

TCacheWriteBatch::~TCacheWriteBatch() {
    if (table_ == nullptr) return;
    try {
        table_->Rollback();
    } catch (...) {
        // The failure that ended the batch is the one the caller hears of.
    }
}

void TCacheWriteBatch::Commit() {
    if (table_ == nullptr) return;
    engine::TDataTable* table = table_;
    table_ = nullptr;
    table->Commit(true);
}

}  // namespace koralind::app
