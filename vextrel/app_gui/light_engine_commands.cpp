// The command card of the light-engine column: the seven everyday commands,
// the preset list, a free command line and the two temperature queries, all
// sent through the worker.
#include "support/text/text.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/light_engine_column.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/dlpc/board_commands.h"

namespace app_gui {

namespace {

// The everyday commands as quick buttons: a shorter label each, the
// command taken from the preset list.
struct CommandButton {
  // The button's face, free to be shorter than the preset's name.
  std::string_view text;
  // The name looked up in the preset list. "开TEC" on the button, for example, stands for the
  // preset "TEC自动控温开".
  std::string_view preset;
};

constexpr CommandButton kCommandButtons[] = {
    {"开光机", "开光机"},          {"关光机", "关光机"},       {"查版本", "查版本"},
    {"软件重启", "软件重启"},      {"开TEC", "TEC自动控温开"}, {"关TEC", "TEC自动控温关"},
    {"TEC33.0°C", "凝露点33.0°C"},
};
// preset_command gives an empty text for a name it does not know, so renaming a preset without
// changing this table stops the build instead of leaving a button with nothing to send.
static_assert(
    [] {
      for (const CommandButton& b : kCommandButtons)
        if (dlpc::preset_command(b.preset).empty()) return false;
      return true;
    }(),
    "every quick button names a preset");

}  // namespace

void LightEngineColumn::build_command_card(const std::string& content) {
  const std::string buttons = content + ".buttons";
  kit_.frame(buttons, kit::Surface::kCard);
  interp_.call({"pack", buttons, "-fill", "x"});
  // One row of equal buttons; on a column too narrow for all seven, as many
  // a row as fit.
  std::vector<kit::FlowItem> cells;
  for (const CommandButton& b : kCommandButtons) {
    // The size before the push is this button's index, so the paths run from .b0 to .b6 without a
    // counter.
    const std::string path = buttons + ".b" + std::to_string(cells.size());
    // The command is looked up now and copied into the callback as its own string, since the
    // callback outlives this loop.
    kit_.button(path, std::string(b.text), kit::Surface::kCard, {.width = 64},
                [this, cmd = std::string(dlpc::preset_command(b.preset))] { send_if_ready(cmd); });
    cells.push_back({path, 4});
  }
  kit_.flow(buttons, std::move(cells), {.line_gap = 4, .uniform = true});

  // Rows 2 and 3: a command part and a temperature part, 6 to 4.
  const std::string lower = content + ".lower";
  kit_.frame(lower, kit::Surface::kCard);
  interp_.call({"pack", lower, "-fill", "x"});
  // Both columns share one uniform group, so Tk holds their widths at 6 to 4 whatever they
  // contain: 500 pixels split into 300 and 200.
  interp_.call({"grid", "columnconfigure", lower, "0", "-weight", "6", "-uniform", "split"});
  interp_.call({"grid", "columnconfigure", lower, "1", "-weight", "4", "-uniform", "split"});

  std::vector<std::string> preset_texts;
  // Name, two spaces, command: send_preset finds the preset again by the name and those two
  // spaces, so the separator has to be the same in both places.
  for (const dlpc::Preset& p : dlpc::PRESETS)
    preset_texts.push_back(std::string(p.name) + "  " + std::string(p.command));
  // The same placeholders as forget_board puts back; a change to one belongs in the other.
  interp_.set_var(kDmdVar, "DMD: —");
  interp_.set_var(kLampVar, "LAMP: —");
  interp_.set_var(kCustomCommandVar, "");

  // Row 0 holds the presets and the DMD query, row 1 the free command and the LAMP query. The two
  // rows differ in their paths, field and callbacks and share the layout.
  for (int row = 0; row < 2; ++row) {
    const bool presets = row == 0;
    const std::string left = lower + (presets ? ".preset" : ".custom");
    kit_.frame(left, kit::Surface::kCard);
    interp_.call({"grid", left, "-row", std::to_string(row), "-column", "0", "-sticky", "ew",
                  "-padx", kit_.pad(0, 8), "-pady", kit_.pad(6, 0)});
    // Each row is a frame with a grid of its own, so this common minimum for the label column is
    // what lines up the two fields.
    interp_.call({"grid", "columnconfigure", left, "0", "-minsize", kit_.pad(52)});
    interp_.call({"grid", "columnconfigure", left, "1", "-weight", "1"});
    kit_.label(left + ".label", presets ? "预设:" : "自定义:", kit::Surface::kCard);
    interp_.call({"grid", left + ".label", "-row", "0", "-column", "0", "-sticky", "w"});
    std::string field;
    if (presets) {
      widgets_.presets = left + ".list";
      kit_.combo(widgets_.presets, {.values = preset_texts});
      // Needs at least one preset in the list, since front() of an empty vector is undefined.
      interp_.call({widgets_.presets, "set", preset_texts.front()});
      field = widgets_.presets;
    } else {
      widgets_.custom = left + ".entry";
      kit_.entry(widgets_.custom, {.placeholder = "如 M730S0T2000"});
      // What is typed lives in the Tcl variable, and send_custom reads it from there rather than
      // from the widget.
      interp_.call({widgets_.custom, "configure", "-textvariable", kCustomCommandVar});
      interp_.call({"bind", widgets_.custom, "<Return>",
                    kit_.callback(widgets_.custom, [this](const auto&) { send_custom(); })});
      field = widgets_.custom;
    }
    interp_.call(
        {"grid", field, "-row", "0", "-column", "1", "-sticky", "ew", "-padx", kit_.pad(6)});
    // `presets` is captured by value: it is a local of this pass of the loop, and the click comes
    // long after.
    kit_.button(left + ".send", "发送", kit::Surface::kCard, {.width = 64}, [this, presets] {
      if (presets) {
        send_preset();
      } else {
        send_custom();
      }
    });
    interp_.call({"grid", left + ".send", "-row", "0", "-column", "2"});

    const std::string right = lower + (presets ? ".dmd" : ".lamp");
    kit_.frame(right, kit::Surface::kCard);
    interp_.call({"grid", right, "-row", std::to_string(row), "-column", "1", "-sticky", "ew",
                  "-pady", kit_.pad(6, 0)});
    interp_.call({"grid", "columnconfigure", right, "1", "-weight", "1"});
    kit_.button(right + ".query", presets ? "查DMD温度" : "查LAMP温度", kit::Surface::kCard,
                {.width = 90}, [this, presets] {
                  if (presets) {
                    query_dmd();
                  } else {
                    query_lamp();
                  }
                });
    interp_.call({"grid", right + ".query", "-row", "0", "-column", "0"});
    shell_.readout(right + ".value", presets ? kDmdVar : kLampVar, 110, 28);
    interp_.call({"grid", right + ".value", "-row", "0", "-column", "1", "-sticky", "ew", "-padx",
                  kit_.pad(6, 0)});
  }
}

// Sends the command from the preset table, not the one in the combo's text. Matching the name
// together with its two spaces keeps a name that merely begins another from being taken for it. A
// text that fits no preset sends nothing.
void LightEngineColumn::send_preset() {
  const std::string shown = interp_.call({widgets_.presets, "get"});
  for (const dlpc::Preset& p : dlpc::PRESETS) {
    if (shown.starts_with(std::string(p.name) + "  ")) {
      send_if_ready(std::string(p.command));
      return;
    }
  }
}

void LightEngineColumn::send_custom() {
  // An input method's full-width space is trimmed too.
  const std::string cmd = std::string(support::trim_space(interp_.get_var(kCustomCommandVar)));
  // An empty or blank line is dropped here, before the connection is looked at, so it raises no
  // refusal either.
  if (!cmd.empty()) send_if_ready(cmd);
}

void LightEngineColumn::query_current() {
  // Nothing is recorded for this query: show_reply recognises a current reading by the reply
  // itself, whichever command it answers.
  send_if_ready("M732");
}

void LightEngineColumn::query_dmd() {
  // show_reply compares this label with "DMD" to choose the read-out, and it also starts the text
  // shown there.
  query_temperature("DMD", "M201");
}

void LightEngineColumn::query_lamp() {
  query_temperature("LAMP", "M202");
}

void LightEngineColumn::query_temperature(const std::string& label, const std::string& command) {
  // The label is recorded only for a query the link took: its reply, paired
  // with it by the link, fills the read-out.
  if (!ready()) return;
  // Keyed by the link's number, so several queries can be open at once and each reply finds its
  // own label. Recording after the send is early enough: replies are handled on this same UI
  // thread, so none can be looked up before this line has run.
  if (const auto id = send(command)) temperature_queries_[*id] = label;
}

}  // namespace app_gui
