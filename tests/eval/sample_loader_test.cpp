/*
 * Checks the order, the limit and the file filter with which samples are loaded from a folder.
 */
#include "sample_loader.h"

#include <gmock/gmock.h>

#include "street_scene.h"
#include "support/temp_dir.h"

namespace velarn::test {
namespace {

TEST(SampleLoader, AppendsSamplesInByteOrderUpToItsLimit) {
  const TempDir dir;
  const example::Scene scene{Eigen::MatrixXf::Random(3, 4), {}};
  for (const char* name : {"b", "a.1", "Z", "10", "2"}) WriteSample(scene, dir.Path("."), name);
  dir.Write("0.JSON", "ignored");
  std::vector<Sample> samples;
  // The limit of 2 takes "10" and "2"; -1 sets none and appends all five after them. "0.JSON"
  // would sort first, but its extension is in capitals.
  EXPECT_TRUE(LoadData(dir.Path("."), samples, 2));
  EXPECT_TRUE(LoadData(dir.Path("."), samples, -1));
  std::vector<std::string> names;
  for (const Sample& sample : samples) {
    names.push_back(sample.name);
    EXPECT_EQ(sample.points, scene.points);
  }
  EXPECT_THAT(names, testing::ElementsAre("10", "2", "10", "2", "Z", "a.1", "b"));
}

}  // namespace
}  // namespace velarn::test
