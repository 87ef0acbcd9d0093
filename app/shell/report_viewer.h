#pragma once

#include <QByteArray>
#include <QTextBrowser>
#include <functional>
#include <optional>
#include <string>

#include "app/common/named_widget.h"

class QTextDocument;

namespace koralind::app {

// The HTML viewer of reports (the preview "wb", and the one a run report is printed from). Each
// page gets a document of its own: a document keeps the resources it loaded by their address, so
// the same page would otherwise show the previous record's "dbimage:Photo". Picture sources are
// answered by PictureSource, read while the page is laid out, so they come from the record that
// is current when the page is shown.
class TReportViewer : public TNamedWidget<QTextBrowser> {
public:
    TReportViewer(platform::TComponent* owner, const std::string& name, QWidget* parent = nullptr);

    using TPictureSource = std::function<std::optional<QByteArray>(const std::string& source)>;
    TPictureSource PictureSource;
    // A link followed, with its address as written in the page: QUrl would normalise it.
    std::function<void(const std::string& href)> OnLink;

    // Replaces the page with html (UTF-8), laid out at once; a very long text in it is shown in
    // part (bounded_html.h).
    void ShowPage(const std::string& html);
    // An empty page.
    void ClearPage();

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QTextDocument* NewDocument();
    void LinkActivated(const QUrl& url);

    QTextDocument* page_ = nullptr;
    // The address under the mouse when a button went down; a click follows that link.
    QString pressedHref_;
};

}  // namespace koralind::app
