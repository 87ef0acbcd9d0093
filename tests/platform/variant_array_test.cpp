/*
 * Exercises variant arrays from creation through element access, resizing and copying. Bounds are
 * given as a flat list of low and high pairs or as VarArrayBound values, and an element is
 * addressed with one index per dimension. Failures surface as EVariantError, whose kind and text
 * some tests inspect through CaptureVariantError. Each test builds its own arrays, but inside a
 * test later checks rely on what earlier writes and resizes left behind.
 */
#include "platform/variant_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/variant.h"
#include "tests/platform/variant_test_support.h"

namespace koralind::platform {
namespace {

using testing::CaptureVariantError;

const FormatSettings kFixed{};

TEST(VariantArrayTest, CreateGivesBoundsAndZeroElements) {
    // The flat list pairs up as 1..3 and -2..0, so there are 3 * 3 = 9 elements. Dimensions are
    // numbered from 1.
    const Variant a = VarArrayCreate({1, 3, -2, 0}, varInteger);
    EXPECT_EQ(a.VarType(), varArray | varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayLowBound(a, 2), -2);
    EXPECT_EQ(VarArrayHighBound(a, 2), 0);
    EXPECT_EQ(a.ArrayValue().ElementCount(), 9u);
    EXPECT_EQ(VarArrayGet(a, {3, -2}), Variant(0));

    // A fresh element is the zero of its element type, which for varVariant is Empty and not the
    // number 0.
    EXPECT_EQ(VarArrayGet(VarArrayCreate({0, 0}, varVariant), {0}), Variant());
    EXPECT_EQ(VarArrayGet(VarArrayCreate({0, 0}, varOleStr), {0}), Variant::FromOleStr(""));
    EXPECT_EQ(VarArrayGet(VarArrayCreate({0, 0}, varBoolean), {0}), Variant(false));
    // Asking a plain value for its dimension count gives 0, while asking it for a bound raises
    // NotArray.
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
}

TEST(VariantArrayTest, AnEmptyDimensionIsAllowed) {
    // A high bound of low - 1 is the smallest one accepted: -1 - 0 + 1 = 0 elements.
    const Variant a = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(VarArrayHighBound(a, 1), -1);
    EXPECT_EQ(a.ArrayValue().ElementCount(), 0u);
    EXPECT_EQ(VarArrayOf({}).ArrayValue().ElementCount(), 0u);
}

TEST(VariantArrayTest, CreationFailures) {
    struct Case {
        const char* name;
        std::vector<VarArrayBound> bounds;
        TVarType type;
    };
    // {5, 3} lies two below its low bound, one more than an empty dimension may. The overflow row
    // asks for 2^32 * 2^31 = 2^63 elements, more than a signed 64-bit count can hold, so the size
    // has to be checked without trusting a plain product. The 65 dimensions hold a single element
    // in all, so the number of dimensions alone must cause that failure.
    const Case cases[] = {
        {"no dimension", {}, varVariant},
        {"high below low - 1", {{5, 3}}, varVariant},
        {"element type empty", {{0, 1}}, varEmpty},
        {"element type null", {{0, 1}}, varNull},
        {"element type by reference", {{0, 1}}, varByRef | varVariant},
        {"element type array", {{0, 1}}, varArray | varInteger},
        {"unknown element type", {{0, 1}}, 0x0E},
        {"too many elements", {{0, 1 << 20}, {0, 1 << 20}}, varByte},
        {"too many elements overflow", {{INT32_MIN, INT32_MAX}, {0, INT32_MAX}}, varByte},
        {"too many dimensions", std::vector<VarArrayBound>(65, VarArrayBound{0, 0}), varByte},
    };
    for (const Case& c : cases) {
        const EVariantError e = CaptureVariantError([&] { VarArrayCreate(c.bounds, c.type); });
        EXPECT_EQ(e.Kind(), VariantErrorKind::ArrayCreate) << c.name;
        EXPECT_STREQ(e.what(), "Error creating variant array") << c.name;
    }
    // Three numbers leave a low bound without its high bound.
    EXPECT_THROW(VarArrayCreate({0, 1, 2}, varVariant), EVariantError);
}

TEST(VariantArrayTest, PutConvertsToTheElementType) {
    Variant a = VarArrayCreate({0, 2}, varInteger);
    // The text parses to 41, the tie 2.5 rounds to the even 2, and True becomes -1.
    VarArrayPut(a, Variant("41"), {0}, kFixed);
    VarArrayPut(a, Variant(2.5), {1}, kFixed);
    VarArrayPut(a, Variant(true), {2}, kFixed);
    EXPECT_EQ(VarArrayGet(a, {0}), Variant(41));
    EXPECT_EQ(VarArrayGet(a, {1}), Variant(2));
    EXPECT_EQ(VarArrayGet(a, {2}), Variant(-1));

    // A failed conversion must leave the element as it was, so index 0 still holds 41 afterwards.
    const EVariantError e = CaptureVariantError([&] { VarArrayPut(a, Variant("x"), {0}, kFixed); });
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Integer)");
    EXPECT_EQ(VarArrayGet(a, {0}), Variant(41));
}

TEST(VariantArrayTest, IndicesOutsideTheBoundsFail) {
    Variant a = VarArrayCreate({1, 2, 1, 3}, varVariant);
    // With bounds 1..2 and 1..3 the rows go below the first dimension, above the first, above the
    // second, then give too few and too many indices.
    const std::vector<std::vector<std::int32_t>> bad = {{0, 1}, {3, 1}, {1, 4}, {1}, {1, 1, 1}};
    for (const auto& indices : bad) {
        const EVariantError e = CaptureVariantError([&] { VarArrayGet(a, indices); });
        EXPECT_EQ(e.Kind(), VariantErrorKind::ArrayBounds);
        EXPECT_STREQ(e.what(), "Variant array index out of bounds");
        EXPECT_THROW(VarArrayPut(a, Variant(1), indices), EVariantError);
    }
    EXPECT_THROW(VarArrayLowBound(a, 0), EVariantError);
    EXPECT_THROW(VarArrayHighBound(a, 3), EVariantError);

    // One dimension takes a shorter way to its element; the same bounds hold there.
    Variant line = VarArrayCreate({-2, 2}, varVariant);
    VarArrayPut(line, Variant(10), {-2});
    VarArrayPut(line, Variant(50), {2});
    // Index -2 maps to storage offset 0 and index 2 to offset 4, the last of five elements.
    EXPECT_EQ(line.ArrayValue().Elements().front(), Variant(10));
    EXPECT_EQ(line.ArrayValue().Elements().back(), Variant(50));
    for (const auto& indices : std::vector<std::vector<std::int32_t>>{{-3}, {3}, {0, 0}}) {
        EXPECT_THROW(VarArrayGet(line, indices), EVariantError) << indices.size();
    }
    // The range 0..-1 contains no index, so even its low bound is rejected.
    Variant none = VarArrayCreate({0, -1}, varVariant);
    EXPECT_THROW(VarArrayGet(none, {0}), EVariantError);
}

TEST(VariantArrayTest, ValuesThatAreNoArraysFail) {
    Variant notArray(5);
    const EVariantError e = CaptureVariantError([&] { VarArrayLowBound(notArray, 1); });
    EXPECT_EQ(e.Kind(), VariantErrorKind::NotArray);
    EXPECT_STREQ(e.what(), "Variant is not an array");
    EXPECT_THROW(VarArrayGet(notArray, {0}), EVariantError);
    EXPECT_THROW(VarArrayPut(notArray, Variant(1), {0}), EVariantError);
    EXPECT_THROW(VarArrayRedim(notArray, 3), EVariantError);
}

TEST(VariantArrayTest, FirstIndexVariesFastestAndRedimKeepsElements) {
    Variant a = VarArrayCreate({0, 1, 0, 1}, varInteger);
    for (std::int32_t j = 0; j <= 1; ++j) {
        for (std::int32_t i = 0; i <= 1; ++i) VarArrayPut(a, Variant(10 * i + j), {i, j});
    }
    // The offset is i + 2 * j, so the order is (0,0), (1,0), (0,1), (1,1), with values 0, 10, 1,
    // 11.
    const std::vector<Variant> storage = {Variant(0), Variant(10), Variant(1), Variant(11)};
    EXPECT_EQ(a.ArrayValue().Elements(), storage);

    // Redim sets the high bound of the last dimension. As that index varies slowest, growing adds
    // elements at the end and the offsets of the old ones stay valid.
    VarArrayRedim(a, 2);
    EXPECT_EQ(VarArrayHighBound(a, 2), 2);
    EXPECT_EQ(VarArrayGet(a, {1, 1}), Variant(11));
    EXPECT_EQ(VarArrayGet(a, {1, 2}), Variant(0));

    VarArrayRedim(a, 0);
    EXPECT_EQ(VarArrayGet(a, {1, 0}), Variant(10));
    EXPECT_THROW(VarArrayGet(a, {1, 1}), EVariantError);

    // With a low bound of 0, -1 empties the array and -2 is one step too far.
    VarArrayRedim(a, -1);
    EXPECT_EQ(a.ArrayValue().ElementCount(), 0u);
    EXPECT_THROW(VarArrayRedim(a, -2), EVariantError);
    EXPECT_THROW(VarArrayRedim(a, 1 << 30), EVariantError);
}

TEST(VariantArrayTest, ArraysOfVariantsHoldValuesNotReferences) {
    Variant target(1);
    const Variant ref = Variant::ByRef(&target);
    // The reference is read at the moment of storing, here and in VarArrayPut, so changing the
    // target to 2 later leaves both elements at 1.
    Variant a = VarArrayOf({ref, Variant("b")});
    VarArrayPut(a, ref, {1});
    target = Variant(2);
    EXPECT_EQ(VarArrayGet(a, {0}), Variant(1));
    EXPECT_EQ(VarArrayGet(a, {1}), Variant(1));
}

TEST(VariantArrayTest, ElementReferencesOnlyInVariantArrays) {
    Variant a = VarArrayOf({Variant(1), Variant(2)});
    const std::int32_t index = 1;
    Variant elementRef = Variant::ByRef(&VarArrayElementRef(a, std::span(&index, 1)));
    // The assignment goes through the reference into the array's own element.
    GetRefVariant(elementRef) = Variant("via reference");
    EXPECT_EQ(VarArrayGet(a, {1}), Variant("via reference"));

    // Writing through a reference would bypass the conversion to Double that VarArrayPut performs,
    // so typed arrays refuse to hand one out.
    Variant typed = VarArrayCreate({0, 1}, varDouble);
    const EVariantError e =
        CaptureVariantError([&] { VarArrayElementRef(typed, std::span(&index, 1)); });
    EXPECT_EQ(e.Kind(), VariantErrorKind::InvalidOperation);
}

TEST(VariantArrayTest, ArrayRoutinesReadThroughReferences) {
    Variant a = VarArrayCreate({0, 1}, varVariant);
    Variant ref = Variant::ByRef(&a);
    VarArrayPut(ref, Variant(7), {1});
    VarArrayRedim(ref, 2);
    EXPECT_EQ(VarArrayGet(a, {1}), Variant(7));
    EXPECT_EQ(VarArrayHighBound(ref, 1), 2);
    EXPECT_EQ(VarArrayDimCount(ref), 1);
}

TEST(VariantArrayTest, NestedArraysCopyDeeply) {
    Variant inner = VarArrayOf({Variant(1)});
    Variant outer = VarArrayOf({inner});
    // The outer array took its own copy of inner, so this write does not reach it. The equality
    // checks below compare nested contents.
    VarArrayPut(inner, Variant(2), {0});
    EXPECT_EQ(VarArrayGet(VarArrayGet(outer, {0}), {0}), Variant(1));
    EXPECT_EQ(outer, VarArrayOf({VarArrayOf({Variant(1)})}));
    EXPECT_FALSE(outer == VarArrayOf({VarArrayOf({Variant(2)})}));
}

}  // namespace
}  // namespace koralind::platform
