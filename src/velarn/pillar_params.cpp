/*
 * Fills the fields of PillarParams from JSON and decides whether the values can work together. The
 * two Read functions cover separate groups of keys, so a network can read keys of its own between
 * them. Check looks at the filled fields afterwards and leaves the voxel grid as a whole to
 * CheckGrid.
 */
#include "velarn/pillar_params.h"

#include <algorithm>

#include "common/json_params_get.h"
#include "utils/voxelization.h"
#include "velarn/decode_boxes.h"
#include "velarn/param_checks.h"

namespace velarn {

bool PillarParams::ReadVoxelKeys(const nlohmann::json& params) {
  return GetParam(params, "pointcloud_range", pointcloud_range) &&
         GetParam(params, "voxel_size", voxel_size) &&
         GetParam(params, "max_input_points", max_input_points) &&
         GetParam(params, "input_points_channel", input_points_channel) &&
         GetParam(params, "max_voxel_input", max_voxel_input) &&
         GetParam(params, "max_point_per_voxel", max_point_per_voxel);
}

bool PillarParams::ReadOutputKeys(const nlohmann::json& params) {
  return GetParam(params, "output_rows", output_rows) &&
         GetParam(params, "output_cols", output_cols) &&
         GetParam(params, "num_classes", num_classes);
}

bool PillarParams::Check() const {
  // The lengths come first because CheckGrid maps both vectors through VoxelSize, RangeMin and
  // RangeMax, which read three floats from a bare pointer whatever the vector holds.
  return RequireLength("pointcloud_range", pointcloud_range, 6) &&
         RequireLength("voxel_size", voxel_size, 3) && CheckGrid() &&
         RequirePositive("input_points_channel", input_points_channel) &&
         RequirePositive("max_voxel_input", max_voxel_input) &&
         RequirePositive("max_point_per_voxel", max_point_per_voxel) &&
         RequirePositive("output_rows", output_rows) &&
         Require(output_cols >= kNumBoxColumns, "output_cols", "be at least 11", output_cols);
}

bool PillarParams::CheckGrid() const {
  // Counted in doubles so that x times y cannot overflow: 50000 by 50000 cells give 2.5e9, which
  // reaches RequireIntRange intact although no int holds it.
  const Eigen::Array3d cells = CountCells(VoxelSize(), RangeMin(), RangeMax()).cast<double>();
  return Require((VoxelSize() > 0).all(), "voxel_size", "be positive", voxel_size) &&
         Require((cells >= 1).all(), "pointcloud_range", "span one voxel_size on each axis",
                 pointcloud_range) &&
         RequireIntRange(std::max(cells.x() * cells.y(), cells.z()),
                         "pointcloud_range and voxel_size");
}

}  // namespace velarn
