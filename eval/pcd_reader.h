#pragma once

#include <Eigen/Core>
#include <istream>
#include <optional>
#include <string>

namespace velarn {

/// One row of x, y, z and intensity for each point.
using PointCloud = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

/// Replaces `points` with those of a binary PCD file; the intensity is 0 where the file has none.
/// Returns what is wrong with the file, if anything. `points` then holds the whole records of a
/// body that ends early, and none in every other case.
std::optional<std::string> pcd_read_stream(std::istream& stream, PointCloud& points);

}  // namespace velarn
