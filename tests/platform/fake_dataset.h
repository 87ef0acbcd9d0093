#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/variant.h"

namespace koralind::platform::db::testing {

// A column of the fake table.
struct FakeColumn {
    std::string name;
    TFieldType type;
    std::size_t size = 0;
    bool required = false;
};

// One stored row: its id (the bookmark) and per column the stored bytes, or nothing for null.
struct FakeRow {
    std::int32_t id = 0;
    std::vector<std::optional<std::string>> values;
};

// A dataset over a vector of rows, in the order of the vector. Record buffers hold per column a
// presence byte and the stored form, then the calculated-field area, the record number, the
// bookmark flag and the 4-byte bookmark (the row id). BLOB values live in the rows; a BLOB
// written in a record waits beside the record until it is posted or cancelled.
class FakeDataSet : public TDataSet {
public:
    FakeDataSet(TComponent* owner, std::vector<FakeColumn> columns);
    ~FakeDataSet() override;

    // Adds a row with values in column order (Variant conversions of the field classes); for
    // use while the dataset is closed.
    void AddRow(const std::vector<Variant>& values);
    const std::vector<FakeRow>& Rows() const { return rows_; }
    // Rows changed behind the dataset's back (another user).
    std::vector<FakeRow>& MutableRows() { return rows_; }

    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The next InternalPost or InternalEdit raises this message as an EDatabaseError.
    void FailNextPost(const std::string& message) { postFailure_ = message; }
    void FailNextEdit(const std::string& message) { editFailure_ = message; }

    void SetFiltered(bool filtered) override;
    void SetOnFilterRecord(TFilterRecordEvent handler) override;
    std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
    void CloseBlob(TField& field) override;
    bool GetFieldData(const TField& field, void* buffer) override;
    void SetFieldData(TField& field, const void* buffer) override;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    std::size_t GetRecordSize() const override { return recordSize_; }
    bool IsCursorOpen() const override { return open_; }
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = static_cast<std::ptrdiff_t>(rows_.size()); }
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalGotoBookmark(const std::uint8_t* bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalEdit() override;
    void InternalCancel() override;
    void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) const override;
    void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    bool GetCanModify() const override { return !readOnly_; }
    std::int32_t GetRecNo() const override;
    std::int32_t GetRecordCount() const override;
    TRecordBuffer CurrentStateBuffer() const override;

private:
    friend class FakeBlobStream;

    std::size_t FieldOffset(std::int32_t fieldNo) const { return offsets_.at(fieldNo - 1); }
    std::size_t StoredSize(std::size_t column) const;
    void FillBuffer(TRecordBuffer buffer, std::size_t row) const;
    void StoreBuffer(TRecordBuffer buffer, FakeRow& row);
    bool Visible(std::size_t row);
    std::ptrdiff_t RowOfId(std::int32_t id) const;
    std::int32_t RowId(TRecordBuffer buffer) const;
    std::int32_t VisibleNumber(std::size_t row);

    std::vector<FakeColumn> columns_;
    std::vector<FakeRow> rows_;
    std::int32_t nextId_ = 1;
    bool open_ = false;
    bool readOnly_ = false;
    std::optional<std::string> postFailure_;
    std::optional<std::string> editFailure_;
    std::ptrdiff_t cursor_ = -1;
    std::vector<std::size_t> offsets_;
    std::size_t recordSize_ = 0;
    std::size_t infoOffset_ = 0;
    std::size_t bufferSize_ = 0;
    std::vector<std::uint8_t> oldValues_;
    std::vector<std::uint8_t> scratch_;
    // BLOB values written in the record being edited, by field number.
    std::map<std::int32_t, std::string> pendingBlobs_;
};

}  // namespace koralind::platform::db::testing
