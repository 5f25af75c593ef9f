/*
 * Turns boxes into one line of text each, so that lists can be compared with a single equality
 * check. As text, a NaN can match a NaN, which it never does as a float.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "velarn/base_types.h"

namespace velarn::test {

/// Every field of every box, with enough digits to tell any two floats apart.
inline std::vector<std::string> Describe(const std::vector<base::BoundingBox>& boxes) {
  std::vector<std::string> texts;
  for (const base::BoundingBox& box : boxes) {
    std::ostringstream text;
    // Eigen's default format follows the stream's precision, so the vectors are printed with it
    // too.
    text.precision(9);
    text << static_cast<int>(box.type) << " at " << box.center.transpose() << ", size "
         << box.size.transpose() << ", yaw " << box.yaw << ", scores " << box.confidence << " "
         << box.iou_score << " " << box.rectified_score << ", classes "
         << box.type_probs.transpose() << ", direction " << box.direction.transpose();
    for (const auto& corner : box.corners) text << ", " << corner.transpose();
    texts.push_back(text.str());
  }
  return texts;
}

}  // namespace velarn::test
