#pragma once

#include <cstdint>
#include <random>

namespace velarn::example {

/// Gives the same numbers everywhere, which the standard's distributions do not.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine(seed) {}

  float Between(float low, float high) {
    return low + (high - low) * (static_cast<float>(engine() >> 8) / (1 << 24));
  }
  float Around(float center, float spread) { return Between(center - spread, center + spread); }
  int Below(int limit) { return static_cast<int>(engine() % limit); }

 private:
  std::mt19937 engine;
};

}  // namespace velarn::example
