#include "vextrel/entry/hdmi_gui.h"

#include <fmt/format.h>

#include "vextrel/display/display_win.h"
#include "vextrel/edid/edid_console.h"
#include "vextrel/entry/cli_options.h"
#include "vextrel/entry/pattern_mode.h"
#include "vextrel/entry/run_dlpc.h"
#include "vextrel/platform_words/platform_words.h"

namespace entry {

int run_dump(display::DisplayPlatform& platform, bool edid_fields, std::ostream& out) {
  const std::vector<display::DisplayRecord> displays = display::get_displays(platform);
  if (displays.empty()) {
    out << display::no_display_text(platform);
    return 1;
  }
  int i = 1;
  for (const display::DisplayRecord& d : displays) {
    out << fmt::format("\n== 显示器 {}  {}  显卡[{}]  监视器[{}]  当前输出 {}\n", i++, d.device,
                       d.adapter, d.mon_name, d.cur_mode);
    const std::vector<std::uint8_t> none;
    out << edid::edid_console_text(d.edid ? *d.edid : none, edid_fields);
  }
  out.flush();
  return 0;
}

int vextrel_main(const std::vector<std::string>& args, const Environment& env) {
  const ParseResult parsed = parse_command_line(args, env.prog);
  if (!parsed.options) {
    env.out << parsed.out;
    env.err << parsed.err;
    return parsed.exit_code;
  }
  const Options& options = *parsed.options;

  // Once in every mode, before it runs; its result never stops start-up.
  (void)display::ensure_display_extend(env.platform);

  if (options.dump || options.edid_fields) {
    if (env.console_refusal) return env.console_refusal();
    // On stderr, so that the dump itself stays as scripts parse it: whoever
    // wonders why a Wayland desktop shows XWAYLAND0 sees what was asked.
    env.err << "显示来源: " << display::source_text(env.platform.source()) << "\n";
    return run_dump(env.platform, options.edid_fields, env.out);
  }
  if (options.dlpc_cmds) {
    if (!options.port || options.port->empty()) {
      env.out << platform_words::MISSING_PORT << '\n';
      return 2;
    }
    return run_dlpc(*options.port, options.baud, *options.dlpc_cmds,
                    BatchIo{env.out, env.err, env.port_opener, env.has_serial});
  }
  if (options.test_pattern) {
    return env.pattern_mode({*options.test_pattern, options.monitor, options.area, options.seconds},
                            env.platform, env.run_dir, env.out);
  }
  return env.dashboard(
      {options.seconds, &env.platform, env.run_dir, env.port_opener, env.has_serial});
}

}  // namespace entry
