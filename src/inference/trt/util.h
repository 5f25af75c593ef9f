#pragma once

#include <NvInfer.h>
#include <cuda_runtime_api.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/log_message.h"

namespace velarn::infer::tensorrt {

/// Passes TensorRT's own messages on to the application's logger.
class TRTLogger : public nvinfer1::ILogger {
 public:
  void log(Severity severity, const char* message) noexcept override;
};

/// Global, because TensorRT keeps its address for as long as the process lives.
extern TRTLogger gTrtLogger;

/// Null, after a log line, when the file holds no engine. Raises std::length_error when the file
/// cannot be opened.
std::unique_ptr<nvinfer1::ICudaEngine> LoadEngineFile(const std::string& path,
                                                      nvinfer1::IRuntime& runtime);

/// Null, after a log line, on failure.
std::unique_ptr<nvinfer1::IExecutionContext> CreateExecutionContext(nvinfer1::ICudaEngine& engine);

inline void AbortOnCudaError(cudaError_t status) {
  if (status == cudaSuccess) return;
  SDK_LOG(ERROR) << static_cast<int>(status);
  std::abort();
}

}  // namespace velarn::infer::tensorrt
