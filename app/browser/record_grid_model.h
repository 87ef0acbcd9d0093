#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::app {

// The records of the open collection as the grid shows them: the display texts of the item
// table's own fields (not the fixed columns every item table has, nor pictures and memos), one
// row per record that passes the dataset's filter. Load takes a snapshot and keeps the dataset's
// position; Clear empties the grid.
class TRecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Load(platform::db::TDataSet& records);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList columns_;
    std::vector<QStringList> rows_;
};

}  // namespace koralind::app
