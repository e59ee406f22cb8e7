#include "vextrel/edid/edid_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "support/files/regular_file.h"
#include "support/text/text.h"
#include "support/text/text_file.h"

namespace edid {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// A word as an error shows it: at most 32 bytes, cut at a character boundary.
std::string shown(std::string_view word) {
  if (word.size() <= 32) return std::string(word);
  std::size_t cut = 32;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(word.substr(0, cut)) + "…";
}

// The part of a line that holds hex bytes. An xxd line starts with its offset
// and a colon ("00000010: "); its hex groups then end at the first two spaces
// in a row, after which comes the ASCII column (any printable text, so it must
// not be read as hex). Any other line is hex bytes throughout.
std::string_view hex_part(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_space(line[start]))
    ++start;
  std::size_t colon = start;
  while (colon < line.size() && hex_value(line[colon]) >= 0)
    ++colon;
  if (colon == start || colon >= line.size() || line[colon] != ':') return line;
  std::string_view groups = line.substr(colon + 1);
  if (groups.starts_with(' ')) groups.remove_prefix(1);
  return groups.substr(0, groups.find("  "));
}

// The column (from 1, in characters) at which `at`, a place inside `line`,
// stands.
int column_of(std::string_view line, const char* at) {
  int column = 1;
  for (const char* p = line.data(); p < at; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++column;
  return column;
}

}  // namespace

// How a file is told apart: a binary EDID begins with the header byte 0x00
// and holds 0xFF bytes, and neither can appear in text (0x00 is a control
// character, 0xFF is never valid in UTF-8). So a file is hex text when, after
// an optional UTF-8 byte-order mark, it is valid UTF-8 without control
// characters other than tab, LF, VT, form feed and CR. Everything else is read
// as binary: every real EDID, and anything else binary, which the header
// warning then reports. Text that is not hex (a README given by mistake) is an
// error rather than decoded as if its characters were EDID bytes.
bool is_text(std::string_view content) {
  content = without_byte_order_mark(content);
  const bool control = std::any_of(content.begin(), content.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && !is_space(c)) || b == 0x7F;
  });
  return !control && support::is_valid_utf8(content);
}

std::variant<std::vector<std::uint8_t>, HexTextError> decode_hex_text(std::string_view text) {
  text = without_byte_order_mark(text);
  std::vector<std::uint8_t> bytes;
  int number = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::string_view whole_line = text.substr(0, lf);
    const std::string_view line = hex_part(whole_line);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    ++number;
    std::size_t i = 0;
    while (i < line.size()) {
      if (is_space(line[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() && !is_space(line[end]))
        ++end;
      const std::string_view word = line.substr(i, end - i);
      const int column = column_of(whole_line, word.data());
      if (!std::all_of(word.begin(), word.end(), [](char c) { return hex_value(c) >= 0; })) {
        return HexTextError{fmt::format("line {}: '{}' is not hex", number, shown(word)), number,
                            column, "a word that is not hex"};
      }
      if (word.size() % 2 != 0) {
        return HexTextError{
            fmt::format("line {}: odd number of hex digits in '{}'", number, shown(word)), number,
            column, "an odd number of hex digits"};
      }
      for (std::size_t d = 0; d < word.size(); d += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(hex_value(word[d]) * 16 + hex_value(word[d + 1])));
      i = end;
    }
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> parse_hex_text(std::string_view text) {
  auto result = decode_hex_text(text);
  auto* bytes = std::get_if<std::vector<std::uint8_t>>(&result);
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::move(*bytes);
}

std::variant<std::vector<std::uint8_t>, ReadError> read_edid_file(const std::string& path) {
  // Only a plain file: a FIFO would block the open, /dev/zero never ends.
  auto read = support::read_regular_file(path, kMaxFileBytes);
  if (const auto* refusal = std::get_if<support::FileRefusal>(&read)) {
    if (refusal->why == support::FileRefusal::Why::kTooLarge) {
      return ReadError{"file is larger than 1 MiB"};
    }
    return ReadError{support::refusal_text_en(*refusal)};
  }
  const std::string& content = std::get<std::string>(read);
  if (!is_text(content)) return std::vector<std::uint8_t>(content.begin(), content.end());
  auto hex = decode_hex_text(content);
  if (auto* failure = std::get_if<HexTextError>(&hex)) {
    // Where, never what: a file given by mistake (a password file through a
    // link) must not have its text printed.
    return ReadError{fmt::format("hex text: line {}, column {}: {}", failure->line, failure->column,
                                 failure->what)};
  }
  return std::get<std::vector<std::uint8_t>>(std::move(hex));
}

std::string edid_warning(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  std::string warning;
  if (bytes.size() < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), bytes.begin())) {
    warning = "does not begin with the EDID header 00 FF FF FF FF FF FF 00";
  }
  if (bytes.size() > kMaxEdidBytes) {
    if (!warning.empty()) warning += "; ";
    warning += fmt::format(
        "{} bytes is more than an EDID's {} blocks of 128 bytes: only the first {} blocks "
        "({} bytes) are decoded",
        bytes.size(), kMaxEdidBlocks, kMaxEdidBlocks, kMaxEdidBytes);
  }
  return warning;
}

EdidFileFormat format_for(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".txt" ? EdidFileFormat::kHexText : EdidFileFormat::kBinary;
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    out += support::hex_bytes(bytes.subspan(at, std::min<std::size_t>(16, bytes.size() - at)));
    out += '\n';
  }
  return out;
}

void write_edid_file(const std::string& path, std::span<const std::uint8_t> bytes,
                     EdidFileFormat format) {
  if (format == EdidFileFormat::kHexText) {
    support::write_text_file(path, hex_text(bytes));
    return;
  }
  support::write_file_bytes(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace edid
