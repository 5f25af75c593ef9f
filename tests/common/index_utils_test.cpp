/*
 * Compares the sorting helpers with simple reference versions in plain::, on key lists chosen
 * around the borders where the number of sorting passes changes. Both tests draw on the same
 * lists, which are the same in every run because the random seed is fixed.
 */
#include "common/index_utils.h"

#include <gmock/gmock.h>

#include <climits>

#include "plain/geometry.h"
#include "random.h"
#include "support/scarcity.h"

namespace velarn::test {
namespace {

using plain::Ints;

// The spans need one, two and three passes, and lie on both sides of each border between them.
std::vector<Ints> KeyLists() {
  std::vector<Ints> lists = {{}, {7}, {2, 1, 2}, {INT_MAX, 0, INT_MIN, -1, INT_MAX, INT_MIN}};
  example::Random random(1);
  for (const int span : {0, 1, 4095, 4096, (1 << 24) - 1, 1 << 24, INT_MAX - 1}) {
    // These two keys pin the span: 4095 gives a largest key of 3095 and a smallest of -1000.
    Ints keys = {span - 1000, -1000};
    for (int i = 0; i < 1500; ++i) keys.push_back(random.Below(span + 1) - 1000);
    // Copies of earlier keys, since even a wide span needs duplicates to show whether the order is
    // stable.
    for (int i = 0; i < 1500; ++i) keys.push_back(keys[random.Below(1500)]);
    lists.push_back(keys);
  }
  return lists;
}

TEST(ArgSort, IsStableWithAndWithoutMemory) {
  for (const Ints& keys : KeyLists()) {
    for (const int allocations : {100, 0}) {
      Ints order(keys.size(), -1);
      {
        // The limit ends with the block, so the reference sort below can allocate again.
        const Scarcity scarcity(Resource::kMemory, allocations);
        ArgSort(keys.data(), static_cast<int>(keys.size()), order.data());
      }
      EXPECT_EQ(order, plain::ArgSort(keys));
    }
  }
}

TEST(UniqueWithCounts, MatchesThePlainFormWhateverItsOutputsHeld) {
  // Reused without clearing: the empty first list must also wipe what the call below leaves
  // behind.
  Ints values;
  Ints inverse;
  Ints counts;
  UniqueWithCounts({5, 3, 5, 1}, values, inverse, counts);
  EXPECT_EQ(values, (Ints{1, 3, 5}));
  EXPECT_EQ(inverse, (Ints{2, 1, 2, 0}));
  EXPECT_EQ(counts, (Ints{1, 1, 2}));
  for (const Ints& keys : KeyLists()) {
    UniqueWithCounts(keys, values, inverse, counts);
    const plain::Unique expected = plain::UniqueWithCounts(keys);
    EXPECT_EQ(values, expected.values);
    EXPECT_EQ(inverse, expected.inverse);
    EXPECT_EQ(counts, expected.counts);
  }
}

}  // namespace
}  // namespace velarn::test
