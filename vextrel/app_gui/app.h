// The dashboard: the main window the bench engineer lives in. App is the
// composition root: it builds the cards (one source file per card or
// dialog), owns the state they share, and shuts everything down in order.
// The cards only arrange widgets and hand the work to the display, EDID,
// pattern, configuration and light-engine modules.
//
// UI thread only. The light-engine worker reaches the window through a queue
// that an 80 ms poll drains.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/kit/kit.h"
#include "support/serial/serial_port.h"
#include "support/tk/queue_poll.h"
#include "support/tk/tk.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/config/config.h"
#include "vextrel/display/display_platform.h"
#include "vextrel/display/display_win.h"
#include "vextrel/dlpc/dlpc485.h"
#include "vextrel/patterns/patterns.h"

namespace app_gui {

enum class BoxKind { kInfo, kError };

// What the dashboard needs from outside; tests replace each part.
struct AppDeps {
  display::DisplayPlatform* platform = nullptr;  // null: this machine's displays
  std::filesystem::path run_dir;                 // empty: the executable's folder
  // Shows a message box and returns when it is closed.
  std::function<void(BoxKind, const std::string& title, const std::string& text)> message_box;
  // The platform's open-file dialog over `parent`: the chosen path, or
  // nothing when the user cancels. `types` are (name, patterns) pairs.
  std::function<std::optional<std::string>(
      const std::string& parent, const std::string& title,
      const std::vector<std::pair<std::string, std::string>>& types)>
      choose_file;
  std::unique_ptr<kit::SystemAppearance> system_appearance;  // null: the OS's setting
  serial::PortOpener port_opener = serial::open_port;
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

  // The shutdown: timers, the worker's connection, then the window. Safe to
  // call more than once; errors on the way are ignored.
  void destroy();
  bool destroyed() const { return destroyed_; }

  // --- state, in the order the constructor sets it -------------------------
  std::vector<display::DisplayRecord> displays;
  std::vector<std::string> _disp_labels;
  std::string _cur_label;
  std::vector<config::PatternSlot> slots;
  std::string area;
  std::map<std::string, display::DEVMODEW> _modes;
  std::map<std::string, display::DEVMODEW> _orig_modes;
  // The worker's log items (kind, text), filled on its thread.
  std::shared_ptr<tk::UiQueue<std::pair<std::string, std::string>>> _dlpc_log_q;
  std::unique_ptr<dlpc::DLPC485> dlpc;
  bool _dlpc_connected = false;
  std::unique_ptr<tk::QueuePoll<std::pair<std::string, std::string>>> _poll_job;
  std::vector<std::string> _tl_order;
  std::vector<std::string> _pd_seq;
  tk::Timer _pd_timer;

  // --- widgets the display panel keeps -------------------------------------
  static constexpr const char* lbl_cur_var = "::vextrel_lbl_cur";
  std::string cbo;
  std::string cbo_mode;
  kit::TextBox txt_modes;
  kit::ScrollFrame edid_scroll;
  kit::TextBox txt_hex;

  // --- the pattern card ----------------------------------------------------
  static constexpr const char* area_var = "::vextrel_area";
  std::vector<std::string> slot_buttons;

  // --- operations -------------------------------------------------------
  void _set_appearance(const std::string& mode);
  // A card in `parent`: (card, content frame). `button` with `command` and
  // `right_label` (a Tcl variable shown live) and `right_widget` sit at the
  // right end of the title row.
  std::pair<std::string, std::string> _card(const std::string& parent, const std::string& title,
                                            const std::string& button = "",
                                            std::function<void()> command = nullptr,
                                            const std::string& right_label = "",
                                            const std::string& right_widget = "");
  void _ro(const kit::TextBox& txt);
  void _set_text(const kit::TextBox& txt, const std::string& content);
  std::optional<display::DisplayRecord> _cur_display();
  void _load_displays();
  void _on_select();
  void _clear_edid_rows();
  void _add_edid_row(const std::string& key, const std::string& value);
  void _apply_mode();
  void _restore_mode();
  void _show_pattern(const std::string& kind);
  void _show_solid(const std::string& colour);
  void _save_area(const std::string& value);
  void _show_custom(int idx);
  // The slot dialog; returns its path (for tests).
  std::string _configure_slot(int idx);
  void _show_about();
  void _show_edid_fields();

  // The kit, the pattern windows and the dependencies, for the cards and tests.
  kit::Kit& kit() { return *kit_; }
  patterns::PatternWindows& pattern_windows() { return *patterns_; }
  display::DisplayPlatform& platform() { return *platform_; }
  tk::Interp& interp() { return interp_; }
  // The rows shown in the EDID card, as (key, value).
  std::vector<std::pair<std::string, std::string>> edid_rows();

 private:
  void _build();
  void _build_top_bar(const std::string& parent);
  void _build_left(const std::string& column);
  void _build_right(const std::string& column);
  void _build_right_fallback(const std::string& column);
  // The test-pattern card; returns the card for the column to place.
  std::string _build_pattern_card(const std::string& column);
  void message(BoxKind kind, const std::string& title, const std::string& text);
  std::string next_name(const std::string& parent, const std::string& stem);

  tk::Interp& interp_;
  AppDeps deps_;
  display::DisplayPlatform* platform_ = nullptr;
  std::unique_ptr<kit::Kit> kit_;
  std::unique_ptr<patterns::PatternWindows> patterns_;
  std::vector<tk::Command> commands_;
  tk::Timer auto_close_;
  tk::Timer refresh_later_;
  int edid_row_count_ = 0;
  int dialog_count_ = 0;
  bool destroyed_ = false;
};

// Runs the dashboard until its window closes (`auto_close` > 0 closes it
// after that many seconds). 0 on a normal end; 1 when no window can be opened.
int run_gui(int auto_close, AppDeps deps = {});

}  // namespace app_gui
