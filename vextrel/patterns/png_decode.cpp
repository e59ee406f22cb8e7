#include "vextrel/patterns/png_decode.h"

#include "vextrel/patterns/pixel_memory.h"

#if defined(VEXTREL_PNG_ISAL)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#elif defined(VEXTREL_PNG_LIBDEFLATE)
#include <libdeflate.h>
#else
#error "the PNG decoder needs ISA-L or libdeflate"
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace patterns {

namespace {

constexpr const char* kDamaged = "PNG 图片数据损坏";

// Bytes of pixel data past the last row that are shown all the same: some
// encoders leave a few, which libpng shows too. A stream that goes on for
// long after the picture (a cheap way to keep a decoder busy) is refused.
constexpr std::size_t kMaxLeftOver = 1024 * 1024;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

std::uint32_t chunk_crc(const std::uint8_t* p, std::size_t n) {
#if defined(VEXTREL_PNG_ISAL)
  return crc32_gzip_refl(0, p, n);
#else
  return libdeflate_crc32(0, p, n);
#endif
}

// What IHDR says, checked against the combinations PNG allows.
struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  int colour = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;

  int channels() const {
    static constexpr std::array<int, 7> kChannels = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[static_cast<std::size_t>(colour)];
  }
  // Bytes of one filtered row of `w` pixels, its filter byte not counted.
  std::size_t row_bytes(std::uint32_t w) const {
    return (std::size_t{w} * static_cast<std::size_t>(channels() * depth) + 7) / 8;
  }
  // The distance of a byte from the same byte of the pixel to its left, as
  // the filters take it (1 below 8 bits a pixel).
  int filter_step() const { return std::max(1, channels() * depth / 8); }
};

std::optional<Header> read_ihdr(const std::uint8_t* d) {
  Header h;
  h.width = be32(d);
  h.height = be32(d + 4);
  h.depth = d[8];
  h.colour = d[9];
  const bool depth_ok = [&] {
    switch (h.colour) {
      case 0:
        return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
      case 3:
        return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
      case 2:
      case 4:
      case 6:
        return h.depth == 8 || h.depth == 16;
      default:
        return false;
    }
  }();
  constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;
  if (!depth_ok || h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide ||
      d[10] != 0 || d[11] != 0 || d[12] > 1) {
    return std::nullopt;
  }
  h.interlaced = d[12] == 1;
  return h;
}

// The chunks that make the picture, every chunk's CRC checked.
struct Chunks {
  Header header;
  std::vector<ImageBytes> idat;  // in order, consecutive in the file
  ImageBytes palette;            // PLTE, 3 bytes an entry
};

std::optional<Chunks> read_chunks(ImageBytes png) {
  Chunks c;
  bool have_header = false;
  bool idat_ended = false;  // another chunk came after the pixel data
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return std::nullopt;
  for (std::size_t pos = 8;;) {
    if (png.size() - pos < 12) return std::nullopt;  // no IEND
    const std::uint32_t n = be32(&png[pos]);
    if (n > 0x7FFFFFFF || png.size() - pos - 12 < n) return std::nullopt;
    const std::uint8_t* type = &png[pos + 4];
    const std::uint8_t* data = type + 4;
    if (chunk_crc(type, n + 4) != be32(data + n)) return std::nullopt;
    // A chunk's type is four ASCII letters; anything else is damage, as
    // libpng has it.
    if (!std::all_of(type, type + 4,
                     [](std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; })) {
      return std::nullopt;
    }
    pos += 12 + std::size_t{n};
    const auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (!have_header) {
      if (!is("IHDR") || n != 13) return std::nullopt;
      auto header = read_ihdr(data);
      if (!header) return std::nullopt;
      c.header = *header;
      have_header = true;
    } else if (is("IDAT")) {
      if (idat_ended) return std::nullopt;
      if (c.header.colour == 3 && c.palette.empty()) return std::nullopt;
      c.idat.push_back({data, n});
    } else if (is("IEND")) {
      if (c.idat.empty()) return std::nullopt;
      return c;
    } else {
      if (!c.idat.empty()) idat_ended = true;
      if (is("PLTE")) {
        if (!c.palette.empty() || !c.idat.empty() || n == 0 || n % 3 != 0 || n > 768 ||
            c.header.colour == 0 || c.header.colour == 4) {
          return std::nullopt;
        }
        c.palette = {data, n};
      } else if ((type[0] & 0x20) == 0) {
        return std::nullopt;  // a critical chunk this decoder does not know
      }
      // Ancillary chunks (tRNS, gAMA, text, ...) change nothing shown.
    }
  }
}

// The pixel data's zlib stream, inflated in order a row at a time, so that
// only two rows are held besides the image.
#if defined(VEXTREL_PNG_ISAL)
class PixelStream {
 public:
  explicit PixelStream(const std::vector<ImageBytes>& idat) : idat_(idat) {
    if (!state_) return;
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_ZLIB;  // checks the header and the Adler-32 at the end
  }

  // Exactly `n` more bytes of the stream into `out`; false when the stream
  // is damaged or ends first.
  bool read(std::uint8_t* out, std::size_t n) {
    inflate_state& s = *state_;
    s.next_out = out;
    s.avail_out = static_cast<std::uint32_t>(n);
    while (s.avail_out > 0) {
      if (s.block_state == ISAL_BLOCK_FINISH || !step()) return false;
    }
    return true;
  }

  // Inflates what follows the rows (nothing, in a sound file) up to the end
  // of the stream, whose checksum ISA-L then checks; false when damaged.
  // Some encoders leave a few bytes over, which libpng shows too; a stream
  // that goes on for long after the picture is refused rather than
  // inflated to its end.
  bool finish() {
    inflate_state& s = *state_;
    std::array<std::uint8_t, 4096> rest{};
    std::size_t left_over = 0;
    while (s.block_state != ISAL_BLOCK_FINISH) {
      s.next_out = rest.data();
      s.avail_out = rest.size();
      if (!step()) return false;
      left_over += rest.size() - s.avail_out;
      if (left_over > kMaxLeftOver) return false;
    }
    return true;
  }

  // The state holds ISA-L's window and tables, some 40 KB: on the heap.
  bool ready() const { return state_ != nullptr; }

 private:
  // One call of the inflater, given the next IDAT's bytes when it has read
  // all before; false when the stream is damaged or stops short. ISA-L may
  // still hold output after the last input, so running out of chunks alone
  // is no failure: making no progress is.
  bool step() {
    inflate_state& s = *state_;
    const bool fed = s.avail_in == 0 && next_ < idat_.size();
    if (fed) {
      const ImageBytes chunk = idat_[next_++];
      s.next_in = const_cast<std::uint8_t*>(chunk.data());  // ISA-L only reads it
      s.avail_in = static_cast<std::uint32_t>(chunk.size());
    }
    const std::uint32_t out_before = s.avail_out;
    const std::uint32_t in_before = s.avail_in;
    const auto state_before = s.block_state;
    if (isal_inflate(&s) != ISAL_DECOMP_OK) return false;
    return fed || s.avail_out != out_before || s.avail_in != in_before ||
           s.block_state != state_before;
  }

  const std::vector<ImageBytes>& idat_;
  std::size_t next_ = 0;
  std::unique_ptr<inflate_state> state_{new (std::nothrow) inflate_state()};
};
#else
// libdeflate inflates only whole buffers: the rows are inflated at once
// into a buffer of their own, then handed out.
class PixelStream {
 public:
  PixelStream(const std::vector<ImageBytes>& idat, std::size_t total) {
    if (!decompressor_) return;
    ImageBytes in = idat.front();
    if (idat.size() > 1) {
      std::size_t n = 0;
      for (const ImageBytes& chunk : idat)
        n += chunk.size();
      if (!reserve_untouched(joined_, n)) return;
      for (const ImageBytes& chunk : idat)
        joined_.insert(joined_.end(), chunk.begin(), chunk.end());
      in = joined_;
    }
    // Room for the bytes past the last row that the streaming inflate
    // lets through, so that both builds show the same files.
    rows_.reset(new (std::nothrow) std::uint8_t[total + kMaxLeftOver]);
    if (!rows_) return;
    advise_huge_pages(rows_.get(), total);
    std::size_t got = 0;
    ok_ = libdeflate_zlib_decompress(decompressor_.get(), in.data(), in.size(), rows_.get(),
                                     total + kMaxLeftOver, &got) == LIBDEFLATE_SUCCESS &&
          got >= total;
    ready_ = true;
  }

  bool read(std::uint8_t* out, std::size_t n) {
    std::memcpy(out, rows_.get() + at_, n);
    at_ += n;
    return true;
  }
  bool finish() const { return true; }
  bool ready() const { return ready_; }
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor_{
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor};
  std::vector<std::uint8_t> joined_;
  std::unique_ptr<std::uint8_t[]> rows_;
  std::size_t at_ = 0;
  bool ready_ = false;
  bool ok_ = false;
};
#endif

// Without branches: in a photograph which of a, b, c wins changes from
// byte to byte past any prediction, and a mispredicted branch costs more
// than the whole choice.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int b_or_c = c ^ ((b ^ c) & -static_cast<int>(pb <= pc));
  return static_cast<std::uint8_t>(b_or_c ^
                                   ((a ^ b_or_c) & -static_cast<int>(pa <= pb && pa <= pc)));
}

// Any step, byte by byte: the grey and low-depth rows, and where SSE2 is
// missing.
void unfilter_bytes(int filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                    std::size_t step) {
  switch (filter) {
    case 1:
      for (std::size_t i = step; i < n; ++i)
        cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - step]);
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i)
        cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < step && i < n; ++i)
        cur[i] = static_cast<std::uint8_t>(cur[i] + (prev[i] >> 1));
      for (std::size_t i = step; i < n; ++i)
        cur[i] = static_cast<std::uint8_t>(cur[i] + ((cur[i - step] + prev[i]) >> 1));
      break;
    case 4:
      for (std::size_t i = 0; i < step && i < n; ++i)
        cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
      for (std::size_t i = step; i < n; ++i)
        cur[i] = static_cast<std::uint8_t>(cur[i] + paeth(cur[i - step], prev[i], prev[i - step]));
      break;
    default:
      break;
  }
}

#if defined(__SSE2__)
// One pixel of `Step` bytes (3, 4, 6 or 8) in the low 16-bit lanes of an
// SSE2 register. The loads read up to a pixel's room, the stores write
// exactly the pixel: row buffers have 8 bytes to spare past their end.
template <std::size_t Step>
__m128i load_pixel(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, Step <= 4 ? 4 : 8);
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), _mm_setzero_si128());
}

template <std::size_t Step>
void store_pixel(std::uint8_t* p, __m128i v) {
  const auto packed =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(v, _mm_setzero_si128())));
  std::memcpy(p, &packed, Step);
}

// Sub, Average and Paeth depend on the pixel to the left, so they go a pixel
// at a time, all its bytes at once; Up goes byte by byte, which compilers
// vectorise. A pixel's time is the chain of steps that wait for the pixel to
// its left, so everything that does not is done beside that chain: the lanes
// hold bytes with a zero high byte, so 8-bit adds wrap as PNG's sums do and
// leave the high byte zero without a mask.
template <std::size_t Step>
void unfilter_pixels(int filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t n) {
  if (filter == 2 || filter == 0) {
    unfilter_bytes(filter, cur, prev, n, Step);
    return;
  }
  __m128i a = _mm_setzero_si128();  // left, already unfiltered
  __m128i c = _mm_setzero_si128();  // above left
  for (std::size_t i = 0; i < n; i += Step) {
    const __m128i x = load_pixel<Step>(cur + i);
    const __m128i b = load_pixel<Step>(prev + i);
    __m128i out;
    if (filter == 1) {
      out = _mm_add_epi8(x, a);
    } else if (filter == 3) {
      out = _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
    } else {
      // Paeth: the one of a, b, c nearest to p = a + b - c, ties to a then b.
      // |p - a| = |b - c| does not wait for a; |p - b| = |a - c| and
      // |p - c| = |(a - c) + (b - c)| are each a maximum of two sums that
      // start together. x + b and x + c are ready before a is, so the last
      // steps pick among sums rather than add after picking.
      const __m128i bc = _mm_sub_epi16(b, c);
      const __m128i cb = _mm_sub_epi16(c, b);
      const __m128i pa = _mm_max_epi16(bc, cb);
      const __m128i ac = _mm_sub_epi16(a, c);
      const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(c, a));
      const __m128i pc = _mm_max_epi16(_mm_add_epi16(ac, bc), _mm_sub_epi16(cb, ac));
      const __m128i not_a = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
      const __m128i c_over_b = _mm_cmpgt_epi16(pb, pc);
      const __m128i xb = _mm_add_epi8(x, b);
      const __m128i xc = _mm_add_epi8(x, c);
      const __m128i x_bc =
          _mm_or_si128(_mm_and_si128(c_over_b, xc), _mm_andnot_si128(c_over_b, xb));
      const __m128i xa = _mm_add_epi8(x, a);
      out = _mm_or_si128(_mm_and_si128(not_a, x_bc), _mm_andnot_si128(not_a, xa));
    }
    store_pixel<Step>(cur + i, out);
    a = out;
    c = b;
  }
}
#endif

// Undoes the row's filter in place; `prev` is the row above, unfiltered
// (zeros above the first). False for a filter type PNG does not have.
bool unfilter(int filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, int step) {
  if (filter > 4) return false;
  if (filter == 0) return true;
#if defined(__SSE2__)
  switch (step) {
    case 3:
      unfilter_pixels<3>(filter, cur, prev, n);
      return true;
    case 4:
      unfilter_pixels<4>(filter, cur, prev, n);
      return true;
    case 6:
      unfilter_pixels<6>(filter, cur, prev, n);
      return true;
    case 8:
      unfilter_pixels<8>(filter, cur, prev, n);
      return true;
    default:
      break;
  }
#endif
  unfilter_bytes(filter, cur, prev, n, static_cast<std::size_t>(step));
  return true;
}

// A pixel as the screen's 32-bit word: blue in the low byte, then green,
// red and 0xFF; stored as it is, it is the screen's layout on the
// little-endian machines we build for.
using Colour = std::uint32_t;
static_assert(std::endian::native == std::endian::little, "Colour is stored as B, G, R, X bytes");

Colour colour_of(unsigned r, unsigned g, unsigned b) {
  return 0xFF000000U | (r << 16) | (g << 8) | b;
}

// The colours of a grey or palette image, by sample value.
std::array<Colour, 256> colour_table(const Header& h, ImageBytes palette) {
  std::array<Colour, 256> table{};
  table.fill(colour_of(0, 0, 0));  // an index past the palette shows black
  if (h.colour == 3) {
    for (std::size_t i = 0; i * 3 < palette.size(); ++i)
      table[i] = colour_of(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
  } else {
    const unsigned levels = (1U << std::min(h.depth, 8)) - 1;
    for (unsigned v = 0; v <= levels; ++v) {
      const unsigned g = v * 255 / levels;
      table[v] = colour_of(g, g, g);
    }
  }
  return table;
}

// Writes `width` pixels whose colours `get(x)` gives, in `layout`, to
// `out`, `stride` pixels apart.
template <typename Get>
void store_pixels(std::uint8_t* out, std::uint32_t width, std::size_t stride, PixelLayout layout,
                  const Get& get) {
  if (layout == PixelLayout::kBgrx) {
    for (std::uint32_t x = 0; x < width; ++x, out += 4 * stride) {
      const Colour c = get(x);
      std::memcpy(out, &c, 4);
    }
    return;
  }
  for (std::uint32_t x = 0; x < width; ++x, out += 3 * stride) {
    const Colour c = get(x);
    out[0] = static_cast<std::uint8_t>(c >> 16);
    out[1] = static_cast<std::uint8_t>(c >> 8);
    out[2] = static_cast<std::uint8_t>(c);
  }
}

// One unfiltered row of `width` pixels to `out` (pixels `stride` apart).
void convert_row(const Header& h, const std::array<Colour, 256>& table, const std::uint8_t* row,
                 std::uint32_t width, std::uint8_t* out, std::size_t stride, PixelLayout layout) {
  if (h.colour == 2 && h.depth == 8 && layout == PixelLayout::kRgb && stride == 1) {
    std::memcpy(out, row, std::size_t{width} * 3);
    return;
  }
  if ((h.colour == 2 || h.colour == 6) && h.depth == 8 && layout == PixelLayout::kBgrx) {
    // R, G, B (and A or the next pixel's R) read as one word, reversed: the
    // screen's B, G, R, X. The row has bytes to spare for the last read.
    const std::size_t pixel = h.colour == 2 ? 3 : 4;
    for (std::uint32_t x = 0; x < width; ++x, out += 4 * stride) {
      std::uint32_t v = 0;
      std::memcpy(&v, row + x * pixel, 4);
      const Colour c = (__builtin_bswap32(v) >> 8) | 0xFF000000U;
      std::memcpy(out, &c, 4);
    }
    return;
  }
  if (h.colour == 0 || h.colour == 3) {
    if (h.depth == 16) {
      store_pixels(out, width, stride, layout, [&](std::uint32_t x) { return table[row[2 * x]]; });
    } else if (h.depth == 8) {
      store_pixels(out, width, stride, layout, [&](std::uint32_t x) { return table[row[x]]; });
    } else {
      // Samples of 1, 2 or 4 bits, the leftmost in the high bits of a byte.
      const unsigned d = static_cast<unsigned>(h.depth);
      const unsigned mask = (1U << d) - 1;
      store_pixels(out, width, stride, layout, [&](std::uint32_t x) {
        const std::size_t bit = std::size_t{x} * d;
        return table[(row[bit / 8] >> (8 - d - bit % 8)) & mask];
      });
    }
    return;
  }
  // Grey with alpha, RGB and RGBA: the first (high) byte of each sample.
  const std::size_t bytes = static_cast<std::size_t>(h.depth / 8);
  const std::size_t pixel = static_cast<std::size_t>(h.channels()) * bytes;
  if (h.colour == 4) {
    store_pixels(out, width, stride, layout, [&](std::uint32_t x) {
      const unsigned g = row[x * pixel];
      return colour_of(g, g, g);
    });
    return;
  }
  store_pixels(out, width, stride, layout, [&](std::uint32_t x) {
    const std::uint8_t* p = row + x * pixel;
    return colour_of(p[0], p[bytes], p[2 * bytes]);
  });
}

// Where the seven passes of Adam7 interlacing start and how far apart
// their pixels lie; a plain image is one pass over every pixel.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8},
                                         {4, 0, 8, 8},
                                         {0, 4, 4, 8},
                                         {2, 0, 4, 4},
                                         {0, 2, 2, 4},
                                         {1, 0, 2, 2},
                                         {0, 1, 1, 2}}};
constexpr Pass kWhole = {0, 0, 1, 1};

std::uint32_t pass_size(std::uint32_t size, std::uint32_t start, std::uint32_t spacing) {
  return size > start ? (size - start + spacing - 1) / spacing : 0;
}

#if defined(VEXTREL_PNG_LIBDEFLATE)
// What the rows inflate to, filter bytes included, for the whole-buffer
// inflate.
std::size_t filtered_bytes(const Header& h) {
  if (!h.interlaced) return (h.row_bytes(h.width) + 1) * h.height;
  std::size_t total = 0;
  for (const Pass& p : kAdam7) {
    const std::uint32_t w = pass_size(h.width, p.x0, p.dx);
    const std::uint32_t rows = pass_size(h.height, p.y0, p.dy);
    if (w > 0) total += (h.row_bytes(w) + 1) * rows;
  }
  return total;
}
#endif

// One row of the pixel data as the stream holds them: where its pass lies
// in the picture, its width in pixels, its length in bytes (the filter byte
// not counted) and the picture row it fills.
struct RowPlace {
  Pass pass;
  std::uint32_t w;
  std::size_t n;
  std::size_t y;
  bool first_of_pass;  // the row above it is all zeros
};

// Calls `f` with every row in the order the stream holds them, until it
// returns false; false then.
template <typename F>
bool for_each_row(const Header& h, F&& f) {
  const std::size_t passes = h.interlaced ? kAdam7.size() : 1;
  for (std::size_t p = 0; p < passes; ++p) {
    const Pass pass = h.interlaced ? kAdam7[p] : kWhole;
    const std::uint32_t w = pass_size(h.width, pass.x0, pass.dx);
    const std::uint32_t n_rows = pass_size(h.height, pass.y0, pass.dy);
    if (w == 0 || n_rows == 0) continue;
    for (std::uint32_t r = 0; r < n_rows; ++r) {
      if (!f(RowPlace{pass, w, h.row_bytes(w), pass.y0 + std::size_t{r} * pass.dy, r == 0})) {
        return false;
      }
    }
  }
  return true;
}

// Unfilters a row as inflated (its filter byte first) and puts it in the
// picture.
class RowWriter {
 public:
  RowWriter(const Header& h, ImageBytes palette, DecodedImage& img)
      : h_(h),
        table_(colour_table(h, palette)),
        img_(img),
        out_pixel_(bytes_per_pixel(img.layout)),
        out_stride_(std::size_t{h.width} * out_pixel_) {}

  // `prev` is the row above as this wrote it (zeros above a pass's first);
  // false for a filter type PNG does not have.
  bool write(const RowPlace& row, std::uint8_t* cur, const std::uint8_t* prev) const {
    if (!unfilter(cur[0], cur + 1, prev + 1, row.n, h_.filter_step())) return false;
    convert_row(h_, table_, cur + 1, row.w,
                img_.pixels.data() + row.y * out_stride_ + row.pass.x0 * out_pixel_, row.pass.dx,
                img_.layout);
    return true;
  }

 private:
  const Header& h_;
  const std::array<Colour, 256> table_;
  DecodedImage& img_;
  const std::size_t out_pixel_;
  const std::size_t out_stride_;
};

#if defined(VEXTREL_PNG_ISAL)
// From this size on, inflating runs on a thread of its own a few rows ahead
// of the unfiltering: on a 4K photograph the inflate is a third of the time
// and the unfiltering most of the rest, so the two together take about as
// long as the unfiltering alone. Below it a thread's start costs more than
// it saves.
constexpr std::size_t kPipelinePixels = 512 * 512;

// Rows in flight between the two threads: enough that neither waits on the
// other's short stalls, few enough to stay in the processor's cache. A
// picture of very long rows (a hostile header may claim 100 million pixels
// in one row) gets fewer, down to the two that one thread would hold too.
constexpr std::size_t kRingRows = 32;
constexpr std::size_t kRingBytes = 4 * 1024 * 1024;

std::size_t ring_rows(std::size_t room) {
  return std::clamp<std::size_t>(kRingBytes / room, 2, kRingRows);
}

// Inflates on a second thread into a ring of rows while this one
// unfilters; true when every row and the stream's end were sound, false
// when damaged, nothing when no thread could be started or no ring had.
std::optional<bool> decode_rows_piped(const Header& h, PixelStream& stream, const RowWriter& writer,
                                      std::size_t room) {
  const std::size_t rows = ring_rows(room);
  std::vector<std::uint8_t> ring;
  std::vector<std::uint8_t> zeros;
  try {
    ring.resize(rows * room);
    zeros.resize(room);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  auto slot = [&](std::size_t k) { return ring.data() + (k % rows) * room; };
  // Rows inflated and rows written. Row k's slot is row k - rows's, which
  // row k - rows + 1 reads as the row above: the inflater waits
  // until that one is written.
  std::atomic<std::size_t> inflated{0};
  std::atomic<std::size_t> written{0};
  std::atomic<bool> damaged{false};  // the stream, told by the inflater
  std::atomic<bool> stop{false};     // a row, told by this thread
  bool stream_ok = false;
  auto inflate = [&] {
    std::size_t k = 0;
    const bool rows_ok = for_each_row(h, [&](const RowPlace& row) {
      for (;;) {
        const std::size_t done = written.load(std::memory_order_acquire);
        if (stop.load(std::memory_order_acquire)) return false;
        if (k + 2 <= done + rows) break;
        written.wait(done, std::memory_order_acquire);
      }
      if (!stream.read(slot(k), row.n + 1)) return false;
      inflated.store(++k, std::memory_order_release);
      inflated.notify_one();
      return true;
    });
    stream_ok = rows_ok && stream.finish();
    if (!rows_ok) {
      damaged.store(true, std::memory_order_release);
      inflated.store(k + 1, std::memory_order_release);  // wakes the writer to see it
      inflated.notify_one();
    }
  };
  std::thread inflater;
  try {
    inflater = std::thread(inflate);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::size_t k = 0;
  const bool rows_ok = for_each_row(h, [&](const RowPlace& row) {
    for (;;) {
      const std::size_t have = inflated.load(std::memory_order_acquire);
      if (damaged.load(std::memory_order_acquire)) return false;
      if (have > k) break;
      inflated.wait(have, std::memory_order_acquire);
    }
    if (!writer.write(row, slot(k), row.first_of_pass ? zeros.data() : slot(k - 1))) return false;
    written.store(++k, std::memory_order_release);
    written.notify_one();
    return true;
  });
  if (!rows_ok) {
    stop.store(true, std::memory_order_release);
    written.store(k + rows, std::memory_order_release);  // wakes the inflater to see it
    written.notify_one();
  }
  inflater.join();
  return rows_ok && stream_ok;
}
#endif

}  // namespace

std::variant<DecodedImage, std::string> decode_png_memory(ImageBytes png, PixelLayout layout) {
  const auto chunks = read_chunks(png);
  if (!chunks) return std::string(kDamaged);
  const Header& h = chunks->header;
  // probe_header read the same IHDR; held to the limit again all the same.
  if (above_pixel_limit(h.width, h.height)) {
    return too_large_text(h.width, h.height);
  }
  DecodedImage img;
  img.layout = layout;
  if (!size_pixels(img, static_cast<int>(h.width), static_cast<int>(h.height))) {
    return std::string(kOutOfMemory);
  }
#if defined(VEXTREL_PNG_ISAL)
  PixelStream stream(chunks->idat);
#else
  PixelStream stream(chunks->idat, filtered_bytes(h));
#endif
  if (!stream.ready()) return std::string(kOutOfMemory);
#if defined(VEXTREL_PNG_LIBDEFLATE)
  if (!stream.ok()) return std::string(kDamaged);
#endif
  const RowWriter writer(h, chunks->palette, img);
  const std::size_t room = h.row_bytes(h.width) + 1 + 8;
#if defined(VEXTREL_PNG_ISAL)
  if (std::size_t{h.width} * h.height >= kPipelinePixels && h.height >= kRingRows) {
    if (const auto piped = decode_rows_piped(h, stream, writer, room)) {
      if (!*piped) return std::string(kDamaged);
      return img;
    }
    // No thread to be had: the same work on this one.
  }
#endif
  // Two rows, this one and the one above, each with its filter byte first
  // and 8 bytes to spare for the pixel loads.
  std::vector<std::uint8_t> rows;
  try {
    rows.resize(2 * room);
  } catch (const std::bad_alloc&) {
    return std::string(kOutOfMemory);
  }
  std::uint8_t* cur = rows.data();
  std::uint8_t* prev = rows.data() + room;
  const bool rows_ok = for_each_row(h, [&](const RowPlace& row) {
    if (row.first_of_pass) std::fill(prev, prev + room, std::uint8_t{0});
    if (!stream.read(cur, row.n + 1) || !writer.write(row, cur, prev)) return false;
    std::swap(cur, prev);
    return true;
  });
  if (!rows_ok || !stream.finish()) return std::string(kDamaged);
  return img;
}

}  // namespace patterns
