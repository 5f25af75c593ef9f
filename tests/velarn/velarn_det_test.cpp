/*
 * Exercises the detector through its public calls and checks return values, exceptions, status and
 * log text. The fixture writes each configuration to a temporary directory and passes the result
 * to the detector with a shared recording logger. Log expectations compare whole lines, so their
 * order matters.
 */
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "support/recording_logger.h"
#include "support/temp_dir.h"
#include "velarn/velarn_detector.h"

namespace velarn::test {
namespace {

class Facade : public testing::Test {
 protected:
  bool Init(const std::string& config, const std::string& type = "json") {
    return detector.Init(dir.Write("config", config), logger, type);
  }

  const TempDir dir;
  const std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
  VelarnDetector detector;
};

TEST_F(Facade, ReportsAnAlgorithmThatIsMissingOrUnknown) {
  EXPECT_FALSE(Init("algorithm = 'DSVT'", "toml"));
  EXPECT_FALSE(Init("algorithm: 7", "yaml"));
  EXPECT_FALSE(Init("{}"));
  // Each failed call logs one line; the string value keeps its JSON quotes, while the number 7
  // appears bare.
  EXPECT_EQ(logger->Take(),
            (Lines{"1 [Detector] algorithm [\"DSVT\"] is not supported! - velarn_det.cpp",
                   "1 [Detector] algorithm [7] is not supported! - velarn_det.cpp",
                   "1 [Detector] Invalid config file: missing key algorithm - json_params_get.h"}));
}

TEST_F(Facade, RaisesForAFileThatIsNoConfiguration) {
  EXPECT_THROW(Init("{} // comment"), nlohmann::json::parse_error);
  EXPECT_THROW(Init("{}", "xml"), nlohmann::json::parse_error);
  // An empty array is valid JSON, so this fails by type, not by syntax.
  EXPECT_THROW(Init("[]"), nlohmann::json::type_error);
  // The brackets balance, so nesting depth, not malformed text, is under test.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  EXPECT_THROW(Init("{\"algorithm\": " + deep + "}"), std::invalid_argument);
}

TEST_F(Facade, RefusesAScanBeforeInit) {
  // Init never runs here, so the detector has not been handed this logger.
  SetSdkLogger(logger);
  std::vector<base::BoundingBox> objects(2);
  ProcessStatus status;
  detector.ProcessingEigenCol(Eigen::MatrixXf::Zero(5, 4), objects, &status);
  EXPECT_EQ(objects.size(), 2U);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(logger->Take(), Lines{"2 " + status.message + " - velarn_det.cpp"});
  // The row variant must also accept a null status.
  EXPECT_TRUE(detector.ProcessingEigenRow(Eigen::MatrixXf::Zero(4, 5), nullptr).empty());
}

}  // namespace
}  // namespace velarn::test
