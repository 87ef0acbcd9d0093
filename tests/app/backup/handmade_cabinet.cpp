/*
 * Builds a whole cabinet in memory as one string: header, folder record, file table, one data
 * block. The entries' contents are joined into a single run while the file table fills, and the
 * run is wrapped as LZX if asked for. Only then are the offsets and the total known, so the header
 * is written after the parts it describes have been measured.
 */
#include "handmade_cabinet.h"

namespace koralind::app::backup::test {

namespace {

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The format's block checksum: the data XORed as little-endian 32-bit words, the last partial
// word with its bytes in reverse order.
std::uint32_t Checksum(const std::string& data, std::uint32_t seed) {
    std::uint32_t sum = seed;
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
        // The step through uint8_t matters where char is signed: a byte 0xC3 would otherwise widen
        // to 0xFFFFFFC3 and spoil the rest of the word.
        sum ^= static_cast<std::uint8_t>(data[i]) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[i + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[i + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[i + 3])) << 24;
    }
    std::uint32_t tail = 0;
    for (; i < data.size(); ++i) tail = tail << 8 | static_cast<std::uint8_t>(data[i]);
    return sum ^ tail;
}

// An LZX stream of one uncompressed block: no E8 translation (1 bit), block type 3 (3 bits),
// the block size (24 bits), padding to the next 16-bit word, the three repeated offsets, the bytes.
std::string LzxUncompressedBlock(const std::string& data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    // The fields take the top 28 bits and the low 4 are the padding. Bits are read from the high
    // end of each word, so the high half goes out first: 5 bytes give 0x30000050, stored as 00 30
    // 50 00.
    const std::uint32_t bits = 0u << 31 | 3u << 28 | size << 4;
    std::string block;
    Put16(block, bits >> 16);
    Put16(block, bits & 0xFFFF);
    for (int offset = 0; offset < 3; ++offset) Put32(block, 1);
    block += data;
    if (data.size() % 2 != 0) block += '\0';
    return block;
}

}  // namespace

std::string HandmadeCabinet(const std::vector<HandmadeEntry>& entries,
                            HandmadeCompression compression) {
    std::string uncompressed;
    std::string fileTable;
    for (const HandmadeEntry& entry : entries) {
        Put32(fileTable, static_cast<std::uint32_t>(entry.Content.size()));
        // Taken before this entry's content is appended: contents of 3 and 5 bytes start at 0 and
        // 3.
        Put32(fileTable, static_cast<std::uint32_t>(uncompressed.size()));
        Put16(fileTable, 0);                                 // folder
        Put16(fileTable, (2020 - 1980) << 9 | 5 << 5 | 17);  // 2020-05-17
        Put16(fileTable, 13 << 11 | 45 << 5 | 30 / 2);       // 13:45:30
        Put16(fileTable, 0x20);                              // archive attribute
        fileTable += entry.Name;
        fileTable += '\0';
        uncompressed += entry.Content;
    }
    const bool lzx = compression == HandmadeCompression::Lzx;
    const std::string data = lzx ? LzxUncompressedBlock(uncompressed) : uncompressed;

    const std::uint32_t headerSize = 36, folderSize = 8;
    const std::uint32_t filesAt = headerSize + folderSize;
    // A single entry "a.txt" takes 16 fixed bytes, 5 for the name and 1 for its terminator, so
    // data starts at 44 + 22 = 66. With 10 stored bytes the total is 66 + 8 + 10 = 84.
    const auto dataAt = static_cast<std::uint32_t>(filesAt + fileTable.size());
    const auto total = static_cast<std::uint32_t>(dataAt + 8 + data.size());

    std::string cabinet = "MSCF";
    Put32(cabinet, 0);
    Put32(cabinet, total);
    Put32(cabinet, 0);
    Put32(cabinet, filesAt);
    Put32(cabinet, 0);
    cabinet += '\3';  // version 1.3
    cabinet += '\1';
    Put16(cabinet, 1);  // folders
    Put16(cabinet, static_cast<std::uint32_t>(entries.size()));
    Put16(cabinet, 0);  // flags
    Put16(cabinet, 12345);
    Put16(cabinet, 0);
    Put32(cabinet, dataAt);
    Put16(cabinet, 1);  // data blocks
    Put16(cabinet, lzx ? 0x1503 : 0);
    cabinet += fileTable;

    std::string sizes;
    // The first size counts the LZX framing and padding byte, the second only the contents. Both
    // enter the checksum, which is seeded with that of the data.
    Put16(sizes, static_cast<std::uint32_t>(data.size()));
    Put16(sizes, static_cast<std::uint32_t>(uncompressed.size()));
    Put32(cabinet, Checksum(sizes, Checksum(data, 0)));
    cabinet += sizes;
    cabinet += data;
    return cabinet;
}

}  // namespace koralind::app::backup::test
