/*
 * Classifies commands and checks whether a reply can belong to one. Each test goes through the
 * same normalised key, so spacing and case cannot make two of them disagree about a command.
 */
#include "vextrel/dlpc/board_commands.h"

#include <charconv>

#include "support/text/text.h"

namespace dlpc {

std::string command_key(std::string_view cmd) {
  std::string key(support::trim_space(cmd));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

bool is_light_off(std::string_view cmd) {
  return command_key(cmd) == "M730S1";
}

// A prefix test, so "M730S0Tx" counts as light on although exposure_time() finds no timer in it.
bool is_light_on(std::string_view cmd) {
  return command_key(cmd).starts_with("M730S0");
}

std::optional<std::chrono::milliseconds> exposure_time(std::string_view cmd) {
  const std::string key = command_key(cmd);
  constexpr std::string_view prefix = "M730S0T";
  if (!key.starts_with(prefix) || key.size() == prefix.size()) return std::nullopt;
  long long ms = 0;
  const char* first = key.data() + prefix.size();
  const char* last = key.data() + key.size();
  const auto [end, error] = std::from_chars(first, last, ms);
  // The number must fill the rest of the key: "M730S0T2500" gives 2500 ms, while "M730S0T25x", a
  // negative value or an overflow gives none.
  if (error != std::errc() || end != last || ms < 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

bool is_exposure_end_query(std::string_view cmd) {
  return command_key(cmd) == "M737";
}

bool may_answer(std::string_view cmd, const Frame& reply) {
  if (reply.type_code != TYPE_OK) return true;  // a refusal answers whatever was asked
  const std::string key = command_key(cmd);
  const std::string_view payload = reply.payload;
  if (key == "M201" || key == "M202") return payload.starts_with("okTL:");
  if (key == "M732") return payload.starts_with("okR");
  if (key == "M999") return payload.starts_with("okv");
  // The light's own answers, whose pairing decides whether the light counts
  // as off: a plain "ok".
  if (key == "M730S1" || key == "M737") return payload == "ok";
  return true;
}

}  // namespace dlpc
