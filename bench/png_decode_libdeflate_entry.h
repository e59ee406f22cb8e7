// The PNG decoder over libdeflate: the decoded bytes, 0 when refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace png_bench {

std::size_t decode_over_libdeflate(const std::uint8_t* png, std::size_t size, bool bgrx);

}  // namespace png_bench
