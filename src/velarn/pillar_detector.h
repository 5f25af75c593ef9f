#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_message.h"
#include "common/orvex_time.h"
#include "inference/trt/trt_infer.h"
#include "utils/voxelization.h"
#include "velarn/decode_boxes.h"
#include "velarn/pillar_params.h"
#include "velarn/velarn_detector_impl.h"

namespace velarn {

/// The road that all networks share: points to pillars, pillars to index tensors, the engine, rows
/// to boxes. A network adds its parameters, its list of tensors and its index building.
class PillarDetector : public VelarnDetectorImpl {
 public:
  bool Init(std::string_view config_text, std::shared_ptr<VelarnLogger> logger,
            const std::string& config_type) final;

  using VelarnDetectorImpl::Processing;
  void Processing(const PointMatrix& points, std::vector<base::BoundingBox>& objects,
                  ProcessStatus* status, bool points_in_rows) final;

 protected:
  using DType = infer::DType;

  /// What a network is called in the configuration and in the log.
  struct Identity {
    std::string section;
    std::string class_name;
    /// The member of the section that sets up the index building, and the class that reads it.
    std::string index_key;
    std::string index_class_name;
    /// The source file that the detector's messages name.
    LogSite site;
  };

  /// An input of the engine. A scan fills the front of its buffer densely, with `*count` in the
  /// place of `max_dims[count_axis]`. Whoever writes it must set `*count` first: the next scan
  /// clears just that much, also after an exception.
  struct InputTensor {
    std::string name;
    DType dtype;
    std::vector<int> max_dims;
    std::size_t count_axis;
    int* count;
  };

  /// Every network's list of inputs begins with these.
  enum VoxelInput { kFeatures, kCoords, kNumPoints, kNumVoxelInputs };

  PillarDetector(Identity identity, bool build_type_probs);

  virtual PillarParams& Params() = 0;
  virtual bool InitIndexParams(const nlohmann::json& node) = 0;
  /// Checks the values that only this network has, and readies its index building for a grid.
  virtual bool Prepare(const Eigen::Array3i& cells) = 0;
  virtual std::vector<InputTensor> ListInputs() = 0;
  virtual void BuildIndices(const VoxelCoords& coords) = 0;
  /// Why the counts of this scan forbid an inference, if they do.
  virtual std::optional<std::string> CheckCounts() const = 0;
  virtual void OnStageEnd(const char* /*stage*/, TimePoint /*start*/, TimePoint /*end*/) const {}

  /// The host buffer of an input, by its place in ListInputs.
  template <typename T>
  T* Input(std::size_t index) const {
    return reinterpret_cast<T*>(input_ptrs[index]);
  }

  int voxel_num = 0;

 private:
  bool InitParams(const nlohmann::json& config);
  bool ReadOutTypes(const nlohmann::json& section);
  bool ReadPostProcess(const nlohmann::json& section);
  bool CheckValues();
  bool BindTensors();
  bool OfferDimensions();
  bool FailInit(const std::string& message) const;

  void ClearInputs();
  void PreProcess(const PointMatrix& points, bool points_in_rows);
  bool DoInference();
  void PostProcess(std::vector<base::BoundingBox>& objects);

  Identity identity;
  bool ready = false;
  std::unique_ptr<infer::tensorrt::TRTInfer> trt;
  std::optional<VoxelGrid> grid;
  DecodeParams decoding;

  // All in the order of ListInputs. The buffers belong to `trt`.
  std::vector<InputTensor> inputs;
  std::vector<std::string> input_names;
  std::vector<std::vector<int>> input_dims;
  std::vector<std::byte*> input_ptrs;
  VoxelTensors voxels{};
  const float* pred_box_ptr = nullptr;
};

}  // namespace velarn
