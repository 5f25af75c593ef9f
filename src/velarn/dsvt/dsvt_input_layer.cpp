/*
 * Groups the pillars of a scan into windows and cuts each window into sets of kSetWidth voxel
 * indices, separately for two shifts. For each shift, getSet first locates every voxel in its
 * window, then sorts the voxels and fills the index and mask tensors. The shifts can run at the
 * same time because each has its own scratch, its own half of `coors_in_win` and its own outputs.
 * Prepare must have accepted the parameters first, since the later steps index the lists and
 * multiply ints without checks.
 */
#include "velarn/dsvt/dsvt_input_layer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/index_utils.h"
#include "common/json_params_get.h"
#include "velarn/param_checks.h"
#include "velarn/window_axis.h"

namespace velarn {
namespace {

constexpr int kSetWidth = DSVTInputLayer::kSetWidth;

// Rounds up: 36 voxels make one set, 37 make two.
int CountSets(int window_size) { return (window_size - 1) / kSetWidth + 1; }

bool RequireTriples(std::string_view key, const std::vector<std::vector<int>>& lists, int lowest) {
  const auto is_triple = [](const std::vector<int>& list) { return list.size() >= kNumAxes; };
  const auto is_in_range = [&](const std::vector<int>& list) {
    return std::min({list[0], list[1], list[2]}) >= lowest;
  };
  // The order matters: the range test reads two lists and three entries of each, which the tests
  // before it guarantee.
  return RequireLength(key, lists, DSVTInputLayer::kNumShifts) &&
         Require(std::all_of(lists.begin(), lists.end(), is_triple), key,
                 "have 3 entries in each list", lists) &&
         Require(is_in_range(lists[0]) && is_in_range(lists[1]), key,
                 "hold nothing below " + std::to_string(lowest), lists);
}

// Spreads a window's voxels evenly over the slots of its sets, and returns the ranks of one set.
// The quotient is a float on purpose: in large windows an exact one would pick other voxels.
std::array<int, kSetWidth> SlotRanks(int window_size, int set) {
  const auto slots = static_cast<float>(CountSets(window_size) * double{kSetWidth});
  std::array<int, kSetWidth> ranks;
  for (int slot = 0; slot < kSetWidth; ++slot) {
    const double product = (set * double{kSetWidth} + slot) * window_size;
    // For 50 voxels there are 72 slots, and set 0 begins with ranks 0, 0, 1, 2, 2, 3. Ranks never
    // fall, so repeats are neighbors, as BuildSetMasks expects. The minimum guards against a
    // quotient rounded up to the window's size, which would reach into the next window.
    ranks[slot] = std::min(static_cast<int>(static_cast<float>(product) / slots), window_size - 1);
  }
  return ranks;
}

}  // namespace

bool DSVTInputLayer::InitParams(const nlohmann::json& node) {
  if (ReadOrLog({__FILE__, __LINE__}, "DSVTInputLayer", [&] { return ReadParams(node); })) {
    return true;
  }
  SDK_LOG(INTERNAL_ERROR) << "[Detector] init DSVTInputLayer Params Unsuccessfully";
  return false;
}

// Only reads the values. Their lengths and ranges are tested in Prepare, where the grid is known.
bool DSVTInputLayer::ReadParams(const nlohmann::json& node) {
  return GetParam(node, "stage_num", stage_num) && GetParam(node, "num_shifts", num_shifts) &&
         GetParam(node, "max_voxel_input", max_voxel_input) &&
         GetParam(node, "max_win_num", max_win_num) &&
         GetParam(node, "flag_multi_thread", flag_multi_thread) &&
         GetParam(node, "sparse_shape", sparse_shape) &&
         GetParam(node, "windows_shape", windows_shape) && GetParam(node, "set_info", set_info) &&
         GetParam(node, "hybrid_factor", hybrid_factor) && GetParam(node, "shift_list", shift_list);
}

bool DSVTInputLayer::Prepare(const Eigen::Array3i& cells, int max_voxels) const {
  // CheckShift comes last because it divides by the window sizes and indexes all the lists.
  const bool valid = RequireLength("sparse_shape", sparse_shape, kNumAxes) &&
                     Require(sparse_shape[1] > 0 && sparse_shape[2] > 0, "sparse_shape",
                             "be positive", sparse_shape) &&
                     RequireTriples("windows_shape", windows_shape, 1) &&
                     RequireLength("set_info", set_info, 2) &&
                     Require(set_info[0] == kSetWidth, "set_info", "begin with 36", set_info) &&
                     RequireLength("hybrid_factor", hybrid_factor, kNumAxes) &&
                     RequireTriples("shift_list", shift_list, 0) &&
                     CheckShift(0, cells, max_voxels) && CheckShift(1, cells, max_voxels);
  // Only y can merge windows: x is not read, and all pillars have the same z.
  if (valid && sparse_shape[1] < cells.y()) WarnOfSmallSparseShape(sparse_shape, cells);
  return valid;
}

// Computes in double the largest values that the int arithmetic of WindowPartition and SortVoxels
// can reach, so that nothing overflows before it is tested. With 468 by 468 cells, `sparse_shape`
// 468, 468, 1, windows of 13, 13, 1 and no shift, the last window is 35 on x and y, `ny` is 37,
// `nz` is 2 and `last_index` is 2 * (35 + 37 * 35) = 2660.
bool DSVTInputLayer::CheckShift(int shift, const Eigen::Array3i& cells, int max_voxels) const {
  const Eigen::Array3d window = Eigen::Array3i(windows_shape[shift].data()).cast<double>();
  const Eigen::Array3d first_cell = Eigen::Array3i(shift_list[shift].data()).cast<double>();
  const Eigen::Array3d last_cell = first_cell + Eigen::Array3d(cells.x() - 1, cells.y() - 1, 0);
  const Eigen::Array3d last = (last_cell / window).floor();
  const double ny = CountWindows(shift, 1);
  const double nz = CountWindows(shift, 2);
  const double last_index = last.z() + nz * (last.y() + ny * last.x());
  const double windows = (last - (first_cell / window).floor() + 1).prod();
  // Windows are renumbered without gaps before sorting, so there are no more numbers than voxels.
  // In the example above, 1000 voxels give 1000 * 169 - 1 = 168999.
  const double last_key = std::min<double>(windows, max_voxels) * window.prod() - 1;
  return RequireIntRange(
      std::max({last_cell.maxCoeff(), ny, nz, last_index, window.prod(), last_key}),
      "sparse_shape, windows_shape and shift_list, with pointcloud_range and voxel_size,");
}

// One more than the grid needs, for the cells that a shift moves beyond it.
double DSVTInputLayer::CountWindows(int shift, int axis) const {
  return std::ceil(static_cast<double>(sparse_shape[axis]) / windows_shape[shift][axis]) + 1;
}

void DSVTInputLayer::Process(const VoxelCoords& coords, int* coors_in_win, const Sets& sets) {
  // The second shift starts right after the rows in use, not after the maximum: with 5000 voxels,
  // at int 15000.
  RunTasks(flag_multi_thread ? &pool : nullptr,
           {[&] { getSet(coords, 0, coors_in_win, sets[0]); },
            [&] { getSet(coords, 1, coors_in_win + coords.rows() * kNumAxes, sets[1]); }});
}

// All the work of one shift, which shares nothing with the other.
void DSVTInputLayer::getSet(const VoxelCoords& coords, int shift, int* coors_in_win,
                            const SetTensors& out) {
  // Leaves the window indices in the scratch, where the next call picks them up.
  WindowPartition(coords, shift, coors_in_win);
  BuildSetsForShift(coors_in_win, shift, out);
}

void DSVTInputLayer::WindowPartition(const VoxelCoords& coords, int shift, int* coors_in_win) {
  const WindowAxis along_x(windows_shape[shift][0], shift_list[shift][0]);
  const WindowAxis along_y(windows_shape[shift][1], shift_list[shift][1]);
  // Every pillar has the z index 0.
  const auto z = WindowAxis(windows_shape[shift][2], shift_list[shift][2]).Locate(0);
  const auto ny = static_cast<int>(CountWindows(shift, 1));
  const auto nz = static_cast<int>(CountWindows(shift, 2));

  std::vector<int>& window_indices = scratch[shift].window_indices;
  window_indices.resize(coords.rows());
  for (Eigen::Index i = 0; i < coords.rows(); ++i) {
    const auto x = along_x.Locate(coords(i, kXColumn));
    const auto y = along_y.Locate(coords(i, kYColumn));
    // Numbers the windows with z fastest and x slowest. With `nz` 2, `ny` 37, z window 0, y window
    // 2 and x window 1 the index is 2 * (2 + 37) = 78.
    window_indices[i] = z.window + nz * (y.window + ny * x.window);
    // Stored as z, y, x, the reverse of the order in `windows_shape`.
    coors_in_win[kNumAxes * i] = z.inner;
    coors_in_win[kNumAxes * i + 1] = y.inner;
    coors_in_win[kNumAxes * i + 2] = x.inner;
  }
}

void DSVTInputLayer::BuildSetsForShift(const int* coors_in_win, int shift, const SetTensors& out) {
  Scratch& work = scratch[shift];
  // Replaces the sparse window indices by consecutive numbers, which keeps the sort keys small,
  // and counts the voxels of each window.
  UniqueWithCounts(work.window_indices, work.distinct_indices, work.window_numbers,
                   work.window_sizes);
  int set_num = 0;
  for (const int size : work.window_sizes) set_num += CountSets(size);
  *out.set_num = set_num;
  // The count is stored before this return so that CheckCounts can refuse the scan. Going on would
  // write past tensors that have room for `max_set_num` sets per order.
  if (set_num > out.max_set_num) return;
  SortVoxels(coors_in_win, shift);

  int* y_major = out.inds;
  // The x sets follow the y sets directly: with 10 sets they begin at index 360, whatever the
  // maximum is.
  int* x_major = out.inds + std::ptrdiff_t{set_num} * kSetWidth;
  int first = 0;  // Where a window's voxels begin, the same place in both orders.
  for (const int size : work.window_sizes) {
    for (int set = 0; set < CountSets(size); ++set) {
      for (const int rank : SlotRanks(size, set)) {
        *y_major++ = work.y_order[first + rank];
        *x_major++ = work.x_order[first + rank];
      }
    }
    // Valid because the sizes are in the order of the window numbers, by which both sorted lists
    // are grouped.
    first += size;
  }
  BuildSetMasks(out.inds, 2 * set_num, out.masks);
}

// Orders the voxels by window, and inside a window once by y and once by x.
void DSVTInputLayer::SortVoxels(const int* coors_in_win, int shift) {
  Scratch& work = scratch[shift];
  const auto count = static_cast<int>(work.window_numbers.size());
  for (auto* list : {&work.y_keys, &work.x_keys, &work.y_order, &work.x_order}) list->resize(count);
  const int wx = windows_shape[shift][0];
  const int wy = windows_shape[shift][1];
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    // The z inside the window is the same for all pillars, so it needs no place in the keys.
    const int y = coors_in_win[kNumAxes * i + 1];
    const int x = coors_in_win[kNumAxes * i + 2];
    // The window number weighs most, so windows stay together. For window 2 of 13 by 13 with y 4
    // and x 7, the keys are (26 + 4) * 13 + 7 = 397 and (26 + 7) * 13 + 4 = 433. Different cells
    // never share a key, so the order does not depend on how ties are sorted.
    work.y_keys[i] = (work.window_numbers[i] * wy + y) * wx + x;
    work.x_keys[i] = (work.window_numbers[i] * wx + x) * wy + y;
  }
  ArgSort(work.y_keys.data(), count, work.y_order.data());
  ArgSort(work.x_keys.data(), count, work.x_order.data());
}

void DSVTInputLayer::BuildSetMasks(const int* inds, int num_rows, bool* masks) {
  for (int row = 0; row < num_rows; ++row, inds += kSetWidth, masks += kSetWidth) {
    // A set's first slot has no predecessor in its row, so it never counts as a repeat.
    masks[0] = false;
    // True marks a slot that only repeats the voxel before it: ranks 0, 0, 1, 2, 2 give false,
    // true, false, false, true.
    for (int slot = 1; slot < kSetWidth; ++slot) masks[slot] = inds[slot] == inds[slot - 1];
  }
}

}  // namespace velarn
