/*
 * Mirrors a dataset's state in state_ and fans its events out to the links, which hear of each one
 * before the source's own handler does. UpdateState combines enabled_ with the dataset's state,
 * and SetState drops repeats. SetDataSet works through the dataset's AddDataSource and
 * RemoveDataSource, while AddDataLink and RemoveDataLink write the back pointer in the link. The
 * links are held as plain pointers and are not owned.
 */
#include "platform/db/data_source.h"

#include <algorithm>

#include "platform/class_info_builder.h"
#include "platform/db/data_link.h"

namespace koralind::platform::db {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    Destroying();
    // Cleared before the dataset is let go, so that a resulting change of state calls no handler
    // on a source being destroyed.
    OnStateChange = nullptr;
    SetDataSet(nullptr);
    while (!dataLinks_.empty()) RemoveDataLink(dataLinks_.back());
}

const TClassInfo& TDataSource::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TDataSource>("TDataSource", &TComponent::StaticClassInfo())
            .Boolean("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit)
            .Object<TDataSet>("DataSet", "TDataSet", &TDataSource::DataSet,
                              &TDataSource::SetDataSet)
            .Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled)
            .Event("OnStateChange", "TNotifyEvent", &TDataSource::OnStateChange)
            .Event("OnDataChange", "TDataChangeEvent", &TDataSource::OnDataChange)
            .Event("OnUpdateData", "TNotifyEvent", &TDataSource::OnUpdateData)
            .Build();
    return info;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Tested before the old dataset is let go, so a refused change leaves the source as it was.
    if (IsLinkedTo(dataSet)) DatabaseError(SCircularDataLink, this);
    if (dataSet_ != nullptr) dataSet_->RemoveDataSource(this);
    if (dataSet != nullptr) dataSet->AddDataSource(this);
}

void TDataSource::SetEnabled(bool enabled) {
    enabled_ = enabled;
    UpdateState();
}

void TDataSource::Edit() {
    // state_ can be dsBrowse only with a dataset, since UpdateState gives dsInactive without one,
    // so dataSet_ needs no null test.
    if (autoEdit_ && state_ == dsBrowse) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    // Climbs from a dataset to its master: a detail fed by this source is found on the first step,
    // a detail of that detail on the second. A null dataSet gives false.
    while (dataSet != nullptr) {
        const TDataSource* source = dataSet->DataSource();
        if (source == nullptr) return false;
        if (source == this) return true;
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::DataEvent(TDataEvent event, const TDataEventInfo& info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    // A disabled source is dsInactive as well, so its links and handlers hear of state changes
    // only.
    if (state_ == dsInactive) return;
    NotifyDataLinks(event, info);
    switch (event) {
        case deFieldChange:
            if (OnDataChange) OnDataChange(this, info.Field);
            break;
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange) OnDataChange(this, nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(this);
            break;
        default:
            break;
    }
}

void TDataSource::UpdateState() {
    SetState(enabled_ && dataSet_ != nullptr ? dataSet_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState state) {
    if (state == state_) return;
    // Stored before the links are told, because they read State() to work out their own flags.
    state_ = state;
    NotifyDataLinks(deUpdateState, {});
    if (OnStateChange) OnStateChange(this);
}

void TDataSource::NotifyDataLinks(TDataEvent event, const TDataEventInfo& info) {
    // Links that show one record first, so that a grid moving the active record comes last;
    // a handler may remove links, and those gone by then are not told.
    const std::vector<TDataLink*> links = dataLinks_;
    // Links with buffer counts 5, 1 and 1 are told in the order second, third, first.
    for (bool single : {true, false}) {
        for (TDataLink* link : links) {
            if ((link->BufferCount() == 1) != single) continue;
            if (std::find(dataLinks_.begin(), dataLinks_.end(), link) == dataLinks_.end()) continue;
            link->DataEvent(event, info);
        }
    }
}

void TDataSource::AddDataLink(TDataLink* link) {
    dataLinks_.push_back(link);
    link->dataSource_ = this;
    // The dataset adjusts its buffer before the link becomes active, as SetActive fits the link's
    // window to that buffer.
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    // Cleared first, so that UpdateState finds no source and makes the link inactive. The dataset
    // is asked to adjust its buffer once the link has left dataLinks_.
    link->dataSource_ = nullptr;
    dataLinks_.erase(std::remove(dataLinks_.begin(), dataLinks_.end(), link), dataLinks_.end());
    link->UpdateState();
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

}  // namespace koralind::platform::db
