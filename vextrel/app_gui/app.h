// The dashboard: the main window the bench engineer lives in. App is the
// composition root: it makes the shared services (the kit, the pattern
// windows, the settings file, the link to the light engine), builds the
// panels over them, lays out the two columns, and shuts everything down in
// order. The panels own their widgets and state.
//
// UI thread only. The light-engine worker reaches the window through a queue
// that an 80 ms poll drains into the light-engine column.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/kit/desktop_events.h"
#include "support/kit/kit.h"
#include "support/kit/window_icon.h"
#include "support/serial/serial_port.h"
#include "support/tk/queue_poll.h"
#include "support/tk/tk.h"
#include "vextrel/app_gui/display_panel.h"
#include "vextrel/app_gui/light_engine_column.h"
#include "vextrel/app_gui/panel_shell.h"
#include "vextrel/app_gui/pattern_card.h"
#include "vextrel/app_gui/settings_file.h"
#include "vextrel/app_gui/top_bar.h"
#include "vextrel/display/display_platform.h"
#include "vextrel/dlpc/dlpc485.h"
#include "vextrel/patterns/patterns.h"

namespace app_gui {

// What the dashboard needs from outside; tests replace each part.
struct AppDeps {
  display::DisplayPlatform* platform = nullptr;              // null: this machine's displays
  std::filesystem::path run_dir;                             // empty: the executable's folder
  MessageBoxFn message_box;                                  // empty: the kit's box
  ChooseFileFn choose_file;                                  // empty: the platform's dialog
  ChooseSaveFileFn choose_save_file;                         // empty: the platform's dialog
  std::unique_ptr<kit::SystemAppearance> system_appearance;  // null: the OS's setting
  serial::PortOpener port_opener = serial::open_port;
  serial::PortLister port_lister = serial::list_ports;
  bool has_serial = serial::HAS_SERIAL;
  // The window icon; nullopt: looked up with get_icon_path().
  std::optional<std::optional<std::filesystem::path>> icon;
};

// The icon beside the program (packaged) or in the source tree's logos/;
// absent when neither file exists.
std::optional<std::filesystem::path> get_icon_path();

class App {
 public:
  App(tk::Interp& interp, int auto_close = 0, AppDeps deps = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The shutdown: timers, the link's connection, then the window. Safe to
  // call more than once; errors on the way are ignored.
  void destroy();
  bool destroyed() const { return destroyed_; }
  // Whether the window will close by itself: what has not been scheduled
  // will not happen, which tests can see without waiting.
  bool auto_close_pending() const { return auto_close_.pending(); }

  // The panels.
  TopBar& top_bar() { return *top_bar_; }
  DisplayPanel& display_panel() { return *display_panel_; }
  PatternCard& pattern_card() { return *pattern_card_; }
  // Null in a build without serial support.
  LightEngineColumn* light_engine() { return light_engine_.get(); }

  // The shared services.
  tk::Interp& interp() { return interp_; }
  kit::Kit& kit() { return *kit_; }
  patterns::PatternWindows& pattern_windows() { return *patterns_; }
  SettingsFile& settings() { return *settings_; }
  dlpc::DLPC485& link() { return *link_; }
  // What the link's worker reported, waiting for the poll (a test or a
  // benchmark may add to it as the worker would).
  tk::UiQueue<dlpc::LinkEvent>& link_events() { return *link_events_; }
  // Drains the link's events now, as the 80 ms timer does.
  void poll_link();

 private:
  void build();

  tk::Interp& interp_;
  AppDeps deps_;
  display::DisplayPlatform* platform_ = nullptr;
  // Declared in the order of need, so that destruction alone (last first)
  // is safe: the poll goes before the panels it feeds, the panels before
  // the link they send through, the link's worker (whose callback only
  // queues) before the queue, and the kit last of all the widget users.
  std::unique_ptr<kit::Kit> kit_;
  std::unique_ptr<PanelShell> shell_;
  std::unique_ptr<patterns::PatternWindows> patterns_;
  std::unique_ptr<kit::ProgramIcon> icon_;
  std::unique_ptr<SettingsFile> settings_;
  std::shared_ptr<tk::UiQueue<dlpc::LinkEvent>> link_events_;
  std::unique_ptr<dlpc::DLPC485> link_;
  std::unique_ptr<TopBar> top_bar_;
  std::unique_ptr<DisplayPanel> display_panel_;
  std::unique_ptr<PatternCard> pattern_card_;
  std::unique_ptr<LightEngineColumn> light_engine_;
  std::unique_ptr<tk::QueuePoll<dlpc::LinkEvent>> link_poll_;
  // Windows' display and device broadcasts, to the panels above.
  std::unique_ptr<kit::DesktopEvents> desktop_events_;
  std::vector<tk::Command> commands_;
  tk::Timer auto_close_;
  tk::Timer slot_fault_box_;
  bool destroyed_ = false;
};

// Runs the dashboard until its window closes (`auto_close` > 0 closes it
// after that many seconds). 0 on a normal end; 1 when no window can be opened.
int run_gui(int auto_close, AppDeps deps = {});

}  // namespace app_gui
