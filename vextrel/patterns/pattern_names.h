// Names of the built-in test patterns, in the order the program offers them.
#pragma once

#include <array>
#include <string_view>

namespace patterns {

inline constexpr std::array<std::string_view, 5> PATTERN_NAMES = {"Red", "Green", "Blue", "Checker",
                                                                  "Grid"};

}  // namespace patterns
