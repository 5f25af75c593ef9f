#include <velarn/velarn_detector.h>

#include <exception>
#include <iostream>

int main(int argc, char** argv) try {
  velarn::VelarnDetector detector;
  if (argc != 2 || !detector.Init(argv[1], /*logger=*/nullptr, "toml")) return 1;

  // Each row is a point: x, y, z, intensity. Here, a block of 4 m by 2 m by 1.5 m, 10 m ahead.
  Eigen::MatrixXf points = Eigen::MatrixXf::Random(2000, 4);
  points *= Eigen::Vector4f(2, 1, 0.75, 1).asDiagonal();
  points.col(0).array() += 10;

  velarn::ProcessStatus status;
  for (const velarn::base::BoundingBox& box : detector.ProcessingEigenCol(points, &status)) {
    std::cout << velarn::base::ObjectEnumStrDict.at(box.type) << " at " << box.center.transpose()
              << '\n';
  }
  return status.code;  // 1 when the scan was refused; status.message says why.
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
