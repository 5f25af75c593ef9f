/*
 * Logs the duration of a named stage in milliseconds, at INFO level.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/log_message.h"

namespace velarn {

using TimePoint = std::chrono::system_clock::time_point;

inline void LogElapsedTime(const std::string& stage, TimePoint start, TimePoint end) {
  // `end` must not precede `start`, because the count becomes unsigned.
  const auto elapsed = static_cast<std::uint64_t>(std::chrono::nanoseconds(end - start).count());
  // 2500000 ns prints as 2.5 ms.
  SDK_LOG(INFO) << "[" << stage << "] " << static_cast<double>(elapsed) / 1e6 << " ms";
}

}  // namespace velarn
