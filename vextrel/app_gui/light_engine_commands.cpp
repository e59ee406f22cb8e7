// The command card of the light-engine column: the seven everyday commands,
// the preset list, a free command line and the two temperature queries, all
// sent through the worker.
#include "support/text/text.h"
#include "vextrel/app_gui/app.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/dlpc/board_commands.h"

namespace app_gui {

namespace {

// The everyday commands as quick buttons: a shorter label each, the
// command taken from the preset list.
struct CommandButton {
  std::string_view text;
  std::string_view preset;
};

constexpr CommandButton kCommandButtons[] = {
    {"开光机", "开光机"},          {"关光机", "关光机"},       {"查版本", "查版本"},
    {"软件重启", "软件重启"},      {"开TEC", "TEC自动控温开"}, {"关TEC", "TEC自动控温关"},
    {"TEC33.0°C", "凝露点33.0°C"},
};
static_assert(
    [] {
      for (const CommandButton& b : kCommandButtons)
        if (dlpc::preset_command(b.preset).empty()) return false;
      return true;
    }(),
    "every quick button names a preset");

// Read-outs on a tinted field with corners of radius 6, one shade off the
// card.
const kit::Colour kReadoutFill{"#F2F2F2", "#181818"};

}  // namespace

std::string App::_readout(const std::string& path, const char* variable, int width, int height) {
  kit_->frame(path, kit::Surface::kCard);
  interp_.call({path, "configure", "-width", kit_->pad(width), "-height", kit_->pad(height)});
  interp_.call({"pack", "propagate", path, "0"});
  kit_->chip(path + ".text", "", kReadoutFill, {}, kit::Surface::kCard, 6);
  interp_.call({path + ".text", "configure", "-textvariable", variable, "-anchor", "w"});
  interp_.call({"pack", path + ".text", "-fill", "both", "-expand", "1"});
  return path;
}

void App::_build_command_card(const std::string& content) {
  const std::string buttons = content + ".buttons";
  kit_->frame(buttons, kit::Surface::kCard);
  interp_.call({"pack", buttons, "-fill", "x"});
  // One row of equal buttons; on a column too narrow for all seven, as many
  // a row as fit.
  std::vector<kit::FlowItem> cells;
  for (const CommandButton& b : kCommandButtons) {
    const std::string path = buttons + ".b" + std::to_string(cells.size());
    kit_->button(path, std::string(b.text), kit::Surface::kCard, {.width = 64},
                 [this, cmd = std::string(dlpc::preset_command(b.preset))] { _dlpc_send(cmd); });
    cells.push_back({path, 4});
  }
  kit_->flow(buttons, std::move(cells), kit::Surface::kCard, 4, true);

  // Rows 2 and 3: a command part and a temperature part, 6 to 4.
  const std::string lower = content + ".lower";
  kit_->frame(lower, kit::Surface::kCard);
  interp_.call({"pack", lower, "-fill", "x"});
  interp_.call({"grid", "columnconfigure", lower, "0", "-weight", "6", "-uniform", "split"});
  interp_.call({"grid", "columnconfigure", lower, "1", "-weight", "4", "-uniform", "split"});

  _dlpc_presets.clear();
  std::vector<std::string> preset_texts;
  for (const dlpc::Preset& p : dlpc::PRESETS) {
    _dlpc_presets.emplace_back(std::string(p.name), std::string(p.command));
    preset_texts.push_back(std::string(p.name) + "  " + std::string(p.command));
  }
  interp_.set_var(var_dmd, "DMD: —");
  interp_.set_var(var_lamp, "LAMP: —");
  interp_.set_var(var_custom_cmd, "");

  for (int row = 0; row < 2; ++row) {
    const bool presets = row == 0;
    const std::string left = lower + (presets ? ".preset" : ".custom");
    kit_->frame(left, kit::Surface::kCard);
    interp_.call({"grid", left, "-row", std::to_string(row), "-column", "0", "-sticky", "ew",
                  "-padx", kit_->pad(0, 8), "-pady", kit_->pad(6, 0)});
    interp_.call({"grid", "columnconfigure", left, "0", "-minsize", kit_->pad(52)});
    interp_.call({"grid", "columnconfigure", left, "1", "-weight", "1"});
    kit_->label(left + ".label", presets ? "预设:" : "自定义:", kit::Surface::kCard);
    interp_.call({"grid", left + ".label", "-row", "0", "-column", "0", "-sticky", "w"});
    std::string field;
    if (presets) {
      cbo_dlpc_cmd = left + ".list";
      kit_->combo(cbo_dlpc_cmd, {.values = preset_texts});
      interp_.call({cbo_dlpc_cmd, "set", preset_texts.front()});
      field = cbo_dlpc_cmd;
    } else {
      ent_custom = left + ".entry";
      kit_->entry(ent_custom, "如 M730S0T2000", 0, kit::Surface::kCard);
      interp_.call({ent_custom, "configure", "-textvariable", var_custom_cmd});
      interp_.call({"bind", ent_custom, "<Return>",
                    kit_->callback(ent_custom, [this](const auto&) { _dlpc_send_custom(); })});
      field = ent_custom;
    }
    interp_.call(
        {"grid", field, "-row", "0", "-column", "1", "-sticky", "ew", "-padx", kit_->pad(6)});
    kit_->button(left + ".send", "发送", kit::Surface::kCard, {.width = 64}, [this, presets] {
      if (presets) {
        _dlpc_send_preset();
      } else {
        _dlpc_send_custom();
      }
    });
    interp_.call({"grid", left + ".send", "-row", "0", "-column", "2"});

    const std::string right = lower + (presets ? ".dmd" : ".lamp");
    kit_->frame(right, kit::Surface::kCard);
    interp_.call({"grid", right, "-row", std::to_string(row), "-column", "1", "-sticky", "ew",
                  "-pady", kit_->pad(6, 0)});
    interp_.call({"grid", "columnconfigure", right, "1", "-weight", "1"});
    kit_->button(right + ".query", presets ? "查DMD温度" : "查LAMP温度", kit::Surface::kCard,
                 {.width = 90}, [this, presets] {
                   if (presets) {
                     _query_dmd();
                   } else {
                     _query_lamp();
                   }
                 });
    interp_.call({"grid", right + ".query", "-row", "0", "-column", "0"});
    _readout(right + ".value", presets ? var_dmd : var_lamp, 110, 28);
    interp_.call({"grid", right + ".value", "-row", "0", "-column", "1", "-sticky", "ew", "-padx",
                  kit_->pad(6, 0)});
  }
}

void App::_dlpc_send(const std::string& cmd) {
  if (!dlpc->is_connected()) {
    _dlpc_refuse("未连接串口");
    return;
  }
  dlpc->send(cmd);
}

void App::_dlpc_send_preset() {
  const std::string shown = interp_.call({cbo_dlpc_cmd, "get"});
  for (const auto& [name, command] : _dlpc_presets) {
    if (shown.starts_with(name + "  ")) {
      _dlpc_send(command);
      return;
    }
  }
}

void App::_dlpc_send_custom() {
  const std::string cmd = std::string(support::trim_blanks(interp_.get_var(var_custom_cmd)));
  if (!cmd.empty()) _dlpc_send(cmd);
}

void App::_query_current() {
  _dlpc_send("M732");
}

void App::_query_dmd() {
  _query_temperature("DMD", "M201");
}

void App::_query_lamp() {
  _query_temperature("LAMP", "M202");
}

void App::_query_temperature(const std::string& label, const std::string& cmd) {
  // The label is recorded only for a query that really goes out: replies
  // are matched to labels by order.
  if (!dlpc->is_connected()) {
    _dlpc_refuse("未连接串口");
    return;
  }
  _tl_order.push_back(label);
  dlpc->send(cmd);
}

}  // namespace app_gui
