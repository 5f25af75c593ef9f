#pragma once

#include <Eigen/Core>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "common/thread_pool.h"
#include "utils/voxelization.h"

namespace velarn {

/// Places the voxels of a scan in windows, for each of two shifts of the windows, and cuts every
/// window into sets of equal width.
class DSVTInputLayer {
 public:
  static constexpr int kNumShifts = 2;
  static constexpr int kSetWidth = 36;

  /// The outputs of one shift. Both tensors are [2][*set_num][kSetWidth]: the sets with their
  /// voxels in y-major order, then the same sets in x-major order.
  struct SetTensors {
    int max_set_num;
    /// Voxel numbers. A window with fewer voxels than slots repeats some.
    int* inds;
    /// True where a slot repeats the one before it.
    bool* masks;
    /// Written first. When it is above `max_set_num`, nothing else is.
    int* set_num;
  };
  using Sets = std::array<SetTensors, kNumShifts>;

  /// Reads "dsvt_input_layer".
  bool InitParams(const nlohmann::json& node);

  /// Checks the values for a grid of `cells`; logs the first that cannot work.
  bool Prepare(const Eigen::Array3i& cells, int max_voxels) const;

  /// `coors_in_win` is [kNumShifts][voxels][3]: each voxel's z, y and x inside its window.
  void Process(const VoxelCoords& coords, int* coors_in_win, const Sets& sets);

 private:
  // Kept between scans: memory taken anew costs more in page faults than the work done in it.
  struct Scratch {
    std::vector<int> window_indices;
    std::vector<int> distinct_indices;
    std::vector<int> window_numbers;  // Of each voxel, counting only occupied windows.
    std::vector<int> window_sizes;
    std::vector<int> y_keys, x_keys, y_order, x_order;
  };

  bool ReadParams(const nlohmann::json& node);
  bool CheckShift(int shift, const Eigen::Array3i& cells, int max_voxels) const;
  double CountWindows(int shift, int axis) const;
  void getSet(const VoxelCoords& coords, int shift, int* coors_in_win, const SetTensors& out);
  void WindowPartition(const VoxelCoords& coords, int shift, int* coors_in_win);
  void BuildSetsForShift(const int* coors_in_win, int shift, const SetTensors& out);
  void SortVoxels(const int* coors_in_win, int shift);
  static void BuildSetMasks(const int* inds, int num_rows, bool* masks);

  // Required, but they steer nothing.
  int stage_num = 0;
  int num_shifts = 0;
  int max_voxel_input = 0;
  int max_win_num = 0;
  std::vector<int> hybrid_factor;

  bool flag_multi_thread = false;
  std::vector<int> set_info;
  // In cells along x, y and z; the last two for each shift.
  std::vector<int> sparse_shape;
  std::vector<std::vector<int>> windows_shape;
  std::vector<std::vector<int>> shift_list;

  std::array<Scratch, kNumShifts> scratch;
  ThreadPool pool{2};
};

}  // namespace velarn
