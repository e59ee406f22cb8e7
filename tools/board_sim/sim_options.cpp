/*
 * Turns the argument list into a `CommandLine` in one left-to-right pass, and holds the usage
 * text. Each turn of the loop compares one argument with the known names; an option with a value
 * hands its target field to a local helper, which checks the next argument, stores it and steps
 * past it. A problem is written to `error` as a sentence for the user, which also ends the loop.
 * Nothing is printed here.
 */
#include "tools/board_sim/sim_options.h"

#include <fmt/format.h>

#include "support/text/text.h"

namespace board_sim {

namespace {

constexpr std::string_view kUsage =
    "usage: board-sim [-h] [--link PATH] [--reply-delay MS] [--startup-delay MS] [--no-reply]\n"
    "                 [--noise] [--split] [--script FILE] [--injector [--fail-writes] [--drop]]\n"
    "\n"
    "Plays the light-engine board on a pseudo-terminal and prints its path. Without --link\n"
    "the terminal is linked as board (injector with --injector; board-2, board-3, ... while\n"
    "another simulator runs) in $XDG_RUNTIME_DIR/vextrel-sim, or /tmp/vextrel-sim-UID when\n"
    "XDG_RUNTIME_DIR is not set, where the port lists of the dashboard and wirenudge find it.\n"
    "  --link PATH          make PATH a symbolic link to the terminal instead\n"
    "  --reply-delay MS     answer each command MS milliseconds late\n"
    "  --startup-delay MS   the DLPC refuses M730..M732 for MS ms after start and M888\n"
    "  --no-reply           read commands but never answer\n"
    "  --noise              send stray bytes between reply frames\n"
    "  --split              write each reply in several pieces\n"
    "  --script FILE        canned replies, one per line: COMMAND TYPE PAYLOAD, TYPE two hex\n"
    "                       digits (M999 F0 okv1.2.3), or COMMAND -- for one never answered;\n"
    "                       empty lines and # comments are skipped\n"
    "  --injector           play the RP2040 I2C injector (text lines) instead of the board\n"
    "  --fail-writes        injector: writes fail after three retries (\"= FAIL ...\")\n"
    "  --drop               injector: commands are dropped (\"= 丢弃 ...\")\n"
    "  -h, --help           show this help and exit\n";

// An argument as it may be shown back: arguments are bytes, not always UTF-8.
std::string shown(std::string_view arg) {
  return support::sanitize_utf8(arg);
}

}  // namespace

std::string_view usage_text() {
  // The view refers to a string literal, so it stays valid for the whole run.
  return kUsage;
}

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine result;
  SimOptions& o = result.options;
  // `error` is part of the condition, so a later problem can't overwrite the first one.
  for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    auto delay = [&](std::chrono::milliseconds& into) {
      // `has_value` is tested first because `args[i + 1]` would be out of range for the last
      // argument. Both limits are accepted: 86400000 passes, 86400001 is refused.
      const auto ms = has_value ? support::parse_decimal(args[i + 1]) : std::nullopt;
      if (ms && *ms >= 0 && *ms <= kMaxDelayMs) {
        into = std::chrono::milliseconds(*ms);
      } else {
        result.error = fmt::format(
            "{} needs a whole number of milliseconds from 0 to {}, got {}", a, kMaxDelayMs,
            has_value ? "'" + shown(args[i + 1]) + "'" : std::string("nothing"));
      }
      // Steps onto the value so that the loop's own `++i` moves past it: with `--reply-delay 250`
      // at 0 and 1, the next turn starts at 2.
      ++i;
    };
    auto path = [&](std::string& into, std::string_view what) {
      // An empty path is refused like a missing one. A value that begins with a dash is taken as
      // the path, so `--link --noise` links to `--noise`.
      if (has_value && !args[i + 1].empty()) {
        into = args[i + 1];
      } else {
        result.error = fmt::format("{} needs a {}", a, what);
      }
      ++i;
    };
    if (a == "-h" || a == "--help") {
      result.help = true;
      // Later arguments are not looked at, but an error in an earlier one has already ended the
      // loop.
      return result;
    } else if (a == "--injector") {
      o.injector = true;
    } else if (a == "--fail-writes") {
      o.fail_writes = true;
    } else if (a == "--drop") {
      o.drop = true;
    } else if (a == "--link") {
      path(o.link, "PATH for the link");
    } else if (a == "--reply-delay") {
      delay(o.reply_delay);
    } else if (a == "--startup-delay") {
      delay(o.startup_delay);
    } else if (a == "--no-reply") {
      o.no_reply = true;
    } else if (a == "--noise") {
      o.noise = true;
    } else if (a == "--split") {
      o.split = true;
    } else if (a == "--script") {
      path(o.script, "FILE of canned replies");
    } else if (a.starts_with("-")) {
      // Names are compared whole, so `--link=x` and a lone `-` end up here.
      result.error = "unknown option '" + shown(a) + "'";
    } else {
      result.error = "unexpected argument '" + shown(a) + "' (board-sim takes only options)";
    }
  }
  // After an error the options read before it remain set, so `error` has to be checked before they
  // are used.
  return result;
}

}  // namespace board_sim
