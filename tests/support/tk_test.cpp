// The Tk binding on a real interpreter under a private Xvfb server: errors
// raised inside the event loop, and the worker-to-UI queue poll.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "support/tk/queue_poll.h"
#include "support/tk/tk.h"
#include "tests/support/tk_suite.h"

namespace {

using test_support::serve_until;

class TkTest : public test_support::TkSuite<TkTest> {
 public:
  static constexpr const char* kScreen = "800x600x24";

 protected:
  void SetUp() override {
    TkSuite::SetUp();
    if (IsSkipped()) return;
    // Here the errors are what is looked at.
    interp_->set_background_error_handler(
        [this](const std::string& message) { errors_.push_back(message); });
  }

  std::vector<std::string> errors_;
};

// Tk's default handler would open an error dialog that waits for a click;
// errors must reach our handler instead, and the loop must go on.
TEST_F(TkTest, ErrorsInsideTheEventLoopReachTheHandler) {
  const tk::Timer failing = interp_->after(0, [] { throw std::out_of_range("timer went wrong"); });
  bool later_ran = false;
  const tk::Timer later = interp_->after(20, [&] { later_ran = true; });
  const tk::Command cmd = interp_->command([](const auto&) { throw std::runtime_error("button"); });
  interp_->call({"button", ".b", "-command", cmd.name()});
  interp_->call({"after", "idle", ".b", "invoke"});
  ASSERT_TRUE(serve_until(*interp_, [&] { return later_ran && errors_.size() == 2; }));
  EXPECT_THAT(errors_, testing::UnorderedElementsAre("timer went wrong", "button"));
  EXPECT_EQ(interp_->call({"winfo", "children", "."}), ".b");  // no dialog opened
}

TEST_F(TkTest, WithoutAHandlerErrorsGoToStandardError) {
  interp_->set_background_error_handler(nullptr);
  testing::internal::CaptureStderr();
  bool done = false;
  const tk::Timer failing = interp_->after(0, [&] {
    done = true;
    throw std::runtime_error("unseen [exec touch /tmp/x] $env(HOME)");
  });
  ASSERT_TRUE(serve_until(*interp_, [&] { return done; }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "错误(事件处理): unseen [exec touch /tmp/x] $env(HOME)\n");
}

// Idle calls run after the idle work already waiting, once; a cancelled or
// dropped one never runs, and one that throws reaches the handler.
TEST_F(TkTest, IdleCallsRunInTurnOnceAndCanBeCancelled) {
  std::vector<std::string> ran;
  const tk::Command mark = interp_->command([&](const auto&) { ran.push_back("waiting"); });
  interp_->call({"after", "idle", mark.name()});
  const tk::Timer first = interp_->when_idle([&] { ran.push_back("first"); });
  tk::Timer cancelled = interp_->when_idle([&] { ran.push_back("cancelled"); });
  std::optional<tk::Timer> dropped = interp_->when_idle([&] { ran.push_back("dropped"); });
  const tk::Timer failing = interp_->when_idle([] { throw std::runtime_error("idle went wrong"); });
  cancelled.cancel();
  dropped.reset();
  EXPECT_TRUE(first.pending());
  interp_->update_idletasks();
  interp_->update_idletasks();
  EXPECT_THAT(ran, testing::ElementsAre("waiting", "first"));
  EXPECT_FALSE(first.pending());
  EXPECT_THAT(errors_, testing::ElementsAre("idle went wrong"));
}

TEST_F(TkTest, QueuePollDrainsInOrderFromOtherThreadsAndSurvivesAFailure) {
  auto queue = std::make_shared<tk::UiQueue<int>>();
  std::vector<int> seen;
  tk::QueuePoll<int> poll(
      *interp_, queue,
      [&](int& n) {
        seen.push_back(n);
        if (n == 500) throw std::runtime_error("item 500");
      },
      10);
  std::thread worker([&] {
    for (int n = 1; n <= 1000; ++n)
      queue->put(n);
  });
  worker.join();
  ASSERT_TRUE(serve_until(*interp_, [&] { return seen.size() >= 1000; }));
  std::vector<int> expected(1000);
  for (int n = 0; n < 1000; ++n)
    expected[static_cast<std::size_t>(n)] = n + 1;
  EXPECT_EQ(seen, expected);
  EXPECT_THAT(errors_, testing::ElementsAre("item 500"));
  // Still polling after the failure.
  queue->put(7);
  ASSERT_TRUE(serve_until(*interp_, [&] { return seen.back() == 7; }));
}

}  // namespace

namespace {

// The class the desktop matches with StartupWMClass, on the wrapper window
// where Tk keeps the window manager's properties.
TEST_F(TkTest, AProgramNameGivesTheMainWindowItsOwnClass) {
  struct Case {
    const char* program;
    const char* wm_class;
  };
  for (const Case c : {Case{"vextrel", "Vextrel"}, Case{"wirenudge", "Wirenudge"}}) {
    tk::Interp named(c.program);
    named.call({"wm", "geometry", ".", "50x50+0+0"});
    named.call({"update"});
    EXPECT_EQ(named.call({"winfo", "class", "."}), c.wm_class);
    const std::string tree =
        named.call({"exec", "xwininfo", "-id", named.call({"winfo", "id", "."}), "-tree"});
    const std::size_t at = tree.find("Parent window id: ");
    ASSERT_NE(at, std::string::npos) << tree;
    const std::string wrapper = tree.substr(at + 18, tree.find(' ', at + 18) - at - 18);
    const std::string said = named.call({"exec", "xprop", "-id", wrapper, "WM_CLASS"});
    EXPECT_EQ(said,
              std::string("WM_CLASS(STRING) = \"") + c.program + "\", \"" + c.wm_class + "\"");
  }
  EXPECT_EQ(interp_->call({"winfo", "class", "."}), "Tk");  // no name: Tk's own
}

}  // namespace

namespace {

// Held fonts stay open while no widget uses them, follow their
// reconfiguration, and go with the main window whichever goes first.
TEST_F(TkTest, HeldFontsFollowTheirNameAndGoWithTheMainWindow) {
  interp_->call({"font", "create", "HeldFont", "-family", "Helvetica", "-size", "-12"});
  interp_->hold_font("HeldFont");
  interp_->hold_font("TkTextFont");
  interp_->call({"entry", ".e", "-font", "HeldFont"});
  interp_->call({"destroy", ".e"});
  const auto line_height = [&] {
    return std::stoi(interp_->call({"font", "metrics", "HeldFont", "-linespace"}));
  };
  const int small = line_height();
  interp_->call({"font", "configure", "HeldFont", "-size", "-40"});
  interp_->call({"label", ".l", "-font", "HeldFont", "-text", "x"});
  EXPECT_GT(line_height(), small + 10);
  // The main window first, the interpreter after it (as a program's window
  // closes before it ends): under AddressSanitizer a font freed twice, or
  // after Tk's font tables went, fails here.
  interp_->call({"destroy", "."});
}

}  // namespace
