#pragma once

#include <functional>
#include <vector>

#include "platform/component.h"
#include "platform/db/dataset.h"

namespace koralind::platform::db {

class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

// The connection between one dataset and the data links of data-aware controls. It follows the
// dataset's state (dsInactive while disabled or without a dataset) and passes every data event
// on to its links, single-record links first. A dataset being destroyed lets go of its sources,
// and a source being destroyed of its dataset and links.
class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TDataSet* DataSet() const { return dataSet_; }
    // Raises "Circular datalinks are not allowed" when dataSet depends, through its masters, on
    // this source.
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Whether Edit (asked by a control when the user types) puts a browsing dataset into
    // dsEdit.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    TDataSetState State() const { return state_; }
    void Edit();
    // Whether dataSet depends, through its masters, on this source.
    bool IsLinkedTo(const TDataSet* dataSet) const;
    std::size_t DataLinkCount() const { return dataLinks_.size(); }

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent event, const TDataEventInfo& info);
    void UpdateState();
    void SetState(TDataSetState state);
    void NotifyDataLinks(TDataEvent event, const TDataEventInfo& info);
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink*> dataLinks_;
};

}  // namespace koralind::platform::db
