#pragma once

#include <QObject>

namespace koralind::app {

class TForm1;

// The record preview and the reports of the open collection.
class TPreviewController : public QObject {
    Q_OBJECT
public:
    explicit TPreviewController(TForm1& form);

    void RefreshReports();
    void ClearReports();
    void LoadDefaultPreview();
    void RenderPreview();
    void ClearPreview();

private:
    TForm1& form_;
};

}  // namespace koralind::app
