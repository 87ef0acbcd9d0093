/*
 * Compares a data file's header with the field descriptors stored behind it and, unless only
 * verifying, writes back the field count and scrambled flag they bear out. The descriptors are
 * read first as the flag says, and the other way round only if that reading tells no count.
 * Corrections gather in the decoded header and the finding's lines, then go to the file in a
 * single header write.
 */
#include "engine/maint/data_file_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "engine/format/data_header.h"
#include "engine/format/data_header_repair.h"
#include "engine/format/field_descriptor.h"
#include "engine/format/record_layout.h"
#include "engine/io/file_handler.h"
#include "engine/maint/table_repair_log.h"

namespace koralind::engine {
namespace {

// The descriptors the file holds after its header, up to 1,024, read as scrambled or not.
std::vector<TFieldDescriptor> HeldDescriptors(TFileHandler& file, const TDataHeader& header,
                                              bool scrambled, std::int64_t fileSize) {
    const std::int64_t room = fileSize - static_cast<std::int64_t>(kDataHeaderSize);
    // The number comes from the file's size, since the header's count is the value in doubt; bytes
    // of records may therefore be decoded as well. The room is not negative, as the caller turns
    // away files shorter than a header.
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(room / static_cast<std::int64_t>(kFieldDescriptorSize),
                               kMaxFieldCount));
    std::vector<std::uint8_t> area(DescriptorAreaSize(count));
    if (area.empty()) return {};
    file.ReadAt(kDataHeaderSize, area.data(), static_cast<std::int64_t>(area.size()));
    if (scrambled) UnscrambleDescriptorArea(area, header.EngineStamp);
    return DecodeDescriptorArea(area);
}

}  // namespace

TDataLayoutFinding CheckDataFileLayout(const std::string& fileName, bool inMemory,
                                       bool verifyOnly) {
    TFileHandler file;
    file.SetFileName(fileName);
    file.SetInMemory(inMemory);
    file.SetExclusive(true);
    file.SetReadOnlyRequest(verifyOnly);
    file.Open();
    const std::int64_t fileSize = file.GetFileSize();
    if (fileSize < static_cast<std::int64_t>(kDataHeaderSize))
        return {TDataLayoutState::BeyondRepair, {DataFileCutLine(fileSize, 0)}};
    std::array<std::uint8_t, kDataHeaderSize> image{};
    file.ReadAt(0, image.data(), kDataHeaderSize);
    TDataHeader header = DecodeDataHeader(image);
    if (header.Version != kDataFileVersion) return {};
    const std::vector<TFieldDescriptor> held =
        HeldDescriptors(file, header, header.Encrypted, fileSize);
    if (FieldCountFits(header, held)) return {};

    TDataLayoutFinding finding{TDataLayoutState::Wrong, {}};
    std::optional<std::uint16_t> told = FieldCountOfDescriptors(header, held);
    if (!told) {
        const std::vector<TFieldDescriptor> other =
            HeldDescriptors(file, header, !header.Encrypted, fileSize);
        told = FieldCountOfDescriptors(header, other);
        // The other reading may fit the count the header already has. Then the flag alone was
        // wrong: told stays empty and the count is kept.
        if (told || FieldCountFits(header, other)) {
            finding.Lines.push_back(ScrambledFlagLine(!verifyOnly));
            header.Encrypted = !header.Encrypted;
        }
    }
    if (told) {
        finding.Lines.push_back(FieldCountLine(header.FieldCount, *told, !verifyOnly));
        header.FieldCount = *told;
    }
    if (!finding.Lines.empty()) {
        // The finding is still Wrong here, but the file was opened read-only and stays unwritten.
        if (verifyOnly) return finding;
        EncodeDataHeader(header, image);
        file.WriteAt(0, image.data(), kDataHeaderSize);
        file.Flush();
        return finding;
    }
    // A count of none opens, and the header repair reports it.
    if (header.FieldCount <= held.size()) return {};
    // A possible count above the descriptors held means a cut file: 40 fields with room for 25,
    // say. A count past the limit, such as 5,000, gives no expected size to report.
    if (header.FieldCount <= kMaxFieldCount)
        return {TDataLayoutState::BeyondRepair,
                {DataFileCutLine(fileSize,
                                 static_cast<std::int64_t>(DataAreaOffset(header.FieldCount)))}};
    return {TDataLayoutState::BeyondRepair, {UnknownFieldCountLine(header.FieldCount)}};
}

}  // namespace koralind::engine
