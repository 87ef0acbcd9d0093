#pragma once

#include <QObject>

class QAction;

namespace koralind::app {

class TForm1;

// The online library: the hub for sharing, the online search, sample data and template
// downloads.
class TOnlineController : public QObject {
    Q_OBJECT
public:
    explicit TOnlineController(TForm1& form);

    QAction* actShareOnline;
    QAction* actLoadSampleData;
    QAction* actSearchOnline;
    QAction* actExportSample;

    void ShareOnline();
    void LoadSampleData();
    void SearchOnline();
    void ExportSample();
    // The template download of the template manager (after the connection prompt).
    void DownloadTemplates();

private:
    TForm1& form_;
};

}  // namespace koralind::app
