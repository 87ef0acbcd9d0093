// The byte image of an in-memory table, through which the dataset layer saves such a table to a
// stream and loads it back. The table builds and installs the image (data_table_image.cpp);
// on any other table every call does nothing and answers 0.

#include "engine/base/byte_order.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

bool HasImage(const TDataTable* table, bool open) {
    return open && table != nullptr && table->InMemory();
}

}  // namespace

void TDataCursor::BeginSaveToStream() {
    if (HasImage(table_, open_)) table_->BeginSaveToStream();
}

// The table's buffer is larger than the image and zero beyond it: the size is read from the
// sections' lengths.
std::int64_t TDataCursor::GetTableStreamSize() const {
    if (!HasImage(table_, open_)) return 0;
    const std::int64_t buffer = table_->GetStreamSize();
    const int sections = table_->BlobInUse() ? 3 : 2;
    std::int64_t at = 0;
    for (int i = 0; i < sections; ++i) {
        std::uint8_t length[4] = {};
        if (table_->ReadStream(length, at, 4) != 4) return buffer;
        const std::int64_t bytes = GetI32(length, 0);
        if (bytes < 0 || bytes > buffer - at - 4) return buffer;
        at += 4 + bytes;
    }
    return at;
}

std::int64_t TDataCursor::ReadTableStream(void* destination, std::int64_t position,
                                          std::int64_t count) {
    if (!HasImage(table_, open_)) return 0;
    return table_->ReadStream(destination, position, count);
}

void TDataCursor::EndSaveToStream() {
    if (HasImage(table_, open_)) table_->EndSaveToStream();
}

void TDataCursor::BeginLoadFromStream() {
    if (HasImage(table_, open_)) table_->BeginLoadFromStream();
}

std::int64_t TDataCursor::WriteTableStream(const void* source, std::int64_t position,
                                           std::int64_t count) {
    if (!HasImage(table_, open_)) return 0;
    return table_->WriteStream(source, position, count);
}

void TDataCursor::EndLoadFromStream() {
    if (!HasImage(table_, open_)) return;
    table_->EndLoadFromStream();
    SaveChangeCounters();
    TCursorOperation operation(*this);
    ResetRange();
    DropFilter(nullptr);
    RecomputeVisibleState();
    First();
    operation.End();
}

}  // namespace koralind::engine
