// The dashboard on real Tk widgets under a private Xvfb server, over the fake
// display platform: a fixture that opens it and helpers that drive it as a
// user would (pick, press, read back).
#pragma once

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app_gui/demo_displays.h"
#include "tests/support/tk_suite.h"
#include "vextrel/app_gui/app.h"
#include "vextrel/display/platform_fake.h"

namespace dashboard_test {

namespace fs = std::filesystem;
using namespace display;

// Slot names of 300 characters, ASCII and Chinese, such as a user may paste
// into the slot dialog.
inline std::string long_ascii_name() {
  std::string name;
  while (name.size() < 300)
    name += "Checker 40px ";
  return name.substr(0, 300);
}
inline std::string long_chinese_name() {
  std::string name;
  for (int i = 0; i < 33; ++i)
    name += "校准图案均匀性九点";  // 9 characters
  return name + "测试图";
}

class DashboardTest : public test_support::TkSuite<DashboardTest> {
 public:
  // 96 dpi: sizes in kit units are then pixels.
  static constexpr const char* kScreen = "1600x1100x24@96";

 protected:
  void SetUp() override {
    TkSuite::SetUp();
    if (IsSkipped()) return;
    run_dir_ = fs::temp_directory_path() / ("vextrel-dash-" + std::to_string(::getpid()));
    fs::remove_all(run_dir_);
    fs::create_directories(run_dir_);
  }
  void TearDown() override {
    app_.reset();
    TkSuite::TearDown();
    platform_.reset();
    fs::remove_all(run_dir_);
  }

  // Opens the dashboard over `fixture`.
  void open(FakeFixture fixture, bool has_serial = false, int auto_close = 0) {
    platform_ = std::make_unique<FakePlatform>(std::move(fixture));
    open_on(*platform_, has_serial, auto_close);
  }
  // Opens the dashboard over any display platform (the real one of the
  // machine, for the Windows build under Wine).
  void open_on(DisplayPlatform& platform, bool has_serial = false, int auto_close = 0) {
    app_.reset();
    interp_ = std::make_unique<tk::Interp>();  // a fresh one per window
    test_support::fail_on_background_errors(*interp_);
    app_gui::AppDeps deps;
    deps.platform = &platform;
    deps.run_dir = run_dir_;
    deps.message_box = [this](app_gui::BoxKind, const std::string& title, const std::string& text) {
      boxes_.push_back(title + " | " + text);
    };
    deps.choose_file = [this](const std::string& parent, const std::string& title,
                              const std::vector<std::pair<std::string, std::string>>& types) {
      chooser_calls_.push_back(fmt::format("{} | {} | {} {} | {} {}", parent, title,
                                           types.at(0).first, types.at(0).second, types.at(1).first,
                                           types.at(1).second));
      std::optional<std::string> answer;
      if (!chooser_answers_.empty()) {
        answer = chooser_answers_.front();
        chooser_answers_.erase(chooser_answers_.begin());
      }
      return answer;
    };
    deps.choose_save_file = [this](const std::string& parent, const std::string& title,
                                   const std::vector<std::pair<std::string, std::string>>& types,
                                   const std::string& suggested) {
      save_calls_.push_back(fmt::format("{} | {} | {} {} | {}", parent, title, types.at(0).first,
                                        types.at(0).second, suggested));
      std::optional<std::string> answer;
      if (!save_answers_.empty()) {
        answer = save_answers_.front();
        save_answers_.erase(save_answers_.begin());
      }
      return answer;
    };
    auto system = std::make_unique<kit::ManualAppearance>(system_start_);
    system_ = system.get();
    deps.system_appearance = std::move(system);
    deps.has_serial = has_serial;
    if (lister_) deps.port_lister = lister_;
    deps.icon = std::optional<fs::path>();  // no icon unless a test gives one
    if (icon_) deps.icon = icon_;
    app_ = std::make_unique<app_gui::App>(*interp_, auto_close, std::move(deps));
    // On screen, as a user first sees it.
    ASSERT_TRUE(serve_until([&] {
      return interp_->try_call({"winfo", "viewable", "."}).value_or("0") == "1";
    }));
  }

  std::string call(const std::vector<std::string>& words) { return interp_->call(words); }
  std::string parent_of(const std::string& path) { return call({"winfo", "parent", path}); }
  void serve_for_ms(int ms) { test_support::serve_for(*interp_, std::chrono::milliseconds(ms)); }
  std::string text_of(const kit::TextBox& box) {
    std::string t = call({box.text, "get", "1.0", "end-1c"});
    return t;
  }
  // Every widget below `root` (itself included), depth first.
  std::vector<std::string> widgets(const std::string& root = ".") {
    std::vector<std::string> out = {root};
    for (const std::string& child : interp_->list_items(call({"winfo", "children", root}))) {
      const auto below = widgets(child);
      out.insert(out.end(), below.begin(), below.end());
    }
    return out;
  }
  // The texts of the labels below `root`, in creation order.
  std::vector<std::string> labels_in(const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& w : widgets(root))
      if (call({"winfo", "class", w}) == "TLabel") out.push_back(call({w, "cget", "-text"}));
    return out;
  }
  // The one widget below `root` whose -text is `text`.
  std::string find(const std::string& text, const std::string& root = ".") {
    std::vector<std::string> hits;
    for (const std::string& w : widgets(root)) {
      const auto t = interp_->try_call({w, "cget", "-text"});
      if (t && *t == text) hits.push_back(w);
    }
    EXPECT_EQ(hits.size(), 1U) << "widgets with text " << text;
    return hits.empty() ? std::string() : hits[0];
  }
  void press(const std::string& text, const std::string& root = ".") {
    call({find(text, root), "invoke"});
  }
  // Picks an entry of a combo box as a user does (value, then the event).
  void pick(const std::string& combo, const std::string& value) {
    call({combo, "set", value});
    call({"event", "generate", combo, "<<ComboboxSelected>>"});
  }
  std::vector<std::string> values(const std::string& combo) {
    return interp_->list_items(call({combo, "cget", "-values"}));
  }
  std::string current_output() {
    return interp_->get_var(app_gui::DisplayPanel::kCurrentOutputVar);
  }
  // Toplevel dialogs open now, other than the main window.
  std::vector<std::string> dialogs() {
    std::vector<std::string> out;
    for (const std::string& w : interp_->list_items(call({"winfo", "children", "."})))
      if (call({"winfo", "class", w}) == "Toplevel") out.push_back(w);
    return out;
  }
  bool serve_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return test_support::serve_until(*interp_, done, limit);
  }

  fs::path run_dir_;
  std::unique_ptr<FakePlatform> platform_;
  std::unique_ptr<app_gui::App> app_;
  std::vector<std::string> boxes_;
  // What the file chooser answers, in order (nothing: the user cancels),
  // and how it was asked.
  std::vector<std::optional<std::string>> chooser_answers_;
  std::vector<std::string> chooser_calls_;
  // The same for the save dialog.
  std::vector<std::optional<std::string>> save_answers_;
  std::vector<std::string> save_calls_;
  kit::Appearance system_start_ = kit::Appearance::kLight;
  kit::ManualAppearance* system_ = nullptr;
  std::optional<fs::path> icon_;
  serial::PortLister lister_;  // empty: this machine's ports
};

}  // namespace dashboard_test
