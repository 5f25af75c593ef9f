#pragma once

#include <cstdint>
#include <string>

namespace velarn {

/// Tells that a scan was refused, and why. The library writes it on a refusal only and never
/// clears it, so give each scan a fresh one.
struct ProcessStatus {
  /// The reason; the log receives the same text. velarn_detector.h says how it tells an empty
  /// scene from a failure.
  std::string message;
  /// 1 after a refusal.
  std::int32_t code = 0;
};

}  // namespace velarn
