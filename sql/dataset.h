#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dataset.h"

namespace koralind::engine {
class TDataCursor;
class TFilter;
}  // namespace koralind::engine

namespace koralind::sql {

// The dataset contract over one engine table cursor, the dataset's Handle: every record read,
// written, located or counted goes through the cursor; the dataset keeps only its buffers, the
// current index's key information and its filters.
//
// Record buffer (one per buffer of the platform's window, taken zero-filled from the engine
// heap):
//   offset                         size              meaning
//   0                              record size       the engine record as the cursor reads it
//   record size                    CalcFieldsSize()  per calculated or lookup field, at its Offset:
//                                                    a presence byte and DataSize value bytes
//   info position (= the two sums) 8                 TRecInfo: RecordNumber int32 (-1 while
//                                                    inserted), BookmarkFlag one byte, 3 unused
//   info position + 8              bookmark size     the cursor's bookmark of the record: 4 bytes
//                                                    in physical order, else the key, then the
//                                                    tag of the order it belongs to
// The bookmark size follows the current index, so switching the index reallocates every buffer.
//
// States beyond the platform's: the cursor exists exactly while IsCursorOpen(); key buffers and
// the old-value buffer live from InternalOpen to InternalClose.
class TOSTRELDataSet : public platform::db::TDataSet {
public:
    static constexpr std::size_t kRecInfoSize = 8;
    static constexpr int kMaxKeyFields = 16;
    // Key buffers: the lookup key, the range start and end being entered, the range start and
    // end now applied, and the saved copy of the key buffer being edited.
    enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
    static constexpr std::size_t kKeyBufferCount = 6;

    explicit TOSTRELDataSet(platform::TComponent* owner);
    ~TOSTRELDataSet() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // A new open cursor, or none (this class makes none; the table and the query do). The
    // dataset owns it from then on, unless it fills a query's result table.
    virtual engine::TDataCursor* CreateHandle() { return nullptr; }
    // Closes and frees the cursor, unless it fills a query's result table: such a cursor belongs
    // to its statement and is only forgotten.
    virtual void DestroyHandle();
    virtual void DestroyLookupCursor() {}
    // A cursor whose current index starts with the key fields; none on this class.
    virtual engine::TDataCursor* GetLookupCursor(std::string_view keyFields, bool caseInsensitive);
    virtual void PrepareCursor() {}

    engine::TDataCursor* Handle() const { return handle_; }
    // The current index's key length; 0 without index information.
    int KeySize() const { return keySize_; }
    // The cursor's flag (false without a cursor); writing needs the dataset open.
    bool SuppressAutoIncValues() const;
    void SetSuppressAutoIncValues(bool value);
    bool AutoDisplayLabels() const { return autoDisplayLabels_; }
    void SetAutoDisplayLabels(bool value);
    bool CopyOnAppend() const { return copyOnAppend_; }
    void SetCopyOnAppend(bool value) { copyOnAppend_ = value; }

    // The cursor's level for its filters: 0 none, 1 partial, 2 full; the dataset must be open.
    std::uint8_t FilterOptimizeLevel() const;
    void SetFiltered(bool filtered) override;
    void SetFilterOptions(platform::db::TFilterOptions options) override;
    void SetOnFilterRecord(platform::db::TFilterRecordEvent handler) override;

    // Writes the table's buffered changes (when the cursor has it alone and outside a
    // transaction) and has the operating system flush its files.
    void FlushBuffers();
    // Re-reads the current index's information; returns KeySize.
    int GetIndexInfo();
    // Descriptions of the table's fields become their display labels (with AutoDisplayLabels).
    void SetFieldDisplayLabels();

    // The dataset contract.
    bool GetFieldData(const platform::db::TField& field, void* buffer) override;
    void SetFieldData(platform::db::TField& field, const void* buffer) override;
    void DataConvert(const platform::db::TField& field, const void* source, void* destination,
                     bool toNative) override;
    void SetStateFieldValue(platform::db::TDataSetState state, platform::db::TField& field,
                            const platform::Variant& value) override;
    bool GetIsIndexField(const platform::db::TField& field) const override;
    bool GetCurrentRecord(platform::db::TRecordBuffer buffer) override;
    bool BookmarkValid(const platform::db::TBookmark& bookmark) override;
    int CompareBookmarks(const platform::db::TBookmark& a,
                         const platform::db::TBookmark& b) override;
    bool IsSequenced() const override { return !Filtered(); }
    // In dsSetKey they leave the key state: Post keeps the key values entered, Cancel restores
    // the key buffer as it was.
    void Post() override;
    void Cancel() override;
    void SetRecNo(std::int32_t recNo) override;
    bool Locate(std::string_view keyFields, const platform::Variant& keyValues,
                platform::db::TLocateOptions options) override;
    platform::Variant Lookup(std::string_view keyFields, const platform::Variant& keyValues,
                             std::string_view resultFields) override;
    std::unique_ptr<platform::TStream> CreateBlobStream(
        platform::db::TField& field, platform::db::TBlobStreamMode mode) override;
    // Closes the field's BLOB that the cursor has open in the active record, if any.
    void CloseBlob(platform::db::TField& field) override;
    std::size_t Translate(const char* source, char* destination, bool toOem) override;

protected:
    // The record's place in the current order and its bookmark flag.
    struct TRecInfo {
        std::int32_t RecordNumber = 0;
        platform::db::TBookmarkFlag BookmarkFlag = platform::db::bfCurrent;
    };
    // A key buffer: whether keys were entered, how many leading index fields the key uses, and
    // a record holding the key values.
    struct TKeyBuffer {
        bool Modified = false;
        std::int32_t FieldCount = 0;
        std::vector<std::uint8_t> Record;
    };

    // Index information of the cursor's current index.
    bool CaseInsensitiveIndex() const { return caseInsensitive_; }
    std::int32_t IndexFieldCount() const { return indexFieldCount_; }
    std::uint16_t IndexFieldNo(int position) const { return indexFields_.at(position); }
    std::size_t EngineRecordSize() const { return recordSize_; }
    TKeyBuffer& KeyBuffer(TKeyIndex index) { return keyBuffers_.at(index); }
    // The key buffer dsSetKey writes into; the lookup key until the table chooses another.
    TKeyBuffer* CurrentKeyBuffer() const { return keyBuffer_; }
    // Makes that key buffer the one dsSetKey writes into (for a temporary dsSetKey).
    void SetCurrentKeyBuffer(TKeyIndex index) { keyBuffer_ = &KeyBuffer(index); }
    // Enters dsSetKey with that key buffer current, saved first so that Cancel can restore it;
    // clear empties it.
    void EnterKeyState(TKeyIndex index, bool clear);
    // Leaves dsSetKey: commit keeps the values entered, otherwise the saved copy returns.
    void LeaveKeyState(bool commit);
    // Whether the cursor fills a query's result table.
    bool IsResultCursor() const;
    // Selects another index of the cursor (the empty name: the primary order) and lays the
    // buffers out for its bookmarks; a failure leaves the dataset closed.
    void ChangeIndex(std::string_view indexName);
    TRecInfo RecInfo(platform::db::TRecordBuffer buffer) const;
    // Rebuilds FieldDefs from the field descriptors of an open cursor, the dataset's own or
    // another on the same table.
    void BuildFieldDefs(engine::TDataCursor& cursor);

    // TDataSet
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;
    platform::db::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(platform::db::TRecordBuffer& buffer) override;
    platform::db::TGetResult GetRecord(platform::db::TRecordBuffer buffer,
                                       platform::db::TGetMode mode, bool doCheck) override;
    std::size_t GetRecordSize() const override { return recordSize_; }
    bool IsCursorOpen() const override { return handle_ != nullptr; }
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInitRecord(platform::db::TRecordBuffer buffer) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalAddRecord(platform::db::TRecordBuffer buffer, bool append) override;
    void InternalGotoBookmark(const std::uint8_t* bookmark) override;
    void InternalSetToRecord(platform::db::TRecordBuffer buffer) override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalRefresh() override;
    void GetBookmarkData(platform::db::TRecordBuffer buffer, std::uint8_t* data) const override;
    void SetBookmarkData(platform::db::TRecordBuffer buffer, const std::uint8_t* data) override;
    platform::db::TBookmarkFlag GetBookmarkFlag(platform::db::TRecordBuffer buffer) const override;
    void SetBookmarkFlag(platform::db::TRecordBuffer buffer,
                         platform::db::TBookmarkFlag flag) override;
    void InitRecord(platform::db::TRecordBuffer buffer) override;
    void ClearCalcFields(platform::db::TRecordBuffer buffer) override;
    void DoOnNewRecord() override;
    bool GetCanModify() const override { return canModify_; }
    std::int32_t GetRecNo() const override;
    std::int32_t GetRecordCount() const override;
    platform::db::TRecordBuffer CurrentStateBuffer() const override;
    bool FindRecord(bool restart, bool goForward) override;
    void SetFilterText(const std::string& text) override;

private:
    friend class TOSTRELBlobStream;

    static bool FilterRecordCallback(void* context, const std::uint8_t* record,
                                     std::int32_t recordNumber);
    engine::TFilter* MakeExpressionFilter(const std::string& text,
                                          platform::db::TFilterOptions options);
    engine::TFilter* MakeCallbackFilter();
    void ActivateFilters();
    void DeactivateFilters();
    void OpenFilters();
    void ForgetFilters();
    // Drops the filter in current, puts replacement (or none) in its place, active while
    // Filtered.
    void ReplaceFilter(engine::TFilter*& current, engine::TFilter* replacement);
    void SetFilterData(const std::string& text, platform::db::TFilterOptions options);

    void ComputeBufferLayout();
    void AllocateKeyBuffers();
    void FreeKeyBuffers();
    void ResetIndexInfo();
    engine::TDataCursor& Cursor() const;
    // The engine's record of a field, read or written through the cursor's descriptors.
    bool ReadField(const platform::db::TField& field, const std::uint8_t* record,
                   void* destination) const;
    void WriteField(const platform::db::TField& field, std::uint8_t* record, const void* source);
    void CheckFieldWritable(const platform::db::TField& field) const;
    bool FindByKeyValues(std::string_view keyFields, const platform::Variant& keyValues,
                         platform::db::TLocateOptions options, bool synchronise);
    engine::TDataCursor* ChooseLookupCursor(const std::vector<platform::db::TField*>& fields,
                                            std::string_view keyFields, bool caseInsensitive);
    bool FindByFilter(const std::vector<platform::db::TField*>& fields,
                      const platform::Variant& keyValues, platform::db::TLocateOptions options);
    bool FindWithCursor(engine::TDataCursor& cursor,
                        const std::vector<platform::db::TField*>& fields,
                        const platform::Variant& keyValues, platform::db::TLocateOptions options);

    engine::TDataCursor* handle_ = nullptr;

    bool canModify_ = false;
    bool caseInsensitive_ = false;
    std::int32_t indexFieldCount_ = 0;
    std::array<std::uint16_t, kMaxKeyFields> indexFields_{};
    int keySize_ = 0;

    std::size_t recordSize_ = 0;
    std::size_t recInfoOffset_ = 0;
    std::size_t bookmarkOffset_ = 0;
    std::size_t recordBufferSize_ = 0;

    std::array<TKeyBuffer, kKeyBufferCount> keyBuffers_;
    TKeyBuffer* keyBuffer_ = nullptr;
    std::vector<std::uint8_t> oldValueBuffer_;

    // Owned by the cursor, which drops them when it closes.
    engine::TFilter* expressionFilter_ = nullptr;
    engine::TFilter* callbackFilter_ = nullptr;
    // The record the OnFilterRecord handler sees.
    std::vector<std::uint8_t> filterRecord_;

    bool autoDisplayLabels_ = false;
    bool copyOnAppend_ = false;
};

}  // namespace koralind::sql
