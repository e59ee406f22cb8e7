// The built-in test patterns and solid-colour steps, as data shared by the
// command line, the dashboard and the pattern windows.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace patterns {

// Named patterns, key (also the command-line name and the kind) -> label.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> PATTERN_NAMES = {{
    {"Red", "纯红"},
    {"Green", "纯绿"},
    {"Blue", "纯蓝"},
    {"Checker", "黑白棋盘格"},
    {"Grid", "网格线"},
}};

struct SolidStep {
  std::string_view label;
  std::string_view colour;
};
// Solid-colour steps, one row per channel.
inline constexpr std::array<std::pair<std::string_view, std::array<SolidStep, 3>>, 3> SOLID_ROWS = {
    {
        {"R", {{{"55", "#550000"}, {"AA", "#AA0000"}, {"FF", "#FF0000"}}}},
        {"G", {{{"55", "#005500"}, {"AA", "#00AA00"}, {"FF", "#00FF00"}}}},
        {"B", {{{"55", "#000055"}, {"AA", "#0000AA"}, {"FF", "#0000FF"}}}},
    }};

}  // namespace patterns
