#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/controls/common/image_list.h"
#include "collection/controls/data_aware/db_control.h"
#include "collection/controls/lists/list_data_store.h"

class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace koralind::collection {

// The column list of a list field: any number of rows of up to five texts, kept in listdata under
// the record's collection id, the control's Name and the record's item id, shown as a report list
// and added, edited and deleted through a small grid dialog. A change lives in the control until
// the record is posted; then the rows are written again as a whole, unused columns as empty texts,
// and the record is marked modified since publishing. A record change reloads the rows (not while
// a dialog is open: Busy).
class TdbFiveColumnList : public QWidget, public TDBControl {
    Q_OBJECT

public:
    static constexpr int kMaxColumns = 5;

    explicit TdbFiveColumnList(platform::TComponent* owner, QWidget* parent = nullptr);
    ~TdbFiveColumnList() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    sql::TOSTRELDatabase* Connection() const { return store_.Connection(); }
    void SetConnection(sql::TOSTRELDatabase* connection) { store_.SetConnection(connection); }
    // The list's columns: their captions name a row's texts; more than five are not kept.
    void SetColumns(const std::vector<std::string>& captions);
    const std::vector<std::string>& Columns() const { return columns_; }
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);
    std::int32_t CID() const { return cid_; }
    void SetCID(std::int32_t cid) { cid_ = cid; }
    const std::string& TID() const { return tid_; }
    void SetTID(const std::string& tid) { tid_ = tid; }
    bool Busy() const { return busy_; }

    // The rows shown, each its texts in column order.
    std::vector<std::vector<std::string>> Rows() const;
    QTreeWidget& List() const { return *list_; }
    QToolButton& Button(std::size_t index) const { return *buttons_.at(index); }

    void AddRow();
    void EditRow();
    void DeleteRow();
    void LoadRows();

protected:
    void DataChange() override;
    void UpdateData() override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    void SaveRows(const TListDataKey& key, const std::vector<std::vector<std::string>>& rows);
    void SetRowImage(QTreeWidgetItem& item, int imageIndex) const;

    QTreeWidget* list_;
    std::array<QToolButton*, 3> buttons_{};
    std::vector<std::string> columns_;
    TImageList* images_ = nullptr;
    std::int32_t cid_ = 0;
    std::string tid_;
    bool busy_ = false;
    TListDataStore store_;
};

}  // namespace koralind::collection
