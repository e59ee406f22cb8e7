/*
 * Loads the slot file once on construction and keeps its parts as members; set_slot changes memory
 * only, and save writes slots and area together to the path that was read.
 */
#include "vextrel/app_gui/settings_file.h"

#include <utility>

namespace app_gui {

namespace {
constexpr const char* kFileName = "pattern_slots.json";
}

SettingsFile::SettingsFile(std::filesystem::path run_dir) : run_dir_(std::move(run_dir)) {
  config::SlotFile file = config::open_slot_file(run_dir_ / kFileName);
  slots_ = std::move(file.slots);
  area_ = std::move(file.area);
  fault_ = std::move(file.fault);
  refused_ = std::move(file.refused);
}

const config::PatternSlot& SettingsFile::slot(int index) const {
  // A negative index becomes a huge size_t, so at() throws for it too.
  return slots_.at(static_cast<std::size_t>(index));
}

void SettingsFile::set_slot(int index, config::PatternSlot slot) {
  slots_.at(static_cast<std::size_t>(index)) = std::move(slot);
}

void SettingsFile::save() const {
  config::save_slots(slots_, area_, run_dir_ / kFileName);
}

}  // namespace app_gui
