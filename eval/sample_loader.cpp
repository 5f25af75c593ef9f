#include "sample_loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "progress_bar.h"

namespace velarn {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ListSampleFiles(const std::string& dir) {
  std::vector<fs::path> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A stream would open a directory too, and fail only when it is read.
std::ifstream OpenFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored) ? std::ifstream() : std::ifstream(path, std::ios::binary);
}

std::optional<std::string> ReadPointsPath(std::istream& sample_file) {
  try {
    nlohmann::json value;
    sample_file >> value;
    return value.at("points_path").get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    std::cerr << "JSON parse error: " << error.what() << '\n';
    return std::nullopt;
  }
}

bool LoadPoints(const std::string& path, PointCloud& points) {
  std::ifstream file = OpenFile(path);
  if (!file.is_open()) {
    std::cerr << "[PCD Loader] Couldn't open file ! " << path;
    return false;
  }
  const std::optional<std::string> problem = pcd_read_stream(file, points);
  if (problem) std::cerr << "[PCD Loader] " << *problem << ": " << path << '\n';
  return !problem;
}

}  // namespace

bool LoadData(const std::string& dir, std::vector<Sample>& samples, int max_num) {
  const std::vector<fs::path> paths = ListSampleFiles(dir);
  show_console_cursor(false);
  ProgressBar bar("Load data");
  bool complete = true;
  int visited = 0;
  for (const fs::path& path : paths) {
    Sample sample{{}, {}, path.stem()};
    bar.set_postfix_text("Load data: " + sample.name);
    bar.set_progress(Percent(++visited, paths.size()));

    std::ifstream file = OpenFile(path);
    if (!file.is_open()) {
      std::cerr << "Failed to open " << path << '\n';
      complete = false;
      continue;
    }
    const std::optional<std::string> points_path = ReadPointsPath(file);
    if (!points_path) return false;
    if (!LoadPoints(*points_path, sample.points)) complete = false;
    samples.push_back(std::move(sample));
    if (max_num > 0 && visited >= max_num) break;
  }
  bar.mark_as_completed();
  return complete;
}

}  // namespace velarn
