/*
 * Checks the text helpers against tables of inputs and expected results: counting and padding by
 * code point, reading colours and numbers, trimming, UTF-8 repair, line ends and Base64. Most
 * tests walk a local case table and stream the input into the assertion, so a failure shows which
 * row broke. Malformed input gets as much room as good input, since each helper has its own answer
 * to it: a replacement character, an empty optional, a clamped number or the bytes left as they
 * were. The tests share no state, and only the file-writing one touches the disk.
 */
#include "support/text/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "support/text/base64.h"
#include "support/text/text_file.h"

namespace {

// Width is counted in code points, not bytes or screen columns. "厂商 / 产品码" has 2 + 3 + 3 = 8 of
// them, so padding to 14 adds six spaces, although the Chinese characters take three bytes each.
TEST(Text, CodePointsAndPadding) {
  struct Case {
    const char* text;
    std::size_t points;
    std::size_t width;
    const char* padded;
  };
  const Case cases[] = {
      {"", 0, 3, "   "},
      {"abc", 3, 5, "abc  "},
      {"含义", 2, 5, "含义   "},
      {"厂商 / 产品码", 8, 14, "厂商 / 产品码      "},
      {"HDMI 物理地址ABCDE", 14, 14, "HDMI 物理地址ABCDE"},  // exactly the width: unchanged
      {"longer than width", 17, 4, "longer than width"},     // never cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::code_points(c.text), c.points) << c.text;
    EXPECT_EQ(support::pad_right(c.text, c.width), c.padded) << c.text;
  }
  // Stray continuation bytes do not count; a lone lead byte does.
  EXPECT_EQ(support::code_points("\x80\x80"), 0U);
  EXPECT_EQ(support::code_points("\xE4"), 1U);
}

TEST(Text, FirstCharacter) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"Nx", "N"},
      {"奇偶", "奇"},
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80"},  // four bytes
      {"\xE4\xB8", "\xE4\xB8"},                   // cut short: what there is
      {"\x80\x80", "\x80"},                       // a stray continuation byte
  };
  for (const auto& [text, first] : cases)
    EXPECT_EQ(support::first_character(text), first) << text;
}

TEST(Text, HexBytes) {
  EXPECT_EQ(support::hex_bytes(std::vector<std::uint8_t>{}), "");
  // Single-digit values keep their leading zero, letters come out in upper case, and spaces stand
  // only between bytes.
  EXPECT_EQ(support::hex_bytes(std::vector<std::uint8_t>{0xB5, 0xF0, 0x02, 0x0a}), "B5 F0 02 0A");
}

TEST(Text, OnlySixDigitHexColoursAreRead) {
  using support::hex_colour;
  using Channels = std::array<std::uint8_t, 3>;
  EXPECT_EQ(hex_colour("#1A2b3C"), (Channels{0x1a, 0x2b, 0x3c}));
  EXPECT_EQ(hex_colour("#ffffff"), (Channels{255, 255, 255}));
  EXPECT_EQ(hex_colour("#000000"), (Channels{0, 0, 0}));
  // Names, other lengths and anything malformed are nothing.
  for (const char* other : {"", "#", "#fff", "#12345", "#1234567", "#123456789abc", "gray60",
                            "123456#", "#12 456", "#gg0000", "#-12345", "#+12345", "#12345\n"})
    EXPECT_EQ(hex_colour(other), std::nullopt) << other;
  // The explicit length 7 keeps the NUL inside the view; built from a plain C string it would end
  // after "#12". With seven characters the length is right, so the NUL itself has to be refused.
  // The literal is split because "\0456" would be read as the octal escape \045 followed by "6".
  EXPECT_EQ(hex_colour(std::string_view("#12\0"
                                        "456",
                                        7)),
            std::nullopt);
}

TEST(TextNumbers, ShortestFormAndHalvesToEven) {
  EXPECT_EQ(support::shortest_number(20.0), "20");
  EXPECT_EQ(support::shortest_number(3.25), "3.25");
  EXPECT_EQ(support::shortest_number(0.5), "0.5");
  // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -2.5 gives -2.
  const struct {
    double v;
    long long rounded;
  } cases[] = {{2.5, 2}, {3.5, 4}, {18.75, 19}, {59.007, 59}, {64.013, 64}, {-2.5, -2}, {0.4, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(support::round_half_even(c.v), c.rounded) << c.v;
  // Converting a double outside the range of long long, or a NaN, is undefined in C++, so these
  // results must be chosen before any cast: the largest value and zero.
  EXPECT_EQ(support::round_half_even(1e30), std::numeric_limits<long long>::max());
  EXPECT_EQ(support::round_half_even(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Text, TrimTrailingSpaces) {
  EXPECT_EQ(support::trim_trailing_spaces("a b  "), "a b");
  EXPECT_EQ(support::trim_trailing_spaces("   "), "");
  EXPECT_EQ(support::trim_trailing_spaces("a\t "), "a\t");
}

}  // namespace

namespace {

TEST(Text, Utf8Sanitising) {
  // Each bad byte becomes its own U+FFFD (EF BF BD), so the three-byte surrogate yields three of
  // them. The "a\xFF" literal is split before "b" because a hex escape would take that letter as
  // another digit.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"中文", "中文"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(support::sanitize_utf8(in), out);
    // Ties the two functions together: text is valid exactly when sanitising leaves it unchanged.
    EXPECT_EQ(support::is_valid_utf8(in), in == out);
  }
}

}  // namespace

namespace {

TEST(TextTrims, EachTrimTakesItsOwnWhiteSpace) {
  struct Case {
    std::string text;
    std::string blanks;  // trim_blanks
    std::string ascii;   // trim_ascii_space
    std::string any;     // trim_space
  };
  const std::string ideographic = "\xE3\x80\x80";  // U+3000
  const std::string nbsp = "\xC2\xA0";             // U+00A0
  // The sets widen from left to right. For a space, 0x1C and U+3000, the first trim drops only the
  // space, the second also 0x1C, and the third leaves nothing.
  const Case cases[] = {
      {" \t M1 \r\n", "M1", "M1", "M1"},
      {"\x1CM1\x1F", "\x1CM1\x1F", "M1", "M1"},
      {ideographic + "M1" + nbsp, ideographic + "M1" + nbsp, ideographic + "M1" + nbsp, "M1"},
      {"", "", "", ""},
      {" \x1C" + ideographic, "\x1C" + ideographic, ideographic, ""},
      // A cut sequence at an end is not white space, and nothing reads past it.
      {"M1\xE3\x80", "M1\xE3\x80", "M1\xE3\x80", "M1\xE3\x80"},
      {"\xC2", "\xC2", "\xC2", "\xC2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::trim_blanks(c.text), c.blanks) << c.text;
    EXPECT_EQ(support::trim_ascii_space(c.text), c.ascii) << c.text;
    EXPECT_EQ(support::trim_space(c.text), c.any) << c.text;
  }
}

TEST(TextFile, LineEndsAreThePlatformsWhateverTheTextHad) {
  struct Case {
    std::string_view text;
    support::LineEnds ends;
    std::string_view written;
  };
  const Case cases[] = {
      {"a\nb\n", support::LineEnds::kCrLf, "a\r\nb\r\n"},
      {"a\r\nb", support::LineEnds::kCrLf, "a\r\nb"},  // never CR CR LF
      {"a\r\nb\n", support::LineEnds::kLf, "a\nb\n"},
      {"光机\r", support::LineEnds::kLf, "光机\r"},  // a lone CR is text
      {"", support::LineEnds::kCrLf, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(support::with_line_ends(c.text, c.ends), c.written) << c.text;
}

TEST(TextFile, WritesUtf8AndNamesTheFileWhenItCannot) {
  const auto dir = std::filesystem::temp_directory_path() / "vextrel-text-file-test";
  std::filesystem::create_directories(dir);
  support::write_text_file(dir / "log.txt", "12:00:01  ← ok\n", support::LineEnds::kCrLf);
  // Binary mode keeps the reading stream from turning CR LF back into LF on Windows, which would
  // hide what was written.
  std::ifstream in(dir / "log.txt", std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "12:00:01  ← ok\r\n");
  try {
    support::write_text_file(dir / "missing" / "log.txt", "x");
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("missing"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

TEST(Base64, DecodesWhatCompositorsSendAndRefusesTheRest) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  };
  // "RsvA" is the six-bit values 17, 44, 47, 0, which regroup into 46 CB C0. Empty text decodes to
  // an empty vector, which is distinct from the nullopt of refused input.
  const Case cases[] = {
      {"", Bytes{}},
      {"AP///////wA=", Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
      {"AP///////wA", Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},  // unpadded
      {"RsvA", Bytes{0x46, 0xCB, 0xC0}},
      {"Rg==", Bytes{0x46}},
      {"Rss=", Bytes{0x46, 0xCB}},
      {"Rs\nvA\r\n", Bytes{0x46, 0xCB, 0xC0}},  // wrapped
      {"R", std::nullopt},                      // six bits: no whole byte
      {"Rg=A", std::nullopt},                   // padding inside
      {"RsvA====", std::nullopt},               // padding after a whole group
      {"Rg===", std::nullopt},
      {"Rs-A", std::nullopt},  // the URL alphabet is not what is sent
      {"Rs\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(support::decode_base64(c.text), c.bytes) << c.text;
}
