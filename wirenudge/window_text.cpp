/*
 * Turns the raw text of the entries into messages, with the hex_field functions deciding what is
 * valid. The error text takes the fields in their given order and quotes a bad one through
 * shown(); the target text compares parsed numbers, so spelling does not matter.
 */
#include "wirenudge/window_text.h"

#include <fmt/format.h>

#include "support/text/text.h"
#include "wirenudge/hex_field.h"

namespace wirenudge {

namespace {

// Enough to recognise a mistyped value; a pasted page stays one short line.
constexpr std::size_t kShownCharacters = 16;

std::string shown(std::string_view text) {
  const std::string valid = support::sanitize_utf8(support::trim_blanks(text));
  std::string out;
  std::string_view rest = valid;
  for (std::size_t n = 0; !rest.empty(); ++n) {
    // Tested before the 17th character is taken, so a text of exactly 16 is shown without the
    // ellipsis.
    if (n == kShownCharacters) return out + "…";
    const std::string_view c = support::first_character(rest);
    const auto byte = static_cast<unsigned char>(c[0]);
    // A pasted line feed or tab becomes "?" here, so the quoted text cannot break the message's
    // line.
    if (c.size() == 1 && (byte < 0x20 || byte == 0x7F)) {
      out += '?';
    } else {
      out += c;
    }
    rest.remove_prefix(c.size());
  }
  return out;
}

}  // namespace

std::string input_error_message(const std::vector<TypedField>& fields, std::string_view rule) {
  std::string message;
  for (const TypedField& f : fields) {
    switch (hex_problem(f.text)) {
      case HexProblem::kNone:
        break;
      case HexProblem::kEmpty:
        message += fmt::format("{} 为空\n", f.name);
        break;
      case HexProblem::kNotHex:
        message += fmt::format("{} “{}” 不是十六进制数\n", f.name, shown(f.text));
        break;
      case HexProblem::kTooLarge:
        message += fmt::format("{} “{}” 超出 00-FF\n", f.name, shown(f.text));
        break;
    }
  }
  return message + std::string(rule);
}

std::string quick_606e_target(std::string_view bank, std::string_view reg) {
  const auto b = hex_byte_value(bank);
  const auto r = hex_byte_value(reg);
  if (!b && !r) return "→ Bank/寄存器 无效";
  if (!b) return "→ Bank 无效";
  if (!r) return "→ 寄存器 无效";
  // Both readings hold a value from here on, because the returns above took every case where one
  // is missing.
  if (*b == 0x60 && *r == 0x6E) return "";
  return fmt::format("→ {:02X} {:02X}", *b, *r);
}

}  // namespace wirenudge
