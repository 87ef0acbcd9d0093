/*
 * Checks how script values become native parameters and how native results become script values,
 * type group by type group. Received and Returned carry most of the work: each wraps a small
 * lambda in MakeInvoker and runs it through the invoker, so the conversion is exercised by a real
 * call rather than by hand. Received captures what the lambda was given, and Returned reads the
 * result slot the invoker filled. Where the earlier content of a variable or the exact bytes
 * matter, the tests call ParamTraits, VarFromSet, VarToSet or VarToChar directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "fake_classes.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/native_call.h"
#include "script/object_bridge.h"
#include "script/value_convert.h"

namespace koralind::script {
namespace {

using platform::Variant;
using testing::TFakeItems;
using testing::TFakeShape;

// What a registered routine with one parameter of type T receives for a script argument.
template <typename T>
T Received(const Variant& argument) {
    // T has to be default constructible and assignable, because the lambda overwrites this local
    // by reference. When the conversion throws, the exception leaves through the invoker call
    // below, which is what the EXPECT_THROW cases rely on.
    T received{};
    TNativeInvoker invoker =
        MakeInvoker([&received](T value) { received = value; }, TCallConv::cRegister);
    Variant args[] = {argument};
    Variant ignored;
    invoker({}, args, ignored);
    return received;
}

// What a script sees of a routine's result of type T.
template <typename T>
Variant Returned(T value) {
    // The lambda's return type is exactly T, so the static type of the argument picks the
    // conversion: Returned('A') tests char, while Returned(std::int8_t{-3}) tests the signed byte.
    TNativeInvoker invoker = MakeInvoker([value]() { return value; }, TCallConv::cRegister);
    Variant result;
    invoker({}, {}, result);
    return result;
}

TEST(ConversionTable, OrdinalRowsToNative) {
    // Two kinds of text that the byte row treats differently: the automation string "A" gives its
    // character code 65, while the native string "65" is parsed as a number and also gives 65.
    // Taking its first character would give 54, the code of '6'.
    Variant oleA = Variant::FromOleStr("A");
    Variant nativeDigits = Variant(std::string_view("65"));
    // Boolean
    EXPECT_TRUE(Received<bool>(Variant(true)));
    // The text is not parsed as a number here, since the signed byte row throws for the same "A";
    // having text makes it True and the empty text below is False.
    EXPECT_TRUE(Received<bool>(oleA));
    EXPECT_FALSE(Received<bool>(Variant::FromOleStr("")));
    EXPECT_TRUE(Received<bool>(Variant(256)));  // any non-zero value, not only its low byte
    EXPECT_FALSE(Received<bool>(Variant(0)));
    // Signed byte: True is -1 here.
    EXPECT_EQ(Received<std::int8_t>(Variant(true)), -1);
    // Out-of-range numbers wrap instead of throwing: 300 is 256 + 44, and the low byte 44 is kept.
    EXPECT_EQ(Received<std::int8_t>(Variant(300)), 44);
    EXPECT_THROW(Received<std::int8_t>(oleA), platform::EVariantError);
    // Unsigned byte and Char: the first character of an automation string only.
    EXPECT_EQ(Received<std::uint8_t>(oleA), 65);
    EXPECT_EQ(Received<char>(oleA), 'A');
    EXPECT_EQ(Received<std::uint8_t>(nativeDigits), 65);
    // As a parameter an empty text arrives as 0. Written into an existing byte variable it changes
    // nothing, as OrdinalRowsToNativeVariables shows.
    EXPECT_EQ(Received<std::uint8_t>(Variant::FromOleStr("")), 0);
    EXPECT_EQ(Received<std::uint8_t>(Variant(true)), 1);
    // 16 and 32 bits take the normalised integer: True is 1.
    EXPECT_EQ(Received<std::int16_t>(Variant(true)), 1);
    EXPECT_EQ(Received<std::int16_t>(Variant(-2)), -2);
    // 65535 lies above the signed 16-bit maximum of 32767, so this shows that the unsigned row
    // keeps the full upper half.
    EXPECT_EQ(Received<std::uint16_t>(Variant(65535)), 65535);
    EXPECT_EQ(Received<char16_t>(Variant(233)), u'\u00e9');
    EXPECT_THROW(Received<std::uint16_t>(oleA), platform::EVariantError);
    EXPECT_EQ(Received<std::int32_t>(Variant(true)), 1);
    EXPECT_EQ(Received<std::int32_t>(Variant(2.5)), 2);
    EXPECT_EQ(Received<std::int32_t>(Variant::FromOleStr("12")), 12);
    // Unsigned 32 bits: an automation string is read through 64 bits.
    EXPECT_EQ(Received<std::uint32_t>(Variant::FromOleStr("4294967295")), 0xFFFFFFFFu);
    // One past the 32-bit maximum: 4294967296 is 2^32, its low 32 bits are all zero, and the
    // result is 0 rather than an error.
    EXPECT_EQ(Received<std::uint32_t>(Variant::FromOleStr("4294967296")), 0u);
    // A negative integer keeps its bits, so -1 becomes all ones.
    EXPECT_EQ(Received<std::uint32_t>(Variant(-1)), 0xFFFFFFFFu);
    EXPECT_EQ(Received<std::uint32_t>(Variant(true)), 1u);
}

TEST(ConversionTable, OrdinalRowsFromNative) {
    EXPECT_EQ(Returned(true), Variant(true));
    EXPECT_EQ(Returned(true).VarType(), platform::varBoolean);
    EXPECT_EQ(Returned(std::int8_t{-3}), Variant(-3));
    EXPECT_EQ(Returned(std::uint8_t{200}), Variant(200));
    // A char goes back as its integer code, not as a one-character text.
    EXPECT_EQ(Returned('A'), Variant(65));
    EXPECT_EQ(Returned(std::int16_t{-300}), Variant(-300));
    EXPECT_EQ(Returned(std::uint16_t{65535}), Variant(65535));
    EXPECT_EQ(Returned(std::int32_t{7}), Variant(7));
    // 2^31 does not fit a signed 32-bit integer. The bits are kept, so the script sees the most
    // negative value instead of a larger type.
    EXPECT_EQ(Returned(std::uint32_t{0x80000000u}),
              Variant(std::numeric_limits<std::int32_t>::min()));
}

TEST(ConversionTable, OrdinalRowsToNativeVariables) {
    // A non-zero start value, so that a conversion that stores nothing can be told from one that
    // stores 0.
    std::uint8_t byte = 9;
    ParamTraits<std::uint8_t>::ToNative(Variant::FromOleStr(""), byte);
    EXPECT_EQ(byte, 9);  // an empty text leaves it
    ParamTraits<std::uint8_t>::ToNative(Variant::FromOleStr("B"), byte);
    EXPECT_EQ(byte, 66);
    char16_t wide = 1;
    // The text is UTF-8: the two bytes C3 A9 decode to one UTF-16 unit, 0x00E9. Copying the first
    // byte would give 0x00C3.
    ParamTraits<char16_t>::ToNative(Variant::FromOleStr("\xC3\xA9"), wide);
    EXPECT_EQ(wide, u'\u00e9');
    // This character, U+1F600, needs two UTF-16 units, D83D and DE00. A char16_t has room for one,
    // so the first is stored and the second is dropped.
    ParamTraits<char16_t>::ToNative(Variant::FromOleStr("\xF0\x9F\x98\x80"), wide);
    EXPECT_EQ(wide, 0xD83D);
    // Unlike the byte row above, an empty text does overwrite the variable, here with 0.
    ParamTraits<char16_t>::ToNative(Variant::FromOleStr(""), wide);
    EXPECT_EQ(wide, 0);
    bool flag = false;
    ParamTraits<bool>::ToNative(Variant(2), flag);
    EXPECT_TRUE(flag);
}

TEST(ConversionTable, FloatRows) {
    EXPECT_EQ(Received<float>(Variant::FromOleStr("1.5")), 1.5f);
    EXPECT_EQ(Received<double>(Variant(3)), 3.0);
    EXPECT_EQ(Received<long double>(Variant(0.25)), 0.25L);
    EXPECT_EQ(Received<Real>(Variant(2)).Value, 2.0);
    // The two halves together pin rounding to the nearest even number: 2.5 goes down to 2 and 3.5
    // goes up to 4. Truncation would give 3 for the second, and rounding halves up would give 3
    // for the first.
    EXPECT_EQ(Received<Comp>(Variant(2.5)).Value, 2);
    EXPECT_EQ(Received<Comp>(Variant(3.5)).Value, 4);
    // 1e30 is far beyond a 64-bit integer, and 1e300 below is far beyond a float's maximum of
    // about 3.4e38. Both throw, unlike the integer rows, which wrap.
    EXPECT_THROW(Received<Comp>(Variant(1e30)), platform::EVariantError);
    EXPECT_THROW(Received<float>(Variant(1e300)), platform::EVariantError);
    // Scaled counts ten-thousandths, so 1.2345 is stored as 12345, and the 25000 returned further
    // down stands for 2.5.
    EXPECT_EQ(Received<Currency>(Variant(1.2345)).Scaled, 12345);

    // A float is widened on its way back, so the script sees a double.
    EXPECT_EQ(Returned(1.5f).VarType(), platform::varDouble);
    EXPECT_EQ(Returned(2.5), Variant(2.5));
    EXPECT_EQ(Returned(0.5L), Variant(0.5));
    EXPECT_EQ(Returned(Real{4}), Variant(4.0));
    EXPECT_EQ(Returned(Comp{12345}), Variant(12345.0));
    EXPECT_EQ(Returned(Currency{25000}), Variant::FromCurrency(25000));
}

TEST(ConversionTable, StringRows) {
    EXPECT_EQ(Received<std::string>(Variant(5)), "5");
    EXPECT_EQ(Returned(std::string("x")), Variant::FromOleStr("x"));
    EXPECT_EQ(Received<WideString>(Variant(true)).Text, "True");
    EXPECT_EQ(Returned(WideString{"w"}), Variant::FromOleStr("w"));

    std::string longText(254, 'a');
    longText += "\xC3\xA9";  // a two-byte character across the 255th byte
    // A cut at exactly 255 bytes would keep C3 without its A9. The cut moves back to 254 and drops
    // the whole character, whereas the single-byte text in the next case fills all 255 bytes.
    EXPECT_EQ(Received<ShortString>(Variant(longText)).Text, std::string(254, 'a'));
    EXPECT_EQ(Received<ShortString>(Variant(std::string(300, 'b'))).Text.size(), 255u);
    EXPECT_EQ(Returned(ShortString{"s"}), Variant::FromOleStr("s"));

    // PChar and PWideChar: an integer 0 is nil, an empty text is not.
    auto pchar = [](const Variant& v) {
        // The start value differs from both nil and empty text, so a routine that was not called
        // cannot pass for either.
        std::optional<std::string> seen = std::string("unset");
        TNativeInvoker invoker = MakeInvoker(
            [&](const char* text) {
                // The text is copied while the routine runs, so the checks do not depend on the
                // pointer after the call. Received would have handed back the bare pointer.
                seen = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
            },
            TCallConv::cRegister);
        Variant args[] = {v};
        Variant ignored;
        invoker({}, args, ignored);
        return seen;
    };
    EXPECT_EQ(pchar(Variant(0)), std::nullopt);
    EXPECT_EQ(pchar(Variant("")), std::string());
    EXPECT_EQ(pchar(Variant(12)), std::string("12"));
    // A nil pointer returns as an empty text, so nil does not survive a round trip: passed in
    // again, that empty text arrives as a non-nil pointer.
    EXPECT_EQ(Returned(static_cast<const char*>(nullptr)), Variant::FromOleStr(""));
    EXPECT_EQ(Returned(static_cast<const char*>("p")), Variant::FromOleStr("p"));
    EXPECT_EQ(Received<PWideChar>(Variant(0)).Text, nullptr);
    EXPECT_EQ(Returned(PWideChar{"q"}), Variant::FromOleStr("q"));
}

TEST(ConversionTable, VariantAndInterfaceRows) {
    Variant target(7);
    // The routine receives the value behind the reference, 7, and not the reference itself.
    EXPECT_EQ(Received<Variant>(Variant::ByRef(&target)), Variant(7));
    // Even a result that is already a Variant is converted: native text leaves as an automation
    // string, as in the string rows.
    EXPECT_EQ(Returned(Variant(std::string_view("native"))), Variant::FromOleStr("native"));

    TFakeShape shape(nullptr);
    IDispatchRef dispatch = GetObjectDispatch(&shape);
    EXPECT_EQ(Received<IDispatchRef>(Variant::FromDispatch(dispatch)), dispatch);
    Variant held = Variant::FromDispatch(dispatch);
    EXPECT_EQ(Received<IDispatchRef>(Variant::ByRef(&held)), dispatch);
    // A value that holds no dispatch gives an empty reference rather than an error.
    EXPECT_EQ(Received<IDispatchRef>(Variant(5)), nullptr);
    EXPECT_EQ(Returned(dispatch), Variant::FromDispatch(dispatch));
    // An empty dispatch reference keeps its dispatch type, whereas a nil object pointer becomes
    // Null in ObjectRows.
    EXPECT_EQ(Returned(IDispatchRef()).VarType(), platform::varDispatch);
}

TEST(ConversionTable, ObjectRows) {
    testing::RegisterFakeBindings();
    TFakeShape shape(nullptr);
    Variant asVariant = VarFromObject(&shape);
    EXPECT_EQ(Received<TFakeShape*>(asVariant), &shape);
    EXPECT_EQ(Received<platform::TComponent*>(asVariant), &shape);
    EXPECT_EQ(Received<TFakeShape*>(Variant::Null()), nullptr);
    EXPECT_EQ(Received<TFakeShape*>(Variant()), nullptr);
    EXPECT_EQ(Received<TFakeShape*>(Variant(5)), nullptr);  // a number is never an object
    // An object of the wrong class throws, while Null, Empty and a number quietly give nil. The
    // class check is what keeps a routine from receiving a pointer to some other type.
    EXPECT_THROW(Received<TFakeShape*>(VarFromObject(shape.Items())), EScriptError);
    EXPECT_EQ(Returned(&shape), asVariant);
    EXPECT_TRUE(platform::VarIsNull(Returned(static_cast<TFakeShape*>(nullptr))));

    const platform::TClassInfo* cls = &TFakeShape::StaticClassInfo();
    EXPECT_EQ(Received<const platform::TClassInfo*>(VarFromClass(cls)), cls);
    // An object is not accepted in place of its class; the result is nil and nothing is thrown.
    EXPECT_EQ(Received<const platform::TClassInfo*>(asVariant), nullptr);
    EXPECT_EQ(VarToClass(Returned(cls)), cls);

    // A foreign dispatch stands for no object.
    class Foreign : public IDispatch {
        // Knows no names and has no members, so the value offers nothing beyond being a dispatch.
        HRESULT GetIDsOfNames(std::span<const std::string>, std::span<DispId>) override {
            return DISP_E_UNKNOWNNAME;
        }
        HRESULT Invoke(DispId, std::uint16_t, std::span<Variant>, Variant*, ExcepInfo*) override {
            return DISP_E_MEMBERNOTFOUND;
        }
    };
    EXPECT_EQ(VarToObject(Variant::FromDispatch(std::make_shared<Foreign>())), nullptr);
}

TEST(ConversionTable, PointerRowNeverTakesANumberForAnAddress) {
    TFakeShape shape(nullptr);
    Variant asVariant = VarFromObject(&shape);
    EXPECT_EQ(Received<void*>(asVariant), &shape);
    EXPECT_EQ(Received<void*>(Variant::Null()), nullptr);
    // Zero is the one number accepted here, as nil; 12345 below throws instead of becoming an
    // address.
    EXPECT_EQ(Received<void*>(Variant(0)), nullptr);
    EXPECT_THROW(Received<void*>(Variant(12345)), EScriptError);
    EXPECT_THROW(Received<void*>(Variant("text")), EScriptError);
    EXPECT_EQ(Returned(static_cast<void*>(&shape)), asVariant);
    // An untyped nil goes back as the integer 0, which the pointer row accepts again as nil. A
    // typed nil object goes back as Null.
    EXPECT_EQ(Returned(static_cast<void*>(nullptr)), Variant(0));
    int local = 0;
    // The address of a plain int belongs to no object, so the script gets Null and does not see
    // the address as a number.
    EXPECT_TRUE(platform::VarIsNull(Returned(static_cast<void*>(&local))));
}

TEST(ConversionTable, UntypedAndMethodPointerRowsConvertNothing) {
    Variant target(1);
    // Untyped carries a pointer to the variant. The argument is a reference, so the assignment
    // reaches target itself and is still visible after the call.
    TNativeInvoker invoker =
        MakeInvoker([](Untyped value) { *value.Value = Variant("changed"); }, TCallConv::cRegister);
    Variant args[] = {Variant::ByRef(&target)};
    Variant result;
    invoker({}, args, result);
    EXPECT_EQ(target, Variant("changed"));

    // Starts as false, so it turns true only if the routine ran and got an empty event. The
    // argument 5 is dropped without an error.
    bool wasEmpty = false;
    TNativeInvoker handler =
        MakeInvoker([&](platform::TNotifyEvent event) { wasEmpty = !event; }, TCallConv::cRegister);
    Variant anything[] = {Variant(5)};
    handler({}, anything, result);
    EXPECT_TRUE(wasEmpty);
    EXPECT_TRUE(platform::VarIsEmpty(Returned(platform::TNotifyEvent([](platform::TObject*) {}))));
}

TEST(ConversionTable, ArrayRows) {
    TFakeShape shape(nullptr);
    Variant values = platform::VarArrayOf({Variant(1), Variant(2.5), Variant::FromOleStr("x"),
                                           Variant(true), Variant::Null(),
                                           Variant::FromCurrency(10000), VarFromObject(&shape)});
    // Each element keeps its own kind as an alternative of the item type, and Null becomes
    // monostate. The next lines read them back by position.
    ArrayOfConst items = Received<ArrayOfConst>(values);
    ASSERT_EQ(items.Items.size(), 7u);
    EXPECT_EQ(std::get<std::int32_t>(items.Items[0]), 1);
    EXPECT_EQ(std::get<double>(items.Items[1]), 2.5);
    EXPECT_EQ(std::get<std::string>(items.Items[2]), "x");
    EXPECT_EQ(std::get<bool>(items.Items[3]), true);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(items.Items[4]));
    EXPECT_EQ(std::get<Currency>(items.Items[5]).Scaled, 10000);
    EXPECT_EQ(std::get<platform::TObject*>(items.Items[6]), &shape);
    // A lone value is not wrapped into an array of one, and an object is refused too. Further down
    // a nested array is refused as an element.
    EXPECT_THROW(Received<ArrayOfConst>(Variant(1)), EScriptError);
    EXPECT_THROW(Received<ArrayOfConst>(VarFromObject(&shape)), EScriptError);
    Variant nested = platform::VarArrayOf({platform::VarArrayOf({Variant(1)})});
    EXPECT_THROW(Received<ArrayOfConst>(nested), EScriptError);

    std::vector<std::int32_t> seen;
    TNativeInvoker open = MakeInvoker(
        [&](std::span<const std::int32_t> elements) {
            // The span is only a view, so the elements are copied out while the routine still
            // runs.
            seen.assign(elements.begin(), elements.end());
        },
        TCallConv::cRegister);
    // Each element goes through the 32-bit integer conversion on its own: 3 stays 3, True becomes
    // 1 and the text "4" is parsed to 4.
    Variant numbers[] = {platform::VarArrayOf({Variant(3), Variant(true), Variant("4")})};
    Variant result;
    open({}, numbers, result);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{3, 1, 4}));
    Variant notArray[] = {Variant(3)};
    EXPECT_THROW(open({}, notArray, result), EScriptError);

    EXPECT_EQ(Received<std::vector<std::string>>(platform::VarArrayOf({Variant(1), Variant("b")})),
              (std::vector<std::string>{"1", "b"}));
    // An upper bound one below the lower bound makes an array with no elements, which is accepted
    // as an empty vector.
    EXPECT_TRUE(
        Received<std::vector<double>>(platform::VarArrayCreate({0, -1}, platform::varVariant))
            .empty());
}

enum class Colour : std::uint8_t { Red, Green, Blue };
enum class Signed16 : std::int16_t { Low = -5 };

TEST(ConversionTable, EnumerationsAndSetsUseTheirStorageRows) {
    // The storage is an unsigned byte, so a one-character text counts by its code: character 2 is
    // Blue, the third member counted from 0.
    EXPECT_EQ(Received<Colour>(Variant::FromOleStr("\x02")), Colour::Blue);
    EXPECT_EQ(Returned(Colour::Green), Variant(1));
    EXPECT_EQ(Received<Signed16>(Variant(-5)), Signed16::Low);
    EXPECT_EQ(ParamTypeOf<Colour>().Row, TConvertRow::UnsignedByte);
    EXPECT_EQ(ParamTypeOf<Signed16>().Row, TConvertRow::Signed16);

    using Colours = platform::EnumSet<Colour>;
    // Each member is the bit of its ordinal: 5 is 1 + 4, bits 0 and 2, which are Red and Blue.
    // Green alone is bit 1 and returns as 2.
    EXPECT_EQ(Received<Colours>(Variant(5)), Colours({Colour::Red, Colour::Blue}));
    EXPECT_EQ(Returned(Colours({Colour::Green})), Variant(2));
}

TEST(ConversionTable, SetsReadAndWriteExactlyTheirBytes) {
    unsigned char bytes[4] = {0x05, 0x81, 0xFF, 0xFF};
    EXPECT_EQ(VarFromSet(bytes, 1), 0x05);
    // The first byte is the lowest: 05 81 reads as 0x8105.
    EXPECT_EQ(VarFromSet(bytes, 2), 0x8105);
    EXPECT_EQ(VarFromSet(bytes, 4), static_cast<std::int32_t>(0xFFFF8105u));
    EXPECT_EQ(VarFromSet(bytes, 3), static_cast<std::int32_t>(0xFFFF8105u));

    // The filler shows how far each write goes. Size 1 stores 0x34 from 0x1234 and leaves the
    // second byte at 0xAA; size 2 also stores 0x12 and leaves the third.
    unsigned char target[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    VarToSet(target, 1, Variant(0x1234));
    EXPECT_EQ(target[0], 0x34);
    EXPECT_EQ(target[1], 0xAA);
    VarToSet(target, 2, Variant(0x1234));
    EXPECT_EQ(target[1], 0x12);
    EXPECT_EQ(target[2], 0xAA);
}

TEST(ConversionTable, CharactersAndReferences) {
    EXPECT_EQ(VarToChar(Variant("hello")), 'h');
    EXPECT_EQ(VarToChar(Variant("")), '\0');
    // A number is turned into text first, so 42 gives '4' and not the character whose code is 42.
    EXPECT_EQ(VarToChar(Variant(42)), '4');
    Variant inner(3);
    Variant outer = Variant::ByRef(&inner);
    // Addresses are compared, as an equal copy would not prove that the reference leads to inner
    // itself.
    EXPECT_EQ(&platform::GetRefVariant(outer), &inner);
    // Sizes in bytes are rounded up to whole four-byte units: 5 needs 2, 8 fits exactly in 2, and
    // 0 needs none.
    EXPECT_EQ(GetDWordSize(5), 2);
    EXPECT_EQ(GetDWordSize(8), 2);
    EXPECT_EQ(GetDWordSize(0), 0);
}

}  // namespace
}  // namespace koralind::script
