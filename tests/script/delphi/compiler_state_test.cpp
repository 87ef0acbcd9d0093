// The compiler's saved state: component-stream values, the hand-made 80-bit extended numbers, and
// a whole compiler saved and read back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_host.h"
#include "platform/memory_stream.h"
#include "script/delphi/component_values.h"
#include "script/delphi/extended_float.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::TMemoryStream;
using platform::Variant;

// Each row is checked in both directions with exact equality, so a NaN cannot stand here: it never
// equals itself. It has its own check further down.
struct ExtendedCase {
    const char* name;
    double value;
    // The bytes run from lowest to highest: eight of mantissa, whose top bit is the written-out
    // leading one, then two with the sign in the top bit and an exponent biased by 16383. For -2
    // the last two give 0xC000: the sign, and 16384 - 16383 = 1, so -(1.0 * 2^1).
    ExtendedBytes bytes;
};

// The smallest subnormal double, 2^-1074, is a normalised number in the wider format: its exponent
// is 16383 - 1074 = 15309 = 0x3BCD and its leading bit is set. The conversion has to normalise on
// the way out and build a subnormal again on the way back.
const ExtendedCase kExtendedCases[] = {
    {"zero", 0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"one", 1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
    {"minus_two", -2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
    {"one_half", 0.5, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
    {"pi", 3.141592653589793, {0x00, 0xC0, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40}},
    {"infinity", std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
    {"smallest_subnormal", 4.9406564584124654e-324, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}},
};

class Extended : public ::testing::TestWithParam<ExtendedCase> {};

TEST_P(Extended, ConvertsBothWays) {
    const ExtendedCase& c = GetParam();
    EXPECT_EQ(DoubleToExtended(c.value), c.bytes);
    EXPECT_EQ(ExtendedToDouble(c.bytes), c.value);
}

// The row's name becomes the end of the test's name, so it has to be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Extended, ::testing::ValuesIn(kExtendedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Extended, LongMantissaRoundsToNearest) {
    // 1 + 2^-60 has more bits than a double: it rounds to 1.
    ExtendedBytes bytes{0x08, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    // The 0x08 is bit 3 of a mantissa whose bit 63 counts as 1, hence 2^(3-63) = 2^-60. Doubles
    // just above 1 are 2^-52 apart, so this lies far below the halfway point.
    EXPECT_EQ(ExtendedToDouble(bytes), 1.0);
    EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(std::nan("")))));
}

// Each integer takes the shortest form that holds it: 5 is type 2 and one byte, -200 is type 3 and
// 0xFF38 low byte first, 70000 is type 4 and 0x00011170. A string of 300 characters cannot use the
// one-byte length of type 6 and goes out as type 12.
TEST(ComponentValues, IntegersStringsAndBooleansTakeTheirForms) {
    TMemoryStream stream;
    ComponentWriter out(stream);
    out.Integer(5);
    out.Integer(-200);
    out.Integer(70000);
    out.String("ab");
    out.String(std::string(300, 'x'));
    out.Boolean(true);
    out.Boolean(false);
    const std::vector<std::uint8_t> bytes = Bytes(stream);
    // Fifteen bytes reach just to the type byte of the long string; its length and text are
    // checked by reading them back.
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 15);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{2, 5, 3, 0x38, 0xFF, 4, 0x70, 0x11, 1, 0, 6, 2, 'a',
                                               'b', 12}));
    // A boolean is a type byte alone, with no data after it, so the last two bytes of the stream
    // are the two booleans.
    EXPECT_EQ(bytes[bytes.size() - 2], 9);
    EXPECT_EQ(bytes.back(), 8);
    stream.SetPosition(0);
    ComponentReader in(stream);
    EXPECT_EQ(in.Integer(), 5);
    EXPECT_EQ(in.Integer(), -200);
    EXPECT_EQ(in.Integer(), 70000);
    EXPECT_EQ(in.String(), "ab");
    EXPECT_EQ(in.String(), std::string(300, 'x'));
    EXPECT_TRUE(in.Boolean());
    EXPECT_FALSE(in.Boolean());
}

// The stream keeps the width an integer was written in, not the type it had: 5 is expected back as
// a Byte, -5 and 1000 as Smallints, and only 100000 as the Integer it was. The reads must follow
// the order of the vector, since nothing in the stream names a value.
TEST(ComponentValues, ConstantsComeBackWithTheTypeOfTheirEncoding) {
    TMemoryStream stream;
    ComponentWriter out(stream);
    const std::vector<Variant> values{Variant(5),
                                      Variant(-5),
                                      Variant(1000),
                                      Variant(100000),
                                      Variant(2.5),
                                      Variant("text"),
                                      Variant(),
                                      Variant::Null(),
                                      Variant(true),
                                      Variant(1.5f),
                                      Variant::FromOleStr("wé"),
                                      Variant::FromCurrency(25000)};
    for (const Variant& value : values) out.Value(value);
    stream.SetPosition(0);
    ComponentReader in(stream);
    EXPECT_EQ(in.Value(), Variant::FromByte(5));
    EXPECT_EQ(in.Value(), Variant::FromSmallint(-5));
    EXPECT_EQ(in.Value(), Variant::FromSmallint(1000));
    EXPECT_EQ(in.Value(), Variant(100000));
    EXPECT_EQ(in.Value(), Variant(2.5));
    EXPECT_EQ(in.Value(), Variant("text"));
    EXPECT_EQ(in.Value(), Variant());
    EXPECT_EQ(in.Value(), Variant::Null());
    EXPECT_EQ(in.Value(), Variant(true));
    EXPECT_EQ(in.Value(), Variant(1.5f));
    EXPECT_EQ(in.Value(), Variant::FromOleStr("wé"));
    EXPECT_EQ(in.Value(), Variant::FromCurrency(25000));
}

TEST(ComponentValues, UnknownTypeByteIsAReadError) {
    TMemoryStream stream;
    const std::uint8_t bad = 99;
    stream.Write(&bad, 1);
    // Without going back to the start the reader would meet the end of the stream and never see
    // the bad byte.
    stream.SetPosition(0);
    ComponentReader in(stream);
    EXPECT_THROW(in.Value(), platform::EReadError);
}

// The source has one of each thing the tables must carry: a label, variables, a procedure, and a
// function with by-value, by-reference and defaulted parameters.
TEST(CompilerState, SavedAndReadBackGivesTheSameTables) {
    const char* source =
        "label L; const c = 2.5; var g, h; "
        "function F(a; var b; const c: Integer = 1): Integer; begin Result := a; L: end; "
        "procedure P; begin g := 'x'; end; begin g := F(1, h); end.";
    THalCompiler compiler(source, nullptr, nullptr);
    compiler.Compile();
    TMemoryStream stream;
    compiler.SaveToStream(stream);
    stream.SetPosition(0);
    auto read = THalCompiler::CreateFromStream(stream, nullptr);
    // The reader has to use up exactly what the writer produced; a field read too few or too many
    // would leave the position elsewhere.
    EXPECT_EQ(stream.Position(), stream.Size());
    // The sizes are asserted before each loop because both tables are then indexed with the same
    // counter.
    ASSERT_EQ(read->Symbols().Count(), compiler.Symbols().Count());
    for (std::int32_t k = 0; k < compiler.Symbols().Count(); ++k) {
        const TIdentListItem& a = compiler.Symbols()[k];
        const TIdentListItem& b = read->Symbols()[k];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.kind, b.kind);
        ASSERT_EQ(a.params.size(), b.params.size());
        for (std::size_t p = 0; p < a.params.size(); ++p) {
            EXPECT_EQ(a.params[p].name, b.params[p].name);
            EXPECT_EQ(a.params[p].mode, b.params[p].mode);
        }
    }
    ASSERT_EQ(read->LabelNames().Count(), 1);
    EXPECT_EQ(read->LabelNames()[0].name, "L");
    EXPECT_EQ(read->Code().Code(), compiler.Code().Code());
    ASSERT_EQ(read->Code().Targets().size(), compiler.Code().Targets().size());
    for (std::size_t k = 0; k < compiler.Code().Targets().size(); ++k) {
        EXPECT_EQ(read->Code().Targets()[k].position, compiler.Code().Targets()[k].position);
        EXPECT_EQ(read->Code().Targets()[k].set, compiler.Code().Targets()[k].set);
        EXPECT_EQ(read->Code().Targets()[k].referenced, compiler.Code().Targets()[k].referenced);
    }
    EXPECT_EQ(read->SlotCount(), compiler.SlotCount());
    // Declared constants are not saved: only pi is there.
    EXPECT_EQ(read->DeclaredConstants().Count(), 1);
    EXPECT_NE(read->DeclaredConstants().Find("pi"), nullptr);
}

// The six bytes are three integers in the one-byte form: -1 as 0xFF, the version 3, and a 0.
TEST(CompilerState, StartsWithMinusOneAndTheVersion) {
    THalCompiler compiler("begin end.", nullptr, nullptr);
    compiler.Compile();
    TMemoryStream stream;
    compiler.SaveToStream(stream);
    const std::vector<std::uint8_t> bytes = Bytes(stream);
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{2, 0xFF, 2, 3, 2, 0}));
}

// The first integer decides how the rest is read: -1 announces a version, while anything else,
// here 7, is already the slot counter. The calls below spell out the old layout in order, and the
// 12 after the two strings becomes the value of the only symbol.
TEST(CompilerState, OlderStreamWithoutVersionReads) {
    TMemoryStream stream;
    ComponentWriter out(stream);
    out.Integer(7);  // the slot counter, no version before it
    out.String("");
    out.String("\r\n");
    out.Integer(12);
    out.Integer(1);
    out.String("");
    out.Integer(0);
    out.Integer(0);
    out.Integer(0);
    stream.SetPosition(0);
    auto read = THalCompiler::CreateFromStream(stream, nullptr);
    EXPECT_EQ(read->SlotCount(), 7);
    ASSERT_EQ(read->Symbols().Count(), 1);
    EXPECT_EQ(read->Symbols()[0].value, 12);
}

// Three bytes cut from the end must give an exception, not a compiler with half-filled tables.
TEST(CompilerState, DamagedStreamIsAReadError) {
    THalCompiler compiler("var x; begin x := 1; end.", nullptr, nullptr);
    compiler.Compile();
    TMemoryStream stream;
    compiler.SaveToStream(stream);
    stream.SetSize(stream.Size() - 3);
    stream.SetPosition(0);
    EXPECT_THROW(THalCompiler::CreateFromStream(stream, nullptr), platform::EReadError);
}

}  // namespace
}  // namespace koralind::script::delphi::testing
