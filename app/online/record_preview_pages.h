#pragma once

#include <cstdint>
#include <memory>

class QWidget;

namespace koralind::sql {
class TOSTRELTable;
}
namespace koralind::platform::db {
class TDataSource;
}
namespace koralind::collection {
class TKoralind;
}

namespace koralind::app {

class TForm1;

// The open collection's edit pages on a record the online search downloaded, in its preview
// window: an engine, a table and a data source of their own on the collection's item table, so
// that the main window's record and pages stay as they are. What the user changes in the pages
// is kept with the record when it is added.
class TRecordPreviewPages {
public:
    explicit TRecordPreviewPages(TForm1& form);
    ~TRecordPreviewPages();
    TRecordPreviewPages(const TRecordPreviewPages&) = delete;
    TRecordPreviewPages& operator=(const TRecordPreviewPages&) = delete;

    // Builds the pages into parent, on the item row itemId.
    void Build(QWidget& parent, std::int32_t itemId);
    // Posts an edit the pages started and frees the pages; nothing when none are built.
    void Close();

private:
    TForm1& form_;
    std::unique_ptr<sql::TOSTRELTable> table_;
    std::unique_ptr<platform::db::TDataSource> source_;
    std::unique_ptr<collection::TKoralind> engine_;
};

}  // namespace koralind::app
