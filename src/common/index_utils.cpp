#include "common/index_utils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace velarn {
namespace {

// The counters of a digit this wide fit the first-level cache, and two cover the keys of a scan.
constexpr int kMaxDigitBits = 12;

// Some bits of a key's distance from the lowest key.
struct Digit {
  std::uint32_t lowest_key;
  int shift;
  std::uint32_t mask;

  std::uint32_t Of(int key) const {
    return (static_cast<std::uint32_t>(key) - lowest_key) >> shift & mask;
  }
};

void SortByDigit(const int* keys, int count, Digit digit, const int* from, int* to) {
  std::array<int, 1 << kMaxDigitBits> next_slot;
  std::fill_n(next_slot.begin(), digit.mask + 1, 0);
  for (int i = 0; i < count; ++i) ++next_slot[digit.Of(keys[i])];
  int start = 0;
  for (std::uint32_t d = 0; d <= digit.mask; ++d) start += std::exchange(next_slot[d], start);
  for (int i = 0; i < count; ++i) to[next_slot[digit.Of(keys[from[i]])]++] = from[i];
}

void RadixSort(const int* keys, int count, int* order) {
  const Eigen::Map<const Eigen::VectorXi> all(keys, count);
  const auto lowest = static_cast<std::uint32_t>(all.minCoeff());
  const std::uint64_t span = static_cast<std::uint32_t>(all.maxCoeff()) - lowest;
  int span_bits = 1;
  while (span >> span_bits != 0) ++span_bits;
  const int passes = (span_bits + kMaxDigitBits - 1) / kMaxDigitBits;
  const int digit_bits = (span_bits + passes - 1) / passes;

  std::vector<int> scratch(count);
  int* from = scratch.data();
  int* to = order;
  if (passes % 2 == 0) std::swap(from, to);  // So that the last pass writes `order`.
  std::iota(from, from + count, 0);
  for (int pass = 0; pass < passes; ++pass) {
    SortByDigit(keys, count, {lowest, pass * digit_bits, (1U << digit_bits) - 1}, from, to);
    std::swap(from, to);
  }
}

void SortWithoutMemory(const int* keys, int count, int* order) {
  std::iota(order, order + count, 0);
  std::sort(order, order + count,
            [keys](int a, int b) { return std::pair(keys[a], a) < std::pair(keys[b], b); });
}

}  // namespace

void ArgSort(const int* keys, int count, int* order) noexcept {
  if (count == 0) return;
  try {
    RadixSort(keys, count, order);
  } catch (const std::bad_alloc&) {
    SortWithoutMemory(keys, count, order);
  }
}

void UniqueWithCounts(const Eigen::VectorXi& keys, Eigen::VectorXi& unique_values,
                      Eigen::VectorXi& inverse, Eigen::VectorXi& counts) {
  const auto count = static_cast<int>(keys.size());
  std::vector<int> order(count);
  ArgSort(keys.data(), count, order.data());

  // Not resize(): when that fails, Eigen leaves the vector with storage that it has freed.
  inverse = Eigen::VectorXi(count);
  std::vector<int> run_starts;
  for (int i = 0; i < count; ++i) {
    if (i == 0 || keys[order[i]] != keys[order[i - 1]]) run_starts.push_back(i);
    inverse[order[i]] = static_cast<int>(run_starts.size()) - 1;
  }
  const auto num_runs = static_cast<int>(run_starts.size());
  run_starts.push_back(count);

  unique_values = Eigen::VectorXi(num_runs);
  counts = Eigen::VectorXi(num_runs);
  for (int run = 0; run < num_runs; ++run) {
    unique_values[run] = keys[order[run_starts[run]]];
    counts[run] = run_starts[run + 1] - run_starts[run];
  }
}

}  // namespace velarn
