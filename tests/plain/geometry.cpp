/*
 * Computes reference results for voxelization, sorting with unique counts, rotated overlap and box
 * decoding, with plain loops. DecodeBoxes turns raw rows into boxes through MakeBox, thins them
 * with NonMaxSuppression and then drops those outside the region. ClippedIoU depends on the
 * clockwise corner order that MakeBox produces. Voxelize writes into the caller's arrays and
 * counts up in num_points, so these must be zeroed before the call.
 */
#include "plain/geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "utils/rotated_iou_nms.h"

namespace velarn::plain {

using base::BoundingBox;

// Equal keys keep their input order: {5, 2, 5} gives {1, 0, 2}. Applied to a permutation, the
// result is its inverse, which UniqueWithCounts uses.
Ints ArgSort(const Ints& keys) {
  Ints order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
  return order;
}

// Walks the keys in sorted order and opens a new run whenever the value changes. {5, 2, 5} gives
// values {2, 5}, counts {1, 2} and inverse {1, 0, 1}, so values[inverse[i]] is keys[i].
Unique UniqueWithCounts(const Ints& keys) {
  const Ints order = ArgSort(keys);
  Unique unique;
  Ints run_of;
  for (const int position : order) {
    if (unique.values.empty() || unique.values.back() != keys[position]) {
      unique.values.push_back(keys[position]);
      unique.counts.push_back(0);
    }
    ++unique.counts.back();
    run_of.push_back(static_cast<int>(unique.values.size()) - 1);
  }
  for (const int rank : ArgSort(order)) unique.inverse.push_back(run_of[rank]);
  return unique;
}

int Voxelize(const Eigen::MatrixXf& points, const std::vector<float>& voxel_size,
             const std::vector<float>& range, const VoxelTensors& out) {
  int grid[3];
  Eigen::MatrixXi index(points.rows(), 3);
  for (int axis = 0; axis < 3; ++axis) {
    grid[axis] = static_cast<int>(std::floor((range[axis + 3] - range[axis]) / voxel_size[axis]));
    for (int i = 0; i < points.rows(); ++i) {
      const float cell = std::floor((points(i, axis) - range[axis]) / voxel_size[axis]);
      // Converting a NaN or a huge float to int is undefined. Both fail this comparison and become
      // -1, which the range check below drops.
      index(i, axis) = std::abs(cell) < 1e9F ? static_cast<int>(cell) : -1;
    }
  }
  Ints cell_map(static_cast<std::size_t>(grid[0]) * grid[1], -1);
  int voxel_num = 0;
  for (int i = 0; i < points.rows(); ++i) {
    const int x = index(i, 0);
    const int y = index(i, 1);
    const int z = index(i, 2);
    if (x < 0 || x >= grid[0] || y < 0 || y >= grid[1] || z < 0 || z >= grid[2]) continue;
    // Ends the whole scan, so later points are lost even if their voxel already exists.
    if (voxel_num >= out.max_voxels) break;
    // The map is keyed by x and y alone, so points at different heights share one voxel. Entries 0
    // and 1 of its coords are left as the caller set them.
    int& voxel = cell_map[y * grid[0] + x];
    if (voxel == -1) {
      voxel = voxel_num++;
      out.coords[voxel * 4 + 2] = y;
      out.coords[voxel * 4 + 3] = x;
    }
    if (out.num_points[voxel] >= out.max_points) continue;
    // With max_points 5, voxel 2 holding 3 points puts the next one in slot 2 * 5 + 3 = 13.
    const int slot = voxel * out.max_points + out.num_points[voxel]++;
    for (int c = 0; c < out.channels && c < points.cols(); ++c) {
      out.features[slot * out.channels + c] = points(i, c);
    }
  }
  return voxel_num;
}

// At the origin with length 4, width 2 and yaw 0 the corners are (2, 1), (2, -1), (-2, -1), (-2,
// 1), which is clockwise.
BoundingBox MakeBox(float x, float y, float length, float width, float yaw) {
  BoundingBox box;
  box.size = {length, width, 0};
  const float s = std::sin(yaw);
  const float c = std::cos(yaw);
  const float a[] = {1, 1, -1, -1};
  const float b[] = {1, -1, -1, 1};
  for (int j = 0; j < 4; ++j) {
    box.corners[j] = {x + 0.5F * (a[j] * length * c - b[j] * width * s),
                      y + 0.5F * (a[j] * length * s + b[j] * width * c)};
  }
  return box;
}

// Starts with the outline of a and cuts it by each edge of b in turn. Boxes that do not meet leave
// an empty polygon, and the overlap stays 0.
double ClippedIoU(const BoundingBox& a, const BoundingBox& b) {
  using Point = Eigen::Vector2d;
  const auto cross = [](const Point& p, const Point& q) { return p.x() * q.y() - p.y() * q.x(); };
  std::vector<Point> polygon;
  for (const auto& corner : a.corners) polygon.emplace_back(corner.cast<double>());
  for (int edge = 0; edge < 4; ++edge) {
    const Point from = b.corners[edge].cast<double>();
    const Point direction = b.corners[(edge + 1) % 4].cast<double>() - from;
    std::vector<Point> clipped;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point& p = polygon[i];
      const Point& q = polygon[(i + 1) % polygon.size()];
      // The corners run clockwise, so the inside is to the right.
      const double side_p = cross(direction, p - from);
      const double side_q = cross(direction, q - from);
      if (side_p <= 0) clipped.push_back(p);
      // Adds the crossing point when p and q lie strictly on opposite sides: sides -1 and 3 put it
      // a quarter of the way from p. A corner on the line gives a product of 0 and is not added
      // twice.
      if (side_p * side_q < 0) clipped.emplace_back(p + (q - p) * (side_p / (side_p - side_q)));
    }
    polygon = clipped;
  }
  double overlap = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    // The shoelace sum is negative for a clockwise outline, hence the subtraction.
    overlap -= cross(polygon[i], polygon[(i + 1) % polygon.size()]) / 2;
  }
  return overlap / (double{a.size.x()} * a.size.y() + double{b.size.x()} * b.size.y() - overlap);
}

void NonMaxSuppression(std::vector<BoundingBox>& boxes, float iou_threshold) {
  Ints order(boxes.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return boxes[a].rectified_score < boxes[b].rectified_score;
  });
  std::vector<BoundingBox> kept;
  // The ascending stable order is read backwards, so of equal scores the later box comes first. A
  // box is compared only with kept ones; a suppressed box suppresses nothing.
  for (auto index = order.rbegin(); index != order.rend(); ++index) {
    const auto passes = [&](const BoundingBox& other) {
      return std::abs(RotatedIoU(boxes[*index], other)) < iou_threshold;
    };
    if (std::all_of(kept.begin(), kept.end(), passes)) kept.push_back(boxes[*index]);
  }
  boxes.swap(kept);
}

void DecodeBoxes(const float* rows, int num_rows, int num_cols, const DecodeParams& params,
                 std::vector<BoundingBox>& objects) {
  objects.clear();
  std::vector<BoundingBox> candidates;
  for (const float* row = rows; num_rows > 0; --num_rows, row += num_cols) {
    // Written as a negation so that a NaN in either score rejects the row.
    if (!(row[8] >= params.score_threshold && double{row[10]} > 0.01)) continue;
    const int k = static_cast<int>(row[9]);
    const float r = params.iou_rectifier[k];
    const float yaw = atan2f(row[6], row[7]);
    BoundingBox box = MakeBox(row[0], row[1], row[3], row[4], yaw);
    box.yaw = yaw;
    box.center = {row[0], row[1], row[2]};
    box.size.z() = row[5];
    box.confidence = row[8];
    box.iou_score = row[10];
    // A weighted geometric mean: confidence 0.81, overlap score 0.64 and r = 0.5 give 0.9 * 0.8 =
    // 0.72.
    box.rectified_score =
        static_cast<float>(pow(double{row[8]}, 1.0 - double{r}) * double{powf(row[10], r)});
    box.type = params.out_types[k];
    if (params.build_type_probs) {
      box.type_probs = Eigen::VectorXf::Zero(params.num_classes);
      box.type_probs[k] = 1;
    }
    candidates.push_back(box);
  }
  // Runs before the region check, so a box outside the region can still suppress one inside.
  NonMaxSuppression(candidates, params.iou_threshold);
  for (BoundingBox& box : candidates) {
    const auto c = box.corners;
    const auto distance = [&](int j) { return c[j].x() * c[j].x() + c[j].y() * c[j].y(); };
    int nearest = 0;
    for (int j = 1; j < 4; ++j) nearest = distance(j) < distance(nearest) ? j : nearest;
    // Rotates the list to begin with the corner nearest the origin: nearest = 2 gives 2, 3, 0, 1,
    // still clockwise. On a tie the lower index wins.
    for (int j = 0; j < 4; ++j) box.corners[j] = c[(nearest + j) % 4];
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis) {
      // Both bounds are exclusive, so a center exactly on the border is dropped.
      inside &= params.roi_range[axis] < box.center[axis];
      inside &= box.center[axis] < params.roi_range[axis + 3];
    }
    if (inside) objects.push_back(box);
  }
}

}  // namespace velarn::plain
