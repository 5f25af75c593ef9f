#pragma once

#include <Eigen/Core>

namespace velarn {

/// A view of a scan that fits either storage order, so that no scan has to be copied. It travels
/// with the flag `points_in_rows`: true when each row is a point, false when each column is.
using PointMatrix =
    Eigen::Map<const Eigen::MatrixXf, 0, Eigen::Stride<Eigen::Dynamic, Eigen::Dynamic>>;

template <typename Matrix>
PointMatrix ViewOf(const Matrix& matrix) {
  return {matrix.data(), matrix.rows(), matrix.cols(), {matrix.colStride(), matrix.rowStride()}};
}

}  // namespace velarn
