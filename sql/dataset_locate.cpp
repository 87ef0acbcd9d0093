// Locate and Lookup: a key search on the dataset's own cursor when its index starts with the key
// fields, else on a lookup cursor the dataset class offers (the table clones its cursor onto a
// matching index), else a search over every record of the dataset's cursor.

#include <cstring>
#include <vector>

#include "engine/data_cursor.h"
#include "engine/string_helpers.h"
#include "platform/db/field.h"
#include "platform/text_compare.h"
#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"
#include "sql/dataset.h"

namespace koralind::sql {
namespace {

using namespace platform::db;
using platform::Variant;

Variant KeyValue(const Variant& keyValues, std::size_t count, std::size_t index) {
    if (count == 1) return keyValues;
    return platform::VarArrayGet(
        keyValues, {platform::VarArrayLowBound(keyValues, 1) + static_cast<std::int32_t>(index)});
}

}  // namespace

bool TOSTRELDataSet::FindWithCursor(engine::TDataCursor& cursor, const std::vector<TField*>& fields,
                                    const Variant& keyValues, TLocateOptions options) {
    TRecordBuffer buffer = TempBuffer();
    TTempState filter(*this, dsFilter);
    SetFilterBuffer(buffer);
    std::memset(buffer, 0, recordSize_);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i]->SetAsVariant(KeyValue(keyValues, fields.size(), i));
    }
    auto fieldCount = static_cast<int>(fields.size());
    int partialLength = 0;
    if (options.Contains(loPartialKey) && fields.back()->DataType() == ftString) {
        --fieldCount;
        partialLength = static_cast<int>(engine::Utf8CharCount(fields.back()->AsString()));
    }
    cursor.Refresh();
    return cursor.FindKey(false, buffer, fieldCount, partialLength > 0, partialLength, buffer);
}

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

// Whether the record in the filter buffer holds the key values, compared as a lookup filter
// compares: an empty text or null wants null; a partial text key matches the values beginning
// with it, a trailing "*" left out.
bool TOSTRELDataSet::MatchesKeyValues(const std::vector<TField*>& fields, const Variant& keyValues,
                                      TLocateOptions options) const {
    const bool ignoreCase = options.Contains(loCaseInsensitive);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField& field = *fields[i];
        const Variant key = KeyValue(keyValues, fields.size(), i);
        const bool text = field.DataType() == ftString || field.DataType() == ftMemo;
        if (platform::VarIsNull(key) || platform::VarIsEmpty(key) ||
            (text && platform::VarToStr(key).empty())) {
            if (!field.IsNull()) return false;
            continue;
        }
        if (field.IsNull()) return false;
        if (!text) {
            if (platform::VarCompareValue(field.AsVariant(), key, ignoreCase) !=
                platform::TVariantRelationship::vrEqual) {
                return false;
            }
            continue;
        }
        std::string wanted = platform::VarToStr(key);
        const std::string value = field.AsString();
        if (!options.Contains(loPartialKey)) {
            if (ignoreCase ? !platform::SameText(value, wanted) : value != wanted) return false;
            continue;
        }
        if (wanted.size() > 1 && wanted.back() == '*') wanted.pop_back();
        if (ignoreCase ? !platform::StartsText(wanted, value)
                       : value.compare(0, wanted.size(), wanted) != 0) {
            return false;
        }
    }
    return true;
}

// Without a cursor whose index serves, every record of the dataset's own cursor is tried in
// turn, in the dataset's order; the cursor stays on the record found.
bool TOSTRELDataSet::FindByScan(const std::vector<TField*>& fields, const Variant& keyValues,
                                TLocateOptions options) {
    engine::TDataCursor& cursor = Cursor();
    TRecordBuffer buffer = TempBuffer();
    cursor.First();
    while (cursor.Next(buffer) == 0) {
        TTempState filter(*this, dsFilter);
        SetFilterBuffer(buffer);
        if (MatchesKeyValues(fields, keyValues, options)) return true;
    }
    return false;
}

bool TOSTRELDataSet::FindByKeyValues(std::string_view keyFields, const Variant& keyValues,
                                     TLocateOptions options, bool synchronise) {
    CheckBrowseMode();
    CursorPosChanged();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    engine::TDataCursor* cursor =
        ChooseLookupCursor(fields, keyFields, options.Contains(loCaseInsensitive));
    if (cursor == nullptr) return FindByScan(fields, keyValues, options);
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
    TTempState calc(*this, dsCalcFields);
    CalculateFields(TempBuffer());
    return FieldValues(resultFields);
}

}  // namespace koralind::sql
