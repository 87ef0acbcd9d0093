// Saving an in-memory table to a stream and loading it back, through its table image.

#include <cstdint>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "platform/db/database_error.h"
#include "sql/table.h"
#include "sql/table_image_check.h"
#include "sql/table_stream.h"

namespace koralind::sql {

namespace {

// The whole source from its start, read before the table is touched: a source that fails part
// way leaves the table as it was.
std::vector<std::uint8_t> ReadWhole(platform::TStream& source) {
    source.SetPosition(0);
    std::vector<std::uint8_t> bytes(source.Size());
    source.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

void TOSTRELTable::SaveToStream(platform::TStream& destination) {
    CheckBrowseMode();
    FlushBuffers();
    TOSTRELTableStream image(*Handle(), msRead);
    destination.CopyFrom(image, 0);
    image.Finish();
}

std::vector<std::uint8_t> TOSTRELTable::SaveImage() {
    TOSTRELTableStream stream(*Handle(), msRead);
    std::vector<std::uint8_t> image(stream.Size());
    stream.ReadBuffer(image.data(), image.size());
    stream.Finish();
    return image;
}

void TOSTRELTable::InstallImage(const std::vector<std::uint8_t>& image) {
    TOSTRELTableStream stream(*Handle(), msWrite);
    stream.WriteBuffer(image.data(), image.size());
    stream.Finish();
}

void TOSTRELTable::LoadFromStream(platform::TStream& source) {
    CheckBrowseMode();
    SetFiltered(false);
    SetFilter({});
    SetOnFilterRecord({});
    CancelRange();
    const std::vector<std::uint8_t> image = ReadWhole(source);
    if (!Handle()->InMemory()) {
        // A table on disk has no image: a non-empty one is refused as a short write.
        InstallImage(image);
        return;
    }
    const std::vector<std::uint8_t> previous = SaveImage();
    CheckTableImage(image, previous, tableName_);
    try {
        InstallImage(image);
    } catch (...) {
        try {
            InstallImage(previous);
        } catch (const platform::db::EDatabaseError&) {
            // The failure of the image asked for is the one to report.
        }
        CursorPosChanged();
        Resync({});
        throw;
    }
    CursorPosChanged();
    Resync({});
}

}  // namespace koralind::sql
