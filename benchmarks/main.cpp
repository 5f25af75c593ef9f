#include <benchmark/benchmark.h>

#include "compare.h"
#include "plain/geometry.h"
#include "support/network_rows.h"

namespace velarn::bench {
namespace {

void Decoding(benchmark::State& state) {
  const auto num_rows = static_cast<int>(state.range(0));
  const std::vector<float> rows = test::NetworkRows(num_rows, 1);
  const DecodeParams params = test::StreetDecodeParams();
  std::vector<base::BoundingBox> objects;
  Compare(
      state, [&] { plain::DecodeBoxes(rows.data(), num_rows, kNumBoxColumns, params, objects); },
      [&] { DecodeBoxes(rows.data(), num_rows, kNumBoxColumns, params, objects); });
}
BENCHMARK(Decoding)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velarn::bench

BENCHMARK_MAIN();
