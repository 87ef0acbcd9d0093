/*
 * Keeps a link's active and editing flags, and its window of rows, in step with the dataset behind
 * its source. State changes arrive as deUpdateState and pass through UpdateState, SetActive and
 * SetEditing; other events reach the virtual operations only while the link is active.
 * firstRecord_ is the offset between the link's rows and the dataset's buffer, and UpdateRange
 * moves it to keep the active record in view. SetActiveRecord writes the dataset's own
 * activeRecord_, which the links of that dataset share.
 */
#include "platform/db/data_link.h"

#include <algorithm>
#include <stdexcept>

#include "platform/db/data_source.h"

namespace koralind::platform::db {

TDataLink::~TDataLink() {
    // Inactive first, so that leaving the source calls no derived operation.
    active_ = false;
    editing_ = false;
    dataSourceFixed_ = false;
    SetDataSource(nullptr);
}

const TClassInfo& TDataLink::StaticClassInfo() {
    static const TClassInfo info("TDataLink", &TPersistent::StaticClassInfo(), {});
    return info;
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSourceFixed_) DatabaseError(SDataSourceChange);
    // RemoveDataLink and AddDataLink write dataSource_, so it is not assigned here. Leaving the
    // old source makes the link inactive before it joins the new one.
    if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
    if (source != nullptr) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    UpdateState();
}

void TDataLink::SetBufferCount(std::size_t count) {
    if (count == 0) count = 1;
    if (count == bufferCount_) return;
    bufferCount_ = count;
    if (!active_) return;
    // The window is fitted to the new count at once, and again after the dataset has been asked to
    // adjust its buffer, because UpdateRange depends on the dataset's buffer size as well.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
}

std::size_t TDataLink::ActiveRecord() const {
    if (!active_ || dataSource_->State() == dsSetKey) return 0;
    // With activeRecord_ 7 and firstRecord_ 5 the row is 2. The unsigned subtraction relies on
    // UpdateRange having left firstRecord_ at or below activeRecord_.
    return DataSet()->activeRecord_ - static_cast<std::size_t>(firstRecord_);
}

void TDataLink::SetActiveRecord(std::size_t row) {
    if (!active_ || dataSource_->State() == dsSetKey) return;
    TDataSet* dataSet = DataSet();
    const std::size_t index = row + static_cast<std::size_t>(firstRecord_);
    // The floor of 1 lets row 0 pass while the dataset holds no records.
    if (row >= bufferCount_ || index >= std::max<std::size_t>(dataSet->recordCount_, 1)) {
        throw std::out_of_range("Record index out of range");
    }
    dataSet->activeRecord_ = index;
}

std::size_t TDataLink::RecordCount() const {
    if (!active_) return 0;
    if (dataSource_->State() == dsSetKey) return 1;
    const std::size_t records = DataSet()->recordCount_;
    const auto first = static_cast<std::size_t>(firstRecord_);
    return records > first ? std::min(bufferCount_, records - first) : 0;
}

bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_ != nullptr) dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord() {
    // While this is set, DataEvent drops field and record changes, so what UpdateData writes is
    // not reported back to the link. It is cleared on failure too, or later changes would go
    // unheard.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, const TDataEventInfo& info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_) return;
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            if (!updating_) RecordChanged(info.Field);
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            std::ptrdiff_t scrolled = 0;
            if (dataSource_->State() != dsSetKey) {
                // The rows keep their records through the dataset's buffer shift; then the window
                // moves as far as it must to keep the active record in view.
                const std::ptrdiff_t shifted =
                    firstRecord_ + (event == deDataSetScroll ? info.Distance : 0);
                // With the active record at index 0, a Distance of -1 takes firstRecord_ from 0 to
                // -1; UpdateRange lifts it back to 0 and scrolled becomes 1. When the shift alone
                // keeps the active record in view, scrolled is 0.
                firstRecord_ = shifted;
                UpdateRange();
                scrolled = firstRecord_ - shifted;
            }
            if (event == deDataSetChange) {
                DataSetChanged();
            } else if (event == deDataSetScroll) {
                DataSetScrolled(scrolled);
            } else {
                LayoutChanged();
            }
            break;
        }
        case deUpdateRecord:
            UpdateRecord();
            break;
        case deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case deFocusControl:
            FocusControl(info.Field);
            break;
        default:
            break;
    }
}

void TDataLink::UpdateState() {
    SetActive(dataSource_ != nullptr && dataSource_->State() != dsInactive);
    const TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : dsInactive;
    // SetActive has already run, so a link that opens or closes hears ActiveChanged before
    // EditingChanged.
    SetEditing(active_ && !readOnly_ &&
               (state == dsEdit || state == dsInsert || state == dsSetKey));
}

void TDataLink::SetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active) {
        UpdateRange();
    } else {
        firstRecord_ = 0;
    }
    ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
    if (editing == editing_) return;
    editing_ = editing;
    EditingChanged();
}

void TDataLink::UpdateRange() {
    const TDataSet* dataSet = DataSet();
    const auto active = static_cast<std::ptrdiff_t>(dataSet->activeRecord_);
    const auto count = static_cast<std::ptrdiff_t>(bufferCount_);
    // With activeRecord_ 7, a count of 3 and a dataset buffer of 10, lowest is 5 and highest is 7,
    // so a firstRecord_ of 2 becomes 5.
    const std::ptrdiff_t lowest = std::max<std::ptrdiff_t>(0, active - count + 1);
    std::ptrdiff_t highest =
        std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(dataSet->bufferCount_) - count);
    highest = std::min(highest, active);
    // lowest exceeds highest when the buffer is too short for the active index: active 5, count 3
    // and buffer 5 give 3 and 2. std::clamp needs ordered bounds, hence the inner min.
    firstRecord_ = std::clamp(firstRecord_, std::min(lowest, highest), highest);
}

}  // namespace koralind::platform::db
