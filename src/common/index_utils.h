#pragma once

#include <Eigen/Core>

namespace velarn {

/// Writes the positions 0 to count - 1 into `order`, by ascending key; equal keys keep their
/// order. The arrays must not overlap.
void ArgSort(const int* keys, int count, int* order) noexcept;

/// The distinct keys in ascending order, how often each occurs, and for every key its position
/// among them: unique_values[inverse[i]] == keys[i].
void UniqueWithCounts(const Eigen::VectorXi& keys, Eigen::VectorXi& unique_values,
                      Eigen::VectorXi& inverse, Eigen::VectorXi& counts);

}  // namespace velarn
