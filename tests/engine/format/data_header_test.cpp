/*
 * Fixes the stored form of the table header byte by byte, so that a change in the layout is
 * noticed. A header with known values is encoded and compared with an image written by hand, and
 * that image is decoded back into the same header. The other tests cover scrambled, overlong and
 * damaged texts, a short image, the effective BLOB block size, the stamp applied before a write,
 * and the succession of logical ids.
 */
#include "engine/format/data_header.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_error_code.h"

namespace koralind::engine {
namespace {

using Image = std::array<std::uint8_t, kDataHeaderSize>;

// Writes the bytes one after another from offset on. The index is not checked, so the caller must
// keep all of them inside the image.
void Put(Image& image, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) image[offset++] = byte;
}

// Values such as 0x01020304 have a different number in each byte, so a wrong byte order cannot go
// unnoticed.
TDataHeader SampleHeader() {
    TDataHeader header;
    header.ChangeCounter = 0x01020304;
    header.BlobBlockSize = 1024;
    header.FreeHead = 7;
    header.NextRecord = 11;
    header.LastAutoInc = 0x12345678;
    header.RecordSize = 21;
    header.FieldCount = 1;
    header.BlobFieldCount = 2;
    header.Description = "Films";
    header.LanguageID = 0x0409;
    header.SortID = 1;
    header.UserMajorVersion = 2;
    header.UserMinorVersion = 3;
    header.Modified = true;
    header.LastBlobId = 9;
    return header;
}

// Every field at its offset, written out by hand.
Image GoldenImage() {
    // Starts from zeros, so any byte not set below is expected to be 0 in the encoded header,
    // including the unused ends of the texts.
    Image image{};
    Put(image, 0, {0x04, 0x03, 0x02, 0x01});   // change counter, after the stamp's + 1 below
    Put(image, 4, {0x00, 0x04, 0x00, 0x00});   // BLOB block size 1024
    Put(image, 8, {0x04});                     // version
    Put(image, 9, {0x07, 0x00, 0x00, 0x00});   // free-list head
    Put(image, 13, {0x0B, 0x00, 0x00, 0x00});  // next record
    Put(image, 17, {0x78, 0x56, 0x34, 0x12});  // last auto-increment
    Put(image, 21, {0x15, 0x00});              // record size 21
    Put(image, 23, {0x01, 0x00});              // field count
    Put(image, 25, {0x02, 0x00});              // BLOB fields
    // Day 45000.0 (2023-03-15) is stored as 45000 - 693594 = -648594.0: sign 1, exponent
    // 1023 + 19 = 0x412, mantissa (648594 - 2^19) << 33 = 0x3CB2400000000.
    Put(image, 27, {0x00, 0x00, 0x00, 0x00, 0x24, 0xCB, 0x23, 0xC1});
    // A text is a length byte followed by its characters, in a fixed space. The description has 50
    // bytes after its length, up to offset 85.
    Put(image, 35, {0x05, 'F', 'i', 'l', 'm', 's'});
    Put(image, 103, {0x09, 0x04});  // language
    Put(image, 105, {0x01, 0x00});  // sort
    Put(image, 107, {0x02, 0x00});  // user major
    Put(image, 109, {0x03, 0x00});  // user minor
    Put(image, 111, {0x01});        // modified
    // Last BLOB id, stored in four bytes with the lowest first.
    Put(image, 112, {0x09, 0x00, 0x00, 0x00});
    Put(image, 116, {0x40, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // 20800
    return image;
}

TEST(DataHeaderTest, GoldenImageHasEveryFieldAtItsOffset) {
    TDataHeader header = SampleHeader();
    // One less than in the image, because stamping the header adds 1.
    header.ChangeCounter = 0x01020303;
    StampHeaderForWrite(header, 45000.0);
    Image image;
    // Filled with a value other than zero, so that a byte the encoder fails to write shows up in
    // the comparison.
    image.fill(0xEE);
    EncodeDataHeader(header, image);
    EXPECT_EQ(image, GoldenImage());
    EXPECT_EQ(DecodeDataHeader(GoldenImage()), header);
    EXPECT_DOUBLE_EQ(LastWriteTime(header), 45000.0);
}

TEST(DataHeaderTest, NewHeaderIsTheEmptyFile) {
    const TDataHeader header;
    EXPECT_EQ(header.Version, 4);
    EXPECT_EQ(header.NextRecord, 1);
    EXPECT_EQ(header.ChangeCounter, 0);
    EXPECT_EQ(header.FreeHead, 0);
    EXPECT_EQ(header.LastAutoInc, 0);
    EXPECT_EQ(header.LastBlobId, 0);
}

TEST(DataHeaderTest, ScrambledTextsKeepTheirLengthBytePlain) {
    TDataHeader header = SampleHeader();
    header.Encrypted = true;
    header.Password = "secret";
    Image image{};
    EncodeDataHeader(header, image);

    EXPECT_EQ(image[86], 1);
    EXPECT_EQ(image[87], 6);
    // Text seed 0x93/0x2E: the first byte is XORed with 0x93 ^ 0x2E, the next with 0x94 ^ 0x2D.
    EXPECT_EQ(image[88], 's' ^ 0xBD);
    EXPECT_EQ(image[89], 'e' ^ 0xB9);
    // The unused end of the password space, bytes 94 to 102, stays zero and is not scrambled.
    for (std::size_t i = 88 + 6; i < 103; ++i) EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(image[35], 5);
    // The description begins with the same key byte as the password, so the sequence starts anew
    // for each text.
    EXPECT_EQ(image[36], 'F' ^ 0xBD);

    const TDataHeader decoded = DecodeDataHeader(image);
    EXPECT_EQ(decoded.Password, "secret");
    EXPECT_EQ(decoded.Description, "Films");
    EXPECT_EQ(decoded, header);
}

TEST(DataHeaderTest, PlainTableStoresTextsAsTheyAre) {
    TDataHeader header = SampleHeader();
    Image image{};
    EncodeDataHeader(header, image);
    EXPECT_EQ(image[36], 'F');
    EXPECT_EQ(image[86], 0);
}

// Cutting at 50 bytes would keep half of the two-byte character, so the whole character is dropped
// and 49 bytes remain. Byte 85, the last of the space, is therefore 0. The password is cut from 16
// characters to 15.
TEST(DataHeaderTest, TextsAreCutAtACharacterBoundary) {
    TDataHeader header;
    header.Description = std::string(49, 'a') + "\xC3\xA9";  // 51 bytes, "é" straddles 50
    header.Password = "0123456789abcde!";                    // 16 characters
    Image image{};
    EncodeDataHeader(header, image);
    const TDataHeader decoded = DecodeDataHeader(image);
    EXPECT_EQ(decoded.Description, std::string(49, 'a'));
    EXPECT_EQ(image[85], 0);
    EXPECT_EQ(decoded.Password, "0123456789abcde");
}

// A length of 200 taken at its word would read from byte 36 far into the fields that follow, so
// the decoder limits each length to the capacity of its text.
TEST(DataHeaderTest, DamagedLengthBytesReadNoFurtherThanTheirCapacity) {
    Image image = GoldenImage();
    image[35] = 200;
    image[87] = 255;
    const TDataHeader header = DecodeDataHeader(image);
    EXPECT_EQ(header.Description.size(), kTableDescriptionLength);
    EXPECT_EQ(header.Password.size(), kTablePasswordLength);
}

TEST(DataHeaderTest, ShortImageIsRefused) {
    const std::vector<std::uint8_t> image(kDataHeaderSize - 1);
    EXPECT_EQ(test::CodeOf([&] { DecodeDataHeader(image); }), errHeaderCorrupt);
}

// The upper half of the stored value is ignored, and a lower half of 0 means 512. So 0x10400 gives
// 0x0400 = 1024, and 0x10000 falls back to 512.
TEST(DataHeaderTest, BlobBlockSizeUsesTheLow16Bits) {
    struct Case {
        std::int32_t stored;
        std::uint16_t effective;
    };
    const Case cases[] = {{0, 512}, {1024, 1024}, {0x10000, 512}, {0x10400, 1024}, {-1, 0xFFFF}};
    for (const Case& c : cases) {
        TDataHeader header;
        header.BlobBlockSize = c.stored;
        EXPECT_EQ(EffectiveBlobBlockSize(header), c.effective) << c.stored;
    }
}

// The counter must go from the largest value to the smallest. A plain signed increment would be
// undefined there. The time is stored less 693594 days, so 1.5 becomes -693592.5.
TEST(DataHeaderTest, HeaderWriteStampsAndCountsWithWrapAround) {
    TDataHeader header;
    header.ChangeCounter = INT32_MAX;
    StampHeaderForWrite(header, 1.5);
    EXPECT_EQ(header.ChangeCounter, INT32_MIN);
    EXPECT_EQ(header.EngineStamp, kEngineStamp);
    EXPECT_DOUBLE_EQ(header.LastWrite, 1.5 - 693594.0);
}

// After the largest id the sequence returns to 1, not 0. A negative value also leads to 1, so a
// damaged id does not yield another negative one.
TEST(DataHeaderTest, LogicalIdsRunFromOneToTheLargestInt32) {
    EXPECT_EQ(NextLogicalId(0), 1);
    EXPECT_EQ(NextLogicalId(1), 2);
    EXPECT_EQ(NextLogicalId(kMaxLogicalId - 1), kMaxLogicalId);
    EXPECT_EQ(NextLogicalId(kMaxLogicalId), 1);
    EXPECT_EQ(NextLogicalId(-5), 1);
}

}  // namespace
}  // namespace koralind::engine
