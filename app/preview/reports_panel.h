#pragma once

#include <QObject>
#include <cstdint>
#include <string>

class QAction;
class QCheckBox;
class QListWidgetItem;
class QMenu;

namespace koralind::app {

class TForm1;
class IPreviewHost;
class TPreviewController;

// The Reports panel: the open collection's reports in lvReports (caption the name, data the
// ReportID, -1 for one being created; image 4 for a view, 2 for another report), its buttons,
// its pop-up menu with the report's flags and language, renaming in place and deleting with the
// Delete key.
class TReportsPanel : public QObject {
public:
    TReportsPanel(TForm1& form, TPreviewController& preview, IPreviewHost& host);

    // The item data of a report being created.
    static constexpr std::int32_t kNewReport = -1;
    // Where an item keeps its ReportID and its image number.
    static constexpr int ReportIDRole = Qt::UserRole;
    static constexpr int ImageRole = Qt::UserRole + 1;

    void Refresh();
    void Clear();

    void AddReport();
    void EditSelectedReport();
    // askAboutNew: the Delete key's message for a report still being created.
    void DeleteSelectedReport(bool askAboutNew);
    void RunSelectedReport();
    void ToggleViewFlag();
    void MakeDefaultPreview();
    void SetLanguage(const std::string& language);
    // DefaultPreview false on every report of the open collection.
    void ClearDefaultFlags();

    QAction* actAddReport;
    QAction* actDeleteReport;
    QAction* actEditReport;
    QAction* actRunReport;
    QAction* actDownloadReports;
    QAction* actToggleView;
    QAction* actDefaultPreview;
    QMenu* LanguageMenu;
    QMenu* PopupMenu;
    QCheckBox* cbDisplayPreviewReports;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The report editor on the rpts row under the item; on OK the row is posted and the item
    // renamed, else the edit is cancelled. True on OK.
    bool EditReportRow(QListWidgetItem& item);
    // The selected item, and its ReportID (kNewReport also when nothing is selected).
    QListWidgetItem* Selected() const;
    std::int32_t SelectedID() const;
    // The selected item; without one, the user is told to select a report to do what (a verb).
    QListWidgetItem* SelectedOrSay(const char* what) const;
    // The reports table on the selected saved report; false when there is none.
    bool GoToSelected();
    void SelectionChanged(QListWidgetItem* item);
    void Renamed(QListWidgetItem* item);
    void DoubleClicked(QListWidgetItem* item);
    QListWidgetItem* NewItem(const std::string& name, std::int32_t reportID, bool view);
    void SetImage(QListWidgetItem& item, bool view);
    void ShowReportingNotice();
    std::string NewReportLanguage() const;

    TForm1& form_;
    TPreviewController& preview_;
    IPreviewHost& host_;
};

}  // namespace koralind::app
