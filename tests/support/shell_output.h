// What a shell command prints on its standard output (add "2>&1" for both
// streams); empty when it could not be run.
#pragma once

#include <stdio.h>

#include <array>
#include <string>

namespace test_support {

inline std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
      out.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace test_support
