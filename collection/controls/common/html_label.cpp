#include "collection/controls/common/html_label.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {
namespace {

// A document that resolves no resource: an <img>, a style sheet or any other reference in the
// caption stays empty instead of being read from a file, a Qt resource or the network. A picture
// is answered with a transparent one, since the image handler reads a file path itself when the
// document has nothing.
class TSelfContainedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl&) override {
        if (type != QTextDocument::ImageResource) return {};
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
};

}  // namespace

THTMLabel::THTMLabel(platform::TComponent* owner, QWidget* parent)
    : QWidget(parent),
      TControl(owner, *this),
      document_(std::make_unique<TSelfContainedDocument>()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    document_->setDocumentMargin(0);
    document_->setDefaultFont(font());
    resize(width(), LineHeight());
}

THTMLabel::~THTMLabel() = default;

const platform::TClassInfo& THTMLabel::StaticClassInfo() {
    using L = THTMLabel;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<L>("THTMLabel", &TControl::StaticClassInfo())
            .String("HTMLText", &L::HTMLText, &L::SetHTMLText)
            .Build();
    return info;
}

void THTMLabel::SetHTMLText(const std::string& html) {
    html_ = html;
    document_->setHtml(ToQString(html));
    update();
}

int THTMLabel::LineHeight() const {
    return fontMetrics().height();
}

QString THTMLabel::PlainText() const {
    return document_->toPlainText();
}

QSize THTMLabel::sizeHint() const {
    return {static_cast<int>(document_->idealWidth()), LineHeight()};
}

void THTMLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    document_->documentLayout()->draw(&painter, context);
}

void THTMLabel::resizeEvent(QResizeEvent* event) {
    document_->setTextWidth(width());
    QWidget::resizeEvent(event);
}

void THTMLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) document_->setDefaultFont(font());
    QWidget::changeEvent(event);
}

}  // namespace koralind::collection
