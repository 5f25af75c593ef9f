/*
 * Sorts positions by integer key and groups equal keys. ArgSort runs a stable radix sort over the
 * distance of each key from the lowest, and falls back to a comparison sort with the same result
 * when memory runs out. UniqueWithCounts walks that order run by run.
 */
#include "common/index_utils.h"

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <numeric>
#include <utility>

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
    // Unsigned subtraction gives the right distance even from INT_MIN to INT_MAX, where int would
    // overflow.
    return (static_cast<std::uint32_t>(key) - lowest_key) >> shift & mask;
  }
};

// `from(i)` is the i-th position in the order so far.
template <typename Order>
void SortByDigit(const int* keys, int count, Digit digit, Order from, int* to) {
  std::array<int, 1 << kMaxDigitBits> next_slot;
  std::fill_n(next_slot.begin(), digit.mask + 1, 0);
  for (int i = 0; i < count; ++i) ++next_slot[digit.Of(keys[i])];
  int start = 0;
  // Turns counts into first slots: 2, 0, 3 becomes 0, 2, 2.
  for (std::uint32_t d = 0; d <= digit.mask; ++d) start += std::exchange(next_slot[d], start);
  // Going forward keeps equal digits in their earlier order, which later passes depend on.
  for (int i = 0; i < count; ++i) {
    const int position = from(i);
    to[next_slot[digit.Of(keys[position])]++] = position;
  }
}

void RadixSort(const int* keys, int count, int* order) {
  const Eigen::Map<const Eigen::VectorXi> all(keys, count);
  const auto lowest = static_cast<std::uint32_t>(all.minCoeff());
  // 64 bits wide, because the loop below may shift by 32, which is undefined for a 32-bit value.
  const std::uint64_t span = static_cast<std::uint32_t>(all.maxCoeff()) - lowest;
  // Starts at 1 so that equal keys, with a span of 0, still get one pass.
  int span_bits = 1;
  while (span >> span_bits != 0) ++span_bits;
  const int passes = (span_bits + kMaxDigitBits - 1) / kMaxDigitBits;
  // Shares the bits out evenly: a span of 100000 needs 17 bits, so 2 passes of 9 bits rather than
  // 12 and 5.
  const int digit_bits = (span_bits + passes - 1) / passes;
  Digit digit{lowest, 0, (1U << digit_bits) - 1};

  std::vector<int> scratch(passes > 1 ? count : 0);
  int* sorted = order;
  int* spare = scratch.data();
  if (passes % 2 == 0) std::swap(sorted, spare);  // So that the last pass writes `order`.
  SortByDigit(
      keys, count, digit, [](int i) { return i; }, sorted);
  for (int pass = 1; pass < passes; ++pass) {
    digit.shift += digit_bits;
    SortByDigit(
        keys, count, digit, [sorted](int i) { return sorted[i]; }, spare);
    std::swap(sorted, spare);
  }
}

// std::sort is not stable, so the position breaks ties.
void SortWithoutMemory(const int* keys, int count, int* order) {
  std::iota(order, order + count, 0);
  std::sort(order, order + count,
            [keys](int a, int b) { return std::pair(keys[a], a) < std::pair(keys[b], b); });
}

}  // namespace

void ArgSort(const int* keys, int count, int* order) noexcept {
  // minCoeff and maxCoeff need at least one key.
  if (count == 0) return;
  try {
    RadixSort(keys, count, order);
  } catch (const std::bad_alloc&) {
    SortWithoutMemory(keys, count, order);
  }
}

// Keys 7, 3, 7 give the order 1, 0, 2, then unique values 3, 7, inverse 1, 0, 1 and counts 1, 2.
// `keys` must not be one of the outputs, which are cleared while it is still read.
void UniqueWithCounts(const std::vector<int>& keys, std::vector<int>& unique_values,
                      std::vector<int>& inverse, std::vector<int>& counts) {
  std::vector<int> order(keys.size());
  ArgSort(keys.data(), static_cast<int>(keys.size()), order.data());

  unique_values.clear();
  counts.clear();
  inverse.resize(keys.size());
  for (auto next = order.begin(); next != order.end();) {
    const auto run = next;
    const int key = keys[*run];
    const auto number = static_cast<int>(unique_values.size());
    for (; next != order.end() && keys[*next] == key; ++next) inverse[*next] = number;
    unique_values.push_back(key);
    counts.push_back(static_cast<int>(next - run));
  }
}

}  // namespace velarn
