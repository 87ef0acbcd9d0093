/*
 * Shows one tip at a time in a read-only text box and leaves it to OnNextTip to supply the lines.
 * The opener sets that callback and calls ShowNextTip for the first tip, since the constructor
 * leaves the text empty; the "Next Tip" button then calls the same method. The check box is only
 * held here: SetShowOnStart presets it, and the opener reads ShowOnStart after the dialog has
 * closed.
 */
#include "app/about/tips_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace koralind::app::about {

TTips::TTips(QWidget* parent)
    : QDialog(parent),
      title_(new QLabel(QStringLiteral("Did you know..."), this)),
      tip_(new QPlainTextEdit(this)),
      showOnStart_(new QCheckBox(QStringLiteral("Show tips on start"), this)) {
    tip_->setReadOnly(true);
    auto* bulb = new QLabel(this);
    bulb->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    bulb->setAlignment(Qt::AlignTop);
    auto* next = new QPushButton(QStringLiteral("Next Tip"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // As the default button, Close takes the Enter key unless another button has the focus.
    close->setDefault(true);
    connect(next, &QPushButton::clicked, this, &TTips::ShowNextTip);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title_);
    text->addWidget(tip_);
    auto* body = new QHBoxLayout;
    body->addWidget(bulb);
    body->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showOnStart_);
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    resize(420, 240);
}

void TTips::SetFonts(const QFont& title, const QFont& tip) {
    title_->setFont(title);
    tip_->setFont(tip);
}

bool TTips::ShowOnStart() const {
    return showOnStart_->isChecked();
}

void TTips::SetShowOnStart(bool show) {
    showOnStart_->setChecked(show);
}

QString TTips::TipText() const {
    return tip_->toPlainText();
}

// Without a callback, or when it gives no lines, the box is emptied. The lines "A" and "B" become
// one text with a single line break between them; as plain text, any markup in a tip is shown
// literally.
void TTips::ShowNextTip() {
    std::vector<std::string> lines;
    if (OnNextTip) OnNextTip(lines);
    QStringList text;
    for (const std::string& line : lines) text << QString::fromStdString(line);
    tip_->setPlainText(text.join(QLatin1Char('\n')));
}

}  // namespace koralind::app::about
