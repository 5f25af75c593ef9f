#pragma once

#include <cuda_runtime_api.h>

#include <cstddef>
#include <memory>
#include <new>

#include "inference/trt/tensor_types.h"

namespace velarn::infer {

/// One half of a buffer. An allocation replaces the contents with undefined ones; when it fails it
/// raises std::bad_alloc and leaves the half empty.
struct BufferStorage {
  std::size_t count = 0;
  std::size_t capacity = 0;
  DType dtype = DType::FLOAT32;
  std::unique_ptr<void, cudaError_t (*)(void*)> ptr{nullptr, nullptr};

  void AllocDevice(std::size_t n, DType type) { Alloc(n, type, cudaMalloc, cudaFree); }
  void AllocHost(std::size_t n, DType type) { Alloc(n, type, cudaMallocHost, cudaFreeHost); }
  std::size_t ByteSize() const { return count * kDTypeSize.at(dtype); }

 private:
  void Alloc(std::size_t n, DType type, cudaError_t (*allocate)(void**, std::size_t),
             cudaError_t (*release)(void*)) {
    ptr.reset();
    count = capacity = 0;
    dtype = type;
    std::size_t bytes = 0;
    void* memory = nullptr;
    if (__builtin_mul_overflow(n, kDTypeSize.at(type), &bytes) ||
        allocate(&memory, bytes) != cudaSuccess) {
      throw std::bad_alloc();
    }
    ptr = {memory, release};
    count = capacity = n;
  }
};

/// The same elements in host memory and in device memory.
template <typename Stream>
class __SyncedBufferABC__ {
 public:
  virtual ~__SyncedBufferABC__() = default;

  /// Copies one half over the other. After an asynchronous copy, the host half must stay untouched
  /// until `stream` has been synchronised.
  virtual cudaError_t Sync(bool to_host, bool async, const Stream* stream) = 0;
  virtual const void* DeviceData() const = 0;
  virtual void* DeviceData() = 0;
  virtual const void* HostData() const = 0;
  virtual void* HostData() = 0;
  /// The device half.
  virtual const void* Data() const = 0;
  virtual void* Data() = 0;
  virtual std::size_t ByteSize() const = 0;
  /// Storage only ever grows, and loses its contents when it does.
  virtual void Resize(std::size_t count) = 0;
  virtual std::size_t Size() const = 0;
  virtual std::size_t Capacity() const = 0;
};

/// The host half is page-locked, which lets its copies be queued on a stream.
class CudaSyncedBufferPinned final : public __SyncedBufferABC__<cudaStream_t> {
 public:
  CudaSyncedBufferPinned(std::size_t count, DType dtype) {
    device.AllocDevice(count, dtype);
    host.AllocHost(count, dtype);
  }

  cudaError_t Sync(bool to_host, bool async, const cudaStream_t* stream) override {
    void* to = to_host ? HostData() : DeviceData();
    const void* from = to_host ? DeviceData() : HostData();
    const cudaMemcpyKind kind = to_host ? cudaMemcpyDeviceToHost : cudaMemcpyHostToDevice;
    return async ? cudaMemcpyAsync(to, from, host.ByteSize(), kind, *stream)
                 : cudaMemcpy(to, from, host.ByteSize(), kind);
  }

  const void* DeviceData() const override { return device.ptr.get(); }
  void* DeviceData() override { return device.ptr.get(); }
  const void* HostData() const override { return host.ptr.get(); }
  void* HostData() override { return host.ptr.get(); }
  const void* Data() const override { return DeviceData(); }
  void* Data() override { return DeviceData(); }
  std::size_t ByteSize() const override { return device.ByteSize(); }

  void Resize(std::size_t count) override {
    try {
      if (device.capacity < count) device.AllocDevice(count, device.dtype);
      if (host.capacity < count) host.AllocHost(count, host.dtype);
    } catch (const std::bad_alloc&) {
      device.count = host.count = 0;  // One half is empty now, so there is nothing to copy.
      throw;
    }
    device.count = host.count = count;
  }

  std::size_t Size() const override { return device.count; }
  std::size_t Capacity() const override { return device.capacity; }

 private:
  BufferStorage device;
  BufferStorage host;
};

}  // namespace velarn::infer
