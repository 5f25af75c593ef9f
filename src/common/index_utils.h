#pragma once

#include <vector>

namespace velarn {

/// Writes the positions 0 to count - 1 into `order`, by ascending key; equal keys keep their
/// order. The arrays must not overlap.
void ArgSort(const int* keys, int count, int* order) noexcept;

/// The distinct keys in ascending order, how often each occurs, and for every key its position
/// among them: unique_values[inverse[i]] == keys[i]. The outputs keep their storage.
void UniqueWithCounts(const std::vector<int>& keys, std::vector<int>& unique_values,
                      std::vector<int>& inverse, std::vector<int>& counts);

}  // namespace velarn
