#pragma once

#include <QObject>
#include <string>

class QAction;

namespace koralind::collection {
class TGSPage;
}

namespace koralind::app {

class TForm1;
class IRecordsHost;

// Editing the records of the open collection: new, save, delete, duplicate, the clipboard, and the
// switch between the Preview and Edit pages. The record table's own handlers are
// record_table_events.h's.
class TRecordsController : public QObject {
    Q_OBJECT
public:
    TRecordsController(TForm1& form, IRecordsHost& host);

    QAction* actNewRecord;
    QAction* actSaveRecord;
    QAction* actDeleteRecord;
    QAction* actDuplicateRecord;
    QAction* actCut;
    QAction* actCopy;
    QAction* actPaste;
    QAction* actViewPreview;
    QAction* actViewEdit;

    void NewRecord();
    void SaveRecord();
    void DeleteRecord();
    void DuplicateRecord();
    // The focused widget's own clipboard command (the preview's Copy copies its selection).
    void Cut();
    void Copy();
    void Paste();
    // Activates page 0 (Preview) or 1 (Edit) of GSPages1, when the page switch allows it.
    void ShowPage(int index);
    // True while Duplicate Record makes the copy.
    bool Duplicating() const { return duplicating_; }

private:
    // The page control asks before it changes pages: no page without a collection, no Edit page
    // without a record; leaving Edit saves what was typed and brings the preview up to date.
    bool AllowPageChange(const collection::TGSPage* page);
    void EnterEditPage();
    void LeaveEditPage();
    // The focused control loses the focus and gets it back, so that a field control writes a
    // value still being typed.
    void CommitFocusedControl();
    // The record being edited, if any, posted.
    void PostPendingEdit();
    // tbl shows the records of filter, unless it does already.
    void FilterRecordsOn(const std::string& filter);
    // The duplicate's steps, with Duplicating held by the caller.
    void Duplicate();
    // The thumbnail of the record just added, when the thumbnails show.
    void AddNewRecordThumbnail();
    // The first field of the edit page's shown page takes the keyboard, so that typing after
    // New Record goes into the record rather than nowhere.
    void FocusFirstField();

    TForm1& form_;
    IRecordsHost& host_;
    bool duplicating_ = false;
};

}  // namespace koralind::app
