#include "app/records/records_controller.h"

#include "app/shell/main_window.h"
#include "collection/controls/tabs/gs_custom_pages.h"

namespace koralind::app {

TRecordsController::TRecordsController(TForm1& form) : QObject(&form), form_(form) {
    TActionList& actions = *form.ActionList1;
    actNewRecord = NewAction(*this, actions, "actNewRecord", "New Record", Qt::Key_F3);
    actSaveRecord = NewAction(*this, actions, "actSaveRecord", "Save Current Record", Qt::Key_F2);
    actDeleteRecord = NewAction(*this, actions, "actDeleteRecord", "Delete Current Record",
                                QKeySequence(Qt::CTRL | Qt::Key_Delete));
    actDuplicateRecord = NewAction(*this, actions, "actDuplicateRecord", "Duplicate Record",
                                   QKeySequence(Qt::CTRL | Qt::Key_D));
    actCut = NewAction(*this, actions, "actCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    actCopy = NewAction(*this, actions, "actCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    actPaste = NewAction(*this, actions, "actPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    actViewPreview = NewAction(*this, actions, "actViewPreview", "Preview");
    actViewEdit = NewAction(*this, actions, "actViewEdit", "Edit");
    connect(actNewRecord, &QAction::triggered, this, [this] { NewRecord(); });
    connect(actSaveRecord, &QAction::triggered, this, [this] { SaveRecord(); });
    connect(actDeleteRecord, &QAction::triggered, this, [this] { DeleteRecord(); });
    connect(actDuplicateRecord, &QAction::triggered, this, [this] { DuplicateRecord(); });
    connect(actCut, &QAction::triggered, this, [this] { Cut(); });
    connect(actCopy, &QAction::triggered, this, [this] { Copy(); });
    connect(actPaste, &QAction::triggered, this, [this] { Paste(); });
    connect(actViewPreview, &QAction::triggered, this, [this] { ShowPage(0); });
    connect(actViewEdit, &QAction::triggered, this, [this] { ShowPage(1); });
}

void TRecordsController::NewRecord() {}        // record editing fills this
void TRecordsController::SaveRecord() {}       // record editing fills this
void TRecordsController::DeleteRecord() {}     // record editing fills this
void TRecordsController::DuplicateRecord() {}  // record editing fills this
void TRecordsController::Cut() {}              // record editing fills this
void TRecordsController::Copy() {}             // record editing fills this
void TRecordsController::Paste() {}            // record editing fills this

// Record editing adds the page switch's checks (no edit page without a record) here.
void TRecordsController::ShowPage(int index) {
    if (form_.GSPages1->Pages(index) == form_.EditPage()) form_.BuildEditPages();
    form_.GSPages1->SetActivePageIndex(index);
}

}  // namespace koralind::app
