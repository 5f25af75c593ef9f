#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "host_control.h"
#include "support/recording_logger.h"
#include "support/temp_dir.h"

namespace velarn::test {

using Json = nlohmann::json;

/// Fails a test that leaves anything allocated on the host platform.
class HostTest : public testing::Test {
 protected:
  ~HostTest() override {
    EXPECT_EQ(host::CountLiveResources(), 0);
    host::Reset();
  }

  const TempDir dir;
  const std::shared_ptr<RecordingLogger> logger = RecordingLogger::Install();
};

/// The text of the exception that `call` raises, followed by that of the one nested in it.
template <typename Error, typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const Error& error) {
    try {
      std::rethrow_if_nested(error);
    } catch (const std::exception& nested) {
      return std::string(error.what()) + " / " + nested.what();
    }
    return error.what();
  }
  return "nothing was raised";
}

}  // namespace velarn::test
