/*
 * Checks all arguments first, then decodes the files in the order given, so a usage error is
 * reported before any file is opened. A file that cannot be read is reported and passed over, and
 * the rest are still printed.
 */
#include "tools/edid_inspect/inspect.h"

#include <algorithm>
#include <vector>

#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_file.h"

namespace edid_inspect {

using edid::edid_warning;
using edid::kMaxEdidBytes;
using edid::read_edid_file;
using edid::ReadError;

namespace {

constexpr std::string_view kUsage =
    "usage: edid-inspect [--fields] FILE...\n"
    "\n"
    "Decodes each FILE (a raw binary EDID, hex text such as 00 FF FF ..., or xxd\n"
    "output) and prints what the Vextrel console EDID dump prints for a display\n"
    "with that EDID. Warns on standard error when a file does not begin with the\n"
    "EDID header or is longer than 256 blocks (only those are decoded).\n"
    "\n"
    "  --fields    print the byte-by-byte field table instead\n"
    "  -h, --help  show this help and exit\n";

}  // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  bool fields = false;
  bool options_done = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "-h" || arg == "--help")) {
      out << kUsage;
      return 0;
    } else if (!options_done && arg == "--fields") {
      // The flag holds for every file, even those named before it.
      fields = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      err << "edid-inspect: unknown option '" << arg << "'\n" << kUsage;
      return 2;
    } else {
      // A lone "-" is a file name here, and so is anything after "--", even "-h".
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    err << "edid-inspect: no FILE given\n" << kUsage;
    return 2;
  }

  int status = 0;
  for (const std::string& path : files) {
    auto result = read_edid_file(path);
    if (const auto* failure = std::get_if<ReadError>(&result)) {
      // What is already printed goes out first, so messages keep their place when both streams
      // share a terminal.
      out.flush();
      err << "edid-inspect: " << path << ": " << failure->reason << '\n';
      // Later files that succeed do not reset this; warnings leave it alone.
      status = 1;
      continue;
    }
    // Only a view: the bytes belong to result, which lives until the end of this pass.
    std::span<const std::uint8_t> bytes = std::get<std::vector<std::uint8_t>>(result);
    if (const std::string warning = edid_warning(bytes); !warning.empty()) {
      out.flush();
      err << "edid-inspect: " << path << ": warning: " << warning << '\n';
    }
    // Cut only after the warning, which has to see the full length.
    bytes = bytes.first(std::min(bytes.size(), kMaxEdidBytes));
    out << "== " << path << '\n' << edid::edid_console_text(bytes, fields);
  }
  out.flush();
  return status;
}

}  // namespace edid_inspect
