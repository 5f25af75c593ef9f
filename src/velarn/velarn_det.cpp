/*
 * Turns a configuration file into a running detector and hands scans to it. Init converts the file
 * to JSON text, picks the implementation that "algorithm" names and lets it read the same text.
 * The Processing functions forward to that implementation, and refuse the scan while there is
 * none. They differ in the memory layout they accept and in how they return the boxes.
 */
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "common/json_params_get.h"
#include "common/log_message.h"
#include "utils/config_convert.h"
#include "velarn/dsvt/dsvt_detector_impl.h"
#include "velarn/flatformer/flatformer_detector_impl.h"
#include "velarn/velarn_detector.h"
#include "velarn/velarn_detector_impl.h"

namespace velarn {
namespace {

// Throws once any value, scalars included, lies more than kMaxConfigDepth levels below the root.
// The depth is tested before the descent, so the recursion here is bounded as well.
void CheckDepth(const nlohmann::json& value, int depth = 0) {
  if (depth > kMaxConfigDepth) throw std::invalid_argument("the configuration nests too deeply");
  if (!value.is_structured()) return;
  for (const nlohmann::json& element : value) CheckDepth(element, depth + 1);
}

// A value that is no string compares unequal to both names, so it ends in nullptr like an unknown
// name and raises no type error.
std::unique_ptr<VelarnDetectorImpl> CreateDetector(const nlohmann::json& algorithm) {
  if (algorithm == "dsvt") return std::make_unique<DSVTDetectorImpl>();
  if (algorithm == "flatformer") return std::make_unique<FlatFormerDetectorImpl>();
  return nullptr;
}

// Writes the refusal to the log and, unless `status` is null, to the caller too.
bool RequireDetector(const std::unique_ptr<VelarnDetectorImpl>& impl, ProcessStatus* status) {
  if (impl == nullptr) RefuseScan({__FILE__, __LINE__}, kNotReady, status);
  return impl != nullptr;
}

}  // namespace

VelarnDetector::VelarnDetector() = default;

VelarnDetector::~VelarnDetector() = default;

bool VelarnDetector::Init(std::string_view config_path, std::shared_ptr<VelarnLogger> logger,
                          const std::string& config_type) {
  // Set before anything can fail, so that messages from the steps below reach the caller's logger.
  SetSdkLogger(logger);
  const std::string text = ConvertFile(config_path, config_type);
  const nlohmann::json config = nlohmann::json::parse(text);
  CheckDepth(config);
  const nlohmann::json* algorithm = FindMember(config, "algorithm");
  if (algorithm == nullptr) return false;

  // Held in a local until it is known to exist: an unsupported algorithm leaves an earlier
  // detector in place.
  std::unique_ptr<VelarnDetectorImpl> detector = CreateDetector(*algorithm);
  if (detector == nullptr) {
    SDK_LOG(ERROR) << "[Detector] algorithm [" << *algorithm << "] is not supported!";
    return false;
  }
  impl = std::move(detector);
  SDK_LOG(INFO) << "[Detector] algorithm [" << *algorithm << "] is created!";
  // The text is JSON by now, whatever `config_type` said about the file.
  return impl->Init(text, std::move(logger), "json");
}

void VelarnDetector::ProcessingEigenCol(const ColMajorPoints& points,
                                        std::vector<base::BoundingBox>& objects,
                                        ProcessStatus* status) {
  if (!RequireDetector(impl, status)) return;
  // Both layouts arrive as a PointMatrix, so the flag has to tell the implementation which one it
  // got.
  impl->Processing(ViewOf(points), objects, status, /*points_in_rows=*/true);
}

void VelarnDetector::ProcessingEigenRow(const RowMajorPoints& points,
                                        std::vector<base::BoundingBox>& objects,
                                        ProcessStatus* status) {
  if (!RequireDetector(impl, status)) return;
  impl->Processing(ViewOf(points), objects, status, /*points_in_rows=*/false);
}

std::vector<base::BoundingBox> VelarnDetector::ProcessingEigenCol(const ColMajorPoints& points,
                                                                  ProcessStatus* status) {
  // A refused scan and a scan without objects both give an empty vector; only `status` tells the
  // caller which it was.
  if (!RequireDetector(impl, status)) return {};
  return impl->Processing(ViewOf(points), status, /*points_in_rows=*/true);
}

std::vector<base::BoundingBox> VelarnDetector::ProcessingEigenRow(const RowMajorPoints& points,
                                                                  ProcessStatus* status) {
  if (!RequireDetector(impl, status)) return {};
  return impl->Processing(ViewOf(points), status, /*points_in_rows=*/false);
}

}  // namespace velarn
