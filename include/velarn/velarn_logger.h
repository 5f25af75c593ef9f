#pragma once

#include <string_view>

namespace velarn {

/// The application's sink for the library's messages.
class VelarnLogger {
 public:
  /// Receives one whole message, which may hold several lines and is valid during the call only.
  ///
  /// Levels: 0 internal error, 1 error, 2 warning (a refused scan), 3 information, 4 verbose
  /// (TensorRT's messages only). No level is filtered.
  ///
  /// Must not throw. Is called from every thread that uses a detector and from TensorRT's own
  /// threads, possibly at the same time.
  virtual void Log(int level, std::string_view message) = 0;

  virtual ~VelarnLogger() = default;
};

}  // namespace velarn
