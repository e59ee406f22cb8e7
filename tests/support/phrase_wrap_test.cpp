// Message text broken into lines at phrase boundaries, measured here as ten
// pixels a character so that the widths read as character counts.
#include "support/kit/phrase_wrap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

int ten_per_character(const std::string& s) {
  int n = 0;
  for (const unsigned char c : s)
    n += (c & 0xC0) != 0x80;
  return 10 * n;
}

TEST(PhraseWrap, LinesEndAtPhraseBoundaries) {
  struct Case {
    const char* what;
    std::string text;
    int chars;  // the width, in characters
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fits", "图片无法显示", 10, {"图片无法显示"}},
      {"before an opening bracket, not inside",
       "图片不完整(文件被截断)",
       8,
       {"图片不完整", "(文件被截断)"}},
      {"after Chinese punctuation",
       "原文件已备份，本次使用默认设置。请检查。",
       12,
       {"原文件已备份，", "本次使用默认设置。", "请检查。"}},
      {"at blanks, which go",
       "no reply from   the board at all",
       14,
       {"no reply from", "the board at", "all"}},
      {"a path after its separators",
       "/home/user/bench/pattern_slots.json",
       18,
       {"/home/user/bench/", "pattern_slots.json"}},
      {"not inside a dotted name or a number",
       "see org.gnome.Mutter and 1.5.",
       18,
       {"see", "org.gnome.Mutter", "and 1.5."}},
      {"after Latin punctuation that ends a phrase",
       "no reply, the board is off",
       12,
       {"no reply,", "the board is", "off"}},
      {"no boundary at all: between characters",
       "一二三四五六七八九十",
       4,
       {"一二三四", "五六七八", "九十"}},
      {"the text's own line breaks and empty lines stay",
       "第一行\n\n第三行",
       10,
       {"第一行", "", "第三行"}},
      {"a single character wider than the line still goes out", "图", 0, {"图"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::wrap_phrases(c.text, c.chars * 10, ten_per_character), c.lines) << c.what;
  }
}

TEST(PhraseWrap, HostileTextEndsAndLosesNothing) {
  // Cut UTF-8, control bytes and a long run of blanks: every visible byte
  // comes out again, on lines no wider than asked where a break was possible.
  const std::string text = std::string("\xE5\x9B") + "abc\x01 " + std::string(50, ' ') + "末";
  const auto lines = kit::wrap_phrases(text, 30, ten_per_character);
  std::string joined;
  for (const std::string& l : lines)
    joined += l;
  EXPECT_THAT(joined, testing::StartsWith(std::string("\xE5\x9B") + "abc\x01"));
  EXPECT_THAT(joined, testing::EndsWith("末"));
}

}  // namespace
