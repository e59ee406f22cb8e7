#include "support/kit/phrase_wrap.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "support/text/text.h"

namespace kit {

namespace {

// The UTF-8 characters of a line, each as its bytes.
std::vector<std::string> characters(std::string_view line) {
  std::vector<std::string> out;
  while (!line.empty()) {
    const std::string_view c = support::first_character(line);
    out.emplace_back(c);
    line.remove_prefix(c.size());
  }
  return out;
}

bool is_blank(const std::string& c) {
  return c == " " || c == "\t";
}

bool is_latin_letter_or_digit(const std::string& c) {
  return c.size() == 1 && std::isalnum(static_cast<unsigned char>(c[0])) != 0;
}

// A line may end after these: blanks, the punctuation that closes a phrase,
// and path separators. Latin punctuation closes a phrase only where a word
// does not go on right after it: "org.gnome.Mutter", "1.5" and "a,b" are one
// word each.
bool breaks_after(const std::string& c, const std::string* next) {
  static const std::vector<std::string> always = {" ",  "\t", ")",  "]",  "/",  "\\", "-",
                                                  "，", "。", "；", "：", "！", "？", "、",
                                                  "）", "】", "」", "』", "》"};
  static const std::vector<std::string> between_words = {",", ";", ":", "!", "?", "."};
  for (const std::string& m : always)
    if (c == m) return true;
  for (const std::string& m : between_words)
    if (c == m) return next == nullptr || !is_latin_letter_or_digit(*next);
  return false;
}

// ... and before these: an opening bracket starts a phrase.
bool breaks_before(const std::string& c) {
  static const std::vector<std::string> marks = {"(", "[", "（", "【", "「", "『", "《"};
  for (const std::string& m : marks)
    if (c == m) return true;
  return false;
}

std::string join(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i)
    s += chars[i];
  return s;
}

// Trailing blanks of a finished line go: they would only push it wider.
std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.pop_back();
  return s;
}

void wrap_line(std::string_view line, int width,
               const std::function<int(const std::string&)>& measure,
               std::vector<std::string>& out) {
  const std::vector<std::string> chars = characters(line);
  std::size_t start = 0;
  while (start < chars.size()) {
    // Leading blanks of a continued line are dropped too.
    if (start > 0) {
      while (start < chars.size() && is_blank(chars[start]))
        ++start;
      if (start == chars.size()) break;
    }
    if (measure(join(chars, start, chars.size())) <= width) {
      out.push_back(join(chars, start, chars.size()));
      return;
    }
    // The longest prefix that fits, then the last boundary within it.
    std::size_t fits = start + 1;
    while (fits < chars.size() && measure(join(chars, start, fits + 1)) <= width)
      ++fits;
    std::size_t end = 0;
    for (std::size_t i = fits; i > start; --i) {
      const bool after = breaks_after(chars[i - 1], i < chars.size() ? &chars[i] : nullptr);
      // A blank just past the room ends the line as well as one inside it.
      const bool before = i < chars.size() && (breaks_before(chars[i]) || is_blank(chars[i]));
      if (after || before) {
        end = i;
        break;
      }
    }
    if (end == 0) end = fits;  // no boundary: cut between characters
    out.push_back(without_trailing_blanks(join(chars, start, end)));
    start = end;
  }
}

}  // namespace

std::vector<std::string> wrap_phrases(const std::string& text, int width,
                                      const std::function<int(const std::string&)>& measure) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t nl = text.find('\n', from);
    const std::string_view line = std::string_view(text).substr(
        from, nl == std::string::npos ? std::string::npos : nl - from);
    if (line.empty()) {
      out.emplace_back();
    } else {
      std::vector<std::string> lines;
      wrap_line(line, width, measure, lines);
      out.insert(out.end(), lines.begin(), lines.end());
    }
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return out;
}

}  // namespace kit
