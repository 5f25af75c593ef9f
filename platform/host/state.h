#pragma once

#include <cuda_runtime_api.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host_control.h"

/// Queued work runs with the state locked, and its first failure cancels the rest.
struct CUstream_st {
  std::vector<std::function<cudaError_t()>> work;
};

namespace velarn::host {

/// Allocations by their address.
using Heap = std::map<const void*, std::vector<std::byte>>;

/// The imagined device, which all threads share.
struct State {
  Heap device_memory;
  Heap pinned_memory;
  std::map<cudaStream_t, std::unique_ptr<CUstream_st>> streams;
  int tensorrt_objects = 0;

  std::map<Step, int> successes_before_failure;
  std::optional<std::vector<float>> output_rows;
  bool record_inputs = false;
  std::map<std::string, ReceivedInput> inputs;

  /// Counts one attempt at `step`.
  bool Fails(Step step);
  /// The size of the device buffer that starts at `address`; 0 when there is none.
  std::size_t DeviceBytesAt(const void* address) const;
  cudaError_t Queue(cudaStream_t stream, std::function<cudaError_t()> work);
};

/// The only way to the state.
class LockedState {
 public:
  LockedState();
  State* operator->() const { return &state; }
  State& operator*() const { return state; }

 private:
  std::lock_guard<std::mutex> lock;
  State& state;
};

}  // namespace velarn::host
