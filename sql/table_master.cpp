// The master-detail link: the detail table follows its master's record through a range on the
// leading fields of its current index.

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::sql {

using namespace platform::db;

// ---- the link ----

void TOSTRELMasterDataLink::SetFieldNames(const std::string& names) {
    fieldNames_ = names;
    // The names are resolved again at once, so the detail follows the new fields without waiting
    // for the master to change.
    ActiveChanged();
}

// The detail's range may be touched only while it is open and not being destroyed, since both
// reactions work on its cursor.
bool TOSTRELMasterDataLink::DetailFollows() const {
    return detail_.Active() &&
           !detail_.ComponentState().Contains(platform::TComponentStateFlag::csDestroying);
}

// A field list that cannot be built leaves the detail unrestricted: a range on the master record
// of before would stay while the master moves on without it.
void TOSTRELMasterDataLink::ActiveChanged() {
    fields_.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(fields_, fieldNames_);
        } catch (...) {
            fields_.clear();
            if (DetailFollows()) OnMasterDisable();
            throw;
        }
    }
    if (!DetailFollows()) return;
    // An active master with no link fields counts as no link, so the detail shows its records
    // unrestricted.
    if (Active() && !fields_.empty()) {
        OnMasterChange();
    } else {
        OnMasterDisable();
    }
}

void TOSTRELMasterDataLink::CheckBrowseMode() {
    if (detail_.Active()) detail_.CheckBrowseMode();
}

void TOSTRELMasterDataLink::RecordChanged(TField* field) {
    // While the master is entering a key, its field changes are search values and not a new
    // record, so the detail stays put.
    if (DataSet()->State() == dsSetKey || !detail_.Active() || fields_.empty()) return;
    // A null field stands for the record as a whole. Otherwise only a change in one of the linked
    // fields moves the range.
    if (field == nullptr || std::ranges::find(fields_, field) != fields_.end()) OnMasterChange();
}

// ---- the detail's side ----

void TOSTRELTable::SetMasterSource(TDataSource* source) {
    // Checked before the source is set, so a refused link leaves the previous one in place.
    if (IsLinkedTo(source)) DatabaseError(SCircularDataLink, this);
    masterLink_.SetDataSource(source);
}

bool TOSTRELTable::MasterLinked() const {
    return masterLink_.Active() && !masterLink_.Fields().empty();
}

void TOSTRELTable::MasterChanged() {
    CheckBrowseMode();
    AssignMasterRange();
    ApplyRange();
}

void TOSTRELTable::MasterDisabled() {
    CancelRange();
}

void TOSTRELTable::AssignMasterRange() {
    const std::vector<TField*>& masterFields = masterLink_.Fields();
    {
        TTempState keyState(*this, dsSetKey);
        TKeyBuffer& start = KeyBuffer(kiRangeStart);
        start.FieldCount = 0;
        Handle()->ClearRecord(start.Record.data());
        SetCurrentKeyBuffer(kiRangeStart);
        start.Modified = true;
        for (std::size_t i = 0; i < masterFields.size(); ++i) {
            // Master and index fields pair by position, not by name. Two master fields fill index
            // positions 0 and 1, and the count becomes 2; more fields than the index has raise an
            // error in IndexFields.
            IndexFields(static_cast<int>(i)).SetAsVariant(masterFields[i]->AsVariant());
        }
        start.FieldCount = static_cast<std::int32_t>(masterFields.size());
    }
    // Equal bounds limit the range to records whose leading index fields match the master's
    // values.
    KeyBuffer(kiRangeEnd) = KeyBuffer(kiRangeStart);
}

// Sets the range without moving to the first record, unlike MasterChanged, and leaves positioning
// to the caller.
void TOSTRELTable::ApplyMasterRange() {
    if (!MasterLinked()) return;
    AssignMasterRange();
    ApplyKeyRange();
}

void TOSTRELTable::DoOnNewRecord() {
    // The link values go in before the inherited step, so whatever runs there already sees them
    // and the new record falls within the master's range.
    if (MasterLinked()) {
        const std::vector<TField*>& masterFields = masterLink_.Fields();
        for (std::size_t i = 0; i < masterFields.size(); ++i) {
            IndexFields(static_cast<int>(i)).SetAsVariant(masterFields[i]->AsVariant());
        }
    }
    TOSTRELDBDataSet::DoOnNewRecord();
}

}  // namespace koralind::sql
