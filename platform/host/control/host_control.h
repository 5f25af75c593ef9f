// Lets tests steer and inspect the host platform. Not installed.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace velarn::host {

enum class Step {
  kAllocation,
  kCopy,
  kEnqueue,
  kSynchronization,
  kStreamCreation,
  kRuntimeCreation,
  kContextCreation,
  kDimensionQuery,
};

/// Makes a step fail once, after it has succeeded `successes` more times.
void FailNext(Step step, int successes = 0);

/// From now on every inference writes these values, then zeros, into "pred_box", or into its
/// first output when it has none of that name.
void SetOutputRows(const std::vector<float>& values);

struct ReceivedInput {
  std::vector<int> dims;
  /// The whole device buffer, also what lies beyond `dims`.
  std::vector<std::byte> bytes;
};

/// From now on every inference keeps a copy of its inputs.
void RecordInputs();
/// The inputs of the latest inference since the last call, by name.
std::map<std::string, ReceivedInput> TakeInputs();

/// The buffers, streams, runtimes, engines and contexts that exist.
int CountLiveResources();

/// Undoes FailNext, SetOutputRows and RecordInputs.
void Reset();

}  // namespace velarn::host
