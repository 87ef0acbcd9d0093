#pragma once

#include <QObject>
#include <memory>

class QAction;
class QWidget;

namespace koralind::online {
class ISampleDataHost;
class TSampleDataCommands;
class TPublishController;
struct TLibraryHost;
struct TOnlineSettings;
}  // namespace koralind::online

namespace koralind::app {

class TForm1;
class IOnlineHost;
class TRecordPreviewPages;

// The online library: the hub for sharing, the online search, sample data, publishing and the
// three download forms.
class TOnlineController : public QObject {
    Q_OBJECT
public:
    TOnlineController(TForm1& form, IOnlineHost& host);
    ~TOnlineController() override;

    QAction* actShareOnline;
    QAction* actLoadSampleData;
    QAction* actSearchOnline;
    QAction* actExportSample;

    // "Online Collection Sharing": the hub "Koralind Online", for an online enabled collection
    // and after the connection prompt.
    void ShareOnline();
    void LoadSampleData();
    void SearchOnline();
    void ExportSample();
    // Publishes the open collection's marked records and its deletions (the hub's "Publish
    // Current Collection"); the run's windows belong to parent, which takes no input meanwhile.
    void Publish(QWidget* parent);
    // True while a publish run goes.
    bool Publishing() const;
    // The download forms, modal over parent (the main window when none). The template form is
    // opened by the template manager and the hub after their connection prompt; the add-in form
    // by the add-in manager after its prompt.
    void DownloadTemplates(QWidget* parent = nullptr);
    void DownloadAddIns(QWidget* parent = nullptr);
    // The main window's "Download Reports": for an open collection and after the connection
    // prompt, the report form captioned with the collection's template id; its "Done" rebuilds
    // the reports list.
    void DownloadReports(QWidget* parent = nullptr);

private:
    online::TOnlineSettings Settings() const;
    online::TLibraryHost LibraryHost();
    bool OpenCollectionIsOnlineEnabled() const;
    QWidget* ParentOr(QWidget* parent) const;

    TForm1& form_;
    IOnlineHost& host_;
    std::unique_ptr<online::ISampleDataHost> sampleHost_;
    std::unique_ptr<online::TSampleDataCommands> sampleData_;
    // Kept between runs, so that a start while a run goes is ignored.
    std::unique_ptr<online::TPublishController> publisher_;
    std::unique_ptr<TRecordPreviewPages> previewPages_;
};

}  // namespace koralind::app
