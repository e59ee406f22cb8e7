// The left column: choosing a display, its driver modes with temporary
// switching and restoring, the EDID summary, the modes the EDID declares and
// the raw bytes. Enumeration, switching and decoding live in their modules;
// this only shows and triggers.
#include <fmt/format.h>

#include <algorithm>

#include "vextrel/app_gui/app.h"
#include "vextrel/app_gui/display_text.h"
#include "vextrel/edid/edid_parse.h"

namespace app_gui {

namespace {
constexpr int kRefreshAfterSwitchMs = 500;
}

void App::_build_left(const std::string& column) {
  const auto gap_above = [&](int row) {
    return interp_.list_text({row == 0 ? "0" : kit_->pad(10), "0"});
  };
  interp_.call({"grid", "columnconfigure", column, "0", "-weight", "1"});
  for (const auto& [row, weight] : {std::pair{0, 0}, {1, 2}, {2, 1}, {3, 0}, {4, 0}})
    interp_.call(
        {"grid", "rowconfigure", column, std::to_string(row), "-weight", std::to_string(weight)});
  const auto place = [&](const std::string& card, int row, const char* sticky) {
    interp_.call({"grid", card, "-row", std::to_string(row), "-column", "0", "-sticky", sticky,
                  "-pady", gap_above(row)});
  };

  // Row 0: which display.
  auto [select_card, select] = _card(column, "显示器选择区域", "", nullptr, lbl_cur_var);
  place(select_card, 0, "ew");
  cbo = select + ".displays";
  kit_->combo(cbo, {.on_select = [this] { _on_select(); }});
  kit_->button(select + ".refresh", "刷新", kit::Surface::kCard, {.width = 64},
               [this] { _load_displays(); });
  interp_.call({"pack", select + ".refresh", "-side", "right", "-padx", kit_->pad(6, 0)});
  interp_.call({"pack", cbo, "-side", "left", "-fill", "x", "-expand", "1"});

  // Row 1: driver modes and the modes the EDID declares.
  auto [modes_card, modes] = _card(column, "支持的模式 (EDID 解算)");
  place(modes_card, 1, "nsew");
  const std::string row = modes + ".row";
  kit_->frame(row, kit::Surface::kCard);
  interp_.call({"pack", row, "-fill", "x"});
  kit_->label(row + ".label", "分辨率:", kit::Surface::kCard);
  cbo_mode = row + ".modes";
  kit_->combo(cbo_mode, {.width = 180});
  kit_->button(row + ".apply", "应用", kit::Surface::kCard, {.width = 64},
               [this] { _apply_mode(); });
  kit_->button(row + ".restore", "恢复", kit::Surface::kCard, {.width = 64},
               [this] { _restore_mode(); });
  kit_->label(row + ".hint", "临时切换, 重启还原", kit::Surface::kCard, {.text = "gray50"});
  interp_.call({"pack", row + ".label", "-side", "left"});
  interp_.call({"pack", cbo_mode, "-side", "left", "-padx", kit_->pad(6)});
  interp_.call({"pack", row + ".apply", "-side", "left"});
  interp_.call({"pack", row + ".restore", "-side", "left", "-padx", kit_->pad(6, 0)});
  interp_.call({"pack", row + ".hint", "-side", "left", "-padx", kit_->pad(8)});
  txt_modes = kit_->text_box(modes + ".list", MONO, "word", 150, kit::Surface::kCard);
  interp_.call(
      {"pack", txt_modes.frame, "-fill", "both", "-expand", "1", "-pady", kit_->pad(8, 0)});
  _ro(txt_modes);

  // Row 2: the EDID summary as key/value rows.
  auto [info_card, info] = _card(column, "EDID 信息");
  place(info_card, 2, "nsew");
  edid_scroll = kit_->scrollable(info + ".rows", 150, kit::Surface::kCard);
  interp_.call({"pack", edid_scroll.frame, "-fill", "both", "-expand", "1"});

  // Row 3: the test patterns.
  place(_build_pattern_card(column), 3, "ew");

  // Row 4: the raw bytes.
  auto [raw_card, raw] =
      _card(column, "EDID 原始数据", "逐字节解析", [this] { _show_edid_fields(); });
  place(raw_card, 4, "ew");
  txt_hex = kit_->text_box(raw + ".hex", MONO, "none", 130, kit::Surface::kCard);
  interp_.call({"pack", txt_hex.frame, "-fill", "x"});
  _ro(txt_hex);
}

std::optional<display::DisplayRecord> App::_cur_display() {
  const std::string shown = interp_.call({cbo, "get"});
  const auto it = std::find(_disp_labels.begin(), _disp_labels.end(), shown);
  if (it == _disp_labels.end()) return std::nullopt;
  return displays[static_cast<std::size_t>(it - _disp_labels.begin())];
}

void App::_load_displays() {
  const std::string remembered = _cur_label;
  displays = display::get_displays(*platform_);
  _disp_labels.clear();
  for (const display::DisplayRecord& d : displays)
    _disp_labels.push_back(display_label(d));
  kit_->set_values(cbo, _disp_labels);
  if (displays.empty()) {
    // What was shown stays on screen; only the label says it is gone.
    _cur_label.clear();
    interp_.set_var(lbl_cur_var, "未找到活动显示器");
    return;
  }
  const bool still_there =
      std::find(_disp_labels.begin(), _disp_labels.end(), remembered) != _disp_labels.end();
  _cur_label = still_there ? remembered : _disp_labels.front();
  interp_.call({cbo, "set", _cur_label});
  _on_select();
}

void App::_on_select() {
  const std::string shown = interp_.call({cbo, "get"});
  if (std::find(_disp_labels.begin(), _disp_labels.end(), shown) == _disp_labels.end()) return;
  _cur_label = shown;
  const display::DisplayRecord d = *_cur_display();
  interp_.set_var(lbl_cur_var, "当前输出: " + d.cur_mode);

  display::ModeList list = display::enum_modes(*platform_, d.device);
  _modes = std::move(list.modes);
  kit_->set_values(cbo_mode, list.keys);
  if (_modes.count(d.cur_mode)) {
    interp_.call({cbo_mode, "set", d.cur_mode});
  } else if (!list.keys.empty()) {
    interp_.call({cbo_mode, "set", list.keys.front()});
  }

  _clear_edid_rows();
  if (!d.edid || d.edid->empty()) {
    _add_edid_row("EDID", "读取失败(注册表无 EDID 数据)");
    _set_text(txt_modes, "");
    _set_text(txt_hex, "");
    return;
  }
  const edid::EdidSummary summary = edid::parse_edid(*d.edid);
  for (const auto& [key, value] : edid::edid_info_lines(summary))
    _add_edid_row(key, value);
  _set_text(txt_modes, mode_list_text(summary));
  _set_text(txt_hex, edid::hex_dump(*d.edid));
}

void App::_clear_edid_rows() {
  for (const std::string& child :
       interp_.list_items(interp_.call({"winfo", "children", edid_scroll.inner})))
    interp_.try_call({"destroy", child});
}

void App::_add_edid_row(const std::string& key, const std::string& value) {
  const std::string row = fmt::format("{}.row{}", edid_scroll.inner, ++edid_row_count_);
  kit_->frame(row, kit::Surface::kCard);
  interp_.call({"pack", row, "-fill", "x", "-pady", kit_->pad(1)});
  // The key column is 132 units wide: a frame of that width holds the label.
  const std::string key_box = row + ".keybox";
  interp_.call({"ttk::frame", key_box, "-style", "KitCard.TFrame", "-width", kit_->pad(132)});
  interp_.call({"pack", "propagate", key_box, "0"});
  kit_->label(key_box + ".key", key, kit::Surface::kCard, {.text = "gray60"});
  interp_.call({"pack", key_box + ".key", "-side", "left", "-anchor", "w"});
  kit_->label(row + ".value", value, kit::Surface::kCard);
  interp_.call({"pack", key_box, "-side", "left", "-fill", "y"});
  interp_.call(
      {"pack", row + ".value", "-side", "left", "-fill", "x", "-expand", "1", "-anchor", "w"});
  // The key frame takes the label's height.
  interp_.call(
      {key_box, "configure", "-height", interp_.call({"winfo", "reqheight", key_box + ".key"})});
}

std::vector<std::pair<std::string, std::string>> App::edid_rows() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& row :
       interp_.list_items(interp_.call({"winfo", "children", edid_scroll.inner}))) {
    rows.emplace_back(interp_.call({row + ".keybox.key", "cget", "-text"}),
                      interp_.call({row + ".value", "cget", "-text"}));
  }
  return rows;
}

void App::_apply_mode() {
  const auto d = _cur_display();
  if (!d) return;
  const std::string key = interp_.call({cbo_mode, "get"});
  const auto it = _modes.find(key);
  if (it == _modes.end()) return;
  if (!_orig_modes.count(d->device)) {
    // Stored before the switch is tried, so even a failed first switch can
    // be undone with the mode the display had before.
    display::DEVMODEW current{};
    current.dmSize = sizeof(display::DEVMODEW);
    if (platform_->EnumDisplaySettingsW(d->device, display::ENUM_CURRENT_SETTINGS, current))
      _orig_modes[d->device] = current;
  }
  display::DEVMODEW wanted = it->second;
  const auto [ok, code] = display::apply_mode(*platform_, d->device, wanted);
  if (!ok) {
    message(BoxKind::kError, "切换失败", fmt::format("ChangeDisplaySettingsEx 返回码 {}", code));
    return;
  }
  refresh_later_ = interp_.after(kRefreshAfterSwitchMs, [this] { _load_displays(); });
}

void App::_restore_mode() {
  const auto d = _cur_display();
  if (!d) return;
  const auto it = _orig_modes.find(d->device);
  if (it == _orig_modes.end()) {
    message(BoxKind::kInfo, "无可恢复", "该显示器没有记录切改前的模式");
    return;
  }
  display::DEVMODEW stored = it->second;
  _orig_modes.erase(it);
  (void)display::apply_mode(*platform_, d->device, stored);  // not reported, as promised
  refresh_later_ = interp_.after(kRefreshAfterSwitchMs, [this] { _load_displays(); });
}

}  // namespace app_gui
