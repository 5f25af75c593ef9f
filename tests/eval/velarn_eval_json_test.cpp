/*
 * Checks the JSON form of detected boxes, and how it is written to a file that exists, cannot be
 * created or cannot take the data.
 */
#include "velarn_eval_json.h"

#include <gmock/gmock.h>

#include "support/temp_dir.h"

namespace velarn::test {
namespace {

TEST(ResultWriter, WritesEveryMemberOfABox) {
  std::vector<base::BoundingBox> boxes(2);
  boxes[0].type = base::ObjectType::BUS;
  boxes[0].confidence = 0.8F;
  boxes[0].center = {1, 2, 3};
  boxes[0].size = {4, 5, 6};
  boxes[0].yaw = 1.5707963F;
  boxes[0].type_probs = Eigen::VectorXf::Unit(2, 1);
  boxes[1].type = static_cast<base::ObjectType>(7);
  nlohmann::json result;
  EXPECT_TRUE(json::ObjectsToJson(boxes, result));
  const nlohmann::json& list = result["lidar"]["detected_objs"];
  // Compared as text because JSON equality treats 1 and 1.0 as the same number. The long decimals
  // are floats widened to double, such as 0.8F.
  EXPECT_EQ(
      list[0].dump(),
      R"({"confidence":0.800000011920929,"obj_id":"0","obj_type":"BUS","psr":{)"
      R"("position":{"x":1.0,"y":2.0,"z":3.0},"rotation":{"x":0.0,"y":0.0,"z":1.570796251296997},)"
      R"("scale":{"x":4.0,"y":5.0,"z":6.0}},"type_probs":[0.0,1.0],"vertices":[)"
      R"([0.0,0.0,0.0,1],[0.0,0.0,0.0,1],[0.0,0.0,0.0,1],[0.0,0.0,0.0,1],)"
      R"([0.0,0.0,2.0,1],[0.0,0.0,2.0,1],[0.0,0.0,2.0,1],[0.0,0.0,2.0,1]],"visibility":"unknown"})");
  EXPECT_EQ(list[1]["obj_type"], "UNKNOWN");
  // The text tells an empty list from null.
  EXPECT_EQ(list[1]["type_probs"].dump(), "[]");
}

TEST(ResultWriter, ReplacesAFileAndReportsOneThatIsNotWritten) {
  const TempDir dir;
  nlohmann::json result;
  json::ObjectsToJson({}, result);
  // The old content is longer than the new, so a file that is not truncated keeps some of the x's.
  EXPECT_TRUE(json::JsonToFile(result, dir.Write("a.json", std::string(500, 'x'))));
  EXPECT_EQ(dir.Read("a.json"), "{\n    \"lidar\": {\n        \"detected_objs\": null\n    }\n}\n");
  EXPECT_FALSE(json::JsonToFile(result, dir.Path("none/a.json")));
  // Opens like any file, but every write fails for lack of space, so success has to be judged
  // after the data is flushed.
  EXPECT_FALSE(json::JsonToFile(result, "/dev/full"));
}

}  // namespace
}  // namespace velarn::test
