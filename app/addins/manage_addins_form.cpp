/*
 * Edits the addins table through a list of checkable lines. FillList reads the filtered rows and
 * builds recids_ in step with the lines, so that entry n belongs to line n; ticking and removing
 * find their record by that recid, not by the table's current row. While filling_ is set, changes
 * to the list are not stored. Changes are reported through OnChanged. The constructor does not
 * fill the list, so FillList must be called before the dialog is of use.
 */
#include "app/addins/manage_addins_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/addins/addin_icon.h"
#include "app/addins/addin_selection.h"
#include "collection/common/enter_button.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {

TfrmManageAddins::TfrmManageAddins(sql::TOSTRELDatabase& database, std::string appPath,
                                   const std::string& tid, QWidget* parent)
    : QDialog(parent),
      appPath_(std::move(appPath)),
      addins_(collection::NewTable(database, "addins.DAT")) {
    setObjectName(QStringLiteral("frmManageAddins"));
    setWindowTitle(QStringLiteral("Manage Addins"));
    // Set once for the life of the dialog; FillList closes and reopens the table without setting
    // the filter again.
    addins_->SetFilter(ManagedAddInsFilter(tid));
    addins_->SetFiltered(true);

    clAddins = new QListWidget(this);
    clAddins->setObjectName(QStringLiteral("clAddins"));
    clAddins->setIconSize(QSize(16, 16));
    // itemChanged also fires when code alters an item. FillList sets flags, check state and icon
    // on lines already in the list, before their recid is stored, so without the test RecIDAt
    // would throw for them.
    connect(clAddins, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!filling_) StoreEnabled(*item);
    });

    btnRemove = new QPushButton(QStringLiteral("Remove Selected AddIn"), this);
    btnDownload = new QPushButton(QStringLiteral("Download AddIns"), this);
    btnDone = new QPushButton(QStringLiteral("Done"), this);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmManageAddins::RemoveSelected);
    connect(btnDownload, &QPushButton::clicked, this, &TfrmManageAddins::DownloadAddIns);
    connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRemove);
    buttons->addWidget(btnDownload);
    buttons->addStretch();
    buttons->addWidget(btnDone);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clAddins);
    layout->addLayout(buttons);
    resize(sizeHint().expandedTo(QSize(420, 300)));
    collection::SetEnterButton(*this, btnDone);
}

// Defined here because the header only declares TOSTRELTable, and the unique_ptr needs the
// complete type to delete it.
TfrmManageAddins::~TfrmManageAddins() = default;

void TfrmManageAddins::FillList() {
    filling_ = true;
    // Reopened so that the rows are read afresh, which DownloadAddIns relies on to list what was
    // added.
    addins_->Close();
    addins_->Open();
    clAddins->clear();
    recids_.clear();
    for (addins_->First(); !addins_->Eof(); addins_->Next()) {
        auto* item = new QListWidgetItem(
            QString::fromStdString(addins_->FieldByName("aname").AsString()), clAddins);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(addins_->FieldByName("enabled").AsBoolean() ? Qt::Checked
                                                                        : Qt::Unchecked);
        item->setIcon(LoadAddInIcon(appPath_, addins_->FieldByName("icon").AsString()));
        recids_.push_back(addins_->FieldByName("recid").AsInteger());
    }
    filling_ = false;
}

void TfrmManageAddins::StoreEnabled(QListWidgetItem& item) {
    const int row = clAddins->row(&item);
    // A line no longer in the list, or a recid no longer in the table, is passed over without a
    // report to OnChanged.
    if (row < 0 || !addins_->Locate("recid", platform::Variant(RecIDAt(row)), {})) return;
    addins_->Edit();
    addins_->FieldByName("enabled").SetAsBoolean(item.checkState() == Qt::Checked);
    addins_->Post();
    if (OnChanged) OnChanged();
}

void TfrmManageAddins::RemoveSelected() {
    const int row = clAddins->currentRow();
    if (filling_ || row < 0) return;
    // If the record is already gone, the line is still removed below.
    if (addins_->Locate("recid", platform::Variant(RecIDAt(row)), {})) addins_->Delete();
    recids_.erase(recids_.begin() + row);
    // takeItem hands the item over to the caller, hence the delete.
    delete clAddins->takeItem(row);
    if (OnChanged) OnChanged();
}

void TfrmManageAddins::DownloadAddIns() {
    if (filling_ || !OnDownload) return;
    OnDownload(this);
    // OnDownload gives no result, so the list is filled again and the change reported however the
    // download ended.
    FillList();
    if (OnChanged) OnChanged();
}

}  // namespace koralind::app
