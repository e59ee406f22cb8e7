#include "vextrel/app_gui/app.h"

#include <fmt/format.h>

#include <cstdio>
#include <tuple>

#include "support/kit/file_chooser.h"
#include "support/kit/message_box.h"
#include "support/kit/window_fit.h"
#include "support/rundir/run_dir.h"
#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/app_identity.h"

namespace app_gui {

namespace {

void default_message_box(kit::Kit& kit, BoxKind kind, const std::string& title,
                         const std::string& text) {
  // Over the modal dialog that holds the grab, if one does.
  const std::string grab = kit.interp().try_call({"grab", "current"}).value_or("");
  kit::message_box(kit, grab.empty() ? "." : grab,
                   kind == BoxKind::kError ? kit::MessageKind::kError : kit::MessageKind::kInfo,
                   title, text);
}

}  // namespace

std::optional<std::filesystem::path> get_icon_path() {
  return support::find_icon("logo_vextrel.ico");
}

App::App(tk::Interp& interp, int auto_close, AppDeps deps)
    : interp_(interp), deps_(std::move(deps)) {
  platform_ = deps_.platform ? deps_.platform : &display::system_display_platform();
  if (deps_.run_dir.empty()) deps_.run_dir = config::base_dir();
  if (!deps_.message_box) {
    deps_.message_box = [this](BoxKind kind, const std::string& title, const std::string& text) {
      default_message_box(*kit_, kind, title, text);
    };
  }
  if (!deps_.choose_file) {
    deps_.choose_file = [this](const std::string& parent, const std::string& title,
                               const std::vector<std::pair<std::string, std::string>>& types) {
      return kit::choose_open_file(*kit_, parent, title, types);
    };
  }
  if (!deps_.choose_save_file) {
    deps_.choose_save_file = [this](const std::string& parent, const std::string& title,
                                    const std::vector<std::pair<std::string, std::string>>& types,
                                    const std::string& suggested_name) {
      return kit::choose_save_file(*kit_, parent, title, types, suggested_name);
    };
  }
  // The kit comes first: the appearance must exist before any widget.
  kit_ = std::make_unique<kit::Kit>(interp_, deps_.system_appearance
                                                 ? std::move(deps_.system_appearance)
                                                 : kit::system_appearance(interp_));
  kit_->set_dropdown_colours(
      {{"#F2F2F2", "#2B2B2B"}, {"#D8D8D8", "#3C3C3C"}, {"#1A1A1A", "#DADADA"}});
  kit_->set_mode(kit::AppearanceMode::kSystem);
  kit_->font(MONO, {"Consolas", kit_->mono_family()}, 12);
  kit_->font(BOLD, {"Microsoft YaHei UI", kit_->ui_family()}, 13, true);
  kit_->font(TITLE_FONT, {"Microsoft YaHei UI", kit_->ui_family()}, 18, true);
  patterns_ = std::make_unique<patterns::PatternWindows>(interp_);

  interp_.call({"wm", "title", ".",
                fmt::format("Vextrel v{} — 3D 光固化光机调试台 (EDID · 测试图案 · RS485 光机控制)",
                            APP_VERSION)});
  set_app_identity(APP_USER_MODEL_ID);  // failures are of no consequence
  // 1440x1010 and 1180x860 at 96 dpi, grown with the display's scaling and
  // kept within the monitor's usable area.
  kit::fit_toplevel(interp_, ".", kit_->scale(), {1440, 1010}, {1180, 860});
  const auto icon = deps_.icon ? *deps_.icon : get_icon_path();
  if (icon) icon_ = std::make_unique<kit::ProgramIcon>(interp_, *icon);

  shell_ = std::make_unique<PanelShell>(interp_, *kit_, deps_.message_box);
  settings_ = std::make_unique<SettingsFile>(deps_.run_dir);
  link_events_ = std::make_shared<tk::UiQueue<dlpc::LinkEvent>>();
  // The worker's callback runs on its thread: it only queues, and the
  // queue outlives the worker.
  link_ = std::make_unique<dlpc::DLPC485>(
      [events = link_events_](const dlpc::LinkEvent& event) { events->put(event); },
      deps_.port_opener, deps_.has_serial);

  build();
  display_panel_->load_displays();

  commands_.push_back(interp_.command([this](const auto&) { patterns_->close_all(); }));
  interp_.call({"bind", ".", "<Escape>", commands_.back().name()});
  // A closed window goes through the same shutdown as the timer.
  commands_.push_back(interp_.command([this](const auto&) { destroy(); }));
  interp_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", commands_.back().name()});

  if (light_engine_) {
    LightEngineColumn& column = *light_engine_;
    link_poll_ = std::make_unique<tk::QueuePoll<dlpc::LinkEvent>>(
        interp_, link_events_, [&column](dlpc::LinkEvent& event) { column.handle(event); });
    // A burst is written to the log in one go: one insert, one trim, one
    // scroll, however many lines arrived. The timer and every direct drain
    // take this same path.
    link_poll_->on_draining([&column] { column.begin_batch(); });
    link_poll_->on_drained([&column] { column.end_batch(); });
    poll_link();
  }
  desktop_events_ = std::make_unique<kit::DesktopEvents>(
      kit::DesktopEvents::Handlers{[this] { display_panel_->follow_desktop(); },
                                   [this] {
                                     if (light_engine_) light_engine_->follow_ports();
                                   }});
  if (auto_close > 0) auto_close_ = interp_.after(auto_close * 1000, [this] { destroy(); });
  // Told once the window is up, so the box has its parent: the user's slots
  // are not lost, only set aside.
  if (settings_->fault()) {
    slot_fault_box_ = interp_.after(0, [this, text = config::describe(*settings_->fault())] {
      shell_->message(BoxKind::kError, "配置文件无法读取", text);
    });
  } else if (!settings_->refused().empty()) {
    slot_fault_box_ = interp_.after(0, [this, text = config::describe(settings_->refused())] {
      shell_->message(BoxKind::kError, "栏位图片未被采用", text);
    });
  }
}

App::~App() {
  destroy();
}

void App::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Timers first, so nothing fires into a window being torn down.
  try {
    desktop_events_.reset();
    link_poll_.reset();
    if (light_engine_) light_engine_->stop();
    if (display_panel_) display_panel_->stop();
    auto_close_.cancel();
    slot_fault_box_.cancel();
  } catch (...) {
  }
  try {
    if (link_) link_->close();
  } catch (...) {
  }
  try {
    if (patterns_) patterns_->close_all();
    interp_.try_call({"destroy", "."});
  } catch (...) {
  }
}

void App::poll_link() {
  if (link_poll_) link_poll_->drain();  // what the 80 ms timer does
}

void App::build() {
  kit_->frame(".top", kit::Surface::kWindow);
  interp_.call({"pack", ".top", "-fill", "x", "-padx", kit_->pad(12), "-pady", kit_->pad(10, 2)});
  top_bar_ = std::make_unique<TopBar>(*shell_, ".top");

  // The two columns and the gap between them cover the body: it paints
  // nothing itself.
  kit_->covered_frame(".body");
  interp_.call({"pack", ".body", "-fill", "both", "-expand", "1", "-padx", kit_->pad(12), "-pady",
                kit_->pad(4, 12)});
  interp_.call({"grid", "rowconfigure", ".body", "0", "-weight", "1"});
  interp_.call({"grid", "columnconfigure", ".body", "0", "-weight", "1", "-uniform", "columns"});
  interp_.call({"grid", "columnconfigure", ".body", "1", "-weight", "1", "-uniform", "columns"});
  // The gap, at the left of the right column's cell (its padding).
  kit_->frame(".body.gap", kit::Surface::kWindow);
  interp_.call({".body.gap", "configure", "-width", kit_->pad(10)});
  interp_.call({"grid", ".body.gap", "-row", "0", "-column", "1", "-sticky", "nsw"});
  // Each column scrolls when the window is smaller than its cards need (a
  // small screen, a high scale, a window dragged to its minimum), so no
  // control is ever squeezed or cut; while they fit, the cards fill it.
  const kit::ScrollFrame left = kit_->scroll_area(".body.left", kit::Surface::kWindow);
  const kit::ScrollFrame right = kit_->scroll_area(".body.right", kit::Surface::kWindow);
  interp_.call({"grid", left.frame, "-row", "0", "-column", "0", "-sticky", "nsew"});
  interp_.call({"grid", right.frame, "-row", "0", "-column", "1", "-sticky", "nsew", "-padx",
                kit_->pad(10, 0)});

  // The left column: the display panel's cards with the pattern card
  // between the EDID summary and the raw bytes.
  display_panel_ = std::make_unique<DisplayPanel>(*shell_, *platform_, deps_.choose_file,
                                                  deps_.choose_save_file, left.inner);
  DisplayPanel& displays = *display_panel_;
  pattern_card_ = std::make_unique<PatternCard>(
      *shell_, *patterns_, *settings_, deps_.choose_file,
      [&displays] { return displays.current(); }, left.inner);
  const DisplayPanel::Cards& cards = display_panel_->cards();
  for (const auto& [card, weight] : {std::pair{cards.select, 0},
                                     {cards.modes, 2},
                                     {cards.info, 1},
                                     {pattern_card_->card(), 0},
                                     {cards.raw, 0}}) {
    kit_->stack(left.inner, card, weight, 10);
  }

  if (deps_.has_serial) {
    light_engine_ = std::make_unique<LightEngineColumn>(
        *shell_, *link_, *settings_, deps_.port_lister, deps_.choose_save_file, right.inner);
  } else {
    build_serial_fallback(*shell_, right.inner);
  }
}

int run_gui(int auto_close, AppDeps deps) {
  try {
    tk::Interp interp("vextrel");
    App app(interp, auto_close, std::move(deps));
    interp.mainloop();
    app.destroy();
  } catch (const tk::TkError& e) {
    std::fprintf(stderr, "错误: 无法打开主窗口: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace app_gui
