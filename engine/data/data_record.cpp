/*
 * Keeps a record as a plain image in memory and converts it at the file's edge: loading
 * unscrambles before copying in, saving copies out before scrambling. The status decides how the
 * four bytes at offset 1 are read, so loading and renumbering look at it before they write there.
 * The pool's policy resizes and clears a record before it is used again.
 */
#include "engine/data/data_record.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/engine_heap.h"
#include "engine/data/data_file.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {

TRecord::TRecord(TDataFile& file) : file_(&file) {
    SetSize(file.RecordSize());
}

TRecord::~TRecord() {
    EngineFreeMem(buffer_);
    EngineFreeMem(keyBuffer_);
}

void TRecord::SetSize(std::uint16_t n) {
    // The status, number and id accessors need the first 9 bytes, so a size of 4 still asks for 9
    // while recordSize_ stays 4.
    const std::int64_t needed = std::max<std::int64_t>(n, kFirstFieldOffset);
    GrowBuffer(needed, kBufferGranularity, buffer_, allocated_);
    recordSize_ = n;
}

void TRecord::SetKeySize(std::uint16_t n) {
    GrowBuffer(n, kKeyGranularity, keyBuffer_, keyAllocated_);
    keySize_ = n;
}

void TRecord::WriteNumber() {
    PutI32(Allocated(), kRecordNumberOffset, number_);
}

void TRecord::Clear(bool takeId) {
    // Wipes the whole allocation, not just recordSize_ bytes, so nothing of a longer earlier
    // record survives in a reused buffer.
    std::memset(buffer_, 0, static_cast<std::size_t>(allocated_));
    WriteNumber();
    if (takeId) PutI32(Allocated(), kRecordIdOffset, file_->NextAutoInc());
    modified_ = false;
}

void TRecord::LoadFromImage(std::uint8_t* image) {
    if (file_->Encrypted()) UnscrambleRecordImage({image, recordSize_});
    std::memcpy(buffer_, image, recordSize_);
    // In a deleted image these bytes link to the next free record; writing the number would break
    // that chain.
    if (Status() == kRecordActive) WriteNumber();
    modified_ = false;
}

void TRecord::SaveToImage(std::uint8_t* destination) {
    std::memcpy(destination, buffer_, recordSize_);
    // Only the copy is scrambled, so the cached record stays readable.
    if (file_->Encrypted()) ScrambleRecordImage({destination, recordSize_});
    modified_ = false;
}

std::uint8_t TRecord::Status() const {
    return GetU8(Allocated(), kRecordStatusOffset);
}

void TRecord::SetStatus(std::uint8_t status) {
    PutU8(Allocated(), kRecordStatusOffset, status);
    modified_ = true;
}

std::int32_t TRecord::NextFree() const {
    return Status() == kRecordDeleted ? GetI32(Allocated(), kRecordNumberOffset) : 0;
}

void TRecord::SetNextFree(std::int32_t next) {
    PutI32(Allocated(), kRecordNumberOffset, next);
    modified_ = true;
}

std::int32_t TRecord::AutoIncValue() const {
    return GetI32(Allocated(), kRecordIdOffset);
}

void TRecord::SetAutoIncValue(std::int32_t value) {
    PutI32(Allocated(), kRecordIdOffset, value);
    modified_ = true;
}

void TRecord::SetNumber(std::int32_t number) {
    number_ = number;
    if (Status() == kRecordActive) WriteNumber();
}

void TRecord::Assign(const TRecord& other) {
    if (&other == this) return;
    file_ = other.file_;
    modified_ = other.modified_;
    number_ = other.number_;
    std::memcpy(buffer_, other.buffer_, std::min(recordSize_, other.recordSize_));
}

bool TRecord::SameImage(const std::uint8_t* buffer) const {
    return std::memcmp(buffer_, buffer, recordSize_) == 0;
}

void TRecord::CopyFields(const std::uint8_t* buffer) {
    // With a record size of 20, 11 bytes are copied; without the test a size below 9 would turn
    // into a huge count.
    if (recordSize_ > kFirstFieldOffset)
        std::memcpy(buffer_ + kFirstFieldOffset, buffer + kFirstFieldOffset,
                    recordSize_ - kFirstFieldOffset);
    modified_ = true;
}

TRecord* TRecordPolicy::Create() const {
    return new TRecord(*file);
}

void TRecordPolicy::Reset(TRecord& record) const {
    record.file_ = file;
    // Sizing comes first, so that Clear also wipes whatever the buffer grew by.
    record.SetSize(file->RecordSize());
    record.Clear(false);
    record.ResetPins();
    record.newer_ = nullptr;
    record.older_ = nullptr;
}

}  // namespace koralind::engine
