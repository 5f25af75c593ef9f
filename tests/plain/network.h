#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velarn::plain {

struct Tensor {
  std::string name;
  std::string dtype;
  std::vector<int> max_dims;
  /// The axis that follows the scan, and its extent in the latest one.
  int count_axis;
  int count = 0;
  std::vector<std::byte> bytes = {};
};

/// The inputs of a DSVT or FlatFormer engine, built the obvious way like the stages in geometry.h.
/// Trusts the configuration, and that a scan fits it.
class Network {
 public:
  explicit Network(const nlohmann::json& config);

  /// Each row is a point.
  void Prepare(const Eigen::Ref<const Eigen::MatrixXf>& points);

  /// In the engine's order.
  std::vector<Tensor> inputs;

 private:
  template <typename T>
  T* Write(int input, int count) {
    inputs[input].count = count;
    return reinterpret_cast<T*>(inputs[input].bytes.data());
  }
  void BuildSets(const Eigen::MatrixXi& coords, int shift);
  void BuildGroups(int voxel_num);
  void BuildOrders(const Eigen::MatrixXi& coords, int shift);

  bool is_dsvt;
  nlohmann::json params;
  nlohmann::json layer;
};

}  // namespace velarn::plain
