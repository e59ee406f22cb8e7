// Labels shortened to a width with "…", measured here as ten pixels a
// character and twenty for a Chinese one, as a font draws them about.
#include "support/kit/elide.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/text/text.h"

namespace {

// Ten per character (a stray byte, or a sequence cut short, is one), twenty
// for CJK ideographs and full-width forms; with `marks_count` false,
// combining marks, joiners and variation selectors take no room, as in a
// font.
int measure(std::string_view s, bool marks_count) {
  int w = 0;
  while (!s.empty()) {
    const std::string_view c = support::first_character(s);
    s.remove_prefix(c.size());
    std::uint32_t cp = 0;
    if (c.size() > 1 &&
        c.size() == static_cast<std::size_t>(std::countl_one(static_cast<unsigned char>(c[0])))) {
      cp = static_cast<unsigned char>(c[0]) & (0x7F >> c.size());
      for (const char k : c.substr(1))
        cp = (cp << 6) | (static_cast<unsigned char>(k) & 0x3F);
    }
    const bool mark =
        (cp >= 0x0300 && cp <= 0x036F) || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F);
    const bool wide = (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
    w += mark && !marks_count ? 0 : wide ? 20 : 10;
  }
  return w;
}

std::string repeated(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += s;
  return out;
}

TEST(Elide, ALabelThatDoesNotFitIsCutBetweenCharactersWithAnEllipsis) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    bool marks_count;
    std::string shown;
  };
  const Case cases[] = {
      {"fits", "自定义10", 80, false, "自定义10"},
      {"a long ASCII name", repeated("Checker40px-", 25), 84, false, "Checker…"},
      {"a long Chinese name, wide characters", repeated("校准图案均匀性", 43), 84, false,
       "校准图…"},
      {"a narrow and a wide character where only the wide one would not fit", "ab校准", 50, false,
       "ab校…"},
      {"blanks before the cut go", "Grid 20 px pattern", 60, false, "Grid…"},
      // e and its combining acute accent are one letter: never shown as e.
      {"a combining mark stays with its letter", "cafe\u0301 noir", 50, true, "caf…"},
      {"an emoji sequence (joiner) stays whole or goes", "\U0001F469\u200D\U0001F4BB bench", 30,
       true, "…"},
      {"... and stays whole", "\U0001F469\u200D\U0001F4BB bench", 40, true,
       "\U0001F469\u200D\U0001F4BB…"},
      {"a variation selector stays with its symbol", "\u2699\uFE0F gear", 20, true, "…"},
      {"nothing fits: the ellipsis alone", "自定义10", 5, false, "…"},
      {"stray bytes are characters of their own",
       "\x80\x80"
       "abc",
       30, false, "\x80\x80…"},
      {"a sequence cut short at the end", "abcd\xE6\x9C", 50, false, "abcd\xE6\x9C"},
  };
  for (const Case& c : cases) {
    int calls = 0;
    const std::string shown = kit::elide_to_width(c.text, c.width, [&](const std::string& s) {
      ++calls;
      return measure(s, c.marks_count);
    });
    EXPECT_EQ(shown, c.shown) << c.what;
    // Each measure may mean laying out a widget: a 300-character name takes
    // a handful, not one per character.
    EXPECT_LE(calls, 12) << c.what;
  }
}

}  // namespace
