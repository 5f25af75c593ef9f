/*
 * Implements the CUDA calls on ordinary memory. Buffers are byte vectors filed by address in a
 * heap of the shared State, and a stream is an object with a list of pending steps. The calls that
 * touch this state hold a LockedState while they do so, and several first ask it whether a test
 * wants this step to fail. An asynchronous copy is only queued. It runs in cudaStreamSynchronize,
 * in the order of the list.
 */
#include <cuda_runtime_api.h>

#include <cstring>
#include <new>
#include <utility>

#include "state.h"

namespace {

using velarn::host::Heap;
using velarn::host::LockedState;
using velarn::host::State;
using velarn::host::Step;

// A real device runs out of memory too. Without a limit, a wrong shape would exhaust the machine.
constexpr std::size_t kLargestAllocation = std::size_t{1} << 31;
// New memory is not zero, so that code which counts on it fails here as it would on a device.
constexpr std::byte kUninitialised{0xCD};

// The pointer to member selects the heap, so device and pinned memory share this code. The
// function-level try turns a failed host allocation into a CUDA status instead of letting an
// exception out of a C interface.
cudaError_t Allocate(Heap State::*heap, void** memory, std::size_t bytes) try {
  const LockedState state;
  *memory = nullptr;
  if (state->Fails(Step::kAllocation) || bytes > kLargestAllocation) {
    return cudaErrorMemoryAllocation;
  }
  // Succeeds with a null address and no heap entry. Release accepts null, so the caller can free
  // it like any other.
  if (bytes == 0) return cudaSuccess;
  std::vector<std::byte> buffer(bytes, kUninitialised);
  // Read before the move, which leaves `buffer` empty. The vector's storage does not move with it,
  // so the address stays valid as the key.
  void* const address = buffer.data();
  ((*state).*heap).emplace(address, std::move(buffer));
  *memory = address;
  return cudaSuccess;
} catch (const std::bad_alloc&) {
  return cudaErrorMemoryAllocation;
}

cudaError_t Release(Heap State::*heap, const void* memory) {
  const LockedState state;
  // An address that the heap does not hold, such as one freed before, erases nothing and is
  // reported as invalid.
  const bool known = memory == nullptr || ((*state).*heap).erase(memory) == 1;
  return known ? cudaSuccess : cudaErrorInvalidValue;
}

struct Copy {
  void* to;
  const void* from;
  std::size_t bytes;
  cudaMemcpyKind kind;

  // The device side must have room for all the bytes from its address on, and the host side must
  // not be device memory. This catches swapped pointers and a wrong `kind`.
  bool IsValid(const State& state) const {
    const bool to_device = kind == cudaMemcpyHostToDevice;
    return bytes <= state.DeviceBytesAt(to_device ? to : from) &&
           state.DeviceBytesAt(to_device ? from : to) == 0;
  }

  cudaError_t Run(const State& state) const {
    if (!IsValid(state)) return cudaErrorInvalidValue;
    // memcpy must not receive null pointers, even for zero bytes.
    if (bytes > 0) std::memcpy(to, from, bytes);
    return cudaSuccess;
  }
};

}  // namespace

cudaError_t cudaMalloc(void** memory, std::size_t bytes) {
  return Allocate(&State::device_memory, memory, bytes);
}

cudaError_t cudaFree(void* memory) { return Release(&State::device_memory, memory); }

cudaError_t cudaMallocHost(void** memory, std::size_t bytes) {
  return Allocate(&State::pinned_memory, memory, bytes);
}

cudaError_t cudaFreeHost(void* memory) { return Release(&State::pinned_memory, memory); }

// Runs at once and does not wait for work that is queued on a stream.
cudaError_t cudaMemcpy(void* to, const void* from, std::size_t bytes, cudaMemcpyKind kind) {
  const LockedState state;
  if (state->Fails(Step::kCopy)) return cudaErrorInvalidValue;
  return Copy{to, from, bytes, kind}.Run(*state);
}

cudaError_t cudaMemcpyAsync(void* to, const void* from, std::size_t bytes, cudaMemcpyKind kind,
                            cudaStream_t stream) {
  const LockedState state;
  const Copy copy{to, from, bytes, kind};
  if (state->Fails(Step::kCopy) || !copy.IsValid(*state)) return cudaErrorInvalidValue;
  // The step holds pointers, not data: the source is read at synchronization, so it must stay
  // alive and unchanged until then. Run checks the copy again, because a buffer may have been
  // freed in between. The step refers to the state itself, since `state` is gone by then.
  return state->Queue(stream, [copy, &device = *state] { return copy.Run(device); });
}

cudaError_t cudaStreamCreate(cudaStream_t* stream) {
  const LockedState state;
  if (state->Fails(Step::kStreamCreation)) return cudaErrorMemoryAllocation;
  auto created = std::make_unique<CUstream_st>();
  *stream = created.get();
  // The map owns the stream, and the handle is the object's address.
  state->streams.emplace(*stream, std::move(created));
  return cudaSuccess;
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
  const LockedState state;
  // Must come before `stream` is dereferenced, as the handle may be stale.
  if (state->streams.count(stream) == 0) return cudaErrorInvalidResourceHandle;
  // The list is emptied before anything can fail, so a failed wait leaves no old work for the next
  // one.
  const auto work = std::exchange(stream->work, {});
  // This failure passes, so its status is one from which a real device recovers too.
  if (state->Fails(Step::kSynchronization)) return cudaErrorLaunchOutOfResources;
  // The first failure drops the steps behind it. If an inference fails, a copy of its results
  // queued after it does not run.
  for (const auto& step : work) {
    if (const cudaError_t status = step(); status != cudaSuccess) return status;
  }
  return cudaSuccess;
}

cudaError_t cudaStreamDestroy(cudaStream_t stream) {
  // Work still queued on the stream is discarded with it, not run.
  return LockedState()->streams.erase(stream) == 1 ? cudaSuccess : cudaErrorInvalidResourceHandle;
}

const char* cudaGetErrorString(cudaError_t status) {
  switch (status) {
    case cudaSuccess:
      return "success";
    case cudaErrorInvalidValue:
      return "an argument is not valid";
    case cudaErrorMemoryAllocation:
      return "memory is exhausted";
    case cudaErrorInvalidResourceHandle:
      return "no such stream";
    case cudaErrorIllegalAddress:
      return "a tensor does not fit its device buffer";
    case cudaErrorLaunchOutOfResources:
      return "the queued work failed";
  }
  return "unknown status";
}
