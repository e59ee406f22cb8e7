// Where running board simulators announce themselves, so the port lists can
// offer them without the user knowing their pseudo-terminal's path.
//
// Each simulator started without a link of its own puts a symbolic link to
// its terminal into a per-user folder: "board" (the light-engine board) or
// "injector" (the RP2040 I2C injector), "board-2", "board-3", ... while the
// first name is taken by another simulator that is still running. The folder
// is $XDG_RUNTIME_DIR/vextrel-sim, or /tmp/vextrel-sim-<uid> without
// XDG_RUNTIME_DIR. Only a folder that this user owns and nobody else may
// write is trusted: in a shared /tmp another user could create it first and
// plant links to terminals of their own.
//
// POSIX only; on Windows there is no folder and nothing is listed or linked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/serial/serial_port.h"

namespace serial {

inline constexpr std::string_view kBoardLinkName = "board";
inline constexpr std::string_view kInjectorLinkName = "injector";
inline constexpr std::string_view kBoardLinkDescription = "board-sim 模拟器";
inline constexpr std::string_view kInjectorLinkDescription = "board-sim I2C 注入器模拟";

// What a simulator plays, as its link's name says.
enum class Simulator { kBoard, kInjector };

// $XDG_RUNTIME_DIR/vextrel-sim when XDG_RUNTIME_DIR is set and not empty,
// else /tmp/vextrel-sim-<uid>. Empty on Windows.
std::filesystem::path simulator_link_dir();

// The simulators running now: the folder's links that lead to a live
// pseudo-terminal and carry one of the names above, in name order ("board",
// "board-2", ..., "board-10", then "injector", ...). device is the link's
// full path. Anything else in the folder is passed over; a folder that is not
// this user's alone gives nothing. Never throws.
std::vector<PortInfo> list_simulator_links();

// What the simulator behind `device` plays, when `device` is a link in
// simulator_link_dir() with a name a simulator gives its link (as
// list_simulator_links names them); nothing for any other port, and always
// nothing on Windows. Looks at the name only: the file is not read.
std::optional<Simulator> simulator_of(const std::string& device);

struct SimulatorLink {
  std::filesystem::path path;  // the link made; empty on failure
  std::string error;           // why there is none, for the user
};

// Links `terminal` into simulator_link_dir() (made, mode 0700, when missing)
// as `base`, or base-2, base-3, ... while the name leads to a live
// pseudo-terminal. A link whose terminal is gone is replaced; any other entry
// is left alone and its name skipped. Never throws.
SimulatorLink link_simulator(std::string_view base, const std::string& terminal);

// Removes `link` if it still leads to `terminal`.
void unlink_simulator(const std::filesystem::path& link, const std::string& terminal);

}  // namespace serial
