#include "app/online/record_preview_pages.h"

#include <utility>

#include "app/shell/main_window.h"
#include "collection/install/database_access.h"
#include "collection/pages/koralind.h"
#include "platform/db/data_source.h"
#include "sql/table.h"

namespace koralind::app {

TRecordPreviewPages::TRecordPreviewPages(TForm1& form) : form_(form) {}

TRecordPreviewPages::~TRecordPreviewPages() {
    try {
        Close();
    } catch (...) {
        // The preview's record is a temporary row the download deletes; nothing to lose here.
    }
}

void TRecordPreviewPages::Build(QWidget& parent, std::int32_t itemId) {
    Close();
    table_ = collection::NewTable(*form_.Koralind, form_.Collection.ItemTable);
    table_->Open();
    if (!table_->Locate("ITEMID", platform::Variant(itemId), {})) {
        table_.reset();
        return;
    }
    source_ = std::make_unique<platform::db::TDataSource>(nullptr);
    source_->SetDataSet(table_.get());
    engine_ = std::make_unique<collection::TKoralind>(nullptr);
    engine_->SetName("dlVesk");
    engine_->SetConnection(form_.Koralind);
    engine_->SetDataSource(source_.get());
    engine_->SetUseDatabase(true);
    engine_->SetCollection(form_.Collection.CID);
    engine_->ProgramFolder = form_.AppPath;
    engine_->DialogParent = &parent;
    engine_->BuildPages(parent);
}

void TRecordPreviewPages::Close() {
    // Taken out first, so that the pages, the source and the table go (in that order) also when
    // the post fails.
    const std::unique_ptr<sql::TOSTRELTable> table = std::move(table_);
    const std::unique_ptr<platform::db::TDataSource> source = std::move(source_);
    const std::unique_ptr<collection::TKoralind> engine = std::move(engine_);
    if (table == nullptr) return;
    if (table->State() == platform::db::dsEdit || table->State() == platform::db::dsInsert)
        table->Post();
    if (engine != nullptr) engine->CloseCollection();
}

}  // namespace koralind::app
