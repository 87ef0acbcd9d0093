#pragma once

#include <cstdint>
#include <span>

#include "engine/base/object_pool.h"

namespace koralind::engine {

class TDataFile;

// One record of a data file held in the file's cache: the record image (layout in
// record_layout.h) and the state the cache keeps about it. Records come from the file's
// TRecordStack and carry their buffers with them when they are reused.
//
// A pinned record (pin count above 0) has users: the cache neither evicts nor refreshes it. A
// modified record differs from the file: it leaves the cache only after it was written back,
// or when the table discards its changes.
class TRecord {
public:
    // Small steps: a transaction keeps every record it changes in the cache until it commits, so
    // whatever a step adds beyond the record size is held once per changed record.
    static constexpr std::int64_t kBufferGranularity = 16;
    static constexpr std::int64_t kKeyGranularity = 127;

    // An empty record sized to the file's record size.
    explicit TRecord(TDataFile& file);
    ~TRecord();
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    // The size becomes n; the buffer grows to hold it and never shrinks. The record buffer always
    // holds at least the status, number and id, whatever the file's record size.
    void SetSize(std::uint16_t n);
    void SetKeySize(std::uint16_t n);

    // Zero-fills the buffer, writes the record number at offset 1 and clears modified; with
    // takeId the record gets the file's next logical record id at offset 5.
    void Clear(bool takeId);
    // image holds RecordSize() bytes; for a scrambled table it is unscrambled in place. An active
    // image gets the record's own number. Clears modified.
    void LoadFromImage(std::uint8_t* image);
    // Copies RecordSize() bytes to the destination, scrambled for a scrambled table. Clears
    // modified: the caller writes the copy to the file.
    void SaveToImage(std::uint8_t* destination);

    std::uint8_t Status() const;
    void SetStatus(std::uint8_t status);
    // The next deleted record of a deleted record (0 at the end of the list); 0 for an active one.
    std::int32_t NextFree() const;
    void SetNextFree(std::int32_t next);
    std::int32_t AutoIncValue() const;
    void SetAutoIncValue(std::int32_t value);

    std::int32_t Number() const { return number_; }
    // An active buffer carries the number at offset 1; a deleted one keeps its free-list link.
    void SetNumber(std::int32_t number);

    // Takes the other's file, modified flag and number and the smaller of the two record sizes
    // of its image.
    void Assign(const TRecord& other);
    // Whether buffer (RecordSize() bytes) equals the image byte for byte.
    bool SameImage(const std::uint8_t* buffer) const;
    // Takes the fields (everything from offset 9 on) from buffer and marks the record modified.
    void CopyFields(const std::uint8_t* buffer);

    void Pin() { ++pinCount_; }
    void Unpin() {
        if (pinCount_ > 0) --pinCount_;
    }
    void ResetPins() { pinCount_ = 0; }
    std::uint16_t PinCount() const { return pinCount_; }
    bool IsPinned() const { return pinCount_ > 0; }

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    TDataFile& DataFile() const { return *file_; }
    std::uint16_t RecordSize() const { return recordSize_; }
    std::uint8_t* Buffer() { return buffer_; }
    const std::uint8_t* Buffer() const { return buffer_; }
    std::span<std::uint8_t> Image() { return {buffer_, recordSize_}; }
    std::span<const std::uint8_t> Image() const { return {buffer_, recordSize_}; }

    // The sort key and the run a record came from, used while the file is sorted.
    std::uint16_t KeySize() const { return keySize_; }
    std::uint8_t* KeyBuffer() { return keyBuffer_; }
    const std::uint8_t* KeyBuffer() const { return keyBuffer_; }
    std::int32_t RunIndex() const { return runIndex_; }
    void SetRunIndex(std::int32_t index) { runIndex_ = index; }

private:
    friend class TDataFile;
    friend class TCachedRecordIndex;
    friend struct TRecordPolicy;

    // The whole allocated buffer as a span, for the status, number and id accessors.
    std::span<std::uint8_t> Allocated() { return {buffer_, static_cast<std::size_t>(allocated_)}; }
    std::span<const std::uint8_t> Allocated() const {
        return {buffer_, static_cast<std::size_t>(allocated_)};
    }
    void WriteNumber();

    TDataFile* file_;
    bool modified_ = false;
    std::uint16_t pinCount_ = 0;
    std::int32_t number_ = 0;
    std::uint8_t* buffer_ = nullptr;
    std::int32_t allocated_ = 0;
    std::uint16_t recordSize_ = 0;
    // The file's most-recently-used chain; both nil while the record is not cached.
    TRecord* newer_ = nullptr;
    TRecord* older_ = nullptr;
    // The next record in the same bucket of the file's cache index.
    TRecord* hashNext_ = nullptr;
    std::uint8_t* keyBuffer_ = nullptr;
    std::int32_t keyAllocated_ = 0;
    std::uint16_t keySize_ = 0;
    std::int32_t runIndex_ = 0;
};

// Makes the records of one data file and makes a reused one look fresh.
struct TRecordPolicy {
    TDataFile* file = nullptr;

    TRecord* Create() const;
    // Sized to the file's current record size, zero-filled with its number written back,
    // modified and pins cleared.
    void Reset(TRecord& record) const;
    void Free(TRecord* record) const { delete record; }
};

// The pool of idle records of one data file, used only by its file.
class TRecordStack : public TObjectPool<TRecord, TRecordPolicy> {
public:
    explicit TRecordStack(TDataFile& file)
        : TObjectPool<TRecord, TRecordPolicy>(TRecordPolicy{&file}) {}
};

}  // namespace koralind::engine
