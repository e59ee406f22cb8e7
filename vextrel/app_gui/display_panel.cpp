// The display panel: the cards of the left column other than the pattern card.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/display_panel.h"
#include "vextrel/app_gui/display_text.h"
#include "vextrel/app_gui/edid_views.h"
#include "vextrel/edid/edid_file.h"
#include "vextrel/edid/edid_parse.h"
#include "vextrel/platform_words/platform_words.h"

namespace app_gui {

namespace {
constexpr int kRefreshAfterSwitchMs = 500;
// A plugged cable or a desktop's own switch comes as a burst of
// notifications over some tens of milliseconds: read once, after the burst.
constexpr int kFollowAfterChangeMs = 150;
}  // namespace

DisplayPanel::DisplayPanel(PanelShell& shell, display::DisplayPlatform& platform,
                           ChooseFileFn choose_file, ChooseSaveFileFn choose_save_file,
                           const std::string& column)
    : shell_(shell),
      interp_(shell.interp()),
      kit_(shell.kit()),
      platform_(platform),
      choose_file_(std::move(choose_file)),
      choose_save_file_(std::move(choose_save_file)) {
  interp_.set_var(kCurrentOutputVar, "当前输出: —");

  // Which display.
  const Card select = shell_.card(column, "显示器选择区域", {.value_var = kCurrentOutputVar});
  cards_.select = select.frame;
  widgets_.displays = select.content + ".displays";
  kit_.combo(widgets_.displays, {.on_select = [this] { on_select(); }});
  kit_.button(select.content + ".refresh", "刷新", kit::Surface::kCard, {.width = 64},
              [this] { load_displays(); });
  kit_.button(select.content + ".open", "打开 EDID 文件", kit::Surface::kCard, {.width = 64},
              [this] { open_edid_file(); });
  interp_.call({"pack", select.content + ".open", "-side", "right", "-padx", kit_.pad(6, 0)});
  interp_.call({"pack", select.content + ".refresh", "-side", "right", "-padx", kit_.pad(6, 0)});
  interp_.call({"pack", widgets_.displays, "-side", "left", "-fill", "x", "-expand", "1"});

  // Driver modes and the modes the EDID declares.
  const Card modes = shell_.card(column, "支持的模式 (EDID 解算)");
  cards_.modes = modes.frame;
  const std::string row = modes.content + ".row";
  kit_.frame(row, kit::Surface::kCard);
  interp_.call({"pack", row, "-fill", "x"});
  kit_.label(row + ".label", "分辨率:", kit::Surface::kCard);
  widgets_.modes = row + ".modes";
  kit_.combo(widgets_.modes, {.width = 180});
  kit_.button(row + ".apply", "应用", kit::Surface::kCard, {.width = 64}, [this] { apply_mode(); });
  kit_.button(row + ".restore", "恢复", kit::Surface::kCard, {.width = 64},
              [this] { restore_mode(); });
  kit_.label(row + ".hint", "临时切换, 重启还原", kit::Surface::kCard, {.text = "gray50"});
  interp_.call({"pack", row + ".label", "-side", "left"});
  interp_.call({"pack", widgets_.modes, "-side", "left", "-padx", kit_.pad(6)});
  interp_.call({"pack", row + ".apply", "-side", "left"});
  interp_.call({"pack", row + ".restore", "-side", "left", "-padx", kit_.pad(6, 0)});
  interp_.call({"pack", row + ".hint", "-side", "left", "-padx", kit_.pad(8)});
  widgets_.mode_list = kit_.text_box(modes.content + ".list", {.font = MONO, .height = 150});
  interp_.call(
      {"pack", widgets_.mode_list.frame, "-fill", "both", "-expand", "1", "-pady", kit_.pad(8, 0)});
  shell_.read_only(widgets_.mode_list);

  // The EDID summary as key/value rows.
  const Card info = shell_.card(column, "EDID 信息");
  cards_.info = info.frame;
  widgets_.edid_rows = kit_.scrollable(info.content + ".rows", 150, kit::Surface::kCard);
  interp_.call({"pack", widgets_.edid_rows.frame, "-fill", "both", "-expand", "1"});

  // The raw bytes.
  const Card raw = shell_.card(column, "EDID 原始数据",
                               {.buttons = {{"逐字节解析", [this] { show_edid_fields(); }},
                                            {"导出 EDID", [this] { export_edid(); }}}});
  cards_.raw = raw.frame;
  widgets_.hex = kit_.text_box(raw.content + ".hex", {.font = MONO, .wrap = "none", .height = 130});
  interp_.call({"pack", widgets_.hex.frame, "-fill", "x"});
  shell_.read_only(widgets_.hex);

  if (const int fd = platform_.change_fd(); fd >= 0) {
    change_watch_ = interp_.watch_readable(fd, [this] {
      if (platform_.take_changes()) follow_desktop();
    });
  }
}

void DisplayPanel::follow_desktop() {
  if (refresh_later_.pending() || follow_later_.pending()) return;
  follow_later_ = interp_.after(kFollowAfterChangeMs, [this] { read_displays(true); });
}

std::optional<display::DisplayRecord> DisplayPanel::current() const {
  const std::string shown = interp_.call({widgets_.displays, "get"});
  const auto it = std::find(labels_.begin(), labels_.end(), shown);
  if (it == labels_.end()) return std::nullopt;
  return displays_[static_cast<std::size_t>(it - labels_.begin())];
}

void DisplayPanel::load_displays() {
  read_displays(false);
}

void DisplayPanel::read_displays(bool keep_device) {
  // What was told before this reading is in it.
  platform_.take_changes();
  follow_later_.cancel();
  const std::string remembered = chosen_;
  const std::string remembered_device = chosen_device_;
  displays_ = display::get_displays(platform_);
  labels_.clear();
  for (const display::DisplayRecord& d : displays_)
    labels_.push_back(display_label(d));
  kit_.set_values(widgets_.displays, labels_);
  if (displays_.empty()) {
    // What was shown stays on screen; only the label says it is gone.
    chosen_.clear();
    interp_.set_var(kCurrentOutputVar, "未找到活动显示器");
    return;
  }
  // The same entry; when following the desktop, else the same device under
  // a new label (its monitor renamed or swapped); else the first, as 刷新
  // does (to 刷新 a renamed display is another display).
  chosen_ = labels_.front();
  if (std::find(labels_.begin(), labels_.end(), remembered) != labels_.end()) {
    chosen_ = remembered;
  } else {
    for (std::size_t i = 0; i < displays_.size(); ++i)
      if (keep_device && !remembered_device.empty() && displays_[i].device == remembered_device)
        chosen_ = labels_[i];
  }
  interp_.call({widgets_.displays, "set", chosen_});
  on_select();
  // A change told while the list was read is read again.
  if (platform_.take_changes()) follow_desktop();
}

void DisplayPanel::on_select() {
  const std::string shown = interp_.call({widgets_.displays, "get"});
  if (std::find(labels_.begin(), labels_.end(), shown) == labels_.end()) return;
  chosen_ = shown;
  const display::DisplayRecord d = *current();
  chosen_device_ = d.device;
  interp_.set_var(kCurrentOutputVar, "当前输出: " + d.cur_mode);

  display::ModeList list = display::enum_modes(platform_, d.device);
  modes_ = std::move(list.modes);
  kit_.set_values(widgets_.modes, list.keys);
  if (modes_.count(d.cur_mode)) {
    interp_.call({widgets_.modes, "set", d.cur_mode});
  } else if (!list.keys.empty()) {
    interp_.call({widgets_.modes, "set", list.keys.front()});
  }

  show_edid(shell_, {widgets_.edid_rows.inner, widgets_.mode_list, widgets_.hex}, edid_row_count_,
            d.edid ? std::span<const std::uint8_t>(*d.edid) : std::span<const std::uint8_t>());
}

std::vector<std::pair<std::string, std::string>> DisplayPanel::edid_rows() const {
  return edid_rows_in(interp_, widgets_.edid_rows.inner);
}

bool DisplayPanel::say_if_switching_is_blocked() {
  const auto blocker = platform_.switch_blocker();
  if (!blocker) return false;
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  shell_.message(BoxKind::kError, "无法切换模式",
                 switch_blocked_text(*blocker, desktop ? desktop : "",
                                     platform_.compositor_without_outputs()));
  return true;
}

void DisplayPanel::apply_mode() {
  const auto d = current();
  if (!d) return;
  const std::string key = interp_.call({widgets_.modes, "get"});
  const auto it = modes_.find(key);
  if (it == modes_.end()) return;
  if (say_if_switching_is_blocked()) return;
  if (!first_modes_.count(d->device)) {
    // Stored before the switch is tried, so even a failed first switch can
    // be undone with the mode the display had before.
    if (auto current = platform_.current_mode(d->device))
      first_modes_[d->device] = std::move(*current);
  }
  const auto [ok, code] = display::apply_mode(platform_, d->device, it->second);
  if (!ok) {
    shell_.message(BoxKind::kError, "切换失败",
                   fmt::format("ChangeDisplaySettingsEx 返回码 {}", code));
    return;
  }
  refresh_later_ = interp_.after(kRefreshAfterSwitchMs, [this] { load_displays(); });
  // Windows tells of our own switch while it is made: that one is read
  // with the switch.
  follow_later_.cancel();
}

void DisplayPanel::restore_mode() {
  const auto d = current();
  if (!d) return;
  if (say_if_switching_is_blocked()) return;
  const auto it = first_modes_.find(d->device);
  if (it == first_modes_.end()) {
    shell_.message(BoxKind::kInfo, "无可恢复", "该显示器没有记录切改前的模式");
    return;
  }
  const auto [ok, code] = display::apply_mode(platform_, d->device, it->second);
  if (!ok) {
    // Said as a failed switch is: a silent 恢复 leaves the user believing
    // the display is back. The stored mode stays for another try.
    shell_.message(BoxKind::kError, "恢复失败",
                   fmt::format("ChangeDisplaySettingsEx 返回码 {}", code));
    return;
  }
  first_modes_.erase(it);
  refresh_later_ = interp_.after(kRefreshAfterSwitchMs, [this] { load_displays(); });
  // Windows tells of our own switch while it is made: that one is read
  // with the switch.
  follow_later_.cancel();
}

namespace {

// A file name made from a monitor's name: what file systems refuse becomes
// "_", and a name-less monitor is called by its device.
std::string file_name_for(const display::DisplayRecord& d) {
  std::string name =
      d.mon_name.empty() || d.mon_name == "通用即插即用监视器" ? d.device : d.mon_name;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("\\/:*?\"<>|.").find(c) != std::string_view::npos)
      c = '_';
  }
  while (!name.empty() && name.front() == '_')
    name.erase(0, 1);
  return (name.empty() ? std::string("edid") : name) + ".bin";
}

}  // namespace

std::optional<display::DisplayRecord> DisplayPanel::current_with_edid(const std::string& unable) {
  auto d = current();
  if (d && (!d->edid || d->edid->empty())) {
    shell_.message(BoxKind::kInfo, "无 EDID", platform_words::no_display_edid_box(unable));
    return std::nullopt;
  }
  return d;
}

void DisplayPanel::export_edid() {
  const auto d = current_with_edid("导出");
  if (!d) return;
  const auto path = choose_save_file_(
      ".", "导出 EDID",
      {{"EDID 二进制", "*.bin"}, {"EDID 十六进制文本", "*.txt"}, {"所有文件", "*.*"}},
      file_name_for(*d));
  if (!path) return;
  const edid::EdidFileFormat format = edid::format_for(*path);
  try {
    edid::write_edid_file(*path, *d->edid, format);
  } catch (const std::exception& e) {
    shell_.message(BoxKind::kError, "导出 EDID 失败", e.what());
    return;
  }
  // Said, like every other outcome of the panel's buttons: the save dialog
  // closing alone does not tell where the file went or in which form.
  shell_.message(BoxKind::kInfo, "EDID 已导出",
                 fmt::format("已写入 {}\n{} 字节, {}", *path, d->edid->size(),
                             format == edid::EdidFileFormat::kHexText ? "十六进制文本" : "二进制"));
}

std::string DisplayPanel::open_edid_file() {
  const auto path =
      choose_file_(".", "打开 EDID 文件",
                   {{"EDID 文件", "*.bin *.txt *.hex *.edid *.dat"}, {"所有文件", "*.*"}});
  if (!path) return "";
  return show_edid_file(shell_, *path);
}

}  // namespace app_gui
