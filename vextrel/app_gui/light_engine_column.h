// The light-engine column: the connection card (port, framing, status), the
// serial log, the power card, the command card and the slider card, over
// the link to the board. The link's events reach it on the UI thread, in
// batches (one poll of the worker's queue each); it decides from their
// values and renders their text once, for the log and the status label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/serial/port_watch.h"
#include "support/serial/serial_port.h"
#include "vextrel/app_gui/link_outlet.h"
#include "vextrel/app_gui/log_view.h"
#include "vextrel/app_gui/panel_shell.h"
#include "vextrel/app_gui/power_card.h"
#include "vextrel/app_gui/settings_file.h"
#include "vextrel/app_gui/slider_card.h"
#include "vextrel/dlpc/dlpc485.h"
#include "vextrel/dlpc/link_events.h"

namespace app_gui {

class LightEngineColumn final : public LinkOutlet {
 public:
  // Tcl variables of the read-outs and the command entry.
  static constexpr const char* kCurrentVar = "::vextrel_current";
  static constexpr const char* kDmdVar = "::vextrel_dmd";
  static constexpr const char* kLampVar = "::vextrel_lamp";
  static constexpr const char* kCustomCommandVar = "::vextrel_custom_cmd";

  // Its widgets, for tests and the screen checks.
  struct Widgets {
    std::string port;  // the port combo
    std::string connect;
    std::string baud, databits, parity, stopbits;
    std::string status;
    std::string waiting;  // commands not yet written, while any are
    kit::TextBox log;
    std::string presets;  // the preset combo
    std::string custom;   // the free command entry
  };

  // Builds the column's cards into `column` and lists the ports.
  LightEngineColumn(PanelShell& shell, dlpc::DLPC485& link, SettingsFile& settings,
                    serial::PortLister port_lister, ChooseSaveFileFn choose_save_file,
                    const std::string& column);
  LightEngineColumn(const LightEngineColumn&) = delete;
  LightEngineColumn& operator=(const LightEngineColumn&) = delete;

  const Widgets& widgets() const { return widgets_; }
  PowerCard& power() { return *power_; }
  SliderCard& sliders() { return *sliders_; }

  // One poll of the worker's events: begin, each event, end. Log lines of
  // a batch go into the box at its end, in one insert.
  void begin_batch() { log_view_->begin_batch(); }
  void handle(const dlpc::LinkEvent& event);
  void end_batch();
  // Whether the connect button shows the connection (it follows the link
  // at the end of each batch).
  bool shows_connected() const { return shown_connected_; }

  // The connection card: 刷新, choosing a port by device, 连接/断开.
  void refresh_ports();
  // A port came or went: the list is read again shortly (once for a burst),
  // the chosen port staying chosen.
  void follow_ports();
  bool follow_pending() const { return follow_later_.pending(); }
  void pick_port(const std::string& device);
  // The device the combo names, or its text as typed.
  std::string selected_port() const;
  void toggle_connection();
  // The command card.
  void send_preset();
  void send_custom();
  void query_current();
  void query_dmd();
  void query_lamp();
  // The log card's 清空; a line of the panel's own (`alert`: in the failure
  // colour).
  void clear_log();
  // 保存日志: the lines shown, to a text file the user picks.
  void save_log();
  void add_log(const std::string& line, bool alert = false);
  void stop();

  // LinkOutlet, for the power and slider cards.
  bool ready() override;
  using LinkOutlet::send;
  std::optional<std::uint64_t> send(const std::string& command,
                                    std::optional<std::chrono::milliseconds> reply_wait) override;
  void log(const std::string& line) override { add_log(line); }

 private:
  void build_connection_card(const std::string& content);
  void build_command_card(const std::string& content);
  void query_temperature(const std::string& label, const std::string& command);
  void show_reply(const dlpc::Received& reply);
  void show_status(const dlpc::Status& status);
  // A refusal of the panel itself, shown in the status label only.
  void refuse(const std::string& text);
  // A board was connected, perhaps another one: the read-outs go back to
  // their placeholders, so no value is shown as a board's that it never sent.
  void forget_board();

  PanelShell& shell_;
  tk::Interp& interp_;
  kit::Kit& kit_;
  dlpc::DLPC485& link_;
  SettingsFile& settings_;
  serial::PortLister port_lister_;
  ChooseSaveFileFn choose_save_file_;
  Widgets widgets_;
  std::unique_ptr<LogView> log_view_;
  std::unique_ptr<PowerCard> power_;
  std::unique_ptr<SliderCard> sliders_;
  std::vector<std::pair<std::string, std::string>> ports_;  // (device, label)
  // Temperature queries still owed a reply: the link's number for the
  // command -> the read-out it fills ("DMD", "LAMP"). Recorded only for a
  // query the link took; ended by its reply or by the link giving it up.
  std::map<std::uint64_t, std::string> temperature_queries_;
  // The status of the open port, "已连接 …", and whether a refusal shows in
  // its place: the next command that goes out puts it back.
  std::string connected_text_;
  bool status_shows_refusal_ = false;
  // The newest command number the link has given, and the newest given
  // before the refusal now shown: only a command sent after that refusal
  // puts the connected status back.
  std::uint64_t last_sent_id_ = 0;
  std::uint64_t refused_after_id_ = 0;
  serial::PortWatch port_watch_;
  tk::FdWatch port_fd_watch_;
  tk::Timer follow_later_;
  bool shown_connected_ = false;
  std::size_t shown_waiting_ = 0;
};

// The right column of a build without serial support: one card saying why
// the light-engine controls are missing and how to get them.
void build_serial_fallback(PanelShell& shell, const std::string& column);

}  // namespace app_gui
