#include "velarn_eval_json.h"

#include <fstream>

namespace json {
namespace {

using Json = nlohmann::json;
using velarn::base::BoundingBox;
using velarn::base::ObjectEnumStrDict;

Json Triple(const Eigen::Vector3f& v) { return {{"x", v.x()}, {"y", v.y()}, {"z", v.z()}}; }

// The format has a place for eight vertices, but a box is given by "psr" alone.
Json PlaceholderVertices() {
  Json vertices;
  for (int k = 0; k < 8; ++k) vertices.push_back({0.0, 0.0, k > 3 ? 2.0 : 0.0, 1});
  return vertices;
}

Json BoxToJson(const BoundingBox& box) {
  const auto name = ObjectEnumStrDict.find(box.type);
  const float* probs = box.type_probs.data();
  return {{"confidence", box.confidence},
          {"obj_id", "0"},
          {"obj_type", name != ObjectEnumStrDict.end() ? name->second : "UNKNOWN"},
          {"psr",
           {{"position", Triple(box.center)},
            {"rotation", Triple({0, 0, box.yaw})},
            {"scale", Triple(box.size)}}},
          {"type_probs", std::vector<float>(probs, probs + box.type_probs.size())},
          {"vertices", PlaceholderVertices()},
          {"visibility", "unknown"}};
}

}  // namespace

bool ObjectsToJson(const std::vector<BoundingBox>& objects, Json& out) {
  Json list;
  for (const BoundingBox& box : objects) list.push_back(BoxToJson(box));
  out["lidar"]["detected_objs"] = std::move(list);
  return true;
}

bool JsonToFile(const Json& value, const std::string& path) {
  const std::string text = value.dump(4);  // First, because it may change errno.
  std::ofstream file(path);
  file << text << '\n';
  file.close();  // A full disk may show only here.
  return !file.fail();
}

}  // namespace json
