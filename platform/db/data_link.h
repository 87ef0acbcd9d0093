#pragma once

#include <cstddef>

#include "platform/db/dataset.h"
#include "platform/persistent.h"

namespace koralind::platform::db {

class TDataSource;
class TField;

// What a data-aware control sees of a dataset through a data source: whether it is active and
// editing, and a window of BufferCount records within the dataset's buffer window (a grid shows
// several, an edit box one). Derived links react through the virtual operations.
class TDataLink : public TPersistent {
public:
    TDataLink() = default;
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TDataSource* DataSource() const { return dataSource_; }
    // Raises "DataSource cannot be changed" while DataSourceFixed.
    void SetDataSource(TDataSource* source);
    bool DataSourceFixed() const { return dataSourceFixed_; }
    void SetDataSourceFixed(bool fixed) { dataSourceFixed_ = fixed; }
    TDataSet* DataSet() const;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // The source's dataset is open.
    bool Active() const { return active_; }
    // Active, the dataset in dsEdit, dsInsert or dsSetKey, and the link not read-only.
    bool Editing() const { return editing_; }
    std::size_t BufferCount() const { return bufferCount_; }
    void SetBufferCount(std::size_t count);
    // The link's row of the active record (0 in dsSetKey); setting it makes another record of
    // the window active, to read its fields.
    std::size_t ActiveRecord() const;
    void SetActiveRecord(std::size_t row);
    // Rows of the link's window that hold records.
    std::size_t RecordCount() const;
    // Asks the data source to edit; whether the link is editing then.
    bool Edit();
    // Writes the control's pending edit (UpdateData), not reporting it back as a change.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // The link's window moved by distance rows (positive towards the end).
    virtual void DataSetScrolled(std::ptrdiff_t) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField*) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    // The record changed; field is the one changed, or none for the whole record.
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    friend class TDataSet;

    void DataEvent(TDataEvent event, const TDataEventInfo& info);
    void UpdateState();
    void SetActive(bool active);
    void SetEditing(bool editing);
    // Keeps the dataset's active record inside the link's window.
    void UpdateRange();

    TDataSource* dataSource_ = nullptr;
    bool dataSourceFixed_ = false;
    bool readOnly_ = false;
    bool active_ = false;
    bool editing_ = false;
    bool updating_ = false;
    std::size_t bufferCount_ = 1;
    // The dataset's buffer index of the link's first row; negative only while it is adjusted.
    std::ptrdiff_t firstRecord_ = 0;
};

}  // namespace koralind::platform::db
