// The dashboard's settings file (pattern_slots.json in the run directory) as
// the dashboard holds it: the ten image slots and the test area, read once
// at start and written whole whenever one of them, or the serial settings
// the file also keeps, changes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/config/config.h"

namespace app_gui {

class SettingsFile {
 public:
  // Reads the file in `run_dir`; a fault (an unreadable file, set aside) is
  // kept for the dashboard to tell once its window is up.
  explicit SettingsFile(std::filesystem::path run_dir);
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  const std::filesystem::path& run_dir() const { return run_dir_; }
  const std::vector<config::PatternSlot>& slots() const { return slots_; }
  const config::PatternSlot& slot(int index) const;
  // The test area: what the area switch shows and projections use.
  const std::string& area() const { return area_; }
  const std::optional<config::SlotFileFault>& fault() const { return fault_; }
  // Image names the file held that were not taken (outside the run
  // directory, or with a NUL): those slots start unconfigured.
  const std::vector<config::RefusedSlotImage>& refused() const { return refused_; }

  // Changes held in memory; save() writes them. Throws std::out_of_range
  // for a slot index outside 0-9.
  void set_slot(int index, config::PatternSlot slot);
  void set_area(std::string area) { area_ = std::move(area); }
  // Writes the file (with the serial settings); throws std::exception with
  // the reason when it cannot.
  void save() const;

 private:
  std::filesystem::path run_dir_;
  std::vector<config::PatternSlot> slots_;
  std::string area_;
  std::optional<config::SlotFileFault> fault_;
  std::vector<config::RefusedSlotImage> refused_;
};

}  // namespace app_gui
