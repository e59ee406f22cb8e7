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
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/kit/kit.h"
#include "support/kit/window_icon.h"
#include "support/serial/serial_port.h"
#include "support/tk/queue_poll.h"
#include "support/tk/tk.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/log_view.h"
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

  // The shutdown: timers, the worker's connection, then the window. Safe to
  // call more than once; errors on the way are ignored.
  void destroy();
  bool destroyed() const { return destroyed_; }
  // Whether the display list will be read again after a mode switch, and
  // whether the window will close by itself: what has not been scheduled
  // will not happen, which tests can see without waiting.
  bool refresh_pending() const { return refresh_later_.pending(); }
  bool auto_close_pending() const { return auto_close_.pending(); }

  // --- state, in the order the constructor sets it -------------------------
  std::vector<display::DisplayRecord> displays;
  std::vector<std::string> _disp_labels;
  std::string _cur_label;
  std::vector<config::PatternSlot> slots;
  std::string
      area;  // the test area: what the area switch shows, projections use and the file keeps
  std::map<std::string, display::DEVMODEW> _modes;
  std::map<std::string, display::DEVMODEW> _orig_modes;
  // What the worker reported, filled on its thread, drained by the poll.
  std::shared_ptr<tk::UiQueue<dlpc::LinkEvent>> _dlpc_log_q;
  std::unique_ptr<dlpc::DLPC485> dlpc;
  bool _dlpc_connected = false;
  std::unique_ptr<tk::QueuePoll<dlpc::LinkEvent>> _poll_job;
  // Pending temperature queries ("DMD", "LAMP"), oldest first: appended when
  // a query is sent, taken by the temperature replies as the poll shows them
  // (UI thread only).
  std::deque<std::string> _tl_order;
  std::vector<std::pair<std::string, std::string>> _dlpc_ports;    // (device, label)
  std::vector<std::pair<std::string, std::string>> _dlpc_presets;  // (name, command)
  // The power self-test's steps still to run, as (command, kind).
  std::vector<std::pair<std::string, std::string>> _pd_seq;
  tk::Timer _pd_timer;

  // --- widgets the display panel keeps -------------------------------------
  static constexpr const char* lbl_cur_var = "::vextrel_lbl_cur";
  std::string cbo;
  std::string cbo_mode;
  kit::TextBox txt_modes;
  kit::ScrollFrame edid_scroll;
  kit::TextBox txt_hex;

  // --- the pattern card ----------------------------------------------------
  std::vector<std::string> slot_buttons;

  // --- the light-engine column ---------------------------------------------
  std::string cbo_dlpc;
  std::string btn_dlpc;
  std::string cbo_baud;
  std::string cbo_databits;
  std::string cbo_parity;
  std::string cbo_stopbits;
  std::string lbl_dlpc_st;
  std::string lbl_dlpc_wait;  // commands waiting to be written, while any do
  kit::TextBox txt_dlpc;
  std::string cbo_dlpc_cmd;
  std::string ent_custom;
  std::string chip_pd;
  std::string sld_light, ent_light;
  std::string sld_timer, ent_timer;
  std::string sld_tec, ent_tec;
  // Tcl variables the read-outs and entries show.
  static constexpr const char* var_current = "::vextrel_current";
  static constexpr const char* var_dmd = "::vextrel_dmd";
  static constexpr const char* var_lamp = "::vextrel_lamp";
  static constexpr const char* var_custom_cmd = "::vextrel_custom_cmd";
  static constexpr const char* var_fpdo = "::vextrel_fpdo";
  static constexpr const char* var_pwr = "::vextrel_pwr";
  static constexpr const char* var_light = "::vextrel_light";
  static constexpr const char* var_timer = "::vextrel_timer";
  static constexpr const char* var_tec = "::vextrel_tec";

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

  // The light-engine connection, log and commands.
  void _dlpc_refresh();
  void _dlpc_pick(const std::string& device);
  std::string _dlpc_selected_port();
  void _dlpc_toggle();
  void _dlpc_send(const std::string& cmd);
  void _dlpc_send_preset();
  void _dlpc_send_custom();
  void _query_current();
  void _query_dmd();
  void _query_lamp();
  void _query_temperature(const std::string& label, const std::string& cmd);
  // The worker's callback: worker thread (refusals: UI thread); no widgets.
  void _dlpc_on_event(const dlpc::LinkEvent& event);
  void _poll_dlpc();
  // One drained event, and the connect button following the worker.
  void _dlpc_handle(const dlpc::LinkEvent& event);
  void _dlpc_show_reply(const dlpc::Frame& frame);
  void _dlpc_follow_connection();
  // One log line; `alert` lines stand out in the failure colour.
  void _dlpc_log(const std::string& line, bool alert = false);
  void _dlpc_clear();
  // A refusal of the panel itself, shown in the status label only.
  void _dlpc_refuse(const std::string& text);

  // The power check and the quick sliders.
  void _pd_selftest();
  void _pd_chip_reset();
  void _pd_step_next();
  void _pd_on_reply(const dlpc::Frame& frame);
  // A step's end: its reply, or none when it timed out.
  void _pd_step_done(const std::optional<dlpc::Frame>& reply);
  void _pwr_query();
  void _pwr_update(double volts, double amps);
  void _light_entry_apply();
  void _timer_entry_apply();
  void _tec_entry_apply();
  void _dlpc_send_light();
  void _dlpc_send_timer();
  void _dlpc_send_tec();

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
  void _build_connection_card(const std::string& content);
  void _build_command_card(const std::string& content);
  void _build_power_card(const std::string& content);
  void _build_slider_card(const std::string& content);
  // Slider row `row` of the slider grid; widgets named `grid`.`name`_*;
  // returns (slider, entry).
  std::pair<std::string, std::string> _slider_row(
      const std::string& grid, int row, const std::string& name, const std::string& label,
      double from, double to, int steps, const char* variable, std::function<void()> on_return,
      const std::string& button, std::function<void()> on_button);
  // A read-out: `variable`'s text on a tinted rounded field of the given
  // size (kit units), left-aligned.
  std::string _readout(const std::string& path, const char* variable, int width, int height);
  // Return in a slider entry: clamp into [lo, hi], or the slider's value back.
  void _entry_apply(const std::string& slider, const char* variable, long long lo, long long hi);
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
  std::unique_ptr<kit::ProgramIcon> icon_;
  tk::Timer auto_close_;
  tk::Timer refresh_later_;
  tk::Timer slot_fault_box_;
  std::unique_ptr<LogView> log_view_;
  std::size_t shown_waiting_ = 0;
  int edid_row_count_ = 0;
  int dialog_count_ = 0;
  bool destroyed_ = false;
};

// Runs the dashboard until its window closes (`auto_close` > 0 closes it
// after that many seconds). 0 on a normal end; 1 when no window can be opened.
int run_gui(int auto_close, AppDeps deps = {});

}  // namespace app_gui
