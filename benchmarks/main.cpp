/*
 * Times input preparation and box decoding against their plain counterparts, and input preparation
 * with the thread pool flag on against off. Decoding registers itself statically, while main
 * registers the generated scene and each scan named on the command line for two algorithms. A
 * registered function builds both contenders first and then hands them to Compare, so their
 * construction is not timed.
 */
#include <benchmark/benchmark.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "compare.h"
#include "plain/geometry.h"
#include "plain/network.h"
#include "street_scene.h"
#include "support/configs.h"
#include "support/network_rows.h"
#include "velarn/velarn_detector.h"

namespace velarn::bench {
namespace {

using Json = nlohmann::json;

struct SilentLogger : VelarnLogger {
  void Log(int /*level*/, std::string_view /*message*/) override {}
};

// Goes through the exported call, and returns when the inputs are ready: it refuses every scan for
// having too few voxels, which is the step right after.
class InputStage {
 public:
  InputStage(const std::string& algorithm, bool use_pool) {
    Json config = test::ExampleConfig(algorithm);
    // Pillars() depends on this as well, because it parses the count out of the refusal.
    test::SectionOf(config)["params"]["min_voxel_num"] = INT_MAX;
    test::LayerOf(config)["flag_multi_thread"] = use_pool;
    const test::TempDir dir;
    test::FitTensors(config);
    test::WriteEngine(dir, config);
    if (!detector.Init(dir.Write("config.json", config.dump()), logger, "json")) {
      throw std::runtime_error("Init failed");
    }
  }

  // Keeps the status for Pillars(), which therefore needs at least one earlier call: with an empty
  // message its substr would throw.
  void Run(const Eigen::MatrixXf& points) { detector.ProcessingEigenCol(points, &status); }

  // The refusal begins with the count.
  int Pillars() const { return std::stoi(status.message.substr(status.message.find("num:") + 4)); }

 private:
  inline static const auto logger = std::make_shared<SilentLogger>();
  VelarnDetector detector;
  ProcessStatus status;
};

void Inputs(benchmark::State& state, const std::string& algorithm, const Eigen::MatrixXf& points) {
  plain::Network plain_form(test::ExampleConfig(algorithm));
  InputStage stage(algorithm, /*use_pool=*/false);
  Compare(
      state, [&] { plain_form.Prepare(points); }, [&] { stage.Run(points); });
  // Only after Compare, when a run has filled the status that Pillars() reads.
  state.SetLabel(std::to_string(points.rows()) + " points, " + std::to_string(stage.Pillars()) +
                 " pillars");
}

void Pool(benchmark::State& state, const std::string& algorithm, const Eigen::MatrixXf& points) {
  InputStage without(algorithm, /*use_pool=*/false);
  InputStage with(algorithm, /*use_pool=*/true);
  // Here the counter baseline_ms is the time without the pool and velarn_ms the time with it, so a
  // speedup above 1 speaks for the pool.
  Compare(
      state, [&] { without.Run(points); }, [&] { with.Run(points); });
}

void Decoding(benchmark::State& state) {
  const auto num_rows = static_cast<int>(state.range(0));
  const std::vector<float> rows = test::NetworkRows(num_rows, 1);
  const DecodeParams params = test::StreetDecodeParams();
  std::vector<base::BoundingBox> objects;
  Compare(
      state, [&] { plain::DecodeBoxes(rows.data(), num_rows, kNumBoxColumns, params, objects); },
      [&] { DecodeBoxes(rows.data(), num_rows, kNumBoxColumns, params, objects); });
}

Eigen::MatrixXf ReadScan(const std::filesystem::path& path) {
  // The file has no header, so its size gives the count: 64 bytes make 4 points. With one point
  // per column, the matrix has the same memory order as the file.
  Eigen::Matrix4Xf points(4, std::filesystem::file_size(path) / sizeof(Eigen::Vector4f));
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(points.data()), points.size() * sizeof(float));
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return points.transpose();
}

void RegisterScan(const std::string& scan, const Eigen::MatrixXf& points) {
  for (const std::string algorithm : {"dsvt", "flatformer"}) {
    const std::string name = algorithm + "/" + scan;
    // The library keeps its own copy of the points, which matters because the benchmarks run after
    // the caller's matrix is gone.
    benchmark::RegisterBenchmark(("Inputs/" + name).c_str(), Inputs, algorithm, points)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Pool/" + name).c_str(), Pool, algorithm, points)
        ->Unit(benchmark::kMillisecond);
  }
}

BENCHMARK(Decoding)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velarn::bench

int main(int argc, char** argv) try {
  using namespace velarn;
  // Takes the library's own flags out of argv, so that the loop below sees only scan paths.
  benchmark::Initialize(&argc, argv);
  bench::RegisterScan("generated", example::MakeStreetScene(1).points);
  for (int i = 1; i < argc; ++i) {
    bench::RegisterScan(std::filesystem::path(argv[i]).stem(), bench::ReadScan(argv[i]));
  }
  // The result is the number of benchmarks that ran, so a filter that matches none ends in exit
  // code 1.
  return benchmark::RunSpecifiedBenchmarks() > 0 ? 0 : 1;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
