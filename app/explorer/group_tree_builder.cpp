#include "app/explorer/group_tree_builder.h"

#include <QApplication>
#include <QCollator>
#include <QStyle>
#include <algorithm>

#include "app/common/display_order.h"

namespace koralind::app::explorer {
namespace {

// A level's previous value before its first row, and after a new value on a level above it.
// Neither can come from a column, so the next row always starts a node.
constexpr const char* kNoValueYet = "###~~~23423fd";
constexpr const char* kNewParent = "!@#@~#!~";

constexpr int kDateRole = Qt::UserRole;

}  // namespace

std::optional<platform::TDateTime> NodeDate(const QTreeWidgetItem& node) {
    const QVariant date = node.data(0, kDateRole);
    if (!date.isValid()) return std::nullopt;
    return date.toDouble();
}

void SortGroupRows(std::vector<TGroupRow>& rows) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const TGroupRow& a, const TGroupRow& b) {
        for (std::size_t level = 0; level < a.size() && level < b.size(); ++level) {
            int order = CompareSortKeys(collator, a[level].SortKey, b[level].SortKey);
            // Values the collator takes as equal still make nodes of their own, one each.
            if (order == 0) order = a[level].Text.compare(b[level].Text);
            if (order != 0) return order < 0;
        }
        return false;
    });
}

int NodeLevel(const QTreeWidgetItem& node) {
    int level = 0;
    for (const QTreeWidgetItem* parent = node.parent(); parent != nullptr; parent = parent->parent())
        ++level;
    return level;
}

TGroupTreeBuilder::TGroupTreeBuilder(QTreeWidgetItem& root, std::vector<std::string> fields)
    : root_(root),
      fields_(std::move(fields)),
      previous_(fields_.size(), kNoValueYet),
      last_(fields_.size(), nullptr) {}

void TGroupTreeBuilder::AddRow(const TGroupRow& cells) {
    static const QIcon groupIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    for (std::size_t level = 0; level < fields_.size() && level < cells.size(); ++level) {
        const TGroupCell& cell = cells[level];
        if (cell.Text == previous_[level]) continue;
        QTreeWidgetItem* parent = level == 0 ? &root_ : last_[level - 1];
        const std::string caption = cell.IsBoolean ? fields_[level] + ":" + cell.Text : cell.Text;
        auto* node = new QTreeWidgetItem(parent, {QString::fromStdString(caption)});
        node->setIcon(0, groupIcon);
        if (cell.Date) node->setData(0, kDateRole, *cell.Date);
        last_[level] = node;
        previous_[level] = cell.Text;
        for (std::size_t deeper = level + 1; deeper < fields_.size(); ++deeper)
            previous_[deeper] = kNewParent;
    }
}

}  // namespace koralind::app::explorer
