#include "tools/board_sim/script_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "support/text/text.h"

namespace board_sim {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The word at the start of `rest`, taken off it with the blanks after it.
std::string_view take_word(std::string_view& rest) {
  std::size_t end = 0;
  while (end < rest.size() && !is_blank(rest[end]))
    ++end;
  const std::string_view word = rest.substr(0, end);
  // Blanks after the word go too: "F0  ok v1" gives "F0" and leaves "ok v1", with the payload's
  // inner blanks kept.
  while (end < rest.size() && is_blank(rest[end]))
    ++end;
  rest.remove_prefix(end);
  return word;
}

// A reply type: exactly two hex digits. Reply frames carry the type in one
// byte, so "100" must be refused rather than cut to a byte.
std::optional<std::uint8_t> reply_type(std::string_view word) {
  if (word.size() != 2) return std::nullopt;
  const int high = hex_digit(word[0]);
  const int low = hex_digit(word[1]);
  if (high < 0 || low < 0) return std::nullopt;
  // "F0" gives 15 * 16 + 0 = 240.
  return static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace

ScriptResult parse_script(std::string_view text, std::string_view name) {
  ScriptResult result;
  int number = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::string_view raw = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    ++number;
    const std::string_view line = support::trim_blanks(raw);
    if (line.empty() || line.front() == '#') continue;
    std::string_view rest = line;
    const std::string_view command = take_word(rest);
    const std::string_view type_word = take_word(rest);
    if (type_word == "--" && rest.empty()) {
      result.script[std::string(command)] = {0, "", true};  // heard, never answered
      continue;
    }
    const auto type = reply_type(type_word);
    if (!type) {
      result.error = fmt::format(
          "script {} line {}: expected 'COMMAND TYPE PAYLOAD' with TYPE two hex digits, or "
          "'COMMAND --', got '{}'",
          name, number, support::sanitize_utf8(line));
      return result;
    }
    result.script[std::string(command)] = {*type, std::string(rest)};
  }
  return result;
}

ScriptResult read_script(const std::string& path) {
  ScriptResult failed;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while (file && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    text.append(buffer, got);
  // fread gives 0 both at the end of the file and on a failure; ferror tells them apart.
  if (!file || std::ferror(file.get())) {
    failed.error = fmt::format("cannot read script {}: {}", path, std::strerror(errno));
    return failed;
  }
  return parse_script(text, path);
}

}  // namespace board_sim
