// The constants of an IN list: a copy shares the items of its list until it changes one.

#include "engine/expr/constant_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/expr/expression_types.h"
#include "engine/format/field_types.h"

namespace koralind::engine {
namespace {

ExpTokenPtr Integer(std::int32_t value) {
    ExpTokenPtr constant = NewExpToken();
    constant->Kind = ekConstant;
    constant->Type = fldInteger;
    constant->Text = std::to_string(value);
    constant->SetDataSize(4);
    constant->Write<std::int32_t>(value);
    return constant;
}

std::int32_t ValueOf(const TConstantList& list, std::size_t item) {
    ExpTokenPtr node = NewExpToken();
    list.Load(item, *node);
    return node->Read<std::int32_t>();
}

TEST(ConstantList, ACopyKeepsTheItemsOfItsListWhateverEitherChanges) {
    TConstantList list;
    list.Add(*Integer(5), opNone);
    list.AddInteger("0017", 17);
    TConstantList copy(list);
    copy.Replace(0, *Integer(7));
    copy.AddInteger("9", 9);
    list.Add(*Integer(11), opNone);

    ASSERT_EQ(list.Count(), 3u);
    ASSERT_EQ(copy.Count(), 3u);
    EXPECT_EQ(ValueOf(list, 0), 5);
    EXPECT_EQ(ValueOf(copy, 0), 7);
    EXPECT_EQ(ValueOf(list, 2), 11);
    EXPECT_EQ(ValueOf(copy, 2), 9);
    // A replaced item keeps the text it was written with; the others share theirs.
    EXPECT_EQ(copy.Text(0), "5");
    EXPECT_EQ(list.Text(1), "0017");
    EXPECT_EQ(copy.Text(1), "0017");

    list.Index(fldInteger, 0, 0);
    copy.Index(fldInteger, 0, 0);
    EXPECT_TRUE(list.Contains(*Integer(5), 0, 0));
    EXPECT_FALSE(list.Contains(*Integer(7), 0, 0));
    EXPECT_TRUE(copy.Contains(*Integer(7), 0, 0));
    EXPECT_FALSE(copy.Contains(*Integer(5), 0, 0));
    EXPECT_TRUE(copy.Contains(*Integer(17), 0, 0));
}

}  // namespace
}  // namespace koralind::engine
