#include "app/shell/report_viewer.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTextDocument>

#include "app/shell/bounded_html.h"

namespace koralind::app {

TReportViewer::TReportViewer(platform::TComponent* owner, const std::string& name, QWidget* parent)
    : TNamedWidget<QTextBrowser>(owner, name, parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { LinkActivated(url); });
}

void TReportViewer::mousePressEvent(QMouseEvent* event) {
    pressedHref_ = anchorAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void TReportViewer::LinkActivated(const QUrl& url) {
    // From the keyboard the link is the selected anchor.
    QString href = pressedHref_;
    if (href.isEmpty()) href = textCursor().charFormat().anchorHref();
    if (href.isEmpty()) href = url.toString();
    pressedHref_.clear();
    if (OnLink) OnLink(href.toStdString());
}

QTextDocument* TReportViewer::NewDocument() {
    // The first document is the editor's own, which it deletes itself when replaced.
    QPointer<QTextDocument> previous = page_;
    page_ = new QTextDocument(this);
    setDocument(page_);
    // The previous page may be the one whose link is being followed right now.
    if (previous != nullptr) previous->deleteLater();
    return page_;
}

void TReportViewer::ShowPage(const std::string& html) {
    NewDocument()->setHtml(QString::fromStdString(BoundLongTexts(html)));
    // Laying the page out reads its pictures now, from the current record.
    (void)document()->size();
}

void TReportViewer::ClearPage() {
    NewDocument();
}

QVariant TReportViewer::loadResource(int type, const QUrl& name) {
    const std::string source = name.toString().toStdString();
    if (type == QTextDocument::ImageResource && source.starts_with("dbimage")) {
        if (!PictureSource) return {};
        std::optional<QByteArray> picture = PictureSource(source);
        return picture ? QVariant(*picture) : QVariant();
    }
    return QTextBrowser::loadResource(type, name);
}

}  // namespace koralind::app
