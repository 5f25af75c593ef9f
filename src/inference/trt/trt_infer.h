#pragma once

#include <NvInfer.h>
#include <cuda_runtime_api.h>

#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "inference/trt/synced_buffer.h"
#include "inference/trt/tensor_types.h"

namespace velarn::infer::tensorrt {

struct TensorBinding {
  std::unique_ptr<CudaSyncedBufferPinned> buffer;
  /// As the engine reported it when it was loaded: the largest shape, which sizes the buffer.
  TensorInfo info;
};

/// One engine, with a host and a device buffer for each of its tensors. Serves one thread at a
/// time, and only after Init has returned true.
class TRTInfer {
 public:
  using Names = std::vector<std::string>;
  using Pointers = std::vector<void*>;

  /// Loads the engine of a "network" object and checks it against the configured tensors. Called
  /// once; `config_type` must be "json". VelarnDetector::Init lists the ways in which it can end.
  bool Init(std::string_view config_text, const std::string& config_type);

  /// Gives an input the dimensions of the inferences to come. Logs it when the engine refuses them.
  bool SetDimensions(const std::string& name, const std::vector<int>& dims);

  /// Runs the engine on the input host buffers and waits for the outputs. After false, which is
  /// logged, the output host buffers hold nothing of use. The next call is not affected, unless the
  /// GPU met an illegal address or a failed launch (CUDA statuses 700 and 719): those fail all
  /// later CUDA work until the process is restarted, and a new Init aborts for want of a stream.
  bool Infer();
  /// The same after setting the dimensions of the named inputs. Whole buffers are copied anyway.
  bool Infer(const Names& names, const std::vector<std::vector<int>>& dims);
  /// The same from and into the caller's memory, which must be as large as the buffers.
  bool Infer(const Names& input_names, const Pointers& input_ptrs, const Names& output_names,
             const Pointers& output_ptrs);
  /// The same, returning the host buffers of the named outputs, or none on failure.
  Pointers Infer(const Names& input_names, const Pointers& input_ptrs, const Names& output_names);

  /// Copies all inputs or all outputs between host and device. Logs a failure.
  bool CopyAll(bool of_inputs, bool to_host, bool async, const cudaStream_t& copy_stream);

  /// Points the engine at the present device buffers.
  void RebindAll();

  /// Null, after a log line, for an unknown name.
  void* GetInputHostPtr(const std::string& name);
  void* GetOutputHostPtr(const std::string& name);

  bool HasInput(const std::string& name) const { return inputs.count(name) != 0; }
  bool HasOutput(const std::string& name) const { return outputs.count(name) != 0; }
  std::size_t GetNumInputs() const { return inputs.size(); }
  std::size_t GetNumOutputs() const { return outputs.size(); }

  /// These raise std::out_of_range for an unknown name or binding index.
  int GetInputIndex(const std::string& name) const { return input_index.at(name); }
  int GetOutputIndex(const std::string& name) const { return output_index.at(name); }
  TensorInfo GetInputInfo(const std::string& name) const { return inputs.at(name)->info; }
  TensorInfo GetOutputInfo(const std::string& name) const { return outputs.at(name)->info; }
  std::string GetInputName(int index) const { return input_name.at(index); }
  std::string GetOutputName(int index) const { return output_name.at(index); }

 private:
  using TensorTable = std::map<std::string, TensorInfo>;
  struct TensorTables {
    TensorTable inputs;
    TensorTable outputs;
  };
  struct StreamDeleter {
    void operator()(cudaStream_t owned) const { cudaStreamDestroy(owned); }
  };

  static std::optional<TensorTables> ReadTensorTables(const nlohmann::json& network);
  static TensorTable ReadTensorTable(const nlohmann::json& table);
  static TensorInfo ParseTensorInfo(const nlohmann::json& shape, const std::string& dtype);
  static bool CheckConfig(const TensorTable& configured, const TensorTable& of_engine);

  std::optional<TensorTables> LoadEngine(const std::string& path,
                                         const TensorTable& configured_inputs);
  void SetDynamicShapes(const TensorTable& configured_inputs);
  std::optional<TensorTables> ListBindings();
  bool CreateBuffers(const TensorTables& tables);
  bool CopyFromCaller(const Names& names, const Pointers& sources);

  // Released from last to first, as TensorRT requires: the context before its engine, and the
  // engine before its runtime.
  std::unique_ptr<CUstream_st, StreamDeleter> stream;
  std::unique_ptr<nvinfer1::IRuntime> runtime;
  std::unique_ptr<nvinfer1::ICudaEngine> engine;
  std::unique_ptr<nvinfer1::IExecutionContext> context;
  std::map<std::string, int> input_index;
  std::map<std::string, int> output_index;
  std::map<int, std::string> input_name;
  std::map<int, std::string> output_name;
  std::set<std::string> dynamic_names;
  std::map<std::string, std::unique_ptr<TensorBinding>> inputs;
  std::map<std::string, std::unique_ptr<TensorBinding>> outputs;
  Pointers bindings;  // The device buffers by binding index.
};

}  // namespace velarn::infer::tensorrt
