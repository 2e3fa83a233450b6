/*
 * Checks the engine's random generator against the C library's 48-bit erand48/drand48 family, both
 * for a seeded state and for the program-wide state. It also checks the merge sort for order,
 * stability, no comparator calls on input of zero or one item, and unwinding when a comparison
 * raises.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "ScriptTestSupport.h"
#include "script/MergeSort.h"
#include "script/Random.h"

namespace script {
namespace {

TEST(RandomGenerator, FollowsTheCLibrary) {
  for (std::uint32_t seed : {0u, 1u, 1765000000u, 0xFFFFFFFFu}) {
    RandomState state;
    seedRandomState(state, seed);
    // The reference state is laid out as `srand48` would set it: the fixed low word `0x330E`, then
    // the seed's low and high 16 bits. A thousand draws must match exactly and stay in [0, 1).
    unsigned short reference[3] = {0x330E, static_cast<unsigned short>(seed & 0xFFFF),
                                   static_cast<unsigned short>(seed >> 16)};
    EXPECT_EQ(state.x[0], 0x330E);
    for (int i = 0; i < 1000; ++i) {
      const double expected = erand48(reference);
      const double actual = randomDoubleFrom(state);
      ASSERT_EQ(actual, expected) << "seed " << seed << " draw " << i;
      ASSERT_GE(actual, 0.0);
      ASSERT_LT(actual, 1.0);
    }
  }
}

TEST(RandomGenerator, ProgramWideStateRestartsWithTheSeed) {
  // Seeding both generators with 0 aligns the engine's program-wide state with `drand48`.
  seedRandom(0);
  srand48(0);
  EXPECT_EQ(randomDouble(), drand48());
  seedRandom(42);
  const double first = randomDouble();
  const double second = randomDouble();
  // Reseeding with the same value replays the same sequence.
  seedRandom(42);
  EXPECT_EQ(randomDouble(), first);
  EXPECT_EQ(randomDouble(), second);
}

struct Item {
  int key;
  int order;
};

TEST(MergeSort, StableAndCallsNothingForShortInput) {
  EngineContext ctx;
  std::vector<Item> items;
  // The keys `(i * 7919) % 13` repeat many times across 200 items. Within equal keys, `order` must
  // stay ascending, which proves the sort is stable.
  for (int i = 0; i < 200; ++i) items.push_back({(i * 7919) % 13, i});
  int calls = 0;
  const SortCompare byKey = [&](const void* a, const void* b) {
    ++calls;
    return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
  };
  mergeSort(ctx, items.data(), items.size(), sizeof(Item), byKey);
  for (std::size_t i = 1; i < items.size(); ++i) {
    ASSERT_LE(items[i - 1].key, items[i].key);
    if (items[i - 1].key == items[i].key) {
      ASSERT_LT(items[i - 1].order, items[i].order);
    }
  }

  // Arrays of one item and of zero items, even a null pointer with count 0, sort without a single
  // comparator call.
  calls = 0;
  Item one[1] = {{5, 0}};
  mergeSort(ctx, one, 1, sizeof(Item), byKey);
  mergeSort(ctx, nullptr, 0, sizeof(Item), byKey);
  EXPECT_EQ(calls, 0);

  std::vector<Item> same = {{3, 0}, {1, 1}, {2, 2}, {0, 3}};
  // A comparator that always answers "equal" must leave the original order untouched.
  mergeSort(ctx, same.data(), same.size(), sizeof(Item), [](const void*, const void*) { return 0; });
  for (int i = 0; i < 4; ++i) EXPECT_EQ(same[i].order, i);
}

TEST(MergeSort, ComparisonErrorsLeaveNoLeak) {
  EngineContext ctx;
  std::vector<Item> items = {{2, 0}, {1, 1}, {0, 2}};
  EXPECT_EQ(testing::raised(ctx, [&] {
              // An error raised inside the comparator unwinds out of `mergeSort` to `raised`, and
              // the message gains the "Runtime error: " prefix.
              mergeSort(ctx, items.data(), items.size(), sizeof(Item),
                        [&](const void*, const void*) -> int { raiseError(ctx, "stop"); });
            }),
            "Runtime error: stop");
}

}  // namespace
}  // namespace script
