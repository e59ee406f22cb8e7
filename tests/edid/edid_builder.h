// Builds small EDIDs for tests: a known base block, CTA blocks from data
// blocks and timings, and checksums fixed up.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace edid_test {

using ByteVec = std::vector<std::uint8_t>;

// The 18 bytes of the common 1080p timing: 148.5 MHz, 1920 + 280 by 1080 + 45,
// porches 88/44 and 4/5, digital separate sync, V+ H+, no image size.
inline ByteVec dtd_1080p() {
  return {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
          0x2C, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E};
}

// `size` zero bytes but for bytes 8 and 9, the manufacturer ID: all the
// start-up guard looks at.
inline ByteVec with_manufacturer(std::uint8_t b8, std::uint8_t b9, std::size_t size = 128) {
  ByteVec e(size, 0x00);
  if (size > 9) {
    e[8] = b8;
    e[9] = b9;
  }
  return e;
}

// A display descriptor with `tag` and up to 13 bytes of data.
inline ByteVec display_descriptor(std::uint8_t tag, const ByteVec& data) {
  // Filled in place: GCC 12 at -O2 misreads a vector insert here as
  // writing out of bounds.
  ByteVec d(18, 0x00);
  d[3] = tag;
  for (std::size_t i = 0; i < data.size() && 5 + i < d.size(); ++i)
    d[5 + i] = data[i];
  return d;
}

// Name text as the 13 data bytes of a 0xFC descriptor: text, 0x0A, spaces.
inline ByteVec name_bytes(const char* text) {
  ByteVec d;
  for (const char* c = text; *c; ++c)
    d.push_back(static_cast<std::uint8_t>(*c));
  if (d.size() < 13) d.push_back(0x0A);
  while (d.size() < 13)
    d.push_back(0x20);
  return d;
}

inline void put(ByteVec& e, std::size_t at, const ByteVec& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    e[at + i] = bytes[i];
}

// Makes the 128 bytes of block `block` sum to 0 modulo 256.
inline void fix_checksum(ByteVec& e, std::size_t block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 127; ++i)
    sum += e[block * 128 + i];
  e[block * 128 + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// A correct 128-byte base block: QVK, product 0x0001, serial 1, week 42 of
// 2020, version 1.4, digital input, 53 x 30 cm, gamma 2.2, features 0x06, the
// sRGB chromaticity template, no established or standard timings, the 1080p
// timing in slot 1, the name "HDMI" in slot 2, range limits in slot 3, a
// dummy descriptor (0x10) in slot 4, no extension.
inline ByteVec base_block() {
  ByteVec e(128, 0x00);
  put(e, 0, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xCB, 0x01, 0x00, 0x01,
             0x00, 0x00, 0x00, 0x2A, 0x1E, 0x01, 0x04, 0x80, 0x35, 0x1E, 0x78, 0x06});
  put(e, 25, {0x78, 0xEE, 0x95, 0xA3, 0x55, 0x4D, 0x9E, 0xA6, 0x54, 0x4C});
  for (std::size_t i = 38; i < 54; ++i)
    e[i] = 0x01;
  put(e, 54, dtd_1080p());
  put(e, 72, display_descriptor(0xFC, name_bytes("HDMI")));
  put(e, 90,
      display_descriptor(
          0xFD, {0x32, 0x4B, 0x1E, 0x53, 0x0F, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}));
  put(e, 108, display_descriptor(0x10, {}));
  fix_checksum(e, 0);
  return e;
}

// A CTA-861 block: revision 3, `flags` in byte 3, the data blocks from offset
// 4, the timing area at dtd_off (right after the data blocks unless given),
// then `timings`, zero filled, checksum fixed.
inline ByteVec cta_block(const ByteVec& data_blocks, const std::vector<ByteVec>& timings = {},
                         std::uint8_t flags = 0x00, int dtd_off = -1) {
  ByteVec b(128, 0x00);
  b[0] = 0x02;
  b[1] = 0x03;
  b[2] =
      static_cast<std::uint8_t>(dtd_off >= 0 ? dtd_off : 4 + static_cast<int>(data_blocks.size()));
  b[3] = flags;
  put(b, 4, data_blocks);
  std::size_t q = b[2];
  for (const ByteVec& t : timings) {
    put(b, q, t);
    q += 18;
  }
  fix_checksum(b, 0);
  return b;
}

// Base block with byte 126 = number of blocks, then the blocks.
inline ByteVec with_extensions(ByteVec base, std::initializer_list<ByteVec> blocks) {
  base[126] = static_cast<std::uint8_t>(blocks.size());
  fix_checksum(base, 0);
  for (const ByteVec& b : blocks)
    base.insert(base.end(), b.begin(), b.end());
  return base;
}

}  // namespace edid_test
