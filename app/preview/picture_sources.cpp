/*
 * Answers a page's request for a picture from a table's current record, by finding one of two
 * keywords in the source text and reading what follows it as arguments. One path copies the BLOB's
 * bytes unchanged, the other checks the box and colour and has the picture redrawn as JPEG.
 * Whatever can't be read comes back as nullopt, an EPictureError from the resizing included.
 */
#include "app/preview/picture_sources.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "collection/toolbox/picture_fitting.h"
#include "platform/db/blob_fields.h"
#include "platform/db/dataset.h"
#include "platform/memory_stream.h"

namespace koralind::app {
namespace {

constexpr std::string_view kImage = "dbimage:";
constexpr std::string_view kResizedImage = "dbimageresize:";

// Empty parts are kept, so positions stay fixed: "Photo,,90" gives "Photo", "" and "90". An empty
// text gives one empty part, so the result has at least one element. The parts are views into text
// and last no longer than it does.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// The whole text must be one number once the spaces around it are gone: " 120 " gives 120, while
// "", "12px" and a value too large for int give nothing.
std::optional<int> Integer(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A missing field and a field of another type both end as null, since dynamic_cast passes a null
// pointer through.
platform::db::TBlobField* BlobField(platform::db::TDataSet& table, std::string_view name) {
    if (!table.Active() || table.IsEmpty()) return nullptr;
    return dynamic_cast<platform::db::TBlobField*>(table.FindField(name));
}

QByteArray Bytes(platform::TMemoryStream& stream) {
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()),
                      static_cast<qsizetype>(stream.Size()));
}

std::optional<QByteArray> StoredPicture(platform::db::TDataSet& table, std::string_view field) {
    platform::db::TBlobField* blob = BlobField(table, field);
    if (blob == nullptr) return std::nullopt;
    platform::TMemoryStream stream;
    blob->SaveToStream(stream);
    return Bytes(stream);
}

std::optional<QByteArray> ResizedPicture(platform::db::TDataSet& table, std::string_view request) {
    const std::vector<std::string_view> parts = SplitAtCommas(request);
    // The field, width, height and colour are needed; parts after the fourth are ignored, so
    // "Photo,200,150,-1,x" is read as "Photo,200,150,-1".
    if (parts.size() <= 3) return std::nullopt;
    const std::optional<int> width = Integer(parts[1]);
    const std::optional<int> height = Integer(parts[2]);
    const std::optional<int> colour = Integer(parts[3]);
    const auto inBox = [](const std::optional<int>& side) {
        return side && *side >= 1 && *side <= kLargestPictureBox;
    };
    // The box is checked before the field is looked up, so a size outside 1 to kLargestPictureBox
    // never reaches the resizing.
    if (!inBox(width) || !inBox(height) || !colour) return std::nullopt;
    platform::db::TBlobField* blob = BlobField(table, parts[0]);
    if (blob == nullptr) return std::nullopt;
    platform::TMemoryStream stream;
    try {
        collection::toolbox::ResizeBlobJPEGToStream(blob, stream, *width, *height, *colour);
    } catch (const collection::toolbox::EPictureError&) {
        return std::nullopt;
    }
    return Bytes(stream);
}

}  // namespace

std::optional<QByteArray> RecordPicture(platform::db::TDataSet& table, const std::string& source) {
    // The keyword may stand anywhere and text before it is dropped: "x/dbimage:Photo" asks for
    // "Photo". The search is case-sensitive, and a source holding both keywords counts as a resize
    // request.
    const std::size_t resized = source.find(kResizedImage);
    if (resized != std::string::npos) {
        return ResizedPicture(table,
                              std::string_view(source).substr(resized + kResizedImage.size()));
    }
    const std::size_t stored = source.find(kImage);
    if (stored != std::string::npos) {
        return StoredPicture(table, std::string_view(source).substr(stored + kImage.size()));
    }
    return std::nullopt;
}

}  // namespace koralind::app
