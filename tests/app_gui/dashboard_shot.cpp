// Shows the dashboard over the demo displays, for screenshots of the README:
//   dashboard-shot light|dark [about|fields|slot|edid-file|blocked] SECONDS
// The window closes after SECONDS; a script takes the picture meanwhile.
// With VEXTREL_SHOT_PORT set to a board simulator's terminal, the dashboard
// connects to it, runs the power self-test and reads temperatures and
// currents, as a user would on the bench.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/app_gui/demo_displays.h"
#include "vextrel/app_gui/app.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr, "usage: dashboard-shot light|dark [about|fields|slot|edid-file|blocked] SECONDS\n");
    return 2;
  }
  const std::string appearance = argv[1];
  const std::string dialog = argc > 3 ? argv[2] : "";
  const int seconds = std::atoi(argv[argc - 1]);
  display::FakePlatform platform(dashboard_test::two_displays());
  const auto run_dir = std::filesystem::temp_directory_path() / "vextrel-dashboard-shot";
  std::filesystem::create_directories(run_dir);
  try {
    tk::Interp interp;
    app_gui::AppDeps deps;
    deps.platform = &platform;
    deps.run_dir = run_dir;
    // "edid-file" opens the first display's EDID, saved beside the run
    // directory's files, as a user would pick it.
    const auto edid_file = run_dir / "Acer V193W.bin";
    deps.choose_file = [edid_file](const std::string&, const std::string&,
                                   const std::vector<std::pair<std::string, std::string>>&) {
      return std::optional<std::string>(edid_file.string());
    };
    deps.system_appearance = std::make_unique<kit::ManualAppearance>(
        appearance == "dark" ? kit::Appearance::kDark : kit::Appearance::kLight);
    app_gui::App app(interp, seconds, std::move(deps));
    interp.call({"wm", "geometry", ".", "+0+0"});
    const char* port = std::getenv("VEXTREL_SHOT_PORT");
    tk::Timer connect;
    tk::Timer self_test;
    tk::Timer exercise;
    if (port && *port) {
      connect = interp.after(100, [&] {
        interp.call({app.light_engine()->widgets().port, "set", port});
        app.light_engine()->toggle_connection();
      });
      self_test = interp.after(500, [&] { app.light_engine()->power().run_selftest(); });
      // After the self-test: its steps take the first replies that come.
      exercise = interp.after(1500, [&] {
        app.light_engine()->query_dmd();
        app.light_engine()->query_lamp();
        app.light_engine()->query_current();
        app.light_engine()->send_if_ready("M999");
      });
    }
    tk::Timer open_dialog = interp.after(300, [&] {
      if (dialog == "about") app.top_bar().show_about();
      if (dialog == "fields") app.display_panel().show_edid_fields();
      // "slot": a slot with a full-HD calibration card, larger than the
      // test area, as a user has just chosen it.
      if (dialog == "slot") {
        const std::string card =
            interp.call({"image", "create", "photo", "-width", "1920", "-height", "1080"});
        interp.call({card, "put", "#101010", "-to", "0", "0", "1920", "1080"});
        for (int i = 0; i < 8; ++i) {
          const char* bars[] = {"#FFFFFF", "#FFFF00", "#00FFFF", "#00FF00",
                                "#FF00FF", "#FF0000", "#0000FF", "#000000"};
          interp.call({card, "put", bars[i], "-to", std::to_string(i * 240), "0",
                       std::to_string(i * 240 + 240), "720"});
        }
        interp.call({card, "put", "#808080", "-to", "0", "760", "1920", "1080"});
        interp.call({card, "write", (run_dir / "calibration.png").string(), "-format", "png"});
        interp.call({"image", "delete", card});
        app.settings().set_slot(0, {"校准卡", "calibration.png"});
        app.pattern_card().configure_slot(0);
      }
      // "blocked": 应用 in a session whose displays cannot be switched.
      if (dialog == "blocked") {
        platform.fixture().switch_blocker = display::DisplayPlatform::SwitchBlocker::kXWaylandOnly;
        app.display_panel().apply_mode();
      }
      if (dialog == "edid-file") {
        const std::vector<std::uint8_t> edid = app.display_panel().current()->edid.value();
        std::ofstream(edid_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(edid.data()),
                   static_cast<std::streamsize>(edid.size()));
        app.display_panel().open_edid_file();
      }
    });
    interp.mainloop();
  } catch (const tk::TkError& e) {
    std::fprintf(stderr, "dashboard-shot: %s\n", e.what());
    return 1;
  }
  return 0;
}
