// The thread's stacks on their own: dropping slots (which the run loop does on every return),
// and the integer stacks of frames and return addresses.

#include <gtest/gtest.h>

#include "platform/variant_convert.h"
#include "script/delphi/errors.h"
#include "script/delphi/variant_stack.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::Variant;

Cell Text(const char* text) {
    return Cell::FromVariant(Variant(std::string(text)));
}

void ExpectEmptyAbove(VariantStack& stack, std::int32_t count) {
    const std::int32_t size = stack.Size();
    stack.Reserve(count);
    for (std::int32_t k = size; k < size + count; ++k) {
        EXPECT_EQ(stack.At(k)->kind(), Cell::Kind::Empty) << "slot " << k;
    }
    stack.Drop(count);
}

TEST(VariantStackDrop, LeavesTheSlotsBelowAndEmptiesTheRest) {
    // Frames of simple values and of texts (which the slots own), with counts on either side of
    // the four slots dropped at a time; the leak checker sees a text not let go of.
    for (const bool texts : {false, true}) {
        for (std::int32_t count = 1; count <= 9; ++count) {
            VariantStack stack(64);
            stack.Push(Cell::FromInteger(11));
            stack.Push(Text("kept"));
            for (std::int32_t k = 0; k < count; ++k) {
                stack.Push(texts && k % 2 == 1 ? Text("dropped") : Cell::FromInteger(k));
            }
            stack.Drop(count);
            ASSERT_EQ(stack.Size(), 2) << count;
            EXPECT_EQ(stack.At(0)->Integer(), 11);
            EXPECT_EQ(platform::VarToStr(stack.At(1)->ToVariant()), "kept");
            ExpectEmptyAbove(stack, 12);
        }
    }
}

TEST(VariantStackDrop, AFullStackDropsWhole) {
    VariantStack stack(6);
    for (std::int32_t k = 0; k < 6; ++k) stack.Push(Cell::FromInteger(k));
    stack.Drop(3);
    EXPECT_EQ(stack.At(2)->Integer(), 2);
    stack.Drop(3);
    EXPECT_EQ(stack.Size(), 0);
    ExpectEmptyAbove(stack, 6);
}

TEST(VariantStackDrop, MoreThanTheStackHoldsIsAnErrorAndNothingIsDropped) {
    VariantStack stack(8);
    stack.Push(Cell::FromInteger(1));
    try {
        stack.Drop(2);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Stack is empty");
    }
    stack.Drop(0);
    stack.Drop(-3);
    ASSERT_EQ(stack.Size(), 1);
    EXPECT_EQ(stack.At(0)->Integer(), 1);
}

TEST(IntStack, KeepsOrderAcrossGrowthAndMoves) {
    IntStack stack;
    for (std::int32_t k = 0; k < 300; ++k) stack.Push(k);
    EXPECT_EQ(stack.Top(), 299);
    EXPECT_EQ(stack.BelowTop(), 298);
    stack.CutTo(100);
    EXPECT_EQ(stack.Count(), 100);
    stack.CutTo(200);  // never grows
    IntStack moved = std::move(stack);
    EXPECT_TRUE(stack.Empty());
    stack.Push(7);  // the moved-from stack is usable again
    EXPECT_EQ(stack.Pop(), 7);
    for (std::int32_t k = 99; k >= 0; --k) ASSERT_EQ(moved.Pop(), k);
    try {
        moved.Pop();
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Stack is empty");
    }
}

}  // namespace
}  // namespace koralind::script::delphi::testing
