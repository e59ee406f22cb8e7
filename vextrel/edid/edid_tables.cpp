// Lookup tables of the EDID decoders. The texts reach the user unchanged.
#include <fmt/format.h>

#include <algorithm>

#include "vextrel/edid/edid_parse.h"

namespace edid {

// Position is meaning here: code 16 is read from index 15. The empty entries hold the places of
// codes 65 to 88, so removing one would shift the label of every later code. An entry too few
// still compiles and leaves an empty one at the end.
const std::array<std::string_view, 98> VIC_TABLE = {
    "640x480@60",           // 1
    "720x480@60 4:3",       // 2
    "720x480@60 16:9",      // 3
    "1280x720@60",          // 4
    "1920x1080i@60",        // 5
    "720x480i@60 4:3",      // 6
    "720x480i@60 16:9",     // 7
    "720x240p@60 4:3",      // 8
    "720x240p@60 16:9",     // 9
    "1440x480i@60 4:3",     // 10
    "1440x480i@60 16:9",    // 11
    "1440x240p@60 4:3",     // 12
    "1440x240p@60 16:9",    // 13
    "1440x480p@60 4:3",     // 14
    "1440x480p@60 16:9",    // 15
    "1920x1080p@60",        // 16
    "720x576p@50 4:3",      // 17
    "720x576p@50 16:9",     // 18
    "1280x720p@50",         // 19
    "1920x1080i@50",        // 20
    "720x576i@50 4:3",      // 21
    "720x576i@50 16:9",     // 22
    "720x288p@50 4:3",      // 23
    "720x288p@50 16:9",     // 24
    "1440x576i@50 4:3",     // 25
    "1440x576i@50 16:9",    // 26
    "1440x288p@50 4:3",     // 27
    "1440x288p@50 16:9",    // 28
    "1440x576p@50 4:3",     // 29
    "1440x576p@50 16:9",    // 30
    "1920x1080p@50",        // 31
    "1920x1080p@24",        // 32
    "1920x1080p@25",        // 33
    "1920x1080p@30",        // 34
    "2880x480p@60 4:3",     // 35
    "2880x480p@60 16:9",    // 36
    "2880x576p@50 4:3",     // 37
    "2880x576p@50 16:9",    // 38
    "1920x1080i@50(1250)",  // 39
    "1920x1080i@100",       // 40
    "1280x720p@100",        // 41
    "720x576p@100 4:3",     // 42
    "720x576p@100 16:9",    // 43
    "720x576i@100 4:3",     // 44
    "720x576i@100 16:9",    // 45
    "1920x1080i@120",       // 46
    "1280x720p@120",        // 47
    "720x480p@120 4:3",     // 48
    "720x480p@120 16:9",    // 49
    "720x480i@120 4:3",     // 50
    "720x480i@120 16:9",    // 51
    "720x576p@200 4:3",     // 52
    "720x576p@200 16:9",    // 53
    "720x576i@200 4:3",     // 54
    "720x576i@200 16:9",    // 55
    "720x480p@240 4:3",     // 56
    "720x480p@240 16:9",    // 57
    "720x480i@240 4:3",     // 58
    "720x480i@240 16:9",    // 59
    "1280x720p@24",         // 60
    "1280x720p@25",         // 61
    "1280x720p@30",         // 62
    "1920x1080p@120",       // 63
    "1920x1080p@100",       // 64
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",  // 65 to 76: no label
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",                // 77 to 88: no label
    "2560x1080p@50",   // 89
    "2560x1080p@60",   // 90
    "2560x1080p@100",  // 91
    "2560x1080p@120",  // 92
    "3840x2160p@24",   // 93
    "3840x2160p@25",   // 94
    "3840x2160p@30",   // 95
    "3840x2160p@50",   // 96
    "3840x2160p@60",   // 97
    "4096x2160p@24",   // 98
};

// Index 12 is byte 35 + 12 / 8 = 36, bit 7 - 12 % 8 = 3, so "1024x768@60". `decode_timing_lists`
// compares entries with "-" to skip reserved bits, so that exact text must stay.
const std::array<std::string_view, 24> EST_TABLE = {
    // byte 35, bit 7 first
    "720x400@70", "720x400@88", "640x480@60", "640x480@67",  //
    "640x480@72", "640x480@75", "800x600@56", "800x600@60",  //
    // byte 36
    "800x600@72", "800x600@75", "832x624@75", "1024x768@87i",     //
    "1024x768@60", "1024x768@70", "1024x768@75", "1280x1024@75",  //
    // byte 37: only bit 7 is a timing, the rest are reserved
    "1152x870@75", "-", "-", "-", "-", "-", "-", "-",  //
};

// Code 0 means 16:10 whatever the EDID version (1.3 and later).
const std::array<StdAspect, 4> STD_ASPECT = {{
    {0.625, "16:10"},
    {0.75, "4:3"},
    {0.8, "5:4"},
    {0.5625, "16:9"},
}};

// Zero is a marker rather than a depth: `digital_input_text` turns it into its "undefined"
// wording. Codes 0 and 7 both use it.
const std::array<int, 8> DEPTHS = {0, 6, 8, 10, 12, 14, 16, 0};

// Indexed with a three-bit value and no further check, so all eight entries must be present,
// reserved ones included.
const std::array<std::string_view, 8> INTERFACES = {"未定义", "DVI",         "HDMI-A", "HDMI-B",
                                                    "MDDI",   "DisplayPort", "保留",   "保留"};

// Indexed by two bits: a flags byte of 0x1E gives (0x1E >> 3) & 3 = 3, the last entry.
const std::array<std::string_view, 4> SYNC_TYPES = {"模拟合成", "双极模拟合成", "数字合成",
                                                    "数字分离"};

// The codes have gaps, so each entry carries its own key and the order does not matter. A code
// without an entry, such as 3, is shown by `add_data_block` as "0x03". A new entry also needs the
// array size raised here and in the header.
const std::array<std::pair<int, std::string_view>, 10> EXT_TAG_NAMES = {{
    {0, "视频能力"},
    {1, "厂商扩展"},
    {2, "VESA 显示设备"},
    {4, "HDMI 4K/8K 视频格式"},
    {5, "色度学"},
    {6, "HDR 静态元数据"},
    {7, "HDR 动态元数据"},
    {14, "YCbCr4:2:0 视频格式"},
    {15, "YCbCr4:2:0 能力"},
    {121, "HDMI 论坛 SCDB"},
}};

const std::array<std::pair<int, std::string_view>, 4> TAG_NAMES = {{
    {4, "扬声器分配"},
    {5, "VESA DTC"},
    {6, "视频格式 VFDB"},
    {7, "扩展 tag"},
}};

// The format code is the index, so the reserved codes 0 and 15 need entries too.
const std::array<std::string_view, 16> AUDIO_FORMAT_NAMES = {
    "保留",  "LPCM", "AC-3",   "MPEG1",  "MP3", "MPEG2", "AAC LC", "DTS",
    "ATRAC", "DSD",  "E-AC-3", "DTS-HD", "MLP", "DST",   "WMAPro", "保留"};

// The bytes stand in the order they have in the block, so `vendor_block_name` compares them
// without reversing. The summary decoder tests for these two identifiers itself, so an entry added
// here does not change its output.
const std::array<VendorBlockName, 2> VENDOR_BLOCK_NAMES = {{
    {{0x03, 0x0C, 0x00}, "HDMI 1.x VSDB"},
    {{0xD8, 0x5D, 0xC4}, "HDMI 2.0 HF-VSDB"},
}};

const std::string_view B_HEAD = "同步头 00 FF FF FF FF FF FF 00";

namespace {
// Linear search by key; the first match wins if a key is repeated. The size is a template
// parameter so that one function serves both tables. The returned view refers to a string literal
// and stays valid for the whole run.
template <std::size_t N>
std::optional<std::string_view> find_name(const std::array<std::pair<int, std::string_view>, N>& t,
                                          int key) {
  const auto it = std::find_if(t.begin(), t.end(), [key](const auto& e) { return e.first == key; });
  if (it == t.end()) return std::nullopt;
  return it->second;
}
}  // namespace

std::optional<std::string_view> ext_tag_name(int code) {
  return find_name(EXT_TAG_NAMES, code);
}

std::optional<std::string_view> tag_name(int tag) {
  return find_name(TAG_NAMES, tag);
}

std::optional<std::string_view> vendor_block_name(Bytes oui) {
  // `std::equal` below reads three bytes from `oui` without knowing where it ends, so shorter
  // input has to leave here. Bytes after the third are ignored, so a whole payload may be passed.
  if (oui.size() < 3) return std::nullopt;
  for (const auto& v : VENDOR_BLOCK_NAMES) {
    if (std::equal(v.oui.begin(), v.oui.end(), oui.begin())) return v.name;
  }
  return std::nullopt;
}

std::string vic_label(int vic) {
  // The range test must come before the index is formed: for 0, `vic - 1` would be negative and
  // turn into a huge `std::size_t`.
  if (vic >= 1 && vic <= static_cast<int>(VIC_TABLE.size())) {
    const std::string_view label = VIC_TABLE[static_cast<std::size_t>(vic - 1)];
    // An empty entry falls through to the numbered form, so 65 gives "VIC#65", just as 0 gives
    // "VIC#0" and 99 gives "VIC#99". The result is therefore never empty.
    if (!label.empty()) return std::string(label);
  }
  return fmt::format("VIC#{}", vic);
}

}  // namespace edid
