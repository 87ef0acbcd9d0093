/*
 * Builds the dialog that shows a downloaded record before it is added: a note, an empty area for
 * the edit pages and two buttons. The caller fills Pages() and reads the answer from the dialog's
 * result.
 */
#include "online/search/rec_preview_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "collection/common/enter_button.h"

namespace koralind::online {

TfrmRecPreview::TfrmRecPreview(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Previewing Online Record"));
    resize(620, 480);
    auto* layout = new QVBoxLayout(this);

    Memo1 = new QTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setStyleSheet(QStringLiteral("background: transparent"));
    Memo1->setPlainText(QStringLiteral(
        "To save this item to your collection make any desired changes and click \"Add this item "
        "to my collection\"\nnote: This does not effect the online record."));
    // Alignment applies to the selected paragraphs and the line break makes two, so both are
    // selected first; moving the cursor to the start then drops the selection.
    Memo1->selectAll();
    Memo1->setAlignment(Qt::AlignHCenter);
    Memo1->moveCursor(QTextCursor::Start);
    // Room for three lines and 8 pixels more: a line spacing of 17 gives 59.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 3 + 8);
    layout->addWidget(Memo1);

    pages_ = new QWidget(this);
    layout->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add this item to my collection"), this);
    btnAdd->setFlat(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setFlat(true);
    buttons->addWidget(btnAdd);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, [this] {
        // A field control being edited hands its value to the record when it loses the focus.
        Memo1->setFocus();
        accept();
    });
    // Enter closes the preview rather than adding the record.
    collection::SetEnterButton(*this, btnClose);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace koralind::online
