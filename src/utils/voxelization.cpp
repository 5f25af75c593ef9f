#include "utils/voxelization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

namespace velarn {
namespace {

constexpr int kOutside = -1;
// Few enough points that they are still cached when they are copied into their voxels.
constexpr Eigen::Index kBatchSize = 512;

// Has no branch, so that the compiler can work on several points at once.
void FindCells(const PointMatrix& points, Eigen::Index first, Eigen::Index count,
               const VoxelGrid& grid, int* cells) {
  const Eigen::Array3f origin = grid.range_min;
  const Eigen::Array3f size = grid.voxel_size;
  const Eigen::Array3f limit = grid.cells.cast<float>();
  const int row_length = grid.cells.x();
  for (Eigen::Index i = 0; i < count; ++i) {
    // Divide, don't multiply by the reciprocal: that moves points across cell borders.
    const float x = (points(first + i, 0) - origin.x()) / size.x();
    const float y = (points(first + i, 1) - origin.y()) / size.y();
    const float z = (points(first + i, 2) - origin.z()) / size.z();
    // Tested as floats: what an int makes of a NaN or a huge value depends on the processor.
    const bool inside =
        (x >= 0) & (x < limit.x()) & (y >= 0) & (y < limit.y()) & (z >= 0) & (z < limit.z());
    cells[i] = inside ? static_cast<int>(y) * row_length + static_cast<int>(x) : kOutside;
  }
}

float* SlotOf(const VoxelTensors& tensors, std::ptrdiff_t voxel, int slot) {
  return tensors.features + (voxel * tensors.max_points + slot) * tensors.channels;
}

int* CoordsOf(const VoxelTensors& tensors, std::ptrdiff_t voxel) {
  return tensors.coords + voxel * kNumCoordColumns;
}

void CopyFeatures(const PointMatrix& points, Eigen::Index point, Eigen::Index count, float* slot) {
  // Nearly every scan has x, y, z and intensity, and a fixed count needs no loop.
  if (count == 4) {
    Eigen::Vector4f::Map(slot) = points.row(point).head<4>();
  } else {
    for (Eigen::Index i = 0; i < count; ++i) slot[i] = points(point, i);
  }
}

int FillVoxels(const PointMatrix& points, VoxelGrid& grid, const VoxelTensors out) {
  const Eigen::Index channels = std::min<Eigen::Index>(out.channels, points.cols());
  std::array<int, kBatchSize> cells;
  int voxel_num = 0;
  for (Eigen::Index first = 0; first < points.rows(); first += kBatchSize) {
    const Eigen::Index count = std::min(kBatchSize, points.rows() - first);
    FindCells(points, first, count, grid, cells.data());
    for (Eigen::Index i = 0; i < count; ++i) {
      if (cells[i] == kOutside) continue;
      if (voxel_num == out.max_voxels) return voxel_num;
      int& entry = grid.cell_map[cells[i]];
      if (entry == 0) {
        CoordsOf(out, voxel_num)[kYColumn] = cells[i] / grid.cells.x();
        CoordsOf(out, voxel_num)[kXColumn] = cells[i] % grid.cells.x();
        entry = ++voxel_num;
      }
      const int voxel = entry - 1;
      if (out.num_points[voxel] == out.max_points) continue;
      CopyFeatures(points, first + i, channels, SlotOf(out, voxel, out.num_points[voxel]++));
    }
  }
  return voxel_num;
}

int VoxelizePointsInRows(const PointMatrix& points, VoxelGrid& grid, const VoxelTensors& out) {
  const int voxel_num = FillVoxels(points, grid, out);
  for (int voxel = 0; voxel < voxel_num; ++voxel) {
    const int* coords = CoordsOf(out, voxel);
    grid.cell_map[coords[kYColumn] * grid.cells.x() + coords[kXColumn]] = 0;
  }
  return voxel_num;
}

int VoxelizePointsInColumns(const PointMatrix& points, VoxelGrid& grid, const VoxelTensors& out) {
  return VoxelizePointsInRows(ViewOf(points.transpose()), grid, out);
}

}  // namespace

Eigen::Array3f CountCells(const Eigen::Array3f& voxel_size, const Eigen::Array3f& range_min,
                          const Eigen::Array3f& range_max) {
  Eigen::Array3f cells;
  for (int axis = 0; axis < kNumAxes; ++axis) {
    const float quotient = (range_max[axis] - range_min[axis]) / voxel_size[axis];
    // A range of one pillar, such as -2.2 to 4.2 for 6.4, may fall short by the rounding of the
    // three numbers. Higher counts get no such allowance: engines were built for them as they are.
    const float magnitude = std::abs(range_min[axis]) + std::abs(range_max[axis]);
    const float rounding =
        std::numeric_limits<float>::epsilon() * (1 + magnitude / voxel_size[axis]);
    const bool nearly_one = quotient > 0 && quotient < 1 && 1 - quotient <= rounding;
    cells[axis] = nearly_one ? 1 : std::floor(quotient);
  }
  return cells;
}

VoxelGrid::VoxelGrid(const Eigen::Array3f& voxel_size, const Eigen::Array3f& range_min,
                     const Eigen::Array3f& range_max)
    : voxel_size(voxel_size),
      range_min(range_min),
      cells(CountCells(voxel_size, range_min, range_max).cast<int>()),
      // With calloc a very fine grid costs memory only where points fall.
      cell_map(static_cast<int*>(std::calloc(cells.head<2>().prod(), sizeof(int))), &std::free) {
  if (cell_map == nullptr) throw std::bad_alloc();
}

int Voxelize(const PointMatrix& points, bool points_in_rows, VoxelGrid& grid,
             const VoxelTensors& out) noexcept {
  return points_in_rows ? VoxelizePointsInRows(points, grid, out)
                        : VoxelizePointsInColumns(points, grid, out);
}

void ClearVoxelFeatures(const VoxelTensors& tensors, int voxel_num) {
  for (int voxel = 0; voxel < voxel_num; ++voxel) {
    std::fill(SlotOf(tensors, voxel, 0), SlotOf(tensors, voxel, tensors.num_points[voxel]), 0.F);
  }
}

}  // namespace velarn
