/*
 * Builds blank device and mode records and moves text between UTF-8 strings and fixed-size UTF-16
 * fields. Writing a field decodes UTF-8 to code points, re-encodes them as UTF-16 and cuts the
 * result to fit; reading stops at the terminator and converts back. The functions share no state.
 */
#include "vextrel/display/platform_win32_records.h"

#include <algorithm>
#include <cstring>

namespace display {

DISPLAY_DEVICEW new_display_device() {
  DISPLAY_DEVICEW d;
  std::memset(&d, 0, sizeof d);
  d.cb = sizeof d;
  return d;
}

DEVMODEW new_devmode() {
  DEVMODEW dm;
  std::memset(&dm, 0, sizeof dm);
  dm.dmSize = sizeof dm;
  return dm;
}

std::u16string utf8_to_utf16(const std::string& utf8) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      // The loop reads utf8[i + k] unchecked, so a sequence running past the end of the string
      // must skip it.
      bool ok = i + len <= n;
      char32_t v = b0 & (0x7F >> len);
      for (std::size_t k = 1; ok && k < len; ++k) {
        const auto b = static_cast<unsigned char>(utf8[i + k]);
        ok = (b & 0xC0) == 0x80;
        v = (v << 6) | (b & 0x3F);
      }
      // Smallest code point allowed per length, indexed by len, which refuses overlong forms: C0
      // 80 decodes to 0, below 0x80.
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
      } else {
        // Consumes only the lead byte, so a valid character right after a broken sequence still
        // decodes.
        len = 1;
      }
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, giving the pair D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string utf16_to_utf8(const std::u16string& utf16) {
  std::string out;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string field_text(const char16_t* field, std::size_t units) {
  // With no zero unit the search ends at field + units, so a full field is read whole without
  // overrunning it.
  const char16_t* end = std::find(field, field + units, u'\0');
  return utf16_to_utf8(std::u16string(field, end));
}

void set_field(char16_t* field, std::size_t units, const std::string& utf8) {
  // For an empty field, units - 1 below would wrap around.
  if (units == 0) return;
  const std::u16string text = utf8_to_utf16(utf8);
  const std::size_t count = std::min(text.size(), units - 1);
  std::copy_n(text.begin(), count, field);
  // Zeroes the whole tail: at least the terminator, plus leftovers of any longer earlier text.
  std::fill(field + count, field + units, u'\0');
}

}  // namespace display
