// Values: each kind of argument makes the kind of value it names, and a value
// assigned from a part of itself survives the old value's release.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "applescript/value.h"

namespace vantrel::applescript {
namespace {

// A string literal or a pointer must never quietly become a boolean.
static_assert(!std::is_convertible_v<const char*, Value>);
static_assert(!std::is_constructible_v<Value, const char*>);
static_assert(std::is_nothrow_move_constructible_v<Value> && std::is_nothrow_move_assignable_v<Value>);

TEST(ValueTest, EachArgumentMakesTheKindItNames) {
  EXPECT_TRUE(Value().missing());
  EXPECT_TRUE(Value(MissingValue()).missing());
  ASSERT_NE(Value(true).boolean(), nullptr);
  EXPECT_TRUE(*Value(true).boolean());
  ASSERT_NE(Value(7).integer(), nullptr);
  EXPECT_EQ(*Value(7).integer(), 7);
  ASSERT_NE(Value(Integer{-3}).integer(), nullptr);
  ASSERT_NE(Value(2.5).real(), nullptr);
  EXPECT_EQ(*Value(2.5).real(), 2.5);
  ASSERT_NE(Value(2.5f).real(), nullptr);
  EXPECT_EQ(MakeText("x").text()->str(), "x");
  EXPECT_NE(MakeList({1, 2}).list(), nullptr);
  EXPECT_NE(Value(Date{1.0}).date(), nullptr);
  EXPECT_NE(Value(FileRef{Text("/tmp")}).file(), nullptr);
  EXPECT_NE(Value(Constant{"text"}).constant(), nullptr);
  // index() numbers the kinds in the order they are declared.
  EXPECT_EQ(Value().index(), 0u);
  EXPECT_EQ(Value(false).index(), 1u);
  EXPECT_EQ(Value(1).index(), 2u);
  EXPECT_EQ(Value(1.0).index(), 3u);
  EXPECT_EQ(MakeText("").index(), 4u);
}

// `set v to item 1 of v`: the item lives in the list v holds, which goes
// when v is overwritten. Run under the sanitizers this shows a use after free.
TEST(ValueTest, AssignedFromAPartOfItselfKeepsThePart) {
  Value copied = MakeList({MakeText("inner text that is not short"), 2});
  copied = (*copied.list())->items[0];
  ASSERT_NE(copied.text(), nullptr);
  EXPECT_EQ(copied.text()->str(), "inner text that is not short");

  Value moved = MakeList({MakeList({MakeText("deeper"), 1})});
  moved = std::move((*moved.list())->items[0]);
  ASSERT_NE(moved.list(), nullptr);
  EXPECT_EQ((*moved.list())->items[0].text()->str(), "deeper");

  Value scalar = 5;
  scalar = copied;
  EXPECT_EQ(scalar.text()->str(), "inner text that is not short");
  scalar = 1.5;
  EXPECT_EQ(*scalar.real(), 1.5);
}

}  // namespace
}  // namespace vantrel::applescript
