#include "wirenudge/wirenudge_gui.h"

#include <fmt/format.h>

#include <cmath>

#include "support/kit/entry_keys.h"
#include "support/kit/window_fit.h"
#include "support/rundir/run_dir.h"
#include "support/serial/port_list.h"
#include "support/text/text.h"
#include "support/text/text_file.h"
#include "wirenudge/hex_field.h"
#include "wirenudge/window_text.h"

namespace wirenudge {

namespace {

constexpr const char* kGrey = "#666666";

void default_error_box(tk::Interp& interp, const std::string& title, const std::string& message) {
  interp.try_call(
      {"tk_messageBox", "-parent", ".", "-icon", "error", "-title", title, "-message", message});
}

// Tk's dialog returns an empty text when cancelled. That and a failed call both become nullopt,
// which save_log() takes as nothing to save.
std::optional<std::string> default_choose_save_file(tk::Interp& interp,
                                                    const std::string& suggested_name) {
  const auto path = interp.try_call({"tk_getSaveFile", "-parent", ".", "-title", "保存日志",
                                     "-initialfile", suggested_name, "-filetypes",
                                     interp.list_text({interp.list_text({"文本文件", "*.txt"}),
                                                       interp.list_text({"所有文件", "*.*"})})});
  if (!path || path->empty()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> get_icon_path() {
  return support::find_icon("logo_i2c_orange.ico");
}

InjectorWindow::InjectorWindow(tk::Interp& interp, const std::optional<std::string>& default_port,
                               WindowDeps deps)
    : interp_(interp), deps_(std::move(deps)) {
  if (!deps_.error_box) deps_.error_box = &default_error_box;
  if (!deps_.choose_save_file) deps_.choose_save_file = &default_choose_save_file;
  // The callbacks only queue text; the window drains the queue every 80 ms.
  auto queue = queue_;
  injector_ = std::make_unique<Injector>(
      [queue](const std::string& line) {
        queue->put({line, "rx"});
      },
      [queue](const std::string& status) {
        queue->put({status, "st"});
      },
      deps_.opener);
  build();
  refresh_ports();
  if (default_port) show_port(*default_port);
  // The target label follows the bank and register entries, however they
  // change (typed, pasted, or set by a quick button).
  entries_changed_ = interp_.command([this](const auto&) { show_quick_target(); });
  for (const std::string& var : {bank_var_, reg_var_})
    interp_.call({"trace", "add", "variable", var, "write", entries_changed_.name()});
  show_quick_target();
  poll_ = std::make_unique<tk::QueuePoll<LogItem>>(
      interp_, queue_, [this](LogItem& item) { append(item.first, item.second); });
  desktop_events_ = std::make_unique<kit::DesktopEvents>(
      kit::DesktopEvents::Handlers{nullptr, [this] { follow_ports(); }});
  if (port_watch_.fd() >= 0) {
    port_fd_watch_ = interp_.watch_readable(port_watch_.fd(), [this] {
      if (port_watch_.take_changes()) follow_ports();
    });
  }
}

InjectorWindow::~InjectorWindow() {
  for (const std::string& var : {bank_var_, reg_var_})
    interp_.try_call({"trace", "remove", "variable", var, "write", entries_changed_.name()});
  conn_row_.reset();
  q6e_row_.reset();
  q6d_row_.reset();
  desktop_events_.reset();
  follow_later_.cancel();
  poll_.reset();
  injector_.reset();  // stops the worker and releases the port
}

// The button knows its command by name alone, so the command object is kept in commands_ with the
// window. Placing the button with grid or pack is left to the caller.
void InjectorWindow::button(const std::string& path, const std::string& text, int width,
                            std::function<void()> action) {
  commands_.push_back(interp_.command([action = std::move(action)](const auto&) { action(); }));
  interp_.call({"ttk::button", path, "-text", text, "-width", std::to_string(width), "-command",
                commands_.back().name()});
}

std::unique_ptr<FlowRow> InjectorWindow::flow_row(const std::string& frame,
                                                  std::vector<RowGroup> groups, RowNote hint) {
  // The row's own frame takes the label frame's whole inner width, whatever
  // the row asks for: that width decides its lines.
  const std::string row = frame + ".row";
  interp_.call({"ttk::frame", row});
  interp_.call({"pack", row, "-fill", "x"});
  return std::make_unique<FlowRow>(interp_, row, std::move(groups), px(4), std::move(hint));
}

int InjectorWindow::px(int units) const {
  return static_cast<int>(std::lround(units * scale_));
}

std::string InjectorWindow::pad(int before, int after) const {
  return interp_.list_text({std::to_string(px(before)), std::to_string(px(after))});
}

void InjectorWindow::build() {
  interp_.call({"wm", "title", ".", "Wirenudge — LT8619C 寄存器择机注入器 (静置50ms)"});
  // 860x520 at 96 dpi, grown with the display's scaling, kept on the monitor.
  scale_ = kit::display_scale(interp_);
  kit::fit_toplevel(interp_, ".", scale_, {860, 520}, {0, 0});
  if (const auto icon = get_icon_path()) icon_ = std::make_unique<kit::ProgramIcon>(interp_, *icon);
  kit::use_select_all_key(interp_);  // a register typed over, not after

  build_connection();

  // 2. Output bit swap, bank 0x60 register 0x6E: values from the buttons,
  //    bank and register from the entries.
  interp_.call(
      {"ttk::labelframe", ".q6e", "-text", "0x606E 快捷操作 (位交换)", "-padding", pad(8, 4)});
  interp_.call({"pack", ".q6e", "-fill", "x", "-padx", pad(8, 8), "-pady", pad(4, 4)});
  RowGroup swap_buttons;
  for (const char* value : {"00", "20", "40", "80"}) {
    const std::string path = fmt::format(".q6e.w{}", value);
    button(path, fmt::format("写 {}", value), 8, [this, v = std::string(value)] {
      interp_.call({widgets::kValue, "delete", "0", "end"});
      interp_.call({widgets::kValue, "insert", "0", v});
      on_write();
    });
    swap_buttons.push_back({{path, px(4), px(4)}});
  }
  button(".q6e.read", "读 0x606E", 10, [this] { on_read(); });
  swap_buttons.push_back({{".q6e.read", px(4), px(4)}});
  // The buttons write where the entries say; when that is not 0x606E, this
  // label beside them says where.
  interp_.call({"ttk::label", widgets::kQuickTarget, "-foreground", kGrey});
  const RowGroup target = {{{widgets::kQuickTarget, px(8), 0}}};
  interp_.call({"ttk::label", ".q6e.hint", "-text",
                "00=关交换  20=镜像D[7:0](LA实测)  40/80=另外两组(待自板单测)", "-foreground",
                kGrey, "-justify", "left"});
  q6e_row_ = flow_row(".q6e", {swap_buttons, target}, {".q6e.hint", px(3)});

  // 3. RGB component order, bank 0x60 register 0x6D: fixed commands.
  interp_.call({"ttk::labelframe", ".q6d", "-text",
                "0x606D 快捷操作 (RGB 整组顺序, 双色实测=手册naive读法)", "-padding", pad(8, 4)});
  interp_.call({"pack", ".q6d", "-fill", "x", "-padx", pad(8, 8), "-pady", pad(4, 4)});
  RowGroup order_buttons;
  for (const auto& [code, order] :
       std::vector<std::pair<std::string, std::string>>{{"00", "BGR"},
                                                        {"03", "BRG"},
                                                        {"04", "GBR"},
                                                        {"05", "GRB"},
                                                        {"06", "RBG"},
                                                        {"07", "RGB"}}) {
    const std::string path = ".q6d.b" + code;
    button(path, code + " " + order, 8,
           [this, code = code] { injector_->send("w 60 6D " + code); });
    order_buttons.push_back({{path, px(3), px(3)}});
  }
  button(".q6d.read", "读 0x606D", 10, [this] { injector_->send("r 60 6D"); });
  order_buttons.push_back({{".q6d.read", px(3), px(3)}});
  interp_.call({"ttk::label", ".q6d.hint", "-text",
                "字母串=D[23:16]/D[15:8]/D[7:0] 的分量顺序; 切换实时生效, 不影响HDMI锁定",
                "-foreground", kGrey, "-justify", "left"});
  q6d_row_ = flow_row(".q6d", {order_buttons}, {".q6d.hint", px(3)});

  // 4. The log.
  interp_.call({"ttk::labelframe", ".logf", "-text", "串口日志", "-padding", pad(6, 4)});
  interp_.call(
      {"pack", ".logf", "-fill", "both", "-expand", "1", "-padx", pad(8, 8), "-pady", pad(4, 8)});
  // Its button row first, at the bottom, so a short window shrinks the text
  // and never the button.
  interp_.call({"ttk::frame", ".logf.bar"});
  interp_.call({"pack", ".logf.bar", "-side", "bottom", "-fill", "x", "-pady", pad(4, 0)});
  button(widgets::kSaveLog, "保存日志", 10, [this] { save_log(); });
  interp_.call({"pack", widgets::kSaveLog, "-side", "right"});
  const std::string families = interp_.call({"font", "families"});
  const std::string family =
      families.find("Consolas") != std::string::npos ? "Consolas" : "TkFixedFont";
  // The scroll commands name our own constant widget paths only.
  interp_.call({"text", widgets::kLog, "-height", "10", "-font",
                family == "Consolas" ? "Consolas 9" : "TkFixedFont", "-background", "#101010",
                "-foreground", "#C8C8C8", "-state", "disabled", "-yscrollcommand", ".logf.sb set"});
  interp_.call(
      {"ttk::scrollbar", ".logf.sb", "-orient", "vertical", "-command", ".logf.text yview"});
  interp_.call({"pack", ".logf.sb", "-side", "right", "-fill", "y"});
  interp_.call({"pack", widgets::kLog, "-side", "left", "-fill", "both", "-expand", "1"});
  // Created in this order: a later tag wins on the same characters.
  for (const auto& [tag, colour] : std::vector<std::pair<std::string, std::string>>{
           {"rx", "#C8C8C8"}, {"st", "#88AAFF"}, {"ok", "#66CC66"}, {"warn", "#E0A030"}}) {
    interp_.call({widgets::kLog, "tag", "configure", tag, "-foreground", colour});
  }
}

void InjectorWindow::build_connection() {
  interp_.call(
      {"ttk::labelframe", ".conn", "-text", "连接与寄存器操作 (十六进制)", "-padding", pad(8, 4)});
  interp_.call({"pack", ".conn", "-fill", "x", "-padx", pad(8, 8), "-pady", pad(8, 4)});
  interp_.call({"ttk::label", ".conn.portl", "-text", "串口:"});
  interp_.call(
      {"ttk::combobox", widgets::kPort, "-state", "readonly", "-width", "8", "-style", kPortStyle});
  post_port_list_ = interp_.command([this](const auto&) { widen_port_list(); });
  interp_.call({widgets::kPort, "configure", "-postcommand", post_port_list_.name()});
  button(widgets::kRefresh, "刷新", 6, [this] { refresh_ports(); });
  button(widgets::kConnect, "连接", 6, [this] { on_connect(); });
  bank_var_ = interp_.unique_name("::wirenudge_bank");
  reg_var_ = interp_.unique_name("::wirenudge_reg");
  interp_.call({"ttk::label", ".conn.bankl", "-text", "Bank:"});
  interp_.call({"ttk::entry", widgets::kBank, "-width", "5", "-textvariable", bank_var_});
  interp_.call({"ttk::label", ".conn.regl", "-text", "寄存器:"});
  interp_.call({"ttk::entry", widgets::kRegister, "-width", "5", "-textvariable", reg_var_});
  interp_.call({"ttk::label", ".conn.vall", "-text", "值:"});
  interp_.call({"ttk::entry", widgets::kValue, "-width", "5"});
  interp_.call({widgets::kBank, "insert", "0", "60"});
  interp_.call({widgets::kRegister, "insert", "0", "6E"});
  interp_.call({widgets::kValue, "insert", "0", "00"});
  button(widgets::kWrite, "写入", 8, [this] { on_write(); });
  button(widgets::kRead, "读取", 8, [this] { on_read(); });
  // The port with its buttons, and the register fields with 写入 and 读取:
  // one line while the window is wide enough, else the fields go under the
  // port (and, narrower still, break between fields).
  const RowGroup ports = {
      {{".conn.portl", 0, 0}, {widgets::kPort, px(2), px(6)}},
      {{widgets::kRefresh, 0, px(4)}},
      {{widgets::kConnect, 0, px(14)}},
  };
  const RowGroup registers = {
      {{".conn.bankl", 0, 0}, {widgets::kBank, px(2), px(8)}},
      {{".conn.regl", 0, 0}, {widgets::kRegister, px(2), px(8)}},
      {{".conn.vall", 0, 0}, {widgets::kValue, px(2), px(8)}},
      {{widgets::kWrite, px(2), px(2)}},
      {{widgets::kRead, px(2), px(2)}},
  };
  interp_.call({"ttk::label", ".conn.hint", "-text", "写=择机写入后自动读回校验; 失败自动重试3次",
                "-foreground", kGrey, "-justify", "left"});
  conn_row_ = flow_row(".conn", {ports, registers}, {".conn.hint", px(4)});
}

namespace {

// The port box's width in characters: the longest label whole, so that
// /dev/ttyUSB0 and /dev/ttyUSB1 and their adapters can be told apart, within
// limits that keep the port and its buttons on one line of the window (the
// open list shows a longer label whole).
constexpr int kPortMinChars = 8;
constexpr int kPortMaxChars = 24;

// Measured in pixels, since characters in a proportional font differ in width.
int text_px(tk::Interp& interp, const std::string& text) {
  return std::atoi(interp.call({"font", "measure", "TkDefaultFont", text}).c_str());
}

}  // namespace

void InjectorWindow::fit_port_box(const std::vector<std::string>& names) {
  int longest = 0;
  for (const std::string& n : names)
    longest = std::max(longest, text_px(interp_, n));
  // -width counts average characters ("0"); one more for the field's padding.
  const int per_char = std::max(1, text_px(interp_, "0"));
  // The division rounds up: a 93-pixel name at 8 pixels per character needs 12, and the padding
  // makes it 13. An empty list gives 1, which the lower limit raises to 8. The floor of 1 on
  // per_char rules out a division by zero.
  const int chars =
      std::clamp((longest + per_char - 1) / per_char + 1, kPortMinChars, kPortMaxChars);
  interp_.call({widgets::kPort, "configure", "-width", std::to_string(chars)});
  // Kept without the 20-character limit, because widen_port_list() needs the real width of the
  // longest name.
  longest_port_px_ = longest;
}

void InjectorWindow::widen_port_list() {
  // A name longer than the box still shows whole in the open list: the list
  // is widened past the box's right edge by what it lacks (the list's own
  // border, padding and scroll bar included).
  const int box = std::atoi(interp_.call({"winfo", "width", widgets::kPort}).c_str());
  // The scroll bar is allowed for as 5 millimetres, about 19 pixels at 96 dpi.
  const int scrollbar = std::atoi(interp_.call({"winfo", "pixels", ".", "5m"}).c_str());
  // A 200-pixel name with a 19-pixel bar and a 150-pixel box gives 200 + 19 + 12 - 150 = 81 more
  // pixels. A box already wide enough gives 0, so the list is not made narrower than the box.
  const int extra = std::max(0, longest_port_px_ + scrollbar + 12 - box);
  // The third number of -postoffset is added to the list's width; the others leave its place and
  // height alone.
  interp_.call({"ttk::style", "configure", kPortStyle, "-postoffset",
                interp_.list_text({"0", "0", std::to_string(extra), "0"})});
}

void InjectorWindow::refresh_ports() {
  // Each port with its description, as the dashboard lists them; a board
  // simulator running beside the injector's is no injector.
  ports_ =
      serial::port_labels(serial::keep_simulators_of(deps_.lister(), serial::Simulator::kInjector));
  std::vector<std::string> names;
  std::vector<std::string> labels;
  for (const auto& [device, label] : ports_) {
    names.push_back(device);
    labels.push_back(label);
  }
  // -values takes a Tcl list: build it with Tcl's own list command.
  std::vector<std::string> list_words = {"list"};
  list_words.insert(list_words.end(), labels.begin(), labels.end());
  interp_.call({widgets::kPort, "configure", "-values", interp_.call(list_words)});
  fit_port_box(labels);
  if (!labels.empty()) {
    interp_.call({widgets::kPort, "current", "0"});
  } else {
    interp_.call({widgets::kPort, "set", ""});
  }
  queue_->put({names.empty() ? std::string("串口列表: 无")
                             : fmt::format("串口列表: {}", fmt::join(names, ", ")),
               "st"});
}

std::string InjectorWindow::selected_port() {
  const std::string text = interp_.call({widgets::kPort, "get"});
  for (const auto& [device, label] : ports_)
    if (label == text) return device;
  return std::string(support::trim_blanks(text));
}

void InjectorWindow::show_port(const std::string& device) {
  for (const auto& [name, label] : ports_) {
    if (name == device) {
      interp_.call({widgets::kPort, "set", label});
      return;
    }
  }
  interp_.call({widgets::kPort, "set", device});
}

void InjectorWindow::follow_ports() {
  if (follow_later_.pending()) return;
  // One plug is several events, and a new device node takes a moment.
  follow_later_ = interp_.after(300, [this] {
    const std::string chosen = selected_port();
    refresh_ports();
    // The chosen port stays chosen, listed or not (a lost connection is
    // reported by the worker as always).
    if (!chosen.empty()) show_port(chosen);
  });
}

void InjectorWindow::on_connect() {
  if (injector_->is_connected()) {
    injector_->disconnect();
    interp_.call({widgets::kConnect, "configure", "-text", "连接"});
    return;
  }
  const std::string port = selected_port();
  if (port.empty()) {
    error("未选择串口", "请先选择串口(或点刷新扫描)");
    return;
  }
  injector_->connect(port);
  interp_.call({widgets::kConnect, "configure", "-text", "断开"});
}

// Trimming here matters for sending as well as checking, since blanks separate the fields of a
// command.
std::string InjectorWindow::entry(const char* path) {
  return std::string(support::trim_blanks(interp_.call({path, "get"})));
}

bool InjectorWindow::refuse_input(const std::vector<std::pair<const char*, const char*>>& fields,
                                  const char* rule) {
  std::vector<std::string> texts;
  std::vector<TypedField> typed;
  const char* first_wrong = nullptr;
  for (const auto& [name, path] : fields)
    texts.push_back(interp_.call({path, "get"}));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    typed.push_back({fields[i].first, texts[i]});
    if (!first_wrong && !is_hex_byte(texts[i])) first_wrong = fields[i].second;
  }
  if (!first_wrong) return false;
  error("输入错误", input_error_message(typed, rule));
  // Where the user goes next: the wrong text, selected to be typed over.
  interp_.call({"focus", first_wrong});
  interp_.call({first_wrong, "selection", "range", "0", "end"});
  interp_.call({first_wrong, "icursor", "end"});
  return true;
}

void InjectorWindow::on_write() {
  if (refuse_input(
          {{"Bank", widgets::kBank}, {"寄存器", widgets::kRegister}, {"值", widgets::kValue}},
          "bank/寄存器/值 都必须是 00-FF 的十六进制")) {
    return;
  }
  injector_->send(fmt::format("w {} {} {}", entry(widgets::kBank), entry(widgets::kRegister),
                              entry(widgets::kValue)));
}

void InjectorWindow::on_read() {
  if (refuse_input({{"Bank", widgets::kBank}, {"寄存器", widgets::kRegister}},
                   "bank/寄存器 必须是 00-FF 的十六进制")) {
    return;
  }
  injector_->send(fmt::format("r {} {}", entry(widgets::kBank), entry(widgets::kRegister)));
}

void InjectorWindow::show_quick_target() {
  interp_.call({widgets::kQuickTarget, "configure", "-text",
                quick_606e_target(interp_.call({widgets::kBank, "get"}),
                                  interp_.call({widgets::kRegister, "get"}))});
}

void InjectorWindow::save_log() {
  const auto path = deps_.choose_save_file(
      interp_, fmt::format("wirenudge-log-{}.txt", support::local_time_text("%Y%m%d-%H%M%S")));
  if (!path) return;
  try {
    // Tk's text widget keeps a newline of its own at the end; end-1c leaves it out of the file. A
    // failure to write is shown in the error box and the window carries on.
    support::write_text_file(*path, interp_.call({widgets::kLog, "get", "1.0", "end-1c"}));
  } catch (const std::exception& e) {
    error("保存日志失败", e.what());
  }
}

void InjectorWindow::error(const std::string& title, const std::string& message) {
  deps_.error_box(interp_, title, message);
}

void InjectorWindow::append(const std::string& text, const std::string& tag) {
  // A disabled text widget ignores inserts from code too, so it is opened for the change and
  // closed again at the end.
  interp_.call({widgets::kLog, "configure", "-state", "normal"});
  // Taken before the insert, this is where the new text will begin; afterwards it would point past
  // it.
  const std::string start = interp_.call({widgets::kLog, "index", "end-1c"});
  interp_.call({widgets::kLog, "insert", "end", text + "\n", tag});
  // A line beginning with = is coloured as a result: warn if it contains FAIL or 丢弃, otherwise ok.
  // The tag runs from start to the end of that line, over the colour it was inserted with.
  if (text.starts_with("=")) {
    const bool failed =
        text.find("FAIL") != std::string::npos || text.find("丢弃") != std::string::npos;
    interp_.call({widgets::kLog, "tag", "add", failed ? "warn" : "ok", start, start + " lineend"});
  }
  interp_.call({widgets::kLog, "see", "end"});
  interp_.call({widgets::kLog, "configure", "-state", "disabled"});
}

// These paths are written out by hand and must match the ones build() forms from its value list,
// such as .q6e.w20 for 20.
std::vector<std::string> InjectorWindow::quick_606e_buttons() const {
  return {".q6e.w00", ".q6e.w20", ".q6e.w40", ".q6e.w80", ".q6e.read"};
}

// Likewise tied to the code list in build(), where 03 becomes .q6d.b03.
std::vector<std::string> InjectorWindow::quick_606d_buttons() const {
  return {".q6d.b00", ".q6d.b03", ".q6d.b04", ".q6d.b05", ".q6d.b06", ".q6d.b07", ".q6d.read"};
}

// The interpreter is declared first and so outlives the window, whose destructor still cancels
// timers and callbacks on it. A TkError passes through to the caller.
void run_gui(const std::optional<std::string>& default_port) {
  tk::Interp interp("wirenudge");
  InjectorWindow window(interp, default_port);
  interp.mainloop();
}

}  // namespace wirenudge
