// Field lists and values, searching and record filters.

#include <exception>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/text_compare.h"
#include "platform/variant_array.h"
#include "platform/variant_compare.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {
namespace {

// Resolves lists of field names, reads and writes their values, and searches for records by key or
// filter. Searches step the cursor through the spare buffer and leave the window alone until a
// match is found; Resync then rebuilds it around the cursor. While a record is tested, a temporary
// state and filterBuffer_ point field access at the buffer being examined.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo;
}

// Element index of a one-dimensional array (from its low bound).
Variant Element(const Variant& array, std::size_t index) {
    // With a low bound of 1, index 2 reads element 3.
    return VarArrayGet(array, {VarArrayLowBound(array, 1) + static_cast<std::int32_t>(index)});
}

}  // namespace

TField& TDataSet::FieldByName(std::string_view name) const {
    return fields_.FieldByName(name);
}

// Appends to the list without clearing it. Blanks around names are dropped, so "A; B" gives A and
// B, and a semicolon at the very end adds no further name.
void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view names) const {
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string_view::npos) end = names.size();
        list.push_back(&FieldByName(TrimBlanks(names.substr(start, end - start))));
        start = end + 1;
    }
}

// One name gives the plain value; a list gives an array in the order of the names.
Variant TDataSet::FieldValues(std::string_view names) const {
    if (names.find(';') == std::string_view::npos) return FieldByName(names).AsVariant();
    std::vector<TField*> fields;
    GetFieldList(fields, names);
    std::vector<Variant> values;
    values.reserve(fields.size());
    for (const TField* field : fields) values.push_back(field->AsVariant());
    return VarArrayOf(values);
}

void TDataSet::SetFieldValues(std::string_view names, const Variant& values) {
    if (names.find(';') == std::string_view::npos) {
        FieldByName(names).SetAsVariant(values);
        return;
    }
    // All names are resolved before the first assignment. The array needs an element for each
    // field.
    std::vector<TField*> fields;
    GetFieldList(fields, names);
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsVariant(Element(values, i));
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) {
    return false;
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                      TLocateOptions options) {
    CheckBrowseMode();
    DoBeforeScroll();
    const bool found = LocateRecord(keyFields, keyValues, options);
    // On a miss the window and the active record stay as they were, and no after-scroll event is
    // sent.
    if (found) {
        Resync({rmExact, rmCenter});
        DoAfterScroll();
    }
    return found;
}

Variant TDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                         std::string_view resultFields) {
    CheckBrowseMode();
    if (!LocateRecord(keyFields, keyValues, {})) return Variant::Null();
    // Results are read straight from the spare buffer, so the active record does not change. The
    // temporary state has to last until FieldValues has returned, since calcBuffer_ is meant for
    // dsCalcFields.
    TTempState calc(*this, dsCalcFields);
    calcBuffer_ = TempBuffer();
    CalculateFields(calcBuffer_);
    return FieldValues(resultFields);
}

// Reads from the first record until one matches, so the cost grows with the number of records. On
// success the cursor rests on the match and its data is in the spare buffer, which Locate and
// Lookup rely on.
bool TDataSet::LocateRecord(std::string_view keyFields, const Variant& keyValues,
                            TLocateOptions options) {
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    CursorPosChanged();
    TRecordBuffer buffer = TempBuffer();
    InternalFirst();
    while (GetRecord(buffer, gmNext, true) == grOK) {
        // Lives for one pass only: the former state is back before the next record is fetched.
        TTempState filter(*this, dsFilter);
        filterBuffer_ = buffer;
        if (MatchesKey(fields, keyValues, options)) return true;
    }
    return false;
}

bool TDataSet::MatchesKey(const std::vector<TField*>& fields, const Variant& keyValues,
                          TLocateOptions options) const {
    const bool ignoreCase = options.Contains(loCaseInsensitive);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField& field = *fields[i];
        // A single field takes the key value itself; several fields take one array element each.
        const Variant key = fields.size() == 1 ? keyValues : Element(keyValues, i);
        // A null or empty key matches only a null field, and a null field matches no other key.
        if (VarIsNull(key) || VarIsEmpty(key)) {
            if (!field.IsNull()) return false;
            continue;
        }
        if (field.IsNull()) return false;
        if (IsTextType(field.DataType())) {
            const std::string text = field.AsString();
            const std::string wanted = VarToStr(key);
            // A partial key compares just the beginning, so "Ber" finds "Berlin". Fields that are
            // not text ignore this option and must be equal.
            const bool match = options.Contains(loPartialKey)
                                   ? (ignoreCase ? StartsText(wanted, text)
                                                 : text.compare(0, wanted.size(), wanted) == 0)
                                   : (ignoreCase ? SameText(text, wanted) : text == wanted);
            if (!match) return false;
        } else if (VarCompareValue(field.AsVariant(), key, ignoreCase) !=
                   TVariantRelationship::vrEqual) {
            return false;
        }
    }
    return true;
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    // The search starts from the active record, so the cursor is placed there first. It is then
    // about to leave, hence the call that follows.
    UpdateCursorPos();
    CursorPosChanged();
    if (restart) {
        if (goForward) {
            InternalFirst();
        } else {
            InternalLast();
        }
    }
    TRecordBuffer buffer = TempBuffer();
    bool found = false;
    while (!found && GetRecord(buffer, goForward ? gmNext : gmPrior, true) == grOK) {
        // With filtered_ set, the first record fetched counts as found and the handler is not
        // called here.
        found = filtered_ || RecordPassesFilter(buffer);
    }
    if (found) {
        Resync({rmExact, rmCenter});
        SetFound(true);
        DoAfterScroll();
    }
    return found;
}

void TDataSet::SetFiltered(bool filtered) {
    // Stores the flag only; records already in the window are not fetched again here.
    filtered_ = filtered;
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    filterOptions_ = options;
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    onFilterRecord_ = std::move(handler);
}

bool TDataSet::RecordPassesFilter(TRecordBuffer buffer) {
    // Records pass by default: without a handler all are accepted, and a handler has to act only
    // to reject one.
    bool accept = true;
    if (!onFilterRecord_) return accept;
    TTempState filter(*this, dsFilter);
    filterBuffer_ = buffer;
    try {
        onFilterRecord_(this, accept);
    } catch (...) {
        // The exception ends here, so the search goes on with whatever accept held when the
        // handler threw.
        InternalHandleException();
    }
    return accept;
}

}  // namespace koralind::platform::db
