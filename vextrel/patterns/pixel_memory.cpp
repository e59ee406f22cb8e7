#include "vextrel/patterns/pixel_memory.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <new>
#include <stdexcept>

namespace patterns {

// A 3840x2160 frame is 25 MB, written once from start to end; the first
// touch of each 4 KiB page is a page fault, and where faults are dear (some
// 12 us each on the virtual machines we build and measure on) its 6000
// faults cost more than the decoding. Transparent huge pages, where the
// system gives them on request, turn them into a dozen.
void advise_huge_pages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  if (size < 2 * kHugePage) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

bool reserve_untouched(std::vector<std::uint8_t>& v, std::size_t size) {
  try {
    v.reserve(size);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  advise_huge_pages(v.data(), size);
  return true;
}

std::size_t bytes_per_pixel(PixelLayout layout) {
  return layout == PixelLayout::kRgb ? 3 : 4;
}

bool size_pixels(DecodedImage& img, int w, int h) {
  const std::size_t size =
      static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * bytes_per_pixel(img.layout);
  if (!reserve_untouched(img.pixels, size)) return false;
  img.pixels.resize(size);
  img.width = w;
  img.height = h;
  return true;
}

}  // namespace patterns
