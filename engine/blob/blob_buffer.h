#pragma once

#include <cstdint>

namespace koralind::engine {

class TBlobFile;
class TDataCursor;

// One open BLOB value of a cursor: an in-memory copy of the value, loaded from its chain and
// stored back as a chain when the record is posted. The data lives on the engine heap.
class TBlobBuffer {
public:
    // Open modes kept for the cursor.
    static constexpr std::int32_t kOpenForReading = 1;
    static constexpr std::int32_t kOpenForWriting = 2;

    TBlobBuffer(TDataCursor* cursor, TBlobFile& file);
    ~TBlobBuffer();
    TBlobBuffer(const TBlobBuffer&) = delete;
    TBlobBuffer& operator=(const TBlobBuffer&) = delete;

    TDataCursor* Cursor() const { return cursor_; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    std::int32_t BlobId() const { return blobId_; }
    void SetBlobId(std::int32_t id) { blobId_ = id; }
    std::int32_t RecordNumber() const { return recordNumber_; }
    void SetRecordNumber(std::int32_t number) { recordNumber_ = number; }
    std::int32_t FieldNumber() const { return fieldNumber_; }
    void SetFieldNumber(std::int32_t number) { fieldNumber_ = number; }
    // The offset of the value's first block as stored in the record, 0 for an empty value.
    std::int32_t FirstBlock() const { return firstBlock_; }
    void SetFirstBlock(std::int32_t offset) { firstBlock_ = offset; }
    std::int32_t OpenMode() const { return openMode_; }
    void SetOpenMode(std::int32_t mode) { openMode_ = mode; }
    bool FreeAfterPost() const { return freeAfterPost_; }
    void SetFreeAfterPost(bool value) { freeAfterPost_ = value; }

    std::int32_t Size() const { return size_; }
    // A different size marks the buffer modified; contents are kept up to the smaller size and
    // added bytes are zero. 0 or less frees the data.
    void SetSize(std::int32_t size);
    std::uint8_t* GetData() const { return data_; }

    // Reads the value's chain: 8708 when a block carries another BLOB id (another user replaced
    // the value), 8711 when the chain ends before the value's size, 8963 for a damaged chain.
    void Load();
    // Writes the value as a chain, reusing the blocks of its previous chain in place, with the
    // buffer's (new) BLOB id in every block; the rest of a longer old chain is freed.
    void Store();
    // Frees the chain of a value posted empty; the stored offset becomes 0.
    void Delete();

private:
    // One pass of Load; false when the table's change check asks to start over.
    bool TryLoad();
    void CheckLink(std::int32_t offset) const;

    TDataCursor* cursor_;
    TBlobFile& file_;
    bool modified_ = false;
    std::int32_t blobId_ = 0;
    std::int32_t recordNumber_ = 0;
    std::int32_t fieldNumber_ = 0;
    std::int32_t firstBlock_ = 0;
    std::uint8_t* data_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t openMode_ = kOpenForReading;
    bool freeAfterPost_ = false;
};

}  // namespace koralind::engine
