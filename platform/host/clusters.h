#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace velarn::host {

/// The first three inputs of either network.
struct Pillars {
  std::size_t count;
  const float* features;  // [count][slots][channels], starting with x, y, z.
  std::size_t slots;
  std::size_t channels;
  const int* coords;  // [count][coord_width], with the cell's y and x in columns 2 and 3.
  std::size_t coord_width;
  const int* num_points;
};

/// x, y, z, length, width, height, sine and cosine of the heading, score, class, predicted IoU.
using BoxRow = std::array<float, 11>;

/// One box around each group of neighbouring pillars that rise above a flat ground, best score
/// first. The class goes by length in metres: 0 vehicle, 1 pedestrian, 2 cyclist. This is plain
/// geometry for exercising the pipeline, not a trained network.
std::vector<BoxRow> FindClusters(const Pillars& pillars);

}  // namespace velarn::host
