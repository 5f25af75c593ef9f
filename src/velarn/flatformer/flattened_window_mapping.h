#pragma once

#include <Eigen/Core>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "common/thread_pool.h"
#include "utils/voxelization.h"

namespace velarn {

/// Orders the voxels of a scan along curves that snake through the windows, and cuts such an order
/// into groups of equal size.
class FlattenedWindowMapping {
 public:
  struct GroupTensors {
    int max_group_num;
    /// [*num_groups][group_size]: the position in an order that fills each slot.
    int* flat2win;
    /// [voxels]: the slot of each position.
    int* win2flat;
    /// Written first. When it is above `max_group_num`, nothing else is.
    int* num_groups;
  };

  /// [voxels] each: the voxel numbers along the curve that runs in x, and the one that runs in y.
  struct OrderTensors {
    int* mapping_x;
    int* mapping_y;
  };

  /// Reads "flattened_window_mapping".
  bool InitParams(const nlohmann::json& node);

  /// Checks the values for a grid of `cells` and the rows of "flat2win"; logs the first that cannot
  /// work.
  bool Prepare(const Eigen::Array3i& cells, int flat2win_width);

  /// `shifted` is for windows moved by half their size.
  void doMapping(const VoxelCoords& coords, const GroupTensors& groups,
                 const OrderTensors& unshifted, const OrderTensors& shifted);

 private:
  // Kept between scans: memory taken anew costs more in page faults than the work done in it.
  struct Scratch {
    std::vector<int> x_keys;
    std::vector<int> y_keys;
  };

  bool ReadParams(const nlohmann::json& node);
  bool DeriveWindows(const Eigen::Array3i& cells);
  void buildGroupMapping(int voxel_num, const GroupTensors& out) const;
  void buildWindowOrder(const VoxelCoords& coords, bool shift, const OrderTensors& out);

  // Required, but they steer nothing.
  int num_shifts = 0;
  int max_voxel_input = 0;
  int max_group_num = 0;

  int group_size = 0;
  bool flag_multi_thread = false;
  // In cells along x, y and z, of which z takes no part.
  std::vector<int> sparse_shape;
  std::vector<int> windows_shape;
  Eigen::Array2i half_windows{0, 0};
  Eigen::Array2i double_windows{0, 0};
  Eigen::Array2i double_num_windows{0, 0};

  std::array<Scratch, 2> scratch;  // Unshifted and shifted.
  ThreadPool pool{2};
};

}  // namespace velarn
