/*
 * Shows one check box per column and reports a changed box by its row through OnShownChanged.
 * SetColumns refills the list with filling_ set, so the item changes it causes itself go
 * unreported. SetShown leaves that flag alone, so a box it really changes is reported just like a
 * click. Rows are indexes into the vector last given to SetColumns.
 */
#include "app/browser/grid_column_chooser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "collection/common/enter_button.h"
#include "collection/common/prompts.h"

namespace koralind::app {

TGridColumnChooser::TGridColumnChooser(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("frmGridColumns"));
    setWindowTitle(QStringLiteral("Customize"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Columns shown in the grid:"), this));
    list_ = new QListWidget(this);
    layout->addWidget(list_);
    // A tool window has no close box on every desktop.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    collection::SetEnterButton(*this, buttons->button(QDialogButtonBox::Close));
    // As wide as the program's input box: at 220 pixels the title bar cut its caption short
    // ("Custom... Koralind").
    resize(std::max(220, collection::InputBoxWidth(fontMetrics())), 300);
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_ || !OnShownChanged) return;
        OnShownChanged(list_->row(item), item->checkState() == Qt::Checked);
    });
}

void TGridColumnChooser::SetColumns(const std::vector<TChoice>& columns) {
    filling_ = true;
    list_->clear();
    for (const TChoice& column : columns) {
        auto* item = new QListWidgetItem(column.Caption, list_);
        // Neither selectable nor editable: a row can be ticked but not highlighted or renamed.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(column.Shown ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void TGridColumnChooser::SetShown(int column, bool shown) {
    // The column must be from 0 to ColumnCount() - 1, since item() gives null elsewhere. A box
    // already in the wanted state emits no itemChanged, so OnShownChanged stays quiet.
    list_->item(column)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

bool TGridColumnChooser::Shown(int column) const { return list_->item(column)->checkState() == Qt::Checked; }

int TGridColumnChooser::ColumnCount() const { return list_->count(); }

}  // namespace koralind::app
