#pragma once

#include <NvInfer.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velarn::host {

using Shape = std::vector<int>;
inline constexpr int kDynamic = -1;

struct Binding {
  std::string name;
  bool is_input;
  nvinfer1::DataType dtype;
  std::size_t element_size;
  Shape shape;
  /// `shape` with the bound of each dynamic extent.
  Shape max_shape;
};

enum class Model { kZeros, kClusters };

struct EngineFile {
  Model model;
  std::vector<Binding> bindings;
  /// Binding indices, in list order.
  std::vector<int> inputs;
  std::vector<int> outputs;
  /// The output that receives the rows: "pred_box", or else the first; -1 when there is none.
  int rows_output = -1;
};

/// Raises an exception that says why `text` is no engine file.
EngineFile ParseEngineFile(std::string_view text);

/// Whether `binding` can take the `rank` extents at `shape`.
bool Accepts(const Binding& binding, const int* shape, std::size_t rank);

}  // namespace velarn::host
