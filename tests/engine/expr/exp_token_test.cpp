/*
 * Checks how an expression node keeps its value bytes and how nodes and bitmaps go round through
 * their pools. The buffer grows in steps of 255 bytes, keeps its size when a shorter value
 * follows, and holds zeros behind the current value. A node taken out of its owning pointer with
 * release() goes back through ReleaseExpToken alone, or through FreeExpression together with its
 * operands. The pool serves the whole process, so tests that count idle nodes call
 * ClearExpTokenStack first.
 */
#include "engine/expr/exp_token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/records_bitmap_pool.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/format/field_types.h"

namespace koralind::engine {
namespace {

// Looks at the whole capacity and not just at Size bytes, so leftovers behind a short value are
// found. A node with capacity 0 passes, since the range is empty.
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
    // Made with new and not taken from the pool, so the capacity starts at exactly one step. 256
    // bytes need two steps, 2 * 255 = 510; going down to 10 bytes changes Size only.
    TExpToken* node = new TExpToken;
    EXPECT_EQ(node->Capacity(), 255);
    node->SetDataSize(256);
    EXPECT_EQ(node->Capacity(), 510);
    EXPECT_EQ(node->Size, 256);
    node->SetDataSize(10);
    EXPECT_EQ(node->Capacity(), 510);
    EXPECT_EQ(node->Size, 10);
    // Size 0 is the exception: it gives up the buffer altogether, and the next SetString has to
    // bring back one step.
    node->SetDataSize(0);
    EXPECT_EQ(node->Capacity(), 0);
    EXPECT_EQ(node->Size, 0);
    node->SetString("abc");
    EXPECT_EQ(node->Capacity(), 255);
    EXPECT_EQ(node->String(), "abc");
    delete node;
}

TEST(ExpTokenStack, ReusedNodeKeepsItsCapacityAllZeroAndFieldsCleared) {
    // With the pool emptied, the node released below is the one the next NewExpToken must hand
    // out, which lets the test compare addresses.
    ClearExpTokenStack();
    TExpToken* raw = NewExpToken().release();
    TExpToken* const address = raw;
    // 1000 bytes round up to four steps, 4 * 255 = 1020. The fill covers all of them, so clearing
    // only the first Size bytes on reuse would leave 20 bytes of 0xAB.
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

// Nodes a thread took, whether it gave them back itself or another thread did, all come back
// to the process-wide pool, also when there are more than a thread keeps for itself.
TEST(ExpTokenStack, NodesComeBackWhicheverThreadReleasesThem) {
    for (const int count : {5, 64, 100}) {
        SCOPED_TRACE(count);
        ClearExpTokenStack();
        std::vector<TExpToken*> handedOver;
        std::thread worker([&] {
            // The pointers in kept give their nodes back when the worker's function returns, while
            // the raw ones in handedOver stay out. After join() that leaves count idle nodes, and
            // releasing the others makes 2 * count, for example 100 and then 200.
            std::vector<ExpTokenPtr> kept;
            for (int i = 0; i < count; ++i) {
                kept.push_back(NewExpToken());
                handedOver.push_back(NewExpToken().release());
            }
        });
        worker.join();
        EXPECT_EQ(IdleExpTokenCount(), count);
        for (TExpToken*& node : handedOver) ReleaseExpToken(node);
        EXPECT_EQ(IdleExpTokenCount(), 2 * count);
    }
    ClearExpTokenStack();
}

TEST(ExpTokenStack, FreeExpressionReturnsEveryNode) {
    ClearExpTokenStack();
    TExpToken* root = NewExpToken().release();
    root->First = NewExpToken().release();
    root->Second = NewExpToken().release();
    // This node hangs two levels down: a release that looked only at the root's own operands would
    // give 4 idle nodes instead of 5.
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
    // Plain references: left and right keep owning these nodes, and after Assign the copy points
    // at the same two.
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

// A node reused for a shorter value, the way evaluation reuses pooled nodes row after row: the
// shorter value reads as itself and nothing of the longer one stays behind it.
TEST(ExpToken, AShorterValueLeavesNothingOfALongerOneBehind) {
    const std::string full(255, 'a');
    // A row pairs a way to fill the node with a way to shorten it. The members are plain function
    // pointers, so the lambdas below can't capture anything; what they need comes in as arguments.
    struct Case {
        const char* name;
        void (*fillLonger)(TExpToken& node, const std::string& full);
        void (*writeShorter)(TExpToken& node, const TExpToken& shortSource);
        std::string_view expected;
    };
    const auto storeLonger = [](TExpToken& node, const std::string& text) {
        node.StoreValue(text.data(), static_cast<std::int32_t>(text.size()));
    };
    // Writes through Data() up to Capacity() without storing a value, so clearing that went by the
    // last stored length would miss these bytes.
    const auto fillWholeBuffer = [](TExpToken& node, const std::string&) {
        node.SetCapacity(600);
        std::fill(node.Data(), node.Data() + node.Capacity(), 'a');
    };
    const auto setLonger = [](TExpToken& node, const std::string& text) { node.SetString(text); };
    const auto store = [](TExpToken& node, const TExpToken&) { node.StoreValue("ab", 2); };
    const auto assign = [](TExpToken& node, const TExpToken& source) { node.Assign(source); };
    const auto copy = [](TExpToken& node, const TExpToken& source) { node.CopyValue(source); };
    const auto clear = [](TExpToken& node, const TExpToken&) { node.ClearValue(); };
    const auto reset = [](TExpToken& node, const TExpToken&) { node.Reset(); };
    const std::vector<Case> cases = {
        {"stored then stored", storeLonger, store, "ab"},
        {"stored then assigned", storeLonger, assign, "ab"},
        {"set then copied", setLonger, copy, "ab"},
        {"written whole then assigned", fillWholeBuffer, assign, "ab"},
        {"written whole then stored", fillWholeBuffer, store, "ab"},
        {"stored then cleared", storeLonger, clear, ""},
        {"written whole then reset", fillWholeBuffer, reset, ""},
    };
    ExpTokenPtr shortSource = NewExpToken();
    shortSource->SetString("ab");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpTokenPtr node = NewExpToken();
        c.fillLonger(*node, full);
        c.writeShorter(*node, *shortSource);
        EXPECT_EQ(node->String(), c.expected);
        // The check starts right behind the expected text: for "ab" at byte 2, for a cleared node
        // at byte 0.
        const TExpToken& view = *node;
        EXPECT_TRUE(std::all_of(view.Data() + c.expected.size(), view.Data() + view.Capacity(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(ExpToken, AFullLengthValueReadsWholeAfterAShorterOne) {
    // 255 characters can fill a one-step buffer to its last byte, so String() can't count on
    // finding a closing zero.
    const std::string full(255, 'z');
    ExpTokenPtr node = NewExpToken();
    node->StoreValue("ab", 2);
    node->StoreValue(full.data(), static_cast<std::int32_t>(full.size()));
    EXPECT_EQ(node->String(), full);
    ExpTokenPtr copy = NewExpToken();
    copy->SetString("q");
    copy->Assign(*node);
    EXPECT_EQ(copy->String(), full);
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

    // Turns both nodes into equal constants. Scale has to go back to 0, or the 1 left in b would
    // decide the next comparisons.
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

    // The column node itself becomes the "=" and its old contents move to a new node under First.
    // The parent's pointer thus stays right without being touched; a replacement node would leave
    // it pointing at the old one.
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
    // Bit 33 is set within a size of 40. The same object must come back without it, or one use's
    // records would show up in the next.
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
    // -1 and 2 both become 1, the value BooleanToComparison puts in its constant, so a true result
    // compares equal to it.
    EXPECT_EQ(NormalizeBoolean(-1), 1);
    EXPECT_EQ(NormalizeBoolean(2), 1);
}

}  // namespace
}  // namespace koralind::engine
