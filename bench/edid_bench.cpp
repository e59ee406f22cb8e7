// Time per EDID of the decoders, over every file of the real-monitor corpus.
//   build/default/bench/edid_bench [corpus dir]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "vextrel/edid/edid_parse.h"

namespace {

namespace fs = std::filesystem;
using Edid = std::vector<std::uint8_t>;

// One shared list: main fills it through load() before the benchmarks run, and they only read it.
// A function-local static is built on the first call.
std::vector<Edid>& corpus() {
  static std::vector<Edid> edids;
  return edids;
}

void load(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  }
  // directory_iterator gives no fixed order, so sorting by path keeps the decoding order the same
  // from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A file that can't be opened still adds an entry, an empty
    // one, and counts as an EDID.
    corpus().emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
}

// Runs `fn` once per corpus EDID per iteration and reports time per EDID.
template <typename Fn>
void per_edid(benchmark::State& state, Fn fn) {
  for (auto _ : state) {
    for (const Edid& e : corpus())
      fn(e);
  }
  const auto n = static_cast<std::int64_t>(corpus().size());
  state.SetItemsProcessed(state.iterations() * n);
  // kIsRate divides the count by the measured time and kInvert flips it into seconds per EDID: 100
  // iterations over 50 EDIDs in 0.5 s are 10000 per second, so 0.0001 s, or 100 us, each.
  state.counters["us_per_edid"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_parse_edid(benchmark::State& state) {
  per_edid(state, [](const Edid& e) { benchmark::DoNotOptimize(edid::parse_edid(e)); });
}

void BM_edid_info_lines(benchmark::State& state) {
  // Parsed ahead of the timed loop, so that only the making of the lines is measured; per_edid
  // would hand over raw bytes instead.
  std::vector<edid::EdidSummary> parsed;
  for (const Edid& e : corpus())
    parsed.push_back(edid::parse_edid(e));
  for (auto _ : state) {
    for (const auto& s : parsed)
      benchmark::DoNotOptimize(edid::edid_info_lines(s));
  }
  const auto n = static_cast<std::int64_t>(parsed.size());
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["us_per_edid"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_edid_field_rows(benchmark::State& state) {
  per_edid(state, [](const Edid& e) { benchmark::DoNotOptimize(edid::edid_field_rows(e)); });
}

void BM_edid_field_text(benchmark::State& state) {
  per_edid(state, [](const Edid& e) { benchmark::DoNotOptimize(edid::edid_field_text(e)); });
}

// The unit applies to one iteration, which is a pass over the whole corpus; us_per_edid gives the
// share of one EDID.
BENCHMARK(BM_parse_edid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edid_info_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edid_field_rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edid_field_text)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv first, so that argv[1] can be read as the corpus
  // directory.
  benchmark::Initialize(&argc, argv);
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(VEXTREL_EDID_CORPUS);
  if (!fs::is_directory(dir)) {
    std::cerr << "no EDID corpus at " << dir << '\n';
    return 1;
  }
  load(dir);
  std::cout << corpus().size() << " EDIDs from " << dir << '\n';
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
