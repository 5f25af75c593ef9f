/*
 * Checks window lookup against plain integer division and remainder, concentrating on cells beside
 * window borders.
 */
#include "velarn/window_axis.h"

#include <gmock/gmock.h>

#include <climits>

namespace velarn::test {
namespace {

TEST(WindowAxis, DividesExactlyUpToTheLargestInt) {
  for (const int size : {1, 2, 3, 7, 12, 641, 65535, 65537, 1 << 30, (1 << 30) + 1, INT_MAX}) {
    // Dividing first avoids overflow: size 7 gives 2147483646, leaving INT_MAX at inner 1.
    const int last_border = INT_MAX / size * size;
    for (const int cell : {0, size - 1, size, last_border - 1, last_border, INT_MAX}) {
      const WindowAxis::Place place = WindowAxis(size, 0).Locate(cell);
      EXPECT_EQ(std::pair(place.window, place.inner), std::pair(cell / size, cell % size));
    }
  }
}

}  // namespace
}  // namespace velarn::test
