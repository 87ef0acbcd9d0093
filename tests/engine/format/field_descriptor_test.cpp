/*
 * Pins down the 768-byte field descriptor of a data file, the record layout derived from it and
 * the scrambling of the descriptor area. The tests build descriptors in memory, let SetStoredSize
 * and then AssignFieldOffsets fill in the derived values, and compare bytes, sizes and offsets
 * with numbers worked out by hand. That order matters, because offsets and record size rest on the
 * stored sizes. The expected byte positions are a file format: changing one means that existing
 * files read differently.
 */
#include "engine/format/field_descriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/format/data_header.h"
#include "engine/format/record_layout.h"
#include "engine/format/scrambler.h"
#include "engine_error_code.h"

namespace koralind::engine {
namespace {

// SetStoredSize runs last because it derives StoredSize and StoredDecimals from the type, declared
// size and decimals. A test that changes one of those afterwards has to call it again, or the
// derived values go stale.
TFieldDescriptor Descriptor(std::uint16_t number, std::string name, std::uint8_t type,
                       std::uint8_t size = 0, std::uint8_t subType = fldstNone) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = std::move(name);
    field.FieldType = type;
    field.Size = size;
    field.SubType = subType;
    SetStoredSize(field);
    return field;
}

TEST(FieldDescriptorTest, GoldenDescriptorHasEveryAttributeAtItsOffset) {
    TFieldDescriptor field = Descriptor(3, "Price", fldBCD);
    field.Description = "Cost";
    field.Decimals = 2;
    SetStoredSize(field);
    field.Offset = 0x0102;
    field.Required = true;
    field.CaseConversion = ccUpperCase;
    field.MinValue = "0";
    field.MaxValue = "99";
    field.DefaultValue = "1";
    field.Calculated = true;
    field.CalcReference = 0xA1B2C3D4;
    field.Hidden = true;
    field.Descending = true;
    field.QualifiedName = "T.Price";

    std::array<std::uint8_t, kFieldDescriptorSize> expected{};
    auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) expected[at++] = byte;
    };
    put(0, {0x03, 0x00});
    put(2, {5, 'P', 'r', 'i', 'c', 'e'});
    // The distances give the room for each text: 33 - 2 = 31 bytes for the name, a length byte
    // plus 30, and 84 - 33 = 51 for the description, a length byte plus 50.
    put(33, {4, 'C', 'o', 's', 't'});
    put(84, {8, 0, 0, 2, 8, 2});  // type, subtype, declared, decimals, stored 8, decimals copy
    put(90, {0x02, 0x01, 1, 2});
    put(94, {1, '0'});
    put(145, {2, '9', '9'});
    put(196, {1, '1'});
    put(247, {1, 0xD4, 0xC3, 0xB2, 0xA1, 1, 1});
    put(254, {7, 'T', '.', 'P', 'r', 'i', 'c', 'e'});

    std::array<std::uint8_t, kFieldDescriptorSize> block;
    // The filler proves that the encoder also zeroes the unused bytes; one it skipped would stay
    // 0xEE and break the comparison.
    block.fill(0xEE);
    EncodeFieldDescriptor(field, block);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(DecodeFieldDescriptor(expected), field);
}

TEST(FieldDescriptorTest, StoredSizeFollowsTheType) {
    struct Case {
        std::uint8_t type;
        std::uint8_t declared;
        std::uint8_t stored;
    };
    // A string stores one byte more than declared, for its terminator: 10 becomes 11. fldBytes and
    // fldRawDeclared keep the declared size, and so do fldUnknown and the bare code 16. The other
    // types get their size although 0 is declared.
    const Case cases[] = {
        {fldString, 10, 11},      {fldString, 250, 251}, {fldDate, 0, 4},
        {fldBlob, 0, 8},          {fldBoolean, 0, 2},    {fldSmallInt, 0, 2},
        {fldInteger, 0, 4},       {fldFloat, 0, 8},      {fldBCD, 0, 8},
        {fldBytes, 17, 17},       {fldTime, 0, 4},       {fldTimestamp, 0, 8},
        {fldWord, 0, 2},          {fldRaw4, 0, 4},       {fldRaw10, 0, 10},
        {fldRawDeclared, 33, 33}, {fldUnknown, 5, 5},    {16, 7, 7},
    };
    for (const Case& c : cases) {
        TFieldDescriptor field = Descriptor(1, "F", c.type, c.declared);
        field.Decimals = 3;
        SetStoredSize(field);
        EXPECT_EQ(field.StoredSize, c.stored) << int(c.type);
        EXPECT_EQ(field.StoredDecimals, 3);
    }
}

TEST(FieldDescriptorTest, RecordLayoutOfOneStringField) {
    std::vector<TFieldDescriptor> fields{Descriptor(1, "Title", fldString, 10)};
    AssignFieldOffsets(fields);
    EXPECT_EQ(ComputeRecordSize(fields), 21u);  // 9 + null flag + 10 characters + terminator
    EXPECT_EQ(fields[0].Offset, 9);
    // Record numbers start at 1, so record 3 has two records before it: 895 + 42 = 937.
    // DataFileSize with 4 gives 895 + 63 = 958, the place where record 4 would begin.
    EXPECT_EQ(RecordFileOffset(1, 21, 3), 127u + 768u + 2u * 21u);
    EXPECT_EQ(DataFileSize(1, 21, 4), 127u + 768u + 3u * 21u);
    EXPECT_EQ(DataAreaOffset(1), 895u);
}

TEST(FieldDescriptorTest, AutoIncrementAndCalculatedFieldsTakeNoPlace) {
    std::vector<TFieldDescriptor> fields{
        Descriptor(1, "Id", fldInteger, 0, fldstAutoInc),
        Descriptor(2, "Year", fldSmallInt),
        Descriptor(3, "Total", fldFloat),
        Descriptor(4, "Cover", fldBlob, 0, fldstGraphic),
    };
    fields[2].Calculated = true;
    fields[2].Offset = 400;
    AssignFieldOffsets(fields);
    // The auto-increment value lies inside the 9 bytes that open a record, so Year still starts at
    // 9. Year takes a null flag and 2 bytes, which puts Cover at 12; its flag and 8 bytes end the
    // record at 21. The calculated field keeps whatever offset it had.
    EXPECT_EQ(fields[0].Offset, 5);
    EXPECT_EQ(fields[1].Offset, 9);
    EXPECT_EQ(fields[2].Offset, 400);
    EXPECT_EQ(fields[3].Offset, 12);
    EXPECT_EQ(ComputeRecordSize(fields), 9u + 3u + 9u);
}

TEST(FieldDescriptorTest, RecordSizeIsComputedBeyond16Bits) {
    std::vector<TFieldDescriptor> fields;
    for (std::uint16_t i = 1; i <= 300; ++i)
        fields.push_back(Descriptor(i, "F" + std::to_string(i), fldString, 250));
    // The sum is 75,609, more than 16 bits can hold; a narrower result would wrap around to
    // 10,073.
    EXPECT_EQ(ComputeRecordSize(fields), 9u + 300u * 252u);
}

TEST(FieldDescriptorTest, AppendLimits) {
    struct Case {
        std::int32_t number;
        std::uint16_t recordSize;
        bool allowed;
    };
    // Two limits apply together: the number must lie between 1 and 99,999,999, and number times
    // record size may not exceed 2,000,000,000. The third case reaches exactly that product and is
    // refused for its number alone.
    const Case cases[] = {
        {1, 21, true},
        {99'999'999, 20, true},
        {100'000'000, 20, false},
        {20'000'000, 100, true},  // exactly 2,000,000,000 bytes before it
        {20'000'001, 100, false},
        {30'518, 65'535, true},   // 1,999,997,130 bytes
        {30'519, 65'535, false},  // 2,000,062,665 bytes
        {0, 21, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanAppendRecord(c.number, c.recordSize), c.allowed) << c.number;
}

TEST(FieldDescriptorTest, DamagedNameLengthReadsWhatItClaims) {
    std::array<std::uint8_t, kFieldDescriptorSize> block{};
    EncodeFieldDescriptor(Descriptor(1, "Title", fldString, 10), block);
    // Byte 2 is the length of the name, whose slot has room for 30 characters. The decoder takes
    // the length at its word and does not clamp it.
    block[2] = 40;
    EXPECT_EQ(DecodeFieldDescriptor(block).FieldName.size(), 40u);
}

TEST(FieldDescriptorTest, LongTextsAreCutOnWrite) {
    // The two-byte character would fall on bytes 30 and 31 of a text limited to 30, so it is
    // dropped whole instead of being split.
    TFieldDescriptor field = Descriptor(1, std::string(29, 'n') + "\xC3\xA9", fldString, 10);
    field.DefaultValue = std::string(60, 'd');
    std::array<std::uint8_t, kFieldDescriptorSize> block{};
    EncodeFieldDescriptor(field, block);
    const TFieldDescriptor decoded = DecodeFieldDescriptor(block);
    EXPECT_EQ(decoded.FieldName, std::string(29, 'n'));
    EXPECT_EQ(decoded.DefaultValue, std::string(50, 'd'));
}

std::vector<TFieldDescriptor> NumberedFields(std::size_t count) {
    std::vector<TFieldDescriptor> fields;
    for (std::size_t i = 1; i <= count; ++i)
        fields.push_back(
            Descriptor(static_cast<std::uint16_t>(i), "Field" + std::to_string(i), fldInteger));
    AssignFieldOffsets(fields);
    return fields;
}

TEST(FieldDescriptorTest, AreaRoundTripsThroughScrambling) {
    const std::vector<TFieldDescriptor> fields = NumberedFields(3);
    std::vector<std::uint8_t> area(DescriptorAreaSize(3));
    EncodeDescriptorArea(fields, area);
    const std::vector<std::uint8_t> plain = area;
    ScrambleDescriptorArea(area);
    EXPECT_NE(area, plain);
    UnscrambleDescriptorArea(area, kEngineStamp);
    EXPECT_EQ(area, plain);
    EXPECT_EQ(DecodeDescriptorArea(area), fields);
}

TEST(FieldDescriptorTest, AreaOf256FieldsStaysPlainWhenScrambled) {
    const std::vector<TFieldDescriptor> fields = NumberedFields(256);
    std::vector<std::uint8_t> area(DescriptorAreaSize(256));
    // 196,608 is 3 × 65,536, so the low 16 bits of this length are zero. The area must come out of
    // the scrambler unchanged, unlike the smaller ones in the neighbouring tests.
    ASSERT_EQ(area.size(), 196'608u);
    EncodeDescriptorArea(fields, area);
    const std::vector<std::uint8_t> plain = area;
    ScrambleDescriptorArea(area);
    EXPECT_EQ(area, plain);
}

TEST(FieldDescriptorTest, UnstampedFileWasScrambledOverTheLow16BitsOfItsLength) {
    const std::vector<TFieldDescriptor> fields = NumberedFields(100);  // 76,800 bytes
    std::vector<std::uint8_t> area(DescriptorAreaSize(100));
    EncodeDescriptorArea(fields, area);
    const std::vector<std::uint8_t> plain = area;

    std::vector<std::uint8_t> old = plain;
    // Only the first 11,264 bytes are scrambled, the length modulo 65,536. A stamp of 0 makes
    // UnscrambleDescriptorArea undo just that stretch, whereas the non-zero stamp further down
    // makes it cover all 76,800 bytes.
    ScrambleBuffer(old.data(), 76'800 - 65'536, CurrentEngineSettings().dataSeed);
    UnscrambleDescriptorArea(old, 0);
    EXPECT_EQ(old, plain);

    std::vector<std::uint8_t> current = plain;
    ScrambleDescriptorArea(current);
    EXPECT_NE(current[76'799], plain[76'799]);  // the writer covers the whole area now
    UnscrambleDescriptorArea(current, 20800);
    EXPECT_EQ(current, plain);
}

TEST(FieldDescriptorTest, AreaOfPartialDescriptorIsRefused) {
    const std::vector<std::uint8_t> area(kFieldDescriptorSize + 1);
    EXPECT_EQ(test::CodeOf([&] { DecodeDescriptorArea(area); }), errHeaderCorrupt);
}

TEST(FieldDescriptorTest, StringValuesAreCutAndEmptyIsNull) {
    std::vector<TFieldDescriptor> fields{Descriptor(1, "Title", fldString, 4)};
    AssignFieldOffsets(fields);
    // The record has 9 + flag + 4 characters + terminator = 15 bytes, with the flag at 9 and the
    // text from 10 to 14.
    std::vector<std::uint8_t> record(ComputeRecordSize(fields), 0xEE);

    PutStringValue(record, fields[0], "ab\xC3\xA9z");  // 5 bytes; "é" fits, "z" does not
    EXPECT_EQ(record[9], 1);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 10, record.end()),
              (std::vector<std::uint8_t>{'a', 'b', 0xC3, 0xA9, 0}));
    EXPECT_EQ(GetStringValue(record, fields[0]), "ab\xC3\xA9");

    PutStringValue(record, fields[0], "abc\xC3\xA9");  // "é" would straddle the end
    EXPECT_EQ(GetStringValue(record, fields[0]), "abc");
    // This byte held the second half of the earlier "é"; left in place, it would run on behind the
    // shorter text.
    EXPECT_EQ(record[13], 0);

    // Empty and null are one state for a string: storing "" marks the field null, and reading a
    // null field gives "" back.
    PutStringValue(record, fields[0], "");
    EXPECT_TRUE(IsFieldNull(record, fields[0]));
    EXPECT_EQ(record[10], 0);
    EXPECT_EQ(GetStringValue(record, fields[0]), "");
}

}  // namespace
}  // namespace koralind::engine
