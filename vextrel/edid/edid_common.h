// Pieces shared by the summary decoder, the summary lines and the field table.
// Private to the EDID module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vextrel/edid/edid_model.h"
#include "vextrel/edid/edid_parse.h"

namespace edid::detail {

// Byte i of `raw`, or 0 when `raw` is shorter: the decoders read through this
// wherever the input may be cut short.
inline std::uint8_t byte_at(Bytes raw, std::size_t i) {
  return i < raw.size() ? raw[i] : 0;
}

// True when `len` bytes from `off` are all present.
inline bool has(Bytes raw, std::size_t off, std::size_t len) {
  return off <= raw.size() && len <= raw.size() - off;
}

// `count` bytes from `off`, cut at the end of `raw`.
inline Bytes slice(Bytes raw, std::size_t off, std::size_t count) {
  if (off >= raw.size()) return {};
  return raw.subspan(off, std::min(count, raw.size() - off));
}

// Unsigned sum of `raw[off .. off+count)` modulo 256 (missing bytes count 0).
std::uint8_t sum8(Bytes raw, std::size_t off, std::size_t count);

// The three manufacturer letters packed into bytes 8 and 9.
std::string manufacturer_id(std::uint8_t b0, std::uint8_t b1);

// Digital input: "{interface} / {bpc}bpc" or "{interface} / 色深未定义".
std::string digital_input_text(const VideoInput& input);

// "V {vmin}~{vmax}Hz, H {hmin}~{hmax}kHz, 像素时钟上限 {clk}MHz".
std::string range_limits_text(const RangeLimits& r);

// One decoded standard-timing slot (a, b), or nothing for the empty markers
// 01 01 and 00 00.
struct StdTiming {
  int w = 0;
  int h = 0;
  int rate = 0;
  std::string_view label;
};
std::optional<StdTiming> decode_std_timing(std::uint8_t a, std::uint8_t b);

// The refresh of a timing, clk_khz × 1000 / (htotal × vtotal) Hz, rounded to
// one decimal exactly as refresh_text shows it; both totals above 0.
double refresh_tenths(int clk_khz, int htotal, int vtotal);

// Refresh with exactly one decimal ("60.0").
std::string refresh_text(double refresh);

// Pixel clock in MHz with exactly three decimals ("148.500").
std::string mhz_text(int clk_khz);

// "{a}.{b}.{c}.{d}" from payload bytes 3 and 4 of an HDMI vendor block.
std::string hdmi_phys_text(std::uint8_t p3, std::uint8_t p4);

// IEEE OUI 00-0C-03 as stored in a vendor block.
bool is_hdmi_oui(Bytes payload);

}  // namespace edid::detail
