// The PNG decoder built a second time, over libdeflate (the inflate the
// Windows build and Linux builds without ISA-L have), beside the ISA-L build
// in one program: compiled under a namespace of its own, so that the tests can
// hold both to the same pixels and refusals, and the bench can time both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png_over_libdeflate {

struct Decoded {
  std::vector<std::uint8_t> pixels;  // empty when refused
  int width = 0;
  int height = 0;
  std::string refusal;  // why, when refused
};

Decoded decode(const std::uint8_t* png, std::size_t size, bool bgrx);

}  // namespace png_over_libdeflate
