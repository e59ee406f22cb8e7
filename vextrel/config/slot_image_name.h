// A slot's image name as the settings file holds it. Slot images are files in
// the run directory, named relative to it; a name that reaches outside (an
// absolute path, "../..") or that a NUL would cut short at the system call
// ("ok.png\0../../etc/passwd" opens "ok.png") is not taken.
#pragma once

#include <filesystem>
#include <string>

namespace config {

struct SlotImageName {
  std::string name;     // the name to use, relative to the run directory
  std::string refusal;  // why the stored name is not taken; empty when it is
  bool taken() const { return refusal.empty(); }
};

// Judges `stored` for the run directory `run_dir` (empty when unknown: then
// no absolute name is taken). An absolute name inside the run directory, as
// older files may hold, is taken as the relative name it amounts to.
SlotImageName judge_slot_image_name(const std::string& stored,
                                    const std::filesystem::path& run_dir);

// `stored` as a message quotes it: control characters (NUL included) written
// as \u00XX so that nothing is cut or hidden.
std::string shown_name(const std::string& stored);

}  // namespace config
