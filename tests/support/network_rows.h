#pragma once

#include <cmath>
#include <vector>

#include "random.h"
#include "velarn/decode_boxes.h"

namespace velarn::test {

inline DecodeParams StreetDecodeParams() {
  using Type = base::ObjectType;
  DecodeParams params;
  params.build_type_probs = true;
  params.num_classes = 3;
  params.score_threshold = 0.1F;
  params.iou_threshold = 0.2F;
  params.iou_rectifier = {0.68F, 0.71F, 0.65F};
  params.out_types = {Type::VEHICLE, Type::PEDESTRIAN, Type::CYCLIST};
  params.roi_range = {-70, -70, -3, 70, 70, 5};
  return params;
}

/// "pred_box" as a network emits it: four noisy rows for each object, the objects spread over 150 m
/// by 150 m, nine rows in ten above the score threshold of StreetDecodeParams.
inline std::vector<float> NetworkRows(int num_rows, std::uint32_t seed) {
  const Eigen::Vector3f sizes[] = {{4.5F, 1.9F, 1.6F}, {0.7F, 0.7F, 1.7F}, {1.8F, 0.7F, 1.7F}};
  example::Random random(seed);
  std::vector<float> rows;
  for (int object = 0; object < num_rows / 4; ++object) {
    const int type = random.Below(3);
    const Eigen::Vector3f center{random.Around(0, 75), random.Around(0, 75), random.Around(0, 1)};
    const float heading = random.Around(0, 3.14F);
    for (int repeat = 0; repeat < 4; ++repeat) {
      for (int axis = 0; axis < 3; ++axis) rows.push_back(random.Around(center[axis], 0.1F));
      for (int axis = 0; axis < 3; ++axis) rows.push_back(random.Around(sizes[type][axis], 0.1F));
      const float yaw = random.Around(heading, 0.05F);
      rows.insert(rows.end(), {std::sin(yaw), std::cos(yaw), random.Between(0, 1),
                               static_cast<float>(type), random.Between(0.3F, 1)});
    }
  }
  return rows;
}

}  // namespace velarn::test
