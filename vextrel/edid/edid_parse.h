// EDID decoding: the 128-byte base block of VESA E-EDID 1.4 and CTA-861
// extension blocks, turned into a summary record, summary lines, a hex dump and
// a byte-by-byte field table.
//
// Every function here is pure: it reads only its arguments, keeps no state and
// never touches the platform, so any thread may call it. No input makes any of
// them fail or read out of bounds, whatever its length (empty, shorter than a
// base block, blocks cut short, thousands of bytes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace edid {

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------- tables

// Mode labels of CTA video identification codes 1 to 98, at position VIC - 1.
// VICs 65 to 88 have no label (empty entries).
extern const std::array<std::string_view, 98> VIC_TABLE;

// One text per established-timing bit; position i is bit (7 - i % 8) of byte
// 35 + i / 8. "-" marks a reserved bit.
extern const std::array<std::string_view, 24> EST_TABLE;

struct StdAspect {
  double ratio;  // height / width
  std::string_view label;
};
// Aspect code (bits 7-6 of a standard timing's second byte) -> ratio, label.
extern const std::array<StdAspect, 4> STD_ASPECT;

// Bits per primary colour by bits 6-4 of byte 20; 0 = not defined.
extern const std::array<int, 8> DEPTHS;

// Digital interface names by bits 2-0 of byte 20.
extern const std::array<std::string_view, 8> INTERFACES;

// Sync kinds by bits 4-3 of a detailed timing's byte 17.
extern const std::array<std::string_view, 4> SYNC_TYPES;

// Names of CTA extended tag codes (first payload byte of a tag-7 block).
extern const std::array<std::pair<int, std::string_view>, 10> EXT_TAG_NAMES;

// Names of data blocks without rows of their own in the field table.
extern const std::array<std::pair<int, std::string_view>, 4> TAG_NAMES;

// Short audio descriptor format names by format code 0 to 15.
extern const std::array<std::string_view, 16> AUDIO_FORMAT_NAMES;

struct VendorBlockName {
  std::array<std::uint8_t, 3> oui;  // as stored in the block, least significant first
  std::string_view name;
};
extern const std::array<VendorBlockName, 2> VENDOR_BLOCK_NAMES;

// Meaning text of the field table's first row.
extern const std::string_view B_HEAD;

// Table look-ups that answer "no entry" instead of failing.
std::optional<std::string_view> ext_tag_name(int code);
std::optional<std::string_view> tag_name(int tag);
std::optional<std::string_view> vendor_block_name(Bytes oui);
// VIC label for the low seven bits of a short video descriptor, or "VIC#{vic}".
std::string vic_label(int vic);

// ---------------------------------------------------------------- records

// One 18-byte detailed timing descriptor.
struct DetailedTiming {
  int clk_khz = 0;  // pixel clock in kHz, a multiple of 10
  int hact = 0;
  int hblank = 0;
  int vact = 0;
  int vblank = 0;
  int hfront = 0;
  int hsync = 0;
  int vfront = 0;
  int vsync = 0;
  int him_mm = 0;
  int vim_mm = 0;
  bool interlaced = false;
  // Both point into constant tables, so a timing holds no allocation (the
  // dashboard decodes every display's EDID on each change).
  std::string_view sync_type;  // a SYNC_TYPES entry
  std::string_view polarity;   // "V+ H+", "V- H+", ...
  int htotal = 0;
  int vtotal = 0;
  // Refresh in Hz rounded to one decimal (an exact half to even); 0.0 when a
  // total is 0, so a malformed descriptor never divides by zero.
  double refresh = 0.0;

  // Back porches; negative for a malformed descriptor.
  int hback() const { return htotal - hact - hfront - hsync; }
  int vback() const { return vtotal - vact - vfront - vsync; }
};

// The decoded EDID. Lists keep the order in which the EDID declares things;
// the first entry of `dtds` is the preferred timing.
struct EdidSummary {
  std::vector<std::uint8_t> raw;
  std::vector<DetailedTiming> dtds;
  std::vector<std::string> est;
  std::vector<std::string> std;
  std::vector<std::string> cea_video;
  std::vector<std::string> cea_blocks;
  bool cksum_base = false;
  std::string manufacturer;
  std::uint16_t product = 0;
  std::uint32_t serial_num = 0;
  int week = 0;
  int year = 0;
  std::string ver;
  std::string input;
  int wcm = 0;
  int hcm = 0;
  double gamma = 0.0;
  std::string features;
  std::string name;
  std::string serial_text;
  std::string range_text;
  bool has_ext = false;
  bool has_cea = false;
  int cea_rev = 0;
  std::string cea_caps;
  std::string cea_phys;
  bool cksum_ext = false;
};

// One row of the byte-by-byte table.
struct FieldRow {
  std::string offset;   // "0x7E", "0x08-09", "0x101-17F"
  std::string raw;      // hex text of the field's bytes (cut after 18)
  std::string meaning;  // the field's name
  std::string value;    // decoded value
  std::string note;     // explanation, may be empty
  bool operator==(const FieldRow&) const = default;
};

// ---------------------------------------------------------------- decoding

// Text of a display descriptor: at most `max_len` bytes from `o`, ending at the
// first 0x0A or 0x00; bytes outside 0x20..0x7E are dropped. Bytes past the end
// of `raw` are treated as the end of the text.
std::string _ascii(Bytes raw, std::size_t o, std::size_t max_len);

// Decodes the 18 bytes at `o`. Missing bytes (past the end of `raw`) read as 0.
DetailedTiming parse_dtd(Bytes raw, std::size_t o);

// Decodes the base block and the first extension block when it is CTA-861.
// With fewer than 128 bytes, fields whose bytes are absent keep their empty
// values and `cksum_base` is false; `edid_info_lines` says what is missing.
EdidSummary parse_edid(Bytes raw);

// "V {vmin}~{vmax}Hz, H {hmin}~{hmax}kHz, 像素时钟上限 {clk}MHz" from the 18 bytes
// of a range-limits descriptor; empty when `d` does not reach byte 9.
std::string _range_limits(Bytes d);

// "{b:02X}: a; b; c", or "{b:02X}: 无置位" when `on` is empty.
std::string _bits(std::uint8_t b, const std::vector<std::string>& on);

// ---------------------------------------------------------------- views

// The label/value lines of the EDID information card, in display order.
std::vector<std::pair<std::string, std::string>> edid_info_lines(const EdidSummary& e);

// Classic 16-bytes-per-row hex and ASCII dump; rows joined by "\n", no final
// line feed; empty input gives empty text.
std::string hex_dump(Bytes b);

// One row per field of the base block and of every complete extension block.
std::vector<FieldRow> edid_field_rows(Bytes raw);

// The rows as an aligned text table; lines joined by "\n", no final line feed.
std::string edid_field_text(Bytes raw);

}  // namespace edid
