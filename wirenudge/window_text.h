// Texts of the Wirenudge window that depend on what the user typed: the
// input error box and the real target of the 0x606E quick row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wirenudge {

// One hexadecimal entry: its name as its label shows it ("Bank", "寄存器",
// "值") and the text it holds.
struct TypedField {
  std::string_view name;
  std::string_view text;
};

// The message of the "输入错误" box: a line for each field that is not a
// hex byte, naming it and saying why ("值 “100” 超出 00-FF", "寄存器 为空",
// "Bank “G1” 不是十六进制数"), then `rule`, the rule all of them must keep.
// A field's text is shown trimmed, cut after 16 characters, with control
// characters as "?" and invalid UTF-8 replaced.
std::string input_error_message(const std::vector<TypedField>& fields, std::string_view rule);

// Where the 0x606E row writes and reads, for the bank and register entries
// as typed: empty for bank 60 and register 6E (however they are written:
// 0x60, 6e), "→ 61 05" for any other valid pair, and for an invalid one
// which entry is wrong ("→ Bank 无效", "→ 寄存器 无效", "→ Bank/寄存器 无效").
std::string quick_606e_target(std::string_view bank, std::string_view reg);

}  // namespace wirenudge
