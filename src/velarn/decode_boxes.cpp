/*
 * Turns the rows of the box tensor into the final list of detections. Rows are filtered first,
 * because building a box indexes the class lists without a check. The remaining rows become boxes,
 * which NonMaxSuppression sorts and thins, and the region test and the reordering of corners come
 * last.
 */
#include "velarn/decode_boxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "utils/rotated_iou_nms.h"

namespace velarn {
namespace {

using base::BoundingBox;
using Corners = decltype(BoundingBox::corners);

// Being positive, it also keeps zero and negative bases out of the second power in RectifiedScore.
constexpr double kMinPredictedIoU = 0.01;

bool HasEntry(float class_index, const DecodeParams& params) {
  // BoxOf indexes both lists by class, so the shorter one sets the limit. With 10 rectifiers, 8
  // types and 5 classes the limit is 5 if `type_probs` are built, else 8.
  const auto listed =
      static_cast<int>(std::min(params.iou_rectifier.size(), params.out_types.size()));
  const int known = params.build_type_probs ? std::min(listed, params.num_classes) : listed;
  // The index is truncated toward zero, so -0.5 is class 0.
  return class_index > -1 && double{class_index} < known && known > 0;
}

// One box that is not finite would suppress all others, and half-precision engines emit such rows.
bool IsCandidate(const float* row, const DecodeParams& params) {
  // The score tests spare a low row the scan of its columns, and a NaN score fails them.
  return row[kClassScore] >= params.score_threshold && row[kPredictedIoU] > kMinPredictedIoU &&
         std::all_of(row, row + kNumBoxColumns, [](float value) { return std::isfinite(value); }) &&
         HasEntry(row[kClassIndex], params);
}

// The mix of precisions decides the last bit, and with it the order of nearly equal boxes.
float RectifiedScore(float confidence, float predicted_iou, float rectifier) {
  // A weighted geometric mean: rectifier 0 leaves the confidence, 1 the predicted IoU. For 0.64,
  // 0.25 and 0.5 it is 0.8 * 0.5 = 0.4.
  return static_cast<float>(std::pow(double{confidence}, 1.0 - rectifier) *
                            std::pow(predicted_iou, rectifier));
}

// Front left, front right, rear right, rear left.
Corners CornersOf(const BoundingBox& box) {
  float sine = 0;
  float cosine = 0;
  sincosf(box.yaw, &sine, &cosine);
  // Takes the full length and width with signs and halves them here. A 4 by 2 box at the origin
  // with yaw 0 has its front left corner at (2, 1).
  const auto corner = [&](float forward, float left) -> Eigen::Vector2f {
    return {box.center.x() + 0.5F * (forward * cosine - left * sine),
            box.center.y() + 0.5F * (forward * sine + left * cosine)};
  };
  const float length = box.size.x();
  const float width = box.size.y();
  return {corner(length, width), corner(length, -width), corner(-length, -width),
          corner(-length, width)};
}

BoundingBox BoxOf(const float* row, const DecodeParams& params) {
  const auto class_index = static_cast<int>(row[kClassIndex]);
  BoundingBox box;
  // Only the ratio and the signs matter, so the pair need not have unit length.
  box.yaw = std::atan2(row[kYawSine], row[kYawCosine]);
  box.center = {row[kCenterX], row[kCenterY], row[kCenterZ]};
  box.size = {row[kLength], row[kWidth], row[kHeight]};
  if (params.build_type_probs)
    box.type_probs = Eigen::VectorXf::Unit(params.num_classes, class_index);
  box.confidence = row[kClassScore];
  box.iou_score = row[kPredictedIoU];
  // Reads the two scores set above, as CornersOf reads yaw, center and size, so these must be
  // assigned first.
  box.rectified_score =
      RectifiedScore(box.confidence, box.iou_score, params.iou_rectifier[class_index]);
  box.corners = CornersOf(box);
  box.type = params.out_types[class_index];
  return box;
}

std::vector<BoundingBox> Candidates(const float* rows, int num_rows, int num_cols,
                                    const DecodeParams& params) {
  std::vector<const float*> chosen;
  for (std::ptrdiff_t i = 0; i < num_rows; ++i) {
    if (IsCandidate(rows + i * num_cols, params)) chosen.push_back(rows + i * num_cols);
  }
  std::vector<BoundingBox> boxes;
  boxes.reserve(chosen.size());
  for (const float* row : chosen) {
    BoundingBox box = BoxOf(row, params);
    // Finite columns can still give an infinite score: confidence 0 with a rectifier above 1 is a
    // negative power of 0.
    if (std::isfinite(box.rectified_score)) boxes.push_back(std::move(box));
  }
  return boxes;
}

// Rotating keeps the corners consecutive, but afterwards the first one need not be the front left.
// Nearness is measured from the origin in x and y.
void StartAtNearestCorner(Corners& corners) {
  const auto is_nearer = [](const Eigen::Vector2f& a, const Eigen::Vector2f& b) {
    return a.squaredNorm() < b.squaredNorm();
  };
  std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end(), is_nearer),
              corners.end());
}

}  // namespace

void DecodeBoxes(const float* rows, int num_rows, int num_cols, const DecodeParams& params,
                 std::vector<BoundingBox>& objects) {
  objects.clear();
  std::vector<BoundingBox> candidates = Candidates(rows, num_rows, num_cols, params);
  NonMaxSuppression(candidates, params.iou_threshold);

  // Each vector reads three floats through the pointer, so `roi_range` must hold six values even
  // when no candidate is left.
  const Eigen::Vector3f roi_min(&params.roi_range[0]);
  const Eigen::Vector3f roi_max(&params.roi_range[3]);
  objects.reserve(candidates.size());
  for (BoundingBox& box : candidates) {
    if (!InRoi(box.center, roi_min, roi_max)) continue;
    StartAtNearestCorner(box.corners);
    objects.push_back(std::move(box));
  }
}

bool InRoi(const Eigen::Vector3f& center, const Eigen::Vector3f& roi_min,
           const Eigen::Vector3f& roi_max) {
  // A NaN coordinate fails both comparisons and counts as outside.
  return (roi_min.array() < center.array()).all() && (center.array() < roi_max.array()).all();
}

}  // namespace velarn
