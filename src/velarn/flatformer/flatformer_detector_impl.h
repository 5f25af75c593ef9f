/*
 * Joins the FlatFormer parameters and the window mapping to the shared pillar detector, which
 * calls the overrides during set-up and for each scan.
 */
#pragma once

#include "velarn/flatformer/flatformer_params.h"
#include "velarn/flatformer/flattened_window_mapping.h"
#include "velarn/pillar_detector.h"

namespace velarn {

class FlatFormerDetectorImpl final : public PillarDetector {
 public:
  FlatFormerDetectorImpl();

 private:
  // Continues after the three voxel inputs, so kFlat2Win is 3 and kYShift is 8, matching
  // ListInputs.
  enum IndexInput { kFlat2Win = kNumVoxelInputs, kWin2Flat, kX, kY, kXShift, kYShift };

  PillarParams& Params() override { return params; }
  bool InitIndexParams(const nlohmann::json& node) override {
    return window_mapping.InitParams(node);
  }
  bool Prepare(const Eigen::Array3i& cells) override;
  std::vector<InputTensor> ListInputs() override;
  void BuildIndices(const VoxelCoords& coords) override;
  std::optional<std::string> CheckCounts() const override;
  void OnStageEnd(const char* stage, TimePoint start, TimePoint end) const override;

  FlatFormerParams params;
  FlattenedWindowMapping window_mapping;
  int group_num = 0;
};

}  // namespace velarn
