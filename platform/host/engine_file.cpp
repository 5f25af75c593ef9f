/*
 * Turns the JSON text of an engine file into an EngineFile, or throws. Each binding is parsed and
 * checked alone, then its index is filed under inputs or outputs. What the model needs from the
 * bindings together is checked last, when the lists are complete. Accepts is the one rule for
 * whether extents fit a binding, and parsing applies it to the file's own bounds too.
 */
#include "engine_file.h"

#include <climits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utility>

#include "clusters.h"

namespace velarn::host {
namespace {

using Json = nlohmann::json;
using nvinfer1::DataType;

// Failures found here raise std::invalid_argument. A missing key or a value of the wrong kind can
// also raise the JSON library's own exceptions, through at() and get().
void Require(bool condition, const std::string& complaint) {
  if (!condition) throw std::invalid_argument(complaint);
}

Shape ParseShape(const Json& extents, const std::string& name) {
  Require(extents.is_array() && extents.size() <= nvinfer1::Dims::MAX_DIMS,
          "a shape of " + name + " is not a list of at most 8 extents");
  for (const Json& extent : extents) {
    // The limits are doubles because the JSON library compares an unsigned number with a signed
    // one as signed: 18446744073709551615 would pass for -1. After this check, each extent fits an
    // int.
    Require(extent.is_number_integer() && extent >= double{kDynamic} && extent <= double{INT_MAX},
            "an extent of " + name + " is neither -1 nor a count");
  }
  return extents.get<Shape>();
}

Binding ParseBinding(const Json& entry) {
  static const std::map<std::string, std::pair<DataType, std::size_t>> kTypes = {
      {"float32", {DataType::kFLOAT, 4}},
      {"float16", {DataType::kHALF, 2}},
      {"int8", {DataType::kINT8, 1}},
      {"int32", {DataType::kINT32, 4}},
      {"bool", {DataType::kBOOL, 1}}};
  const auto name = entry.at("name").get<std::string>();
  const auto type = kTypes.find(entry.at("dtype").get<std::string>());
  Require(type != kTypes.end(),
          "the dtype of " + name + " is not float32, float16, int8, int32 or bool");
  const Shape shape = ParseShape(entry.at("shape"), name);
  // Without "max_shape", the shape is its own bound. The check below then refuses any -1 in it, so
  // a dynamic shape must come with its bounds.
  const Shape max_shape =
      entry.contains("max_shape") ? ParseShape(entry["max_shape"], name) : shape;
  Binding binding{
      name,     entry.at("input").get<bool>(), type->second.first, type->second.second, shape,
      max_shape};
  // For shape [-1, 4], the bounds [20000, 4] pass, while [20000, 5] and [-1, 4] do not.
  Require(Accepts(binding, max_shape.data(), max_shape.size()),
          "the max_shape of " + name + " must be its shape with a bound for each -1");
  return binding;
}

// Guards what ClusterRows takes for granted: the element types it casts to, x, y and z in a point,
// columns 2 and 3 of the coordinates, and room for a whole BoxRow in an output row.
bool SuitsClusters(const EngineFile& file) {
  if (file.inputs.size() < 3 || file.outputs.empty()) return false;
  const auto is = [&](int index, DataType dtype, std::size_t rank, int min_width) {
    const Binding& binding = file.bindings[index];
    // A last extent of -1 fails the comparison, so widths must be fixed. With rank 1, the only
    // extent is the pillar count, which may be dynamic.
    return binding.dtype == dtype && binding.shape.size() == rank &&
           (rank == 1 || binding.shape.back() >= min_width);
  };
  // Any rank from 2 up will do for the output, so its own rank is passed as the expected one.
  const std::size_t output_rank = file.bindings[file.rows_output].shape.size();
  return is(file.inputs[0], DataType::kFLOAT, 3, 3) && is(file.inputs[1], DataType::kINT32, 2, 4) &&
         is(file.inputs[2], DataType::kINT32, 1, 0) && output_rank >= 2 &&
         is(file.rows_output, DataType::kFLOAT, output_rank, std::tuple_size_v<BoxRow>);
}

}  // namespace

EngineFile ParseEngineFile(std::string_view text) {
  // Malformed text gives a discarded value instead of an exception. It contains no "format", so it
  // meets the same complaint as JSON of another kind.
  const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  Require(root.contains("format") && root["format"] == "velarn-host-engine/1",
          "it is not JSON with the format velarn-host-engine/1 (a real TensorRT engine needs a "
          "build with VELARN_PLATFORM=tensorrt)");
  const Json& model = root.at("model");
  Require(model == "zeros" || model == "clusters", "its model is neither zeros nor clusters");
  Require(root.at("bindings").is_array(), "its bindings are not a list");

  EngineFile file{model == "zeros" ? Model::kZeros : Model::kClusters, {}, {}, {}};
  std::set<std::string> names;
  for (const Json& entry : root["bindings"]) {
    const int index = static_cast<int>(file.bindings.size());
    const Binding& binding = file.bindings.emplace_back(ParseBinding(entry));
    // Names must be unique because recorded inputs are filed by name and "pred_box" selects an
    // output.
    Require(names.insert(binding.name).second, "two bindings are named " + binding.name);
    (binding.is_input ? file.inputs : file.outputs).push_back(index);
    // The first output is taken provisionally, and a later "pred_box" replaces it.
    if (!binding.is_input && (file.rows_output < 0 || binding.name == "pred_box")) {
      file.rows_output = index;
    }
  }
  Require(file.model != Model::kClusters || SuitsClusters(file),
          "the model clusters needs float32 [N, points, 3 or more], int32 [N, 4] and int32 [N] as "
          "its first inputs, and float32 [rows, 11 or more] as pred_box");
  return file;
}

// A dynamic extent may be anything from 0 to its bound, both included; a fixed one must be equal.
// With shape [-1, 4] and bound 20000, [0, 4] fits and [20001, 4] does not.
bool Accepts(const Binding& binding, const int* shape, std::size_t rank) {
  if (rank != binding.shape.size()) return false;
  for (std::size_t i = 0; i < rank; ++i) {
    const bool fits = binding.shape[i] == kDynamic
                          ? shape[i] >= 0 && shape[i] <= binding.max_shape[i]
                          : shape[i] == binding.shape[i];
    if (!fits) return false;
  }
  return true;
}

}  // namespace velarn::host
