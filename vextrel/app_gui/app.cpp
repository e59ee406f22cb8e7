#include "vextrel/app_gui/app.h"

#include <fmt/format.h>

#include <cstdio>

#include "support/kit/file_chooser.h"
#include "support/kit/message_box.h"
#include "support/kit/window_fit.h"
#include "support/rundir/run_dir.h"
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

  // The state, in its documented order.
  interp_.set_var(lbl_cur_var, "当前输出: —");
  config::SlotFile slot_file = config::open_slot_file(deps_.run_dir / "pattern_slots.json");
  slots = std::move(slot_file.slots);
  area = std::move(slot_file.area);
  _dlpc_log_q = std::make_shared<tk::UiQueue<dlpc::LinkEvent>>();
  dlpc = std::make_unique<dlpc::DLPC485>(
      [this](const dlpc::LinkEvent& event) { _dlpc_on_event(event); }, deps_.port_opener,
      deps_.has_serial);

  _build();
  _load_displays();

  commands_.push_back(interp_.command([this](const auto&) { patterns_->close_all(); }));
  interp_.call({"bind", ".", "<Escape>", commands_.back().name()});
  // A closed window goes through the same shutdown as the timer.
  commands_.push_back(interp_.command([this](const auto&) { destroy(); }));
  interp_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", commands_.back().name()});

  if (deps_.has_serial) {
    _poll_job = std::make_unique<tk::QueuePoll<dlpc::LinkEvent>>(
        interp_, _dlpc_log_q, [this](dlpc::LinkEvent& event) { _dlpc_handle(event); });
    // A burst is written to the log in one go: one insert, one trim, one
    // scroll, however many lines arrived. The timer and every direct drain
    // take this same path.
    _poll_job->on_draining([this] { log_view_->begin_batch(); });
    _poll_job->on_drained([this] {
      log_view_->end_batch();
      _dlpc_follow_connection();
    });
    _poll_dlpc();
  }
  if (auto_close > 0) auto_close_ = interp_.after(auto_close * 1000, [this] { destroy(); });
  // Told once the window is up, so the box has its parent: the user's slots
  // are not lost, only set aside.
  if (slot_file.fault) {
    slot_fault_box_ = interp_.after(0, [this, text = config::describe(*slot_file.fault)] {
      message(BoxKind::kError, "配置文件无法读取", text);
    });
  }
}

App::~App() {
  destroy();
  // The worker's callbacks reach into this object: stop its thread before
  // any member it uses goes away.
  dlpc.reset();
}

void App::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Timers first, so nothing fires into a window being torn down.
  try {
    _poll_job.reset();
    _pd_timer.cancel();
    auto_close_.cancel();
    refresh_later_.cancel();
    slot_fault_box_.cancel();
  } catch (...) {
  }
  try {
    if (dlpc) dlpc->close();
  } catch (...) {
  }
  try {
    if (patterns_) patterns_->close_all();
    interp_.try_call({"destroy", "."});
  } catch (...) {
  }
}

void App::message(BoxKind kind, const std::string& title, const std::string& text) {
  deps_.message_box(kind, title, text);
}

std::string App::next_name(const std::string& parent, const std::string& stem) {
  return (parent == "." ? std::string() : parent) + "." + stem + std::to_string(++dialog_count_);
}

void App::_set_appearance(const std::string& mode) {
  if (mode == "Dark") {
    kit_->set_mode(kit::AppearanceMode::kDark);
  } else if (mode == "Light") {
    kit_->set_mode(kit::AppearanceMode::kLight);
  } else if (mode == "System") {
    kit_->set_mode(kit::AppearanceMode::kSystem);
  }
}

std::pair<std::string, std::string> App::_card(const std::string& parent, const std::string& title,
                                               const std::string& button,
                                               std::function<void()> command,
                                               const std::string& right_label,
                                               const std::string& right_widget) {
  const std::string card = next_name(parent, "card");
  kit_->card(card);
  const std::string row = card + ".title";
  kit_->frame(row, kit::Surface::kCard);
  interp_.call({"pack", row, "-fill", "x", "-padx", kit_->pad(12), "-pady", kit_->pad(8, 0)});
  kit_->label(row + ".text", title, kit::Surface::kCard, {.font = BOLD});
  interp_.call({"pack", row + ".text", "-side", "left"});
  if (!right_widget.empty()) {
    interp_.call({"pack", right_widget, "-in", row, "-side", "right", "-fill", "y"});
    interp_.call({"raise", right_widget, row});
  }
  if (!right_label.empty()) {
    kit_->label_var(row + ".value", right_label, kit::Surface::kCard, {.text = "gray60"});
    interp_.call({"pack", row + ".value", "-side", "right", "-fill", "y"});
  }
  if (!button.empty()) {
    kit_->button(row + ".button", button, kit::Surface::kCard, {.width = 92}, std::move(command));
    interp_.call({"pack", row + ".button", "-side", "right", "-fill", "y"});
  }
  const std::string content = card + ".content";
  kit_->frame(content, kit::Surface::kCard);
  interp_.call({"pack", content, "-fill", "both", "-expand", "1", "-padx", kit_->pad(12), "-pady",
                kit_->pad(2, 10)});
  return {card, content};
}

void App::_ro(const kit::TextBox& txt) {
  interp_.call({txt.text, "configure", "-state", "disabled"});
}

void App::_set_text(const kit::TextBox& txt, const std::string& content) {
  interp_.call({txt.text, "configure", "-state", "normal"});
  interp_.call({txt.text, "delete", "1.0", "end"});
  interp_.call({txt.text, "insert", "1.0", content});
  _ro(txt);
}

void App::_build() {
  interp_.call({"ttk::frame", ".top", "-style", "KitWindow.TFrame"});
  interp_.call({"pack", ".top", "-fill", "x", "-padx", kit_->pad(12), "-pady", kit_->pad(10, 2)});
  _build_top_bar(".top");

  kit_->frame(".body", kit::Surface::kWindow);
  interp_.call({"pack", ".body", "-fill", "both", "-expand", "1", "-padx", kit_->pad(12), "-pady",
                kit_->pad(4, 12)});
  interp_.call({"grid", "rowconfigure", ".body", "0", "-weight", "1"});
  interp_.call({"grid", "columnconfigure", ".body", "0", "-weight", "1", "-uniform", "columns"});
  interp_.call({"grid", "columnconfigure", ".body", "1", "-weight", "1", "-uniform", "columns"});
  // Each column scrolls when the window is smaller than its cards need (a
  // small screen, a high scale, a window dragged to its minimum), so no
  // control is ever squeezed or cut; while they fit, the cards fill it.
  const kit::ScrollFrame left = kit_->scroll_area(".body.left", kit::Surface::kWindow);
  const kit::ScrollFrame right = kit_->scroll_area(".body.right", kit::Surface::kWindow);
  interp_.call({"grid", left.frame, "-row", "0", "-column", "0", "-sticky", "nsew"});
  interp_.call({"grid", right.frame, "-row", "0", "-column", "1", "-sticky", "nsew", "-padx",
                kit_->pad(10, 0)});
  _build_left(left.inner);
  if (deps_.has_serial) {
    _build_right(right.inner);
  } else {
    _build_right_fallback(right.inner);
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
