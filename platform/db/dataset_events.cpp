// Data events and the data sources that receive them.

#include <algorithm>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace koralind::platform::db {

// Keeps the dataset's own state in step with an event, then passes the event to the attached data
// sources. Field changes update the modified flag and calculated fields before anyone is told, so
// receivers see current values. While controls are disabled nothing is passed on; enableEvent_
// remembers what EnableControls must send when the last nested call ends. Attaching or detaching a
// source also resizes the buffer window.
void TDataSet::DataEvent(TDataEvent event, const TDataEventInfo& info) {
    switch (event) {
        case deFieldChange: {
            TField* field = info.Field;
            if (field == nullptr) break;
            if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
                SetModified(true);
            }
            if (state_ != dsSetKey && autoCalcFields_ && field->FieldKind() == fkData &&
                calcFieldsSize_ > 0) {
                GetCalcFields(ActiveBuffer());
            }
            if (field->OnChange) field->OnChange(field);
            break;
        }
        case dePropertyChange:
            fieldDefs_.SetUpdated(false);
            break;
        default:
            break;
    }
    if (!ControlsDisabled() && state_ != dsBlockRead) {
        // Closing the dataset or changing its layout while controls are disabled needs more than a
        // data refresh later, so the stronger event replaces deDataSetChange.
        NotifyDataSources(event, info);
    } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
        enableEvent_ = deLayoutChange;
    }
}

void TDataSet::NotifyDataSources(TDataEvent event, const TDataEventInfo& info) {
    // A handler may detach sources; those gone by then are not told.
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) {
        if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end()) {
            source->DataEvent(event, info);
        }
    }
}

void TDataSet::DisableControls() {
    // Only the outermost call records the state; nested calls would overwrite it with a later one.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ != 0) return;
    // A dataset opened while disabled sends deUpdateState alone, since disableState_ is
    // dsInactive. One closed and reopened is back in its old state and sends just the
    // deLayoutChange kept in enableEvent_.
    if (disableState_ != state_) DataEvent(deUpdateState);
    if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_);
}

// Follows the chain from source to dataset to that dataset's own source, until it meets this
// dataset or the chain ends.
bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    while (source != nullptr) {
        const TDataSet* dataSet = source->DataSet();
        if (dataSet == nullptr) return false;
        if (dataSet == this) return true;
        source = dataSet->DataSource();
    }
    return false;
}

void TDataSet::AddDataSource(TDataSource* source) {
    dataSources_.push_back(source);
    source->dataSet_ = this;
    UpdateBufferCount();
    source->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    source->dataSet_ = nullptr;
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
    source->UpdateState();
    // During destruction the window is left alone, so no records are fetched for a dataset that is
    // going away.
    if (!ComponentState().Contains(TComponentStateFlag::csDestroying)) UpdateBufferCount();
}

}  // namespace koralind::platform::db
