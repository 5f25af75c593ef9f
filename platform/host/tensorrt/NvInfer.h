// The part of TensorRT 8.5's interface that Velarn calls, for machines without TensorRT.
#pragma once

#include <cuda_runtime_api.h>

#include <cstddef>
#include <cstdint>

// The result is an IRuntime* passed as void*, or null on failure; the caller owns it.
extern "C" void* createInferRuntime_INTERNAL(void* logger, std::int32_t version) noexcept;

namespace nvinfer1 {

// DType in tensor_types.h repeats these numbers, 0 for kFLOAT to 4 for kBOOL, so the order must
// stay.
enum class DataType : std::int32_t { kFLOAT, kHALF, kINT8, kINT32, kBOOL };

struct Dims {
  static constexpr std::int32_t MAX_DIMS = 8;
  /// -1 marks dimensions that are invalid.
  std::int32_t nbDims;
  // Only the first `nbDims` entries count, so a rank above MAX_DIMS cannot be expressed.
  std::int32_t d[MAX_DIMS];
};

class ILogger {
 public:
  // LogLevel in log_message.h uses the same numbers, 0 to 4.
  enum class Severity : std::int32_t { kINTERNAL_ERROR, kERROR, kWARNING, kINFO, kVERBOSE };
  virtual void log(Severity severity, const char* message) noexcept = 0;
  virtual ~ILogger() = default;
};

class IExecutionContext {
 public:
  // Public and virtual, so that a caller can release an object through its interface pointer.
  virtual ~IExecutionContext() = default;
  [[deprecated]] virtual bool setBindingDimensions(std::int32_t index, Dims dims) noexcept = 0;
  [[deprecated]] virtual Dims getBindingDimensions(std::int32_t index) const noexcept = 0;
  // `bindings` holds one address per binding, in index order. True means that the work was queued,
  // not that it has finished.
  [[deprecated]] virtual bool enqueueV2(void* const* bindings, cudaStream_t stream,
                                        cudaEvent_t* input_consumed) noexcept = 0;
};

class ICudaEngine {
 public:
  virtual ~ICudaEngine() = default;
  virtual IExecutionContext* createExecutionContext() noexcept = 0;
  [[deprecated]] virtual std::int32_t getNbBindings() const noexcept = 0;
  [[deprecated]] virtual const char* getBindingName(std::int32_t index) const noexcept = 0;
  [[deprecated]] virtual bool bindingIsInput(std::int32_t index) const noexcept = 0;
  [[deprecated]] virtual DataType getBindingDataType(std::int32_t index) const noexcept = 0;
};

class IRuntime {
 public:
  virtual ~IRuntime() = default;
  virtual ICudaEngine* deserializeCudaEngine(const void* bytes, std::size_t size) noexcept = 0;
};

inline IRuntime* createInferRuntime(ILogger& logger) noexcept {
  constexpr std::int32_t kVersion = 8502;
  // A cast from void* adjusts no address, so the function must have returned exactly an IRuntime*.
  return static_cast<IRuntime*>(createInferRuntime_INTERNAL(&logger, kVersion));
}

}  // namespace nvinfer1
