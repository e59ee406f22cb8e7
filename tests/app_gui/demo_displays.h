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

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> fixture_edid(const std::string& name) {
  return read_bytes(fs::path(VEXTREL_FIXTURES) / "edid" / name);
}

// Two displays: a real monitor's EDID with four driver modes, left of the
// primary, and a display whose monitor has no EDID.
inline FakeFixture two_displays() {
  FakeOutput acer;
  acer.device = "\\\\.\\DISPLAY1";
  acer.adapter = "NVIDIA GeForce RTX 3060";
  acer.monitor = "Acer V193W";
  acer.edid = fixture_edid("acer-ACR0025-2CB249CB6475.bin");
  acer.current = FakeMode{1440, 900, 60000};
  acer.x = -1440;
  acer.modes = {{1440, 900, 60000}, {1280, 720, 60000}, {1024, 768, 60000}, {800, 600, 60000}};
  FakeOutput without_edid;
  without_edid.device = "\\\\.\\DISPLAY2";
  without_edid.adapter = "Intel(R) UHD Graphics 630";
  without_edid.current = FakeMode{1920, 1080, 60000};
  without_edid.modes = {{1920, 1080, 60000}, {1280, 720, 60000}};
  FakeFixture f;
  f.outputs = {acer, without_edid};
  return f;
}

}  // namespace dashboard_test
