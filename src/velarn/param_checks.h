// Checks of configured values. Each logs the key, what is expected and what was found, or is true.
#pragma once

#include <Eigen/Core>
#include <climits>
#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_message.h"

namespace velarn {

template <typename T>
bool Require(bool holds, std::string_view key, std::string_view expected, const T& found) {
  if (!holds) {
    SDK_LOG(ERROR) << "[Detector] Invalid config file: " << key << " must " << expected
                   << ", but is " << nlohmann::json(found);
  }
  return holds;
}

inline bool RequirePositive(std::string_view key, int value) {
  return Require(value > 0, key, "be positive", value);
}

template <typename T>
bool RequireLength(std::string_view key, const std::vector<T>& list, std::size_t length) {
  return Require(list.size() >= length, key, "have " + std::to_string(length) + " entries", list);
}

/// `largest` bounds the numbers that a scan can make of `keys`. A double, so as not to overflow.
inline bool RequireIntRange(double largest, std::string_view keys) {
  if (largest <= INT_MAX) return true;
  SDK_LOG(ERROR) << "[Detector] Invalid config file: " << keys << " lead to numbers up to "
                 << largest << ", but they must fit 32 bits";
  return false;
}

/// Only a warning: stored configurations may rely on the tensors that such a shape gives.
inline void WarnOfSmallSparseShape(const std::vector<int>& sparse_shape,
                                   const Eigen::Array3i& cells) {
  SDK_LOG(WARNING) << "[Detector] sparse_shape " << nlohmann::json(sparse_shape)
                   << " is smaller than the grid of pointcloud_range and voxel_size, "
                   << nlohmann::json{cells.x(), cells.y(), cells.z()}
                   << ", so different windows may be merged";
}

/// Returns `read()`, or false when it raises. `site` and `reader` name the caller in the log.
template <typename Read>
bool ReadOrLog(LogSite site, std::string_view reader, Read read) {
  try {
    return read();
  } catch (const std::exception& error) {
    LogMessage(site, LogLevel::INTERNAL_ERROR).Stream()
        << "[Detector] " << reader << " Param JSON config failed with: " << error.what();
    return false;
  }
}

}  // namespace velarn
