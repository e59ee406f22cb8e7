/*
 * Walks a PNG's chunks, checks its header, joins the image data and inflates it through a fixed
 * buffer, noting the filter byte that opens each row. Size, depth and interlacing first become a
 * list of passes, which tells the walker where rows start; pixel bytes are skipped, not
 * unfiltered. The walker writes straight into the result's report, so a read that fails midway
 * returns the rows seen so far beside its error.
 */
#include "tests/support/png_row_filters.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace test_image {
namespace {

// Big-endian, as PNG stores its integers: 00 00 02 80 gives 640. Each byte is widened before the
// shift, so a high top byte cannot reach an int's sign bit.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Bits per pixel for a colour type and depth PNG allows; 0 for any other.
unsigned bits_per_pixel(unsigned colour_type, unsigned depth) {
  const auto one_of = [depth](std::initializer_list<unsigned> ok) {
    for (unsigned d : ok)
      if (d == depth) return true;
    return false;
  };
  // The factor is the samples per pixel: colour type 2 at depth 16 gives 48 bits. A palette pixel
  // is one index, so its depth is the whole size.
  switch (colour_type) {
    case 0:
      return one_of({1, 2, 4, 8, 16}) ? depth : 0;
    case 3:
      return one_of({1, 2, 4, 8}) ? depth : 0;
    case 2:
      return one_of({8, 16}) ? 3 * depth : 0;
    case 4:
      return one_of({8, 16}) ? 2 * depth : 0;
    case 6:
      return one_of({8, 16}) ? 4 * depth : 0;
    default:
      return 0;
  }
}

struct Pass {
  std::uint64_t row_bytes;  // without the filter byte
  std::uint64_t rows;
};

// The reduced images the rows come in: one, or Adam7's seven (an empty pass
// has no rows at all, not even filter bytes).
std::vector<Pass> passes(std::uint64_t w, std::uint64_t h, unsigned bpp, bool adam7) {
  // Rows are padded to whole bytes: 5 pixels of 1 bit take 1 byte. In 64 bits the product cannot
  // overflow for the widths the header check lets through.
  const auto bytes = [bpp](std::uint64_t width) { return (width * bpp + 7) / 8; };
  if (!adam7) return {{bytes(w), h}};
  // Each pair is x, then y: a pass's first pixel and the distance to its next.
  static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  std::vector<Pass> out;
  for (int i = 0; i < 7; ++i) {
    const auto span = [](std::uint64_t size, int start, int step) -> std::uint64_t {
      // Rounds up, as a partial step still holds a pixel: width 5, start 4, step 8 gives 1. The
      // test keeps the unsigned subtraction from wrapping; width 4 gives 0.
      return size > static_cast<std::uint64_t>(start) ? (size - start + step - 1) / step : 0;
    };
    const std::uint64_t pw = span(w, kStart[i][0], kStep[i][0]);
    const std::uint64_t ph = span(h, kStart[i][1], kStep[i][1]);
    if (pw > 0 && ph > 0) out.push_back({bytes(pw), ph});
  }
  return out;
}

// Walks the inflated bytes as they come, without keeping them: a header
// that claims a huge image costs nothing until its data is there.
class RowWalker {
 public:
  RowWalker(std::vector<Pass> passes, RowFilterReport& report)
      : passes_(std::move(passes)), report_(report) {
    start_pass();
  }
  // False with `error` set at a filter byte above 4.
  bool take(const unsigned char* data, std::size_t size, std::string& error) {
    // The position carries over between calls, so a buffer may end anywhere in a row. With
    // 1920-byte rows, a full 65536-byte buffer holds 34 rows of 1921 bytes and 222 bytes of the
    // next, leaving 1699 for the next call. Bytes after the last row are ignored.
    while (size > 0 && !done()) {
      if (left_in_row_ == 0) {
        if (*data > 4) {
          error = "row " + std::to_string(report_.rows.size()) + " has filter byte " +
                  std::to_string(*data);
          return false;
        }
        const auto f = static_cast<RowFilter>(*data);
        report_.rows.push_back(f);
        ++report_.counts[static_cast<std::size_t>(f)];
        ++data;
        --size;
        left_in_row_ = passes_[pass_].row_bytes;
        if (left_in_row_ == 0) end_row();  // unreachable for a valid width, kept safe
        continue;
      }
      const std::uint64_t n = std::min<std::uint64_t>(left_in_row_, size);
      data += n;
      size -= static_cast<std::size_t>(n);
      left_in_row_ -= n;
      if (left_in_row_ == 0) end_row();
    }
    return true;
  }
  bool done() const { return pass_ >= passes_.size(); }
  // Rows whose bytes are all there.
  std::size_t complete_rows() const { return report_.rows.size() - (left_in_row_ > 0 ? 1 : 0); }

 private:
  void start_pass() { rows_left_ = pass_ < passes_.size() ? passes_[pass_].rows : 0; }
  void end_row() {
    // Needs a pass of at least one row, or the unsigned count would wrap; passes() drops empty
    // ones and the header check refuses a zero height.
    if (--rows_left_ == 0) {
      ++pass_;
      start_pass();
    }
  }
  std::vector<Pass> passes_;
  RowFilterReport& report_;
  std::size_t pass_ = 0;
  std::uint64_t rows_left_ = 0;
  std::uint64_t left_in_row_ = 0;
};

}  // namespace

const char* row_filter_name(RowFilter f) {
  static constexpr const char* kNames[] = {"None", "Sub", "Up", "Average", "Paeth"};
  return kNames[static_cast<int>(f)];
}

RowFilterResult read_row_filters(const std::vector<unsigned char>& file) {
  RowFilterResult result;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
    result.error = "not a PNG file";
    return result;
  }
  // The chunks: length, type, data, CRC.
  std::vector<unsigned char> idat;
  bool have_header = false;
  std::uint32_t width = 0, height = 0;
  unsigned bpp = 0;
  std::size_t at = 8;
  for (;;) {
    // Twelve bytes are the length, type and CRC of an empty chunk. The position never passes the
    // file's end, so the subtractions here and below cannot wrap.
    if (file.size() - at < 12) {
      result.error = at == file.size() ? "the file ends before its IEND chunk"
                                       : "the file ends inside a chunk";
      return result;
    }
    const std::uint32_t length = be32(&file[at]);
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (length > file.size() - at - 12) {
      result.error = "the file ends inside the " + type + " chunk";
      return result;
    }
    const unsigned char* data = &file[at + 8];
    at += 12 + static_cast<std::size_t>(length);
    if (!have_header) {
      // The exact length also keeps the reads up to data[12] inside the chunk.
      if (type != "IHDR" || length != 13) {
        result.error = "the file does not start with a header chunk";
        return result;
      }
      width = be32(data);
      height = be32(data + 4);
      bpp = bits_per_pixel(data[9], data[8]);
      if (width == 0 || height == 0 || width > 0x7FFFFFFFU || height > 0x7FFFFFFFU || bpp == 0 ||
          data[10] != 0 || data[11] != 0 || data[12] > 1) {
        result.error = "the header is not one PNG allows";
        return result;
      }
      result.report.interlaced = data[12] == 1;
      have_header = true;
    } else if (type == "IDAT") {
      // One zlib stream may be cut between chunks at any byte, so the pieces are joined before
      // inflating.
      idat.insert(idat.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
  }
  RowWalker walker(passes(width, height, bpp, result.report.interlaced), result.report);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    result.error = "zlib could not start";
    return result;
  }
  z.next_in = idat.data();
  z.avail_in = static_cast<uInt>(idat.size());
  unsigned char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK && !walker.done()) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    // Output of the call that fails is dropped, so its rows are not in the report.
    if (status != Z_OK && status != Z_STREAM_END) break;
    if (!walker.take(buffer, sizeof buffer - z.avail_out, result.error)) break;
  }
  inflateEnd(&z);
  if (!result.error.empty()) return result;
  // The row named counts from zero across passes: ten whole rows and part of another give "row
  // 10".
  if (!walker.done()) {
    // Inflate stops with the stream's end, or with no input left (Z_BUF_ERROR).
    result.error = status == Z_STREAM_END || status == Z_BUF_ERROR
                       ? "the image data ends in row " + std::to_string(walker.complete_rows())
                       : "the image data does not inflate";
  }
  return result;
}

}  // namespace test_image
