// The right column with serial support: the light-engine cards in their grid
// rows, the connection card, and connecting and disconnecting.
//
// Everything here runs on the UI thread. The worker reports the outcome of
// open() later, as a status text the poll shows.
#include <fmt/format.h>

#include <cstdio>

#include "support/text/text.h"
#include "vextrel/app_gui/app.h"
#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {

namespace {

std::vector<std::string> labels_of(const std::vector<std::pair<std::string, std::string>>& ports) {
  std::vector<std::string> labels;
  for (const auto& port : ports)
    labels.push_back(port.second);
  return labels;
}

}  // namespace

void App::_build_right(const std::string& column) {
  const std::string gap = kit_->pad(10, 0);
  interp_.call({"grid", "columnconfigure", column, "0", "-weight", "1"});
  interp_.call({"grid", "rowconfigure", column, "1", "-weight", "1"});
  const auto place = [&](const std::string& card, int row, const char* sticky) {
    interp_.call({"grid", card, "-row", std::to_string(row), "-column", "0", "-sticky", sticky,
                  "-pady", row == 0 ? interp_.list_text({"0", "0"}) : gap});
  };

  const auto connection = _card(column, "串口 — RS485 → 板载 GD32 网关 → DLPC3421");
  place(connection.first, 0, "ew");
  _build_connection_card(connection.second);

  const auto log =
      _card(column, "串口数据 — 收发日志(译码 + 原始 hex)", "清空", [this] { _dlpc_clear(); });
  place(log.first, 1, "nsew");
  log_view_ = std::make_unique<LogView>(interp_, *kit_, log.second + ".log", MONO);
  txt_dlpc = log_view_->box();
  interp_.call({"pack", txt_dlpc.frame, "-fill", "both", "-expand", "1"});

  const auto power = _card(column, "电源检查 — PD 自检 / 功率读数");
  place(power.first, 2, "ew");
  _build_power_card(power.second);

  // The current read-out and its query button sit in the title row.
  const std::string current = column + ".current";
  kit_->frame(current, kit::Surface::kCard);
  // At least 168 wide, text to the right; wider when a reading needs it.
  interp_.set_var(var_current, "电流: —");
  kit_->label_var(current + ".value", var_current, kit::Surface::kCard,
                  {.text = "#3B8ED0", .justify = "right"});
  interp_.call({current + ".value", "configure", "-anchor", "e"});
  interp_.call({"grid", current + ".value", "-row", "0", "-column", "0", "-sticky", "e"});
  interp_.call({"grid", "columnconfigure", current, "0", "-minsize", kit_->pad(168)});
  kit_->button(current + ".query", "查电流", kit::Surface::kCard, {.width = 64, .height = 24},
               [this] { _query_current(); });
  interp_.call({"grid", current + ".query", "-row", "0", "-column", "1", "-padx", kit_->pad(6, 0)});
  const auto commands = _card(column, "光机命令 — 预设 / 自定义 / TEC", "", nullptr, "", current);
  place(commands.first, 3, "ew");
  _build_command_card(commands.second);

  const auto sliders = _card(column, "快捷滑条 — 光强 / 定时投光 / TEC 温度");
  place(sliders.first, 4, "ew");
  _build_slider_card(sliders.second);

  _dlpc_ports = dlpc::DLPC485::list_ports_info(deps_.port_lister, deps_.has_serial);
  kit_->set_values(cbo_dlpc, labels_of(_dlpc_ports));
  if (!_dlpc_ports.empty()) interp_.call({cbo_dlpc, "set", _dlpc_ports.front().second});
  if (!config::SERIAL_CFG.port.empty()) _dlpc_pick(config::SERIAL_CFG.port);

  _dlpc_log(
      "帧格式: D5 01 LEN <命令> CRC / B5 TYPE LEN <payload> CRC, 累加和校验; 全部命令见 "
      "README\"光机控制\"");
}

void App::_build_connection_card(const std::string& content) {
  const std::string ports = content + ".ports";
  kit_->frame(ports, kit::Surface::kCard);
  interp_.call({"pack", ports, "-fill", "x"});
  cbo_dlpc = ports + ".port";
  kit_->combo(cbo_dlpc, {});
  interp_.call({"pack", cbo_dlpc, "-side", "left", "-fill", "x", "-expand", "1"});
  kit_->button(ports + ".refresh", "刷新", kit::Surface::kCard, {.width = 64},
               [this] { _dlpc_refresh(); });
  interp_.call({"pack", ports + ".refresh", "-side", "left", "-padx", kit_->pad(6, 0)});
  btn_dlpc = ports + ".connect";
  kit_->button(btn_dlpc, "连接", kit::Surface::kCard, {.width = 72}, [this] { _dlpc_toggle(); });
  interp_.call({"pack", btn_dlpc, "-side", "left", "-padx", kit_->pad(6, 0)});

  const std::string framing = content + ".framing";
  kit_->frame(framing, kit::Surface::kCard);
  interp_.call({"pack", framing, "-fill", "x", "-pady", kit_->pad(6, 0)});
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
       &cbo_baud,
       "baud",
       {"115200", "57600", "38400", "9600"},
       std::to_string(remembered.baud),
       110,
       0,
       kit_->pad(6, 0)},
      {"数据位:",
       &cbo_databits,
       "databits",
       {"8", "7", "6", "5"},
       std::to_string(remembered.bytesize),
       62,
       6,
       kit_->pad(6, 0)},
      {"校验:", &cbo_parity, "parity", {"N", "E", "O"}, remembered.parity, 54, 10, kit_->pad(6, 0)},
      {"停止位:",
       &cbo_stopbits,
       "stopbits",
       {"1", "2"},
       std::to_string(remembered.stopbits),
       54,
       10,
       kit_->pad(6, 0)},
  };
  // The row flows: on a narrow column the status (a port's name and an
  // error text can be long) goes under the framing rather than squeezing it.
  std::vector<kit::FlowItem> items;
  for (const Field& f : fields) {
    const std::string group = framing + "." + f.name + "_group";
    kit_->frame(group, kit::Surface::kCard);
    const std::string label = group + ".label";
    kit_->label(label, f.label, kit::Surface::kCard);
    interp_.call({"pack", label, "-side", "left"});
    *f.combo = group + "." + f.name;
    kit_->combo(*f.combo, {.values = f.values, .width = f.width, .readonly = false});
    interp_.call({*f.combo, "set", f.shown});
    interp_.call({"pack", *f.combo, "-side", "left", "-padx", f.combo_pad});
    items.push_back({group, f.gap});
  }
  lbl_dlpc_st = framing + ".status";
  kit_->label(lbl_dlpc_st, "未连接", kit::Surface::kCard, {.wraplength = 480});
  interp_.call({lbl_dlpc_st, "configure", "-foreground", STATUS_IDLE});
  items.push_back({lbl_dlpc_st, 6});
  lbl_dlpc_wait = framing + ".waiting";
  kit_->label(lbl_dlpc_wait, "", kit::Surface::kCard);
  interp_.call({lbl_dlpc_wait, "configure", "-foreground", STATUS_IDLE});
  items.push_back({lbl_dlpc_wait, 6});
  kit_->flow(framing, std::move(items), kit::Surface::kCard, 4);
}

void App::_dlpc_refresh() {
  _dlpc_ports = dlpc::DLPC485::list_ports_info(deps_.port_lister, deps_.has_serial);
  kit_->set_values(cbo_dlpc, labels_of(_dlpc_ports));
  const std::string& remembered = config::SERIAL_CFG.port;
  for (const auto& [device, label] : _dlpc_ports) {
    if (!remembered.empty() && device == remembered) {
      interp_.call({cbo_dlpc, "set", label});
      return;
    }
  }
  // With no port at all the combo keeps its text: connecting then tries it.
  if (!_dlpc_ports.empty()) interp_.call({cbo_dlpc, "set", _dlpc_ports.front().second});
}

void App::_dlpc_pick(const std::string& device) {
  for (const auto& [name, label] : _dlpc_ports) {
    if (name == device) {
      interp_.call({cbo_dlpc, "set", label});
      return;
    }
  }
}

std::string App::_dlpc_selected_port() {
  const std::string text = interp_.call({cbo_dlpc, "get"});
  for (const auto& [device, label] : _dlpc_ports) {
    if (label == text) return device;
  }
  return std::string(support::trim_blanks(text));
}

void App::_dlpc_refuse(const std::string& text) {
  interp_.call({lbl_dlpc_st, "configure", "-text", text, "-foreground", STATUS_WARN});
}

void App::_dlpc_toggle() {
  if (dlpc->is_connected()) {
    dlpc->close();  // the worker reports "已断开"
    // What was not sent goes with the connection: a queued 开光机 must not
    // reach whichever board is connected next.
    if (const std::size_t dropped = dlpc->discard_queued()) {
      _dlpc_log(fmt::format("已丢弃 {} 条未发送的命令", dropped), true);
    }
    return;
  }
  const std::string port = _dlpc_selected_port();
  if (port.empty()) {
    _dlpc_refuse("未选择串口");
    return;
  }
  const auto baud = parse_whole(interp_.call({cbo_baud, "get"}));
  const auto bytesize = parse_whole(interp_.call({cbo_databits, "get"}));
  const auto stopbits = parse_whole(interp_.call({cbo_stopbits, "get"}));
  if (!baud || !bytesize || !stopbits) {
    _dlpc_refuse("串口参数非法");
    return;
  }
  // The first character, upper-cased; a typed non-ASCII one is kept whole
  // so the worker names it in its refusal rather than half a character.
  const std::string typed = std::string(support::trim_blanks(interp_.call({cbo_parity, "get"})));
  std::size_t len = typed.empty() ? 0 : 1;
  while (len < typed.size() && (static_cast<unsigned char>(typed[len]) & 0xC0) == 0x80)
    ++len;
  std::string parity = typed.empty() ? "N" : typed.substr(0, len);
  if (parity[0] >= 'a' && parity[0] <= 'z') parity[0] = static_cast<char>(parity[0] - 'a' + 'A');

  // Shown and remembered as the port will be opened: 9 data bits are opened
  // as 8, and claiming 9 would send the user hunting for a fault that is not
  // there.
  const serial::Settings wanted = serial::as_opened(
      serial::Settings{port, baud->value, bytesize->value, parity, stopbits->value});
  interp_.call({cbo_databits, "set", std::to_string(wanted.bytesize)});
  interp_.call({cbo_parity, "set", wanted.parity});
  interp_.call({cbo_stopbits, "set", std::to_string(wanted.stopbits)});
  config::SERIAL_CFG = wanted;
  try {
    config::save_slots(slots, area, deps_.run_dir / "pattern_slots.json");
  } catch (const std::exception& e) {
    // Without the saved settings no connection is made: the next start would
    // not find this port again.
    std::fprintf(stderr, "保存配置失败: %s\n", e.what());
    message(BoxKind::kError, "保存配置失败", e.what());
    return;
  }
  dlpc->open(port, wanted.baud, wanted.bytesize, wanted.parity, wanted.stopbits);
}

}  // namespace app_gui
