/*
 * Builds the register window and ties its controls to the serial worker. Buttons turn entries or
 * fixed values into text commands for the injector; the injector's callbacks put tagged text on a
 * shared queue, and a poll on the Tk side appends it to the log. The port list is read at the
 * start, on the refresh button and shortly after a reported device change. The order of
 * construction matters: widgets first, then the port list, then the default port, since each step
 * works on what the one before it left.
 */
#include "wirenudge/wirenudge_gui.h"

#include <fmt/format.h>

#include "support/kit/window_fit.h"
#include "support/rundir/run_dir.h"
#include "support/text/text.h"
#include "support/text/text_file.h"
#include "wirenudge/hex_field.h"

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
  // Filled in once here, so that error() and save_log() can call these functions without testing
  // them.
  if (!deps_.error_box) deps_.error_box = &default_error_box;
  if (!deps_.choose_save_file) deps_.choose_save_file = &default_choose_save_file;
  // The callbacks only queue text; the window drains the queue every 80 ms.
  auto queue = queue_;
  // The callbacks capture the queue pointer and not this, so the worker thread does not reach into
  // the window or its widgets.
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
  // Must follow refresh_ports(), which selects the first listed port or empties the box and would
  // overwrite this name. A name missing from the list is still shown.
  if (default_port) interp_.call({widgets::kPort, "set", *default_port});
  // The port list line that refresh_ports() has already queued waits there until this poll takes
  // it.
  poll_ = std::make_unique<tk::QueuePoll<LogItem>>(
      interp_, queue_, [this](LogItem& item) { append(item.first, item.second); });
  desktop_events_ = std::make_unique<kit::DesktopEvents>(
      kit::DesktopEvents::Handlers{nullptr, [this] { follow_ports(); }});
  // Without a descriptor to watch, port changes are followed through the desktop events alone.
  if (port_watch_.fd() >= 0) {
    port_fd_watch_ = interp_.watch_readable(port_watch_.fd(), [this] {
      if (port_watch_.take_changes()) follow_ports();
    });
  }
}

// The event source, the delayed refresh and the poll call back into this window, so they end
// before the members they use. Status text the worker queues after the poll is gone stays in the
// queue and is not shown.
InjectorWindow::~InjectorWindow() {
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

// Runs once: the widget paths are fixed, and Tk refuses to create a second widget under an
// existing name. The groups are packed from the top in screen order, and the log is the one that
// takes the spare height.
void InjectorWindow::build() {
  interp_.call({"wm", "title", ".", "Wirenudge — LT8619C 寄存器择机注入器 (静置50ms)"});
  // 860x520 at 96 dpi, grown with the display's scaling, kept on the monitor.
  kit::fit_toplevel(interp_, ".", kit::display_scale(interp_), {860, 520}, {0, 0});
  if (const auto icon = get_icon_path()) icon_ = std::make_unique<kit::ProgramIcon>(interp_, *icon);

  // 1. Connection and register operations.
  interp_.call(
      {"ttk::labelframe", ".conn", "-text", "连接与寄存器操作 (十六进制)", "-padding", "8 4"});
  interp_.call({"pack", ".conn", "-fill", "x", "-padx", "8", "-pady", "8 4"});
  interp_.call({"ttk::label", ".conn.portl", "-text", "串口:"});
  // Readonly stops typing in the box, while the set calls from code still work. The width of 8
  // lasts until fit_port_box() measures the names.
  interp_.call(
      {"ttk::combobox", widgets::kPort, "-state", "readonly", "-width", "8", "-style", kPortStyle});
  post_port_list_ = interp_.command([this](const auto&) { widen_port_list(); });
  // Tk runs this just before the list drops down, so the list is sized from the box's width at
  // that moment.
  interp_.call({widgets::kPort, "configure", "-postcommand", post_port_list_.name()});
  button(widgets::kRefresh, "刷新", 6, [this] { refresh_ports(); });
  button(widgets::kConnect, "连接", 6, [this] { on_connect(); });
  interp_.call({"ttk::label", ".conn.bankl", "-text", "Bank:"});
  interp_.call({"ttk::entry", widgets::kBank, "-width", "5"});
  interp_.call({"ttk::label", ".conn.regl", "-text", "寄存器:"});
  interp_.call({"ttk::entry", widgets::kRegister, "-width", "5"});
  interp_.call({"ttk::label", ".conn.vall", "-text", "值:"});
  interp_.call({"ttk::entry", widgets::kValue, "-width", "5"});
  // The 0x606E group below changes the value entry alone, so its buttons reach that register while
  // these two entries still hold 60 and 6E.
  interp_.call({widgets::kBank, "insert", "0", "60"});
  interp_.call({widgets::kRegister, "insert", "0", "6E"});
  interp_.call({widgets::kValue, "insert", "0", "00"});
  button(widgets::kWrite, "写入", 8, [this] { on_write(); });
  button(widgets::kRead, "读取", 8, [this] { on_read(); });
  // Each pair is a widget and its horizontal padding, and its position is its grid column. The
  // twelve entries fill columns 0 to 11, which the hint below spans; a widget added here needs a
  // wider span there.
  const std::vector<std::pair<std::string, std::string>> row0 = {
      {".conn.portl", ""},         {widgets::kPort, "2 6"},     {widgets::kRefresh, "0 4"},
      {widgets::kConnect, "0 14"}, {".conn.bankl", ""},         {widgets::kBank, "2 8"},
      {".conn.regl", ""},          {widgets::kRegister, "2 8"}, {".conn.vall", ""},
      {widgets::kValue, "2 8"},    {widgets::kWrite, "2 2"},    {widgets::kRead, "2 2"}};
  for (std::size_t c = 0; c < row0.size(); ++c) {
    std::vector<std::string> words = {"grid", row0[c].first, "-row",
                                      "0",    "-column",     std::to_string(c)};
    if (!row0[c].second.empty()) words.insert(words.end(), {"-padx", row0[c].second});
    interp_.call(words);
  }
  interp_.call({"ttk::label", ".conn.hint", "-text", "写=择机写入后自动读回校验; 失败自动重试3次",
                "-foreground", kGrey});
  interp_.call({"grid", ".conn.hint", "-row", "1", "-column", "0", "-columnspan", "12", "-sticky",
                "w", "-pady", "4 0"});

  // 2. Output bit swap, bank 0x60 register 0x6E: values from the buttons,
  //    bank and register from the entries.
  interp_.call({"ttk::labelframe", ".q6e", "-text", "0x606E 快捷操作 (位交换)", "-padding", "8 4"});
  interp_.call({"pack", ".q6e", "-fill", "x", "-padx", "8", "-pady", "4"});
  // The four values take columns 0 to 3 and the read button has a fixed column 5, so there is room
  // for one more value before they collide.
  int column = 0;
  for (const char* value : {"00", "20", "40", "80"}) {
    const std::string path = fmt::format(".q6e.w{}", value);
    // The value goes through the entry and on_write(), so the bank and register are checked as for
    // a typed write and the entry shows what was sent. With the preset entries, button 20 sends "w
    // 60 6E 20".
    button(path, fmt::format("写 {}", value), 8, [this, v = std::string(value)] {
      interp_.call({widgets::kValue, "delete", "0", "end"});
      interp_.call({widgets::kValue, "insert", "0", v});
      on_write();
    });
    interp_.call({"grid", path, "-row", "0", "-column", std::to_string(column++), "-padx", "4"});
  }
  button(".q6e.read", "读 0x606E", 10, [this] { on_read(); });
  interp_.call({"grid", ".q6e.read", "-row", "0", "-column", "5", "-padx", "4"});
  interp_.call({"ttk::label", ".q6e.hint", "-text",
                "00=关交换  20=镜像D[7:0](LA实测)  40/80=另外两组(待自板单测)", "-foreground",
                kGrey});
  interp_.call({"grid", ".q6e.hint", "-row", "1", "-column", "0", "-columnspan", "7", "-sticky",
                "w", "-pady", "3 0"});

  // 3. RGB component order, bank 0x60 register 0x6D: fixed commands.
  interp_.call({"ttk::labelframe", ".q6d", "-text",
                "0x606D 快捷操作 (RGB 整组顺序, 双色实测=手册naive读法)", "-padding", "8 4"});
  interp_.call({"pack", ".q6d", "-fill", "x", "-padx", "8", "-pady", "4"});
  column = 0;
  for (const auto& [code, order] :
       std::vector<std::pair<std::string, std::string>>{{"00", "BGR"},
                                                        {"03", "BRG"},
                                                        {"04", "GBR"},
                                                        {"05", "GRB"},
                                                        {"06", "RBG"},
                                                        {"07", "RGB"}}) {
    const std::string path = ".q6d.b" + code;
    // Fixed text needs no entry check, and the entries stay as they are: the RGB button sends "w
    // 60 6D 07". The code is copied into the action because the list it comes from is gone after
    // the loop.
    button(path, code + " " + order, 8,
           [this, code = code] { injector_->send("w 60 6D " + code); });
    interp_.call({"grid", path, "-row", "0", "-column", std::to_string(column++), "-padx", "3"});
  }
  button(".q6d.read", "读 0x606D", 10, [this] { injector_->send("r 60 6D"); });
  interp_.call({"grid", ".q6d.read", "-row", "0", "-column", "6", "-padx", "3"});
  interp_.call({"ttk::label", ".q6d.hint", "-text",
                "字母串=D[23:16]/D[15:8]/D[7:0] 的分量顺序; 切换实时生效, 不影响HDMI锁定",
                "-foreground", kGrey});
  interp_.call({"grid", ".q6d.hint", "-row", "1", "-column", "0", "-columnspan", "7", "-sticky",
                "w", "-pady", "3 0"});

  // 4. The log.
  interp_.call({"ttk::labelframe", ".logf", "-text", "串口日志", "-padding", "6 4"});
  interp_.call({"pack", ".logf", "-fill", "both", "-expand", "1", "-padx", "8", "-pady", "4 8"});
  // Its button row first, at the bottom, so a short window shrinks the text
  // and never the button.
  interp_.call({"ttk::frame", ".logf.bar"});
  interp_.call({"pack", ".logf.bar", "-side", "bottom", "-fill", "x", "-pady", "4 0"});
  button(widgets::kSaveLog, "保存日志", 10, [this] { save_log(); });
  interp_.call({"pack", widgets::kSaveLog, "-side", "right"});
  // TkFixedFont is a name Tk itself defines, so the fallback does not depend on the fonts
  // installed.
  const std::string families = interp_.call({"font", "families"});
  const std::string family =
      families.find("Consolas") != std::string::npos ? "Consolas" : "TkFixedFont";
  // The scroll commands name our own constant widget paths only.
  interp_.call({"text", widgets::kLog, "-height", "10", "-font",
                family == "Consolas" ? "Consolas 9" : "TkFixedFont", "-background", "#101010",
                "-foreground", "#C8C8C8", "-state", "disabled", "-yscrollcommand", ".logf.sb set"});
  // The link runs both ways: the text reports its position to the bar through -yscrollcommand, and
  // the bar moves the text through yview.
  interp_.call(
      {"ttk::scrollbar", ".logf.sb", "-orient", "vertical", "-command", ".logf.text yview"});
  // Packed before the text, so a narrow window takes width from the text and not from the scroll
  // bar.
  interp_.call({"pack", ".logf.sb", "-side", "right", "-fill", "y"});
  interp_.call({"pack", widgets::kLog, "-side", "left", "-fill", "both", "-expand", "1"});
  // Created in this order: a later tag wins on the same characters.
  for (const auto& [tag, colour] : std::vector<std::pair<std::string, std::string>>{
           {"rx", "#C8C8C8"}, {"st", "#88AAFF"}, {"ok", "#66CC66"}, {"warn", "#E0A030"}}) {
    // A result line carries its rx or st tag as well as ok or warn, so those two must come last
    // for their colour to show.
    interp_.call({widgets::kLog, "tag", "configure", tag, "-foreground", colour});
  }
}

namespace {

// The port box's width in characters: the longest name whole, so that
// /dev/ttyUSB0 and /dev/ttyUSB1 can be told apart, within limits that keep
// the connection row on the window.
constexpr int kPortMinChars = 8;
constexpr int kPortMaxChars = 20;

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
  std::vector<std::string> names;
  for (const serial::PortInfo& p : deps_.lister())
    names.push_back(p.device);
  // -values takes a Tcl list: build it with Tcl's own list command.
  std::vector<std::string> list_words = {"list"};
  list_words.insert(list_words.end(), names.begin(), names.end());
  interp_.call({widgets::kPort, "configure", "-values", interp_.call(list_words)});
  fit_port_box(names);
  // Selects the first port whatever was chosen before; a caller that wants to keep the choice must
  // restore it. Tk reports an error for index 0 of an empty list, hence the separate branch.
  if (!names.empty()) {
    interp_.call({widgets::kPort, "current", "0"});
  } else {
    interp_.call({widgets::kPort, "set", ""});
  }
  // Goes through the queue like the worker's texts, so it keeps its place among them and also
  // works before the poll exists.
  queue_->put({names.empty() ? std::string("串口列表: 无")
                             : fmt::format("串口列表: {}", fmt::join(names, ", ")),
               "st"});
}

void InjectorWindow::follow_ports() {
  // Events that arrive while a refresh is waiting are folded into it: three within 200 ms cause
  // one refresh, 300 ms after the first.
  if (follow_later_.pending()) return;
  // One plug is several events, and a new device node takes a moment.
  follow_later_ = interp_.after(300, [this] {
    // Read before refresh_ports(), which replaces the selection.
    const std::string chosen = interp_.call({widgets::kPort, "get"});
    refresh_ports();
    // The chosen port stays chosen, listed or not (a lost connection is
    // reported by the worker as always).
    if (!chosen.empty()) interp_.call({widgets::kPort, "set", chosen});
  });
}

// The worker's state decides whether a press connects or disconnects, not the button's label. Both
// requests just record the wish and return; the outcome reaches the log as a status text.
void InjectorWindow::on_connect() {
  if (injector_->is_connected()) {
    injector_->disconnect();
    interp_.call({widgets::kConnect, "configure", "-text", "连接"});
    return;
  }
  const std::string port(support::trim_blanks(interp_.call({widgets::kPort, "get"})));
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

void InjectorWindow::on_write() {
  const std::string bank = entry(widgets::kBank);
  const std::string reg = entry(widgets::kRegister);
  const std::string value = entry(widgets::kValue);
  // One bad entry stops the whole command, so nothing is queued unless the three texts pass.
  if (!is_hex_byte(bank) || !is_hex_byte(reg) || !is_hex_byte(value)) {
    error("输入错误", "bank/寄存器/值 都必须是 00-FF 的十六进制");
    return;
  }
  // The texts go out as typed, with prefix and case kept: 0x60, 6e and 20 give "w 0x60 6e 20".
  injector_->send(fmt::format("w {} {} {}", bank, reg, value));
}

// The value entry is not looked at, so a read works whatever it holds.
void InjectorWindow::on_read() {
  const std::string bank = entry(widgets::kBank);
  const std::string reg = entry(widgets::kRegister);
  if (!is_hex_byte(bank) || !is_hex_byte(reg)) {
    error("输入错误", "bank/寄存器 必须是 00-FF 的十六进制");
    return;
  }
  injector_->send(fmt::format("r {} {}", bank, reg));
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
