#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/db/database_error.h"
#include "platform/db/db_types.h"
#include "platform/db/field_defs.h"
#include "platform/db/fields.h"
#include "platform/stream.h"
#include "platform/variant.h"

namespace koralind::platform::db {

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet* dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

// What a data event is about: the field of deFieldChange and deFocusControl (none for
// deRecordChange: the whole record), the distance the buffers moved for deDataSetScroll
// (negative when the window moved towards the end).
struct TDataEventInfo {
    TField* Field = nullptr;
    std::ptrdiff_t Distance = 0;
};

// The platform's dataset: the state machine, the window of record buffers, the fields and the
// events that data sources, data links and data-aware controls rely on. A dataset class (the
// engine's table and query) supplies the cursor: record buffers of its own layout, moves of the
// cursor, reading and writing field values, posting and deleting (the pure virtual Internal...
// operations and GetRecord).
//
// States and what holds in each:
//   dsInactive   no cursor, no buffers; structure (fields, definitions) may change.
//   dsBrowse     the cursor is open; Buffers(0 .. RecordCountInBuffers - 1) hold consecutive
//                records in cursor order, ActiveRecord is one of them (0 when empty).
//   dsEdit       the active buffer is the record being changed; InternalEdit has run.
//   dsInsert     the active buffer is a new record (bookmark flag bfInserted, or bfEOF after
//                Append, bfBOF in an empty dataset) not yet in the table.
//   dsSetKey     field writes go to a key buffer of the dataset class (tables).
// The temporary states (dsCalcFields, dsFilter, dsNewValue, dsOldValue, dsCurValue,
// dsInternalCalc) are entered only inside one operation (SetTempState, RestoreState) to direct
// field access to another buffer, and send no events.
// Transitions: Open (dsInactive -> dsBrowse), Close (-> dsInactive), Edit, Insert, Append
// (dsBrowse -> dsEdit / dsInsert), Post and Cancel (-> dsBrowse); the dataset class enters and
// leaves dsSetKey.
//
// The buffer window: BufferCount buffers (the most any linked data link asks for, at least 1)
// plus one spare, the temporary buffer, at index RecordCountInBuffers. The cursor stands on the
// record of buffer CurrentRecord, or nowhere known (CursorPosChanged); UpdateCursorPos brings
// it back to the active record before the cursor is used.
//
// Destruction: a dataset class closes the dataset in its own destructor (after Destroying),
// while its overrides still exist.
class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Opening and closing.
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
    void SetActive(bool active);
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }
    bool CanModify() const { return GetCanModify(); }
    // Raise "Cannot perform this operation on a closed dataset" / "... on an open dataset".
    void CheckActive() const;
    void CheckInactive() const;

    // Navigation. Next at the end and Prior at the start do not move; Eof and Bof tell.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // The number of records actually moved, negative backwards.
    std::int32_t MoveBy(std::int32_t distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return activeRecord_ >= recordCount_; }
    void Refresh();
    // Rebuilds the window around the cursor's record. rmExact: the record must exist ("Record
    // not found" otherwise); without it the next or the prior record stands in. rmCenter: the
    // record goes to the middle of the window, else to the active record's row.
    void Resync(TResyncMode mode);
    // The cursor moved on its own; it is no longer on any buffer's record.
    void CursorPosChanged() { currentRecord_ = kNoRecord; }
    // Brings the cursor to the active record.
    void UpdateCursorPos();
    std::int32_t RecNo() const { return GetRecNo(); }
    // Moves by the difference to RecNo; a dataset that cannot number its records stays.
    virtual void SetRecNo(std::int32_t recNo);
    std::int32_t RecordCount() const { return GetRecordCount(); }
    virtual bool IsSequenced() const { return true; }

    // Bookmarks: the bytes that find a record again; empty when the active record has none.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }
    bool BookmarkAvailable() const;
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // -1, 0 or 1; an empty bookmark sorts after every other. Bookmarks compare here as byte
    // strings; dataset classes whose bookmarks sort otherwise override.
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // Editing. Edit on an empty dataset inserts. Post outside the edit states raises "Dataset not
    // in edit or insert mode"; Cancel outside them does nothing.
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // A new record with the values given (in field order; Empty leaves a field as initialised,
    // Null clears it), posted at once.
    void InsertRecord(std::span<const Variant> values);
    void AppendRecord(std::span<const Variant> values);
    void SetFields(std::span<const Variant> values);
    // Leaves the edit or key state: posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Asks data-aware controls to write their pending edits.
    void UpdateRecord();
    void ClearFields();

    // Fields.
    TFields& Fields() { return fields_; }
    const TFields& Fields() const { return fields_; }
    std::size_t FieldCount() const { return fields_.Count(); }
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    TField* FindField(std::string_view name) const { return fields_.FindField(name); }
    // Raises "Field '%s' not found".
    TField& FieldByName(std::string_view name) const;
    TField* FieldByNumber(std::int32_t fieldNo) const { return fields_.FieldByNumber(fieldNo); }
    // The fields named in names, separated by ";" (blanks around a name are ignored); raises
    // "Field '%s' not found" for a name the dataset does not have.
    void GetFieldList(std::vector<TField*>& list, std::string_view names) const;
    void GetFieldNames(std::vector<std::string>& names);
    // One name: the field's value; several (";"): a Variant array of their values.
    Variant FieldValues(std::string_view names) const;
    void SetFieldValues(std::string_view names, const Variant& values);
    // True while the dataset made its fields from the definitions at open.
    bool DefaultFields() const { return defaultFields_; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
    // Re-reads the active record into buffer; false when there is none.
    virtual bool GetCurrentRecord(TRecordBuffer buffer);

    // Searching. Locate moves to the first record whose key fields hold the values (one field:
    // the value itself; several: a Variant array), Lookup gives the result fields' values of it
    // without moving. Texts compare exactly unless loCaseInsensitive; loPartialKey lets a text
    // field match when it begins with the key. Null matches a null field.
    virtual bool Locate(std::string_view keyFields, const Variant& keyValues,
                        TLocateOptions options);
    virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                           std::string_view resultFields);
    // Search for records that pass the filters, also while Filtered is false.
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return found_; }

    // Filters. The dataset class evaluates Filter; OnFilterRecord is asked for each record in
    // dsFilter (RecordPassesFilter).
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& text) { SetFilterText(text); }
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions options);
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent handler);

    // Data sources and controls. While controls are disabled no event reaches the data
    // sources; enabling them again sends the state change and one dataset (or layout) change.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }
    // Controls disabled while the dataset was open: enabling them tells every link of the
    // record, if the dataset is still open then.
    bool LinksHearOfRecordWhenEnabled() const { return disableCount_ != 0 && disableState_ != dsInactive; }
    virtual void DataEvent(TDataEvent event, const TDataEventInfo& info = {});
    // The data source of a master this dataset depends on (none here).
    virtual TDataSource* DataSource() const { return nullptr; }
    // Whether source leads, through masters, to this dataset.
    bool IsLinkedTo(const TDataSource* source) const;

    // BLOBs. The field must be a BLOB field of this dataset.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) = 0;
    virtual void CloseBlob(TField&) {}
    // Copies the text (no character conversion) and gives its length.
    virtual std::size_t Translate(const char* source, char* destination, bool toOem);

    // Field values, used by TField. GetFieldData reads the stored form from the buffer of the
    // current state (false when null or when the state has no buffer; a null destination only
    // tests). SetFieldData writes it, checks the state and signals deFieldChange. The Converted
    // forms take dates as TDateTime and BCD values as currency (DataConvert).
    virtual bool GetFieldData(const TField& field, void* buffer) = 0;
    virtual void SetFieldData(TField& field, const void* buffer) = 0;
    bool GetFieldDataConverted(const TField& field, void* buffer);
    void SetFieldDataConverted(TField& field, const void* buffer);
    virtual void DataConvert(const TField& field, const void* source, void* destination,
                             bool toNative);
    // Types whose converted form differs from the stored one.
    static bool IsConvertedType(TFieldType type);
    // A data field's value as seen in another state (dsOldValue, dsNewValue, dsCurValue);
    // Null for calculated and lookup fields.
    virtual Variant GetStateFieldValue(TDataSetState state, const TField& field);
    virtual void SetStateFieldValue(TDataSetState state, TField& field, const Variant& value);
    virtual bool GetIsIndexField(const TField& field) const;
    // The definitions are read again when next needed (after dePropertyChange).
    virtual void InitFieldDefs();
    // Brings a dataset's index definitions up to date (datasets with indexes).
    virtual void UpdateIndexDefs() {}
    // Field or index definitions were edited.
    virtual void DefChanged(TObject*) {}

    TDataSetNotifyEvent BeforeOpen;
    TDataSetNotifyEvent AfterOpen;
    TDataSetNotifyEvent BeforeClose;
    TDataSetNotifyEvent AfterClose;
    TDataSetNotifyEvent BeforeInsert;
    TDataSetNotifyEvent AfterInsert;
    TDataSetNotifyEvent BeforeEdit;
    TDataSetNotifyEvent AfterEdit;
    TDataSetNotifyEvent BeforePost;
    TDataSetNotifyEvent AfterPost;
    TDataSetNotifyEvent BeforeCancel;
    TDataSetNotifyEvent AfterCancel;
    TDataSetNotifyEvent BeforeDelete;
    TDataSetNotifyEvent AfterDelete;
    TDataSetNotifyEvent BeforeScroll;
    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent BeforeRefresh;
    TDataSetNotifyEvent AfterRefresh;
    TDataSetNotifyEvent OnCalcFields;
    TDataSetErrorEvent OnDeleteError;
    TDataSetErrorEvent OnEditError;
    TDataSetNotifyEvent OnNewRecord;
    TDataSetErrorEvent OnPostError;

protected:
    // The state and Modified flag that a temporary state replaced.
    struct TSavedState {
        TDataSetState State;
        bool Modified;
    };
    // Enters a temporary state for the length of one operation: no events reach the data
    // sources, Modified starts false. RestoreState puts back state and flag.
    TSavedState SetTempState(TDataSetState state);
    void RestoreState(const TSavedState& saved);
    class TTempState {
    public:
        TTempState(TDataSet& dataSet, TDataSetState state)
            : dataSet_(dataSet), saved_(dataSet.SetTempState(state)) {}
        ~TTempState() { dataSet_.RestoreState(saved_); }
        TTempState(const TTempState&) = delete;
        TTempState& operator=(const TTempState&) = delete;

    private:
        TDataSet& dataSet_;
        TSavedState saved_;
    };

    // The record contract of a dataset class.
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    // Fills buffer with the cursor's current, next or prior record and moves the cursor there
    // (grBOF, grEOF at the ends). With doCheck a failure raises; without it gives grError. The
    // record's bookmark, bookmark flag bfCurrent and calculated fields go into the buffer.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual std::size_t GetRecordSize() const = 0;
    virtual bool IsCursorOpen() const = 0;
    // Opens the cursor before the first record, reads the field definitions and makes and binds
    // the fields (CreateFields when DefaultFields, BindFields).
    virtual void InternalOpen() = 0;
    // Closes the cursor, unbinds the fields and destroys default fields; may run after a failed
    // open.
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() = 0;
    // The cursor before the first and after the last record.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Field defaults of a new record.
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    // Writes the active buffer: changes the current record in dsEdit, adds it in dsInsert; the
    // cursor stays on the record written.
    virtual void InternalPost() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalGotoBookmark(const std::uint8_t* bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalEdit() {}
    // Runs in dsEdit and dsInsert before the record is dropped.
    virtual void InternalCancel() {}
    virtual void InternalInsert() {}
    virtual void InternalRefresh() {}
    // Hands the exception being handled to the application's handler.
    virtual void InternalHandleException();
    virtual void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) const = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;

    // A new record: InternalInitRecord, ClearCalcFields, bookmark flag bfInserted.
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void ClearCalcFields(TRecordBuffer buffer);
    // Computes the calculated and lookup fields of buffer in dsCalcFields.
    virtual void GetCalcFields(TRecordBuffer buffer);
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual void DoOnCalcFields();
    virtual void DoOnNewRecord();
    void DoBeforeScroll();
    void DoAfterScroll();
    virtual bool GetCanModify() const { return true; }
    virtual std::int32_t GetRecNo() const { return -1; }
    virtual std::int32_t GetRecordCount() const { return -1; }
    // Moves to the next or prior record that passes the filters (Filtered or not); restart
    // starts from the first or the last record. Here only OnFilterRecord is consulted: dataset
    // classes that evaluate Filter override.
    virtual bool FindRecord(bool restart, bool goForward);
    virtual void SetFilterText(const std::string& text) { filterText_ = text; }
    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    void Loaded() override;

    // The buffer field access uses in the current state: the active buffer in dsBrowse (none
    // when empty), dsEdit, dsInsert and dsNewValue; CalcBuffer in dsCalcFields; FilterBuffer in
    // dsFilter; none otherwise. Dataset classes add their key and old-value buffers.
    virtual TRecordBuffer CurrentStateBuffer() const;
    // OnFilterRecord's verdict on the record in buffer, asked in dsFilter. An exception from the
    // handler goes to InternalHandleException; Accept keeps the value the handler left.
    bool RecordPassesFilter(TRecordBuffer buffer);

    // The buffer window.
    std::size_t BufferCount() const { return bufferCount_; }
    std::size_t RecordCountInBuffers() const { return recordCount_; }
    std::size_t ActiveRecord() const { return activeRecord_; }
    TRecordBuffer ActiveBuffer() const { return buffers_.at(activeRecord_); }
    TRecordBuffer TempBuffer() const { return buffers_.at(recordCount_); }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    TRecordBuffer FilterBuffer() const { return filterBuffer_; }
    void SetFilterBuffer(TRecordBuffer buffer) { filterBuffer_ = buffer; }
    TRecordBuffer Buffers(std::size_t index) const { return buffers_.at(index); }
    // Allocates or frees buffers until the list holds size; the window's counts are left as
    // they are, so a caller that shrinks the list rebuilds the window (Resync) once it has grown
    // it back to BufferCount + 1.
    void SetBufListSize(std::size_t size);
    std::size_t BookmarkSize() const { return bookmarkSize_; }
    void SetBookmarkSize(std::size_t size) { bookmarkSize_ = size; }
    // Bytes of the calculated-field area: per calculated or lookup field, at its Offset, a
    // presence byte and DataSize bytes of value.
    std::size_t CalcFieldsSize() const { return calcFieldsSize_; }
    // Read and write a calculated field in an area laid out as above.
    bool GetCalcFieldData(const std::uint8_t* calcArea, const TField& field, void* buffer) const;
    void SetCalcFieldData(std::uint8_t* calcArea, const TField& field, const void* buffer) const;

    // Fields and definitions.
    void CreateFields();
    void DestroyFields();
    // Gives data fields their numbers from the definitions ("Field '%s' not found" for a
    // persistent field without one, a type or size mismatch for one that does not fit) and
    // calculated and lookup fields their place in the calculated-field area.
    void BindFields(bool binding);

    void SetState(TDataSetState state);
    void SetModified(bool modified) { modified_ = modified; }
    void SetFound(bool found) { found_ = found; }
    // Raises "Cannot modify a read-only dataset".
    void CheckCanModify() const;
    // Runs operation on the active record; an EDatabaseError goes to errorEvent, whose action
    // decides: daFail passes it on, daAbort aborts silently, daRetry runs the operation again.
    void CheckOperation(const std::function<void()>& operation,
                        const TDataSetErrorEvent& errorEvent);
    void FreeFieldBuffers();

private:
    friend class TDataSource;
    friend class TDataLink;

    static constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);

    void DoInternalOpen();
    void SetBufferCount(std::size_t count);
    void UpdateBufferCount();
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void AdjustLinksFirstRecord(std::ptrdiff_t delta);
    void ClearBuffers();
    void ActivateBuffers();
    bool GetNextRecord();
    bool GetPriorRecord();
    std::size_t GetNextRecords();
    std::size_t GetPriorRecords();
    void MoveBuffer(std::size_t from, std::size_t to);
    void SetCurrentRecord(std::size_t index);
    void BeginInsertAppend();
    void EndInsertAppend();
    void AddRecord(std::span<const Variant> values, bool append);
    bool LocateRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
    bool MatchesKey(const std::vector<TField*>& fields, const Variant& keyValues,
                    TLocateOptions options) const;
    void NotifyDataSources(TDataEvent event, const TDataEventInfo& info);
    void CheckBufferWindow() const;

    TDataSetState state_ = dsInactive;
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool found_ = false;
    bool internalOpenComplete_ = false;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool streamedActive_ = false;

    std::vector<TRecordBuffer> buffers_;
    std::size_t bufferCount_ = 0;
    std::size_t recordCount_ = 0;
    std::size_t activeRecord_ = 0;
    std::size_t currentRecord_ = kNoRecord;
    std::size_t bookmarkSize_ = 0;
    std::size_t calcFieldsSize_ = 0;
    TRecordBuffer calcBuffer_ = nullptr;
    TRecordBuffer filterBuffer_ = nullptr;

    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_;
    TFilterRecordEvent onFilterRecord_;

    int disableCount_ = 0;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    std::vector<TDataSource*> dataSources_;

    TFields fields_;
    TFieldDefs fieldDefs_;
};

}  // namespace koralind::platform::db
