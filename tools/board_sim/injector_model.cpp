/*
 * Plays the injector's text protocol: a line is split into words, the word count and first letter
 * pick write or read, and the numbers are checked before the register map is touched. A write
 * stores its value's text under a numeric key and a later read prints that text. The drop option
 * answers ahead of parsing, so even a malformed line is reported as dropped.
 */
#include "tools/board_sim/injector_model.h"

namespace board_sim {

namespace {

// The words of a command line, split at spaces (the firmware's only
// separator; a tab stays inside its word and makes the command unknown).
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ')
      ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ')
      ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::uint8_t> injector_byte(std::string_view word) {
  // A bare "0x" is too short to lose its prefix, so its x reaches hex_digit and the word is
  // refused.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
  }
  if (word.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : word) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
    // Checking after each digit keeps value from overflowing on long words: "100" reaches 256 and
    // is refused, while "0006D" ends at 109.
    if (value > 0xFF) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::vector<std::string> InjectorModel::command(const std::string& line) {
  std::vector<std::string> out{line};  // the echo
  if (options_.drop) {
    out.push_back("= 丢弃 (总线持续忙, 未找到静置窗口)");
    return out;
  }
  const auto w = words_of(line);
  const bool write = w.size() == 4 && w[0] == "w";
  const bool read = w.size() == 3 && w[0] == "r";
  // The word count is tested first, so w[1] and w[2] exist when they are read.
  const auto bank = write || read ? injector_byte(w[1]) : std::nullopt;
  const auto reg = write || read ? injector_byte(w[2]) : std::nullopt;
  if (!bank || !reg || (write && !injector_byte(w[3]))) {
    out.push_back("? 未知命令: " + line);
    return out;
  }
  // The result names the register as the command spelt it, in upper case.
  const std::string name = upper(w[1]) + " " + upper(w[2]);
  // Bank 60 and register 6D give 96 * 256 + 109 = 24685; both parts fit a byte, so keys never
  // collide.
  const auto key = static_cast<std::uint16_t>(*bank * 256 + *reg);
  // A failed write leaves the map alone, so a later read still shows the earlier value.
  if (write && options_.fail_writes) {
    out.push_back("= FAIL " + name + " <- " + w[3] + " (重试3次)");
  } else if (write) {
    registers_[key] = w[3];
    out.push_back("= OK " + name + " <- " + w[3] + " 读回 " + w[3]);
  } else {
    const auto it = registers_.find(key);
    out.push_back("= " + name + " -> " + (it == registers_.end() ? std::string("00") : it->second));
  }
  return out;
}

}  // namespace board_sim
