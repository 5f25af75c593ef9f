#pragma once

#include <memory>
#include <sstream>
#include <string_view>

#include "velarn/velarn_logger.h"

namespace velarn {

/// Numbered like TensorRT's severities.
enum class LogLevel : int { INTERNAL_ERROR = 0, ERROR = 1, WARNING = 2, INFO = 3, VERBOSE = 4 };

/// Makes `logger` the sink of the whole library, without keeping it alive.
void SetSdkLogger(const std::shared_ptr<VelarnLogger>& logger);

/// The sink, or null when there is none.
std::shared_ptr<VelarnLogger> LockSdkLogger();

/// Where a message goes when there is no sink.
void LogToStandardError(std::string_view text);

/// The place in the sources that a record names.
struct LogSite {
  std::string_view path;
  int line;
};

/// Collects one message and delivers it, followed by its site, when it is destroyed.
class LogMessage {
 public:
  LogMessage(LogSite site, LogLevel level);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& Stream() { return stream; }

 private:
  std::ostringstream stream;
  LogSite site;
  LogLevel level;
};

}  // namespace velarn

/// SDK_LOG(ERROR) << "text " << number;
#define SDK_LOG(level) \
  ::velarn::LogMessage({__FILE__, __LINE__}, ::velarn::LogLevel::level).Stream()
