// The road of a scan. pillar_detector_init.cpp has the set-up.
#include "velarn/pillar_detector.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/text.h"

namespace velarn {
namespace {

// A matrix without points passes, whatever its other extent.
std::optional<std::string> CheckFeatures(const PointMatrix& points, bool points_in_rows) {
  const Eigen::Index count = points_in_rows ? points.rows() : points.cols();
  const Eigen::Index features = points_in_rows ? points.cols() : points.rows();
  if (count == 0 || features >= kNumAxes) return std::nullopt;
  return Concat("[Detector] scan refused: its points have ", features,
                " features, but need at least 3 (x, y, z).");
}

}  // namespace

void PillarDetector::Processing(const PointMatrix& points, std::vector<base::BoundingBox>& objects,
                                ProcessStatus* status, bool points_in_rows) {
  const auto refuse = [&](const std::string& reason) { RefuseScan(identity.site, reason, status); };
  TimePoint stage_start = std::chrono::system_clock::now();
  const auto end_stage = [&](const char* stage) {
    const TimePoint now = std::chrono::system_clock::now();
    OnStageEnd(stage, std::exchange(stage_start, now), now);
  };

  if (!ready) return refuse(kNotReady);
  if (const auto reason = CheckFeatures(points, points_in_rows)) return refuse(*reason);
  PreProcess(points, points_in_rows);
  if (const auto reason = CheckCounts()) return refuse(*reason);
  end_stage("PreProcess");
  // After a failure "pred_box" may still hold the previous scan's rows.
  if (!DoInference()) return refuse("[Detector] scan refused: the inference failed.");
  end_stage("DoInference");
  PostProcess(objects);
  end_stage("PostProcess");
}

// The buffers hold zeros except for what the previous scan wrote, a small part of their size.
void PillarDetector::ClearInputs() {
  ClearVoxelFeatures(voxels, voxel_num);
  for (std::size_t i = kFeatures + 1; i < inputs.size(); ++i) {
    const InputTensor& input = inputs[i];
    std::size_t bytes = infer::kDTypeSize.at(input.dtype);
    for (std::size_t axis = 0; axis < input.max_dims.size(); ++axis) {
      // The count of a refused scan may be above the capacity.
      bytes *= axis == input.count_axis ? std::min(*input.count, input.max_dims[axis])
                                        : input.max_dims[axis];
    }
    std::fill_n(input_ptrs[i], bytes, std::byte{0});
  }
  for (const InputTensor& input : inputs) *input.count = 0;
}

void PillarDetector::PreProcess(const PointMatrix& points, bool points_in_rows) {
  ClearInputs();
  voxel_num = Voxelize(points, points_in_rows, *grid, voxels);
  BuildIndices(VoxelCoords(voxels.coords, voxel_num, kNumCoordColumns));
}

bool PillarDetector::DoInference() {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    input_dims[i][inputs[i].count_axis] = *inputs[i].count;
  }
  return trt->Infer(input_names, input_dims);
}

void PillarDetector::PostProcess(std::vector<base::BoundingBox>& objects) {
  DecodeBoxes(pred_box_ptr, Params().output_rows, Params().output_cols, decoding, objects);
}

}  // namespace velarn
