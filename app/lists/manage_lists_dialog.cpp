/*
 * Edits the pick-list rows of one collection through a filtered table and a grid that mirrors it.
 * Choosing a list sets the table's filter and refills the grid. A grid cell carries its row's
 * recid, by which an edited or deleted cell finds its record again. Typed text is stored from the
 * grid's itemChanged signal, after which the grid is rebuilt from the table; showing_ is set while
 * code fills the grid, so that the signal is ignored then.
 */
#include "app/lists/manage_lists_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/common/delete_question.h"
#include "collection/common/enter_button.h"
#include "collection/common/prompts.h"
#include "collection/common/sql_text.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/query.h"
#include "sql/table.h"

namespace koralind::app::lists {
namespace {

// A grid row's recid; a row not yet stored has none.
constexpr int RecIDRole = Qt::UserRole;
// Tells StoreItem to insert a record instead of locating one, and DeleteItem to drop only the grid
// row.
constexpr int kNewRow = -1;

}  // namespace

TfrmManageLists::TfrmManageLists(sql::TOSTRELDatabase& database, std::int32_t cid, QWidget* parent)
    : QDialog(parent),
      cid_(cid),
      choices_(collection::NewTable(database, "PickListChoices.DAT")),
      lists_(new QComboBox(this)),
      grid_(new QTableWidget(0, 1, this)) {
    setWindowTitle(QStringLiteral("Manage Lists"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("List Item")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setDefaultSectionSize(20);

    auto query =
        collection::NewQuery(database, "select distinct lid from picklistchoices where cid=:cid");
    query->ParamByName("cid").SetAsInteger(cid);
    query->Open();
    // Filled before currentTextChanged is connected: the first name added becomes current, and
    // would otherwise call ChooseList before the dialog is built.
    for (query->First(); !query->Eof(); query->Next())
        lists_->addItem(QString::fromStdString(query->Fields()[0]->AsString()));
    query->Close();

    connect(lists_, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { ChooseList(name.toStdString()); });
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!showing_) StoreItem(item->row());
    });

    auto* navigator = new QHBoxLayout;
    const std::pair<const char*, void (TfrmManageLists::*)()> buttons[] = {
        {"+", &TfrmManageLists::InsertItem},
        {"-", &TfrmManageLists::DeleteItem},
        {"\u2713", &TfrmManageLists::PostItem},
        {"\u2717", &TfrmManageLists::CancelItem}};
    for (const auto& [glyph, command] : buttons) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(glyph));
        connect(button, &QToolButton::clicked, this, command);
        button->setEnabled(lists_->count() > 0);
        navigator->addWidget(button);
    }
    navigator->addStretch();
    auto* done = new QDialogButtonBox(this);
    QPushButton* doneButton = done->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    connect(done, &QDialogButtonBox::accepted, this, &QDialog::accept);
    collection::SetEnterButton(*this, doneButton);

    auto* chooser = new QHBoxLayout;
    chooser->addWidget(new QLabel(QStringLiteral("List:"), this));
    chooser->addWidget(lists_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(chooser);
    layout->addWidget(grid_);
    layout->addLayout(navigator);
    layout->addWidget(done);
    resize(300, 360);

    // Without lists the table stays closed, and the Active checks in InsertItem and StoreItem make
    // them do nothing.
    if (lists_->count() > 0) ChooseList(lists_->itemText(0).toStdString());
}

TfrmManageLists::~TfrmManageLists() = default;

void TfrmManageLists::ChooseList(const std::string& name) {
    list_ = name;
    choices_->Close();
    // For cid 7 the filter reads "cid=7 and lid=" followed by the quoted name; a list name is free
    // text, so it must be quoted.
    choices_->SetFilter("cid=" + std::to_string(cid_) +
                        " and lid=" + collection::QuotedSqlString(name));
    choices_->SetFiltered(true);
    choices_->Open();
    // A choice made in the box already matches. A call from code has to move the box along, with
    // its signals blocked so that ChooseList does not run a second time.
    if (lists_->currentText().toStdString() != name) {
        const QSignalBlocker quiet(lists_);
        lists_->setCurrentText(QString::fromStdString(name));
    }
    ShowItems();
}

// Reads the filtered rows and sorts them by text, then by recid. The order is that of std::string,
// byte by byte, so "Zinc" stands before "apple".
void TfrmManageLists::ShowItems() {
    std::vector<std::pair<std::string, std::int32_t>> items;
    if (choices_->Active()) {
        for (choices_->First(); !choices_->Eof(); choices_->Next())
            items.emplace_back(choices_->FieldByName("Item").AsString(),
                               choices_->FieldByName("recid").AsInteger());
    }
    std::sort(items.begin(), items.end());
    showing_ = true;
    grid_->setRowCount(0);
    for (const auto& [text, recid] : items) {
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        auto* item = new QTableWidgetItem(QString::fromStdString(text));
        item->setData(RecIDRole, recid);
        grid_->setItem(row, 0, item);
    }
    showing_ = false;
}

// Stores the text of one cell. A new record gets the collection's cid and the chosen list, so that
// it passes the table's filter and shows up on the next read. ShowItems deletes the grid's items,
// so item must not be used after it.
void TfrmManageLists::StoreItem(int row) {
    QTableWidgetItem* item = grid_->item(row, 0);
    if (item == nullptr || !choices_->Active()) return;
    const int recid = item->data(RecIDRole).toInt();
    if (recid == kNewRow) {
        choices_->Insert();
        choices_->FieldByName("CID").SetAsInteger(cid_);
        choices_->FieldByName("LID").SetAsString(list_);
    } else {
        if (!choices_->Locate("recid", platform::Variant(recid), {})) return;
        choices_->Edit();
    }
    // A failed post leaves the table in insert or edit mode; Cancel ends that before the rows are
    // read again, and the error then goes on to the caller.
    try {
        choices_->FieldByName("Item").SetAsString(item->text().toStdString());
        choices_->Post();
    } catch (...) {
        choices_->Cancel();
        ShowItems();
        throw;
    }
    ShowItems();
}

void TfrmManageLists::InsertItem() {
    if (!choices_->Active()) return;
    // Set while the blank cell goes in, so that no empty record is stored; cleared before
    // editItem, because the typed text has to reach StoreItem.
    showing_ = true;
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    auto* item = new QTableWidgetItem;
    item->setData(RecIDRole, kNewRow);
    grid_->setItem(row, 0, item);
    showing_ = false;
    grid_->setCurrentItem(item);
    grid_->editItem(item);
}

void TfrmManageLists::DeleteItem() {
    QTableWidgetItem* item = grid_->currentItem();
    if (item == nullptr) return;
    const int recid = item->data(RecIDRole).toInt();
    // A row that was never stored has no record, so it goes without a question.
    if (recid == kNewRow) {
        grid_->removeRow(item->row());
        return;
    }
    if (!collection::Confirm(DeleteQuestion("Delete record?", item->text().toStdString()))) return;
    if (choices_->Locate("recid", platform::Variant(recid), {})) choices_->Delete();
    ShowItems();
}

void TfrmManageLists::PostItem() {
    // Moving off the cell ends its editor, which stores what was typed.
    grid_->setCurrentItem(nullptr);
}

// Rereading the table drops a row that InsertItem added and that was not stored; items already
// stored stay.
void TfrmManageLists::CancelItem() {
    ShowItems();
}

}  // namespace koralind::app::lists
