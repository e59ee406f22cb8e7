// Decoding pieces that the walker and the views share: one detailed timing,
// descriptor text, the manufacturer letters, standard timings and the texts
// that several views write the same way.
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {

using detail::byte_at;

namespace detail {

std::uint8_t sum8(Bytes raw, std::size_t off, std::size_t count) {
  unsigned sum = 0;
  for (const std::uint8_t b : slice(raw, off, count))
    sum += b;
  return static_cast<std::uint8_t>(sum & 0xFFU);
}

std::string manufacturer_id(std::uint8_t b0, std::uint8_t b1) {
  // Three 5-bit letter codes, big-endian; code 1 is 'A'. Codes 0 and 27..31
  // fall on '@', '[', '\', ']', '^', '_' and are shown as they are.
  std::string id(3, ' ');
  id[0] = static_cast<char>(((b0 & 0x7C) >> 2) + 64);
  id[1] = static_cast<char>((((b0 & 0x03) << 3) | ((b1 & 0xE0) >> 5)) + 64);
  id[2] = static_cast<char>((b1 & 0x1F) + 64);
  return id;
}

std::string digital_input_text(const VideoInput& input) {
  std::string text(INTERFACES[static_cast<std::size_t>(input.interface_code)]);
  if (input.bpc == 0) return text + " / 色深未定义";
  return fmt::format("{} / {}bpc", text, input.bpc);
}

std::string range_limits_text(const RangeLimits& r) {
  return fmt::format("V {}~{}Hz, H {}~{}kHz, 像素时钟上限 {}MHz", r.vmin, r.vmax, r.hmin, r.hmax,
                     r.max_clock_mhz);
}

std::optional<StdTiming> decode_std_timing(std::uint8_t a, std::uint8_t b) {
  if ((a == 0x01 && b == 0x01) || (a == 0x00 && b == 0x00)) return std::nullopt;
  const StdAspect& aspect = STD_ASPECT[(b >> 6) & 3];
  StdTiming t;
  t.w = (a + 31) * 8;
  // nearbyint rounds an exact half to the even number (only 16:9 yields halves).
  t.h = static_cast<int>(std::nearbyint(t.w * aspect.ratio));
  t.rate = (b & 0x3F) + 60;
  t.label = aspect.label;
  return t;
}

double refresh_tenths(int clk_khz, int htotal, int vtotal) {
  // What the one-decimal text of the double clk / (htotal × vtotal) shows,
  // read back: that text rounds the double's exact binary value, an exact
  // half to even. The double is within 2^-53 of the quotient, and the
  // quotient is never nearer than 1 / (20 × htotal × vtotal) to a half-tenth
  // unless it is one: with clocks below 2^32 Hz the two round alike, so the
  // integers decide. Only on an exact half does the double's own rounding
  // (up or down from the half) decide, through its text.
  const std::int64_t tenths_num = std::int64_t{clk_khz} * 1000 * 10;
  const std::int64_t den = std::int64_t{htotal} * vtotal;
  std::int64_t tenths = tenths_num / den;
  const std::int64_t twice_rest = 2 * (tenths_num % den);
  if (twice_rest == den) {
    const double hz = clk_khz * 1000.0 / (static_cast<double>(htotal) * vtotal);
    return std::strtod(refresh_text(hz).c_str(), nullptr);
  }
  if (twice_rest > den) ++tenths;
  return static_cast<double>(tenths) / 10.0;
}

std::string refresh_text(double refresh) {
  return fmt::format("{:.1f}", refresh);
}

std::string mhz_text(int clk_khz) {
  return fmt::format("{}.{:03d}", clk_khz / 1000, clk_khz % 1000);
}

std::string hdmi_phys_text(std::uint8_t p3, std::uint8_t p4) {
  return fmt::format("{}.{}.{}.{}", p3 >> 4, p3 & 0x0F, p4 >> 4, p4 & 0x0F);
}

bool is_hdmi_oui(Bytes payload) {
  return payload.size() >= 3 && payload[0] == 0x03 && payload[1] == 0x0C && payload[2] == 0x00;
}

}  // namespace detail

std::string _ascii(Bytes raw, std::size_t o, std::size_t max_len) {
  std::string text;
  for (std::size_t i = 0; i < max_len && o + i < raw.size(); ++i) {
    const std::uint8_t c = raw[o + i];
    if (c == 0x0A || c == 0x00) break;
    if (c >= 0x20 && c <= 0x7E) text.push_back(static_cast<char>(c));
  }
  return text;
}

DetailedTiming parse_dtd(Bytes raw, std::size_t o) {
  const auto b = [&](std::size_t k) -> int { return byte_at(raw, o + k); };
  DetailedTiming t;
  t.clk_khz = (b(0) | (b(1) << 8)) * 10;
  t.hact = b(2) | ((b(4) & 0xF0) << 4);
  t.hblank = b(3) | ((b(4) & 0x0F) << 8);
  t.vact = b(5) | ((b(7) & 0xF0) << 4);
  t.vblank = b(6) | ((b(7) & 0x0F) << 8);
  t.hfront = b(8) | ((b(11) & 0xC0) << 2);
  t.hsync = b(9) | ((b(11) & 0x30) << 4);
  t.vfront = ((b(10) & 0xF0) >> 4) | ((b(11) & 0x0C) << 2);
  t.vsync = (b(10) & 0x0F) | ((b(11) & 0x03) << 4);
  t.him_mm = b(12) | ((b(14) & 0xF0) << 4);
  t.vim_mm = b(13) | ((b(14) & 0x0F) << 8);
  t.interlaced = (b(17) & 0x80) != 0;
  t.sync_type = SYNC_TYPES[(b(17) >> 3) & 3];
  static constexpr std::array<std::string_view, 4> kPolarity = {"V- H-", "V- H+", "V+ H-", "V+ H+"};
  t.polarity = kPolarity[(b(17) >> 1) & 3];  // bit 2: vertical, bit 1: horizontal
  t.htotal = t.hact + t.hblank;
  t.vtotal = t.vact + t.vblank;
  if (t.htotal > 0 && t.vtotal > 0)
    t.refresh = detail::refresh_tenths(t.clk_khz, t.htotal, t.vtotal);
  return t;
}

std::string _range_limits(Bytes d) {
  if (d.size() < 10) return {};
  return detail::range_limits_text({d[5], d[6], d[7], d[8], d[9] * 10});
}

std::string _bits(std::uint8_t b, const std::vector<std::string>& on) {
  if (on.empty()) return fmt::format("{:02X}: 无置位", b);
  return fmt::format("{:02X}: {}", b, fmt::join(on, "; "));
}

}  // namespace edid
