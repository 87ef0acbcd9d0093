/*
 * Builds the whole dialog in its constructor: an icon at the left, the name, version and notice
 * stacked beside it, and an OK button beneath. The texts are literals, so a new version number is
 * changed here. Every widget ends up owned by the dialog and is deleted with it.
 */
#include "app/about/about_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace koralind::app::about {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    auto* icon = new QLabel(this);
    // With no window icon set on the application, the style's computer icon stands in; a null icon
    // would give an empty pixmap.
    const QIcon programIcon = QApplication::windowIcon().isNull()
                                  ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                  : QApplication::windowIcon();
    icon->setPixmap(programIcon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* product = new QLabel(QStringLiteral("Koralind"), this);
    QFont productFont = product->font();
    // Relative to the label's own font, so the heading follows the application's font: 9 points
    // become 15.
    productFont.setPointSize(productFont.pointSize() + 6);
    productFont.setBold(true);
    product->setFont(productFont);
    auto* version = new QLabel(QStringLiteral("Version 1.2"), this);
    auto* notice = new QLabel(QStringLiteral("A cataloguer for your collections.\n"
                                             "Copyright \u00a9 the Koralind developers."),
                              this);

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(version);
    text->addSpacing(12);
    text->addWidget(notice);
    // The stretch takes the spare height, so the lines stay together at the top, beside the
    // top-aligned icon.
    text->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addSpacing(12);
    body->addLayout(text, 1);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(ok);
}

}  // namespace koralind::app::about
