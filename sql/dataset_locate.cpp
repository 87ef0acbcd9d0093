// Locate and Lookup: a key search on the dataset's own cursor when its index starts with the key
// fields, else on a lookup cursor the dataset class offers (the table clones its cursor onto a
// matching index), else a filter on the dataset's own cursor.

#include <cstring>
#include <vector>

#include "engine/base/string_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "platform/db/field.h"
#include "sql/dataset.h"
#include "sql/lookup_filter.h"

namespace koralind::sql {

using namespace platform::db;
using platform::Variant;

// The key is built in TempBuffer by assigning the fields themselves, and FindKey gets the same
// buffer for the record it finds. Lookup relies on this and reads its result from there.
bool TOSTRELDataSet::FindWithCursor(engine::TDataCursor& cursor, const std::vector<TField*>& fields,
                                    const Variant& keyValues, TLocateOptions options) {
    TRecordBuffer buffer = TempBuffer();
    // In dsFilter, CheckFieldWritable lets read-only fields through and SetFieldData raises no
    // deFieldChange, so filling the key disturbs no one.
    TTempState filter(*this, dsFilter);
    SetFilterBuffer(buffer);
    std::memset(buffer, 0, recordSize_);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i]->SetAsVariant(KeyFieldValue(keyValues, fields.size(), i));
    }
    auto fieldCount = static_cast<int>(fields.size());
    int partialLength = 0;
    // Only the last field may match in part, and only if it is a string. With two fields and a
    // last value of "Kö", fieldCount becomes 1 and partialLength 2: characters are counted, not
    // the three bytes.
    if (options.Contains(loPartialKey) && fields.back()->DataType() == ftString) {
        --fieldCount;
        partialLength = static_cast<int>(engine::Utf8CharCount(fields.back()->AsString()));
    }
    cursor.Refresh();
    return cursor.FindKey(false, buffer, fieldCount, partialLength > 0, partialLength, buffer);
}

// The own index serves only if the key fields are its leading fields in the same order, with the
// same case rule. For index fields 3, 1, 5 the keys 3 and 3, 1 qualify, while 1, 3 and 3, 5 do
// not. The size test also keeps the loop within the counted part of indexFields_. A null result
// sends the caller to FindByFilter.
engine::TDataCursor* TOSTRELDataSet::ChooseLookupCursor(const std::vector<TField*>& fields,
                                                        std::string_view keyFields,
                                                        bool caseInsensitive) {
    bool ownIndex = !fields.empty() &&
                    static_cast<std::int32_t>(fields.size()) <= indexFieldCount_ &&
                    caseInsensitive == caseInsensitive_;
    for (std::size_t i = 0; ownIndex && i < fields.size(); ++i) {
        ownIndex = fields[i]->FieldNo() == indexFields_[i];
    }
    return ownIndex ? handle_ : GetLookupCursor(keyFields, caseInsensitive);
}

// Without a cursor whose index serves, a one-off filter on the dataset's own cursor finds the
// first record that holds the key values; the cursor stays on it.
bool TOSTRELDataSet::FindByFilter(const std::vector<TField*>& fields, const Variant& keyValues,
                                  TLocateOptions options) {
    engine::TDataCursor& cursor = Cursor();
    // The filter takes over the prepared tree through release and OwnsTree, so nothing here frees
    // it.
    engine::TFilter* filter = cursor.AddFilter(
        {.PreparedTree = BuildLookupFilter(cursor, fields, keyValues, options).release(),
         .OwnsTree = true});
    int result = 0;
    try {
        cursor.ActivateFilter(filter);
        cursor.First();
        result = cursor.Next(TempBuffer());
    } catch (...) {
        // The filter is dropped on this path too; left active, it would go on hiding records from
        // the dataset.
        cursor.DropFilter(filter);
        throw;
    }
    cursor.DropFilter(filter);
    return result == 0;
}

bool TOSTRELDataSet::FindByKeyValues(std::string_view keyFields, const Variant& keyValues,
                                     TLocateOptions options, bool synchronise) {
    CheckBrowseMode();
    // The search may move the dataset's own cursor, so the remembered position is given up before
    // it starts.
    CursorPosChanged();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    engine::TDataCursor* cursor =
        ChooseLookupCursor(fields, keyFields, options.Contains(loCaseInsensitive));
    // Here synchronise does not matter, as the filter search runs on the dataset's own cursor.
    if (cursor == nullptr) return FindByFilter(fields, keyValues, options);
    const bool found = FindWithCursor(*cursor, fields, keyValues, options);
    if (found && synchronise && cursor != handle_) engine::Check(Cursor().SyncToCursor(*cursor));
    return found;
}

bool TOSTRELDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                            TLocateOptions options) {
    DoBeforeScroll();
    const bool found = FindByKeyValues(keyFields, keyValues, options, true);
    if (found) {
        Resync({rmExact, rmCenter});
        DoAfterScroll();
    }
    return found;
}

Variant TOSTRELDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                               std::string_view resultFields) {
    if (!FindByKeyValues(keyFields, keyValues, {}, false)) return Variant::Null();
    // The found record is still in TempBuffer, so its calculated fields are worked out there and
    // the results read in this state, leaving the active record as it is.
    TTempState calc(*this, dsCalcFields);
    CalculateFields(TempBuffer());
    return FieldValues(resultFields);
}

}  // namespace koralind::sql
