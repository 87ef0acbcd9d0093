/*
 * Pins down how a Variant stores, copies, moves and releases its value. The tests build values
 * with constructors and factories, send them through copy, move or assignment, and then look at
 * the type code, the stored value or ==. Texts and arrays must be independent after a copy,
 * whereas objects are shared and a copied reference still leads to the same target. Strict
 * equality carries many of these checks, and its own rules are tested here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/variant.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "tests/platform/variant_test_support.h"

namespace koralind::platform {
namespace {

using testing::CaptureVariantError;

// The codes are written as numbers and not as the named constants, so a renumbered constant shows
// up here. Those up to 17 match the VARTYPE values of automation. An array adds the flag 0x2000 to
// its element type, so an array of Integer is 0x2003. A null object still has its object type.
TEST(VariantValueTest, ConstructorsGiveTheAutomationTypeCodes) {
    struct Case {
        const char* name;
        Variant value;
        TVarType type;
    };
    const Case cases[] = {
        {"default", Variant(), 0},
        {"null", Variant::Null(), 1},
        {"smallint", Variant::FromSmallint(-3), 2},
        {"int", Variant(7), 3},
        {"float", Variant(1.5f), 4},
        {"double", Variant(1.5), 5},
        {"currency", Variant::FromCurrency(12345), 6},
        {"date", Variant::FromDate(45000.5), 7},
        {"olestr", Variant::FromOleStr("x"), 8},
        {"dispatch", Variant::FromDispatch(nullptr), 9},
        {"error", Variant::FromError(kDispParamNotFound), 10},
        {"bool", Variant(true), 11},
        {"unknown", Variant::FromUnknown(nullptr), 13},
        {"byte", Variant::FromByte(200), 17},
        {"c string", Variant("abc"), 256},
        {"std string", Variant(std::string("abc")), 256},
        {"string view", Variant(std::string_view("abc")), 256},
        {"array", VarArrayCreate({0, 1}, varInteger), 0x2003},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.VarType(), c.type) << c.name;
    }
}

// True converts to -1, the automation value with all sixteen bits set. A conversion by way of a
// C++ bool would give 1.
TEST(VariantValueTest, BooleanTrueIsMinusOneInSixteenBits) {
    const Variant truth(true);
    EXPECT_TRUE(truth.BooleanValue());
    EXPECT_EQ(VarToInteger(truth), -1);
    EXPECT_EQ(VarToSmallint(Variant(false)), 0);
}

TEST(VariantValueTest, NarrowValuesReadBackAfterCopiesMovesAndOverwrites) {
    // The narrow kinds share the 8-byte value with the wide ones; extremes and signs show a value
    // written or copied with the wrong width.
    struct Case {
        const char* name;
        Variant value;
        double expected;
    };
    // The signs catch both ways of widening wrongly: Smallint -1 widened without its sign would
    // read 65535, and Byte 255 widened with one would read -1.
    const Case cases[] = {
        {"int min", Variant(std::numeric_limits<std::int32_t>::min()), -2147483648.0},
        {"int -1", Variant(-1), -1},
        {"int max", Variant(std::numeric_limits<std::int32_t>::max()), 2147483647.0},
        {"smallint min", Variant::FromSmallint(-32768), -32768},
        {"smallint -1", Variant::FromSmallint(-1), -1},
        {"byte 255", Variant::FromByte(255), 255},
        {"single -2.5", Variant(-2.5f), -2.5},
        {"true", Variant(true), -1},
        {"false", Variant(false), 0},
        {"error", Variant::FromError(kDispParamNotFound), kDispParamNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant copy(c.value);
        // The copy is not const because moving from a const Variant would pick the copy
        // constructor and leave the move untested.
        Variant source(copy);
        const Variant moved(std::move(source));
        // The target holds a long text first, so the assignment has to release it and then write a
        // narrow value in its place.
        Variant overwritten("a text long enough to leave the small-string buffer");
        overwritten = copy;
        const Variant* const results[] = {&copy, &moved, &overwritten};
        for (const Variant* v : results) {
            // Equality could pass if both sides were misread alike, so the value is also compared
            // with the expected number below.
            EXPECT_EQ(*v, c.value);
            if (v->VarType() == varError) {
                EXPECT_EQ(v->ErrorValue(), c.expected);
            } else {
                EXPECT_EQ(VarToDouble(*v), c.expected);
            }
        }
    }
    // These accessors read the narrow kinds directly, without the conversion that VarToDouble
    // adds.
    EXPECT_EQ(Variant(-1).IntegerValue(), -1);
    EXPECT_EQ(Variant::FromSmallint(-32768).SmallintValue(), -32768);
    EXPECT_EQ(Variant(-2.5f).SingleValue(), -2.5f);
}

// Typed accessors check the stored type and do not convert: a Double read as Integer raises, and
// so does a Date read as Double, although both are built from a double. StringValue serves String
// and OleStr alike.
TEST(VariantValueTest, RawAccessorOfAnotherTypeIsAnInvalidOperation) {
    const EVariantError e = CaptureVariantError([] { (void)Variant(1.5).IntegerValue(); });
    EXPECT_EQ(e.Kind(), VariantErrorKind::InvalidOperation);
    EXPECT_STREQ(e.what(), "Invalid variant operation");
    EXPECT_EQ(Variant::FromOleStr("ole").StringValue(), "ole");
    EXPECT_THROW((void)Variant::FromDate(1).DoubleValue(), EVariantError);
}

// These texts appear in conversion errors, so changing one changes the messages users see. One
// array or reference flag becomes a prefix. A code without a name, or one with both flags, is
// printed as a dollar sign and four hex digits: 0x2000 + 0x4000 + 3 gives $6003.
TEST(VariantValueTest, TypeNamesAsErrorMessagesPrintThem) {
    struct Case {
        TVarType type;
        const char* text;
    };
    const Case cases[] = {
        {varEmpty, "Empty"},
        {varNull, "Null"},
        {varSmallint, "Smallint"},
        {varInteger, "Integer"},
        {varSingle, "Single"},
        {varDouble, "Double"},
        {varCurrency, "Currency"},
        {varDate, "Date"},
        {varOleStr, "OleStr"},
        {varDispatch, "Dispatch"},
        {varError, "Error"},
        {varBoolean, "Boolean"},
        {varVariant, "Variant"},
        {varUnknown, "Unknown"},
        {varByte, "Byte"},
        {varString, "String"},
        {varArray | varVariant, "Array of Variant"},
        {varArray | varByte, "Array of Byte"},
        {varByRef | varVariant, "ByRef Variant"},
        {0x000E, "$000E"},
        {varArray | varByRef | varInteger, "$6003"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarTypeAsText(c.type), c.text) << c.type;
    }
}

// A copy has elements of its own: putting 99 at index 0 of the copy leaves 1 in the original.
// Shared storage would need a split before each write to keep this.
TEST(VariantValueTest, CopiesOfArraysAreIndependent) {
    Variant original = VarArrayOf({Variant(1), Variant("two")});
    Variant copy = original;
    VarArrayPut(copy, Variant(99), {0});
    EXPECT_EQ(VarArrayGet(original, {0}), Variant(1));
    EXPECT_EQ(VarArrayGet(copy, {0}), Variant(99));

    Variant assigned;
    assigned = original;
    EXPECT_EQ(assigned, original);
}

// A Variant that was moved from must be Empty, by construction and by assignment alike. This is
// more than the valid but unspecified state that standard library types promise, so code may test
// the source afterwards.
TEST(VariantValueTest, MoveLeavesTheSourceEmpty) {
    Variant source("text");
    Variant target = std::move(source);
    EXPECT_EQ(target, Variant("text"));
    EXPECT_EQ(source.VarType(), varEmpty);

    Variant other(5);
    other = std::move(target);
    EXPECT_EQ(other, Variant("text"));
    EXPECT_EQ(target.VarType(), varEmpty);
}

TEST(VariantValueTest, AssigningAnElementToItsOwnArraySurvives) {
    Variant outer = VarArrayOf({VarArrayOf({Variant(1), Variant(2)}), Variant(3)});
    const std::int32_t first = 0;
    // The right side refers into the array that this assignment replaces. The inner array has to
    // be copied or taken over before the old outer array is freed, or the source would vanish
    // halfway.
    outer = VarArrayElementRef(outer, std::span(&first, 1));
    EXPECT_EQ(outer, VarArrayOf({Variant(1), Variant(2)}));

    Variant self("kept");
    // The alias makes the self-assignment less obvious to the compiler, which may warn about the
    // direct form.
    Variant& alias = self;
    self = alias;
    EXPECT_EQ(self, Variant("kept"));
}

TEST(VariantValueTest, AssignmentChangesKindAndKeepsTheValue) {
    // Each step replaces a value held in place or on the heap by one of another kind; the
    // sanitizers see a leak or a double release.
    const Variant values[] = {Variant(7),
                              Variant("a text long enough to leave the small-string buffer"),
                              VarArrayOf({Variant("inner"), Variant(2)}),
                              Variant::FromDispatch(nullptr),
                              Variant::FromOleStr("ole"),
                              Variant::FromCurrency(-5),
                              Variant()};
    Variant target;
    // Seven values paired with each other in both orders, and with themselves, give 49
    // transitions.
    for (const Variant& from : values) {
        for (const Variant& to : values) {
            target = from;
            EXPECT_EQ(target, from);
            target = to;
            EXPECT_EQ(target, to);
            // The loop variable is const, so a separate copy is made to be moved from. At this
            // point target holds the value of to, so the move overwrites that kind as well.
            Variant moved = from;
            target = std::move(moved);
            EXPECT_EQ(target, from);
            EXPECT_EQ(moved.VarType(), varEmpty);
        }
    }
}

TEST(VariantValueTest, CopiesOfTextsHoldTheirOwnText) {
    const Variant original("shared?");
    const Variant copy = original;
    EXPECT_EQ(copy.StringValue(), "shared?");
    // Equal text alone would also pass with shared storage; differing addresses show that the copy
    // has a string of its own.
    EXPECT_NE(&copy.StringValue(), &original.StringValue());

    Variant self = VarArrayOf({Variant("kept")});
    Variant& alias = self;
    // A move normally empties its source, so moving a value onto itself needs care: the array must
    // survive.
    self = std::move(alias);
    EXPECT_EQ(self, VarArrayOf({Variant("kept")}));
}

// References compare by the address they hold: target and other are both Empty, yet references to
// them differ. Two separate objects are unequal even when built alike. Doubles follow the
// floating-point rules, so NaN differs from itself and 0.0 equals -0.0. Null equals Null here,
// unlike in SQL.
TEST(VariantValueTest, IdentityComparesTheStoredValueOfEachKind) {
    Variant target;
    Variant other;
    EXPECT_EQ(Variant::ByRef(&target), Variant::ByRef(&target));
    EXPECT_FALSE(Variant::ByRef(&target) == Variant::ByRef(&other));
    EXPECT_FALSE(Variant(std::nan("")) == Variant(std::nan("")));
    EXPECT_EQ(Variant(0.0), Variant(-0.0));
    EXPECT_FALSE(Variant::FromByte(1) == Variant::FromByte(2));
    EXPECT_FALSE(Variant(true) == Variant(false));
    EXPECT_FALSE(Variant::FromDate(1) == Variant::FromDate(1.5));
    EXPECT_FALSE(Variant("a") == Variant("b"));
    EXPECT_FALSE(Variant::FromDispatch(std::make_shared<VariantObject>()) ==
                 Variant::FromDispatch(std::make_shared<VariantObject>()));
    EXPECT_EQ(Variant::Null(), Variant::Null());
}

// Clearing leaves Empty, not Null. VarIsClear is the wider query, since it also accepts a null
// object.
TEST(VariantValueTest, ClearMakesEmpty) {
    Variant v = VarArrayOf({Variant(1)});
    v.Clear();
    EXPECT_TRUE(VarIsEmpty(v));
    EXPECT_TRUE(VarIsClear(v));
}

// Values that would convert to the same number stay unequal when their types differ, as Smallint
// -1 and True do. No conversion takes place before the comparison.
TEST(VariantValueTest, IdentityNeedsTheSameTypeAndValue) {
    EXPECT_EQ(Variant(1), Variant(1));
    EXPECT_FALSE(Variant(1) == Variant(1.0));
    EXPECT_FALSE(Variant("a") == Variant::FromOleStr("a"));
    EXPECT_FALSE(Variant::FromDate(2) == Variant(2.0));
    EXPECT_FALSE(Variant::FromError(0) == Variant(0));
    EXPECT_FALSE(Variant::FromSmallint(-1) == Variant(true));
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_FALSE(Variant::Null() == Variant());
}

// A reference keeps the address of a Variant that it does not own, so the target must outlive it.
// Type queries and conversions look through it: ref counts as ordinal because target holds 10.
TEST(VariantValueTest, ByReferenceReadsAndWritesThroughToItsTarget) {
    Variant target(10);
    const Variant ref = Variant::ByRef(&target);
    EXPECT_EQ(ref.VarType(), varByRef | varVariant);
    EXPECT_TRUE(VarIsByRef(ref));
    EXPECT_EQ(ref.RefTarget(), &target);
    EXPECT_TRUE(VarIsOrdinal(ref));
    EXPECT_EQ(VarToInteger(ref), 10);

    const Variant refToRef = Variant::ByRef(const_cast<Variant*>(&ref));
    // GetRefVariant follows the chain to its end, from refToRef through ref to target. The write
    // therefore lands in target, and ref remains a reference.
    GetRefVariant(const_cast<Variant&>(refToRef)) = Variant("changed");
    EXPECT_EQ(target, Variant("changed"));

    // Copying a reference copies the address, while VarCopyIndirect copies the value it leads to.
    const Variant copy = ref;
    EXPECT_EQ(copy.RefTarget(), &target);
    EXPECT_EQ(VarCopyIndirect(ref), Variant("changed"));
}

// Some groupings are easy to get wrong: Currency counts as a float, Boolean is neither numeric nor
// ordinal, and Date fits none of these groups. A null object is still an object.
TEST(VariantValueTest, TypeQueries) {
    struct Case {
        const char* name;
        Variant value;
        bool numeric, ordinal, isFloat, text, object, array;
    };
    const Case cases[] = {
        {"int", Variant(1), true, true, false, false, false, false},
        {"byte", Variant::FromByte(1), true, true, false, false, false, false},
        {"double", Variant(1.0), true, false, true, false, false, false},
        {"currency", Variant::FromCurrency(1), true, false, true, false, false, false},
        {"bool", Variant(true), false, false, false, false, false, false},
        {"date", Variant::FromDate(1), false, false, false, false, false, false},
        {"olestr", Variant::FromOleStr(""), false, false, false, true, false, false},
        {"nothing", Variant::FromDispatch(nullptr), false, false, false, false, true, false},
        {"array", VarArrayOf({}), false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarIsNumeric(c.value), c.numeric) << c.name;
        EXPECT_EQ(VarIsOrdinal(c.value), c.ordinal) << c.name;
        EXPECT_EQ(VarIsFloat(c.value), c.isFloat) << c.name;
        EXPECT_EQ(VarIsStr(c.value), c.text) << c.name;
        EXPECT_EQ(VarIsObject(c.value), c.object) << c.name;
        EXPECT_EQ(VarIsArray(c.value), c.array) << c.name;
    }
    // A null object counts as clear although its type is Dispatch. Null does not, because it is a
    // value of its own.
    EXPECT_TRUE(VarIsClear(Variant::FromDispatch(nullptr)));
    EXPECT_FALSE(VarIsClear(Variant::Null()));
    EXPECT_TRUE(VarIsNull(Variant::Null()));
}

// Raises the counter when built and lowers it when destroyed, so a test can see when the last
// holder lets go. The counter belongs to the caller and must outlive the object.
class CountedObject : public VariantObject {
public:
    explicit CountedObject(int* alive) : alive_(alive) { ++*alive_; }
    ~CountedObject() override { --*alive_; }

private:
    int* alive_;
};

// Variants share ownership of an object. The counter is declared outside the inner block so that
// it can be read after the holders are gone.
TEST(VariantValueTest, ObjectsLiveWhileAVariantHoldsThem) {
    int alive = 0;
    {
        Variant holder = Variant::FromDispatch(std::make_shared<CountedObject>(&alive));
        Variant copy = holder;
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(copy.ObjectValue(), holder.ObjectValue());
        holder.Clear();
        // The copy still holds the object, so clearing the first holder must not destroy it.
        EXPECT_EQ(alive, 1);
        // Converting to Unknown changes the type code but keeps the same object, and adds one more
        // holder.
        const Variant asUnknown = VarAsType(copy, varUnknown);
        EXPECT_EQ(asUnknown.VarType(), varUnknown);
        EXPECT_EQ(asUnknown.ObjectValue(), copy.ObjectValue());
    }
    // Both remaining holders ended with the block; a reference that was not released would leave 1
    // here.
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace koralind::platform
