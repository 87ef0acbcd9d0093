/*
 * Builds a small dialog around one text label and shows it from the constructor, without running
 * an event loop of its own.
 */
#include "online/library/busy_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace koralind::online {

TBusyWindow::TBusyWindow(const QString& text, QWidget* parent, int width) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCreatingCollection"));
    setWindowTitle(QStringLiteral("Downloading"));
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lblText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(label);
    if (width > 0) setFixedWidth(width);
    show();
    // Paints now, as the caller may block before events are handled.
    repaint();
}

}  // namespace koralind::online
