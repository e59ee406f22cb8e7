// Reply-frame parser throughput: a stream of reply frames with noise between
// them, fed in 256-byte reads as the worker reads the port.
#include <benchmark/benchmark.h>

#include <random>

#include "vextrel/dlpc/frame_protocol.h"

namespace {

std::vector<std::uint8_t> make_stream() {
  const std::vector<std::vector<std::uint8_t>> frames = {
      {0xB5, 0xF0, 0x02, 0x6F, 0x6B, 0xCC},
      {0xB5, 0xF0, 0x08, 0x6F, 0x6B, 0x54, 0x4C, 0x3A, 0x32, 0x34, 0x36, 0x48},
      {0xB5, 0xFD, 0x06, 0x65, 0x72, 0x72, 0x3A, 0x4F, 0x4C, 0x21}};
  // A fixed seed gives the same stream in every run, so results can be compared.
  std::mt19937 rng(3);
  std::vector<std::uint8_t> stream;
  // Checked before each frame, so the stream ends at 1 MiB or up to 14 bytes past it: a 12-byte
  // frame and 3 noise bytes may follow 1048575.
  while (stream.size() < (1U << 20)) {
    const auto& f = frames[rng() % frames.size()];
    stream.insert(stream.end(), f.begin(), f.end());
    // Zero to three noise bytes of any value, 0xB5 included, which also opens each frame.
    for (unsigned n = rng() % 4; n > 0; --n)
      stream.push_back(static_cast<std::uint8_t>(rng()));
  }
  return stream;
}

void BM_FrameParserThroughput(benchmark::State& state) {
  const auto stream = make_stream();
  std::size_t frames = 0;
  for (auto _ : state) {
    // A new parser for each pass, so no partial frame is carried over from the stream's end.
    dlpc::FrameParser p;
    for (std::size_t pos = 0; pos < stream.size(); pos += 256) {
      frames +=
          p.feed(std::span(stream).subspan(pos, std::min<std::size_t>(256, stream.size() - pos)))
              .size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_FrameParserThroughput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
