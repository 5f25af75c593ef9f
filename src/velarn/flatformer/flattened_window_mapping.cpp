/*
 * Turns voxel coordinates into four orders along snaking curves, and builds the slot tables that
 * cut an order into groups. InitParams reads the sizes, then Prepare checks them and derives the
 * strides; both must succeed before doMapping runs. For each scan, doMapping sets the group count
 * and starts three tasks: one for the slot tables and one for each shift, which computes a key per
 * voxel and sorts by it.
 */
#include "velarn/flatformer/flattened_window_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "common/index_utils.h"
#include "common/json_params_get.h"
#include "velarn/param_checks.h"
#include "velarn/window_axis.h"

namespace velarn {
namespace {

int parity_sign(int value) { return (value & 1) != 0 ? -1 : 1; }

// A curve that runs along one axis through a row of windows and back through the next row, and
// inside each window across that axis, to and fro. The strides are twice the counts and sizes,
// which leaves room for the parts that run backwards.
struct Curve {
  int row_stride;
  int window_stride;
  int line_stride;

  // Odd rows subtract in_row and odd lines subtract the inner position, which turns their
  // direction round. With 4 by 4 windows and 3 windows counted per axis, the strides are 6, 64 and
  // 8. Window 1, inner 2 along and window 1, inner 3 across give in_window 19, in_row 83 and key
  // 384 - 83 = 301. Inner 3 along gives 384 - 85 = 299, so going further along this row lowers the
  // key.
  int KeyOf(WindowAxis::Place along, WindowAxis::Place across) const {
    const int in_window = line_stride * along.inner + parity_sign(along.inner) * across.inner;
    const int in_row = window_stride * along.window + in_window;
    return row_stride * across.window * window_stride + parity_sign(across.window) * in_row;
  }
};

}  // namespace

bool FlattenedWindowMapping::InitParams(const nlohmann::json& node) {
  if (ReadOrLog({__FILE__, __LINE__}, "FlattenedWindowMapping", [&] { return ReadParams(node); })) {
    return true;
  }
  SDK_LOG(INTERNAL_ERROR) << "[Detector] init FlattenedWindowMapping Params Unsuccessfully";
  return false;
}

bool FlattenedWindowMapping::ReadParams(const nlohmann::json& node) {
  return GetParam(node, "num_shifts", num_shifts) &&
         GetParam(node, "max_voxel_input", max_voxel_input) &&
         GetParam(node, "max_group_num", max_group_num) &&
         GetParam(node, "group_size", group_size) &&
         GetParam(node, "flag_multi_thread", flag_multi_thread) &&
         GetParam(node, "sparse_shape", sparse_shape) &&
         GetParam(node, "windows_shape", windows_shape);
}

bool FlattenedWindowMapping::Prepare(const Eigen::Array3i& cells, int flat2win_width) {
  // The length is checked before the entries are read. The z entry must exist but may hold any
  // value.
  const auto require_sizes = [](std::string_view key, const std::vector<int>& sizes) {
    return RequireLength(key, sizes, kNumAxes) &&
           Require(sizes[0] > 0 && sizes[1] > 0, key, "be positive", sizes);
  };
  const bool valid =
      Require(group_size == flat2win_width, "group_size of flattened_window_mapping",
              "equal that of params, " + std::to_string(flat2win_width), group_size) &&
      require_sizes("sparse_shape", sparse_shape) &&
      require_sizes("windows_shape", windows_shape) && DeriveWindows(cells);
  if (valid && (sparse_shape[0] < cells.x() || sparse_shape[1] < cells.y())) {
    WarnOfSmallSparseShape(sparse_shape, cells);
  }
  return valid;
}

bool FlattenedWindowMapping::DeriveWindows(const Eigen::Array3i& cells) {
  Eigen::Array2d window, num_windows, last_cell;
  for (int axis = 0; axis < 2; ++axis) {
    window[axis] = windows_shape[axis];
    const auto size = static_cast<float>(windows_shape[axis]);
    num_windows[axis] = std::ceil(static_cast<float>(sparse_shape[axis]) / size) + 1;
    half_windows[axis] = static_cast<int>(size * 0.5F);
    last_cell[axis] = cells[axis] - 1.0 + half_windows[axis];
  }
  // Bounds the keys of both curves in doubles, before anything is cast to int. For 8 by 8 cells,
  // windows of 4 and a sparse_shape of 8, num_windows is 3, last_cell 9 and last 2, so the bound
  // is (2 * 3 * 2 + 2 + 1) * 64 = 960.
  const Eigen::Array2d last = (last_cell / window).floor();
  const Eigen::Array2d key_bound =
      (2 * num_windows * last.reverse() + last + 1) * 4 * window.prod();
  if (!RequireIntRange(key_bound.max(last_cell).max(2 * num_windows).maxCoeff(),
                       "sparse_shape and windows_shape, with pointcloud_range and voxel_size,")) {
    return false;
  }
  double_windows = 2 * window.cast<int>();
  double_num_windows = 2 * num_windows.cast<int>();
  return true;
}

void FlattenedWindowMapping::doMapping(const VoxelCoords& coords, const GroupTensors& groups,
                                       const OrderTensors& unshifted, const OrderTensors& shifted) {
  *groups.num_groups = static_cast<int>((coords.rows() + group_size - 1) / group_size);
  // The count is rounded up: 100 voxels in groups of 36 make 3. Too many groups would overrun
  // "flat2win", so nothing more is written.
  if (*groups.num_groups > groups.max_group_num) return;
  // The tasks may run at once because they write to separate tensors, and each shift has its own
  // scratch.
  RunTasks(flag_multi_thread ? &pool : nullptr,
           {[&] { buildGroupMapping(static_cast<int>(coords.rows()), groups); },
            [&] { buildWindowOrder(coords, /*shift=*/false, unshifted); },
            [&] { buildWindowOrder(coords, /*shift=*/true, shifted); }});
}

void FlattenedWindowMapping::buildGroupMapping(int voxel_num, const GroupTensors& out) const {
  std::iota(out.win2flat, out.win2flat + voxel_num, 0);
  std::iota(out.flat2win, out.flat2win + voxel_num, 0);
  // The last group is filled up from the group before it or, when there is none, from itself.
  const std::ptrdiff_t padded_num = std::ptrdiff_t{*out.num_groups} * group_size;
  // With 100 voxels and groups of 36, slots 100 to 107 copy slots 64 to 71. With 5 voxels and
  // groups of 8 the period is 5, so slots 5 to 7 copy 0 to 2. Without voxels there are no slots to
  // fill.
  const int period = std::min(group_size, voxel_num);
  for (std::ptrdiff_t slot = voxel_num; slot < padded_num; ++slot) {
    out.flat2win[slot] = out.flat2win[slot - period];
  }
}

void FlattenedWindowMapping::buildWindowOrder(const VoxelCoords& coords, bool shift,
                                              const OrderTensors& out) {
  const WindowAxis along_x(windows_shape[0], shift ? half_windows.x() : 0);
  const WindowAxis along_y(windows_shape[1], shift ? half_windows.y() : 0);
  // The line stride comes from the other axis, since the lines inside a window run across the
  // curve.
  const Curve x_curve{double_num_windows.x(), double_windows.prod(), double_windows.y()};
  const Curve y_curve{double_num_windows.y(), double_windows.prod(), double_windows.x()};

  const auto count = static_cast<int>(coords.rows());
  auto& [x_keys, y_keys] = scratch[shift ? 1 : 0];
  x_keys.resize(count);
  y_keys.resize(count);
  for (int i = 0; i < count; ++i) {
    const auto x = along_x.Locate(coords(i, kXColumn));
    const auto y = along_y.Locate(coords(i, kYColumn));
    x_keys[i] = x_curve.KeyOf(x, y);
    y_keys[i] = y_curve.KeyOf(y, x);
  }
  ArgSort(x_keys.data(), count, out.mapping_x);
  ArgSort(y_keys.data(), count, out.mapping_y);
}

}  // namespace velarn
