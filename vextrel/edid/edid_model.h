// The decoded EDID as values: numbers, flags and the byte offset of every
// structure, read by one walker per structure. The summary record, the summary
// lines, the field table and every later consumer (a bring-up run, JSON output)
// are views of this model; none of them walks the bytes again.
//
// Offsets are from the first byte of the input. The walker never fails and
// never reads outside the input: a base block cut short is read as if padded
// with zero bytes, and `size` tells a view which fields were really there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vextrel/edid/edid_parse.h"

namespace edid {

// How far a CTA structure that claims to run past the end of its 128-byte
// block is read. The summary has always followed such a data block or timing
// into the next bytes of the input (a second extension block when there is
// one), while the field table, which shows each block on its own, cuts at the
// block's end; both readings are kept so that neither view changes.
enum class BlockReach {
  kBlockEnd,  // cut at the block's last byte
  kInputEnd,  // go on into the following bytes of the input, cut at its end
};

// Which announced extension blocks are walked. The summary describes the first
// extension block only (the one a single-link HDMI sink needs); the field table
// explains every block that byte 126 announces.
enum class ExtensionReach {
  kFirstOnly,
  kAllAnnounced,
};

struct WalkOptions {
  ExtensionReach extensions = ExtensionReach::kAllAnnounced;
  BlockReach reach = BlockReach::kBlockEnd;
};

// The two readings in use: the summary record's and the field table's.
inline constexpr WalkOptions kSummaryWalk{ExtensionReach::kFirstOnly, BlockReach::kInputEnd};
inline constexpr WalkOptions kFieldWalk{ExtensionReach::kAllAnnounced, BlockReach::kBlockEnd};

struct ManufacturerId {
  std::uint16_t raw = 0;  // bytes 8 and 9, big-endian
  std::string letters;    // three characters, '@' to '_'
};

struct VideoInput {
  std::uint8_t raw = 0;    // byte 20
  bool digital = false;    // bit 7
  int bpc = 0;             // DEPTHS entry of bits 6-4; 0 = not defined (digital only)
  int interface_code = 0;  // bits 2-0, index into INTERFACES (digital only)
};

// Byte 24.
struct FeatureFlags {
  std::uint8_t raw = 0;
  bool dpms_standby = false;      // bit 7
  bool dpms_suspend = false;      // bit 6
  bool dpms_off = false;          // bit 5
  int colour_code = 0;            // bits 4-3
  bool srgb_default = false;      // bit 2
  bool preferred_native = false;  // bit 1
  bool continuous = false;        // bit 0
};

struct BasicParams {
  VideoInput input;
  int wcm = 0;                  // byte 21
  int hcm = 0;                  // byte 22
  std::uint8_t gamma_raw = 0;   // byte 23
  std::optional<double> gamma;  // absent for 0xFF
  FeatureFlags features;
};

// CIE xy coordinates, 10 bits each (value / 1024), bytes 25 to 34.
struct Chromaticity {
  std::array<std::uint8_t, 10> raw{};
  bool srgb_template = false;  // the bytes every sRGB panel copies
  int red_x = 0, red_y = 0, green_x = 0, green_y = 0;
  int blue_x = 0, blue_y = 0, white_x = 0, white_y = 0;
};

struct StandardTiming {
  std::size_t offset = 0;
  int w = 0;
  int h = 0;
  int rate = 0;
  int aspect_code = 0;  // index into STD_ASPECT
};

struct RangeLimits {
  int vmin = 0, vmax = 0;  // Hz
  int hmin = 0, hmax = 0;  // kHz
  int max_clock_mhz = 0;
};

enum class DescriptorKind { kTiming, kDisplay };

// One of the four 18-byte slots of the base block.
struct Descriptor {
  std::size_t offset = 0;
  std::array<std::uint8_t, 18> raw{};
  DescriptorKind kind = DescriptorKind::kDisplay;
  DetailedTiming timing;             // kTiming
  std::uint8_t tag = 0;              // kDisplay: byte 3
  std::string text;                  // tags 0xFC, 0xFE, 0xFF: `_ascii` of bytes 5 to 17
  std::optional<RangeLimits> range;  // kDisplay, tag 0xFD
  bool all_zero = false;             // all 18 bytes are 0
};

struct ShortVideo {
  std::uint8_t raw = 0;
  int vic = 0;          // bits 6-0
  bool native = false;  // bit 7
};

struct ShortAudio {
  std::array<std::uint8_t, 3> raw{};
  int format = 0;    // bits 6-3 of the first byte, index into AUDIO_FORMAT_NAMES
  int channels = 0;  // bits 2-0 of the first byte, plus 1
};

struct VendorBlock {
  // Up to three bytes as stored, least significant first (fewer when the
  // payload is shorter); held in place, as a walk meets a vendor block in
  // nearly every HDMI EDID.
  std::array<std::uint8_t, 3> oui{};
  std::size_t oui_size = 0;
  Bytes oui_bytes() const { return Bytes(oui).first(oui_size); }
  bool hdmi = false;  // OUI 00-0C-03
  // HDMI only, when the payload holds the bytes.
  std::optional<std::array<int, 4>> physical_address;  // payload bytes 3 and 4
  std::optional<std::uint8_t> hdmi_flags;              // payload byte 5: AI, deep colour, DVI dual
  std::optional<int> max_tmds_mhz;                     // payload byte 6 × 5
};

// One block of the CTA data block collection.
struct DataBlock {
  std::size_t offset = 0;  // the header byte
  int tag = 0;             // bits 7-5 of the header
  int length = 0;          // bits 4-0: payload bytes claimed
  std::size_t payload_offset = 0;
  std::size_t payload_size = 0;       // bytes read, cut as the walk's BlockReach says
  std::optional<int> ext_tag;         // tag 7: the first payload byte
  std::vector<ShortVideo> video;      // tag 2
  std::vector<ShortAudio> audio;      // tag 1, whole descriptors only
  std::optional<VendorBlock> vendor;  // tag 3
};

struct TimingAt {
  std::size_t offset = 0;
  DetailedTiming timing;
};

struct CtaExtension {
  int revision = 0;            // block byte 1
  std::size_t dtd_offset = 0;  // block byte 2, inside the block
  std::uint8_t flags = 0;      // block byte 3
  bool underscan = false, basic_audio = false, ycbcr444 = false, ycbcr422 = false;
  // The collection opens with a 0x00 header: no data blocks (offset of it).
  std::optional<std::size_t> empty_collection;
  std::vector<DataBlock> data_blocks;  // in byte order; a zero-length block ends the walk
  std::vector<TimingAt> timings;
  // Zero bytes after the last timing up to the checksum byte, when all are 0.
  struct FreeSpace {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::optional<FreeSpace> free_space;
};

// One announced extension block whose 128 bytes are all present.
struct ExtensionBlock {
  int number = 0;  // 1 for the first extension block
  std::size_t offset = 0;
  std::uint8_t tag = 0;
  std::uint8_t checksum = 0;           // byte 127 of the block
  std::uint8_t expected_checksum = 0;  // the value byte 127 must hold
  bool checksum_ok = false;
  std::optional<CtaExtension> cta;  // tag 0x02
};

struct EdidModel {
  std::size_t size = 0;  // input bytes; below 128 the base block is padded with zeros
  bool header_ok = false;
  ManufacturerId manufacturer;
  std::uint16_t product = 0;
  std::uint32_t serial = 0;
  int week = 0;  // 0xFF: the year is a model year
  int year = 0;  // 1990 + byte 17
  int version = 0;
  int revision = 0;
  BasicParams basic;
  Chromaticity chroma;
  std::vector<int> established;          // EST_TABLE positions of the set timing bits
  bool established_reserved = false;     // a reserved bit of byte 37 is set
  std::vector<StandardTiming> standard;  // decoded slots in slot order
  std::array<Descriptor, 4> descriptors;
  int extension_count = 0;  // byte 126
  std::uint8_t checksum = 0;
  std::uint8_t expected_checksum = 0;
  bool checksum_ok = false;  // false when the base block is incomplete
  std::vector<ExtensionBlock> extensions;
  // The first announced extension block that the input does not wholly hold.
  std::optional<std::pair<int, std::size_t>> missing_block;  // (number, offset)
};

// Walks the base block and the announced extension blocks once.
EdidModel decode_edid(Bytes raw, const WalkOptions& options = kFieldWalk);

// The summary record as a view of `m`, walked from `raw` with kSummaryWalk;
// `parse_edid` is this view of that walk. Takes the model by value so that
// its timings and texts move into the record instead of being copied.
EdidSummary summary_of(EdidModel m, Bytes raw);

}  // namespace edid
