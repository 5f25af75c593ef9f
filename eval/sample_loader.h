#pragma once

#include <filesystem>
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

/// The ".json" entries of `dir` in the order of their names. Raises when `dir` cannot be listed.
std::vector<std::filesystem::path> ListSampleFiles(const std::string& dir);

/// Appends the samples of ListSampleFiles, at most `max_num` if that is positive. A sample file
/// that cannot be opened or read is skipped, and a malformed one ends the loading. Problems go to
/// standard error; true means that there were none. Leaves the terminal's cursor hidden.
bool LoadData(const std::string& dir, std::vector<Sample>& samples, int max_num);

}  // namespace velarn
