/*
 * Keeps one process-wide State behind a mutex; the free functions change, read or clear it. Each
 * of them locks through a LockedState, while State's own methods rely on their caller's lock. The
 * mutex is not recursive, so a thread that holds a LockedState must not create another.
 */
#include "state.h"

#include <utility>

namespace velarn::host {
namespace {

std::mutex state_mutex;
State the_state;

}  // namespace

LockedState::LockedState() : lock(state_mutex), state(the_state) {}

bool State::Fails(Step step) {
  const auto planned = successes_before_failure.find(step);
  // With 2 planned, three attempts read 2, 1 and 0: the third fails, and later ones pass because
  // the counter is negative.
  return planned != successes_before_failure.end() && planned->second-- == 0;
}

std::size_t State::DeviceBytesAt(const void* address) const {
  const auto buffer = device_memory.find(address);
  return buffer == device_memory.end() ? 0 : buffer->second.size();
}

cudaError_t State::Queue(cudaStream_t stream, std::function<cudaError_t()> work) {
  if (streams.count(stream) == 0) return cudaErrorInvalidResourceHandle;
  stream->work.push_back(std::move(work));
  return cudaSuccess;
}

void FailNext(Step step, int successes) {
  LockedState()->successes_before_failure[step] = successes;
}

void SetOutputRows(const std::vector<float>& values) { LockedState()->output_rows = values; }

void RecordInputs() { LockedState()->record_inputs = true; }

std::map<std::string, ReceivedInput> TakeInputs() {
  return std::exchange(LockedState()->inputs, {});
}

int CountLiveResources() {
  const LockedState state;
  const std::size_t buffers = state->device_memory.size() + state->pinned_memory.size();
  return static_cast<int>(buffers + state->streams.size()) + state->tensorrt_objects;
}

// Leaves memory, streams and the object count alone, so CountLiveResources still sees them.
void Reset() {
  const LockedState state;
  state->successes_before_failure.clear();
  state->output_rows.reset();
  state->record_inputs = false;
  state->inputs.clear();
}

}  // namespace velarn::host
