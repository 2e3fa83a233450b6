#include "script/objects/ArrayRules.h"

#include <gtest/gtest.h>

namespace script {
namespace {

using Pos = std::optional<std::int32_t>;

TEST(ArrayRules, SliceRanges) {
  struct Case {
    std::int64_t length;
    Pos start, end;
    std::int64_t from, to;
  };
  const Case cases[] = {
      {3, 1, 10, 1, 10},                  // end is not limited to the length
      {4, 3, 1, 1, 3},                    // a reversed pair is swapped
      {3, std::nullopt, std::nullopt, 0, 3},
      {5, -2, std::nullopt, 3, 5},
      {5, -9, 2, 0, 2},
      {5, 1, -1, 1, 4},
      {5, 3, -9, 3, 3},                   // still negative: made equal to start
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ArraySliceRange r = arraySliceRange(c.length, c.start, c.end);
    EXPECT_EQ(r.start, c.from);
    EXPECT_EQ(r.end, c.to);
  }
}

TEST(ArrayRules, SplicePlans) {
  struct Case {
    std::int64_t length;
    Pos start, count;
    std::int64_t items;
    ArraySplicePlan plan;
  };
  const Case cases[] = {
      {2, 5, 0, 1, {5, 0, 6, 1}},                    // items go to index start, past the end
      {4, 1, std::nullopt, 0, {1, 3, 1, -3}},        // no count: everything from start
      {3, 1, 1, 2, {1, 1, 4, 1}},
      {3, -1, 5, 0, {2, 1, 2, -1}},                  // count limited to what is there
      {3, -9, -2, 1, {0, 0, 4, 1}},                  // negative count counts as 0
      {3, std::nullopt, std::nullopt, 0, {0, 3, 0, -3}},
  };
  for (const Case& c : cases) {
    const ArraySplicePlan p = arraySplicePlan(c.length, c.start, c.count, c.items);
    EXPECT_EQ(p.start, c.plan.start);
    EXPECT_EQ(p.removed, c.plan.removed);
    EXPECT_EQ(p.newLength, c.plan.newLength);
    EXPECT_EQ(p.shift, c.plan.shift);
  }
}

}  // namespace
}  // namespace script
