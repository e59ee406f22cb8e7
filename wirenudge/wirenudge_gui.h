// The Wirenudge window: pick and connect the injector's port, write and read
// LT8619C registers by bank, register and value, quick buttons for the
// output bit swap (0x606E) and the RGB order (0x606D), and a coloured log.
// Widgets are touched on the window thread only; the worker reaches the
// window through a message queue drained every 80 ms.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/kit/desktop_events.h"
#include "support/kit/window_icon.h"
#include "support/serial/port_watch.h"
#include "support/serial/serial_port.h"
#include "support/tk/queue_poll.h"
#include "support/tk/tk.h"
#include "wirenudge/flow_row.h"
#include "wirenudge/injector.h"

namespace wirenudge {

// Widget paths, for tests and for people reading the code.
namespace widgets {
inline constexpr const char* kPort = ".conn.port";
inline constexpr const char* kRefresh = ".conn.refresh";
inline constexpr const char* kConnect = ".conn.connect";
inline constexpr const char* kBank = ".conn.bank";
inline constexpr const char* kRegister = ".conn.reg";
inline constexpr const char* kValue = ".conn.val";
inline constexpr const char* kWrite = ".conn.write";
inline constexpr const char* kRead = ".conn.read";
// The 0x606E row's label of its real target.
inline constexpr const char* kQuickTarget = ".q6e.target";
inline constexpr const char* kLog = ".logf.text";
inline constexpr const char* kSaveLog = ".logf.bar.save";
}  // namespace widgets

// The icon file in a development run: logos/logo_i2c_orange.ico beside the
// executable, if it is there.
std::optional<std::filesystem::path> get_icon_path();

struct WindowDeps {
  serial::PortOpener opener = serial::open_port;
  serial::PortLister lister = serial::list_ports;
  // Shows an error box; tests replace it to record the box instead.
  std::function<void(tk::Interp&, const std::string& title, const std::string& message)> error_box;
  // Asks where to save the log, starting with `suggested_name`: the path, or
  // nothing when the user cancels. Empty: Tk's save dialog (the system's on
  // Windows).
  std::function<std::optional<std::string>(tk::Interp&, const std::string& suggested_name)>
      choose_save_file;
};

class InjectorWindow {
 public:
  InjectorWindow(tk::Interp& interp, const std::optional<std::string>& default_port,
                 WindowDeps deps = {});
  ~InjectorWindow();
  InjectorWindow(const InjectorWindow&) = delete;
  InjectorWindow& operator=(const InjectorWindow&) = delete;

  // The button paths of the quick rows, in their order.
  std::vector<std::string> quick_606e_buttons() const;
  std::vector<std::string> quick_606d_buttons() const;

  Injector& injector() { return *injector_; }
  // Units on each line of the connection row as laid out now.
  const std::vector<std::size_t>& connection_lines() const { return conn_row_->lines(); }

 private:
  void build();
  void build_connection();
  // A row of `groups` that breaks into lines to fit the label frame `frame`,
  // with `hint` under it.
  std::unique_ptr<FlowRow> flow_row(const std::string& frame, std::vector<RowGroup> groups,
                                    RowNote hint);
  // Gaps and sizes given for a 96-dpi screen, in pixels of this one.
  int px(int units) const;
  std::string pad(int before, int after) const;
  void refresh_ports();
  // The device of the port box's label, or the box's text trimmed (a port
  // typed on the command line that is not listed).
  std::string selected_port();
  // Shows `device` in the port box: its label when listed, else the name.
  void show_port(const std::string& device);
  // A port came or went: the list read again shortly, the chosen port kept.
  void follow_ports();
  // The port box as wide as the longest port name (within limits), and its
  // open list wide enough for the name even past the limit.
  void fit_port_box(const std::vector<std::string>& names);
  void widen_port_list();
  void on_connect();
  void on_write();
  void on_read();
  // Says which entries are wrong ("输入错误", `rule` below the names) and
  // puts the cursor into the first; false when all of `fields` are valid.
  bool refuse_input(const std::vector<std::pair<const char*, const char*>>& fields,
                    const char* rule);
  // The 0x606E row's target label, from the bank and register entries.
  void show_quick_target();
  // 保存日志: the log as shown, to a text file.
  void save_log();
  void append(const std::string& text, const std::string& tag);
  void error(const std::string& title, const std::string& message);
  std::string entry(const char* path);
  void button(const std::string& path, const std::string& text, int width,
              std::function<void()> action);

  // (text, log tag) from the worker's callbacks.
  using LogItem = std::pair<std::string, std::string>;

  tk::Interp& interp_;
  WindowDeps deps_;
  double scale_ = 1.0;
  // (device, label) of the listed ports, as the port box shows them.
  std::vector<std::pair<std::string, std::string>> ports_;
  // The three frames' rows: connection and registers, the two quick rows.
  std::unique_ptr<FlowRow> conn_row_;
  std::unique_ptr<FlowRow> q6e_row_;
  std::unique_ptr<FlowRow> q6d_row_;
  // The bank and register entries' variables, traced for the target label.
  std::string bank_var_;
  std::string reg_var_;
  tk::Command entries_changed_;
  std::shared_ptr<tk::UiQueue<LogItem>> queue_ = std::make_shared<tk::UiQueue<LogItem>>();
  std::vector<tk::Command> commands_;
  static constexpr const char* kPortStyle = "Port.TCombobox";
  tk::Command post_port_list_;
  int longest_port_px_ = 0;
  std::unique_ptr<kit::ProgramIcon> icon_;
  std::unique_ptr<tk::QueuePoll<LogItem>> poll_;
  serial::PortWatch port_watch_;
  tk::FdWatch port_fd_watch_;
  tk::Timer follow_later_;
  std::unique_ptr<kit::DesktopEvents> desktop_events_;  // Windows' device broadcasts
  std::unique_ptr<Injector> injector_;  // last: its thread stops before the rest goes
};

// Builds the window, runs the event loop, returns when the window is closed.
void run_gui(const std::optional<std::string>& default_port);

}  // namespace wirenudge
