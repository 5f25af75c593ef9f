#pragma once

#include <cuda_runtime_api.h>

#include <memory>
#include <vector>

#include "engine_file.h"
#include "state.h"

namespace velarn::host {

/// One queued run of an engine, with the shapes and device buffers of its bindings.
struct Inference {
  std::shared_ptr<const EngineFile> file;
  std::vector<Shape> shapes;
  std::vector<void*> buffers;

  cudaError_t Run(State& state) const;
};

}  // namespace velarn::host
