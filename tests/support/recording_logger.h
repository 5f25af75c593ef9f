#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/log_message.h"

namespace velarn::test {

using Lines = std::vector<std::string>;

/// Keeps each message as "<level> <text> - <file>", without the line number.
class RecordingLogger : public VelarnLogger {
 public:
  /// A new logger that is the library's sink for as long as it lives.
  static std::shared_ptr<RecordingLogger> Install() {
    auto logger = std::make_shared<RecordingLogger>();
    SetSdkLogger(logger);
    return logger;
  }

  void Log(int level, std::string_view message) override {
    const std::size_t colon = message.find_last_not_of("0123456789");
    if (colon != message.npos && message[colon] == ':') message = message.substr(0, colon);
    const std::lock_guard lock(mutex);
    lines.push_back(std::to_string(level) + " " + std::string(message));
  }

  /// The messages since the last call.
  Lines Take() {
    const std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }

  /// The same without those that only inform.
  Lines TakeProblems() {
    Lines problems;
    for (const std::string& line : Take()) {
      if (line[0] < '3') problems.push_back(line);
    }
    return problems;
  }

 private:
  std::mutex mutex;
  Lines lines;
};

}  // namespace velarn::test
