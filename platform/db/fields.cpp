/*
 * Keeps a dataset's fields in order and finds them by name, number or address, each time by a
 * search from the front. TField, as a friend, adds, removes and moves itself in the list, while
 * Clear and the destructor free the fields.
 */
#include "platform/db/fields.h"

#include <algorithm>
#include <string>

#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/text_compare.h"

namespace koralind::platform::db {

TFields::~TFields() {
    Clear();
}

TField* TFields::FindField(std::string_view name) const {
    for (TField* field : fields_) {
        if (SameText(field->FieldName(), name)) return field;
    }
    return nullptr;
}

TField& TFields::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {name}, dataSet_);
    return *field;
}

TField* TFields::FieldByNumber(std::int32_t fieldNo) const {
    for (TField* field : fields_) {
        if (field->FieldNo() == fieldNo) return field;
    }
    return nullptr;
}

std::ptrdiff_t TFields::IndexOf(const TField* field) const {
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    return it == fields_.end() ? -1 : it - fields_.begin();
}

void TFields::CheckFieldName(std::string_view name) const {
    if (name.empty()) DatabaseError(SFieldNameMissing, dataSet_);
    if (FindField(name) != nullptr) DatabaseErrorFmt(SDuplicateFieldName, {name}, dataSet_);
}

void TFields::Clear() {
    while (!fields_.empty()) {
        TField* field = fields_.back();
        fields_.pop_back();
        // The field is off the list and detached from the dataset before it is deleted, so its
        // destructor runs without a dataset and the list never holds a freed pointer.
        field->dataSet_ = nullptr;
        delete field;
    }
}

void TFields::Remove(TField* field) {
    // A field that is not in the list changes nothing.
    fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
}

void TFields::Move(TField* field, std::size_t index) {
    const std::ptrdiff_t from = IndexOf(field);
    if (from < 0) return;
    fields_.erase(fields_.begin() + from);
    // The index counts positions after the field was taken out. In A, B, C, moving A to 1 gives B,
    // A, C, and moving it to 9 is cut to 2, which gives B, C, A.
    index = std::min(index, fields_.size());
    fields_.insert(fields_.begin() + static_cast<std::ptrdiff_t>(index), field);
}

}  // namespace koralind::platform::db
