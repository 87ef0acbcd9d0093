/*
 * Keeps a table's header and field descriptors in memory and offers the record free list, the
 * number counters, the byte-range locks and the header check and repair on top of them. Opening
 * reads the header first, because the size and scrambling of the descriptor area and the cache
 * limits are derived from it. Later changes stay in memory under two modified flags until
 * WriteDescriptors and WriteHeader put them in the file. Call them in that order, since writing
 * descriptors can mark the header modified.
 */
#include "engine/data/data_file.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_settings.h"
#include "engine/format/data_file_check.h"
#include "engine/format/data_header_repair.h"
#include "engine/format/record_layout.h"
#include "platform/utf8.h"

namespace koralind::engine {

TDataFile::TDataFile(TDataFileOwner& owner) : owner_(owner), pool_(*this) {}

// Close returns at once on a handler that is not open, so the cache is emptied separately before
// the buffers go. Records still modified at this point are dropped unwritten.
TDataFile::~TDataFile() {
    Close();
    ClearCache();
    ReleaseIoBuffer(readBuffer_, readAllocated_);
    ReleaseIoBuffer(writeBuffer_, writeAllocated_);
}

void TDataFile::RaiseError(std::uint16_t code) const {
    RaiseEngineError(code, owner_.TableName());
}

void TDataFile::Open() {
    if (IsOpen()) return;
    ReleaseDescriptors();
    TFileHandler::Open();
    // The base class opens the file outside the try block; from here on a failure has an open file
    // to close again.
    try {
        ReadHeader();
        // The field count sizes the buffer and the read in ReadDescriptors, so it is bounded
        // before it is used.
        if (header_.FieldCount > kMaxFieldCount) RaiseError(errHeaderCorrupt);
        ReadDescriptors();
        SetCacheGeometry();
    } catch (...) {
        Close();
        throw;
    }
}

void TDataFile::Close() {
    if (!IsOpen()) return;
    ReleaseDescriptors();
    ClearCache();
    TFileHandler::Close();
}

void TDataFile::ReleaseDescriptors() {
    descriptors_.clear();
    descriptorsModified_ = false;
}

// Read-ahead brings up to 64 KB at once and the cache keeps up to 128 KB of records.
void TDataFile::SetCacheGeometry() {
    const std::int32_t size = header_.RecordSize;
    // With records of 100 bytes this gives 65535 / 100 = 655 records per read and a cache limit of
    // 131070 / 100 = 1310. With records of 10 bytes the limit would be 13107 and is held at 8191.
    // A size of zero must not reach the division.
    readAheadCount_ = size == 0 ? 1 : kReadAheadBytes / size;
    cacheLimit_ = size == 0 ? kMaxCacheRecords : std::min(kCacheBytes / size, kMaxCacheRecords);
    // The capacity must not fall below what is cached already, as TakeCacheSlot compares the two
    // to decide whether a slot has to be evicted.
    cacheCapacity_ = std::max(cacheLimit_, index_.Count());
    ReserveCacheIndex();
}

// Room in the cache index for what the cache may hold, but no more than the file's records: a
// table of ten rows takes (and zero-fills) no buckets for thousands at every open. The index
// grows by itself should the file grow.
void TDataFile::ReserveCacheIndex() {
    index_.Reserve(std::min(cacheCapacity_, RecordCount()));
}

void TDataFile::CreateDataFile(const TDataFileDefinition& definition) {
    // The header is built in a local and both limits are checked before Close, so a definition
    // that is refused leaves an open file, its cache and header_ as they were.
    TDataHeader header;
    header.LanguageID = definition.LanguageID;
    header.SortID = definition.SortID;
    header.UserMajorVersion = definition.UserMajorVersion;
    header.UserMinorVersion = definition.UserMinorVersion;
    header.Encrypted = definition.Encrypted;
    if (definition.Encrypted)
        header.Password = platform::Utf8Prefix(definition.Password, kTablePasswordLength);
    header.Description = platform::Utf8Prefix(definition.Description, kTableDescriptionLength);
    header.FieldCount = static_cast<std::uint16_t>(definition.Fields.size());
    header.BlobBlockSize = definition.BlobBlockSize;
    const std::uint16_t blobFields = CountBlobFields(definition.Fields);
    if (blobFields > kMaxBlobFieldCount) RaiseError(errBlobBlockSize);
    header.BlobFieldCount = blobFields;
    const std::uint32_t recordSize = ComputeRecordSize(definition.Fields);
    // Compared while still 32 bits wide; after the cast to 16 bits an oversized record could pass
    // as a small one.
    if (recordSize > kMaxRecordSize) RaiseError(errRecordSizeExceeded);
    header.RecordSize = static_cast<std::uint16_t>(recordSize);
    header.Modified = true;

    // The old file's cached records have to go before header_ changes, because their offsets are
    // worked out from its field count and record size.
    Close();
    TFileHandler::CreateFile();
    header_ = header;
    descriptors_ = definition.Fields;
    descriptorsModified_ = true;
    SetCacheGeometry();
}

std::uint64_t TDataFile::RecordOffset(std::int32_t n) const {
    return RecordFileOffset(header_.FieldCount, header_.RecordSize, n);
}

void TDataFile::ReadHeader() {
    std::array<std::uint8_t, kDataHeaderSize> image{};
    ReadAt(0, image.data(), kDataHeaderSize);
    header_ = DecodeDataHeader(image);
    header_.Modified = false;
}

bool TDataFile::ReadHeaderIfChanged() {
    std::array<std::uint8_t, kDataHeaderSize> image{};
    ReadAt(0, image.data(), kDataHeaderSize);
    TDataHeader read = DecodeDataHeader(image);
    // An equal counter keeps the cached header together with its unwritten changes; a different
    // one makes the next step discard them.
    if (read.ChangeCounter == header_.ChangeCounter) return false;
    header_ = std::move(read);
    return true;
}

// The image goes out with the modified flag as it stands; it is cleared once written.
void TDataFile::WriteHeader(bool force) {
    if (!force && !header_.Modified) return;
    // Stamping alters header_ itself and must come before the image is encoded, or the file would
    // get the old counter. Should the write throw, the modified flag is still set and a later
    // unforced call writes again.
    StampHeaderForWrite(header_, platform::Now());
    const std::array<std::uint8_t, kDataHeaderSize> image = GetHeaderImage();
    WriteAt(0, image.data(), kDataHeaderSize);
    header_.Modified = false;
}

// The counter moves in memory only; no write happens here.
void TDataFile::BumpChangeCounter() {
    ++header_.ChangeCounter;
    owner_.MarkModified();
}

// Relies on header_ being current: it supplies the field count, the encrypted flag and the stamp
// that tells how the area was scrambled.
void TDataFile::ReadDescriptors() {
    std::vector<std::uint8_t> area(DescriptorAreaSize(header_.FieldCount));
    ReadAt(kDataHeaderSize, area.data(), static_cast<std::int64_t>(area.size()));
    if (header_.Encrypted) UnscrambleDescriptorArea(area, header_.EngineStamp);
    descriptors_ = DecodeDescriptorArea(area);
    descriptorsModified_ = false;
}

// Written descriptors are scrambled over their whole length, which a reader trusts only in a
// header that carries the engine stamp: an older header must be written (and so stamped) too.
void TDataFile::WriteDescriptors() {
    if (!descriptorsModified_) return;
    // Sized by the list in memory, while record offsets come from header_.FieldCount. The two must
    // agree, or the descriptors would not end where the records begin.
    std::vector<std::uint8_t> area(DescriptorAreaSize(descriptors_.size()));
    EncodeDescriptorArea(descriptors_, area);
    if (header_.Encrypted) ScrambleDescriptorArea(area);
    WriteAt(kDataHeaderSize, area.data(), static_cast<std::int64_t>(area.size()));
    descriptorsModified_ = false;
    if (header_.Encrypted && header_.EngineStamp != kEngineStamp) header_.Modified = true;
}

void TDataFile::EmptyFile() {
    // Cutting comes first, so that if it throws the counters still describe the records. The cache
    // is not touched: the caller must have emptied it, or old records would still be found under
    // numbers that are handed out again.
    TruncateAt(static_cast<std::int64_t>(DataAreaOffset(header_.FieldCount)));
    header_.ChangeCounter = 0;
    header_.FreeHead = 0;
    header_.NextRecord = 1;
    header_.LastAutoInc = 0;
    header_.Modified = true;
}

bool TDataFile::GetFreeRecord(TDataFileCursor* cursor, TRecord*& out) {
    const std::int32_t n = GetFreeHead();
    // Decided before GetRecord, which raises NextRecord when it appends; compared afterwards, a
    // new record would look like a reused one.
    const bool reused = n != header_.NextRecord;
    if (!GetRecord(cursor, n, out, true, false, false)) return false;
    // A link to a live record would hand that record out for overwriting.
    if (reused && out->Status() != kRecordDeleted) {
        // The record came back pinned and would otherwise keep its cache slot for good.
        ReleaseRecord(out);
        out = nullptr;
        RaiseError(errRecordBuffersCorrupt);
    }
    SetFreeHead(out->NextFree());
    return true;
}

// Pushes the record on the front of the free list. With a primary index, an empty list and
// NextRecord 11, deleting 4 and then 9 gives head 9, linked to 4, linked to 0; GetFreeRecord then
// hands out 9, 4 and 11. The record must not be on the list yet: deleting the head again would
// link it to itself.
void TDataFile::DeleteRecord(TRecord& record) {
    const std::int32_t head = GetFreeHead();
    record.SetStatus(kRecordDeleted);
    // GetFreeHead answers NextRecord for an empty list. The link stores 0 instead, because that
    // number soon belongs to a real record.
    record.SetNextFree(head == header_.NextRecord ? 0 : head);
    SetFreeHead(record.Number());
}

std::int32_t TDataFile::GetFreeHead() const {
    if (header_.FreeHead == 0 || !owner_.HasPrimaryIndex()) return header_.NextRecord;
    return header_.FreeHead;
}

void TDataFile::SetFreeHead(std::int32_t head) {
    // An unchanged head must not mark the header modified, as writing it raises the change counter
    // that other processes watch.
    if (head == header_.FreeHead) return;
    header_.FreeHead = head;
    header_.Modified = true;
}

// The number is used up in memory at once but reaches the file only with the next WriteHeader.
std::int32_t TDataFile::NextAutoInc() {
    header_.LastAutoInc = NextLogicalId(header_.LastAutoInc);
    header_.Modified = true;
    return header_.LastAutoInc;
}

void TDataFile::SetLastAutoInc(std::int32_t value) {
    header_.LastAutoInc = value;
    header_.Modified = true;
}

std::int32_t TDataFile::NextBlobId() {
    header_.LastBlobId = NextLogicalId(header_.LastBlobId);
    header_.Modified = true;
    return header_.LastBlobId;
}

platform::TDateTime TDataFile::LastWriteTime() const {
    // The qualifier is needed: unqualified, the name would find this member function instead of
    // the free one.
    return engine::LastWriteTime(header_);
}

std::array<std::uint8_t, kDataHeaderSize> TDataFile::GetHeaderImage() const {
    std::array<std::uint8_t, kDataHeaderSize> image{};
    EncodeDataHeader(header_, image);
    return image;
}

std::string TDataFile::GetPassword() const {
    return header_.Encrypted ? header_.Password : std::string();
}

void TDataFile::SetTableInfo(const std::string& password, const std::string& description,
                             std::uint16_t userMinorVersion, std::uint16_t userMajorVersion,
                             std::int32_t lastAutoInc) {
    header_.Password =
        header_.Encrypted ? platform::Utf8Prefix(password, kTablePasswordLength) : std::string();
    header_.Description = platform::Utf8Prefix(description, kTableDescriptionLength);
    header_.UserMinorVersion = userMinorVersion;
    header_.UserMajorVersion = userMajorVersion;
    header_.LastAutoInc = lastAutoInc;
    header_.Modified = true;
}

const TFieldDescriptor& TDataFile::GetFieldDescriptor(std::uint16_t i) const {
    // For i = 0 the subtraction wraps to the largest size_t, so at() throws for 0 just as for a
    // number past the last field.
    return descriptors_.at(static_cast<std::size_t>(i) - 1);
}

bool TDataFile::FindFieldByNumber(std::uint16_t number, TFieldDescriptor& field) const {
    for (const TFieldDescriptor& candidate : descriptors_) {
        if (candidate.FieldNumber != number) continue;
        field = candidate;
        return true;
    }
    return false;
}

bool TDataFile::FindFieldByName(std::string_view name, TFieldDescriptor& field) const {
    // Both sides are compared through FieldNameKey, so names match whenever their keys do, even if
    // spelled differently.
    const std::string key = FieldNameKey(name);
    for (const TFieldDescriptor& candidate : descriptors_) {
        if (FieldNameKey(candidate.FieldName) != key) continue;
        field = candidate;
        return true;
    }
    return false;
}

void TDataFile::SetFieldDescriptor(std::uint16_t i, const TFieldDescriptor& field) {
    // Attributes not assigned below keep their old values, whatever the caller's descriptor holds.
    TFieldDescriptor& target = descriptors_.at(static_cast<std::size_t>(i) - 1);
    target.FieldNumber = field.FieldNumber;
    target.FieldName = field.FieldName;
    target.SubType = field.SubType;
    target.Description = field.Description;
    target.Required = field.Required;
    target.MinValue = field.MinValue;
    target.MaxValue = field.MaxValue;
    target.DefaultValue = field.DefaultValue;
    descriptorsModified_ = true;
}

// A record number outside 1..the table range would name a byte of another lock.
bool TDataFile::LockRecord(std::int32_t n) {
    // Record 1 locks byte 2,147,483,645 and record 100,000,001 locks byte 2,047,483,645, the first
    // of the table lock. Without the upper bound, 100,000,003 would land on the byte of semaphore
    // 1.
    return n >= 1 && n <= kTableLockLength && LockRegion(kRecordLockBase - n, 1, true);
}

bool TDataFile::UnlockRecord(std::int32_t n) {
    return n >= 1 && n <= kTableLockLength && LockRegion(kRecordLockBase - n, 1, false);
}

bool TDataFile::LockTable() {
    return LockRegion(kTableLockOffset, kTableLockLength, true);
}

bool TDataFile::UnlockTable() {
    return LockRegion(kTableLockOffset, kTableLockLength, false);
}

bool TDataFile::LockSemaphore(std::int32_t n) {
    return n >= 1 && n <= kSemaphoreCount && LockRegion(kSemaphoreLockBase - n, 1, true);
}

bool TDataFile::UnlockSemaphore(std::int32_t n) {
    return n >= 1 && n <= kSemaphoreCount && LockRegion(kSemaphoreLockBase - n, 1, false);
}

bool TDataFile::LockHeader() {
    const EngineSettings& settings = CurrentEngineSettings();
    if (LockRegion(kHeaderLockOffset, 1, true)) return true;
    // The first attempt is made without waiting, even if the setting is 0 or 1. A setting of 3
    // adds two more, each after a sleep that blocks the calling thread.
    for (int retry = 1; retry < settings.structuralLockAttempts; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.structuralLockWaitMs));
        if (LockRegion(kHeaderLockOffset, 1, true)) return true;
    }
    return false;
}

bool TDataFile::TryLockHeader() {
    return LockRegion(kHeaderLockOffset, 1, true);
}

bool TDataFile::UnlockHeader() {
    return LockRegion(kHeaderLockOffset, 1, false);
}

void TDataFile::CheckHeader() {
    // A negative result is an error code with its sign flipped. A negative file size is taken as
    // 0, since the unsigned cast would turn it into a huge one.
    const int result =
        CheckDataFile(header_, descriptors_,
                      static_cast<std::uint64_t>(std::max<std::int64_t>(GetFileSize(), 0)));
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
}

void TDataFile::RepairHeader(TDataFileCursor& cursor, bool verifyOnly) {
    THeaderRepairActions actions;
    actions.Report = [&cursor](std::string_view text) { cursor.ReportRepair(text); };
    actions.FileSize = [this] {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(GetFileSize(), 0));
    };
    if (verifyOnly) {
        // CutPartialRecord is still unset here, so a verifying pass is given no means to shorten
        // the file.
        RepairDataHeader(header_, descriptors_, true, actions);
        return;
    }
    actions.CutPartialRecord = [this](std::uint64_t remainder) {
        // The section spans both calls because the write acts where the seek left the position. A
        // remainder of 30 seeks to 30 bytes before the end, and the write of no bytes cuts the
        // file there.
        FileHandlerSection section(*this);
        if (Seek(-static_cast<std::int64_t>(remainder), 2) < 0) RaiseError(errWriteFailed);
        Write(nullptr, 0);
    };
    RepairDataHeader(header_, descriptors_, false, actions);
    // Set whether or not anything was found, so the caller's WriteDescriptors does write.
    descriptorsModified_ = true;
}

}  // namespace koralind::engine
