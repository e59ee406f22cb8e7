// The result codes the Linux platforms answer a mode switch and the start-up
// guard with: the numbers Windows gives the same outcomes, so that the
// dashboard's "返回码" reads the same on every desktop.
#pragma once

#include <cstdint>

namespace display::switch_code {

inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kFailed = -1;        // refused, or not shown afterwards
inline constexpr std::int32_t kNoSuchMode = -2;    // not a mode of this output now
inline constexpr std::int32_t kNoSuchOutput = -5;  // no output of that name
inline constexpr std::int32_t kExtendFailed = 31;  // an output could not be put on the desktop

}  // namespace display::switch_code
