/*
 * Pins down the bytes of a BLOB file: the header in the first 512 bytes, the chained blocks after
 * it, and the units in which both are scrambled. Most tests write through a BlobTableHandle, close
 * the file and compare the raw bytes of the location with hand-written hex, while the last three
 * call the encoding and arithmetic helpers directly. Numbers are stored with the low byte first,
 * and a block spends its first 18 bytes on its own header, which leaves 494 data bytes in a
 * 512-byte block.
 */
#include "engine/format/blob_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/scrambler.h"
#include "tests/engine/blob/blob_file_fixture.h"

namespace koralind::engine {
namespace {

using testing::BlobFileLocation;
using testing::BlobTableHandle;

// Reads two digits at a time and skips blanks between pairs, so the fields of a header can be set
// apart. A blank must not split a pair, and a single digit left at the end is ignored.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The first bytes given in hex, the rest of size zero.
std::vector<std::uint8_t> Padded(const std::string& hex, std::size_t size) {
    std::vector<std::uint8_t> bytes = FromHex(hex);
    bytes.resize(size, 0);
    return bytes;
}

std::vector<std::uint8_t> BlobSlice(const std::vector<std::uint8_t>& bytes, std::size_t at,
                                    std::size_t size) {
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
}

// counter 1 | reserved 0 | version 4 | free head 0 | next block 512 | modified mark 1
const std::string kNewHeaderHex = "01000000 00000000 04 00000000 00020000 01";

TEST(BlobFormatTest, NewFileIsItsHeaderByteForByte) {
    // The bytes must not depend on whether the location is in memory or not.
    for (const bool inMemory : {true, false}) {
        BlobFileLocation location(inMemory);
        {
            BlobTableHandle handle(location, 512, false);
            handle.file.CreateFile();
            handle.file.WriteHeader(false);
            // The file is closed and the handle leaves its scope before the bytes are read back
            // below.
            handle.file.Close();
        }
        EXPECT_EQ(location.ReadAll(), Padded(kNewHeaderHex, 512)) << "in memory " << inMemory;
    }
}

TEST(BlobFormatTest, ScrambledHeaderIsOneUnitOf512Bytes) {
    BlobFileLocation location(true);
    {
        BlobTableHandle handle(location, 512, true);
        handle.file.CreateFile();
        handle.file.WriteHeader(false);
        handle.file.Close();
    }
    std::vector<std::uint8_t> expected = Padded(kNewHeaderHex, 512);
    // The whole 512 bytes are scrambled in one call, the zero padding after the 18 header bytes
    // included, so the padding must match as well.
    ScrambleBuffer(expected.data(), 512, CurrentEngineSettings().dataSeed);
    EXPECT_EQ(location.ReadAll(), expected);
}

// A value of 495 bytes in 512-byte blocks: a full first block and a second holding one byte.
TEST(BlobFormatTest, TwoBlockChainByteForByte) {
    BlobFileLocation location(true);
    const std::vector<std::uint8_t> value = testing::PatternBytes(495);
    {
        BlobTableHandle handle(location, 512, false);
        handle.file.CreateFile();
        handle.file.WriteHeader(false);
        std::int32_t first = 0;
        std::int32_t id = 0;
        // Post fills in both zero variables: the first block lies right behind the header at 512,
        // and the id is 1, the counter of a new file, which then moves on to 2.
        handle.Post(first, id, value);
        EXPECT_EQ(first, 512);
        EXPECT_EQ(id, 1);
        handle.WriteBack();
        handle.file.Close();
    }
    const std::vector<std::uint8_t> bytes = location.ReadAll();
    // The header and two blocks: 512 + 2 * 512. The slices below rely on this size.
    ASSERT_EQ(bytes.size(), 1536u);
    // counter 2 | next block 1536
    EXPECT_EQ(BlobSlice(bytes, 0, 18), FromHex("02000000 00000000 04 00000000 00060000 01"));
    // previous 0 | next 1024 | used 494 | id 1 | total 495
    EXPECT_EQ(BlobSlice(bytes, 512, 18), FromHex("00000000 00040000 EE01 01000000 EF010000"));
    // EE01 above is 0x01EE, or 494, the room left in the block; EF01 is 495, the length of the
    // whole value, which only the first block carries.
    EXPECT_EQ(BlobSlice(bytes, 530, 494), BlobSlice(value, 0, 494));
    // previous 512 | next 0 | used 1 | id 1 | total 0
    EXPECT_EQ(BlobSlice(bytes, 1024, 18), FromHex("00020000 00000000 0100 01000000 00000000"));
    // The second block starts at 1024, so its data starts at 1042 and holds the one byte left
    // over, value[494].
    EXPECT_EQ(bytes[1042], value[494]);
    // The unused rest of the last block, 1043 up to 1536, is written as zeros.
    EXPECT_EQ(BlobSlice(bytes, 1043, 493), std::vector<std::uint8_t>(493, 0));
}

TEST(BlobFormatTest, ScrambledBlockIsTwoUnits) {
    BlobFileLocation plainLocation(true);
    BlobFileLocation scrambledLocation(true);
    // With 46 data bytes in each 64-byte block, 100 bytes take three blocks holding 46, 46 and 8.
    const std::vector<std::uint8_t> value = testing::PatternBytes(100);
    for (auto* location : {&plainLocation, &scrambledLocation}) {
        BlobTableHandle handle(*location, 64, location == &scrambledLocation);
        handle.file.CreateFile();
        std::int32_t first = 0;
        std::int32_t id = 0;
        handle.Post(first, id, value);
        handle.WriteBack();
        handle.file.Close();
    }
    const std::vector<std::uint8_t> plain = plainLocation.ReadAll();
    const std::vector<std::uint8_t> scrambled = scrambledLocation.ReadAll();
    ASSERT_EQ(plain.size(), scrambled.size());
    const ScramblerSeed seed = CurrentEngineSettings().dataSeed;
    // Starts behind the file header, so only blocks are compared. Scrambling the plain block
    // header and its data in two separate calls must give the stored bytes; one call over all 64
    // is not the format.
    for (std::size_t at = 512; at < plain.size(); at += 64) {
        std::vector<std::uint8_t> header = BlobSlice(plain, at, 18);
        std::vector<std::uint8_t> data = BlobSlice(plain, at + 18, 46);
        ScrambleBuffer(header.data(), 18, seed);
        ScrambleBuffer(data.data(), 46, seed);
        EXPECT_EQ(BlobSlice(scrambled, at, 18), header) << "block at " << at;
        EXPECT_EQ(BlobSlice(scrambled, at + 18, 46), data) << "block at " << at;
    }
}

TEST(BlobFormatTest, BlockHeaderRoundTrip) {
    // The values sit at the edges of their fields: -2 becomes FEFFFFFF, a used size of 65535 fills
    // its two bytes, and 65535 * 3 is 0x2FFFD, stored as FDFF0200.
    const TBlockHeader header{0x01020304, -2, 0xFFFF, 0x7FFFFFFF, 65535 * 3};
    std::vector<std::uint8_t> image(kBlockHeaderSize);
    EncodeBlockHeader(header, image);
    EXPECT_EQ(image, FromHex("04030201 FEFFFFFF FFFF FFFFFF7F FDFF0200"));
    EXPECT_EQ(DecodeBlockHeader(image), header);
}

// An offset is valid from 512 up to but not including the next block, and only at a whole number
// of blocks past 512. So 600 fails because 88 is no multiple of 512, and 512 + 65536 fails because
// it is one byte past a block of 65535.
TEST(BlobFormatTest, BlockOffsetValidity) {
    struct Case {
        const char* name;
        std::int64_t offset;
        std::int32_t nextBlock;
        std::int32_t blockSize;
        bool valid;
    };
    const Case cases[] = {
        {"first block", 512, 1024, 512, true},
        {"last block", 1536, 2048, 512, true},
        {"the next block itself", 2048, 2048, 512, false},
        {"inside the header", 256, 2048, 512, false},
        {"zero", 0, 2048, 512, false},
        {"negative", -512, 2048, 512, false},
        {"between blocks", 600, 2048, 512, false},
        {"no blocks yet", 512, 512, 512, false},
        {"smallest blocks", 512 + 64 * 3, 512 + 64 * 4, 64, true},
        {"largest blocks", 512 + 65535, 512 + 65535 * 2, 65535, true},
        {"largest blocks, misaligned", 512 + 65536, 512 + 65535 * 3, 65535, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBlockOffset(c.offset, c.nextBlock, c.blockSize), c.valid) << c.name;
}

// Divides by the data bytes per block, not the block size, and rounds up: 494 fits in one 512-byte
// block and 495 needs two. An empty value needs none.
TEST(BlobFormatTest, BlocksForSize) {
    EXPECT_EQ(BlocksForSize(0, 512), 0);
    EXPECT_EQ(BlocksForSize(494, 512), 1);
    EXPECT_EQ(BlocksForSize(495, 512), 2);
    EXPECT_EQ(BlocksForSize(46 * 3, 64), 3);
    // Rounding up adds 45 to the largest 32-bit size, which overflows 32 bits; the expected value
    // is computed in 64 bits and comes to 46,684,428.
    EXPECT_EQ(BlocksForSize(0x7FFFFFFF, 64), (0x7FFFFFFFLL + 45) / 46);
}

}  // namespace
}  // namespace koralind::engine
