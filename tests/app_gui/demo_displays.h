// Displays for the dashboard's tests and screenshots: a fake machine with a
// real monitor's EDID and a display whose monitor has none.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vextrel/display/platform_fake.h"

namespace dashboard_test {

namespace fs = std::filesystem;
using namespace display;

inline const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\";

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> fixture_edid(const std::string& name) {
  return read_bytes(fs::path(VEXTREL_FIXTURES) / "edid" / name);
}

// Two displays: a real monitor's EDID with four driver modes, and a display
// whose monitor has no EDID.
inline FakeFixture two_displays() {
  FakeFixture f;
  FakeAdapter a1{"\\\\.\\DISPLAY1",
                 "NVIDIA GeForce RTX 3060",
                 DISPLAY_DEVICE_ATTACHED_TO_DESKTOP,
                 {{"\\\\.\\DISPLAY1\\Monitor0", "Acer V193W", DISPLAY_DEVICE_ACTIVE,
                   "MONITOR\\ACR0025\\5&2f3a&0&UID256"}},
                 FakeMode{1440, 900, 60, 32, -1440, 0},
                 {{1440, 900, 60}, {1280, 720, 60}, {1024, 768, 60}, {800, 600, 60}},
                 0};
  FakeAdapter a2{
      "\\\\.\\DISPLAY2",
      "Intel(R) UHD Graphics 630",
      DISPLAY_DEVICE_ATTACHED_TO_DESKTOP,
      {{"\\\\.\\DISPLAY2\\Monitor0", "", DISPLAY_DEVICE_ACTIVE, "MONITOR\\Default_Monitor\\x"}},
      FakeMode{1920, 1080, 60},
      {{1920, 1080, 60}, {1280, 720, 60}},
      0};
  f.adapters = {a1, a2};
  f.registry[kEnum + "ACR0025\\5&2f3a&0&UID256\\Device Parameters"].values["EDID"] =
      FakePlatform::binary(fixture_edid("acer-ACR0025-2CB249CB6475.bin"));
  return f;
}

}  // namespace dashboard_test
