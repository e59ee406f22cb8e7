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
  t.polarity = fmt::format("{} {}", (b(17) & 0x04) ? "V+" : "V-", (b(17) & 0x02) ? "H+" : "H-");
  t.htotal = t.hact + t.hblank;
  t.vtotal = t.vact + t.vblank;
  if (t.htotal > 0 && t.vtotal > 0) {
    const double hz = t.clk_khz * 1000.0 / (static_cast<double>(t.htotal) * t.vtotal);
    // Keep exactly the value that the one-decimal text shows, rounded on the
    // exact binary value with an exact half to even.
    t.refresh = std::strtod(detail::refresh_text(hz).c_str(), nullptr);
  }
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
