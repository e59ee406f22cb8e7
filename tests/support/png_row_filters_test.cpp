// The row filter reader on PNGs built here byte by byte: rows of every
// colour type, sub-byte depth and Adam7 pass, found where they are, and
// broken files refused with their reason.
#include "tests/support/png_row_filters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace test_image {
namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    b.push_back(static_cast<unsigned char>(v >> shift));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

Bytes header(std::uint32_t w, std::uint32_t h, int depth, int colour, int interlace) {
  Bytes b;
  put32(b, w);
  put32(b, h);
  b.insert(b.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour), 0, 0,
                     static_cast<unsigned char>(interlace)});
  return b;
}

Bytes deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

// A PNG of the given header whose image data, inflated, is `raw`, split into
// `idat_chunks` IDAT chunks as encoders split theirs.
Bytes png_file(const Bytes& ihdr, const Bytes& raw, int idat_chunks = 1) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(png, "IHDR", ihdr);
  const Bytes z = deflate(raw);
  const std::size_t part = z.size() / idat_chunks + 1;
  for (std::size_t at = 0; at < z.size(); at += part) {
    chunk(png, "IDAT",
          Bytes(z.begin() + static_cast<std::ptrdiff_t>(at),
                z.begin() + static_cast<std::ptrdiff_t>(std::min(z.size(), at + part))));
    if (at == 0) chunk(png, "tEXt", Bytes{'a', 0, 'b'});  // chunks between IDATs are read past
  }
  chunk(png, "IEND", {});
  return png;
}

// Image data of rows of the given lengths, the filter bytes cycling through
// 0 to 4 and every other byte 0xAB: a row boundary misplaced by the reader
// lands on a byte that is no filter.
Bytes rows_of(const std::vector<std::size_t>& lengths) {
  Bytes raw;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    raw.push_back(static_cast<unsigned char>(i % 5));
    raw.insert(raw.end(), lengths[i], 0xAB);
  }
  return raw;
}

struct Layout {
  const char* name;
  std::uint32_t width, height;
  int depth, colour, interlace;
  std::vector<std::size_t> row_bytes;  // worked out by hand from the PNG format
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.name;
}

class RowLayout : public testing::TestWithParam<Layout> {};

TEST_P(RowLayout, FindsEveryRowsFilter) {
  const Layout& l = GetParam();
  for (int chunks : {1, 3}) {
    const RowFilterResult r = read_row_filters(png_file(
        header(l.width, l.height, l.depth, l.colour, l.interlace), rows_of(l.row_bytes), chunks));
    ASSERT_EQ(r.error, "") << chunks << " IDAT chunks";
    ASSERT_EQ(r.report.rows.size(), l.row_bytes.size());
    for (std::size_t i = 0; i < r.report.rows.size(); ++i)
      EXPECT_EQ(static_cast<int>(r.report.rows[i]), static_cast<int>(i % 5)) << "row " << i;
    EXPECT_EQ(r.report.interlaced, l.interlace == 1);
    std::size_t total = 0;
    for (std::size_t c : r.report.counts)
      total += c;
    EXPECT_EQ(total, l.row_bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RowLayout,
    testing::Values(Layout{"rgb8", 4, 3, 8, 2, 0, {12, 12, 12}},
                    Layout{"rgba16", 2, 2, 16, 6, 0, {16, 16}},
                    Layout{"grey1_odd_width", 9, 3, 1, 0, 0, {2, 2, 2}},
                    Layout{"palette4", 5, 2, 4, 3, 0, {3, 3}},
                    Layout{"grey_alpha8", 3, 1, 8, 4, 0, {6}},
                    // 3x3 in Adam7: passes 2 and 3 are empty and have no rows;
                    // pass 1 is 1x1, 4 is 1x1, 5 is 2x1, 6 is 1x2, 7 is 3x1.
                    Layout{"rgb8_adam7_3x3", 3, 3, 8, 2, 1, {3, 3, 6, 3, 3, 9}},
                    // 9x9 grey: 2x2, 1x2, 3x1, 2x3, 5x2, 4x5, 9x4.
                    Layout{"grey8_adam7_9x9",
                           9,
                           9,
                           8,
                           0,
                           1,
                           {2, 2, 1, 1, 3, 2, 2, 2, 5, 5, 4, 4, 4, 4, 4, 9, 9, 9, 9}}),
    [](const testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

struct Broken {
  const char* name;
  Bytes file;
  std::string reason;
};

std::vector<Broken> broken_files() {
  const Bytes good_header = header(4, 3, 8, 2, 0);
  const Bytes good_rows = rows_of({12, 12, 12});
  Bytes wrong_first;
  {
    wrong_first = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(wrong_first, "IDAT", deflate(good_rows));
  }
  Bytes no_iend = png_file(good_header, good_rows);
  no_iend.resize(no_iend.size() - 12);
  Bytes long_chunk = png_file(good_header, good_rows);
  long_chunk[8 + 25] = 0x7F;  // the IDAT's length (after the signature and IHDR), past the end
  Bytes not_zlib = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(not_zlib, "IHDR", good_header);
  chunk(not_zlib, "IDAT", Bytes(40, 0xEE));
  chunk(not_zlib, "IEND", {});
  Bytes bad_filter_rows = good_rows;
  bad_filter_rows[13] = 7;  // row 1's filter byte
  return {
      {"empty", {}, "not a PNG file"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG file"},
      {"header_not_first", wrong_first, "the file does not start with a header chunk"},
      {"zero_width", png_file(header(0, 3, 8, 2, 0), good_rows),
       "the header is not one PNG allows"},
      {"width_above_2_31", png_file(header(0x80000000U, 1, 8, 0, 0), good_rows),
       "the header is not one PNG allows"},
      {"rgb_depth_4", png_file(header(4, 3, 4, 2, 0), good_rows),
       "the header is not one PNG allows"},
      {"palette_depth_16", png_file(header(4, 3, 16, 3, 0), good_rows),
       "the header is not one PNG allows"},
      {"colour_type_5", png_file(header(4, 3, 8, 5, 0), good_rows),
       "the header is not one PNG allows"},
      {"interlace_2", png_file(header(4, 3, 8, 2, 2), good_rows),
       "the header is not one PNG allows"},
      {"no_iend", no_iend, "the file ends before its IEND chunk"},
      {"chunk_past_end", long_chunk, "the file ends inside the IDAT chunk"},
      {"not_zlib", not_zlib, "the image data does not inflate"},
      {"filter_byte_7", png_file(good_header, bad_filter_rows), "row 1 has filter byte 7"},
      {"one_row_short", png_file(good_header, rows_of({12, 12})), "the image data ends in row 2"},
      // A header that claims 2^31-1 squared pixels of 64 bits: refused when
      // its data runs out, without room made for the image.
      {"huge_claim", png_file(header(0x7FFFFFFFU, 0x7FFFFFFFU, 16, 6, 0), good_rows),
       "the image data ends in row 0"},
  };
}

TEST(RowFiltersBroken, RefusedWithTheReason) {
  for (const Broken& b : broken_files())
    EXPECT_EQ(read_row_filters(b.file).error, b.reason) << b.name;
}

// Every cut of a valid file, at every byte, is refused and never read past.
TEST(RowFiltersBroken, EveryTruncationRefused) {
  const Bytes whole = png_file(header(5, 4, 8, 2, 1), rows_of({3, 3, 3, 9, 6, 6, 15, 15}));
  ASSERT_EQ(read_row_filters(whole).error, "");
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_NE(read_row_filters(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)))
                  .error,
              "")
        << "cut at " << n;
}

}  // namespace
}  // namespace test_image
