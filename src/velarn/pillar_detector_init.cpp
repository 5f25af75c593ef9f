// How a PillarDetector is set up. pillar_detector.cpp has the road of a scan.
#include <algorithm>
#include <utility>

#include "common/explained_error.h"
#include "common/json_params_get.h"
#include "utils/config_convert.h"
#include "velarn/param_checks.h"
#include "velarn/pillar_detector.h"

namespace velarn {
namespace {

using infer::DType;
using infer::kDTypeName;
using infer::kDTypeSize;
using infer::TensorInfo;
using Json = nlohmann::json;

constexpr const char* kPredBox = "pred_box";

// Whether the engine's buffer can hold what the detector will write or read. It may be larger.
bool Fits(const std::string& name, DType dtype, const std::vector<int>& dims,
          const TensorInfo& of_engine) {
  // Masks are 0 or 1, which every one-byte type holds alike.
  if (dtype == DType::BOOL ? kDTypeSize.at(of_engine.dtype) != 1 : of_engine.dtype != dtype) {
    SDK_LOG(INTERNAL_ERROR) << "[Detector] tensor " << name << " is "
                            << kDTypeName.at(of_engine.dtype) << ", but must be "
                            << kDTypeName.at(dtype);
    return false;
  }
  TensorInfo needed{dims.size(), {}, dtype};
  std::copy(dims.begin(), dims.end(), needed.dims.begin());
  // Empty when no count can be given for the needed shape; the tensor is then refused and the
  // message says "more".
  const std::optional<std::int64_t> count = needed.ElementCount();
  // A count that is absent or negative becomes 0, so a tensor of unclear size is refused as soon
  // as one element is needed.
  const std::int64_t capacity = std::max<std::int64_t>(of_engine.ElementCount().value_or(0), 0);
  if (count && *count <= capacity) return true;
  SDK_LOG(INTERNAL_ERROR) << "[Detector] tensor " << name << " holds " << capacity << " elements "
                          << of_engine.ShapeText() << ", but params need "
                          << (count ? std::to_string(*count) : "more") << " " << needed.ShapeText();
  return false;
}

// Rows read at another stride than the engine's would still decode, into boxes that are not there.
bool HasRowWidth(const TensorInfo& pred_box, int output_cols) {
  std::vector<int> extents(pred_box.dims.begin(), pred_box.dims.begin() + pred_box.nb_dims);
  // Extents of 1 say nothing about the row width. A shape of 1, 500, 9 becomes 500, 9 and its rows
  // have 9 elements, while 1, 4500 becomes 4500 and passes as flat.
  extents.erase(std::remove(extents.begin(), extents.end(), 1), extents.end());
  // A flat tensor does not tell where its rows end.
  if (extents.size() < 2 || extents.back() == output_cols) return true;
  SDK_LOG(INTERNAL_ERROR) << "[Detector] tensor " << kPredBox << " has rows of " << extents.back()
                          << " elements " << pred_box.ShapeText() << ", but output_cols is "
                          << output_cols;
  return false;
}

}  // namespace

PillarDetector::PillarDetector(Identity identity, bool build_type_probs)
    : identity(std::move(identity)), trt(std::make_unique<infer::tensorrt::TRTInfer>()) {
  decoding.build_type_probs = build_type_probs;
}

// The configuration is read first, then the engine is started, and last the values are checked
// against its tensors. Processing refuses scans until `ready` is set. An exception from parsing
// the text is not caught here.
bool PillarDetector::Init(std::string_view config_text, std::shared_ptr<VelarnLogger> /*logger*/,
                          const std::string& config_type) {
  const Json config = Json::parse(ConvertContent(config_text, config_type));
  if (!InitParams(config)) return false;
  // ReadPostProcess has already found "network" in this section, which matters because operator[]
  // on a const object must not be given a missing key.
  if (!trt->Init(config[identity.section]["network"].dump(), "json")) {
    return FailInit("init " + identity.class_name + " Inference Unsuccessfully");
  }
  // The order counts: BindTensors sizes its tensors from values that CheckValues has accepted, and
  // OfferDimensions walks the list that BindTensors fills.
  ready = CheckValues() && BindTensors() && OfferDimensions();
  return ready;
}

bool PillarDetector::InitParams(const Json& config) {
  const Json* section = FindMember(config, identity.section);
  if (section == nullptr) return false;
  // No return: the lookup that follows raises the error that callers expect here.
  if (!section->is_object()) FailInit(identity.section + " param is not a map!");

  // These come before "out_types", whose length is compared with the num_classes read here.
  const Json* params = FindMember(*section, "params");
  if (params == nullptr || !Params().FromJson(*params)) {
    return FailInit("init " + identity.class_name + " Params Unsuccessfully");
  }
  if (!ReadOutTypes(*section)) return false;
  const Json* index_params = FindMember(*section, identity.index_key);
  if (index_params == nullptr || !InitIndexParams(*index_params)) {
    return FailInit("init " + identity.index_class_name + " Params Unsuccessfully");
  }
  return ReadPostProcess(*section);
}

bool PillarDetector::ReadOutTypes(const Json& section) {
  const Json list = section.value("out_types", Json());
  // A missing key gives null, which is not an array either, so both cases end in this message.
  if (!list.is_array()) return FailInit("toml config out_types is not properly set.");
  const auto names = ReadExplained("\"out_types\" must be a list of names",
                                   [&] { return list.get<std::vector<std::string>>(); });
  if (static_cast<int>(names.size()) != Params().num_classes) {
    return FailInit("toml config out_types size is not equal to num_classes.");
  }
  decoding.num_classes = Params().num_classes;
  for (const std::string& name : names) {
    decoding.out_types.push_back(
        ReadExplained("\"out_types\" holds " + name + ", which is no object type",
                      [&] { return base::ObjectTypeDict.at(name); }));
  }
  return true;
}

bool PillarDetector::ReadPostProcess(const Json& section) {
  const Json* network = FindMember(section, "network");
  if (network == nullptr) return false;
  const Json* node = FindMember(*network, "postprocess");
  return node != nullptr && GetParam(*node, "score_threshold", decoding.score_threshold) &&
         GetParam(*node, "iou_threshold", decoding.iou_threshold) &&
         GetParam(*node, "iou_rectifier", decoding.iou_rectifier) &&
         GetParam(*node, "roi_range", decoding.roi_range);
}

// The lengths are minimums: with three out_types, iou_rectifier needs at least three entries and a
// longer list passes too.
bool PillarDetector::CheckValues() {
  const PillarParams& params = Params();
  if (!params.Check() ||
      !RequireLength("iou_rectifier", decoding.iou_rectifier, decoding.out_types.size()) ||
      !RequireLength("roi_range", decoding.roi_range, 6)) {
    return false;
  }
  // Built only after params.Check has passed, and before Prepare, which needs the cell counts of
  // the grid.
  grid.emplace(params.VoxelSize(), params.RangeMin(), params.RangeMax());
  return Prepare(grid->cells);
}

// Matches each listed input with its engine buffer and keeps name, dimensions and pointer at the
// same index in three lists. Input and DoInference rely on that shared order. The first mismatch
// ends the set-up.
bool PillarDetector::BindTensors() {
  const PillarParams& params = Params();
  inputs = ListInputs();
  for (const InputTensor& input : inputs) {
    // The lookups log a name that the engine lacks.
    auto* buffer = static_cast<std::byte*>(trt->GetInputHostPtr(input.name));
    if (!trt->HasInput(input.name)) return false;
    const TensorInfo info = trt->GetInputInfo(input.name);
    if (!Fits(input.name, input.dtype, input.max_dims, info)) return false;
    // Clears the whole buffer, which may exceed max_dims. ClearInputs later wipes just what the
    // previous scan wrote, so the rest must start as zeros. The element size is the engine's, as a
    // mask may be held in another one-byte type.
    std::fill_n(buffer, info.ElementCount().value_or(0) * kDTypeSize.at(info.dtype), std::byte{0});
    input_names.push_back(input.name);
    // Starts at the largest shape; DoInference replaces the count axis for each scan.
    input_dims.push_back(input.max_dims);
    input_ptrs.push_back(buffer);
  }
  // Must follow the loop, because Input reads the pointers collected there.
  voxels = {params.max_voxel_input,  params.max_point_per_voxel, params.input_points_channel,
            Input<float>(kFeatures), Input<int>(kCoords),        Input<int>(kNumPoints)};

  pred_box_ptr = static_cast<const float*>(trt->GetOutputHostPtr(kPredBox));
  if (!trt->HasOutput(kPredBox)) return false;
  const TensorInfo pred_box = trt->GetOutputInfo(kPredBox);
  return Fits(kPredBox, DType::FLOAT32, {params.output_rows, params.output_cols}, pred_box) &&
         HasRowWidth(pred_box, params.output_cols);
}

// A buffer that is large enough does not mean that the engine takes a scan's shapes. It must take
// the largest, and one with a lower count, which shows that the count is not fixed.
bool PillarDetector::OfferDimensions() {
  for (const InputTensor& input : inputs) {
    std::vector<int> dims = input.max_dims;
    if (!trt->SetDimensions(input.name, dims)) return false;
    // The decrement changes the local copy alone. Dimensions of 200, 36 with count axis 0 are
    // offered again as 199, 36. A largest count of 1 would drop to 0, so the second offer is left
    // out.
    if (--dims[input.count_axis] > 0 && !trt->SetDimensions(input.name, dims)) return false;
  }
  return true;
}

// Logs under the site given by the network instead of this source file, and returns false so that
// callers can return the call itself.
bool PillarDetector::FailInit(const std::string& message) const {
  LogMessage(identity.site, LogLevel::INTERNAL_ERROR).Stream() << "[Detector] " << message;
  return false;
}

}  // namespace velarn
