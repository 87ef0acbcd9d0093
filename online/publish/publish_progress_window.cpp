/*
 * Builds the small fixed-size window of a publish run and wires its Cancel button. The constructor
 * lays out the controls at fixed pixel positions; after that the run writes to them directly,
 * calling ShowStatus for each step and ShowFinished once at the end. The window decides nothing
 * itself: a click on Cancel is passed on through OnCancel.
 */
#include "online/publish/publish_progress_window.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "collection/common/enter_button.h"

namespace koralind::online {

TPublishProgressWindow::TPublishProgressWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("frmPublish");
    setWindowTitle("Publishing Collection to Koralind Online");
    // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back the
    // title alone, so there is no close button beside Cancel.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setFixedSize(370, 162);
    // The run keeps the main window from taking input; its own window must stay usable (Cancel).
    setEnabled(true);

    auto* heading = new QLabel("Progress", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setGeometry(8, 6, 280, 16);

    lblcur = new QLabel(this);
    lblcur->setObjectName("lblcur");
    QFont larger = lblcur->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    lblcur->setFont(larger);
    lblcur->setWordWrap(true);
    lblcur->setGeometry(8, 24, 284, 40);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setGeometry(8, 66, 284, 16);

    lblSpeed = new QLabel(this);
    lblSpeed->setObjectName("lblSpeed");
    lblSpeed->setGeometry(8, 86, 284, 16);

    auto* sidePanel = new QFrame(this);
    sidePanel->setFrameShape(QFrame::StyledPanel);
    sidePanel->setGeometry(300, 6, 62, 104);
    Panel2 = new QFrame(sidePanel);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    Panel2->setAutoFillBackground(true);
    Panel2->setGeometry(15, 6, 32, 24);
    pb = new QProgressBar(sidePanel);
    pb->setObjectName("pb");
    pb->setOrientation(Qt::Vertical);
    pb->setTextVisible(false);
    // A range of 0 to 0 makes Qt draw a busy bar; the run replaces it with the record count.
    pb->setRange(0, 0);
    pb->setValue(0);
    pb->setGeometry(22, 36, 18, 62);

    pbrec = new QProgressBar(this);
    pbrec->setObjectName("pbrec");
    pbrec->setTextVisible(false);
    pbrec->setGeometry(8, 116, 354, 8);
    pbrec->hide();

    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setFlat(true);
    // Centred in the 370 pixel width: (370 - 75) / 2 is 147 in whole numbers.
    btnCancel->setGeometry((370 - 75) / 2, 132, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a click before OnCancel is set does
        // nothing.
        if (OnCancel) OnCancel();
    });
    // A stray Enter does not cancel the publishing.
    collection::SetEnterButton(*this, nullptr);
}

void TPublishProgressWindow::ShowStatus(const QString& text) {
    lblStatus->setText(text);
    lblStatus->repaint();
}

void TPublishProgressWindow::ShowFinished() {
    QPalette palette = Panel2->palette();
    // The Window colour shows because the constructor turned on autoFillBackground for this panel.
    palette.setColor(QPalette::Window, QColor(0, 255, 0));
    Panel2->setPalette(palette);
    Panel2->repaint();
}

}  // namespace koralind::online
