/*
 * Carries TensorRT's messages to the SDK logger, and turns an engine file first into an engine and
 * then into the execution context that runs it.
 */
#include "inference/trt/util.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/explained_error.h"

namespace velarn::infer::tensorrt {

TRTLogger gTrtLogger;

void TRTLogger::log(Severity severity, const char* message) noexcept {
  const auto logger = LockSdkLogger();
  // Without a logger the message goes to standard error whatever its severity, since the range
  // test comes later.
  if (logger == nullptr) return LogToStandardError(message);
  if (severity < Severity::kINTERNAL_ERROR || severity > Severity::kVERBOSE) return;
  // The severity is passed on as its number, so the logger must number its levels as TensorRT
  // does.
  logger->Log(static_cast<int>(severity), std::string("[TensorRT] ") + message);
}

std::unique_ptr<nvinfer1::ICudaEngine> LoadEngineFile(const std::string& path,
                                                      nvinfer1::IRuntime& runtime) {
  // Opening at the end makes tellg() give the file size. A failed open gives -1, which must be
  // caught before it becomes a vector size.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamsize size = file.tellg();
  if (size < 0) {
    ThrowExplained(std::length_error("cannot create std::vector larger than max_size()"),
                   "the engine file " + path + " cannot be opened for reading");
  }
  std::vector<char> bytes(size);
  file.seekg(0).read(bytes.data(), size);

  std::unique_ptr<nvinfer1::ICudaEngine> engine(
      runtime.deserializeCudaEngine(bytes.data(), bytes.size()));
  if (engine == nullptr) SDK_LOG(ERROR) << "ERROR: creating CUDA Engine.\n";
  return engine;
}

std::unique_ptr<nvinfer1::IExecutionContext> CreateExecutionContext(nvinfer1::ICudaEngine& engine) {
  std::unique_ptr<nvinfer1::IExecutionContext> context(engine.createExecutionContext());
  if (context == nullptr) SDK_LOG(ERROR) << "ERROR: failed to create CUDA Context.\n";
  return context;
}

}  // namespace velarn::infer::tensorrt
