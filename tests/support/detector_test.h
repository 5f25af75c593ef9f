#pragma once

#include <string>

#include "random.h"
#include "support/configs.h"
#include "support/host_test.h"
#include "velarn/velarn_detector.h"

namespace velarn::test {

/// Drives a detector through the exported interface, on a grid of 60 by 50 cells of one metre.
class DetectorTest : public HostTest {
 protected:
  explicit DetectorTest(const std::string& algorithm) : config(ExampleConfig(algorithm)) {
    Params().update(R"({"pointcloud_range": [0, 0, -2.2, 60, 50, 4.2], "voxel_size": [1, 1, 6.4],
        "max_voxel_input": 2000, "max_point_per_voxel": 3, "max_set_num": 200, "output_rows": 4,
        "max_group_num": 29})"_json);
    LayerOf(config)["sparse_shape"] = {60, 50, 1};
  }

  Json& Params() { return SectionOf(config)["params"]; }
  bool IsDsvt() const { return config["algorithm"] == "dsvt"; }
  /// How the detector's own messages end.
  std::string Suffix() const {
    return " - " + config["algorithm"].get<std::string>() + "_detector_impl.cpp";
  }

  bool InitFrom(const Json& whole) {
    return detector.Init(dir.Write("config", whole.dump()), logger, "json");
  }

  /// With an engine that fits the parameters.
  bool Init() {
    FitTensors(config);
    WriteEngine(dir, config);
    const bool ready = InitFrom(config);
    logger->Take();
    return ready;
  }

  /// Over a square from the origin, a few of them below the range.
  Eigen::MatrixXf RandomPoints(int count, float side = 62) {
    Eigen::MatrixXf points(count, 4);
    for (int i = 0; i < count; ++i) {
      points.row(i) << random.Between(0, side), random.Between(0, side), random.Between(-2.3F, 4),
          random.Between(1, 2);
    }
    return points;
  }

  Json config;
  example::Random random{6};
  VelarnDetector detector;
};

}  // namespace velarn::test
