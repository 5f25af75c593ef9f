#pragma once

#include <cstdint>

namespace velarn {

/// Cuts one axis of the voxel grid into windows of `size` cells, after moving it by `shift` cells.
/// A cell number plus the shift must fit an int and not be negative.
class WindowAxis {
 public:
  struct Place {
    int window;
    int inner;
  };

  WindowAxis(int size, int shift) : size(size), shift(shift) {
    while (std::int64_t{1} << (scale - 31) < size) ++scale;
    reciprocal = static_cast<std::uint32_t>(((std::uint64_t{1} << scale) + size - 1) / size);
  }

  Place Locate(int cell) const {
    const int shifted = cell + shift;
    const auto window =
        static_cast<int>(std::uint64_t{reciprocal} * static_cast<std::uint32_t>(shifted) >> scale);
    return {window, shifted - window * size};
  }

 private:
  int size;
  int shift;
  // 2^scale / size rounded up, with 2^scale at least 2^31 * size. That makes the product exact for
  // every 31-bit number, and much cheaper than a division.
  int scale = 31;
  std::uint32_t reciprocal;
};

}  // namespace velarn
