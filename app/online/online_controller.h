#pragma once

#include <QObject>
#include <memory>

class QAction;
class QWidget;

namespace koralind::online {
class ISampleDataHost;
class TSampleDataCommands;
}  // namespace koralind::online

namespace koralind::app {

class TForm1;

// The online library: the hub for sharing, the online search, sample data and template
// downloads.
class TOnlineController : public QObject {
    Q_OBJECT
public:
    explicit TOnlineController(TForm1& form);
    ~TOnlineController() override;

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
    // The add-in download form of the add-in manager (after the connection prompt), modally.
    void DownloadAddIns(QWidget* parent);

private:
    TForm1& form_;
    std::unique_ptr<online::ISampleDataHost> sampleHost_;
    std::unique_ptr<online::TSampleDataCommands> sampleData_;
};

}  // namespace koralind::app
