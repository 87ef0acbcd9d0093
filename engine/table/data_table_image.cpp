// The byte image of an in-memory table, saved to a stream and loaded back from one.
//
//   field          width                 meaning
//   L1             int32, little-endian  bytes of the ".DAT" memory file that follow
//   data file      L1 bytes              its contents from offset 0
//   L2             int32                 bytes of the ".IDX" file that follow
//   index file     L2 bytes
//   L3             int32                 present only when the table has BLOB fields
//   BLOB file      L3 bytes
//
// The image buffer is always a multiple of 65,535 bytes and zero beyond what was written, so a
// saved image ends in zero bytes, which loading ignores. GetStreamSize reports the buffer size.
// From Begin...Stream to End...Stream the memory files' critical sections are held, data,
// index, BLOB in this order, and left in the same order.

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/base/engine_heap.h"
#include "engine/format/data_header.h"
#include "engine/io/memory_file.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

constexpr std::int64_t kLengthSize = 4;

struct ImageSection {
    std::int64_t offset = 0;  // of the section's bytes, after its length
    std::int64_t length = 0;
};

}  // namespace

// The image operations of one table, over its open memory files.
class TableImage {
public:
    explicit TableImage(TDataTable& table) : table_(table) {}

    bool Applies() const { return table_.inMemory_ && table_.filesOpen_; }
    int FileCount() const { return table_.BlobInUse() ? 3 : 2; }

    TFileHandler& Handler(int i) const {
        if (i == 0) return *table_.dataFile_;
        if (i == 1) return *table_.indexFile_;
        return *table_.blobFile_;
    }

    TMemoryFile& File(int i) const { return static_cast<TMemoryFile&>(*Handler(i).SharedFile()); }

    // The sections stay held from BeginSaveToStream to EndSaveToStream (imageSectionsHeld_),
    // beyond what the analysis can follow.
    void EnterSections() NO_THREAD_SAFETY_ANALYSIS {
        if (table_.imageSectionsHeld_) return;
        for (int i = 0; i < FileCount(); ++i) File(i).Enter();
        table_.imageSectionsHeld_ = true;
    }

    void LeaveSections() NO_THREAD_SAFETY_ANALYSIS {
        if (!table_.imageSectionsHeld_) return;
        for (int i = 0; i < FileCount(); ++i) File(i).Leave();
        table_.imageSectionsHeld_ = false;
    }

    void Save() {
        std::int64_t total = 0;
        for (int i = 0; i < FileCount(); ++i) total += kLengthSize + File(i).Size();
        table_.SetStreamSize(total);
        std::int64_t at = 0;
        for (int i = 0; i < FileCount(); ++i) {
            const std::int64_t length = File(i).Size();
            PutI32(Bytes(), static_cast<std::size_t>(at), static_cast<std::int32_t>(length));
            if (length > 0)
                std::memcpy(table_.imageBuffer_ + at + kLengthSize, File(i).Data(),
                            static_cast<std::size_t>(length));
            at += kLengthSize + length;
        }
    }

    // Every section is checked before the first byte of a file changes: a damaged image leaves
    // the table as it was.
    void Load() {
        ImageSection sections[3];
        const std::int64_t minimum[3] = {kDataHeaderSize, kIndexPageSize, kBlobHeaderSize};
        std::int64_t at = 0;
        for (int i = 0; i < FileCount(); ++i) {
            if (at + kLengthSize > table_.imageSize_) table_.Raise(errInvalidMemoryTableLength);
            const std::int64_t length = GetI32(Bytes(), static_cast<std::size_t>(at));
            if (length < minimum[i] || length > table_.imageSize_ - at - kLengthSize)
                table_.Raise(errInvalidMemoryTableLength);
            sections[i] = ImageSection{at + kLengthSize, length};
            at += kLengthSize + length;
        }
        for (int i = 0; i < FileCount(); ++i) WriteSection(Handler(i), sections[i]);
        table_.DiscardBuffers({.Trim = true, .RereadHeaders = true});
    }

private:
    std::span<std::uint8_t> Bytes() const {
        return {table_.imageBuffer_, static_cast<std::size_t>(table_.imageSize_)};
    }

    // The file becomes the section, no longer: bytes of an older, longer file would otherwise
    // stay behind its end.
    void WriteSection(TFileHandler& handler, const ImageSection& section) {
        FileHandlerSection held(handler);
        handler.Seek(0, 0);
        handler.Write(table_.imageBuffer_ + section.offset, section.length);
        handler.Truncate();
    }

    TDataTable& table_;
};

void TDataTable::BeginSaveToStream() {
    TableImage image(*this);
    if (!image.Applies()) return;
    image.EnterSections();
    try {
        image.Save();
    } catch (...) {
        image.LeaveSections();
        throw;
    }
}

void TDataTable::EndSaveToStream() {
    TableImage image(*this);
    if (!image.Applies()) return;
    SetStreamSize(0);
    image.LeaveSections();
}

void TDataTable::BeginLoadFromStream() {
    TableImage image(*this);
    if (!image.Applies()) return;
    image.EnterSections();
}

void TDataTable::EndLoadFromStream() {
    TableImage image(*this);
    if (!image.Applies()) return;
    try {
        if (imageSize_ > 0) {
            image.Load();
        } else {
            EmptyFiles();
            WriteBuffers({.Trim = true,
                          .ForceDataHeader = true,
                          .ForceIndexHeader = true,
                          .ForceBlobHeader = true});
        }
    } catch (...) {
        SetStreamSize(0);
        image.LeaveSections();
        throw;
    }
    SetStreamSize(0);
    image.LeaveSections();
}

std::int64_t TDataTable::ReadStream(void* buffer, std::int64_t offset, std::int64_t count) const {
    if (!inMemory_ || !filesOpen_ || offset < 0 || count <= 0 || offset >= imageSize_) return 0;
    const std::int64_t copied = std::min(count, imageSize_ - offset);
    std::memcpy(buffer, imageBuffer_ + offset, static_cast<std::size_t>(copied));
    return copied;
}

std::int64_t TDataTable::WriteStream(const void* buffer, std::int64_t offset, std::int64_t count) {
    if (!inMemory_ || !filesOpen_ || offset < 0 || count < 0) return 0;
    if (count == 0) {
        SetStreamSize(offset);
        return 0;
    }
    SetStreamSize(offset + count);
    std::memcpy(imageBuffer_ + offset, buffer, static_cast<std::size_t>(count));
    return count;
}

void TDataTable::AbandonImage() {
    TableImage(*this).LeaveSections();
    SetStreamSize(0);
}

// Only grows; a size below 1 frees the buffer.
void TDataTable::SetStreamSize(std::int64_t size) {
    GrowBuffer(size, kImageGranularity, imageBuffer_, imageSize_);
}

}  // namespace koralind::engine
