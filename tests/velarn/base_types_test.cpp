/*
 * Pins the number and name of each object type by walking 0 to 255 and comparing the resulting
 * list with one literal string.
 */
#include "velarn/base_types.h"

#include <gmock/gmock.h>

namespace velarn::base {
namespace {

TEST(ObjectType, KeepsTheNumbersThatApplicationsWereBuiltWith) {
  std::string table;
  for (int number = 0; number < 256; ++number) {
    const auto entry = ObjectEnumStrDict.find(static_cast<ObjectType>(number));
    // Numbers without an entry add nothing, so a type added, dropped or renumbered in this range
    // changes the string.
    if (entry != ObjectEnumStrDict.end()) table += std::to_string(number) + entry->second + " ";
  }
  EXPECT_EQ(table,
            "0UNKNOWN 1VEHICLE 2CYCLIST 3PEDESTRIAN 4BUS 5CONE 6BARREL 10ART 11ART_NO_TRAILER "
            "12ART_SEMI_TRAILER 13ART_FULL_TRAILER 20TRUCK 21TRUCK_HEAD 22TRAILER "
            "23TRUCK_NO_TRAILER 24TRUCK_SEMI_TRAILER 25TRUCK_FULL_TRAILER 30ALIEN_VEHICLE "
            "31FORKLIFT 32ECCENTRIC_TRUCK_HEAD 33MOBILE_CRANE ");
}

}  // namespace
}  // namespace velarn::base
