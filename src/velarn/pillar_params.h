#pragma once

#include <Eigen/Core>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace velarn {

/// The keys of "params" that every network has. The configurations in examples/ explain them.
struct PillarParams {
  virtual ~PillarParams() = default;

  /// Reads the network's keys in their order, up to the first that fails, which is logged.
  virtual bool FromJson(const nlohmann::json& params) = 0;

  /// Whether the values below can work; logs the first that cannot.
  bool Check() const;

  /// These need a successful Check.
  Eigen::Array3f VoxelSize() const { return Eigen::Array3f(voxel_size.data()); }
  Eigen::Array3f RangeMin() const { return Eigen::Array3f(pointcloud_range.data()); }
  Eigen::Array3f RangeMax() const { return Eigen::Array3f(pointcloud_range.data() + 3); }

  std::vector<float> pointcloud_range;
  std::vector<float> voxel_size;
  int max_input_points = 0;  // Required, but limits nothing.
  int input_points_channel = 0;
  int max_voxel_input = 0;
  int max_point_per_voxel = 0;
  int output_rows = 0;
  int output_cols = 0;
  int num_classes = 0;
  int min_voxel_num = 0;

 protected:
  /// "pointcloud_range" to "max_point_per_voxel".
  bool ReadVoxelKeys(const nlohmann::json& params);
  /// "output_rows" to "num_classes".
  bool ReadOutputKeys(const nlohmann::json& params);

 private:
  bool CheckGrid() const;
};

}  // namespace velarn
