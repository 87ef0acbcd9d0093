// BLOB values of record buffers: opening, reading and writing them through the cursor's open
// BLOBs (open_blobs.h, where their handles in the record are explained), and posting them with a
// record change.

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/blob/blob_file.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_cursor_posting.h"
#include "engine/format/data_header.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kReferenceSize = 8;

std::span<std::uint8_t> Reference(std::uint8_t* record, std::uint16_t offset) {
    return {record + offset + 1, kReferenceSize};
}

std::span<const std::uint8_t> Reference(const std::uint8_t* record, std::uint16_t offset) {
    return {record + offset + 1, kReferenceSize};
}

std::int32_t RecordNumberOf(const std::uint8_t* record) {
    return GetI32({record, kFirstFieldOffset}, kRecordNumberOffset);
}

// A stored reference with the null flag it implies: no first block, no value.
void PutStoredReference(std::uint8_t* record, std::uint16_t offset, const TBlobBuffer& buffer) {
    PutI32(Reference(record, offset), 0, buffer.FirstBlock());
    PutI32(Reference(record, offset), 4, buffer.BlobId());
    record[offset] = buffer.FirstBlock() != 0 ? kValueFlag : kNullFlag;
}

}  // namespace

int TDataCursor::LocateBlob(std::uint16_t fieldNumber, const std::uint8_t* record,
                            bool useTableDescriptors, TOpenBlobs::Blob*& found) {
    found = nullptr;
    const TFieldDescriptor& field = FieldFor(fieldNumber, useTableDescriptors);
    if (field.FieldType != fldBlob) return errInvalidBlobField;
    found = openBlobs_.NamedBy(GetI32(Reference(record, field.Offset), 0));
    return found != nullptr ? 0 : errInvalidBlobHandle;
}

int TDataCursor::OpenBlob(std::uint16_t fieldNumber, std::uint8_t* record, bool freeAfterPost,
                          bool useTableDescriptors, std::int32_t openMode) {
    TCursorOperation operation(*this);
    const TFieldDescriptor& field = FieldFor(fieldNumber, useTableDescriptors);
    if (field.FieldType != fldBlob) return operation.Finish(errInvalidBlobField);
    const std::int32_t first = GetI32(Reference(record, field.Offset), 0);
    if (first < 0) {
        TOpenBlobs::Blob* open = openBlobs_.NamedBy(first);
        if (open == nullptr) return operation.Finish(errInvalidBlobOffset);
        open->Buffer->SetFreeAfterPost(freeAfterPost);
        return operation.Finish(0);
    }
    if (openBlobs_.Full()) return operation.Finish(errTooManyBlobs);
    auto buffer = std::make_unique<TBlobBuffer>(this, table_->BlobFile());
    buffer->SetFieldNumber(fieldNumber);
    buffer->SetFirstBlock(first);
    buffer->SetBlobId(GetI32(Reference(record, field.Offset), 4));
    buffer->SetRecordNumber(RecordNumberOf(record));
    buffer->SetOpenMode(openMode);
    buffer->SetFreeAfterPost(freeAfterPost);
    buffer->Load();
    const std::int32_t handle = openBlobs_.Add(field.Offset, std::move(buffer));
    std::uint8_t value[4];
    PutI32(value, 0, -handle);
    WriteField(field, record, value);
    return operation.Finish(0);
}

int TDataCursor::CloseBlob(std::uint16_t fieldNumber, std::uint8_t* record,
                           bool useTableDescriptors) {
    TOpenBlobs::Blob* open = nullptr;
    if (const int code = LocateBlob(fieldNumber, record, useTableDescriptors, open); code != 0)
        return code;
    PutStoredReference(record, open->Offset, *open->Buffer);
    openBlobs_.Drop(open->Handle);
    return 0;
}

int TDataCursor::ReadBlob(std::uint16_t fieldNumber, const std::uint8_t* record,
                          bool useTableDescriptors, std::int32_t& bytesRead, std::int32_t count,
                          void* destination, std::int32_t position) {
    bytesRead = 0;
    TOpenBlobs::Blob* open = nullptr;
    if (const int code = LocateBlob(fieldNumber, record, useTableDescriptors, open); code != 0)
        return code;
    const std::int64_t size = open->Buffer->Size();
    const std::int64_t wanted = std::max(count, 0);
    const std::int64_t available = position >= 0 && position < size ? size - position : 0;
    bytesRead = static_cast<std::int32_t>(std::min(wanted, available));
    if (bytesRead > 0) std::memcpy(destination, open->Buffer->GetData() + position, bytesRead);
    return position >= 0 && position + wanted <= size ? 0 : errEndOfBlob;
}

// An overwrite that keeps the size marks the BLOB modified too: posting writes only modified
// BLOBs, and would otherwise drop it.
int TDataCursor::WriteBlob(std::uint16_t fieldNumber, const std::uint8_t* record,
                           bool useTableDescriptors, std::int32_t count, const void* source,
                           std::int32_t position) {
    TOpenBlobs::Blob* open = nullptr;
    if (const int code = LocateBlob(fieldNumber, record, useTableDescriptors, open); code != 0)
        return code;
    if (position < 0 || count < 0) return errInvalidBlobLength;
    const std::int64_t end = std::int64_t{position} + count;
    if (end > std::numeric_limits<std::int32_t>::max()) return errInvalidBlobLength;
    if (count == 0) return 0;
    TBlobBuffer& buffer = *open->Buffer;
    if (end > buffer.Size()) buffer.SetSize(static_cast<std::int32_t>(end));
    std::memcpy(buffer.GetData() + position, source, static_cast<std::size_t>(count));
    buffer.SetModified(true);
    return 0;
}

int TDataCursor::TruncateBlob(std::uint16_t fieldNumber, const std::uint8_t* record,
                              bool useTableDescriptors, std::int32_t size) {
    TOpenBlobs::Blob* open = nullptr;
    if (const int code = LocateBlob(fieldNumber, record, useTableDescriptors, open); code != 0)
        return code;
    if (size < 0) return errInvalidBlobLength;
    open->Buffer->SetSize(size);
    return 0;
}

int TDataCursor::GetBlobSize(std::uint16_t fieldNumber, const std::uint8_t* record,
                             bool useTableDescriptors, std::int32_t& size) {
    size = 0;
    TOpenBlobs::Blob* open = nullptr;
    if (const int code = LocateBlob(fieldNumber, record, useTableDescriptors, open); code != 0)
        return code;
    size = open->Buffer->Size();
    return 0;
}

void TDataCursor::RestoreBlobFields(std::uint8_t* record, bool /*useTableDescriptors*/) {
    for (const TOpenBlobs::Blob& open : openBlobs_) {
        if (TOpenBlobs::HandleOf(GetI32(Reference(record, open.Offset), 0)) != open.Handle)
            continue;
        PutStoredReference(record, open.Offset, *open.Buffer);
    }
}

void TDataCursor::FreeBlobs(bool all) {
    openBlobs_.Free(all);
}

std::int32_t TDataCursor::GetBlobDataBytesPerBlock() const {
    return GetBlobBlockSize() - kBlockHeaderSize;
}

// Opens every BLOB of the record to be emptied, so that posting frees the chains. The handles
// opened go to opened, for the caller to close should the change fail.
void TDataCursor::ClearRecordBlobs(std::uint8_t* record, std::vector<std::int32_t>& opened) {
    const TDataFile& file = table_->DataFile();
    for (std::uint16_t number = 1; number <= file.FieldCount(); ++number) {
        const TFieldDescriptor& field = file.GetFieldDescriptor(number);
        if (field.FieldType != fldBlob || !HasRecordPlace(field)) continue;
        const bool wasOpen = GetI32(Reference(record, field.Offset), 0) < 0;
        int code = OpenBlob(number, record, true, true, TBlobBuffer::kOpenForWriting);
        if (code == 0 && !wasOpen)
            opened.push_back(TOpenBlobs::HandleOf(GetI32(Reference(record, field.Offset), 0)));
        if (code == 0) code = TruncateBlob(number, record, true, 0);
        if (code != 0) Raise(static_cast<std::uint16_t>(code), field.FieldName);
    }
}

// Posting emptied BLOBs writes every modified open BLOB of the cursor, whatever record it was
// opened in; with none modified it only frees the record's chains and draws their new ids.
bool TDataCursor::CanFreeStoredBlobs() {
    if (table_->CursorRepairing(this)) return false;
    return std::none_of(openBlobs_.begin(), openBlobs_.end(), [](const TOpenBlobs::Blob& open) {
        return open.Buffer->Modified();
    });
}

// What emptying and posting every BLOB of the stored record does, without reading the values:
// each chain is checked whole before any is freed, so a damaged one refuses the delete and
// leaves every value as it was. Each value freed draws a new BLOB id, as its posting would.
void TDataCursor::FreeStoredBlobs(const std::uint8_t* stored) {
    TDataFile& file = table_->DataFile();
    TBlobFile& blobs = table_->BlobFile();
    checkedBlobs_.clear();
    checkedBlocks_.clear();
    {
        VisitedBlocks visited(blobs);
        for (std::uint16_t number = 1; number <= file.FieldCount(); ++number) {
            const TFieldDescriptor& field = file.GetFieldDescriptor(number);
            if (field.FieldType != fldBlob || !HasRecordPlace(field)) continue;
            const std::int32_t first = GetI32(Reference(stored, field.Offset), 0);
            if (first == 0) continue;
            const std::int32_t id = GetI32(Reference(stored, field.Offset), 4);
            blobs.CheckChainToFree(this, id, first, visited, checkedBlocks_);
            checkedBlobs_.push_back({id, checkedBlocks_.size()});
        }
    }
    std::size_t begin = 0;
    for (const CheckedBlob& value : checkedBlobs_) {
        file.NextBlobId();
        blobs.FreeCheckedChain(
            this, value.Id,
            std::span(checkedBlocks_).subspan(begin, value.BlocksEnd - begin));
        begin = value.BlocksEnd;
    }
    FreeBlobs(false);
}

// The whole value of a field of source into the same field of target, to be freed once target
// is posted; source's BLOB is closed again.
void TDataCursor::CopyBlobValue(std::uint16_t fieldNumber, std::uint8_t* source,
                                std::uint8_t* target) {
    const auto check = [this, fieldNumber](int code) {
        if (code != 0) Raise(static_cast<std::uint16_t>(code), std::to_string(fieldNumber));
    };
    check(OpenBlob(fieldNumber, source, false, true, TBlobBuffer::kOpenForReading));
    const int opened = OpenBlob(fieldNumber, target, true, true, TBlobBuffer::kOpenForWriting);
    if (opened == 0) {
        // Looked up only now: opening the target may have moved the open BLOBs.
        TOpenBlobs::Blob* from = nullptr;
        check(LocateBlob(fieldNumber, source, true, from));
        const TBlobBuffer& value = *from->Buffer;
        if (value.Size() > 0)
            check(WriteBlob(fieldNumber, target, true, value.Size(), value.GetData(), 0));
    }
    check(CloseBlob(fieldNumber, source, true));
    check(opened);
}

// ---- posting ---------------------------------------------------------------------------------

TDataCursor::BlobPosting::BlobPosting(TDataCursor& cursor, std::uint8_t* record)
    : cursor_(cursor), record_(record), active_(cursor.table_->BlobInUse()) {}

TDataCursor::BlobPosting::~BlobPosting() {
    if (!committed_) Undo();
}

void TDataCursor::BlobPosting::Check() const {
    if (!active_) return;
    const TBlobBuffer* first = nullptr;
    for (const TOpenBlobs::Blob& open : cursor_.openBlobs_) {
        if (!open.Buffer->Modified()) continue;
        if (first == nullptr) first = open.Buffer.get();
        if (open.Buffer->RecordNumber() != first->RecordNumber())
            cursor_.Raise(errBlobBlocksCorrupt);
    }
}

void TDataCursor::BlobPosting::Write() {
    if (!active_) return;
    Check();
    TDataFile& file = cursor_.table_->DataFile();
    for (const TOpenBlobs::Blob& open : cursor_.openBlobs_) {
        TBlobBuffer& buffer = *open.Buffer;
        if (!buffer.Modified()) continue;
        entries_.push_back(Entry{&buffer, open.Offset, buffer.FirstBlock(), buffer.BlobId()});
        buffer.SetBlobId(file.NextBlobId());
        buffer.SetFirstBlock(0);
        if (buffer.Size() > 0) buffer.Store();
        buffer.SetModified(false);
    }
}

void TDataCursor::BlobPosting::FreeReplaced(const std::uint8_t* stored) {
    TBlobFile& blobs = cursor_.table_->BlobFile();
    for (Entry& entry : entries_) {
        if (entry.OldFirst == 0 || stored == nullptr) continue;
        if (GetI32(Reference(stored, entry.Offset), 0) != entry.OldFirst ||
            GetI32(Reference(stored, entry.Offset), 4) != entry.OldId)
            continue;
        std::int32_t first = entry.OldFirst;
        blobs.FreeBlobChain(&cursor_, false, true, entry.Buffer->RecordNumber(), entry.OldId,
                            first);
        entry.OldFirst = 0;
    }
}

void TDataCursor::BlobPosting::Commit() {
    committed_ = true;
    if (!active_) return;
    cursor_.RestoreBlobFields(record_, true);
    cursor_.FreeBlobs(false);
}

// Best effort: the change is failing already, and its own error is the one to report.
void TDataCursor::BlobPosting::Undo() noexcept {
    TBlobFile& blobs = cursor_.table_->BlobFile();
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        TBlobBuffer& buffer = *entry->Buffer;
        try {
            std::int32_t first = buffer.FirstBlock();
            if (first != 0)
                blobs.FreeBlobChain(&cursor_, false, true, buffer.RecordNumber(), buffer.BlobId(),
                                    first);
        } catch (...) {
            // The new chain stays as unreferenced blocks; the stored value is untouched.
        }
        buffer.SetFirstBlock(entry->OldFirst);
        buffer.SetBlobId(entry->OldId);
        buffer.SetModified(true);
    }
}

}  // namespace koralind::engine
