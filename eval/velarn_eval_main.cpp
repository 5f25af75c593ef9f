/*
 * Runs the detector over a folder of samples and writes one JSON result for each loaded sample.
 * Evaluate sets up the detector, checks the folders, notes the identity of the sample files, and
 * then loads, detects and saves. Trouble with a single sample is reported and makes the exit code
 * a failure, but the remaining samples are still processed. The bars hide the cursor, and a guard
 * in Evaluate restores it.
 */
#include <sys/stat.h>
#include <velarn/velarn_detector.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "progress_bar.h"
#include "sample_loader.h"
#include "velarn_eval_json.h"

namespace velarn {
namespace {

constexpr int kFailure = -1;
// How the refusal of a scan with too few voxels, sets or groups begins. No work is lost by it.
constexpr std::string_view kEmptyScene = "[Detector] preprocess invalid input";

// The same for all names of a file, through symbolic and hard links.
using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const std::string& path) {
  struct stat info {};
  // Follows symbolic links, so a link to a sample yields the sample's own identity. A result file
  // that does not exist yet has none.
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// Of all sample files, also those that will not be loaded.
std::set<FileId> SampleFileIds(const std::string& data_path) {
  std::set<FileId> ids;
  for (const std::filesystem::path& path : ListSampleFiles(data_path)) {
    if (const auto id = IdOf(path)) ids.insert(*id);
  }
  return ids;
}

bool CheckSavePath(const std::string& save_path, const std::string& data_path) {
  // Passing an error code keeps these queries from throwing; on an error both answer false.
  std::error_code ignored;
  if (!std::filesystem::is_directory(save_path, ignored)) {
    std::cerr << "save_path is not a directory: " << save_path << '\n';
    return false;
  }
  // Compares the folders themselves, so another spelling of the same path is caught too.
  if (std::filesystem::equivalent(save_path, data_path, ignored)) {
    std::cerr << "save_path must differ from data_path, or the results replace the samples: "
              << save_path << '\n';
    return false;
  }
  return true;
}

bool Detect(VelarnDetector& detector, std::vector<Sample>& samples) {
  show_console_cursor(false);
  ProgressBar bar("Inference");
  bool complete = true;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    bar.set_progress(Percent(i, samples.size()));
    // Converts from the row-major order of PointCloud to the column-major matrix that the call is
    // given.
    const Eigen::MatrixXf points = samples[i].points;
    ProcessStatus status;
    detector.ProcessingEigenCol(points, samples[i].objects, &status);
    // Searching backwards from position 0 tests for a prefix. A scan refused as too empty thus
    // counts as processed.
    if (status.code != 0 && status.message.rfind(kEmptyScene, 0) != 0) {
      std::cerr << "Failed to process " << samples[i].name << ": " << status.message << '\n';
      complete = false;
    }
  }
  bar.mark_as_completed();
  return complete;
}

// Returns why the result was not written, if it was not.
std::optional<std::string> SaveResult(const Sample& sample, const std::string& path,
                                      const std::set<FileId>& sample_files) {
  // Even with separate folders, an entry in save_path can be a link to a sample. The test has to
  // come before JsonToFile, which truncates the file on opening.
  if (const auto id = IdOf(path); id && sample_files.count(*id) != 0) {
    return "it is one of the sample files";
  }
  nlohmann::json result;
  json::ObjectsToJson(sample.objects, result);
  if (!json::JsonToFile(result, path)) return std::strerror(errno);
  return std::nullopt;
}

bool SaveResults(const std::vector<Sample>& samples, const std::string& save_path,
                 const std::set<FileId>& sample_files) {
  ProgressBar bar("Saving result");
  bool complete = true;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    bar.set_progress(Percent(i, samples.size()));
    // The result has the file name of its sample, which is why the two folders must differ.
    const std::string path = save_path + "/" + samples[i].name + ".json";
    if (const auto problem = SaveResult(samples[i], path, sample_files)) {
      std::cerr << "Failed to write " << path << ": " << *problem << '\n';
      complete = false;
    }
  }
  bar.mark_as_completed();
  return complete;
}

int Evaluate(const std::string& config_file, const std::string& data_path,
             const std::string& save_path) {
  VelarnDetector detector;
  if (!detector.Init(config_file, nullptr, "toml")) {
    std::cerr << "Failed to init detector\n";
    return kFailure;
  }
  if (!CheckSavePath(save_path, data_path)) return kFailure;

  // Created before LoadData hides the cursor. Its destructor runs on each return from here on and
  // when an exception travels up to main.
  const CursorGuard cursor_guard;
  const std::set<FileId> sample_files = SampleFileIds(data_path);
  std::vector<Sample> samples;
  const bool loaded = LoadData(data_path, samples, /*max_num=*/-1);
  const bool detected = Detect(detector, samples);
  const bool saved = SaveResults(samples, save_path, sample_files);
  // Combines stored results, so a failure in one step does not keep the next from running.
  return loaded && detected && saved ? 0 : kFailure;
}

// On one line, beginning with the nested exception that tells what to fix, if there is one.
std::string Describe(const std::exception& error) {
  std::string text = error.what();
  try {
    // Does nothing when there is no nested exception, and the text stays as it is. With an outer
    // "A" and a nested "B" the result is "B (A)"; deeper levels are not followed.
    std::rethrow_if_nested(error);
  } catch (const std::exception& advice) {
    text = advice.what() + (" (" + text + ")");
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace
}  // namespace velarn

int main(int argc, char** argv) try {
  if (argc < 4) {
    std::cerr << "Usage: " << argv[0] << " <config_file> <data_path> <save_path>\n";
    return velarn::kFailure;
  }
  return velarn::Evaluate(argv[1], argv[2], argv[3]);
} catch (const std::exception& error) {
  std::cerr << "Error: " << velarn::Describe(error) << '\n';
  return velarn::kFailure;
}
