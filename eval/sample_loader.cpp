/*
 * Loads a folder of samples, where each JSON file names the point file to read. LoadData walks the
 * sorted list, redraws its bar for each file and remembers whether anything went wrong. It goes on
 * after an unreadable file but stops at malformed JSON, keeping the samples appended so far.
 */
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

// Raises std::ios::failure for a file that does not open, or that opens and cannot be read.
std::string ReadPointsPath(const fs::path& sample_path) {
  std::ifstream file;
  // Has to precede the opening, so that a failure there throws.
  file.exceptions(std::ios::failbit);
  file.open(sample_path, std::ios::binary);
  nlohmann::json value;
  file >> value;
  return value.at("points_path").get<std::string>();
}

bool LoadPoints(const std::string& path, PointCloud& points) {
  std::ifstream file(path, std::ios::binary);
  const std::optional<std::string> problem = pcd_read_stream(file, points);
  // To the reader, a failed read looks like the end of the file.
  if (!file.is_open() || file.bad()) {
    std::cerr << "[PCD Loader] Couldn't open file ! " << path << '\n';
    // Drops points that were read before the error.
    points = PointCloud();
    return false;
  }
  if (problem) std::cerr << "[PCD Loader] " << *problem << ": " << path << '\n';
  return !problem;
}

}  // namespace

std::vector<fs::path> ListSampleFiles(const std::string& dir) {
  std::vector<fs::path> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") paths.push_back(entry.path());
  }
  // A directory is listed in no particular order; sorting makes runs repeatable and lets a limit
  // pick the same files.
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool LoadData(const std::string& dir, std::vector<Sample>& samples, int max_num) {
  const std::vector<fs::path> paths = ListSampleFiles(dir);
  show_console_cursor(false);
  ProgressBar bar("Load data");
  bool complete = true;
  int visited = 0;
  for (const fs::path& path : paths) {
    Sample sample{{}, {}, path.stem()};
    bar.set_postfix_text("Load data: " + sample.name);
    // Counts skipped files too, both for the bar and for the limit below.
    bar.set_progress(Percent(++visited, paths.size()));

    try {
      // A sample with unusable points is still appended, so it keeps its place in the results.
      if (!LoadPoints(ReadPointsPath(path), sample.points)) complete = false;
    } catch (const std::ios::failure&) {
      std::cerr << "Failed to open " << path << '\n';
      complete = false;
      continue;
    } catch (const nlohmann::json::exception& error) {
      std::cerr << "JSON parse error: " << error.what() << '\n';
      return false;
    }
    samples.push_back(std::move(sample));
    if (max_num > 0 && visited >= max_num) break;
  }
  bar.mark_as_completed();
  return complete;
}

}  // namespace velarn
