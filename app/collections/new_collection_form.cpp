/*
 * Edits the name and icon of one collections row in a dialog. EditedCID has to be set before
 * LoadCollection, which opens the table and fills the controls; Ok later searches that same table,
 * so it relies on the load having run. Choosing an icon copies the file into the icons folder at
 * once, while the row is written only on OK. Both steps take the file name from StoredIconName, so
 * the row names the file that was copied.
 */
#include "app/collections/new_collection_form.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/collections/icon_name.h"
#include "app/shell/main_window.h"
#include "collection/common/enter_button.h"
#include "collection/common/prompts.h"
#include "collection/controls/common/file_dialogs.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {

TfrmNewCollection::TfrmNewCollection(TForm1& form)
    : QDialog(&form), form_(form), c_(collection::NewTable(*form.Koralind, "Collections.DAT")) {
    setObjectName(QStringLiteral("frmNewCollection"));
    setWindowTitle(QStringLiteral("Collection Properties"));
    // Wide enough for its title, which the window manager cut to "Collection Pr... es".
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 200);
    auto* layout = new QFormLayout(this);
    cname = new QLineEdit;
    cname->setObjectName(QStringLiteral("cname"));
    layout->addRow(QStringLiteral("Name:"), cname);
    auto* iconRow = new QHBoxLayout;
    imgIcon = new QLabel;
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedSize(36, 36);
    iconRow->addWidget(imgIcon);
    ciconfilename = new QLineEdit;
    ciconfilename->setObjectName(QStringLiteral("ciconfilename"));
    iconRow->addWidget(ciconfilename, 1);
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setFixedWidth(32);
    iconRow->addWidget(browse);
    layout->addRow(QStringLiteral("Icon:"), iconRow);
    edTID = new QLineEdit;
    edTID->setObjectName(QStringLiteral("edTID"));
    edTID->setReadOnly(true);
    // The template is shown for information: Ok writes back the icon and the name, not the TID.
    edTID->setEnabled(false);
    layout->addRow(QStringLiteral("Template:"), edTID);
    lblCID = new QLabel;
    lblCID->setObjectName(QStringLiteral("lblCID"));
    layout->addRow(lblCID);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Ok(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        if (const auto file = collection::AskOpenFile("Icons (*.ico)")) IconFileChosen(*file);
    });
    collection::SetEnterButton(*this, buttons->button(QDialogButtonBox::Ok));
}

// Defined here, where sql/table.h is included, because the unique_ptr member needs the complete
// table type to delete it and the header only declares that type.
TfrmNewCollection::~TfrmNewCollection() = default;

void TfrmNewCollection::LoadCollection() {
    c_->Open();
    // Without a row for EditedCID the controls keep their blank state.
    if (!c_->Locate("CID", platform::Variant(EditedCID), {})) return;
    const std::string icon = c_->FieldByName("Icon").AsString();
    ciconfilename->setText(QString::fromStdString(icon));
    cname->setText(QString::fromStdString(c_->FieldByName("FriendlyName").AsString()));
    edTID->setText(QString::fromStdString(c_->FieldByName("TID").AsString()));
    lblCID->setText(QStringLiteral("CID: ") + QString::number(EditedCID));
    const QString iconFile = QString::fromStdString(form_.AppPath + "icons/" + icon);
    if (!icon.empty() && QFileInfo(iconFile).isFile()) {
        imgIcon->setPixmap(QIcon(iconFile).pixmap(32, 32));
    }
}

void TfrmNewCollection::IconFileChosen(const std::string& fileName) {
    ciconfilename->setText(QString::fromStdString(fileName));
    const QString source = QString::fromStdString(fileName);
    const std::string stored = StoredIconName(fileName);
    // The stored name is checked as well as the source, since removing quotes can leave nothing,
    // or a name such as ".." that means a folder instead of a file.
    if (!QFileInfo(source).isFile() || stored.empty() || stored == "." || stored == "..") return;
    imgIcon->setPixmap(QIcon(source).pixmap(32, 32));
    const QString target = QString::fromStdString(form_.AppPath + "icons/" + stored);
    // A file picked from the icons folder itself may already be the target, and the removal below
    // would then destroy the only copy. A target that does not exist has an empty canonical path,
    // which differs from that of the existing source, so the copy goes ahead.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return;
    // QFile::copy does not overwrite, so an earlier icon of the same name has to go first.
    QFile::remove(target);
    QFile::copy(source, target);
}

void TfrmNewCollection::Ok() {
    const QString name = cname->text();
    // As when a collection is made: a collection without a name shows as a bare icon in the
    // list, with nothing to tell it from another.
    if (name.trimmed().isEmpty()) {
        collection::ShowMessage("A collection needs a name. Unable to edit collection.");
        accept();
        return;
    }
    for (int row = 0; row < form_.lvcollections->count(); ++row) {
        const QListWidgetItem* item = form_.lvcollections->item(row);
        // The edited collection's own item is skipped by its CID, so OK with an unchanged name
        // passes. The comparison is exact: "Books" and "books" count as different names.
        if (item->data(Qt::UserRole).toInt() != EditedCID && item->text() == name) {
            collection::ShowMessage("You already have a collection named " + name.toStdString() +
                                    " duplicate collection names are not supported. Unable to "
                                    "edit collection.");
            accept();
            return;
        }
    }
    if (c_->Locate("CID", platform::Variant(EditedCID), {})) {
        c_->Edit();
        // The field may hold a full path from IconFileChosen or the bare name read by
        // LoadCollection; a name already reduced comes through unchanged.
        c_->FieldByName("Icon").SetAsString(StoredIconName(ciconfilename->text().toStdString()));
        c_->FieldByName("FriendlyName").SetAsString(name.toStdString());
        c_->Post();
    }
    accept();
}

}  // namespace koralind::app
