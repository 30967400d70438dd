// The baseline the reading benchmarks measure themselves against: memchr over the same
// bytes, about as fast as anything can pass over them.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rh::bench {

// MB/s in the report: `bytes` read in every iteration.
inline void set_bytes_read(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// A benchmark of its own that finds every `c` in `in` with memchr; rows beside it compare
// their MB/s with its.
inline void memchr_scan(benchmark::State& state, std::string_view in, char c) {
  for (auto _ : state) {
    std::size_t count = 0;
    const char* p = in.data();
    const char* end = in.data() + in.size();
    while ((p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)))) !=
           nullptr) {
      ++count;
      ++p;
    }
    benchmark::DoNotOptimize(count);
  }
  set_bytes_read(state, in.size());
}

// The baseline inside a benchmark's own iterations, for rows that report it beside their own
// figure from the same run: each iteration runs one memchr over the bytes for a byte they
// lack, then the reader, each timed on its own. The iteration time is the reader's alone
// (the benchmark uses manual time).
class MemchrBaseline {
 public:
  explicit MemchrBaseline(std::string_view bytes) : bytes_(bytes) {}

  // One iteration: the memchr pass, then `read()`.
  template <typename Read>
  void iterate(benchmark::State& state, Read&& read) {
    const auto t0 = Clock::now();
    const void* hit = std::memchr(bytes_.data(), 0x01, bytes_.size());
    benchmark::DoNotOptimize(hit);
    const auto t1 = Clock::now();
    read();
    const auto t2 = Clock::now();
    scan_ += seconds(t1 - t0);
    ours_ += seconds(t2 - t1);
    state.SetIterationTime(seconds(t2 - t1));
  }

  // After the iterations: the reader's MB/s, memchr's, and the first as a percentage of the
  // second.
  void report(benchmark::State& state) const {
    const double mb =
        static_cast<double>(bytes_.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["MB/s"] = mb / ours_;
    state.counters["memchr_MB/s"] = mb / scan_;
    state.counters["vs_memchr_%"] = 100.0 * scan_ / ours_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  std::string_view bytes_;
  double ours_ = 0;
  double scan_ = 0;
};

}  // namespace rh::bench
