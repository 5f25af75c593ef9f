/*
 * Carries out one queued run on the buffers of the State. It first checks that each tensor fits
 * its buffer, because the later steps read and write by shape without further checks. It then
 * records the inputs if asked, and picks the rows: those set by a test come first, then the
 * clusters of that model, and otherwise none. The outputs are written last.
 */
#include "inference.h"

#include <algorithm>
#include <cstring>

#include "clusters.h"

namespace velarn::host {
namespace {

// A double, because the product of a shape need not fit an integer.
double BytesOf(const Inference& run, std::size_t index) {
  auto bytes = static_cast<double>(run.file->bindings[index].element_size);
  for (const int extent : run.shapes[index]) bytes *= extent;
  return bytes;
}

void Record(const Inference& run, State& state) {
  for (const int index : run.file->inputs) {
    const auto* bytes = static_cast<const std::byte*>(run.buffers[index]);
    state.inputs[run.file->bindings[index].name] = {run.shapes[index],
                                                    {bytes, bytes + state.DeviceBytesAt(bytes)}};
  }
}

// Zeros the tensor, then copies as many values as fit. An output of [2, 11] floats takes 88 bytes,
// so of three boxes only the two with the best scores remain.
void WriteOutput(const Inference& run, int index, const std::vector<float>& values) {
  const auto size = static_cast<std::size_t>(BytesOf(run, index));
  const std::size_t given = std::min(size, values.size() * sizeof(float));
  if (size > 0) std::memset(run.buffers[index], 0, size);
  if (given > 0) std::memcpy(run.buffers[index], values.data(), given);
}

std::vector<float> ClusterRows(const Inference& run) {
  const std::vector<int>& inputs = run.file->inputs;
  const auto extent = [&](int input, int axis) -> std::size_t {
    return run.shapes[inputs[input]][axis];
  };
  // The smallest first extent counts, so inputs of 100, 100 and 90 pillars are read up to 90 and
  // none beyond its end.
  const Pillars pillars{std::min({extent(0, 0), extent(1, 0), extent(2, 0)}),
                        static_cast<const float*>(run.buffers[inputs[0]]),
                        extent(0, 1),
                        extent(0, 2),
                        static_cast<const int*>(run.buffers[inputs[1]]),
                        extent(1, 1),
                        static_cast<const int*>(run.buffers[inputs[2]])};
  const std::size_t row_width = run.shapes[run.file->rows_output].back();
  std::vector<float> values;
  for (const BoxRow& box : FindClusters(pillars)) {
    values.insert(values.end(), box.begin(), box.end());
    // Pads each box to the width of an output row: 2 zeros for a width of 13. The subtraction is
    // unsigned, so it relies on the minimum width that ParseEngineFile demands for this model.
    values.insert(values.end(), row_width - box.size(), 0);
  }
  return values;
}

}  // namespace

cudaError_t Inference::Run(State& state) const {
  // `shapes` and `buffers` must follow the order of the file's bindings, as one index serves all
  // three.
  for (std::size_t index = 0; index < buffers.size(); ++index) {
    const auto available = static_cast<double>(state.DeviceBytesAt(buffers[index]));
    if (BytesOf(*this, index) > available) return cudaErrorIllegalAddress;
  }
  if (state.record_inputs) Record(*this, state);

  std::vector<float> rows;
  if (state.output_rows) {
    rows = *state.output_rows;
  } else if (file->model == Model::kClusters) {
    rows = ClusterRows(*this);
  }
  for (const int index : file->outputs) {
    // Outputs other than the one for the rows receive zeros only.
    WriteOutput(*this, index, index == file->rows_output ? rows : std::vector<float>());
  }
  return cudaSuccess;
}

}  // namespace velarn::host
