// PNG decoding alone, from a file held in memory to 8-bit RGB, wall-clock
// time: the pattern windows' decoder (which inflates on a second thread for
// pictures of 512x512 and more) against libspng and libpng (one thread),
// and the inflate engines on their own (the zlib stream of the pixel data,
// no unfiltering), which bound what any decoder over them can reach.
//   build/default/bench/png_decode_bench [benchmark flags] FILE.png...
// With --resave-paeth IN OUT it writes IN again through libpng with every
// row Paeth-filtered, as libpng's adaptive filtering chooses for most rows
// of a photograph, at libpng's default compression level.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>
#ifdef VEXTREL_BENCH_SPNG
#include <spng.h>
#endif
#ifdef VEXTREL_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef VEXTREL_BENCH_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "vextrel/patterns/image_decode.h"
#include "vextrel/patterns/png_decode.h"
#ifdef VEXTREL_BENCH_OWN_LIBDEFLATE
#include "tests/patterns/png_over_libdeflate.h"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error here, so the failure first shows
// when a benchmark such as libpng_rows refuses the bytes.
Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PNG stores its integers most significant byte first. Each byte is widened before its shift, so a
// top byte of 0x80 or more never shifts into a sign bit.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// What the inflate-only benchmarks need to know about a file. They gather it before their timed
// loop, so walking the chunks is not part of the measured time.
struct PngFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes zlib;           // the IDAT chunks' data, joined
  std::size_t raw = 0;  // bytes of filtered rows the stream inflates to
};

// Walks the chunks once to join the compressed data, then works out the inflated size from the
// header alone, without inflating anything. An 8-bit RGB picture of 1920x1080 without interlacing
// gives (1920 * 3 + 1) * 1080 = 6221880 bytes.
PngFacts facts_of(const Bytes& png) {
  PngFacts f;
  int depth = 8;
  int channels = 3;
  int interlace = 0;
  // The walk starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
  // data and a 4-byte CRC, so even an empty one takes 12 bytes.
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t n = be32(&png[pos]);
    const std::uint8_t* data = &png[pos + 8];
    if (std::memcmp(&png[pos + 4], "IHDR", 4) == 0) {
      f.width = be32(data);
      f.height = be32(data + 4);
      depth = data[8];
      static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
      // Indexed by the PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with
      // alpha. A palette picture stores one index per pixel, hence 1 and not 3.
      channels = data[9] <= 6 ? kChannels[data[9]] : 1;
      interlace = data[12];
    }
    // One zlib stream may be split over many IDAT chunks at arbitrary bytes, so the pieces only
    // inflate once joined in file order.
    if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0) f.zlib.insert(f.zlib.end(), data, data + n);
    // The 64-bit constant keeps the sum from wrapping for a length near the 32-bit maximum.
    pos += 12ULL + n;
  }
  // Bytes of h filtered rows: the pixel bits rounded up to whole bytes, plus one filter byte a
  // row. Ten pixels of 1-bit grey take (10 + 7) / 8 + 1 = 3 bytes. A width of 0 must give 0,
  // because an interlace pass without columns has no filter bytes either.
  const auto rows_of = [&](std::uint32_t w, std::uint32_t h) {
    return w == 0 ? 0 : ((std::size_t{w} * channels * depth + 7) / 8 + 1) * h;
  };
  if (!interlace) {
    f.raw = rows_of(f.width, f.height);
    return f;
  }
  // Adam7: seven passes, each its own rows with their own filter bytes.
  static constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                  {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                  {0, 1, 1, 2}};
  // Each entry is first column, first row, column step, row step.
  for (const auto& p : kPasses) {
    // How many of the positions start, start + step, ... lie below size. For a width of 10, the
    // first pass takes columns 0 and 8, (10 - 0 + 7) / 8 = 2, and the second only column 4, (10 -
    // 4 + 7) / 8 = 1. The comparison keeps the unsigned subtraction from wrapping when the picture
    // ends before the pass starts.
    const auto count = [](std::uint32_t size, std::uint32_t start, std::uint32_t step) {
      return size > start ? (size - start + step - 1) / step : 0;
    };
    f.raw += rows_of(count(f.width, p[0], p[2]), count(f.height, p[1], p[3]));
  }
  return f;
}

// The rate counts bytes of the PNG file, not of pixels or of the zlib stream, so that for one file
// the full decoders and the bare inflate engines are on the same scale.
void report(benchmark::State& state, const Bytes& png) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(png.size()));
}

void libpng_simplified(benchmark::State& state, const Bytes& png) {
  // Kept across iterations, so that only the first one pays for allocating the pixels.
  Bytes out;
  for (auto _ : state) {
    png_image image{};
    // libpng requires the structure zeroed and its version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
      state.SkipWithError("libpng refused the file");
      return;
    }
    image.format = PNG_FORMAT_RGB;
    out.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
      state.SkipWithError("libpng refused the file");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  report(state, png);
}

// libpng's row interface, with the transforms that give 8-bit RGB.
struct MemoryReader {
  const Bytes* png;
  std::size_t at;
};

// libpng's read callback: it must deliver exactly n bytes or not return. png_error does not
// return; it jumps to the setjmp in libpng_rows.
void read_from_memory(png_structp p, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
  if (r->at + n > r->png->size()) png_error(p, "cut short");
  std::memcpy(out, r->png->data() + r->at, n);
  r->at += n;
}

void libpng_rows(benchmark::State& state, const Bytes& png) {
  Bytes out;
  for (auto _ : state) {
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    MemoryReader reader{&png, 0};
    // libpng reports errors by jumping back here, so this has to be set before the first call that
    // reads. The branch frees both structures, since the jump skips the normal clean-up below.
    if (setjmp(png_jmpbuf(p))) {
      png_destroy_read_struct(&p, &info, nullptr);
      state.SkipWithError("libpng refused the file");
      return;
    }
    png_set_read_fn(p, &reader, &read_from_memory);
    png_read_info(p, info);
    // The transforms have to be requested after the header is read and before
    // png_read_update_info, which applies them to the row layout. Together they leave three bytes
    // a pixel, which the buffer size and the row offsets below rely on.
    png_set_expand(p);
    png_set_strip_16(p);
    png_set_strip_alpha(p);
    png_set_gray_to_rgb(p);
    const int passes = png_set_interlace_handling(p);
    png_read_update_info(p, info);
    const png_uint_32 w = png_get_image_width(p, info);
    const png_uint_32 h = png_get_image_height(p, info);
    out.resize(std::size_t{w} * h * 3);
    // One pass for a plain picture, seven for an interlaced one. Each pass goes over every row
    // again and adds its pixels to those already there, so the buffer must stay untouched between
    // passes.
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < h; ++y)
        png_read_row(p, out.data() + std::size_t{y} * w * 3, nullptr);
    }
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, png);
}

#ifdef VEXTREL_BENCH_SPNG
void spng_rgb8(benchmark::State& state, const Bytes& png) {
  Bytes out;
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    std::size_t size = 0;
    if (spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) != 0) {
      spng_ctx_free(ctx);
      state.SkipWithError("libspng refused the file");
      return;
    }
    out.resize(size);
    // The result is kept so that the context is freed once, before success and failure part ways.
    const int err = spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGB8, 0);
    spng_ctx_free(ctx);
    if (err != 0) {
      state.SkipWithError("libspng refused the file");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  report(state, png);
}
#endif

void zlib_inflate(benchmark::State& state, const Bytes& png) {
  const PngFacts f = facts_of(png);
  Bytes out(f.raw);
  for (auto _ : state) {
    // Both input and output: the room in the buffer going in, the bytes written coming out. It is
    // therefore set afresh in each iteration. A stream that inflates to more than f.raw bytes does
    // not fit and is refused.
    uLongf n = out.size();
    if (uncompress(out.data(), &n, f.zlib.data(), f.zlib.size()) != Z_OK) {
      state.SkipWithError("zlib refused the stream");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  report(state, png);
}

#ifdef VEXTREL_BENCH_LIBDEFLATE
void libdeflate_inflate(benchmark::State& state, const Bytes& png) {
  const PngFacts f = facts_of(png);
  Bytes out(f.raw);
  // One decompressor serves all iterations, so its allocation is not timed.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    std::size_t n = 0;
    if (libdeflate_zlib_decompress(d, f.zlib.data(), f.zlib.size(), out.data(), out.size(), &n) !=
        LIBDEFLATE_SUCCESS) {
      state.SkipWithError("libdeflate refused the stream");
      // Leaves the loop instead of returning, so that the decompressor is still freed.
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  report(state, png);
}
#endif

#ifdef VEXTREL_BENCH_ISAL
// Streaming, 256 KiB of output at a time into one reused buffer, as a
// decoder that unfilters rows as they come would take them.
void inflate_with_isal(benchmark::State& state, const Bytes& png) {
  // Not const like in the other inflate benchmarks, because next_in takes a pointer to non-const
  // bytes.
  PngFacts f = facts_of(png);
  Bytes out(256 * 1024);
  for (auto _ : state) {
    inflate_state s;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_ZLIB;
    s.next_in = f.zlib.data();
    s.avail_in = static_cast<std::uint32_t>(f.zlib.size());
    std::size_t total = 0;
    // Each round offers the whole buffer again and overwrites the last piece. The 6221880 bytes of
    // a 1920x1080 RGB picture need at least 24 rounds of 262144.
    while (s.block_state != ISAL_BLOCK_FINISH) {
      s.next_out = out.data();
      s.avail_out = static_cast<std::uint32_t>(out.size());
      const std::uint32_t in_before = s.avail_in;
      const auto state_before = s.block_state;
      // A round that takes no input, gives no output and leaves the block state alone means the
      // stream was cut short; without this test the loop would never end.
      if (isal_inflate(&s) != ISAL_DECOMP_OK ||
          (s.avail_out == out.size() && s.avail_in == in_before && s.block_state == state_before)) {
        state.SkipWithError("ISA-L refused the stream");
        return;
      }
      total += out.size() - s.avail_out;
    }
    // Nothing keeps the output, so its length is checked against the size worked out from the
    // header.
    if (total != f.raw) {
      state.SkipWithError("ISA-L gave another size");
      return;
    }
    benchmark::DoNotOptimize(total);
  }
  report(state, png);
}
#endif

// The result is made and destroyed inside each iteration, so its memory is part of the time,
// whereas the libpng and libspng benchmarks reuse one buffer. A refusal arrives as a string and
// becomes the skip message.
void vextrel_png(benchmark::State& state, const Bytes& png, patterns::PixelLayout layout) {
  for (auto _ : state) {
    auto decoded = patterns::decode_png_memory(png, layout);
    if (std::holds_alternative<std::string>(decoded)) {
      state.SkipWithError(std::get<std::string>(decoded).c_str());
      return;
    }
    benchmark::DoNotOptimize(std::get<patterns::DecodedImage>(decoded).pixels.data());
  }
  report(state, png);
}

#ifdef VEXTREL_BENCH_OWN_LIBDEFLATE
void vextrel_over_libdeflate(benchmark::State& state, const Bytes& png) {
  for (auto _ : state) {
    if (png_over_libdeflate::decode(png.data(), png.size(), false).pixels.empty()) {
      state.SkipWithError("refused");
      return;
    }
  }
  report(state, png);
}
#endif

// Returns the program's exit code, 0 or 1. The input is fully decoded before the output is opened,
// so a refused input does not overwrite an existing file. The copy is plain 8-bit RGB whatever the
// input's format.
int resave_paeth(const char* in, const char* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, in)) return 1;
  image.format = PNG_FORMAT_RGB;
  Bytes px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return 1;
  std::FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    std::fclose(f);
    return 1;
  }
  png_init_io(p, f);
  png_set_IHDR(p, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Naming a single filter turns off libpng's choice per row. It has to be set before the first
  // row is written.
  png_set_filter(p, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_write_info(p, info);
  for (png_uint_32 y = 0; y < image.height; ++y)
    png_write_row(p, px.data() + std::size_t{y} * image.width * 3);
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  // Buffered data may reach the disk only on closing, so a failure there counts as a failed write.
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library starts, so it never sees this option.
  if (argc == 4 && std::strcmp(argv[1], "--resave-paeth") == 0)
    return resave_paeth(argv[2], argv[3]);
  // Removes the flags it knows from argv and lowers argc, so what remains is taken as files.
  benchmark::Initialize(&argc, argv);
  static std::vector<Bytes> files;
  // The registered benchmarks hold references to the elements and run after this loop. Reserving
  // room for all of them keeps push_back from moving the vectors and leaving those references
  // dangling.
  files.reserve(static_cast<std::size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    files.push_back(read_all(argv[i]));
    const Bytes& png = files.back();
    const std::string name = std::filesystem::path(argv[i]).filename().string();
    // Registers one benchmark under a name such as photo.png/inflate_zlib, so a filter can pick
    // one file or one decoder. Real time matters here because work on a second thread would be
    // missing from the main thread's CPU time.
    const auto add = [&](const char* what, auto fn) {
      benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn, std::cref(png))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add("vextrel_rgb", [](benchmark::State& s, const Bytes& p) {
      vextrel_png(s, p, patterns::PixelLayout::kRgb);
    });
    add("vextrel_bgrx", [](benchmark::State& s, const Bytes& p) {
      vextrel_png(s, p, patterns::PixelLayout::kBgrx);
    });
#ifdef VEXTREL_BENCH_OWN_LIBDEFLATE
    add("vextrel_rgb_over_libdeflate", &vextrel_over_libdeflate);
#endif
    add("libpng_simplified", &libpng_simplified);
    add("libpng_rows", &libpng_rows);
#ifdef VEXTREL_BENCH_SPNG
    add("libspng", &spng_rgb8);
#endif
    add("inflate_zlib", &zlib_inflate);
#ifdef VEXTREL_BENCH_LIBDEFLATE
    add("inflate_libdeflate", &libdeflate_inflate);
#endif
#ifdef VEXTREL_BENCH_ISAL
    add("inflate_isal", &inflate_with_isal);
#endif
  }
  if (files.empty()) {
    std::cerr << "usage: png_decode_bench [benchmark flags] FILE.png...\n"
                 "       png_decode_bench --resave-paeth IN.png OUT.png\n";
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
