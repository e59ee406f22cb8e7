// The kit's message box and the file chooser on real widgets: the box in
// both appearances, its keys and the grab it gives back; the chooser through
// a stand-in desktop portal on a private session bus, and Tk's chooser,
// in Chinese and the kit's colours, where no portal answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "support/kit/file_chooser.h"
#include "support/kit/kit.h"
#include "support/kit/message_box.h"
#include "tests/support/tk_suite.h"
#ifdef VEXTREL_TEST_PORTAL
#include "tests/support/fake_portal.h"
#endif

namespace {

using namespace std::chrono_literals;

// Fixture for modal dialogs, whose calls don't return until the dialog closes. A test first
// registers a check with once_shown(), then makes the blocking call; the check runs from that
// call's event loop, inspects the window and closes it, which lets the call return. Session bus
// settings from the environment are set aside for each test.
class KitDialogsTest : public test_support::TkSuite<KitDialogsTest> {
 public:
  static constexpr const char* kScreen = "1024x768x24";

 protected:
  void SetUp() override {
    TkSuite::SetUp();
    // A skip in the base only returns from the base's SetUp, so this one has to stop by itself.
    if (IsSkipped()) return;
    // Tk's scaling is in pixels per point: 96 / 72 is about 1.33, which pins sizes to 96 dpi
    // whatever the screen reports.
    interp_->call({"tk", "scaling", std::to_string(96.0 / 72.0)});
    kit_ = std::make_unique<kit::Kit>(*interp_, std::make_unique<kit::ManualAppearance>());
    kit_->set_mode(kit::AppearanceMode::kLight);
    interp_->call({"wm", "geometry", ".", "600x400+0+0"});
    interp_->update();
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    saved_bus_ = bus ? std::optional<std::string>(bus) : std::nullopt;
    // Tests start without an inherited bus address; those with a portal set their private one
    // afterwards.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    if (saved_bus_) setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_->c_str(), 1);
    // The kit was built on *interp_, so it goes before the base's teardown.
    kit_.reset();
    TkSuite::TearDown();
  }
  std::string call(const std::vector<std::string>& w) { return interp_->call(w); }
  // Runs `check` from the event loop once `window` is viewable (within 5 s),
  // while the caller is inside a modal wait.
  void once_shown(std::function<std::string()> window,
                  std::function<void(const std::string&)> check) {
    // Returns at once, so it must come before the blocking call. The check is passed on by index,
    // since a later push_back may move the elements; entries are never removed, so the index stays
    // valid.
    pending_.push_back(std::move(check));
    poll(std::move(window), pending_.size() - 1, 0);
  }
  // The open message box, if any.
  std::string open_box() {
    // Looks only at direct children of the main window. A box that exists but is not yet on screen
    // counts as not open.
    for (const std::string& w : interp_->list_items(call({"winfo", "children", "."})))
      if (w.starts_with(kit::kMessageBoxPath) && call({"winfo", "viewable", w}) == "1") return w;
    return "";
  }

  std::unique_ptr<kit::Kit> kit_;
  // Set at the end of a check and tested after the modal call. Without it, a check that never ran
  // would leave its expectations silently untested.
  bool checked_ = false;

 private:
  void poll(std::function<std::string()> window, std::size_t which, int tries) {
    // Each try is a one-shot timer that schedules the next. `window` is captured by copy because
    // the caller's function object is gone by the time the timer fires.
    timers_.push_back(interp_->after(50, [this, window, which, tries] {
      const std::string w = window();
      // Asking about a window that has just vanished is an error in Tcl; try_call turns that into
      // "not yet" instead of failing the test.
      if (!w.empty() && interp_->try_call({"winfo", "viewable", w}).value_or("0") == "1") {
        interp_->update();
        pending_[which](w);
        return;
      }
      // Tries 0 to 100 at 50 ms steps give about five seconds; after that polling stops and the
      // check is not run.
      if (tries < 100) poll(window, which, tries + 1);
    }));
  }
  std::vector<std::function<void(const std::string&)>> pending_;
  std::vector<tk::Timer> timers_;
  std::optional<std::string> saved_bus_;
};

TEST_F(KitDialogsTest, TheMessageBoxIsDrawnWithTheKitAndWrapsAtPhrases) {
  for (const auto mode : {kit::AppearanceMode::kLight, kit::AppearanceMode::kDark}) {
    kit_->set_mode(mode);
    // Reset for each appearance, so the second round can't pass on the first round's result.
    checked_ = false;
    once_shown(
        [this] { return open_box(); },
        [this](const std::string& box) {
          EXPECT_EQ(call({"wm", "title", box}), "图片无法显示");
          EXPECT_EQ(call({box, "cget", "-background"}), kit_->colours().window);
          EXPECT_EQ(call({box + ".body.badge", "cget", "-text"}), "!");
          // Wrapped within the width, and never inside a phrase.
          const std::string text = call({box + ".body.text", "cget", "-text"});
          // The label's text already contains the line breaks chosen by the wrapping, so splitting
          // it gives the lines as drawn.
          const auto lines = interp_->list_items(call({"split", text, "\n"}));
          EXPECT_GE(lines.size(), 4U) << text;
          for (const std::string& line : lines) {
            // Measured in pixels with the font itself, because Chinese and Latin characters differ
            // in width.
            EXPECT_LE(std::stoi(call({"font", "measure", "TkDefaultFont", line})), kit_->px(420));
          }
          std::size_t whole = 0;
          // The message holds the phrase three times. A line break inside one would stop find()
          // from matching it, and the count would fall below 3.
          for (std::size_t at = text.find("(文件被截断)"); at != std::string::npos;
               at = text.find("(文件被截断)", at + 1))
            ++whole;
          EXPECT_EQ(whole, 3U) << text;
          EXPECT_EQ(call({box + ".body.ok", "cget", "-text"}), "确定");
          EXPECT_EQ(call({"grab", "current"}), box);
          checked_ = true;
          // Closes the box; message_box() below is still waiting for that.
          call({"event", "generate", box, "<Return>"});
        });
    std::string text = "/bench/images/calibration-4k-slot-three.png\n";
    for (int i = 0; i < 3; ++i)
      text += "图片不完整, 读到一半就结束了, 很可能是复制没有完成(文件被截断)。";
    kit::message_box(*kit_, ".", kit::MessageKind::kError, "图片无法显示", text);
    EXPECT_TRUE(checked_);
    EXPECT_EQ(open_box(), "");
  }
}

TEST_F(KitDialogsTest, EscapeClosesTheBoxAndTheModalDialogUnderItGetsItsGrabBack) {
  kit_->dialog(".modal", ".", "模态");
  kit_->show_dialog(".modal", ".");
  // The grab has to be on .modal before the box opens, otherwise there would be nothing to give
  // back.
  ASSERT_TRUE(test_support::serve_until(*interp_, [&] {
    return call({"grab", "current"}) == ".modal";
  }));
  once_shown([this] { return open_box(); },
             [this](const std::string& box) {
               EXPECT_EQ(call({box + ".body.badge", "cget", "-text"}), "i");
               // The key goes to the button, not to the box itself, so this covers Escape pressed
               // while a child widget has the focus.
               call({"event", "generate", box + ".body.ok", "<Escape>"});
             });
  kit::message_box(*kit_, ".modal", kit::MessageKind::kInfo, "未配置图片", "请先配置图片。");
  EXPECT_EQ(open_box(), "");
  // The box held the grab while open; on closing it must return to .modal, not just be released.
  EXPECT_EQ(call({"grab", "current"}), ".modal");
  call({"destroy", ".modal"});
}

TEST_F(KitDialogsTest, WithoutAPortalTksChooserSpeaksChineseInTheKitsColours) {
  kit_->set_mode(kit::AppearanceMode::kDark);
  checked_ = false;
  once_shown([] { return kit::tk_chooser_path("."); },
             [this](const std::string& dialog) {
               EXPECT_EQ(call({"wm", "title", dialog}), "选择图片");
               EXPECT_EQ(call({dialog, "cget", "-background"}), kit_->colours().window);
               // The file list (a canvas Tk makes white) is a dark field here.
               std::vector<std::string> todo = {dialog};
               int canvases = 0;
               // Walks the whole widget tree with a stack, so the canvas is found however deep it
               // is nested.
               while (!todo.empty()) {
                 const std::string w = todo.back();
                 todo.pop_back();
                 if (call({"winfo", "class", w}) == "Canvas") {
                   ++canvases;
                   EXPECT_EQ(call({w, "cget", "-background"}), kit_->colours().field);
                 }
                 for (const std::string& c : interp_->list_items(call({"winfo", "children", w})))
                   todo.push_back(c);
               }
               // Exactly one canvas must turn up; with none, the colour expectation in the loop
               // would never have been tried.
               EXPECT_EQ(canvases, 1);
               const std::string cancel = dialog + ".contents.f2.cancel";
               EXPECT_THAT(call({cancel, "cget", "-text"}), testing::HasSubstr("取消"));
               checked_ = true;
               // Ends the chooser as a user would, which gives the nullopt expected below.
               call({cancel, "invoke"});
             });
  EXPECT_EQ(kit::choose_open_file(*kit_, ".", "选择图片", {{"图片文件", "*.png *.gif"}}),
            std::nullopt);
  EXPECT_TRUE(checked_);
  // The program's locale is put back.
  EXPECT_NE(call({"::msgcat::mclocale"}), "zh_cn");
}

#ifdef VEXTREL_TEST_PORTAL
TEST_F(KitDialogsTest, ThePortalsChooserIsAskedAndItsAnswerTaken) {
  test_support::FakePortal portal(0);
  if (portal.address().empty()) GTEST_SKIP() << "no private session bus";
  // Must be set before the chooser is called, so that the request goes to the private bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", portal.address().c_str(), 1);
  kit_->frame(".f", kit::Surface::kWindow);
  kit_->button(".f.b", "按钮", kit::Surface::kWindow, {}, [] {});
  interp_->call({"pack", ".f", "-fill", "both", "-expand", "1"});
  interp_->call({"pack", ".f.b"});
  interp_->update();

  // The user takes a moment; meanwhile the window redraws but takes no input.
  portal.answer_with("file:///bench/%E5%9B%BE%E7%89%87%20one.png", 400ms);
  std::string busy_while_open;
  // Fires at 150 ms from the event loop inside choose_open_file(), well before the answer due at
  // 400 ms, so it sees the window while the dialog is still open.
  tk::Timer look = interp_->after(150, [&] {
    busy_while_open = call({"tk", "busy", "status", "."});
  });
  const kit::FileTypes types = {{"图片文件", "*.png *.gif"}, {"所有文件", "*.*"}};
  // The URI comes back as a plain path: the scheme is removed and the percent escapes are decoded
  // as UTF-8 bytes, with %20 as a space.
  EXPECT_EQ(kit::choose_open_file(*kit_, ".", "选择图片", types), "/bench/图片 one.png");
  EXPECT_EQ(busy_while_open, "1");
  // The busy state must be lifted once the answer is in, or the window would go on refusing input.
  EXPECT_EQ(call({"tk", "busy", "status", "."}), "0");
  ASSERT_EQ(portal.open_file_calls().size(), 1U);
  const std::string asked = portal.open_file_calls()[0];
  // The parent is the X11 window id in hex after "x11:". MatchesRegex has to match the whole text,
  // hence the trailing wildcard for the options.
  EXPECT_THAT(asked, testing::MatchesRegex("x11:[0-9a-f]+ \\| 选择图片 \\| .*"));
  EXPECT_THAT(asked, testing::HasSubstr("modal=1"));
  EXPECT_THAT(asked, testing::HasSubstr("filters=图片文件: 0:*.png 0:*.gif; 所有文件: 0:*"));
  EXPECT_THAT(asked, testing::HasSubstr("current_filter=图片文件: 0:*.png 0:*.gif"));

  // Cancelled in the desktop's dialog: nothing, and no Tk chooser after it.
  portal.answer_with(std::nullopt, 50ms);
  EXPECT_EQ(kit::choose_open_file(*kit_, ".", "选择图片", types), std::nullopt);
  // A cancel is a complete answer, not a missing portal, so it must not lead to the fallback
  // dialog.
  EXPECT_FALSE(interp_->exists(kit::tk_chooser_path(".")));
  // Calls accumulate over the portal's life: one from the first choice and one from this.
  EXPECT_EQ(portal.open_file_calls().size(), 2U);
}

TEST_F(KitDialogsTest, ThePortalIsAskedForANameToSaveUnder) {
  test_support::FakePortal portal(0);
  if (portal.address().empty()) GTEST_SKIP() << "no private session bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", portal.address().c_str(), 1);
  interp_->update();
  portal.answer_with("file:///bench/edid%20DELL.bin", 50ms);
  EXPECT_EQ(kit::choose_save_file(*kit_, ".", "导出 EDID", {{"EDID 二进制", "*.bin"}}, "DELL.bin"),
            "/bench/edid DELL.bin");
  // Save requests are recorded in the same list as open requests, told apart by the "save: "
  // prefix.
  ASSERT_EQ(portal.open_file_calls().size(), 1U);
  const std::string asked = portal.open_file_calls()[0];
  EXPECT_THAT(asked, testing::StartsWith("save: x11:"));
  // Options are recorded in the order sent, so this one substring also requires the suggested name
  // to follow the label directly.
  EXPECT_THAT(asked, testing::HasSubstr("accept_label=保存, current_name=DELL.bin"));
  EXPECT_THAT(asked, testing::HasSubstr("filters=EDID 二进制: 0:*.bin"));
}
#endif

}  // namespace
