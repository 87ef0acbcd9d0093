/*
 * Builds the prompt from top to bottom: text, check box, buttons. The dialog stores nothing
 * itself; the answer is its result code, and the box can be read through cbDontShow.
 */
#include "app/settings/connection_required_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koralind::app {

TfrmConnectionRequired::TfrmConnectionRequired(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConnectionRequired"));
    setWindowTitle(QStringLiteral("Internet Connection Required"));
    // The layout makes this dialog the parent of the widgets added to it, so they are deleted with
    // it.
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral(
        "A connection to the Internet is required to perform this action click OK if you are "
        "connected to the Internet or cancel to cancel this action. Check the box below to "
        "suppress this message in the future."));
    text->setWordWrap(true);
    // A wrapping label could otherwise shrink to a narrow, tall column.
    text->setMinimumWidth(360);
    layout->addWidget(text);
    cbDontShow = new QCheckBox(QStringLiteral("Do not show this message again."));
    cbDontShow->setObjectName(QStringLiteral("cbDontShow"));
    layout->addWidget(cbDontShow);
    auto* buttons = new QDialogButtonBox;
    // The role, not the caption, decides whether a click emits accepted or rejected.
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace koralind::app
