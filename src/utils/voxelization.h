#pragma once

#include <Eigen/Core>
#include <cstdlib>
#include <memory>

#include "common/point_matrix.h"

namespace velarn {

/// The columns of a row of voxel coordinates. Batch and z are always 0: a voxel is a pillar.
enum CoordColumn { kBatchColumn, kZColumn, kYColumn, kXColumn, kNumCoordColumns };
using VoxelCoords = Eigen::Map<const Eigen::Matrix<int, Eigen::Dynamic, 4, Eigen::RowMajor>>;

/// x, y and z, which every point must have.
inline constexpr int kNumAxes = 3;

/// The whole cells that fit the range on each axis. As floats, because a wrong configuration gives
/// counts that are below 1, beyond any int or not numbers.
Eigen::Array3f CountCells(const Eigen::Array3f& voxel_size, const Eigen::Array3f& range_min,
                          const Eigen::Array3f& range_max);

/// Needs positive sizes, at least one cell on each axis, and no more than an int can number.
struct VoxelGrid {
  VoxelGrid(const Eigen::Array3f& voxel_size, const Eigen::Array3f& range_min,
            const Eigen::Array3f& range_max);

  Eigen::Array3f voxel_size;
  Eigen::Array3f range_min;
  Eigen::Array3i cells;
  /// Voxelize's scratch: for each x-y cell its voxel's number plus one. All 0 between calls.
  std::unique_ptr<int[], decltype(&std::free)> cell_map;
};

/// Row-major buffers of the caller's.
struct VoxelTensors {
  int max_voxels;
  int max_points;
  int channels;
  float* features;  ///< [max_voxels][max_points][channels]
  int* coords;      ///< [max_voxels][kNumCoordColumns]
  int* num_points;  ///< [max_voxels]
};

/// Gathers the points into pillars, numbered in the order of their first point, and returns how
/// many there are. `out` must hold zeros. Skips points that are outside the grid or not finite, and
/// those of a full pillar. Once there are `max_voxels` pillars, all further points are skipped.
int Voxelize(const PointMatrix& points, bool points_in_rows, VoxelGrid& grid,
             const VoxelTensors& out) noexcept;

/// Zeroes the features that Voxelize wrote, a small part of the tensor. Needs its `num_points`.
void ClearVoxelFeatures(const VoxelTensors& tensors, int voxel_num);

}  // namespace velarn
