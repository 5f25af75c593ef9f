#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace velarn::bench {

/// Runs the two in turns, so that a noisy machine slows both alike. Reports the median time of each
/// and their ratio; the benchmark's own time column is the sum of both.
template <typename Baseline, typename Candidate>
void Compare(benchmark::State& state, Baseline baseline, Candidate candidate) {
  const auto time = [](auto& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  const auto median = [](std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  std::vector<double> baseline_ms;
  std::vector<double> candidate_ms;
  while (state.KeepRunning()) {
    baseline_ms.push_back(time(baseline));
    candidate_ms.push_back(time(candidate));
  }
  state.counters["baseline_ms"] = median(baseline_ms);
  state.counters["velarn_ms"] = median(candidate_ms);
  state.counters["speedup"] = median(baseline_ms) / median(candidate_ms);
}

}  // namespace velarn::bench
