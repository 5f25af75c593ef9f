// Each stage written the obvious way, with no thought for speed: the oracle of the tests and the
// baseline of the benchmarks.
#pragma once

#include <Eigen/Core>
#include <vector>

#include "utils/voxelization.h"
#include "velarn/base_types.h"
#include "velarn/decode_boxes.h"

namespace velarn::plain {

using Ints = std::vector<int>;

Ints ArgSort(const Ints& keys);

struct Unique {
  Ints values;
  Ints inverse;
  Ints counts;
};
Unique UniqueWithCounts(const Ints& keys);

/// Each row of `points` is a point. `range` is the minimum x, y, z, then the maximum.
int Voxelize(const Eigen::MatrixXf& points, const std::vector<float>& voxel_size,
             const std::vector<float>& range, const VoxelTensors& out);

/// A box with its corners, and with no other field than those that the overlap reads.
base::BoundingBox MakeBox(float x, float y, float length, float width, float yaw);

/// Intersection over union by clipping one outline with the other's edges: another method than the
/// library's, in double throughout.
double ClippedIoU(const base::BoundingBox& a, const base::BoundingBox& b);

/// Measures every pair, with the library's RotatedIoU.
void NonMaxSuppression(std::vector<base::BoundingBox>& boxes, float iou_threshold);

/// For rows that are finite and name a known class.
void DecodeBoxes(const float* rows, int num_rows, int num_cols, const DecodeParams& params,
                 std::vector<base::BoundingBox>& objects);

}  // namespace velarn::plain
