#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "velarn/base_types.h"

namespace json {

/// Sets out["lidar"]["detected_objs"] to the boxes, or to null when there are none. Always true.
bool ObjectsToJson(const std::vector<velarn::base::BoundingBox>& objects, nlohmann::json& out);

/// Replaces the file. False, with the reason in errno, when it cannot be opened, written or closed.
bool JsonToFile(const nlohmann::json& value, const std::string& path);

}  // namespace json
