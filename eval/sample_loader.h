#pragma once

#include <string>
#include <vector>

#include "pcd_reader.h"
#include "velarn/base_types.h"

namespace velarn {

struct Sample {
  /// Empty when the point file could not be used.
  PointCloud points;
  std::vector<base::BoundingBox> objects;
  /// The sample file's name without ".json".
  std::string name;
};

/// Appends the samples of the ".json" files in `dir` in the order of their names, at most `max_num`
/// if that is positive. A sample file that does not open is skipped, and a malformed one ends the
/// loading. Problems go to standard error; true means that there were none. Raises when `dir`
/// cannot be listed. Leaves the terminal's cursor hidden.
bool LoadData(const std::string& dir, std::vector<Sample>& samples, int max_num);

}  // namespace velarn
