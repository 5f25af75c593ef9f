/*
 * Supplies the FlatFormer steps of the scan road in PillarDetector: which tensors the engine gets,
 * how the index tensors are filled and which counts stop a scan. At set-up, Prepare checks the
 * sizes before ListInputs uses them as capacities. For each scan, BuildIndices has group_num and
 * the mapping tensors written, then CheckCounts compares the counts with their limits. The tensor
 * list carries the addresses of both counters, so the base class sees their latest values.
 */
#include "velarn/flatformer/flatformer_detector_impl.h"

#include "common/orvex_time.h"
#include "common/text.h"
#include "velarn/param_checks.h"

namespace velarn {

FlatFormerDetectorImpl::FlatFormerDetectorImpl()
    : PillarDetector({"flatformer",
                      "FlatFormerDetectorImpl",
                      "flattened_window_mapping",
                      "FlattenedWindowMapping",
                      {__FILE__, __LINE__}},
                     /*build_type_probs=*/false) {}

// The positive checks come first: window_mapping.Prepare demands the same group_size of its own
// node, so the divisor in doMapping is then above zero too.
bool FlatFormerDetectorImpl::Prepare(const Eigen::Array3i& cells) {
  return RequirePositive("max_group_num", params.max_group_num) &&
         RequirePositive("group_size", params.group_size) &&
         window_mapping.Prepare(cells, params.group_size);
}

std::vector<PillarDetector::InputTensor> FlatFormerDetectorImpl::ListInputs() {
  const int voxels = params.max_voxel_input;
  const std::vector<int> features = {voxels, params.max_point_per_voxel,
                                     params.input_points_channel};
  // The order must match VoxelInput and IndexInput, because Input finds a buffer by its place
  // here.
  return {{"voxels", DType::FLOAT32, features, 0, &voxel_num},
          {"pillar_coords", DType::INT32, {voxels, kNumCoordColumns}, 0, &voxel_num},
          {"voxel_num_points", DType::INT32, {voxels}, 0, &voxel_num},
          {"flat2win", DType::INT32, {params.max_group_num, params.group_size}, 0, &group_num},
          {"win2flat", DType::INT32, {voxels}, 0, &voxel_num},
          {"mapping_x", DType::INT32, {voxels}, 0, &voxel_num},
          {"mapping_y", DType::INT32, {voxels}, 0, &voxel_num},
          {"mapping_x_shift", DType::INT32, {voxels}, 0, &voxel_num},
          {"mapping_y_shift", DType::INT32, {voxels}, 0, &voxel_num}};
}

void FlatFormerDetectorImpl::BuildIndices(const VoxelCoords& coords) {
  window_mapping.doMapping(
      coords, {params.max_group_num, Input<int>(kFlat2Win), Input<int>(kWin2Flat), &group_num},
      {Input<int>(kX), Input<int>(kY)}, {Input<int>(kXShift), Input<int>(kYShift)});
}

std::optional<std::string> FlatFormerDetectorImpl::CheckCounts() const {
  if (voxel_num < params.min_voxel_num || group_num < params.min_group_num) {
    return Concat("[Detector] preprocess invalid input:\nvalid_voxel_num:", voxel_num,
                  ", min_voxel_num:", params.min_voxel_num, "\nvalid_group_num_0:", group_num,
                  ", min_group_num:", params.min_group_num);
  }
  // In this case doMapping has written the count alone, so there are no index tensors to infer
  // from.
  if (group_num > params.max_group_num) {
    return Concat("[Detector] scan refused: it has ", group_num, " groups, but max_group_num is ",
                  params.max_group_num, ".");
  }
  return std::nullopt;
}

void FlatFormerDetectorImpl::OnStageEnd(const char* stage, TimePoint start, TimePoint end) const {
  LogElapsedTime(std::string("FlatFormer ") + stage, start, end);
}

}  // namespace velarn
