/*
 * Checks where a log record goes: to the logger installed last, or to standard error when none is
 * alive. The tests also cover a logger that calls back into the library and one that is replaced
 * while another thread writes.
 */
#include "common/log_message.h"

#include <gmock/gmock.h>

#include <thread>

#include "support/recording_logger.h"

namespace velarn::test {
namespace {

TEST(LogMessage, DeliversOneRecordToTheLatestLogger) {
  const auto earlier = RecordingLogger::Install();
  const auto logger = RecordingLogger::Install();
  SDK_LOG(WARNING) << "two\nlines " << 12.34567;
  // The record starts with the number of its level. The value is cut to six digits, the default
  // precision of a stream.
  EXPECT_EQ(logger->Take(), Lines{"2 two\nlines 12.3457 - log_message_test.cpp"});
  EXPECT_EQ(earlier->Take(), Lines{});
}

TEST(LogMessage, GoesToStandardErrorOnceTheLoggerIsReleased) {
  // Drops the test's pointer; the library must not keep the logger alive by itself.
  RecordingLogger::Install().reset();
  testing::internal::CaptureStderr();
  LogMessage({"some/folder/file.cpp", 42}, LogLevel::INFO).Stream() << "text";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[No logger found!] text - file.cpp:42\n");
}

TEST(LogMessage, LoggerMayCallBackIntoTheLibrary) {
  struct Resigning : VelarnLogger {
    // Would hang if a plain mutex were held during Log.
    void Log(int, std::string_view) override { SetSdkLogger(nullptr); }
  };
  const auto logger = std::make_shared<Resigning>();
  SetSdkLogger(logger);
  SDK_LOG(INFO) << "text";
  EXPECT_EQ(LockSdkLogger(), nullptr);
}

TEST(LogMessage, NoRecordIsLostWhileAnotherThreadReplacesTheLogger) {
  const std::shared_ptr<RecordingLogger> loggers[] = {RecordingLogger::Install(),
                                                      RecordingLogger::Install()};
  std::thread writer([] {
    for (int i = 0; i < 1000; ++i) SDK_LOG(INFO) << i;
  });
  for (int i = 0; i < 1000; ++i) SetSdkLogger(loggers[i % 2]);
  writer.join();
  EXPECT_EQ(loggers[0]->Take().size() + loggers[1]->Take().size(), 1000U);
}

}  // namespace
}  // namespace velarn::test
