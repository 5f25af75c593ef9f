#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_message.h"
#include "common/point_matrix.h"
#include "velarn/base_types.h"
#include "velarn/process_status.h"
#include "velarn/velarn_logger.h"

namespace velarn {

/// One detection algorithm, as VelarnDetector sees it.
class VelarnDetectorImpl {
 public:
  virtual ~VelarnDetectorImpl() = default;

  /// Called once, with the whole configuration. True when scans can be processed.
  virtual bool Init(std::string_view config_text, std::shared_ptr<VelarnLogger> logger,
                    const std::string& config_type) = 0;

  virtual std::vector<base::BoundingBox> Processing(const PointMatrix& points,
                                                    ProcessStatus* status, bool points_in_rows) {
    std::vector<base::BoundingBox> objects;
    Processing(points, objects, status, points_in_rows);
    return objects;
  }

  /// Replaces the contents of `objects`, or refuses the scan and leaves them untouched.
  virtual void Processing(const PointMatrix& points, std::vector<base::BoundingBox>& objects,
                          ProcessStatus* status, bool points_in_rows) = 0;
};

inline constexpr const char* kNotReady = "[Detector] scan refused: Init has not succeeded.";

/// The one way to report a scan that is not processed.
inline void RefuseScan(LogSite site, const std::string& reason, ProcessStatus* status) {
  if (status != nullptr) {
    status->code = 1;
    status->message = reason;
  }
  LogMessage(site, LogLevel::WARNING).Stream() << reason;
}

}  // namespace velarn
