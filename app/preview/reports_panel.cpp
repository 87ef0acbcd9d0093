/*
 * Keeps the list of a collection's reports in step with the reports table and carries out the
 * user's commands on them, from adding and editing to choosing the default preview. List items
 * carry their ReportID, and a command on one narrows the shared table rpts to that row through
 * FilterReports, then edits and posts it. The filter outlasts such a step, so code that needs
 * another row or the whole collection must set it anew. Updates of listed items' text, icon and
 * data are made under a QSignalBlocker, so that they do not come back as renames by the user.
 */
#include "app/preview/reports_panel.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/action_list.h"
#include "app/common/delete_question.h"
#include "app/common/modal_dialogs.h"
#include "app/preview/preview_host.h"
#include "app/preview/preview_controller.h"
#include "app/preview/report_editor.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "platform/db/field.h"
#include "platform/text_compare.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// Holds the name as last read from or written to the table, which Renamed compares with the item's
// text.
constexpr int NameRole = Qt::UserRole + 2;
constexpr int kViewImage = 4;
constexpr int kReportImage = 2;

constexpr char kReportingNotice[] =
    "Koralind's Reporting is incredibly robust it is however generally required that you have "
    "programming experience to develop these reports.If you do not have programming experience it "
    "is recommended that you seek help in our user forums for your reporting needs. Of course you "
    "may find the report you are looking for by clicking the \"DL\" button to look at the "
    "downloadable reports for this collection.";

}  // namespace

TReportsPanel::TReportsPanel(TForm1& form, TPreviewController& preview, IPreviewHost& host)
    : QObject(&preview), form_(form), preview_(preview), host_(host) {
    TActionList& actions = *form.ActionList1;
    actAddReport = NewAction(*this, actions, "actAddReport", "Add Report");
    actDeleteReport = NewAction(*this, actions, "actDeleteReport", "Delete Selected Report");
    actEditReport = NewAction(*this, actions, "actEditReport", "Edit Selected Report");
    actRunReport = NewAction(*this, actions, "actRunReport", "Run Selected Report");
    actDownloadReports = NewAction(*this, actions, "actDownloadReports", "Download Reports");
    actToggleView = NewAction(*this, actions, "actToggleView", "Toggle Preview Report Flag");
    actToggleView->setCheckable(true);
    actDefaultPreview = NewAction(*this, actions, "actDefaultPreview", "Default Preview Report");
    actDefaultPreview->setCheckable(true);
    connect(actAddReport, &QAction::triggered, this, [this] { AddReport(); });
    connect(actDeleteReport, &QAction::triggered, this, [this] { DeleteSelectedReport(false); });
    connect(actEditReport, &QAction::triggered, this, [this] { EditSelectedReport(); });
    connect(actRunReport, &QAction::triggered, this, [this] { RunSelectedReport(); });
    connect(actDownloadReports, &QAction::triggered, this,
            [this] { host_.DownloadReports(&form_); });
    connect(actToggleView, &QAction::triggered, this, [this] { ToggleViewFlag(); });
    connect(actDefaultPreview, &QAction::triggered, this, [this] { MakeDefaultPreview(); });

    QListWidget& list = *form.lvReports;
    list.setViewMode(QListView::IconMode);
    list.setIconSize(QSize(32, 32));
    list.setGridSize(QSize(96, 72));
    list.setResizeMode(QListView::Adjust);
    list.setMovement(QListView::Static);
    list.setWordWrap(true);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    // Double clicking is left out of the edit triggers, because DoubleClicked uses it to run or
    // edit the report.
    list.setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    list.installEventFilter(this);

    PopupMenu = new QMenu(&list);
    QAction* newReport = PopupMenu->addAction(QStringLiteral("New Report"));
    QAction* deleteReport = PopupMenu->addAction(QStringLiteral("Delete Report"));
    QAction* editReport = PopupMenu->addAction(QStringLiteral("Edit Report"));
    QAction* runReport = PopupMenu->addAction(QStringLiteral("Run Report"));
    connect(newReport, &QAction::triggered, actAddReport, &QAction::trigger);
    // Connected directly rather than through actDeleteReport: the menu passes true and so gives a
    // message for an item with no row yet, where the action stays silent.
    connect(deleteReport, &QAction::triggered, this, [this] { DeleteSelectedReport(true); });
    connect(editReport, &QAction::triggered, actEditReport, &QAction::trigger);
    connect(runReport, &QAction::triggered, actRunReport, &QAction::trigger);
    PopupMenu->addSeparator();
    PopupMenu->addActions({actToggleView, actDefaultPreview});
    LanguageMenu = PopupMenu->addMenu(QStringLiteral("Report Script Language"));
    auto* languages = new QActionGroup(LanguageMenu);
    for (const char* language : {"VBScript", "JavaScript", "DelphiScript"}) {
        QAction* item = LanguageMenu->addAction(QString::fromLatin1(language));
        item->setCheckable(true);
        languages->addAction(item);
        connect(item, &QAction::triggered, this, [this, language] { SetLanguage(language); });
    }
    connect(&list, &QWidget::customContextMenuRequested, this, [this, &list](const QPoint& at) {
        PopupMenu->popup(list.viewport()->mapToGlobal(at));
    });
    connect(&list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { SelectionChanged(item); });
    connect(&list, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { Renamed(item); });
    connect(&list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { DoubleClicked(item); });

    QWidget& panel = *form.ReportButtons;
    auto* buttons = new QWidget(&panel);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(2);
    for (QAction* action :
         {actAddReport, actDeleteReport, actEditReport, actRunReport, actDownloadReports}) {
        auto* button = new QToolButton(buttons);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        buttonsLayout->addWidget(button);
    }
    actAddReport->setIconText(QStringLiteral("Add"));
    actDeleteReport->setIconText(QStringLiteral("Delete"));
    actEditReport->setIconText(QStringLiteral("Edit"));
    actRunReport->setIconText(QStringLiteral("Run"));
    // The reporting notice sends users to the "DL" button.
    actDownloadReports->setIconText(QStringLiteral("DL"));
    buttonsLayout->addStretch(1);
    panel.layout()->addWidget(buttons);
    cbDisplayPreviewReports = new QCheckBox(QStringLiteral("Display Preview Reports"), &panel);
    cbDisplayPreviewReports->setObjectName(QStringLiteral("cbDisplayPreviewReports"));
    panel.layout()->addWidget(cbDisplayPreviewReports);
    form.FitSidePanelsTo(panel);
    connect(cbDisplayPreviewReports, &QCheckBox::clicked, this, [this] {
        if (form_.Collection.CID == -1) return;
        Refresh();
        preview_.LoadDefaultPreview();
    });
}

// Changing the icon or the data sends itemChanged for an item already in the list, so callers
// block the list's signals or, as NewItem does, call this before adding the item.
void TReportsPanel::SetImage(QListWidgetItem& item, bool view) {
    const QStyle::StandardPixmap pixmap =
        view ? QStyle::SP_FileDialogContentsView : QStyle::SP_FileIcon;
    item.setIcon(QApplication::style()->standardIcon(pixmap));
    item.setData(ImageRole, view ? kViewImage : kReportImage);
}

// The list owns the item once it is added. NameRole starts equal to the text, so the item does not
// count as renamed.
QListWidgetItem* TReportsPanel::NewItem(const std::string& name, std::int32_t reportID, bool view) {
    auto* item = new QListWidgetItem;
    item->setText(QString::fromStdString(name));
    item->setData(NameRole, item->text());
    item->setData(ReportIDRole, reportID);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    SetImage(*item, view);
    form_.lvReports->addItem(item);
    return item;
}

// Fills two widgets in two passes over one table. The list leaves out reports with isView set
// unless the box is ticked; edPreviews gets the names of just those reports, whatever the box
// says. With reports A and B where only B has isView set, an unticked box puts A in the list and B
// in edPreviews.
void TReportsPanel::Refresh() {
    sql::TOSTRELTable& reports = *form_.rpts;
    // A signal from the list could reach SelectionChanged, which refilters rpts and would upset
    // the loops below.
    const QSignalBlocker quiet(form_.lvReports);
    reports.Refresh();
    const std::string collection = preview_.CollectionFilter();
    preview_.FilterReports(cbDisplayPreviewReports->isChecked() ? collection
                                                                : collection + " and isview<>true");
    form_.lvReports->clear();
    for (reports.First(); !reports.Eof(); reports.Next()) {
        NewItem(reports.FieldByName("Name").AsString(), reports.FieldByName("ReportID").AsInteger(),
                reports.FieldByName("isView").AsBoolean());
    }
    form_.edPreviews->clear();
    preview_.FilterReports(collection);
    for (reports.First(); !reports.Eof(); reports.Next()) {
        if (reports.FieldByName("isView").AsBoolean())
            form_.edPreviews->addItem(
                QString::fromStdString(reports.FieldByName("Name").AsString()));
    }
    preview_.FilterReports(collection);
}

void TReportsPanel::Clear() {
    const QSignalBlocker quiet(form_.lvReports);
    form_.lvReports->clear();
}

// An item can be current without being selected, for instance after a Ctrl click that deselects
// it, and then counts as no choice.
QListWidgetItem* TReportsPanel::Selected() const {
    QListWidgetItem* item = form_.lvReports->currentItem();
    return item != nullptr && item->isSelected() ? item : nullptr;
}

// Returns kNewReport both for no selection and for an item whose row has no ID on it yet, so one
// test covers either.
std::int32_t TReportsPanel::SelectedID() const {
    QListWidgetItem* item = Selected();
    return item != nullptr ? item->data(ReportIDRole).toInt() : kNewReport;
}

QListWidgetItem* TReportsPanel::SelectedOrSay(const char* what) const {
    QListWidgetItem* item = Selected();
    if (item == nullptr)
        collection::ShowMessage(std::string("You must select a report to ") + what + ".");
    return item;
}

// On true, rpts is filtered to the selected report and can be edited or deleted. False means there
// is no usable selection or the row is gone; in the latter case the narrow filter stays set.
bool TReportsPanel::GoToSelected() {
    const std::int32_t id = SelectedID();
    if (id == kNewReport) return false;
    preview_.FilterReports("reportid=" + std::to_string(id));
    return !form_.rpts->IsEmpty();
}

void TReportsPanel::SelectionChanged(QListWidgetItem* item) {
    if (item == nullptr || item->data(ReportIDRole).toInt() == kNewReport) return;
    sql::TOSTRELTable& reports = *form_.rpts;
    preview_.FilterReports("reportid=" + std::to_string(item->data(ReportIDRole).toInt()));
    if (reports.IsEmpty()) return;
    actToggleView->setChecked(reports.FieldByName("isView").AsBoolean());
    actDefaultPreview->setChecked(reports.FieldByName("DefaultPreview").AsBoolean());
    const std::string language = reports.FieldByName("ScriptLanguage").AsString();
    // NewReportLanguage stores lower-case names such as vbscript while the menu says VBScript,
    // hence SameText instead of an exact comparison. A language outside the menu leaves no entry
    // ticked.
    for (QAction* entry : LanguageMenu->actions())
        entry->setChecked(platform::SameText(entry->text().toStdString(), language));
}

// itemChanged is sent for changes of an item's icon and data too, so only a text that differs from
// NameRole is taken as a rename. Turning Books into Novels finds Books in NameRole, posts Novels
// to the row and then stores Novels in NameRole, so a later icon change does not post again.
void TReportsPanel::Renamed(QListWidgetItem* item) {
    const std::int32_t id = item->data(ReportIDRole).toInt();
    if (id == kNewReport || item->text() == item->data(NameRole).toString()) return;
    sql::TOSTRELTable& reports = *form_.rpts;
    preview_.FilterReports("reportid=" + std::to_string(id));
    if (reports.IsEmpty()) return;
    reports.Edit();
    reports.FieldByName("Name").SetAsString(item->text().toStdString());
    reports.Post();
    {
        const QSignalBlocker quiet(form_.lvReports);
        item->setData(NameRole, item->text());
    }
    preview_.LoadDefaultPreview();
    preview_.RenderPreview();
}

void TReportsPanel::DoubleClicked(QListWidgetItem* item) {
    if (item == nullptr) return;
    if (form_.frmOptions != nullptr && form_.frmOptions->rbRunReport->isChecked()) {
        RunSelectedReport();
    } else {
        EditSelectedReport();
    }
}

bool TReportsPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window may be going away: nothing of it is read before the event is known.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && watched == form_.lvReports) {
        DeleteSelectedReport(true);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Clearing the check box keeps the next Add or Edit from showing the notice again until the box is
// ticked once more.
void TReportsPanel::ShowReportingNotice() {
    if (form_.frmOptions == nullptr || !form_.frmOptions->cbWarnReports->isChecked()) return;
    collection::ShowMessage(kReportingNotice);
    form_.frmOptions->cbWarnReports->setChecked(false);
}

std::string TReportsPanel::NewReportLanguage() const {
    if (form_.frmOptions != nullptr) {
        if (form_.frmOptions->rbVBScript->isChecked()) return "vbscript";
        if (form_.frmOptions->rbJavaScript->isChecked()) return "javascript";
    }
    return "delphiscript";
}

void TReportsPanel::AddReport() {
    if (!form_.RequireOpenCollection()) return;
    ShowReportingNotice();
    sql::TOSTRELTable& reports = *form_.rpts;
    QListWidgetItem* item = nullptr;
    {
        const QSignalBlocker quiet(form_.lvReports);
        item = NewItem("New Report", kNewReport, false);
    }
    // Selecting a report leaves a filter such as reportid=5 on the table. The new row would not
    // match it, yet the ReportID read after Post relies on rpts still standing on that row, so the
    // filter is replaced before Insert.
    preview_.FilterReports("");
    reports.Insert();
    reports.FieldByName("Name").SetAsString("New Report");
    reports.FieldByName("CID").SetAsInteger(form_.Collection.CID);
    reports.FieldByName("isView").SetAsBoolean(false);
    reports.FieldByName("DefaultPreview").SetAsBoolean(false);
    reports.FieldByName("ScriptLanguage").SetAsString(NewReportLanguage());
    reports.Post();
    const std::int32_t id = reports.FieldByName("ReportID").AsInteger();
    {
        const QSignalBlocker quiet(form_.lvReports);
        item->setData(ReportIDRole, id);
    }
    // EditReportRow cancels only the edit; the row posted above is still in the table, so it is
    // deleted along with its item.
    if (!EditReportRow(*item)) {
        form_.rpts->Delete();
        delete item;
    }
    preview_.FilterReports(preview_.CollectionFilter());
}

// Expects rpts to stand on the item's row. Edit comes first because WriteRow needs the row in edit
// mode. False means the dialog was not accepted and its values were dropped.
bool TReportsPanel::EditReportRow(QListWidgetItem& item) {
    sql::TOSTRELTable& reports = *form_.rpts;
    reports.Edit();
    TfrmReport editor(reports, &form_);
    if (ExecModal(editor) != QDialog::Accepted) {
        reports.Cancel();
        return false;
    }
    editor.WriteRow();
    reports.Post();
    const QSignalBlocker quiet(form_.lvReports);
    // Read back from the row, so the list shows what was stored. With signals on, a new text would
    // differ from NameRole and run Renamed, posting the row a second time.
    item.setText(QString::fromStdString(reports.FieldByName("Name").AsString()));
    item.setData(NameRole, item.text());
    return true;
}

void TReportsPanel::EditSelectedReport() {
    QListWidgetItem* item = SelectedOrSay("edit");
    if (item == nullptr) return;
    ShowReportingNotice();
    if (!GoToSelected()) return;
    // The result is not needed: after Cancel too, the filter must go back from one report to the
    // collection.
    EditReportRow(*item);
    preview_.FilterReports(preview_.CollectionFilter());
    preview_.LoadDefaultPreview();
    preview_.RenderPreview();
}

// askAboutNew chooses whether an item still holding kNewReport is refused with a message or
// silently.
void TReportsPanel::DeleteSelectedReport(bool askAboutNew) {
    QListWidgetItem* item = SelectedOrSay("delete");
    if (item == nullptr) return;
    if (item->data(ReportIDRole).toInt() == kNewReport) {
        if (askAboutNew) collection::ShowMessage("You cannot delete that item");
        return;
    }
    if (!collection::Confirm(DeleteQuestion("Delete selected report?", item->text().toStdString())))
        return;
    // Must run before the item is deleted, because GoToSelected takes the ID from it. If the row
    // is already gone, the item is still removed.
    if (GoToSelected()) form_.rpts->Delete();
    {
        const QSignalBlocker quiet(form_.lvReports);
        // Deleting the item takes it out of the list and may make another one current, so
        // SelectionChanged is held off.
        delete item;
    }
    preview_.LoadDefaultPreview();
    preview_.RenderPreview();
}

void TReportsPanel::RunSelectedReport() {
    QListWidgetItem* item = SelectedOrSay("run");
    if (item == nullptr) return;
    const std::int32_t id = item->data(ReportIDRole).toInt();
    if (id != kNewReport) preview_.RunReport(id);
}

void TReportsPanel::ToggleViewFlag() {
    QListWidgetItem* item = Selected();
    if (item == nullptr || !GoToSelected()) return;
    sql::TOSTRELTable& reports = *form_.rpts;
    // Taken from the row, not from the action, whose tick a click has already flipped.
    const bool view = !reports.FieldByName("isView").AsBoolean();
    reports.Edit();
    reports.FieldByName("isView").SetAsBoolean(view);
    reports.Post();
    actToggleView->setChecked(view);
    const QSignalBlocker quiet(form_.lvReports);
    SetImage(*item, view);
}

// Leaves rpts past the last row of the collection, so a caller must position it again.
void TReportsPanel::ClearDefaultFlags() {
    sql::TOSTRELTable& reports = *form_.rpts;
    preview_.FilterReports(preview_.CollectionFilter());
    for (reports.First(); !reports.Eof(); reports.Next()) {
        reports.Edit();
        reports.FieldByName("DefaultPreview").SetAsBoolean(false);
        reports.Post();
    }
}

// Clearing first keeps an earlier default from staying set beside the new one. If report 3 is the
// default and 7 is chosen, both rows are posted as false, then 7 as true.
void TReportsPanel::MakeDefaultPreview() {
    const std::int32_t id = SelectedID();
    if (id == kNewReport) return;
    ClearDefaultFlags();
    sql::TOSTRELTable& reports = *form_.rpts;
    preview_.FilterReports("reportid=" + std::to_string(id));
    if (!reports.IsEmpty()) {
        reports.Edit();
        reports.FieldByName("DefaultPreview").SetAsBoolean(true);
        reports.Post();
    }
    // Clicking a checkable action flips its tick, so choosing the report that is already the
    // default would otherwise leave it unticked.
    actDefaultPreview->setChecked(true);
    preview_.LoadDefaultPreview();
    preview_.RenderPreview();
}

void TReportsPanel::SetLanguage(const std::string& language) {
    if (!GoToSelected()) return;
    sql::TOSTRELTable& reports = *form_.rpts;
    reports.Edit();
    reports.FieldByName("ScriptLanguage").SetAsString(language);
    reports.Post();
    // The language comes from the same literals as the menu's entries, so an exact comparison is
    // enough here.
    for (QAction* entry : LanguageMenu->actions())
        entry->setChecked(entry->text().toStdString() == language);
}

}  // namespace koralind::app
