#pragma once

#include <QObject>

class QAction;

namespace koralind::app {

class TForm1;

// Editing the records of the open collection: new, save, delete, duplicate, the clipboard, and the
// switch between the Preview and Edit pages.
class TRecordsController : public QObject {
    Q_OBJECT
public:
    explicit TRecordsController(TForm1& form);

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
    void Cut();
    void Copy();
    void Paste();
    // Activates page 0 (Preview) or 1 (Edit) of GSPages1.
    void ShowPage(int index);

private:
    TForm1& form_;
};

}  // namespace koralind::app
