/*
 * Loads a TensorRT engine, checks it against a JSON configuration and runs inferences through
 * paired host and device buffers. Init reads the configuration, LoadEngine builds stream, runtime,
 * engine and context in that order, and ListBindings records the tensors by name and by index.
 * Once CheckConfig accepts them, CreateBuffers allocates the memory and RebindAll fills the
 * pointer array that enqueueV2 takes. An inference queues input copies, the engine run and output
 * copies on one stream, then waits for that stream. The other Infer overloads set dimensions or
 * move caller data around this basic one.
 */
#include "inference/trt/trt_infer.h"

#include <NvInferPlugin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/explained_error.h"
#include "common/json_params_get.h"
#include "common/log_message.h"
#include "common/text.h"
#include "inference/trt/util.h"

// TensorRT 8.5 marks enqueueV2 and the calls by binding index as deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace velarn::infer::tensorrt {
namespace {

using Json = nlohmann::json;
using Bindings = std::map<std::string, std::unique_ptr<TensorBinding>>;

// ToDims and ToTensorInfo copy extents between the two array types, so a count checked against one
// limit must also fit the other.
static_assert(kMaxDims == nvinfer1::Dims::MAX_DIMS);

// Only an object without the key gives nullopt. A network that is not an object passes this test,
// and the lookup inside ReadExplained then raises.
std::optional<std::string> ReadEnginePath(const Json& network) {
  if (network.is_object() && !network.contains("engine")) {
    SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] network has no key engine.";
    return std::nullopt;
  }
  return ReadExplained("\"network\" must be a table whose \"engine\" is a path",
                       [&] { return network["engine"].get<std::string>(); });
}

// Without the key the set is empty, and SetDynamicShapes then leaves the context as it was
// created.
std::set<std::string> ReadDynamicNames(const Json& network) {
  return ReadExplained("\"dynamic_shapes\" must be a list of tensor names",
                       [&] { return network.value("dynamic_shapes", std::set<std::string>()); });
}

// A missing file leaves Init as an exception, not as false. A directory also exists, so it passes
// here and LoadEngine has to test for it.
void RequireEngineFile(const std::string& path) {
  if (std::filesystem::exists(path)) return;
  SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] Could not find file in " << path;
  SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] current directory is " << std::filesystem::current_path();
  SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] engine file not found in " << path;
  throw std::invalid_argument("engine file not found");
}

// Does not check count, which must be at most MAX_DIMS. SetDimensions tests it just before the
// call, and configured shapes were limited by ParseTensorInfo.
nvinfer1::Dims ToDims(const std::int32_t* extents, std::size_t count) {
  nvinfer1::Dims dims{};
  dims.nbDims = static_cast<std::int32_t>(count);
  std::copy_n(extents, count, dims.d);
  return dims;
}

// Needs nbDims between 0 and MAX_DIMS, which ListBindings checks first: copy_n would otherwise run
// past the arrays.
TensorInfo ToTensorInfo(const nvinfer1::Dims& dims, nvinfer1::DataType type) {
  TensorInfo info;
  info.nb_dims = dims.nbDims;
  std::copy_n(dims.d, dims.nbDims, info.dims.begin());
  // The cast relies on DType numbering these types as TensorRT does. A type outside the range,
  // such as kFLOAT, which comes before kHALF, keeps the default dtype of TensorInfo.
  if (type >= nvinfer1::DataType::kHALF && type <= nvinfer1::DataType::kBOOL) {
    info.dtype = static_cast<DType>(type);
  }
  return info;
}

std::string Describe(const TensorInfo& info) {
  return "shape: " + info.ShapeText() + "\ndata dtype " + kDTypeName.at(info.dtype) + "\n";
}

// The map keeps ownership of the returned buffer. The direction serves only the log line.
CudaSyncedBufferPinned* FindBuffer(const Bindings& bindings, const char* direction,
                                   const std::string& name) {
  const auto found = bindings.find(name);
  if (found != bindings.end()) return found->second->buffer.get();
  SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] " << direction << " name " << name << " is not found.";
  return nullptr;
}

// The callers walk both lists with one index, so unequal lengths must be refused before their
// loops begin.
bool SameCount(const char* direction, std::size_t names, std::size_t values) {
  if (names == values) return true;
  SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] " << direction << " names and values size is not equal.";
  return false;
}

}  // namespace

bool TRTInfer::Init(std::string_view config_text, const std::string& config_type) {
  if (ToLower(config_type) != "json") {
    SDK_LOG(INTERNAL_ERROR) << "[Detector] config_type is not json";
    return false;
  }
  // Malformed text raises a parse error here; it does not make Init return false.
  const Json network = Json::parse(config_text);
  const std::optional<TensorTables> configured = ReadTensorTables(network);
  const std::optional<std::string> path = ReadEnginePath(network);
  dynamic_names = ReadDynamicNames(network);
  // Tested only after the three reads, so that one run logs both a missing table and a missing
  // engine path.
  if (!configured || !path) return false;

  // Engines that contain plugin layers can be deserialized only once those plugins are registered,
  // so this must precede LoadEngine.
  initLibNvInferPlugins(&gTrtLogger, "");
  SDK_LOG(INFO) << "[TRTINFER] Loading engine from " << *path;
  const std::optional<TensorTables> of_engine = LoadEngine(*path, configured->inputs);
  if (!of_engine) return false;
  if (!CheckConfig(configured->inputs, of_engine->inputs)) {
    SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] inputs config is not consistent with model.";
    return false;
  }
  if (!CheckConfig(configured->outputs, of_engine->outputs)) {
    SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] outputs config is not consistent with model.";
    return false;
  }
  return CreateBuffers(*of_engine);
}

// Stops at the first absent key: without "inputs", "outputs" is not looked at. For a network that
// is not an object, contains() is false as well.
std::optional<TRTInfer::TensorTables> TRTInfer::ReadTensorTables(const Json& network) {
  TensorTables tables;
  for (auto [key, table] : {std::pair{"inputs", &tables.inputs}, {"outputs", &tables.outputs}}) {
    if (!network.contains(key)) {
      SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] " << key << " must be a table.";
      return std::nullopt;
    }
    *table = ReadTensorTable(network[key]);
  }
  return tables;
}

TRTInfer::TensorTable TRTInfer::ReadTensorTable(const Json& table) {
  TensorTable tensors;
  for (auto member = table.begin(); member != table.end(); ++member) {
    // key() raises for an array or a plain value, whose iterators have no keys. Null and an empty
    // array have no members, so they skip the loop and give an empty table.
    const std::string name = ReadExplained("\"inputs\" and \"outputs\" must be tables of tensors",
                                           [&] { return member.key(); });
    const std::string advice = "tensor " + name +
                               " needs a \"shape\" of at most 8 numbers and a \"dtype\" of "
                               "float32, float16, int8, int32, int64 or bool";
    tensors[name] = ReadExplained(advice, [&] {
      Json entry = member.value();  // A copy, in which an absent key reads as null.
      // Logging does not end the read. A null entry turns into an object at the first lookup
      // below, so both of its fields read as null and get<std::string>() raises; a string or
      // number raises at that lookup itself.
      if (!entry.is_object()) {
        SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] inputs (" << name << ") must have value.";
      }
      if (!entry["shape"].is_array()) {
        SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] inputs (" << name << ") must have shape.";
      }
      return ParseTensorInfo(entry["shape"], entry["dtype"].get<std::string>());
    });
  }
  return tensors;
}

TensorInfo TRTInfer::ParseTensorInfo(const Json& shape, const std::string& dtype) {
  // Reached with a shape that is absent or no array when dtype was a valid string. This ends the
  // whole process, whereas an unknown dtype raises from at() below.
  if (!shape.is_array()) {
    SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] ptr shape is null.";
    std::exit(-1);
  }
  // Must come before the loop, which writes one extent per element without a check of its own.
  if (shape.size() > kMaxDims) throw std::out_of_range("a shape has more than 8 extents");
  TensorInfo info;
  for (const Json& extent : shape) {
    // Converting a float that no int holds is undefined; an integer keeps its low 32 bits.
    info.dims[info.nb_dims++] = extent.is_number_float() ? ToInt(extent) : extent.get<int>();
  }
  info.dtype = kDTypeByName.at(dtype);
  return info;
}

std::optional<TRTInfer::TensorTables> TRTInfer::LoadEngine(const std::string& path,
                                                           const TensorTable& configured_inputs) {
  RequireEngineFile(path);
  if (std::filesystem::is_directory(path)) {
    SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] engine " << path << " is a directory, not a file.";
    return std::nullopt;
  }
  cudaStream_t new_stream = nullptr;
  // A failure here aborts the process, so the code below can count on having a stream.
  AbortOnCudaError(cudaStreamCreate(&new_stream));
  stream.reset(new_stream);

  runtime.reset(nvinfer1::createInferRuntime(gTrtLogger));
  // Each step runs only if the one before succeeded, so a null context stands for a failure of any
  // of the three. If the engine is null, for example, no context is tried and the log names the
  // engine.
  if (runtime != nullptr) engine = LoadEngineFile(path, *runtime);
  if (engine != nullptr) context = CreateExecutionContext(*engine);
  if (context == nullptr) {
    const char* missing = !runtime ? "runtime" : !engine ? "engine" : "execution context";
    SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] could not create the " << missing << " for " << path;
    return std::nullopt;
  }
  // Must precede ListBindings, because a dynamic input has no usable dimensions in the context
  // until they are set.
  SetDynamicShapes(configured_inputs);
  return ListBindings();
}

// Touches only inputs that are both configured and listed in dynamic_names. A listed name that the
// engine lacks is passed over silently.
void TRTInfer::SetDynamicShapes(const TensorTable& configured_inputs) {
  for (int i = 0; i < engine->getNbBindings(); ++i) {
    const auto input = configured_inputs.find(engine->getBindingName(i));
    if (input == configured_inputs.end() || dynamic_names.count(input->first) == 0) continue;
    // A shape that the engine refuses is reported by CheckConfig, with both sides.
    context->setBindingDimensions(i, ToDims(input->second.dims.data(), input->second.nb_dims));
  }
}

// Returns the shapes for CheckConfig and CreateBuffers, and also fills the member maps between
// names and binding indices that RebindAll and SetDimensions use.
std::optional<TRTInfer::TensorTables> TRTInfer::ListBindings() {
  TensorTables tables;
  for (int i = 0; i < engine->getNbBindings(); ++i) {
    const std::string name = engine->getBindingName(i);
    // Asked of the context, since the engine would still report -1 for dynamic extents.
    const nvinfer1::Dims dims = context->getBindingDimensions(i);
    // TensorRT marks dimensions it cannot determine with nbDims of -1. Stopping here keeps that
    // count from reaching copy_n in ToTensorInfo.
    if (dims.nbDims < 0 || dims.nbDims > nvinfer1::Dims::MAX_DIMS) {
      SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] input/output (" << name
                              << ") has invalid dimensions; is every dynamic input listed in "
                                 "dynamic_shapes, with a shape that the engine accepts?";
      return std::nullopt;
    }
    const TensorInfo info = ToTensorInfo(dims, engine->getBindingDataType(i));
    const bool is_input = engine->bindingIsInput(i);
    SDK_LOG(INFO) << "[TRTINFER] " << (is_input ? "Input: " : "Output: ") << name << " "
                  << info.ShapeText();
    (is_input ? tables.inputs : tables.outputs)[name] = info;
    (is_input ? input_index : output_index)[name] = i;
    (is_input ? input_name : output_name)[i] = name;
  }
  return tables;
}

// Compares in one direction: what the engine has must be configured, while extra configured names
// are ignored. A tensor configured as 1x3x320x320 fails if the engine reports 1x3x640x640.
bool TRTInfer::CheckConfig(const TensorTable& configured, const TensorTable& of_engine) {
  for (const auto& [name, info] : of_engine) {
    const auto entry = configured.find(name);
    if (entry == configured.end()) {
      SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] input/output (" << name << ") is not in toml config.";
      return false;
    }
    if (entry->second != info) {
      SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] input/output (" << name << ") "
                              << Describe(entry->second) << " / " << Describe(info)
                              << " is not the same as toml config.";
      return false;
    }
  }
  return true;
}

bool TRTInfer::CreateBuffers(const TensorTables& tables) {
  for (int i = 0; i < engine->getNbBindings(); ++i) {
    const std::string name = engine->getBindingName(i);
    const bool is_input = engine->bindingIsInput(i);
    // at() finds the name because ListBindings built these tables from the same bindings.
    const TensorInfo& info = (is_input ? tables.inputs : tables.outputs).at(name);
    std::optional<std::int64_t> count = info.ElementCount();
    if (!count) {
      SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] input/output (" << name << ") " << info.ShapeText()
                              << " is too large to be counted in 64 bits.";
      return false;
    }
    // A negative count must not reach the buffer's constructor as a size, so the tensor gets a
    // buffer of zero elements.
    if (*count < 0) {
      std::cerr << "ERROR: Dims numel is negative" << std::endl;
      count = 0;
    }
    (is_input ? inputs : outputs)[name] = std::make_unique<TensorBinding>(
        TensorBinding{std::make_unique<CudaSyncedBufferPinned>(*count, info.dtype), info});
  }
  // Comes after the loop because RebindAll looks up the buffers of all recorded tensors, and at()
  // would raise for one not yet created.
  RebindAll();
  return true;
}

// enqueueV2 expects the pointer for binding i at position i. With an input at index 0 and outputs
// at 1 and 2, the array holds that input's device address first, then the two outputs'. It must be
// refilled whenever a device buffer is replaced.
void TRTInfer::RebindAll() {
  bindings.resize(engine->getNbBindings());
  for (const auto& [name, i] : input_index) bindings[i] = inputs.at(name)->buffer->DeviceData();
  for (const auto& [name, i] : output_index) bindings[i] = outputs.at(name)->buffer->DeviceData();
}

bool TRTInfer::Infer() {
  // Work on one stream runs in the order it was queued, so the engine sees the new inputs although
  // the host does not wait between the steps.
  bool copied = CopyAll(/*of_inputs=*/true, /*to_host=*/false, /*async=*/true, stream.get());
  if (copied && !context->enqueueV2(bindings.data(), stream.get(), nullptr)) {
    SDK_LOG(ERROR) << "[TRTINFER]: TensorRT inference fail to enqueue.";
    return false;
  }
  copied = copied && CopyAll(/*of_inputs=*/false, /*to_host=*/true, /*async=*/true, stream.get());
  // Also after a failed copy: the engine must not still be running when the next call begins.
  const cudaError_t status = cudaStreamSynchronize(stream.get());
  // Errors of work that was queued successfully can first show up at this wait, so the earlier
  // return values are not enough.
  if (status != cudaSuccess) {
    SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] [Inference] CUDA error: " << cudaGetErrorString(status);
    return false;
  }
  return copied;
}

// The context keeps the dimensions for later calls. If the second input is refused, the first has
// already changed, and no inference runs.
bool TRTInfer::Infer(const Names& names, const std::vector<std::vector<int>>& dims) {
  if (!SameCount("input", names.size(), dims.size())) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!SetDimensions(names[i], dims[i])) return false;
  }
  return Infer();
}

// The counts are checked before anything is copied. An unknown input name stops the call before
// the inference, an unknown output name only after it, when earlier outputs may already have been
// copied.
bool TRTInfer::Infer(const Names& input_names, const Pointers& input_ptrs,
                     const Names& output_names, const Pointers& output_ptrs) {
  if (!SameCount("input", input_names.size(), input_ptrs.size()) ||
      !SameCount("output", output_names.size(), output_ptrs.size()) ||
      !CopyFromCaller(input_names, input_ptrs) || !Infer()) {
    return false;
  }
  for (std::size_t i = 0; i < output_names.size(); ++i) {
    const CudaSyncedBufferPinned* buffer = FindBuffer(outputs, "output", output_names[i]);
    if (buffer == nullptr) return false;
    if (buffer->Size() > 0) std::memcpy(output_ptrs[i], buffer->HostData(), buffer->ByteSize());
  }
  return true;
}

TRTInfer::Pointers TRTInfer::Infer(const Names& input_names, const Pointers& input_ptrs,
                                   const Names& output_names) {
  // Empty output lists make the other overload skip its copy to the caller.
  if (!Infer(input_names, input_ptrs, {}, {})) return {};
  Pointers output_ptrs;
  for (const std::string& name : output_names) {
    CudaSyncedBufferPinned* buffer = FindBuffer(outputs, "output", name);
    if (buffer == nullptr) return {};
    // The pointer leads into this object's own buffer, so the next inference overwrites what it
    // shows. An empty result also follows from empty output_names, not only from failure.
    output_ptrs.push_back(buffer->HostData());
  }
  return output_ptrs;
}

// An unknown name raises std::out_of_range from GetInputIndex; false means refused dimensions.
// Neither the buffer nor its recorded info changes.
bool TRTInfer::SetDimensions(const std::string& name, const std::vector<int>& dims) {
  const int index = GetInputIndex(name);
  // The size test must come first: nine extents would overrun the array that ToDims fills.
  if (dims.size() <= kMaxDims &&
      context->setBindingDimensions(index, ToDims(dims.data(), dims.size()))) {
    return true;
  }
  SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] the engine refuses the dimensions " << Json(dims)
                          << " for input " << name << ".";
  return false;
}

bool TRTInfer::CopyFromCaller(const Names& names, const Pointers& sources) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    CudaSyncedBufferPinned* buffer = FindBuffer(inputs, "input", names[i]);
    if (buffer == nullptr) return false;
    // memmove, unlike memcpy, permits a source that is this very buffer, as when the caller passes
    // a pointer from GetInputHostPtr. The source must hold ByteSize() bytes, even if smaller
    // dimensions are set.
    if (buffer->Size() > 0) std::memmove(buffer->HostData(), sources[i], buffer->ByteSize());
  }
  return true;
}

// Stops at the first failure, with the copies before it already issued. After an asynchronous call
// the caller must wait on the stream before relying on the data, as Infer does.
bool TRTInfer::CopyAll(bool of_inputs, bool to_host, bool async, const cudaStream_t& copy_stream) {
  for (const auto& [name, binding] : of_inputs ? inputs : outputs) {
    const cudaError_t status = binding->buffer->Sync(to_host, async, &copy_stream);
    if (status != cudaSuccess) {
      SDK_LOG(INTERNAL_ERROR) << "[TRTINFER] [Copy] CUDA error for " << name << ": "
                              << cudaGetErrorString(status);
      return false;
    }
  }
  return true;
}

// Data written through this pointer reaches the device with the next Infer(), which needs no
// further copy by the caller.
void* TRTInfer::GetInputHostPtr(const std::string& name) {
  CudaSyncedBufferPinned* buffer = FindBuffer(inputs, "input", name);
  return buffer != nullptr ? buffer->HostData() : nullptr;
}

// Holds results once an Infer call has returned true, and is overwritten by the next one.
void* TRTInfer::GetOutputHostPtr(const std::string& name) {
  CudaSyncedBufferPinned* buffer = FindBuffer(outputs, "output", name);
  return buffer != nullptr ? buffer->HostData() : nullptr;
}

}  // namespace velarn::infer::tensorrt
