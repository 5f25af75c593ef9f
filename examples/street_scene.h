#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <string>
#include <vector>

namespace velarn::example {

struct PlacedObject {
  std::string type;
  Eigen::Vector3f center;
  Eigen::Vector3f size;
  float yaw;
};

struct Scene {
  /// One row of x, y, z and intensity for each point; about 100,000 in 20,000 pillars of 0.32 m.
  Eigen::MatrixXf points;
  std::vector<PlacedObject> objects;
};

/// A flat street as a spinning lidar sees it, with vehicles on its lanes and pedestrians beside
/// them. The objects cast no shadows. Lengths are in metres.
Scene MakeStreetScene(std::uint32_t seed);

/// Writes `name`.pcd and the sample file `name`.json into `folder`. Raises when that fails.
void WriteSample(const Scene& scene, const std::string& folder, const std::string& name);

}  // namespace velarn::example
