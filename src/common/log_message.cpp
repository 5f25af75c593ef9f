#include "common/log_message.h"

#include <iostream>
#include <locale>
#include <mutex>
#include <new>
#include <string>

namespace velarn {
namespace {

// Never held while a logger runs: a logger may be slow, or call back into the library.
std::mutex gSdkLoggerMutex;
std::weak_ptr<VelarnLogger> gSdkLogger;

std::string_view FileName(std::string_view path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

void SetSdkLogger(const std::shared_ptr<VelarnLogger>& logger) {
  const std::lock_guard lock(gSdkLoggerMutex);
  gSdkLogger = logger;
}

std::shared_ptr<VelarnLogger> LockSdkLogger() {
  const std::lock_guard lock(gSdkLoggerMutex);
  return gSdkLogger.lock();
}

void LogToStandardError(std::string_view text) {
  // One write, so that the lines of two threads do not mix.
  std::cerr << "[No logger found!] " + std::string(text) + "\n" << std::flush;
}

LogMessage::LogMessage(LogSite site, LogLevel level) : site(site), level(level) {
  stream.imbue(std::locale::classic());
}

LogMessage::~LogMessage() {
  try {
    stream << " - " << FileName(site.path) << ':' << site.line;
    if (const auto logger = LockSdkLogger()) {
      logger->Log(static_cast<int>(level), stream.str());
    } else {
      LogToStandardError(stream.str());
    }
  } catch (const std::bad_alloc&) {
    // Losing a message is better than ending the process.
  }
}

}  // namespace velarn
