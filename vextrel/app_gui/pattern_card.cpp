#include <fmt/format.h>

#include <filesystem>

#include "vextrel/app_gui/pattern_card.h"
#include "vextrel/patterns/pattern_names.h"

namespace app_gui {

namespace {

// Slot hints at the end of the third and fourth rows.
constexpr const char* kSlotHints[] = {"点击投图, 齿轮按钮配置图片", "校准图案(齿轮改图)"};

}  // namespace

PatternCard::PatternCard(PanelShell& shell, patterns::PatternWindows& windows,
                         SettingsFile& settings, ChooseFileFn choose_file, TargetFn target,
                         const std::string& column)
    : shell_(shell),
      interp_(shell.interp()),
      kit_(shell.kit()),
      windows_(windows),
      settings_(settings),
      choose_file_(std::move(choose_file)),
      target_(std::move(target)) {
  const Card parts =
      shell_.card(column, "测试图案 — 黑底 1:1 居中, 投屏按 ESC 或\"停止测试图像\"退出",
                  {.buttons = {{"停止测试图像", [this] { windows_.close_all(); }}}});
  card_ = parts.frame;
  const std::string& content = parts.content;
  const auto row_frame = [&](const std::string& name, bool gap) {
    const std::string row = content + "." + name;
    kit_.frame(row, kit::Surface::kCard);
    interp_.call(
        {"pack", row, "-fill", "x", "-pady", interp_.list_text({gap ? kit_.pad(6) : "0", "0"})});
    return row;
  };

  // Row 1: the named patterns and the test area. Every row flows: on a
  // narrow column what does not fit goes to a line of its own.
  const std::string named = row_frame("named", false);
  std::vector<kit::FlowItem> named_items;
  int n = 0;
  for (const auto& [key, label] : patterns::PATTERN_NAMES) {
    const std::string b = named + ".p" + std::to_string(n++);
    kit_.button(b, std::string(label), kit::Surface::kCard, {.width = 78},
                [this, kind = std::string(key)] { show_pattern(kind); });
    named_items.push_back({b, 6});
  }
  const std::string area_group = named + ".area_group";
  kit_.frame(area_group, kit::Surface::kCard);
  kit_.label(area_group + ".label", "测试卡区域:", kit::Surface::kCard);
  interp_.call({"pack", area_group + ".label", "-side", "left", "-padx", kit_.pad(0, 4)});
  std::vector<std::string> options;
  for (const auto option : config::AREA_OPTIONS)
    options.emplace_back(option);
  // An area from the file that is none of the options is still used; no
  // option then shows as chosen.
  const std::string area_segment = area_group + ".area";
  kit_.segmented(area_segment,
                 {.values = options,
                  .initial = settings_.area(),
                  .on_change = [this](const std::string& value) { set_area(value); }});
  interp_.call({"pack", area_segment, "-side", "left"});
  named_items.push_back({area_group, 18});
  kit_.flow(named, std::move(named_items), {.line_gap = 6});

  // Row 2: solid colour steps per channel, one group per channel.
  const std::string solid = row_frame("solid", true);
  std::vector<kit::FlowItem> solid_items;
  for (const auto& [channel, steps] : patterns::SOLID_ROWS) {
    const std::string ch(channel);
    const std::string group = solid + ".g" + ch;
    kit_.frame(group, kit::Surface::kCard);
    kit_.label(group + ".l" + ch, ch + ": 0x", kit::Surface::kCard);
    interp_.call({"pack", group + ".l" + ch, "-side", "left"});
    for (const patterns::SolidStep& step : steps) {
      const std::string colour(step.colour);
      const std::string b = group + ".c" + colour.substr(1);
      kit_.button(b, std::string(step.label), kit::Surface::kCard,
                  {.width = 38,
                   .height = 24,
                   .fill = colour,
                   .hover = colour,
                   .border = colour,
                   .border_width = 0,
                   .text = colour == "#00FF00" ? "#000000" : "#FFFFFF"},
                  [this, colour] { show_pattern(colour); });
      interp_.call({"pack", b, "-side", "left", "-padx", kit_.pad(3)});
    }
    solid_items.push_back({group, 0});
  }
  kit_.flow(solid, std::move(solid_items), {.line_gap = 6});

  // Rows 3 and 4: the image slots, five per row, each with its gear: the
  // settings glyph of the Windows symbol font there, elsewhere U+2699, which
  // the common fonts draw.
  const bool segoe = kit_.has_family("Segoe MDL2 Assets");
  const std::string gear_text = segoe ? "\uE713" : "\u2699";
  const std::string gear_font =
      segoe ? kit_.font("VextrelGear", {"Segoe MDL2 Assets"}, 13) : std::string();
  slot_buttons_.clear();
  for (int r = 0; r < 2; ++r) {
    const std::string row = row_frame("slots" + std::to_string(r), true);
    std::vector<kit::FlowItem> cells;
    for (int i = r * 5; i < r * 5 + 5; ++i) {
      const std::string cell = row + ".cell" + std::to_string(i);
      kit_.frame(cell, kit::Surface::kCard);
      const std::string b = cell + ".show";
      kit_.button(b, "", kit::Surface::kCard, {.width = 84}, [this, i] { show_custom(i); });
      // A long name is shortened to the button's width: every cell the same
      // size, whatever the names; the whole name is in the slot's dialog.
      kit_.fit_button_text(b, settings_.slot(i).name);
      interp_.call({"pack", b, "-side", "left"});
      slot_buttons_.push_back(b);
      const std::string gear = cell + ".gear";
      kit_.button(gear, gear_text, kit::Surface::kCard,
                  {.width = 26, .height = 24, .font = gear_font}, [this, i] { configure_slot(i); });
      interp_.call({"pack", gear, "-side", "left", "-padx", kit_.pad(3, 0)});
      cells.push_back({cell, 6});
    }
    kit_.label(row + ".hint", kSlotHints[r], kit::Surface::kCard, {.text = "gray50"});
    cells.push_back({row + ".hint", 10});
    kit_.flow(row, std::move(cells), {.line_gap = 6});
  }
}

void PatternCard::show_pattern(const std::string& kind) {
  // Without a target or its rectangle there is nowhere to place the window, and the click does
  // nothing.
  const auto d = target_();
  if (!d || !d->rect) return;
  windows_.show_pattern(".", {d->rect->x, d->rect->y, d->rect->width, d->rect->height}, kind, 0,
                        settings_.area());
}

void PatternCard::set_area(const std::string& value) {
  settings_.set_area(value);
  try {
    settings_.save();
  } catch (const std::exception& e) {
    // The choice holds for this run all the same.
    shell_.message(BoxKind::kError, "保存配置失败", e.what());
  }
}

// The file is checked before the target, so an unset or missing image is reported even when there
// is nowhere to show it. The slot buttons pass an index from 0 to 9.
void PatternCard::show_custom(int index) {
  const config::PatternSlot& slot = settings_.slot(index);
  if (!slot.file) {
    shell_.message(BoxKind::kInfo, "未配置图片",
                   fmt::format("请先点击齿轮按钮为\"{}\"配置图片。", slot.name));
    return;
  }
  // An absolute entry stays as it is.
  const std::filesystem::path path = settings_.run_dir() / *slot.file;
  // With an error code exists() returns false instead of throwing, so a path that cannot be
  // examined, say for lack of access, is reported as missing too.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    shell_.message(BoxKind::kError, "图片不存在", path.string());
    return;
  }
  const auto d = target_();
  if (!d || !d->rect) return;
  const auto shown = windows_.show_pattern_image(
      ".", {d->rect->x, d->rect->y, d->rect->width, d->rect->height}, path, 0, settings_.area());
  // A file that exists may still fail to show; the result then holds an Unshowable, whose reason
  // goes under the path in the message.
  if (const auto* unshowable = std::get_if<patterns::Unshowable>(&shown)) {
    shell_.message(BoxKind::kError, "图片无法显示",
                   fmt::format("{}\n{}", path.string(), unshowable->reason));
  }
}

}  // namespace app_gui
