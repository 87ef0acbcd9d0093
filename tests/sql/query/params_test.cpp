// Parameter values and types, the list's name rules, and the stored "Data" block.

#include "sql/params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/db/database_error.h"
#include "platform/memory_stream.h"
#include "platform/variant_array.h"

namespace koralind::sql {
namespace {

using namespace platform;
using namespace platform::db;

// Checks single parameters and parameter lists on their own, with no query or database. Values go
// in through the setters and come back through the readers, and a list is written to a memory
// stream and loaded into a second list. ErrorOf turns an EDatabaseError into its message, so one
// comparison covers both the throw and its text. It gives an empty string when nothing is thrown,
// and other exceptions pass through. DataBlock builds stored bytes by hand, so loading is also
// checked without relying on the writer.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDatabaseError& error) {
        return error.what();
    }
    return {};
}

TEST(Params, ValueChoosesTheDataType) {
    // The two long strings stand on either side of a limit: 250 characters still give ftString,
    // 251 give ftBlob. Both floating widths end up as ftFloat.
    const struct {
        Variant value;
        TFieldType type;
    } cases[] = {
        {Variant::FromSmallint(5), ftSmallint},
        {Variant(std::int32_t{5}), ftInteger},
        {Variant(2.5), ftFloat},
        {Variant(2.5f), ftFloat},
        {Variant::FromCurrency(25000), ftBCD},
        {Variant::FromDate(45000.5), ftDateTime},
        {Variant(true), ftBoolean},
        {Variant(std::string(250, 'x')), ftString},
        {Variant(std::string(251, 'x')), ftBlob},
        {Variant::FromOleStr("ole"), ftString},
        {Variant(), ftUnknown},
        {Variant::Null(), ftUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VarTypeAsText(c.value.VarType()));
        TOSTRELParam param(nullptr);
        param.SetValue(c.value);
        EXPECT_EQ(param.DataType(), c.type);
        EXPECT_TRUE(param.Bound());
        // This holds for the empty and the Null Variant too: assigning them leaves the type
        // unknown, yet the parameter counts as bound and not null. Clear is what makes a parameter
        // null.
        EXPECT_FALSE(param.IsNull());
        EXPECT_EQ(param.Value(), c.value);
    }
}

TEST(Params, TextConvertsToTheDataType) {
    TOSTRELParam typed(nullptr);
    typed.SetDataType(ftInteger);
    // Declaring a type is not giving a value, so the parameter stays unbound until SetText.
    EXPECT_FALSE(typed.Bound());
    typed.SetText("12");
    EXPECT_EQ(typed.Value(), Variant(std::int32_t{12}));
    EXPECT_TRUE(typed.Bound());

    TOSTRELParam fresh(nullptr);
    fresh.SetText("12");
    // With no type declared, the text is kept as it is and makes the parameter a string; above,
    // the declared ftInteger turned the same "12" into a number.
    EXPECT_EQ(fresh.DataType(), ftString);
    EXPECT_EQ(fresh.Value(), Variant("12"));

    TOSTRELParam flag(nullptr);
    flag.SetDataType(ftBoolean);
    flag.SetText("true");
    // The capital shows that the text was converted to a boolean and back, not stored as typed.
    EXPECT_EQ(flag.AsString(), "True");
}

TEST(Params, ClearKeepsBoundAndReadersGiveDefaultsWhenNull) {
    TOSTRELParam param(nullptr);
    param.SetAsInteger(7);
    param.Clear();
    EXPECT_TRUE(param.IsNull());
    EXPECT_TRUE(param.Bound());
    // Clear drops the value but not the type, so a null can still be bound as an integer. The
    // readers then answer an empty string or zero and do not raise.
    EXPECT_EQ(param.DataType(), ftInteger);
    EXPECT_EQ(param.AsString(), "");
    EXPECT_EQ(param.AsInteger(), 0);
    EXPECT_EQ(param.AsDateTime(), 0);
}

TEST(Params, ItemsAnswersEveryEntryOfANameWithTheFirst) {
    TOSTRELParams params;
    params.CreateParam(ftUnknown, "p", ptUnknown);
    params.CreateParam(ftUnknown, "P", ptUnknown);
    params.CreateParam(ftUnknown, "q", ptInput);
    // Items looks the entry up again by its name, ignoring case: index 1 is "P", whose first match
    // is "p" at index 0, so the 3 lands there. Entry is the plain access by position.
    params.Items(1).SetAsInteger(3);
    EXPECT_EQ(&params.Items(1), &params.Entry(0));
    EXPECT_EQ(params.Entry(0).AsInteger(), 3);
    // The second entry of the name stays untouched, which is why code that needs its value must go
    // through Items or the name.
    EXPECT_EQ(params.Entry(1).DataType(), ftUnknown);
    EXPECT_EQ(&params.ParamByName("Q"), &params.Entry(2));
    EXPECT_EQ(ErrorOf([&] { params.ParamByName("r"); }), "Parameter 'r' not found");
}

TEST(Params, AssignValuesMatchesNamesExactly) {
    TOSTRELParams target;
    target.CreateParam(ftUnknown, "Name", ptUnknown);
    target.CreateParam(ftUnknown, "id", ptUnknown);
    TOSTRELParams source;
    source.CreateParam(ftUnknown, "name", ptUnknown).SetAsString("x");
    source.CreateParam(ftUnknown, "id", ptUnknown).SetAsInteger(4);
    target.AssignValues(source);
    // Unlike ParamByName, AssignValues compares names with their case: "name" does not reach
    // "Name", while "id" receives both the value and the bound flag.
    EXPECT_EQ(target.Entry(0).DataType(), ftUnknown);
    EXPECT_FALSE(target.Entry(0).Bound());
    EXPECT_EQ(target.Entry(1).AsInteger(), 4);
    EXPECT_TRUE(target.Entry(1).Bound());
}

TEST(Params, ParamValuesReadsAndWritesSeveralNames) {
    TOSTRELParams params;
    params.CreateParam(ftUnknown, "a", ptUnknown).SetAsInteger(1);
    params.CreateParam(ftUnknown, "b", ptUnknown).SetAsString("two");
    const Variant both = params.ParamValues("a;b");
    ASSERT_TRUE(VarIsArray(both));
    // The array follows the order of the names in the request.
    EXPECT_EQ(both.ArrayValue().Elements(),
              (std::vector<Variant>{Variant(std::int32_t{1}), Variant("two")}));
    // Values pair with names by position, here "B" with b and 9.5 with a. The integer that a held
    // before does not force the new value to an integer.
    params.SetParamValues("b;a", VarArrayOf({Variant("B"), Variant(9.5)}));
    EXPECT_EQ(params.ParamValues("a"), Variant(9.5));
    EXPECT_EQ(params.ParamByName("b").AsString(), "B");
    // One unknown name fails the whole read, even though "a" exists.
    EXPECT_EQ(ErrorOf([&] { params.ParamValues("a;c"); }), "Parameter 'c' not found");
}

TEST(Params, IsEqualAndAssignCopyTheWholeList) {
    TOSTRELParams a;
    a.CreateParam(ftUnknown, "x", ptInput).SetAsFloat(1.5);
    a.CreateParam(ftUnknown, "y", ptUnknown).Clear();
    TOSTRELParams b;
    b.Assign(a);
    EXPECT_TRUE(a.IsEqual(b));
    // Type and value stay equal here, so the bound flag alone is enough to make two lists differ.
    b.Entry(0).SetBound(false);
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(Params, DestroyedParameterLeavesItsList) {
    TOSTRELParams params;
    // The constructor enters the parameter in the list it is given and the destructor takes it out
    // again, so the list keeps no pointer to a deleted entry.
    auto* param = new TOSTRELParam(&params);
    EXPECT_EQ(params.Count(), 1u);
    delete param;
    EXPECT_EQ(params.Count(), 0u);
}

TEST(Params, StoredDataOfEveryTypeComesBack) {
    TOSTRELParams params;
    params.CreateParam(ftUnknown, "s", ptInput).SetAsString("text");
    params.CreateParam(ftUnknown, "i", ptUnknown).SetAsInteger(-7);
    params.CreateParam(ftUnknown, "small", ptUnknown).SetAsSmallInt(-3);
    params.CreateParam(ftUnknown, "w", ptUnknown).SetAsWord(65000);
    params.CreateParam(ftUnknown, "bool", ptUnknown).SetAsBoolean(true);
    params.CreateParam(ftUnknown, "f", ptUnknown).SetAsFloat(2.25);
    params.CreateParam(ftUnknown, "cur", ptUnknown).SetAsCurrency(3.5);
    params.CreateParam(ftUnknown, "bcd", ptUnknown).SetAsBCD(123456);
    params.CreateParam(ftUnknown, "d", ptUnknown).SetAsDate(EncodeDate(2024, 2, 29));
    params.CreateParam(ftUnknown, "t", ptUnknown).SetAsTime(EncodeTime(13, 14, 15, 16));
    params.CreateParam(ftUnknown, "dt", ptUnknown)
        .SetAsDateTime(EncodeDate(1, 1, 1) + EncodeTime(1, 2, 3, 0));
    params.CreateParam(ftUnknown, "m", ptUnknown).SetAsMemo("memo");
    // The length is passed because the data holds a zero byte, at which a plain literal would end.
    params.CreateParam(ftUnknown, "b", ptUnknown).SetAsBlob(std::string("a\0b", 3));
    // This entry has a type but a null value, while the next has neither type nor value; both
    // states must survive storing.
    params.CreateParam(ftInteger, "null", ptOutput).Clear();
    params.CreateParam(ftUnknown, "none", ptResult);
    TMemoryStream stream;
    params.WriteData(stream);
    // The block starts with its version, low byte first, and the writer uses version 1.
    EXPECT_EQ(stream.Memory()[0], 1);
    // Writing leaves the position at the end, so it must go back before the block can be read.
    stream.SetPosition(0);
    TOSTRELParams loaded;
    loaded.ReadData(stream);
    ASSERT_EQ(loaded.Count(), params.Count());
    for (std::size_t i = 0; i < params.Count(); ++i) {
        SCOPED_TRACE(params.Entry(i).Name());
        const TOSTRELParam& a = params.Entry(i);
        const TOSTRELParam& b = loaded.Entry(i);
        EXPECT_EQ(b.Name(), a.Name());
        EXPECT_EQ(b.DataType(), a.DataType());
        EXPECT_EQ(b.ParamType(), a.ParamType());
        EXPECT_EQ(b.IsNull(), a.IsNull());
        EXPECT_EQ(b.Bound(), a.Bound());
        // Values are compared only where there is one; for the last two entries the flags and
        // types above say everything.
        if (a.DataType() != ftUnknown && !a.IsNull()) {
            EXPECT_EQ(b.AsString(), a.AsString());
        }
    }
    EXPECT_EQ(loaded.ParamByName("b").AsBlob(), std::string("a\0b", 3));
    EXPECT_EQ(loaded.ParamByName("d").AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(loaded.ParamByName("bcd").AsBCD(), 123456);
}

// Hand-written blocks of each version: one integer entry "n" = 5, input, bound.
std::vector<std::uint8_t> DataBlock(std::uint16_t version) {
    // Version 2 stores the counts and the name length in four bytes. Versions 0 and 1 use two
    // bytes for the counts and one for the name length.
    const bool wide = version == 2;
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(version), 0};
    // Writes a count low byte first. Just the low byte is filled, so n must stay below 256.
    auto count = [&](std::uint32_t n) {
        bytes.push_back(static_cast<std::uint8_t>(n));
        bytes.push_back(0);
        if (wide) bytes.insert(bytes.end(), {0, 0});
    };
    count(1);
    bytes.push_back(1);
    if (wide) bytes.insert(bytes.end(), {0, 0, 0});
    bytes.push_back('n');
    bytes.push_back(ptInput);
    bytes.push_back(ftInteger);
    // The size of the value comes before its bytes: four, then the integer 5 with its low byte
    // first.
    count(4);
    bytes.insert(bytes.end(), {5, 0, 0, 0});
    bytes.push_back(0);  // not null
    bytes.push_back(1);  // bound
    return bytes;
}

TEST(Params, StoredDataVersionsZeroToTwoLoadAndThreeIsRefused) {
    for (std::uint16_t version : {0, 1, 2}) {
        SCOPED_TRACE(version);
        const std::vector<std::uint8_t> block = DataBlock(version);
        TMemoryStream stream;
        stream.WriteBuffer(block.data(), block.size());
        stream.SetPosition(0);
        TOSTRELParams params;
        params.ReadData(stream);
        ASSERT_EQ(params.Count(), 1u);
        EXPECT_EQ(params.Entry(0).Name(), "n");
        EXPECT_EQ(params.Entry(0).AsInteger(), 5);
        EXPECT_EQ(params.Entry(0).ParamType(), ptInput);
        EXPECT_TRUE(params.Entry(0).Bound());
    }
    std::vector<std::uint8_t> block = DataBlock(1);
    block[0] = 3;
    TMemoryStream stream;
    stream.WriteBuffer(block.data(), block.size());
    stream.SetPosition(0);
    TOSTRELParams params;
    // The old entry shows that a refused load leaves the list empty and does not bring back what
    // it held.
    params.CreateParam(ftUnknown, "old", ptUnknown);
    EXPECT_EQ(ErrorOf([&] { params.ReadData(stream); }), "Unable to load bind parameters");
    EXPECT_EQ(params.Count(), 0u);
}

TEST(Params, StoredDataRefusesTruncatedBlocksAndLargeValues) {
    std::vector<std::uint8_t> block = DataBlock(1);
    // A version 1 block has 16 bytes. The 12 that remain end after two of the four value bytes, so
    // the size promises more than the stream holds.
    block.resize(block.size() - 4);
    TMemoryStream stream;
    stream.WriteBuffer(block.data(), block.size());
    stream.SetPosition(0);
    TOSTRELParams params;
    EXPECT_EQ(ErrorOf([&] { params.ReadData(stream); }), "Unable to load bind parameters");

    TOSTRELParams large;
    large.CreateParam(ftUnknown, "pic", ptUnknown).SetAsBlob(std::string(3000, 'x'));
    TMemoryStream out;
    EXPECT_EQ(ErrorOf([&] { large.WriteData(out); }),
              "Parameter 'pic', cannot save data larger than 2048 bytes");
}

TEST(Params, StoredSizesAndUnbindableTypes) {
    TOSTRELParam param(nullptr);
    param.SetName("p");
    EXPECT_EQ(ErrorOf([&] { param.GetDataSize(); }), "Field 'p' is of unknown type");
    param.SetDataType(ftBytes);
    EXPECT_EQ(ErrorOf([&] { param.GetData(); }), "Field 'p' is of an unsupported type");
    param.SetDataType(ftLargeint);
    EXPECT_EQ(ErrorOf([&] { param.GetDataSize(); }), "Field 'p' is of an unsupported type");
    // The setter replaces the unsupported type, so the same parameter can be measured again.
    param.SetAsString("abc");
    // Strings and memos take one byte more than their three characters, whereas the blob below
    // takes exactly three.
    EXPECT_EQ(param.GetDataSize(), 4u);
    param.SetAsMemo("abc");
    EXPECT_EQ(param.GetDataSize(), 4u);
    param.SetAsBlob("abc");
    EXPECT_EQ(param.GetDataSize(), 3u);
    param.SetAsDate(EncodeDate(1, 1, 1));
    const std::vector<std::uint8_t> day = param.GetData();
    // A date is stored as a day number in four bytes, low byte first, with 1 January of year 1 as
    // day 1.
    EXPECT_EQ(day, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace koralind::sql
