#pragma once

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

// A box's `type_probs` is allocated in the library and freed by the application, so both must use
// one allocator. The library uses malloc; flags such as -mavx2 or -fsanitize=address make Eigen
// choose another, or count on a wider alignment than malloc gives.
static_assert((EIGEN_MALLOC_ALREADY_ALIGNED || EIGEN_DEFAULT_ALIGN_BYTES == 0) &&
                  EIGEN_MAX_ALIGN_BYTES <= 16,
              "These compiler flags give Eigen another allocator than libvelarn-sdk uses. Compile "
              "the whole application with -DEIGEN_MALLOC_ALREADY_ALIGNED=1 "
              "-DEIGEN_MAX_ALIGN_BYTES=16.");

namespace velarn::base {

enum class ObjectType : std::uint8_t {
  UNKNOWN = 0,
  VEHICLE = 1,
  CYCLIST = 2,
  PEDESTRIAN = 3,
  BUS = 4,
  CONE = 5,
  BARREL = 6,
  ART = 10,
  ART_NO_TRAILER = 11,
  ART_SEMI_TRAILER = 12,
  ART_FULL_TRAILER = 13,
  TRUCK = 20,
  TRUCK_HEAD = 21,
  TRAILER = 22,
  TRUCK_NO_TRAILER = 23,
  TRUCK_SEMI_TRAILER = 24,
  TRUCK_FULL_TRAILER = 25,
  ALIEN_VEHICLE = 30,
  FORKLIFT = 31,
  ECCENTRIC_TRUCK_HEAD = 32,
  MOBILE_CRANE = 33,
};

/// The types by the names that configurations and result files use.
const std::map<std::string, ObjectType> ObjectTypeDict = {
    {"UNKNOWN", ObjectType::UNKNOWN},
    {"VEHICLE", ObjectType::VEHICLE},
    {"CYCLIST", ObjectType::CYCLIST},
    {"PEDESTRIAN", ObjectType::PEDESTRIAN},
    {"BUS", ObjectType::BUS},
    {"CONE", ObjectType::CONE},
    {"BARREL", ObjectType::BARREL},
    {"ART", ObjectType::ART},
    {"ART_NO_TRAILER", ObjectType::ART_NO_TRAILER},
    {"ART_SEMI_TRAILER", ObjectType::ART_SEMI_TRAILER},
    {"ART_FULL_TRAILER", ObjectType::ART_FULL_TRAILER},
    {"TRUCK", ObjectType::TRUCK},
    {"TRUCK_HEAD", ObjectType::TRUCK_HEAD},
    {"TRAILER", ObjectType::TRAILER},
    {"TRUCK_NO_TRAILER", ObjectType::TRUCK_NO_TRAILER},
    {"TRUCK_SEMI_TRAILER", ObjectType::TRUCK_SEMI_TRAILER},
    {"TRUCK_FULL_TRAILER", ObjectType::TRUCK_FULL_TRAILER},
    {"ALIEN_VEHICLE", ObjectType::ALIEN_VEHICLE},
    {"FORKLIFT", ObjectType::FORKLIFT},
    {"ECCENTRIC_TRUCK_HEAD", ObjectType::ECCENTRIC_TRUCK_HEAD},
    {"MOBILE_CRANE", ObjectType::MOBILE_CRANE},
};

/// The inverse of ObjectTypeDict.
const std::unordered_map<ObjectType, std::string> ObjectEnumStrDict = [] {
  std::unordered_map<ObjectType, std::string> names;
  for (const auto& [name, type] : ObjectTypeDict) names.emplace(type, name);
  return names;
}();

/// One detected object, in the frame and the units of the scan's points.
struct BoundingBox {
  /// Always (1, 0, 0): the heading is `yaw`.
  Eigen::Vector3f direction{1, 0, 0};
  /// Heading in radians, from -pi to pi, turning from the x axis towards the y axis.
  float yaw = 0;
  Eigen::Vector3f center{0, 0, 0};
  /// Length (along the heading), width and height.
  Eigen::Vector3f size{0, 0, 0};
  /// DSVT: one entry for each configured class, 1 at the predicted class and 0 elsewhere.
  /// FlatFormer: empty.
  Eigen::VectorXf type_probs;
  /// The network's class score.
  float confidence = 0;
  /// The network's estimate of how well the box overlaps the object.
  float iou_score = 0;
  /// confidence^(1 - r) * iou_score^r, where r is the class's "iou_rectifier". Ranks the boxes.
  float rectified_score = 0;
  /// The outline seen from above as (x, y): clockwise, from the corner nearest the origin.
  std::array<Eigen::Vector2f, 4> corners{{{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
  ObjectType type = ObjectType::UNKNOWN;
};

}  // namespace velarn::base
