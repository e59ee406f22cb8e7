// The light-engine column's cards in their grid rows, the connection card,
// and connecting and disconnecting. The worker reports the outcome of open()
// later, as a status event.
#include <fmt/format.h>

#include <cstdio>

#include "support/text/text.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/light_engine_column.h"
#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {

namespace {

std::vector<std::string> labels_of(const std::vector<std::pair<std::string, std::string>>& ports) {
  std::vector<std::string> labels;
  for (const auto& port : ports)
    labels.push_back(port.second);
  return labels;
}

// A new adapter's device node and udev's own rules take a moment, and one
// plug is several events: read once, after them.
constexpr int kFollowPortsMs = 300;

}  // namespace

LightEngineColumn::LightEngineColumn(PanelShell& shell, dlpc::DLPC485& link, SettingsFile& settings,
                                     serial::PortLister port_lister,
                                     ChooseSaveFileFn choose_save_file, const std::string& column)
    : shell_(shell),
      interp_(shell.interp()),
      kit_(shell.kit()),
      link_(link),
      settings_(settings),
      port_lister_(std::move(port_lister)),
      choose_save_file_(std::move(choose_save_file)) {
  // Stacked as they are made; the log takes the spare height.
  const auto place = [&](const std::string& card, int weight) {
    kit_.stack(column, card, weight, 10);
  };

  const Card connection = shell_.card(column, "串口 — RS485 → 板载 GD32 网关 → DLPC3421");
  place(connection.frame, 0);
  build_connection_card(connection.content);

  const Card log = shell_.card(
      column, "串口数据 — 收发日志(译码 + 原始 hex)",
      {.buttons = {{"清空", [this] { clear_log(); }}, {"保存日志", [this] { save_log(); }}}});
  place(log.frame, 1);
  log_view_ = std::make_unique<LogView>(interp_, kit_, log.content + ".log", MONO);
  widgets_.log = log_view_->box();
  interp_.call({"pack", widgets_.log.frame, "-fill", "both", "-expand", "1"});

  const Card power = shell_.card(column, "电源检查 — PD 自检 / 功率读数");
  place(power.frame, 0);
  power_ = std::make_unique<PowerCard>(shell_, *this, power.content);

  // The current read-out and its query button sit in the title row.
  const std::string current = column + ".current";
  kit_.frame(current, kit::Surface::kCard);
  // At least 168 wide, text to the right; wider when a reading needs it.
  interp_.set_var(kCurrentVar, "电流: —");
  kit_.label_var(current + ".value", kCurrentVar, kit::Surface::kCard,
                 {.text = "#3B8ED0", .justify = "right"});
  interp_.call({current + ".value", "configure", "-anchor", "e"});
  interp_.call({"grid", current + ".value", "-row", "0", "-column", "0", "-sticky", "e"});
  interp_.call({"grid", "columnconfigure", current, "0", "-minsize", kit_.pad(168)});
  kit_.button(current + ".query", "查电流", kit::Surface::kCard, {.width = 64, .height = 24},
              [this] { query_current(); });
  interp_.call({"grid", current + ".query", "-row", "0", "-column", "1", "-padx", kit_.pad(6, 0)});
  const Card commands = shell_.card(column, "光机命令 — 预设 / 自定义 / TEC", {.widget = current});
  place(commands.frame, 0);
  build_command_card(commands.content);

  const Card sliders = shell_.card(column, "快捷滑条 — 光强 / 定时投光 / TEC 温度");
  place(sliders.frame, 0);
  sliders_ = std::make_unique<SliderCard>(shell_, *this, sliders.content);

  ports_ = dlpc::DLPC485::list_ports_info(port_lister_, true);
  kit_.set_values(widgets_.port, labels_of(ports_));
  if (!ports_.empty()) interp_.call({widgets_.port, "set", ports_.front().second});
  if (!config::SERIAL_CFG.port.empty()) pick_port(config::SERIAL_CFG.port);
  if (port_watch_.fd() >= 0) {
    port_fd_watch_ = interp_.watch_readable(port_watch_.fd(), [this] {
      if (port_watch_.take_changes()) follow_ports();
    });
  }

  add_log(FRAME_FORMAT_LINE);
  // Kept from the next line on: a run that never speaks to the board leaves
  // no file behind to push an earlier session's out of the folder.
  log_view_->keep_in(std::make_unique<RunLog>(
      settings_.run_dir() / RUN_LOG_FOLDER, support::local_time_text("%Y%m%d-%H%M%S"),
      fmt::format("Vextrel v{} 光机收发日志", APP_VERSION)));
}

void LightEngineColumn::build_connection_card(const std::string& content) {
  const std::string ports = content + ".ports";
  kit_.frame(ports, kit::Surface::kCard);
  interp_.call({"pack", ports, "-fill", "x"});
  widgets_.port = ports + ".port";
  kit_.combo(widgets_.port, {});
  interp_.call({"pack", widgets_.port, "-side", "left", "-fill", "x", "-expand", "1"});
  kit_.button(ports + ".refresh", "刷新", kit::Surface::kCard, {.width = 64},
              [this] { refresh_ports(); });
  interp_.call({"pack", ports + ".refresh", "-side", "left", "-padx", kit_.pad(6, 0)});
  widgets_.connect = ports + ".connect";
  kit_.button(widgets_.connect, "连接", kit::Surface::kCard, {.width = 72},
              [this] { toggle_connection(); });
  interp_.call({"pack", widgets_.connect, "-side", "left", "-padx", kit_.pad(6, 0)});

  const std::string framing = content + ".framing";
  kit_.frame(framing, kit::Surface::kCard);
  interp_.call({"pack", framing, "-fill", "x", "-pady", kit_.pad(6, 0)});
  const serial::Settings& remembered = config::SERIAL_CFG;
  struct Field {
    const char* label;
    std::string* combo;
    const char* name;
    std::vector<std::string> values;
    std::string shown;
    int width;
    int gap;  // before the label, in kit units
    std::string combo_pad;
  };
  const Field fields[] = {
      {"波特率:",
       &widgets_.baud,
       "baud",
       {"115200", "57600", "38400", "9600"},
       std::to_string(remembered.baud),
       110,
       0,
       kit_.pad(6, 0)},
      {"数据位:",
       &widgets_.databits,
       "databits",
       {"8", "7", "6", "5"},
       std::to_string(remembered.bytesize),
       62,
       6,
       kit_.pad(6, 0)},
      {"校验:",
       &widgets_.parity,
       "parity",
       {"N", "E", "O"},
       remembered.parity,
       54,
       10,
       kit_.pad(6, 0)},
      {"停止位:",
       &widgets_.stopbits,
       "stopbits",
       {"1", "2"},
       std::to_string(remembered.stopbits),
       54,
       10,
       kit_.pad(6, 0)},
  };
  // The row flows: on a narrow column the status (a port's name and an
  // error text can be long) goes under the framing rather than squeezing it.
  std::vector<kit::FlowItem> items;
  for (const Field& f : fields) {
    const std::string group = framing + "." + f.name + "_group";
    kit_.frame(group, kit::Surface::kCard);
    const std::string label = group + ".label";
    kit_.label(label, f.label, kit::Surface::kCard);
    interp_.call({"pack", label, "-side", "left"});
    *f.combo = group + "." + f.name;
    kit_.combo(*f.combo, {.values = f.values, .width = f.width, .readonly = false});
    interp_.call({*f.combo, "set", f.shown});
    interp_.call({"pack", *f.combo, "-side", "left", "-padx", f.combo_pad});
    items.push_back({group, f.gap});
  }
  widgets_.status = framing + ".status";
  kit_.label(widgets_.status, "未连接", kit::Surface::kCard, {.wraplength = 480});
  interp_.call({widgets_.status, "configure", "-foreground", STATUS_IDLE});
  items.push_back({widgets_.status, 6});
  widgets_.waiting = framing + ".waiting";
  kit_.label(widgets_.waiting, "", kit::Surface::kCard);
  interp_.call({widgets_.waiting, "configure", "-foreground", STATUS_IDLE});
  items.push_back({widgets_.waiting, 6});
  kit_.flow(framing, std::move(items), {.line_gap = 4});
}

void LightEngineColumn::refresh_ports() {
  ports_ = dlpc::DLPC485::list_ports_info(port_lister_, true);
  kit_.set_values(widgets_.port, labels_of(ports_));
  const std::string& remembered = config::SERIAL_CFG.port;
  for (const auto& [device, label] : ports_) {
    if (!remembered.empty() && device == remembered) {
      interp_.call({widgets_.port, "set", label});
      return;
    }
  }
  // With no port at all the combo keeps its text: connecting then tries it.
  if (!ports_.empty()) interp_.call({widgets_.port, "set", ports_.front().second});
}

void LightEngineColumn::follow_ports() {
  if (follow_later_.pending()) return;
  follow_later_ = interp_.after(kFollowPortsMs, [this] {
    // The chosen port stays chosen; one that is gone stays in the box as
    // its device, for the user to see what was there.
    const std::string chosen = selected_port();
    ports_ = dlpc::DLPC485::list_ports_info(port_lister_, true);
    kit_.set_values(widgets_.port, labels_of(ports_));
    if (chosen.empty() && !ports_.empty()) {
      interp_.call({widgets_.port, "set", ports_.front().second});
      return;
    }
    for (const auto& [device, label] : ports_) {
      if (device == chosen) {
        interp_.call({widgets_.port, "set", label});
        return;
      }
    }
    interp_.call({widgets_.port, "set", chosen});
  });
}

void LightEngineColumn::pick_port(const std::string& device) {
  for (const auto& [name, label] : ports_) {
    if (name == device) {
      interp_.call({widgets_.port, "set", label});
      return;
    }
  }
}

std::string LightEngineColumn::selected_port() const {
  const std::string text = interp_.call({widgets_.port, "get"});
  for (const auto& [device, label] : ports_) {
    if (label == text) return device;
  }
  return std::string(support::trim_blanks(text));
}

void LightEngineColumn::refuse(const std::string& text) {
  status_shows_refusal_ = true;
  refused_after_id_ = last_sent_id_;
  interp_.call({widgets_.status, "configure", "-text", text, "-foreground", STATUS_WARN});
}

void LightEngineColumn::toggle_connection() {
  if (link_.is_connected()) {
    link_.close();  // the worker reports "已断开"
    // What was not sent goes with the connection: a queued 开光机 must not
    // reach whichever board is connected next.
    if (const std::size_t dropped = link_.discard_queued()) {
      add_log(fmt::format("已丢弃 {} 条未发送的命令", dropped), true);
    }
    temperature_queries_.clear();  // none of them is answered now
    return;
  }
  const std::string port = selected_port();
  if (port.empty()) {
    refuse("未选择串口");
    return;
  }
  const auto baud = parse_whole(interp_.call({widgets_.baud, "get"}));
  const auto bytesize = parse_whole(interp_.call({widgets_.databits, "get"}));
  const auto stopbits = parse_whole(interp_.call({widgets_.stopbits, "get"}));
  if (!baud || !bytesize || !stopbits) {
    refuse("串口参数非法");
    return;
  }
  // The first character, upper-cased; a typed non-ASCII one is kept whole
  // so the worker names it in its refusal rather than half a character.
  const std::string typed =
      std::string(support::trim_blanks(interp_.call({widgets_.parity, "get"})));
  std::string parity = typed.empty() ? "N" : std::string(support::first_character(typed));
  if (parity[0] >= 'a' && parity[0] <= 'z') parity[0] = static_cast<char>(parity[0] - 'a' + 'A');

  // Shown and remembered as the port will be opened: 9 data bits are opened
  // as 8, and claiming 9 would send the user hunting for a fault that is not
  // there.
  const serial::Settings wanted = serial::as_opened(
      serial::Settings{port, baud->value, bytesize->value, parity, stopbits->value});
  interp_.call({widgets_.databits, "set", std::to_string(wanted.bytesize)});
  interp_.call({widgets_.parity, "set", wanted.parity});
  interp_.call({widgets_.stopbits, "set", std::to_string(wanted.stopbits)});
  config::SERIAL_CFG = wanted;
  try {
    settings_.save();
  } catch (const std::exception& e) {
    // Without the saved settings no connection is made: the next start would
    // not find this port again.
    std::fprintf(stderr, "保存配置失败: %s\n", e.what());
    shell_.message(BoxKind::kError, "保存配置失败", e.what());
    return;
  }
  link_.open(port, wanted.baud, wanted.bytesize, wanted.parity, wanted.stopbits);
}

}  // namespace app_gui
