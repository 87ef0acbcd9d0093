/*
 * Lays out a two-column grid with an OK button and gives access to its cells by column and row. A
 * caller sets the row count first, since that creates the cell items, then fills the cells, calls
 * ShowRowDialog and reads the values back if it answers true. An installed runner takes the place
 * of the modal loop.
 */
#include "collection/controls/lists/name_value_dialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <utility>

#include "collection/controls/common/qt_text.h"

namespace koralind::collection {
namespace {

TRowDialogRunner& Runner() {
    static TRowDialogRunner runner;
    return runner;
}

}  // namespace

TRowDialogRunner SetRowDialogRunner(TRowDialogRunner runner) {
    return std::exchange(Runner(), std::move(runner));
}

TfrmNameValueDialog::TfrmNameValueDialog(QWidget* parent)
    : QDialog(parent), grid_(new QTableWidget(this)), okButton_(new QPushButton("OK", this)) {
    setFixedSize(314, 196);
    grid_->setGeometry(0, 0, 314, 153);
    grid_->setColumnCount(2);
    grid_->setColumnWidth(0, 161);
    // 161 + 149 = 310, which leaves 4 of the grid's 314 pixels for its frame.
    grid_->setColumnWidth(1, 149);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(17);
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->setTabKeyNavigation(true);
    okButton_->setGeometry(120, 163, 75, 25);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmNameValueDialog::SetRowCount(int rows) {
    grid_->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 2; ++column) {
            // Items that exist keep their texts when the count grows; the grid owns the new ones
            // once they are set.
            if (grid_->item(row, column) != nullptr) continue;
            auto* item = new QTableWidgetItem;
            // The captions are fixed.
            if (column == 0) item->setFlags(Qt::ItemIsEnabled);
            grid_->setItem(row, column, item);
        }
    }
}

int TfrmNameValueDialog::RowCount() const {
    return grid_->rowCount();
}

std::string TfrmNameValueDialog::Cell(int column, int row) const {
    // The grid takes the row first, the reverse of this method's order. A cell without an item
    // reads as empty text.
    const QTableWidgetItem* item = grid_->item(row, column);
    return item != nullptr ? ToStdString(item->text()) : std::string();
}

void TfrmNameValueDialog::SetCell(int column, int row, const std::string& text) {
    // A cell outside the rows made by SetRowCount is ignored.
    if (QTableWidgetItem* item = grid_->item(row, column)) item->setText(ToQString(text));
}

bool TfrmNameValueDialog::ShowRowDialog() {
    if (Runner()) return Runner()(*this);
    // Escape or closing the window rejects the dialog, so the caller gets false.
    return exec() == QDialog::Accepted;
}

void TfrmNameValueDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first value opens for typing at once; an empty grid has no such cell.
    if (grid_->rowCount() > 0) {
        grid_->setFocus();
        grid_->setCurrentCell(0, 1);
        grid_->editItem(grid_->item(0, 1));
    }
}

}  // namespace koralind::collection
