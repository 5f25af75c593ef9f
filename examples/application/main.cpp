#include <velarn/velarn_detector.h>

#include <iostream>

int main() {
  velarn::VelarnDetector detector;
  velarn::ProcessStatus status;
  detector.ProcessingEigenCol(Eigen::MatrixXf::Zero(1, 4), &status);
  std::cout << status.message << '\n';
}
