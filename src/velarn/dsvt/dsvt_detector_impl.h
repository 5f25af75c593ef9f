/*
 * Connects PillarDetector to an input layer that groups voxels into sets under two window shifts,
 * with the overrides passing counts to each other through members.
 */
#pragma once

#include <array>

#include "velarn/dsvt/dsvt_input_layer.h"
#include "velarn/dsvt/dsvt_params.h"
#include "velarn/pillar_detector.h"

namespace velarn {

class DSVTDetectorImpl final : public PillarDetector {
 public:
  DSVTDetectorImpl();

 private:
  enum IndexInput { kInds0 = kNumVoxelInputs, kInds1, kMasks0, kMasks1, kCoorsInWin };

  PillarParams& Params() override { return params; }
  bool InitIndexParams(const nlohmann::json& node) override { return input_layer.InitParams(node); }
  bool Prepare(const Eigen::Array3i& cells) override;
  std::vector<InputTensor> ListInputs() override;
  void BuildIndices(const VoxelCoords& coords) override;
  std::optional<std::string> CheckCounts() const override;

  DSVTParams params;
  DSVTInputLayer input_layer;
  // One count per shift, which may exceed `max_set_num` until CheckCounts has refused the scan.
  std::array<int, DSVTInputLayer::kNumShifts> set_num{};
};

}  // namespace velarn
