/*
 * Turns the text typed above the records into a filter on their item ids. A search reads its
 * definition, builds a statement, binds the text and collects the ids, either at once on the
 * window's database or, for a big item table, through a reader whose result comes back as a queued
 * call. Both ways end in ShowFound, which filters tbl and ftbl. Each search or clearing raises
 * generation_, and a result whose number is no longer the current one is dropped, so a late reader
 * cannot replace a newer filter.
 */
#include "app/search/search_bar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "app/shell/record_filter.h"
#include "app/search/search_host.h"
#include "app/search/search_definition.h"
#include "app/search/search_reader.h"
#include "app/search/search_run.h"
#include "app/search/search_statement.h"
#include "app/shell/main_window.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "platform/scoped_value.h"
#include "sql/table.h"

namespace koralind::app::search {
namespace {

// The table's records read anew under the filter: a filter that changes reads them by itself,
// so only an unchanged one takes a refresh (a second pass over every record otherwise).
void RefreshFiltered(sql::TOSTRELTable& table, const std::string& filter) {
    if (table.Filtered() && table.Filter() == filter) {
        table.Refresh();
    } else {
        ApplyRecordFilter(table, filter);
    }
}

}  // namespace

// The bar is a child of the form and the buttons are children of SearchBar, so Qt deletes them and
// nothing here has to.
TSearchBar::TSearchBar(TForm1& form, ISearchHost& host, QAction& toggle)
    : QObject(&form),
      btnSearch(new QPushButton(QStringLiteral("&Search"), form.SearchBar)),
      btnClear(new QPushButton(QStringLiteral("&Clear"), form.SearchBar)),
      form_(form),
      host_(host),
      toggle_(toggle),
      values_(form.edsearch) {
    toggle_.setShortcut(Qt::Key_F8);
    form.SearchBar->layout()->addWidget(btnSearch);
    form.SearchBar->layout()->addWidget(btnClear);
    // Without NoInsert, Enter would add the typed text to the drop-down, which is meant to list
    // values the column holds.
    form.edsearch->setInsertPolicy(QComboBox::NoInsert);
    form.edsearch->installEventFilter(this);
    connect(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(form.edsearch->lineEdit(), &QLineEdit::returnPressed, this, [this] { Search(); });
}

// Defined here because deleting the readers in the map needs the whole of TSearchReader, which the
// header only declares.
TSearchBar::~TSearchBar() = default;

// With bars of 30 and 28 pixels the result is 60 while the search bar shows and 32 while it is
// hidden.
int TSearchBar::BrowserMinimumHeight(int navigationBarHeight, int searchBarHeight,
                                     bool searchShown) {
    return navigationBarHeight + 2 + (searchShown ? searchBarHeight : 0);
}

void TSearchBar::ToggleBar() {
    const bool shown = toggle_.isChecked();
    // The action is already down when this runs, so a refusal has to raise it again, or it would
    // stand for a bar that is not there.
    if (shown && !form_.RequireOpenCollection()) {
        toggle_.setChecked(false);
        return;
    }
    form_.SearchBar->setVisible(shown);
    // F8 is pressed to search: the text is typed next.
    if (shown) form_.edsearch->setFocus(Qt::ShortcutFocusReason);
    // The record browser sits under both bars; the preview below may not squeeze it under them.
    QWidget* browser = form_.grdreport->parentWidget();
    // Size hints are used because a bar shown a moment ago may not be laid out yet, and its
    // height() would be out of date.
    browser->setMinimumHeight(BrowserMinimumHeight(form_.BrowserBar->sizeHint().height(),
                                                   form_.SearchBar->sizeHint().height(), shown));
}

void TSearchBar::FillSearchNames() {
    form_.cbSrchField->clear();
    for (const std::string& name : SearchNames(*form_.Koralind, form_.Collection.CID))
        form_.cbSrchField->addItem(QString::fromStdString(name));
    if (form_.cbSrchField->count() > 0) form_.cbSrchField->setCurrentIndex(0);
}

void TSearchBar::ClearSearch() {
    // A reader still at work must not filter the records after the search has been emptied.
    DropPendingSearch();
    form_.cbSrchField->clear();
    form_.edsearch->clear();
    form_.edsearch->clearEditText();
}

// The definition is read and checked anew on each call, so ESearchDefinition can come out of
// FillValues as well as Search.
TSearchDefinition TSearchBar::ChosenDefinition() {
    return ReadSearchDefinition(*form_.Koralind, form_.Collection.CID,
                                form_.cbSrchField->currentText().toStdString(),
                                form_.Collection.ItemTable);
}

// Decides between LIKE and "=" for a column of the item table: strings and memos are text, while
// other types and a column tbl does not have give false.
bool TSearchBar::IsTextColumn(const std::string& column) const {
    using namespace platform::db;
    const TField* field = form_.tbl->FindField(column);
    if (field == nullptr) return false;
    switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
            return true;
        default:
            return false;
    }
}

std::string TSearchBar::UnsearchedFilter() const {
    return form_.tvGroup->currentItem() != nullptr ? form_.Collection.BaseFilter
                                                   : "cid=" + std::to_string(form_.Collection.CID);
}

void TSearchBar::Search() {
    if (!form_.RequireOpenCollection()) return;
    const TSearchDefinition definition = ChosenDefinition();
    const std::string text = form_.edsearch->currentText().toStdString();
    // The column of another table need not exist in tbl, so IsTextColumn is asked only about the
    // item table's own.
    const TSearchStatement statement =
        SearchStatement(definition, form_.Collection.ItemTable,
                        !definition.IsMainTable || IsTextColumn(definition.Column));
    TSearchRun run;
    run.Table = TableWalkOf(*form_.tbl);
    run.Sql = statement.Sql;
    run.Cid = form_.Collection.CID;
    run.MatchesPattern = statement.MatchesPattern;
    // For a text column "Blue" is bound as "%blue%"; for a number column "12" stays as typed.
    run.Text = statement.MatchesPattern ? SearchPattern(text) : text;
    run.Column = definition.Column;
    // A pattern is bound as a string, so only the "=" comparison needs the column's type.
    if (!statement.MatchesPattern) run.ColumnType = form_.tbl->FieldByName(definition.Column).DataType();
    // Bound here also when a reader runs it: a text the column cannot take fails at once.
    auto query = collection::NewQuery(*form_.Koralind, statement.Sql);
    BindSearch(*query, run);
    // Raised only after the text is bound: a text the column refuses throws before this, and an
    // earlier search still running can then still show its items.
    const int generation = ++generation_;
    // With the default limit, a count of 4999 is searched here and 5000 goes to a reader.
    if (form_.ftbl->PhysicalRecordCount() < backgroundSearchRecords_) {
        ShowFound(FoundItemIds(*query));
        return;
    }
    StartBackgroundSearch(generation, run);
}

void TSearchBar::StartBackgroundSearch(int generation, const TSearchRun& run) {
    // Override cursors stack, so one is pushed for the first reader and popped when the last one
    // reports, however many overlap.
    if (pendingSearches_.empty()) QApplication::setOverrideCursor(Qt::BusyCursor);
    pendingSearches_[generation] = std::make_unique<TSearchReader>(
        run, [this, generation, run](std::string itemIds, std::exception_ptr failure) {
            // Queued, so that FoundArrived runs from the window's event loop, where it may touch
            // widgets and delete the reader, and not inside the reader's own callback.
            QMetaObject::invokeMethod(
                this,
                [this, generation, run, itemIds = std::move(itemIds), failure] {
                    FoundArrived(generation, run, itemIds, failure);
                },
                Qt::QueuedConnection);
        });
}

void TSearchBar::FoundArrived(int generation, const TSearchRun& run, const std::string& itemIds,
                              std::exception_ptr failure) {
    // Comes before the check for a stale result, so that a dropped search also frees its reader
    // and gives the cursor back. The ids were moved into the queued call and outlive the reader.
    pendingSearches_.erase(generation);
    if (pendingSearches_.empty()) QApplication::restoreOverrideCursor();
    // When searches 3 and 4 overlap, the result of 3 ends here whichever arrives first. The cid is
    // compared too, because ids found in one collection mean nothing as a filter on another.
    if (generation != generation_ || run.Cid != form_.Collection.CID) return;
    if (!failure) return ShowFound(itemIds);
    // The window's own session may hold what the reader's lacked (a table password); a statement
    // that fails there fails here too, and the user hears of it.
    auto query = collection::NewQuery(*form_.Koralind, run.Sql);
    BindSearch(*query, run);
    ShowFound(FoundItemIds(*query));
}

void TSearchBar::ShowFound(const std::string& itemIds) {
    const std::string filter = FoundItemsFilter(itemIds);
    {
        platform::TScopedValue<bool> loading(form_.Loading, true);
        form_.tbl->SetFilterOptions(platform::db::TFilterOptions{platform::db::foCaseInsensitive});
        RefreshFiltered(*form_.tbl, filter);
    }
    if (PreviewPageActive(form_)) host_.RenderPreview();
    ApplyRecordFilter(*form_.ftbl, filter);
    // Follows the filtering of ftbl, because the thumbnails are read from it.
    ShowFilteredRecords();
    Q_EMIT SearchShown();
}

void TSearchBar::Clear() {
    DropPendingSearch();
    form_.edsearch->setEditText(QString());
    // A CID of -1 means no open collection: the text and any running search are dropped all the
    // same, but there are no records to filter.
    if (form_.Collection.CID == -1) return;
    const std::string filter = UnsearchedFilter();
    {
        platform::TScopedValue<bool> loading(form_.Loading, true);
        RefreshFiltered(*form_.tbl, filter);
        // The thumbnails read ftbl: left on the search, they would go on showing its items.
        ApplyRecordFilter(*form_.ftbl, filter);
    }
    if (PreviewPageActive(form_)) host_.RenderPreview();
    ShowFilteredRecords();
}

void TSearchBar::ShowFilteredRecords() {
    if (host_.ThumbnailViewShown()) host_.RefreshThumbnails();
    ShowRecordCount(form_);
}

void TSearchBar::FillValues() {
    if (form_.Collection.CID == -1 || form_.cbSrchField->currentText().isEmpty()) return;
    const TSearchDefinition definition = ChosenDefinition();
    auto query = collection::NewQuery(*form_.Koralind,
                                      SearchValuesSql(definition, form_.Collection.ItemTable));
    query->ParamByName("cid").SetAsInteger(form_.Collection.CID);
    // Emptying and refilling the list can change the text in the box, so the typed text is kept
    // aside and put back at the end.
    const QString text = form_.edsearch->currentText();
    form_.edsearch->clear();
    for (query->Open(); !query->Eof(); query->Next())
        form_.edsearch->addItem(QString::fromStdString(query->Fields()[0]->AsString()));
    form_.edsearch->setEditText(text);
}

// The values are listed when the drop-down is about to open: a click on its arrow, or F4 or
// Alt+Down on the box.
bool TSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == values_) {
        if (event->type() == QEvent::MouseButtonPress) {
            FillValues();
        } else if (event->type() == QEvent::KeyPress) {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (key.key() == Qt::Key_F4 ||
                (key.key() == Qt::Key_Down && key.modifiers().testFlag(Qt::AltModifier)))
                FillValues();
        }
    }
    // The event is passed on in each case, so the box still opens its drop-down, filled by then.
    return QObject::eventFilter(watched, event);
}

}  // namespace koralind::app::search
