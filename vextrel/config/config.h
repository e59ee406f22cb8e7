// The run configuration: where the program keeps its files, the slot file
// pattern_slots.json (custom pattern slots, test area, remembered serial
// settings), and copying picked images into the run directory.
//
// Everything here runs on the user-interface thread (or the main thread of a
// console mode); SERIAL_CFG is never touched by a worker thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/serial/serial_settings.h"

namespace config {

// Default test-card size, and the size used when an area cannot be read.
inline constexpr int PAT_W = 640;
inline constexpr int PAT_H = 360;
// Test-card areas offered by the dashboard and the command line.
inline constexpr std::array<std::string_view, 3> AREA_OPTIONS = {"640x360", "800x600", "full"};
inline constexpr std::string_view DEFAULT_AREA = "640x360";
// Number of custom pattern slots ("Custom1" to "Custom10").
inline constexpr int SLOT_COUNT = 10;

// Whether JPEG, BMP and WebP can be shown (the optional image decoder was
// built in); without it only PNG and GIF.
extern const bool HAS_IMAGE_DECODER;
// The slot dialog's file types: ".png", ".gif", then with the decoder ".jpg",
// ".jpeg", ".bmp", ".webp".
std::vector<std::string> img_exts();

// The run directory (BASE_DIR): the executable's folder, or the user's data
// folder when the executable's folder is not writable (an installed program);
// and the slot file in it (SLOT_CONFIG).
std::filesystem::path base_dir();
std::filesystem::path slot_config();

struct PatternSlot {
  std::string name;                 // button label
  std::optional<std::string> file;  // image file name relative to the run directory
  bool operator==(const PatternSlot&) const = default;
};

// The remembered serial settings are the serial support's own settings
// record: what the slot file holds is what the dashboard hands the
// light-engine worker.
using SerialConfig = serial::Settings;

// The remembered serial settings, process-wide.
extern SerialConfig SERIAL_CFG;

// The ten default slots: 自定义1 to 自定义10, no images.
std::vector<PatternSlot> default_slots();

// Reads the slot file: (slots, area). Falls back to the defaults for a
// missing, unreadable, oversized, non-UTF-8, byte-order-marked or invalid
// file; may update SERIAL_CFG. Never fails.
std::pair<std::vector<PatternSlot>, std::string> load_slots(
    const std::filesystem::path& file = slot_config());

// The same from the file's text (for the fuzz target and tests).
std::pair<std::vector<PatternSlot>, std::string> parse_slots_text(const std::string& text);

// An existing slot file that could not be read: why, and where its content
// was kept so that the defaults taking its place lose nothing.
struct SlotFileFault {
  std::filesystem::path file;
  std::string reason;  // "第 3 行第 1 列不是有效的 JSON"
  std::optional<std::filesystem::path> backup;
  std::string backup_error;  // why there is no backup
  // A file above the size limit is backed up in part: (bytes kept, bytes
  // the file has).
  std::optional<std::pair<std::uintmax_t, std::uintmax_t>> backup_cut;
  // A link, a FIFO, a folder...: saves refuse it, so it needs no backup.
  bool left_alone = false;
};

// A slot whose image name in the file was not taken (outside the run
// directory, or holding a NUL): the slot counts as not configured.
struct RefusedSlotImage {
  int slot = 0;        // 0-9
  std::string name;    // the slot's button name
  std::string stored;  // the image name as the file holds it
  std::string reason;  // "是绝对路径, 不在运行目录内"
};

struct SlotFile {
  std::vector<PatternSlot> slots;
  std::string area;
  std::optional<SlotFileFault> fault;
  std::vector<RefusedSlotImage> refused;
};

// load_slots, and when the file exists but cannot be read, a backup of it
// made now ("pattern_slots.json.bak" or .bak.N, unless a backup with the same
// bytes exists; at most the first 1 MiB of a larger file) and the fault to
// tell the user about. First removes the temporary files that killed saves
// of this program left in the file's folder.
SlotFile open_slot_file(const std::filesystem::path& file = slot_config());

// The fault as the user is told it: the file, the reason, the backup.
std::string describe(const SlotFileFault& fault);
// A refused image name in one line, and all of them with a heading.
std::string describe(const RefusedSlotImage& refused);
std::string describe(const std::vector<RefusedSlotImage>& refused);

// Writes the slot file (current generation) with SERIAL_CFG. The new content
// goes to a temporary file in the same folder that then replaces the old
// file, so a crash never leaves a half-written file. A symbolic link, a
// read-only file or anything but a plain file at the name is a failure, and
// stays as it is. A file there that cannot be read as a slot file is first
// copied to "pattern_slots.json.bak" (or .bak.N, unless a backup with the
// same bytes exists), with one line on standard error. Image names outside
// the run directory are written as no image. Throws
// std::filesystem::filesystem_error or std::runtime_error on failure.
void save_slots(const std::vector<PatternSlot>& slots, const std::string& area,
                const std::filesystem::path& file = slot_config());

// The text save_slots writes (for tests and the golden file).
std::string slots_json_text(const std::vector<PatternSlot>& slots, const std::string& area,
                            const SerialConfig& serial);

// Copies an image into the run directory without overwriting anything and
// returns its file name there (the picked name, or stem_N.ext). A file that
// already lies there is not copied. Only a plain file is copied, under a
// temporary name first, so a kill midway leaves no cut-off image. Throws on
// failure.
std::string copy_image_into_script_dir(const std::filesystem::path& src,
                                       const std::filesystem::path& run_dir = base_dir());

}  // namespace config
