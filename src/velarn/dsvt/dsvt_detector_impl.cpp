/*
 * Supplies the steps in which this detector differs from other users of PillarDetector: its
 * parameter checks, its input tensors, its index building and its limits on counts. The steps
 * share `set_num`: BuildIndices fills it, the tensor descriptions point to it and CheckCounts
 * judges it, so the check is meaningful only after the build.
 */
#include "velarn/dsvt/dsvt_detector_impl.h"

#include <algorithm>

#include "common/text.h"
#include "velarn/param_checks.h"

namespace velarn {

DSVTDetectorImpl::DSVTDetectorImpl()
    : PillarDetector(
          {"dsvt", "DSVTDetectorImpl", "dsvt_input_layer", "DSVTInputLayer", {__FILE__, __LINE__}},
          /*build_type_probs=*/true) {}

bool DSVTDetectorImpl::Prepare(const Eigen::Array3i& cells) {
  // Checked first because `max_set_num` sizes the set tensors. The input layer needs the voxel
  // maximum to bound its sort keys.
  return RequirePositive("max_set_num", params.max_set_num) &&
         input_layer.Prepare(cells, params.max_voxel_input);
}

std::vector<PillarDetector::InputTensor> DSVTDetectorImpl::ListInputs() {
  const int voxels = params.max_voxel_input;
  const std::vector<int> features = {voxels, params.max_point_per_voxel,
                                     params.input_points_channel};
  // The leading 2 stands for the two orders, sets sorted by y and then by x.
  const std::vector<int> sets = {2, params.max_set_num, DSVTInputLayer::kSetWidth};
  // The index inputs follow the order of IndexInput, by which BuildIndices asks for its buffers.
  // The pointers lead to members whose values change with each scan.
  return {{"pillar_features", DType::FLOAT32, features, 0, &voxel_num},
          {"pillar_coors", DType::INT32, {voxels, kNumCoordColumns}, 0, &voxel_num},
          {"voxel_num_points", DType::INT32, {voxels}, 0, &voxel_num},
          {"set_voxel_inds_tensor_shift_0", DType::INT32, sets, 1, &set_num[0]},
          {"set_voxel_inds_tensor_shift_1", DType::INT32, sets, 1, &set_num[1]},
          {"set_voxel_masks_tensor_shift_0", DType::BOOL, sets, 1, &set_num[0]},
          {"set_voxel_masks_tensor_shift_1", DType::BOOL, sets, 1, &set_num[1]},
          {"coors_in_win", DType::INT32, {2, voxels, kNumAxes}, 1, &voxel_num}};
}

void DSVTDetectorImpl::BuildIndices(const VoxelCoords& coords) {
  input_layer.Process(
      coords, Input<int>(kCoorsInWin),
      {{{params.max_set_num, Input<int>(kInds0), Input<bool>(kMasks0), &set_num[0]},
        {params.max_set_num, Input<int>(kInds1), Input<bool>(kMasks1), &set_num[1]}}});
}

std::optional<std::string> DSVTDetectorImpl::CheckCounts() const {
  const auto [fewest_sets, most_sets] = std::minmax(set_num[0], set_num[1]);
  // Voxelize has already held the voxels to their maximum.
  if (voxel_num < params.min_voxel_num || fewest_sets < params.min_set_num) {
    return Concat("[Detector] preprocess invalid input:\nvalid_voxel_num:", voxel_num,
                  ", min_voxel_num:", params.min_voxel_num,
                  ", max_voxel_num:", params.max_voxel_input, "\nvalid_set_num_0:", set_num[0],
                  ", min_set_num:", params.min_set_num, "\nvalid_set_num_1:", set_num[1],
                  ", min_set_num:", params.min_set_num);
  }
  // Here the input layer has stored the true count but written no sets for that shift, so its
  // tensors do not describe this scan.
  if (most_sets > params.max_set_num) {
    return Concat("[Detector] scan refused: it has ", set_num[0], " and ", set_num[1],
                  " sets in the two shifts, but max_set_num is ", params.max_set_num, ".");
  }
  return std::nullopt;
}

}  // namespace velarn
