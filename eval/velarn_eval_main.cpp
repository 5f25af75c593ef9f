#include <velarn/velarn_detector.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "progress_bar.h"
#include "sample_loader.h"
#include "velarn_eval_json.h"

namespace velarn {
namespace {

constexpr int kFailure = -1;

bool CheckSavePath(const std::string& save_path, const std::string& data_path) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(save_path, ignored)) {
    std::cerr << "save_path is not a directory: " << save_path << '\n';
    return false;
  }
  if (std::filesystem::equivalent(save_path, data_path, ignored)) {
    std::cerr << "save_path must differ from data_path, or the results replace the samples: "
              << save_path << '\n';
    return false;
  }
  return true;
}

void Detect(VelarnDetector& detector, std::vector<Sample>& samples) {
  show_console_cursor(false);
  ProgressBar bar("Inference");
  for (std::size_t i = 0; i < samples.size(); ++i) {
    bar.set_progress(Percent(i, samples.size()));
    const Eigen::MatrixXf points = samples[i].points;
    detector.ProcessingEigenCol(points, samples[i].objects, nullptr);
  }
  bar.mark_as_completed();
}

bool SaveResults(const std::vector<Sample>& samples, const std::string& save_path) {
  ProgressBar bar("Saving result");
  bool complete = true;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    bar.set_progress(Percent(i, samples.size()));
    nlohmann::json result;
    json::ObjectsToJson(samples[i].objects, result);
    const std::string path = save_path + "/" + samples[i].name + ".json";
    if (!json::JsonToFile(result, path)) {
      std::cerr << "Failed to write " << path << '\n';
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

  const CursorGuard cursor_guard;
  std::vector<Sample> samples;
  const bool loaded = LoadData(data_path, samples, /*max_num=*/-1);
  Detect(detector, samples);
  const bool saved = SaveResults(samples, save_path);
  return loaded && saved ? 0 : kFailure;
}

// On one line, beginning with the nested exception that tells what to fix, if there is one.
std::string Describe(const std::exception& error) {
  std::string text = error.what();
  try {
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
