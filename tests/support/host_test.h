#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "host_control.h"
#include "support/error_of.h"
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

}  // namespace velarn::test
