#include "engine/expr/exp_token.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/records_bitmap_pool.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/format/field_types.h"

namespace koralind::engine {
namespace {

bool AllZero(const TExpToken& node) {
    return std::all_of(node.Data(), node.Data() + node.Capacity(),
                       [](std::uint8_t b) { return b == 0; });
}

TEST(ExpToken, FreshNodeHasOneStepOfZeroedBuffer) {
    ExpTokenPtr node = NewExpToken();
    EXPECT_EQ(node->Capacity() % kExpTokenGranularity, 0);
    EXPECT_GE(node->Capacity(), kExpTokenGranularity);
    EXPECT_EQ(node->Size, 0);
    EXPECT_TRUE(AllZero(*node));
}

TEST(ExpToken, DataSizeGrowsInStepsAndNeverShrinks) {
    TExpToken* node = new TExpToken;
    EXPECT_EQ(node->Capacity(), 255);
    node->SetDataSize(256);
    EXPECT_EQ(node->Capacity(), 510);
    EXPECT_EQ(node->Size, 256);
    node->SetDataSize(10);
    EXPECT_EQ(node->Capacity(), 510);
    EXPECT_EQ(node->Size, 10);
    node->SetDataSize(0);
    EXPECT_EQ(node->Capacity(), 0);
    EXPECT_EQ(node->Size, 0);
    node->SetString("abc");
    EXPECT_EQ(node->Capacity(), 255);
    EXPECT_EQ(node->String(), "abc");
    delete node;
}

TEST(ExpTokenStack, ReusedNodeKeepsItsCapacityAllZeroAndFieldsCleared) {
    ClearExpTokenStack();
    TExpToken* raw = NewExpToken().release();
    TExpToken* const address = raw;
    raw->SetDataSize(1000);
    std::fill(raw->Data(), raw->Data() + raw->Capacity(), 0xAB);
    raw->Kind = ekColumn;
    raw->ColumnName = "Name";
    raw->IsNull = true;
    raw->First = raw;  // any reference: the pool must not follow it
    ReleaseExpToken(raw);
    EXPECT_EQ(raw, nullptr);

    ExpTokenPtr again = NewExpToken();
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(again->Capacity(), 1020);
    EXPECT_TRUE(AllZero(*again));
    EXPECT_EQ(again->Kind, ekNone);
    EXPECT_TRUE(again->ColumnName.empty());
    EXPECT_FALSE(again->IsNull);
    EXPECT_EQ(again->First, nullptr);
}

TEST(ExpTokenStack, ReleaseOfNilChangesNothing) {
    ClearExpTokenStack();
    TExpToken* none = nullptr;
    ReleaseExpToken(none);
    FreeExpression(none);
    EXPECT_EQ(IdleExpTokenCount(), 0);
}

TEST(ExpTokenStack, FreeExpressionReturnsEveryNode) {
    ClearExpTokenStack();
    TExpToken* root = NewExpToken().release();
    root->First = NewExpToken().release();
    root->Second = NewExpToken().release();
    root->Second->Second = NewExpToken().release();
    root->Third = NewExpToken().release();
    FreeExpression(root);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(IdleExpTokenCount(), 5);
}

TEST(ExpToken, AssignCopiesWholeBufferAndSharesOperands) {
    ExpTokenPtr source = NewExpToken();
    ExpTokenPtr left = NewExpToken();
    ExpTokenPtr right = NewExpToken();
    source->SetDataSize(600);
    source->Data()[599] = 7;
    source->Data()[700] = 9;  // beyond Size, still copied
    source->Kind = ekBinary;
    source->Operator = opAdd;
    source->Type = fldInteger;
    source->Scale = 2;
    source->CameFromString = true;
    source->SavedSize = 31;
    source->First = left.get();
    source->Second = right.get();

    // A node from the pool keeps the buffer an earlier use grew, so only the lower bound is fixed.
    ExpTokenPtr copy = NewExpToken();
    copy->Assign(*source);
    EXPECT_GE(copy->Capacity(), source->Capacity());
    EXPECT_EQ(copy->Data()[599], 7);
    EXPECT_EQ(copy->Data()[700], 9);
    EXPECT_EQ(copy->Size, 600);
    EXPECT_EQ(copy->Operator, opAdd);
    EXPECT_EQ(copy->Scale, 2);
    EXPECT_TRUE(copy->CameFromString);
    EXPECT_EQ(copy->SavedSize, 31);
    EXPECT_EQ(copy->First, left.get());
    EXPECT_EQ(copy->Second, right.get());
}

TEST(ExpToken, AssignNeverShrinksTheBuffer) {
    ExpTokenPtr large = NewExpToken();
    large->SetDataSize(600);
    const auto grown = large->Capacity();
    std::fill(large->Data(), large->Data() + large->Capacity(), 0x5A);
    ExpTokenPtr small = NewExpToken();
    small->SetString("ab");
    large->Assign(*small);
    EXPECT_EQ(large->Capacity(), grown);
    EXPECT_EQ(large->String(), "ab");
    EXPECT_EQ(large->Data()[700], 0);

    ExpTokenPtr empty = NewExpToken();
    empty->SetDataSize(0);
    large->Assign(*empty);
    EXPECT_EQ(large->Capacity(), grown);
    EXPECT_EQ(large->Size, 0);
    EXPECT_TRUE(AllZero(*large));
}

TEST(ExpToken, SameExpTokenComparesNamesWithoutCaseAndConstantsByValue) {
    ExpTokenPtr a = NewExpToken();
    ExpTokenPtr b = NewExpToken();
    for (TExpToken* node : {a.get(), b.get()}) {
        node->Kind = ekColumn;
        node->Type = fldString;
        node->Size = 21;
    }
    a->ColumnName = "Name";
    a->TableName = "t";
    b->ColumnName = "NAME";
    b->TableName = "T";
    b->FieldNumber = 3;  // not compared
    b->Text = "T.NAME";  // not compared
    EXPECT_TRUE(SameExpToken(*a, *b));
    b->Scale = 1;
    EXPECT_FALSE(SameExpToken(*a, *b));

    for (TExpToken* node : {a.get(), b.get()}) {
        node->Kind = ekConstant;
        node->ColumnName.clear();
        node->TableName.clear();
        node->Scale = 0;
        node->SetString("abc");
    }
    EXPECT_TRUE(SameExpToken(*a, *b));
    b->IsNull = true;
    EXPECT_FALSE(SameExpToken(*a, *b));
    b->IsNull = false;
    b->Data()[1] = 'x';
    EXPECT_FALSE(SameExpToken(*a, *b));
}

TEST(ExpToken, BooleanToComparisonKeepsTheNodeAndItsParent) {
    ExpTokenPtr parent = NewExpToken();
    TExpToken* column = NewExpToken().release();
    column->Kind = ekColumn;
    column->ColumnName = "Flag";
    column->Type = fldBoolean;
    column->Size = 2;
    column->Parent = parent.get();
    parent->First = column;

    BooleanToComparison(*column);
    EXPECT_EQ(parent->First, column);
    EXPECT_EQ(column->Parent, parent.get());
    EXPECT_EQ(column->Kind, ekBinary);
    EXPECT_EQ(column->Operator, opEqual);
    EXPECT_EQ(column->Text, "=");
    EXPECT_EQ(column->Type, fldBoolean);
    ASSERT_NE(column->First, nullptr);
    EXPECT_EQ(column->First->Kind, ekColumn);
    EXPECT_EQ(column->First->ColumnName, "Flag");
    EXPECT_EQ(column->First->Parent, column);
    ASSERT_NE(column->Second, nullptr);
    EXPECT_EQ(column->Second->Text, "True");
    EXPECT_EQ(column->Second->Kind, ekConstant);
    EXPECT_EQ(column->Second->Size, 2);
    EXPECT_EQ(column->Second->Read<std::int16_t>(), 1);
    EXPECT_EQ(column->Third, nullptr);
    FreeExpression(column);
}

TEST(RecordsBitmapPool, ReturnedBitmapComesBackCleared) {
    TRecordsBitmap* bitmap = NewRecordsBitmap();
    TRecordsBitmap* const address = bitmap;
    bitmap->SetSize(40);
    bitmap->Include(33);
    ReleaseRecordsBitmap(bitmap);
    EXPECT_EQ(bitmap, nullptr);
    TRecordsBitmap* again = NewRecordsBitmap();
    EXPECT_EQ(again, address);
    EXPECT_FALSE(again->IsSet(33));
    ReleaseRecordsBitmap(again);
    TRecordsBitmap* none = nullptr;
    ReleaseRecordsBitmap(none);
}

TEST(ExpToken, NormalizeBoolean) {
    EXPECT_EQ(NormalizeBoolean(0), 0);
    EXPECT_EQ(NormalizeBoolean(1), 1);
    EXPECT_EQ(NormalizeBoolean(-1), 1);
    EXPECT_EQ(NormalizeBoolean(2), 1);
}

}  // namespace
}  // namespace koralind::engine
