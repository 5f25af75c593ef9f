#pragma once

#include <Eigen/Core>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velarn/base_types.h"
#include "velarn/process_status.h"
#include "velarn/velarn_logger.h"

namespace velarn {

class VelarnDetectorImpl;

/// Finds objects in lidar scans: construct, Init, then one processing call for each scan.
///
/// Threads: a detector serves one thread at a time, and every call returns when its work is done.
/// Different detectors may be initialised and used on different threads at once.
class __attribute__((visibility("default"))) VelarnDetector {
 public:
  /// N x F, column-major: each row is a point.
  using ColMajorPoints = Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>;
  /// F x N, row-major: each column is a point.
  using RowMajorPoints =
      Eigen::Ref<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>, 0,
                 Eigen::OuterStride<>>;

  VelarnDetector();
  ~VelarnDetector();
  VelarnDetector(const VelarnDetector&) = delete;
  VelarnDetector& operator=(const VelarnDetector&) = delete;

  /// Reads the configuration file, loads the engine that it names, and returns true when scans can
  /// be processed. `config_type` is "json", "toml" or "yaml", in any letter case.
  ///
  /// The library has one logger for all detectors: that of the latest Init. It is held weakly; when
  /// it is empty or has been released, messages go to standard error.
  ///
  /// Init may be called again. The earlier detector stays in use when the file cannot be read or
  /// names no supported "algorithm". After any later failure, scans are refused until an Init
  /// succeeds.
  ///
  /// Returns false, with the reason in the log, for a key that is missing or holds a value that
  /// cannot work, and for an engine that cannot be loaded or does not fit the configuration.
  ///
  /// Throws, always a class derived from std::exception:
  ///  - the parser's error for a file that is malformed, unreadable or of an unknown type. That
  ///    includes TOML or YAML that nests too deeply (1000 levels at most), TOML with more than
  ///    10,000 dots in all, and YAML that has a merge key (<<) or expands beyond 64 MB;
  ///  - std::invalid_argument for JSON that nests more than 1000 levels deep;
  ///  - nlohmann::json's type_error or invalid_iterator when the root, the algorithm's section,
  ///    "out_types" or an entry of "network" is the wrong kind of value;
  ///  - std::out_of_range for an unknown object type or "dtype";
  ///  - std::invalid_argument for an engine file that does not exist, std::length_error for one
  ///    that cannot be opened, std::filesystem::filesystem_error for one that cannot be looked up;
  ///  - std::bad_alloc and std::system_error when memory or threads run out.
  /// Where what() does not name the key or file, a nested exception does (std::rethrow_if_nested).
  ///
  /// Ends the process in two cases: with exit(-1) when a configured tensor has no "shape" list, and
  /// with abort() when no CUDA stream can be created.
  bool Init(std::string_view config_path, std::shared_ptr<VelarnLogger> logger,
            const std::string& config_type);

  /// Replaces the contents of `objects` with the boxes of one scan, highest `rectified_score`
  /// first. A point's F features begin with x, y and z. Points outside the configured range, or
  /// with a coordinate that is not finite, are skipped. The points are read in place.
  ///
  /// A scan is refused when no Init has succeeded, when its points have fewer than three features,
  /// when its count of voxels, sets or groups is outside the configured bounds, and when the
  /// inference fails. The reason then goes to the log and, with code 1, to `status` (which may be
  /// null), and `objects` is untouched: IT STILL HOLDS WHAT IT HELD, possibly an earlier scan's
  /// boxes.
  ///
  /// The message begins with "[Detector] preprocess invalid input" when the scan has too few
  /// voxels, sets or groups, and only then. An application can take that for an empty scene; after
  /// any other refusal, nothing is known of the scene.
  ///
  /// A refusal does not affect the next scan, with one exception. When the GPU meets an illegal
  /// address or a failed launch (CUDA statuses 700 and 719), every later inference fails until the
  /// process is restarted. Do not call Init again then: it aborts for want of a CUDA stream.
  ///
  /// Throws std::bad_alloc when memory runs out; do not use what `objects` holds then.
  void ProcessingEigenCol(const ColMajorPoints& points, std::vector<base::BoundingBox>& objects,
                          ProcessStatus* status);
  void ProcessingEigenRow(const RowMajorPoints& points, std::vector<base::BoundingBox>& objects,
                          ProcessStatus* status);

  /// The same into a new vector. Only `status` tells a refused scan from one without objects.
  std::vector<base::BoundingBox> ProcessingEigenCol(const ColMajorPoints& points,
                                                    ProcessStatus* status);
  std::vector<base::BoundingBox> ProcessingEigenRow(const RowMajorPoints& points,
                                                    ProcessStatus* status);

 private:
  std::unique_ptr<VelarnDetectorImpl> impl;
};

}  // namespace velarn
