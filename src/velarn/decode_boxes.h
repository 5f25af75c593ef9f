#pragma once

#include <Eigen/Core>
#include <vector>

#include "velarn/base_types.h"

namespace velarn {

/// The columns of a row of "pred_box". Further columns are ignored.
enum BoxColumn {
  kCenterX,
  kCenterY,
  kCenterZ,
  kLength,
  kWidth,
  kHeight,
  kYawSine,
  kYawCosine,
  kClassScore,
  kClassIndex,
  kPredictedIoU,
  kNumBoxColumns,
};

struct DecodeParams {
  /// Whether boxes get a one-hot `type_probs` of `num_classes` entries.
  bool build_type_probs = false;
  int num_classes = 0;
  /// The lowest class score that is kept.
  float score_threshold = 0;
  /// The lowest overlap that suppresses.
  float iou_threshold = 0;
  /// By class index.
  std::vector<float> iou_rectifier;
  std::vector<base::ObjectType> out_types;
  /// Six values: the minimum x, y, z, then the maximum.
  std::vector<float> roi_range;
};

/// Replaces the contents of `objects` with the boxes of a row-major "pred_box" of at least
/// kNumBoxColumns columns, best first. Rows that score too low, hold a value that is not finite or
/// name an unknown class are ignored. A box outside the region still suppresses those inside it.
void DecodeBoxes(const float* rows, int num_rows, int num_cols, const DecodeParams& params,
                 std::vector<base::BoundingBox>& objects);

/// Whether `center` lies strictly inside the region.
bool InRoi(const Eigen::Vector3f& center, const Eigen::Vector3f& roi_min,
           const Eigen::Vector3f& roi_max);

}  // namespace velarn
