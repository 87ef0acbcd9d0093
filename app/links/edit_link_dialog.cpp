/*
 * Edits the group, address and text of the links table's current row in a small form. The
 * constructor copies the three fields into the inputs, and accept() copies the inputs back before
 * the dialog closes. In between the table is untouched, so Cancel has nothing to undo here. The
 * table is held by reference and must stay on the same row until the dialog ends.
 */
#include "app/links/edit_link_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app::links {
namespace {

QString FieldText(sql::TOSTRELTable& links, const char* name) {
    return QString::fromStdString(links.FieldByName(name).AsString());
}

}  // namespace

TfrmEditLink::TfrmEditLink(sql::TOSTRELTable& links, const std::vector<std::string>& groups,
                           QWidget* parent)
    : QDialog(parent),
      links_(links),
      group_(new QComboBox(this)),
      url_(new QLineEdit(this)),
      text_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Edit Link"));
    group_->setEditable(true);
    for (const std::string& group : groups) group_->addItem(QString::fromStdString(group));
    // Set after the items are added, because adding the first item to an empty box makes it
    // current and would replace the row's own group.
    group_->setEditText(FieldText(links, "Group"));
    url_->setText(FieldText(links, "Link"));
    text_->setText(FieldText(links, "Text"));
    url_->setMinimumWidth(320);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Link Group"), group_);
    fields->addRow(QStringLiteral("Link URL"), url_);
    fields->addRow(QStringLiteral("Link Text"), text_);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // accept is virtual, so although QDialog's is named here, OK runs the override below and the
    // fields are written.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

void TfrmEditLink::accept() {
    links_.FieldByName("Group").SetAsString(group_->currentText().toStdString());
    links_.FieldByName("Link").SetAsString(url_->text().toStdString());
    links_.FieldByName("Text").SetAsString(text_->text().toStdString());
    QDialog::accept();
}

}  // namespace koralind::app::links
