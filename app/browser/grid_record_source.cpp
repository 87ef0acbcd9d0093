/*
 * Reads a table's records into grid records, by position in the table's current order. Read first
 * tries the rows the window's data link has buffered, and otherwise lines up a second cursor with
 * the table's view and walks that. The view text from RecordViewOf and the stale flag decide
 * whether this cursor can be kept, refreshed or opened anew. ReadingElsewhere hands out a function
 * with its own plan of the table, to be run on another thread.
 */
#include "app/browser/grid_record_source.h"

#include <algorithm>

#include "app/browser/table_records_reader.h"
#include "app/common/display_order.h"
#include "platform/db/data_link.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {

using platform::db::TField;

// Texts and SortKeys get one entry per field, also for a missing or null one, so that an index
// into them is the grid's column.
TGridRecord CurrentGridRecord(const std::vector<const TField*>& fields, const TField* itemId) {
    TGridRecord record;
    record.ItemId = itemId != nullptr ? itemId->AsInteger() : 0;
    record.Texts.reserve(fields.size());
    record.SortKeys.reserve(fields.size());
    for (const TField* field : fields) {
        // A null value shows as an empty text unless a handler says otherwise: one read of
        // the field tells (most of a collection's columns are empty in most records).
        const bool null = field != nullptr && field->IsNull();
        if (field == nullptr || (null && !field->OnGetText)) {
            record.Texts.emplace_back();
            record.SortKeys.emplace_back();
            continue;
        }
        record.Texts.push_back(QString::fromStdString(field->DisplayText()));
        // A null value gets here when its field has an OnGetText handler: it shows the handler's
        // text but still sorts as null.
        record.SortKeys.push_back(null ? QVariant() : SortKeyOfValue(*field, record.Texts.back()));
    }
    return record;
}

TTableRecordSource::TTableRecordSource(sql::TOSTRELTable& table, platform::db::TDataLink* window)
    : table_(table), window_(window) {}

TTableRecordSource::~TTableRecordSource() = default;

void TTableRecordSource::SetFields(const std::vector<std::string>& fieldNames) {
    fieldNames_ = fieldNames;
}

int TTableRecordSource::Count() { return table_.Active() ? table_.RecordCount() : 0; }

// Only marks the second cursor; it is refreshed when BringReaderInLine next runs. Rows read from
// the window come from the table's own buffers and need no mark.
void TTableRecordSource::Invalidate() { stale_ = true; }

void TTableRecordSource::Release() {
    reader_.reset();
    readerView_.clear();
}

// The line breaks keep neighbouring parts apart. With the filter A=1 switched on and both options
// set, the text ends in 1A=1, a line break and ip.
std::string RecordViewOf(const sql::TOSTRELTable& table) {
    const platform::db::TFilterOptions options = table.FilterOptions();
    return table.DatabaseName() + '\n' + table.TableName() + '\n' + table.IndexName() + '\n' +
           table.IndexFieldNames() + '\n' + (table.Filtered() ? "1" : "0") + table.Filter() + '\n' +
           (options.Contains(platform::db::foCaseInsensitive) ? "i" : "") +
           (options.Contains(platform::db::foNoPartialCompare) ? "p" : "");
}

void TTableRecordSource::BringReaderInLine() {
    const std::string view = RecordViewOf(table_);
    if (reader_ && view == readerView_) {
        if (stale_) reader_->Refresh();
        stale_ = false;
        return;
    }
    if (!reader_) reader_ = std::make_unique<sql::TOSTRELTable>(nullptr);
    reader_->Close();
    // Cleared until Open has succeeded: if a step below throws, the next call finds no matching
    // view and sets the cursor up again.
    readerView_.clear();
    reader_->SetSessionName(table_.SessionName());
    reader_->SetDatabaseName(table_.DatabaseName());
    reader_->SetTableName(table_.TableName());
    // One of the two ways to name an order is passed on; field names win when the table has them.
    if (!table_.IndexFieldNames().empty()) {
        reader_->SetIndexFieldNames(table_.IndexFieldNames());
    } else {
        reader_->SetIndexName(table_.IndexName());
    }
    reader_->SetFilterOptions(table_.FilterOptions());
    reader_->SetFilter(table_.Filter());
    reader_->SetFiltered(table_.Filtered());
    reader_->Open();
    readerView_ = view;
    stale_ = false;
}

std::vector<const TField*> TTableRecordSource::FieldsOf(const sql::TOSTRELTable& table) const {
    std::vector<const TField*> fields;
    for (const std::string& name : fieldNames_) fields.push_back(table.FindField(name));
    return fields;
}

bool TTableRecordSource::ReadFromWindow(int first, int count, std::vector<TGridRecord>& records) {
    if (window_ == nullptr || !window_->Active() || table_.State() != platform::db::dsBrowse) return false;
    // Cut at the table's end: with 120 records, first 100 and count 50, 20 are wanted.
    const int wanted = std::min(count, Count() - first);
    const std::size_t rows = window_->RecordCount();
    if (wanted <= 0 || rows == 0) return false;
    const std::vector<const TField*> fields = FieldsOf(table_);
    const TField* itemId = table_.FindField("ITEMID");
    const std::size_t current = window_->ActiveRecord();
    try {
        for (std::size_t row = 0; row < rows && static_cast<int>(records.size()) < wanted; ++row) {
            window_->SetActiveRecord(row);
            // RecNo counts from 1. With first 10 and nothing taken yet, only the row with RecNo 11
            // is accepted, then 12, so the result has no gaps.
            if (table_.RecNo() - 1 != first + static_cast<int>(records.size())) continue;
            records.push_back(CurrentGridRecord(fields, itemId));
        }
    } catch (...) {
        // The link goes back to the row it was on, whether reading succeeds or throws.
        window_->SetActiveRecord(current);
        throw;
    }
    window_->SetActiveRecord(current);
    if (static_cast<int>(records.size()) == wanted) return true;
    // A part of the page is dropped, as Read then fetches the whole page through the second
    // cursor.
    records.clear();
    return false;
}

std::vector<TGridRecord> TTableRecordSource::Read(int first, int count) {
    std::vector<TGridRecord> records;
    if (first < 0 || count <= 0 || !table_.Active()) return records;
    if (ReadFromWindow(first, count, records)) return records;
    BringReaderInLine();
    reader_->SetRecNo(first + 1);
    // A position past the last record gives an empty result rather than some other record.
    if (reader_->IsEmpty() || reader_->RecNo() != first + 1) return records;
    const std::vector<const TField*> fields = FieldsOf(*reader_);
    const TField* itemId = reader_->FindField("ITEMID");
    records.reserve(static_cast<std::size_t>(std::min(count, reader_->RecordCount() - first)));
    for (;;) {
        records.push_back(CurrentGridRecord(fields, itemId));
        // The count is tested before moving, so the cursor does not step past the last record
        // wanted.
        if (static_cast<int>(records.size()) == count || reader_->MoveBy(1) != 1) break;
    }
    return records;
}

TGridRecordReading TTableRecordSource::ReadingElsewhere() {
    if (!table_.Active()) return {};
    TTableRecordsPlan plan{TableWalkOf(table_), fieldNames_};
    plan.Readers = GridRecordReaders();
    // The in-memory database is this session's alone: another session would not see its tables.
    const QString directory = QString::fromStdString(plan.Walk.Directory).trimmed();
    if (directory.isEmpty() || directory.compare(QStringLiteral("MEMORY"), Qt::CaseInsensitive) == 0) return {};
    return [plan = std::move(plan)](const std::atomic<bool>& cancelled) { return ReadTableRecords(plan, cancelled); };
}

}  // namespace koralind::app
