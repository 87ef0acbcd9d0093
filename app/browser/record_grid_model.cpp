#include "app/browser/record_grid_model.h"

#include <algorithm>

#include "collection/install/item_table_sql.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/text_compare.h"

namespace koralind::app {
namespace {

bool IsShownField(const platform::db::TField& field) {
    if (field.IsBlob()) return false;
    return std::none_of(collection::kFixedItemColumns.begin(), collection::kFixedItemColumns.end(),
                        [&](std::string_view fixed) { return platform::SameText(fixed, field.FieldName()); });
}

}  // namespace

void TRecordGridModel::Load(platform::db::TDataSet& records) {
    beginResetModel();
    columns_.clear();
    rows_.clear();
    std::vector<platform::db::TField*> shown;
    for (std::size_t i = 0; i < records.FieldCount(); ++i) {
        platform::db::TField* field = records.Fields()[i];
        if (!IsShownField(*field)) continue;
        shown.push_back(field);
        columns_.push_back(QString::fromStdString(field->DisplayName()));
    }
    const platform::db::TBookmark position = records.GetBookmark();
    for (records.First(); !records.Eof(); records.Next()) {
        QStringList row;
        for (const platform::db::TField* field : shown) row.push_back(QString::fromStdString(field->DisplayText()));
        rows_.push_back(std::move(row));
    }
    if (!position.empty() && records.BookmarkValid(position)) records.GotoBookmark(position);
    endResetModel();
}

void TRecordGridModel::Clear() {
    beginResetModel();
    columns_.clear();
    rows_.clear();
    endResetModel();
}

int TRecordGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TRecordGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TRecordGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return rows_.at(index.row()).value(index.column());
}

QVariant TRecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return columns_.value(section);
}

}  // namespace koralind::app
