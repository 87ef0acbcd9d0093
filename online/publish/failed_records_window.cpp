/*
 * Builds the dialog that lists the records too large to publish. The constructor makes the note,
 * the list and the button, and showEvent places the window each time it is shown.
 */
#include "online/publish/failed_records_window.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "collection/common/enter_button.h"

namespace koralind::online {

TFailedRecordsWindow::TFailedRecordsWindow(QWidget* parent, const QStringList& failed)
    : QDialog(parent) {
    setObjectName("frmFailedPub");
    // The dialog deletes itself on closing, Done included, so create it with new and use neither
    // it nor lbFailed afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Records that failed publish");
    resize(415, 399);
    setEnabled(true);

    auto* header = new QPlainTextEdit(this);
    header->setReadOnly(true);
    header->setPlainText(
        "Failed Records (too large to publish)\nPlease check image and memo sizes and try again.");
    // A text edit paints its background in the Base colour; the button colour makes the note look
    // like part of the dialog.
    QPalette buttonFace = header->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    header->setPalette(buttonFace);
    header->setFrameShape(QFrame::NoFrame);
    header->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must hold both lines, as the scroll bars are off. With a line spacing of 16, a margin of 4
    // and no frame this is 32 + 8 + 0 + 4 = 44 pixels.
    header->setFixedHeight(header->fontMetrics().lineSpacing() * 2 +
                           static_cast<int>(2 * header->document()->documentMargin()) +
                           2 * header->frameWidth() + 4);

    lbFailed = new QListWidget(this);
    lbFailed->setObjectName("lbFailed");
    lbFailed->addItems(failed);

    auto* done = new QPushButton("Done", this);
    done->setObjectName("btnDone");
    done->setFlat(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    collection::SetEnterButton(*this, done);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(header);
    layout->addWidget(lbFailed, 1);
    layout->addLayout(buttons);
}

// Subtracting the window's own centre gives its top left corner: a screen centre of (959, 539) and
// a 415 by 399 window, centre (207, 199), give (752, 340).
void TFailedRecordsWindow::showEvent(QShowEvent* event) {
    // Centred on the screen, not on the main window it belongs to.
    if (QScreen* shownOn = screen()) move(shownOn->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

}  // namespace koralind::online
