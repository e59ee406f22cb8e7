// GNOME Mutter's DisplayConfig interface: the layout rules over made-up
// states, and the whole path against a headless Mutter with two virtual
// monitors on a private session bus. What Mutter really shows is read back
// with busctl, apart from the code under test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "support/process/child_process.h"
#include "tests/support/mutter_session.h"
#include "tests/support/wait_for.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/mutter_display_config.h"
#include "vextrel/display/platform_compositor.h"

namespace {

namespace fs = std::filesystem;
using namespace display;
using mutter::LayoutMode;

// --- The layout rules --------------------------------------------------------

mutter::Mode mode(const std::string& id, std::int32_t w, std::int32_t h, double hz,
                  bool current = false, std::vector<double> scales = {1.0},
                  double preferred_scale = 1.0) {
  // By default a mode is not current and allows scale 1 only; tests about scales pass their own
  // list. The flags for preferred, interlaced and variable refresh are set by the caller
  // afterwards.
  mutter::Mode m;
  m.id = id;
  m.width = w;
  m.height = h;
  m.refresh = hz;
  m.current = current;
  m.scales = std::move(scales);
  m.preferred_scale = preferred_scale;
  return m;
}

// The fixed vendor and product come back as make and model in the outputs, where
// ModesAreListedOncePerTimingWithTheCurrentOne checks them.
mutter::Monitor monitor(const std::string& connector, std::vector<mutter::Mode> modes) {
  mutter::Monitor m;
  m.connector = connector;
  m.vendor = "GSM";
  m.product = "LG ULTRAFINE";
  m.modes = std::move(modes);
  return m;
}

// The connectors have to name monitors of the same state. More than one connector makes a mirror,
// and a monitor that no logical monitor names is off the desktop.
mutter::LogicalMonitor logical(std::int32_t x, std::int32_t y, std::vector<std::string> connectors,
                               double scale = 1.0, std::uint32_t transform = 0,
                               bool primary = false) {
  return {x, y, scale, transform, primary, std::move(connectors)};
}

struct Placement {
  std::int32_t x;
  std::int32_t y;
  bool operator==(const Placement&) const = default;
};

// Keeps the order of the config's logical monitors, so the expected lists below also fix that
// order: those of the state first, a newly enabled one last.
std::vector<Placement> placements(const mutter::Config& c) {
  std::vector<Placement> out;
  for (const auto& l : c.logical_monitors)
    out.push_back({l.x, l.y});
  return out;
}

const mutter::LogicalConfig& holding(const mutter::Config& c, const std::string& connector) {
  for (const auto& l : c.logical_monitors) {
    for (const auto& m : l.monitors) {
      if (m.connector == connector) return l;
    }
  }
  throw std::runtime_error("no logical monitor holds " + connector);
}

// In a mirror several monitors share the logical monitor, so the connector is looked up again
// among them.
std::string mode_id_of(const mutter::Config& c, const std::string& connector) {
  for (const auto& m : holding(c, connector).monitors) {
    if (m.connector == connector) return m.mode_id;
  }
  return "";
}

TEST(MutterLayout, LogicalSizeFollowsLayoutModeScaleAndTransform) {
  struct Case {
    LayoutMode layout;
    double scale;
    std::uint32_t transform;
    std::int32_t width;
    std::int32_t height;
  };
  // Odd transforms are quarter turns and swap width and height, even ones do not. The logical
  // layout divides by the scale, as in 1920 / 1.5 = 1280 and 1080 / 1.5 = 720, while the physical
  // layout ignores it. Scale 2 with transform 3 does both: 1080 / 2 = 540 wide and 1920 / 2 = 960
  // high.
  const Case cases[] = {
      {LayoutMode::kLogical, 1.0, 0, 1920, 1080}, {LayoutMode::kLogical, 2.0, 0, 960, 540},
      {LayoutMode::kLogical, 1.5, 0, 1280, 720},  {LayoutMode::kPhysical, 2.0, 0, 1920, 1080},
      {LayoutMode::kLogical, 1.0, 1, 1080, 1920}, {LayoutMode::kLogical, 2.0, 3, 540, 960},
      {LayoutMode::kLogical, 1.0, 2, 1920, 1080}, {LayoutMode::kLogical, 1.0, 5, 1080, 1920},
      {LayoutMode::kLogical, 1.0, 6, 1920, 1080}, {LayoutMode::kPhysical, 1.5, 7, 1080, 1920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(c.layout) << ", scale "
                                    << c.scale << ", transform " << c.transform);
    mutter::State s;
    s.layout_mode = c.layout;
    s.monitors = {monitor("DP-1", {mode("1920x1080@60", 1920, 1080, 60.0, true)})};
    s.logical_monitors = {logical(0, 0, {"DP-1"}, c.scale, c.transform, true)};
    const auto outputs = mutter::outputs_of(s);
    ASSERT_EQ(outputs.size(), 1U);
    EXPECT_EQ(outputs[0].logical_width, c.width);
    EXPECT_EQ(outputs[0].logical_height, c.height);
    // The scale is reported as it stands in both layout modes, even where the physical one leaves
    // the size alone.
    EXPECT_EQ(outputs[0].scale, c.scale);
  }
}

TEST(MutterLayout, ModesAreListedOncePerTimingWithTheCurrentOne) {
  mutter::State s;
  // This mode and the next have the same size and rate and differ in variable refresh. Only this
  // one is preferred and only the other is current, so the merged entry has to take one flag from
  // each.
  auto fixed = mode("1920x1080@60.000", 1920, 1080, 60.0, false);
  fixed.preferred = true;
  auto variable = mode("1920x1080@60.000+vrr", 1920, 1080, 60.0, true);
  variable.variable_refresh = true;
  // 29.97002997 Hz has to become 29970 mHz, rounded to a whole number, for the comparison with the
  // expected list.
  auto interlaced = mode("1920x1080i@29.970", 1920, 1080, 29.97002997);
  interlaced.interlaced = true;
  const std::vector<mutter::Mode> modes = {mode("1920x1080@59.940", 1920, 1080, 59.94), fixed,
                                           variable, interlaced,
                                           mode("3840x2160@23.976", 3840, 2160, 23.976)};
  // Both monitors list the same five modes, but only HDMI-A-1 has a logical monitor.
  s.monitors = {monitor("HDMI-A-1", modes), monitor("DP-2", modes)};
  s.monitors[1].modes[2].current = false;  // DP-2 is off: no mode shown
  s.logical_monitors = {logical(0, 0, {"HDMI-A-1"}, 1.0, 0, true)};

  const auto outputs = mutter::outputs_of(s);
  ASSERT_EQ(outputs.size(), 2U);
  // Five modes give four entries, in the order in which each timing first appears. The second
  // entry stands for the fixed and the variable mode together and keeps the preferred flag of the
  // fixed one.
  const std::vector<OutputMode> expected = {
      {1920, 1080, 59940, false, false},
      {1920, 1080, 60000, false, true},
      {1920, 1080, 29970, true, false},
      {3840, 2160, 23976, false, false},
  };
  EXPECT_EQ(outputs[0].connector, "HDMI-A-1");
  EXPECT_EQ(outputs[0].make, "GSM");
  EXPECT_EQ(outputs[0].model, "LG ULTRAFINE");
  EXPECT_TRUE(outputs[0].enabled);
  EXPECT_EQ(outputs[0].modes, expected);
  EXPECT_EQ(outputs[0].current, 1U);  // the variable-rate twin of the 60 Hz mode is shown

  EXPECT_EQ(outputs[1].connector, "DP-2");
  EXPECT_FALSE(outputs[1].enabled);
  EXPECT_EQ(outputs[1].modes, expected);
  // No current mode is an empty optional, not index 0, which would name the first mode of the
  // list.
  EXPECT_EQ(outputs[1].current, std::nullopt);
  EXPECT_EQ(outputs[1].logical_width, 0);
}

// A 1920x1080 monitor "A" at the origin, whose mode is changed, with others
// around it.
mutter::State desk(std::vector<mutter::Monitor> others,
                   std::vector<mutter::LogicalMonitor> logical_monitors,
                   LayoutMode layout = LayoutMode::kPhysical,
                   std::vector<double> a_scales = {1.0, 2.0}) {
  // A is always monitors[0] and the others follow in the order given, which tests rely on when
  // they reach into the state by index. The scales passed in go to the first two modes; "A-small"
  // allows scale 1 alone, so a switch to it at scale 2 has to give that scale up.
  mutter::State s;
  s.serial = 7;
  s.layout_mode = layout;
  s.monitors = {monitor("A", {mode("A-1080p", 1920, 1080, 60.0, true, a_scales, 1.0),
                              mode("A-1024", 1280, 1024, 60.02, false, a_scales, 1.0),
                              mode("A-small", 1280, 1024, 75.025, false, {1.0}, 1.0)})};
  for (auto& m : others)
    s.monitors.push_back(std::move(m));
  s.logical_monitors = std::move(logical_monitors);
  return s;
}

// The mode is marked as current, even for a monitor that the test then leaves out of the logical
// monitors.
mutter::Monitor small(const std::string& connector) {
  return monitor(connector, {mode(connector + "-720p", 1280, 720, 60.0, true)});
}

mutter::Monitor full_hd(const std::string& connector) {
  return monitor(connector, {mode(connector + "-1080p", 1920, 1080, 60.0, true)});
}

TEST(MutterLayout, ModeChangeKeepsTheLayoutClosed) {
  // A's mode of 60.02 Hz in thousandths of a hertz.
  const OutputMode to_1024{1280, 1024, 60020, false, false};
  struct Case {
    const char* what;
    mutter::State state;
    OutputMode mode;
    std::vector<Placement> expected;  // in the order of the state's logical monitors
    double scale;                     // A's afterwards
  };
  // A shrinks from 1920x1080 to 1280x1024, so what touches its right edge moves left by 640 and
  // what touches its bottom edge moves up by 56. E starts at y 1080, level with A's old bottom
  // edge, but hangs below B: it takes B's shift to x 1280 and keeps its y. With the logical layout
  // at scale 2 the edge goes from 960 to 1280 / 2 = 640; where the scale falls to 1 it goes to
  // 1280. After a quarter turn the edge is the mode's height, 1080 before and 1024 after.
  const Case cases[] = {
      {"the right neighbour follows the right edge",
       desk({small("B")}, {logical(0, 0, {"A"}, 1.0, 0, true), logical(1920, 0, {"B"})}),
       to_1024,
       {{0, 0}, {1280, 0}},
       1.0},
      {"what hangs below the right neighbour moves with it, not with the bottom edge",
       desk({full_hd("B"), small("E")}, {logical(0, 0, {"A"}, 1.0, 0, true),
                                         logical(1920, 0, {"B"}), logical(1920, 1080, {"E"})}),
       to_1024,
       {{0, 0}, {1280, 0}, {1280, 1080}},
       1.0},
      {"the neighbour below follows the bottom edge",
       desk({small("C")}, {logical(0, 0, {"A"}, 1.0, 0, true), logical(0, 1080, {"C"})}),
       to_1024,
       {{0, 0}, {0, 1024}},
       1.0},
      {"a neighbour on the left stays",
       desk({small("B")}, {logical(1280, 0, {"A"}, 1.0, 0, true), logical(0, 0, {"B"})}),
       to_1024,
       {{1280, 0}, {0, 0}},
       1.0},
      {"scale kept where the mode allows it (logical layout)",
       desk({small("B")}, {logical(0, 0, {"A"}, 2.0, 0, true), logical(960, 0, {"B"})},
            LayoutMode::kLogical),
       to_1024,
       {{0, 0}, {640, 0}},
       2.0},
      {"scale the mode's own where it does not allow the old one",
       desk({small("B")}, {logical(0, 0, {"A"}, 2.0, 0, true), logical(960, 0, {"B"})},
            LayoutMode::kLogical),
       {1280, 1024, 75025, false, false},
       {{0, 0}, {1280, 0}},
       1.0},
      {"turned by a quarter, the height is the width",
       desk({small("B")}, {logical(0, 0, {"A"}, 1.0, 1, true), logical(1080, 0, {"B"})}),
       to_1024,
       {{0, 0}, {1024, 0}},
       1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto config = mutter::config_with_mode(c.state, "A", c.mode);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(placements(*config), c.expected);
    const auto& a = holding(*config, "A");
    EXPECT_DOUBLE_EQ(a.scale, c.scale);
    EXPECT_TRUE(a.primary);
    // A is the first logical monitor in each of these states, so index 0 is its old transform.
    EXPECT_EQ(a.transform, c.state.logical_monitors[0].transform);
    // The cases ask for two modes of the same size, and the refresh rate alone tells which ID has
    // to be chosen.
    EXPECT_EQ(mode_id_of(*config, "A"), c.mode.refresh_mhz == 60020 ? "A-1024" : "A-small");
    // The others keep their modes.
    for (const auto& m : c.state.monitors) {
      if (m.connector != "A") {
        // The other monitors here have a single mode each, so its ID is the one they showed
        // before.
        EXPECT_EQ(mode_id_of(*config, m.connector), m.modes[0].id);
      }
    }
  }
}

TEST(MutterLayout, ModeChangeInMirrorChangesOnlyThatMonitor) {
  // A and M mirror each other in one logical monitor. The rules change A's mode inside it and
  // leave M at its own; whether the mix is accepted is up to Mutter and is not asked here.
  auto s = desk({full_hd("M")}, {logical(0, 0, {"A", "M"}, 1.0, 0, true)});
  s.monitors[0].underscanning = true;
  const auto config = mutter::config_with_mode(s, "A", {1280, 1024, 60020, false, false});
  ASSERT_TRUE(config.has_value());
  ASSERT_EQ(config->logical_monitors.size(), 1U);
  const auto& monitors = config->logical_monitors[0].monitors;
  ASSERT_EQ(monitors.size(), 2U);
  EXPECT_EQ(monitors[0].mode_id, "A-1024");
  EXPECT_EQ(monitors[0].underscanning, true);  // kept, or Mutter would switch it off
  EXPECT_EQ(monitors[1].mode_id, "M-1080p");
  // M never reported the property, so the config must not carry a value for it.
  EXPECT_EQ(monitors[1].underscanning, std::nullopt);
}

TEST(MutterLayout, ModeChangeKeepsTheShownIdAmongTwins) {
  // 1920x1080 at 60 Hz listed twice, with a fixed and a variable refresh rate.
  struct Case {
    bool variable_first;
    const char* shown;  // of "fixed", "vrr", "other"
    const char* expected;
  };
  // The requested mode holds size, rate, interlacing and preference but nothing about variable
  // refresh, so it fits both twins. The one that is shown wins, which avoids a needless change of
  // refresh behaviour. When neither is shown the fixed one is taken, and the order in the list
  // must not matter in any of these cases.
  const Case cases[] = {
      {true, "fixed", "fixed"}, {false, "fixed", "fixed"}, {true, "vrr", "vrr"},
      {false, "vrr", "vrr"},    {true, "other", "fixed"},  {false, "other", "fixed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shown << (c.variable_first ? ", vrr first" : ""));
    auto fixed = mode("fixed", 1920, 1080, 60.0);
    auto vrr = mode("vrr", 1920, 1080, 60.0);
    vrr.variable_refresh = true;
    std::vector<mutter::Mode> modes = {fixed, vrr, mode("other", 1280, 1024, 60.02)};
    // The two twins are the first two entries, so swapping these indexes turns their order round
    // and leaves "other" last.
    if (c.variable_first) std::swap(modes[0], modes[1]);
    for (auto& m : modes)
      m.current = m.id == c.shown;
    mutter::State s;
    s.monitors = {monitor("A", modes)};
    s.logical_monitors = {logical(0, 0, {"A"}, 1.0, 0, true)};
    const auto config = mutter::config_with_mode(s, "A", {1920, 1080, 60000, false, false});
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(mode_id_of(*config, "A"), c.expected);
  }
}

TEST(MutterLayout, ModeChangeRefusedWithoutSuchModeOrOutput) {
  // OFF is among the monitors but in no logical monitor. Its mode is marked as current all the
  // same, so the refusal has to come from the layout and not from that mark.
  const auto s = desk({small("B"), small("OFF")},
                      {logical(0, 0, {"A"}, 1.0, 0, true), logical(1920, 0, {"B"})});
  struct Case {
    const char* connector;
    OutputMode mode;
  };
  // Rates are compared exactly: a request for 60000 does not fall back to the listed 60020. A
  // refusal is an empty optional, so nothing is left that could be sent to Mutter.
  const Case cases[] = {
      {"A", {1280, 1024, 60000, false, false}},   // 60.02 Hz is listed, 60 Hz is not
      {"A", {1280, 1024, 60020, true, false}},    // not interlaced
      {"A", {1280, 720, 60000, false, false}},    // B's mode, not A's
      {"OFF", {1280, 720, 60000, false, false}},  // not on the desktop
      {"HDMI-A-9", {1920, 1080, 60000, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connector);
    EXPECT_EQ(mutter::config_with_mode(s, c.connector, c.mode), std::nullopt);
  }
}

TEST(MutterLayout, EnabledOutputJoinsTheLayout) {
  const OutputMode b_mode{1280, 720, 60000, false, false};
  struct Case {
    const char* what;
    std::int32_t x;
    std::int32_t y;
    bool global_scale;
    double desk_scale;
    std::vector<Placement> expected;  // A, then the new one
    double scale;                     // the new one's
  };
  // A position left of or above the origin shifts the whole layout. B asked for at x -1280 puts
  // the smallest x at -1280, so 1280 is added to both: B lands at 0 and A at 1280. In the same way
  // y -720 gives B 0 and A 720. B takes its mode's preferred scale of 2, except where one scale
  // has to serve for all; then it takes the desktop's 1.
  const Case cases[] = {
      {"right of the desktop", 1920, 0, false, 1.0, {{0, 0}, {1920, 0}}, 2.0},
      {"left of it: the layout moves to start at 0",
       -1280,
       0,
       false,
       1.0,
       {{1280, 0}, {0, 0}},
       2.0},
      {"above it", 0, -720, false, 1.0, {{0, 720}, {0, 0}}, 2.0},
      {"one scale for all: the desktop's", 1920, 0, true, 1.0, {{0, 0}, {1920, 0}}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // B's mode is not current, as befits a monitor that is off, and it allows both scales, so the
    // choice between them is left to the code under test.
    auto s = desk({monitor("B", {mode("B-720p", 1280, 720, 60.0, false, {1.0, 2.0}, 2.0)})},
                  {logical(0, 0, {"A"}, c.desk_scale, 0, true)});
    s.global_scale_required = c.global_scale;
    const auto config = mutter::config_with_enabled(s, "B", b_mode, c.x, c.y);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(placements(*config), c.expected);
    const auto& b = holding(*config, "B");
    EXPECT_DOUBLE_EQ(b.scale, c.scale);
    // A is primary already, and a layout has one primary at most.
    EXPECT_FALSE(b.primary);
    EXPECT_EQ(b.transform, 0U);
    EXPECT_EQ(mode_id_of(*config, "B"), "B-720p");
    EXPECT_EQ(mode_id_of(*config, "A"), "A-1080p");
  }
}

TEST(MutterLayout, EnabledOutputBecomesPrimaryOnlyWithoutOne) {
  // A is left without the primary flag here, unlike in the tests around it, so the new output has
  // to take the role.
  auto s = desk({small("B")}, {logical(0, 0, {"A"})});
  // small() marks its mode as current; B is meant to be off in this test.
  s.monitors[1].modes[0].current = false;
  const auto config =
      mutter::config_with_enabled(s, "B", {1280, 720, 60000, false, false}, 1920, 0);
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(holding(*config, "B").primary);
  EXPECT_FALSE(holding(*config, "A").primary);
}

TEST(MutterLayout, EnableRefusedForOutputOnTheDesktopOrWithoutTheMode) {
  const auto s = desk({small("B"), small("OFF")},
                      {logical(0, 0, {"A"}, 1.0, 0, true), logical(1920, 0, {"B"})});
  // Three reasons to refuse: B is on the desktop already, OFF does not list 1920x1080, and
  // HDMI-A-9 is not among the monitors. The position, at the right end of the desktop, is not what
  // stands in the way.
  EXPECT_EQ(mutter::config_with_enabled(s, "B", {1280, 720, 60000, false, false}, 3200, 0),
            std::nullopt);
  EXPECT_EQ(mutter::config_with_enabled(s, "OFF", {1920, 1080, 60000, false, false}, 3200, 0),
            std::nullopt);
  EXPECT_EQ(mutter::config_with_enabled(s, "HDMI-A-9", {1280, 720, 60000, false, false}, 3200, 0),
            std::nullopt);
}

// --- Against a headless Mutter -------------------------------------------------

bool on_path(const std::string& program) {
  // An unset PATH counts as an empty one and finds nothing. Empty entries between colons are
  // passed over.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The same string is the bus name and the interface name, so busctl() passes it twice, before and
// after the object path.
constexpr const char* kName = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kObject = "/org/gnome/Mutter/DisplayConfig";

// One busctl call on the session's bus; its standard output (one line with
// --json=short, nothing for a method without an answer).
std::string busctl(const std::string& address, std::vector<std::string> call) {
  support::ChildProcess::Options o;
  // The method name, its signature and its arguments follow as separate words. No shell takes
  // part, so they need no quoting.
  o.args = {"busctl", "--address=" + address, "--json=short", "call", kName, kObject, kName};
  o.args.insert(o.args.end(), call.begin(), call.end());
  o.search_path = true;
  o.wait = std::chrono::seconds(10);
  const support::ChildProcess busctl(std::move(o));
  return busctl.first_line();
}

// GetCurrentState as busctl reads it: data[0] serial, data[1] monitors,
// data[2] logical monitors, data[3] properties.
nlohmann::json current_state(const std::string& address) {
  // The parser is told not to throw. A failed call leaves no valid JSON and becomes an empty
  // array, which desktop() and shown_mode() recognise by its size and turn into an empty answer.
  const auto reply = nlohmann::json::parse(busctl(address, {"GetCurrentState"}), nullptr, false);
  if (reply.is_discarded() || !reply.contains("data")) return nlohmann::json::array();
  return reply["data"];
}

// Compared as a whole, so a test on the desktop checks place and primary flag together.
struct Shown {
  std::string connector;
  std::int32_t x;
  std::int32_t y;
  bool primary;
  bool operator==(const Shown&) const = default;
};

// Lets GoogleTest print a readable position when two desktops differ, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.connector << " at " << s.x << "," << s.y << (s.primary ? " (primary)" : "");
}

// The desktop as Mutter shows it: each logical monitor's first monitor.
std::vector<Shown> desktop(const nlohmann::json& state) {
  std::vector<Shown> out;
  if (state.size() < 3) return out;
  // A logical monitor is an array of x, y, scale, transform, primary flag and monitors. The path
  // 5, 0, 0 leads to the first monitor's connector, so further monitors of a mirror do not appear.
  for (const auto& lm : state[2]) {
    out.push_back({lm[5][0][0].get<std::string>(), lm[0].get<std::int32_t>(),
                   lm[1].get<std::int32_t>(), lm[4].get<bool>()});
  }
  return out;
}

// The ID of the mode a monitor shows; empty when none.
std::string shown_mode(const nlohmann::json& state, const std::string& connector) {
  if (state.size() < 2) return "";
  for (const auto& m : state[1]) {
    // A monitor's first element is its identity, which starts with the connector; its second is
    // the list of modes.
    if (m[0][0] != connector) continue;
    for (const auto& mode : m[1]) {
      const auto& props = mode[6];
      // A mode's properties are its seventh element. The flag may be absent, so it is looked for
      // before it is read; busctl wraps the value with its type, hence the step through "data".
      if (props.contains("is-current") && props["is-current"]["data"].get<bool>()) {
        return mode[0].get<std::string>();
      }
    }
  }
  return "";
}

// The layout each test starts from: Meta-0 is 1920 wide and primary, and Meta-1 touches its right
// edge. The order counts in comparisons.
const std::vector<Shown> kBothOn = {{"Meta-0", 0, 0, true}, {"Meta-1", 1920, 0, false}};

// Each test has a Mutter of its own, so a test may leave the layout changed. Checks read the state
// back through busctl, on a connection apart from the one under test.
class MutterTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("mutter")) GTEST_SKIP() << "mutter is not installed";
    if (!on_path("dbus-daemon") || !on_path("busctl")) {
      GTEST_SKIP() << "dbus-daemon or busctl is not installed";
    }
    session_ = std::make_unique<test_support::MutterSession>();
    if (session_->address().empty()) {
      // Mutter's log goes into the skip message, since the session that wrote it ends with the
      // test.
      std::ifstream log(session_->log_path());
      std::stringstream text;
      text << log.rdbuf();
      GTEST_SKIP() << "Mutter did not start:\n" << text.str();
    }
    address_ = session_->address();
    // The tests count on this layout for their positions, so a Mutter that starts with another one
    // stops them here.
    ASSERT_EQ(desktop(current_state(address_)), kBothOn);
  }

  // Applies a layout for this session as GNOME Settings would: the
  // logical monitors as busctl writes a(iiduba(ssa{sv})) after its length.
  void apply(std::size_t count, const std::vector<std::string>& logical_monitors) {
    // Read anew for every call: the serial belongs to the current state, and Mutter refuses a
    // configuration made for an older one.
    const auto serial = current_state(address_)[0].get<std::uint32_t>();
    // The "1" after the serial is Mutter's temporary method, which applies the layout without
    // storing it. The count comes next because busctl wants an array's length before its elements.
    std::vector<std::string> call = {"ApplyMonitorsConfig", "uua(iiduba(ssa{sv}))a{sv}",
                                     std::to_string(serial), "1", std::to_string(count)};
    call.insert(call.end(), logical_monitors.begin(), logical_monitors.end());
    call.push_back("0");  // no properties
    // The answer is not looked at here; callers read the state back to see whether the layout was
    // taken.
    busctl(address_, call);
  }

  // Takes Meta-1 off the desktop, leaving Meta-0.
  void disable_second() {
    // In order: x, y, scale, transform, primary, then one monitor with its connector, mode ID and
    // no properties. Mutter switches off a monitor that the list does not name, so leaving out
    // Meta-1 is what disables it.
    apply(1, {"0", "0", "1", "0", "true", "1", "Meta-0", "1920x1080@60.000", "0"});
    ASSERT_EQ(desktop(current_state(address_)), (std::vector<Shown>{{"Meta-0", 0, 0, true}}));
  }

  void expect_layout_not_saved() {
    // Mutter keeps its stored layouts in this file, so its absence shows that the changes were for
    // the session only.
    EXPECT_FALSE(fs::exists(session_->config_dir() / "monitors.xml"));
  }

  std::unique_ptr<test_support::MutterSession> session_;
  std::string address_;
};

// The pointer leads into the vector that was passed in. Callers keep that vector in a variable for
// as long as they use the result; a temporary would leave it dangling.
const CompositorOutput* find(const std::vector<CompositorOutput>& outputs,
                             const std::string& connector) {
  for (const auto& o : outputs) {
    if (o.connector == connector) return &o;
  }
  return nullptr;
}

// The session bus of $DBUS_SESSION_BUS_ADDRESS for one test.
class SessionBusAddress {
 public:
  explicit SessionBusAddress(const std::string& address) {
    // Copied into a string before the variable is overwritten, since the pointer from getenv need
    // not stay valid after that.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionBusAddress() {
    // A variable that was not set before is removed again, rather than left behind with some
    // value.
    if (old_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  // A copy would put the old address back a second time, perhaps after another test had set its
  // own.
  SessionBusAddress(const SessionBusAddress&) = delete;
  SessionBusAddress& operator=(const SessionBusAddress&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST_F(MutterTest, ConnectsThroughTheSessionBusOfTheEnvironment) {
  // Declared before the connection, so the address stays in the environment until the connection
  // has been closed.
  const SessionBusAddress session(address_);
  const auto mutter = connect_mutter("");
  ASSERT_NE(mutter, nullptr);
  EXPECT_EQ(mutter->outputs().size(), 2U);
  EXPECT_GE(mutter->change_fd(), 0);
}

TEST_F(MutterTest, ListsTheVirtualMonitorsAsMutterReportsThem) {
  const auto mutter = connect_mutter(address_);
  ASSERT_NE(mutter, nullptr);
  EXPECT_EQ(mutter->source(), DisplayPlatform::Source::kMutter);
  struct Expected {
    const char* connector;
    std::int32_t x;
    std::int32_t width;
    std::int32_t height;
  };
  // Kept in a variable because find() returns pointers into it.
  const auto outputs = mutter->outputs();
  ASSERT_EQ(outputs.size(), 2U);
  for (const Expected& e :
       {Expected{"Meta-0", 0, 1920, 1080}, Expected{"Meta-1", 1920, 1280, 720}}) {
    SCOPED_TRACE(e.connector);
    const CompositorOutput* o = find(outputs, e.connector);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->make, "MetaVendor");
    EXPECT_EQ(o->model, "MetaVirtualMonitor");
    EXPECT_TRUE(o->enabled);
    EXPECT_EQ(o->x, e.x);
    EXPECT_EQ(o->y, 0);
    EXPECT_EQ(o->logical_width, e.width);
    EXPECT_EQ(o->logical_height, e.height);
    // The virtual monitor's single mode is also its preferred one, hence the last flag; 60 Hz is
    // 60000.
    EXPECT_EQ(o->modes, (std::vector<OutputMode>{{e.width, e.height, 60000, false, true}}));
    EXPECT_EQ(o->current, 0U);
  }
}

TEST_F(MutterTest, ScaleIsKeptAndSizesFollowTheLayoutMode) {
  // Meta-0 at scale 2: half the size in the logical layout mode (1), its
  // mode's size in the physical one (2, what Mutter without its
  // scale-monitor-framebuffer feature uses).
  const auto layout = current_state(address_)[3]["layout-mode"]["data"].get<std::uint32_t>();
  const std::int32_t width = layout == 1 ? 960 : 1920;
  const std::int32_t height = layout == 1 ? 540 : 1080;
  // Meta-1 has to start exactly at Meta-0's right edge, which is 960 in the logical layout and
  // 1920 in the physical one. With a fixed 1920 the logical layout would have a gap, and Mutter
  // refuses that.
  apply(2, {"0", "0", "2", "0", "true", "1", "Meta-0", "1920x1080@60.000", "0",  //
            std::to_string(width), "0", "1", "0", "false", "1", "Meta-1", "1280x720@60.000", "0"});
  // Reads the state afresh on each call: the first logical monitor, third element. This is
  // Mutter's own figure, not what the code under test believes.
  const auto scale_of_first = [&] { return current_state(address_)[2][0][2].get<double>(); };
  // Had Mutter refused the layout, the scale would still be 1 and the rest of the test would say
  // nothing.
  ASSERT_EQ(scale_of_first(), 2.0);

  const auto mutter = connect_mutter(address_);
  ASSERT_NE(mutter, nullptr);
  const auto outputs = mutter->outputs();
  const CompositorOutput* first = find(outputs, "Meta-0");
  const CompositorOutput* second = find(outputs, "Meta-1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->logical_width, width);
  EXPECT_EQ(first->logical_height, height);
  EXPECT_EQ(second->x, width);

  // The mode is the one already shown, so the call must change nothing; a configuration that
  // dropped the scale to 1 would show in the next two checks.
  EXPECT_TRUE(mutter->set_mode("Meta-0", first->modes[0]));
  EXPECT_EQ(scale_of_first(), 2.0);
  EXPECT_EQ(desktop(current_state(address_)),
            (std::vector<Shown>{{"Meta-0", 0, 0, true}, {"Meta-1", width, 0, false}}));
}

TEST_F(MutterTest, SwitchToTheShownModeIsConfirmedForThisSessionOnly) {
  const auto mutter = connect_mutter(address_);
  ASSERT_NE(mutter, nullptr);
  // The virtual monitors offer one mode each, so the switch is to the mode already shown. The path
  // to Mutter and back is the same as for any other mode.
  for (const auto& [connector, mode_id] :
       {std::pair{"Meta-0", "1920x1080@60.000"}, std::pair{"Meta-1", "1280x720@60.000"}}) {
    SCOPED_TRACE(connector);
    // Read again in each round, so the second monitor's switch starts from what Mutter reports
    // after the first.
    const auto outputs = mutter->outputs();
    const CompositorOutput* o = find(outputs, connector);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->current.has_value());
    EXPECT_TRUE(mutter->set_mode(connector, o->modes[*o->current]));
    const auto state = current_state(address_);
    EXPECT_EQ(shown_mode(state, connector), mode_id);
    // Switching one monitor must leave both in place, with the primary flag where it was.
    EXPECT_EQ(desktop(state), kBothOn);
  }
  expect_layout_not_saved();
}

TEST_F(MutterTest, ModesItDoesNotListAreRefused) {
  const auto mutter = connect_mutter(address_);
  ASSERT_NE(mutter, nullptr);
  struct Case {
    const char* connector;
    OutputMode mode;
  };
  // Each row misses in one respect: a size that only the other monitor has, a wrong rate,
  // interlacing, and a connector that does not exist.
  const Case cases[] = {
      {"Meta-1", {1920, 1080, 60000, false, false}},  // Meta-0's mode
      {"Meta-1", {1280, 720, 50000, false, false}},
      {"Meta-1", {1280, 720, 60000, true, false}},
      {"HDMI-A-9", {1280, 720, 60000, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.connector << " " << c.mode.width << "x" << c.mode.height
                                    << "@" << c.mode.refresh_mhz);
    EXPECT_FALSE(mutter->set_mode(c.connector, c.mode));
    const auto state = current_state(address_);
    // A refusal must leave the desktop as it was, which is read back after every row.
    EXPECT_EQ(desktop(state), kBothOn);
    EXPECT_EQ(shown_mode(state, "Meta-1"), "1280x720@60.000");
  }
}

TEST_F(MutterTest, EnablePutsTheMonitorBackWhereMutterAcceptsIt) {
  const auto mutter = connect_mutter(address_);
  ASSERT_NE(mutter, nullptr);
  // Equal to what Mutter reports for Meta-1, preferred flag included, so it can also be compared
  // with the listed modes below.
  const OutputMode mode{1280, 720, 60000, false, true};
  struct Case {
    std::int32_t x;
    std::int32_t y;
    std::vector<Shown> expected;  // empty: refused, Meta-1 stays off
  };
  // Meta-0 covers x 0 to 1920 and y 0 to 1080. At 1920,0 and at 0,1080 the new monitor shares an
  // edge with it. At -1280 the layout is shifted by 1280 to start at 0, so Meta-0 ends up at 1280.
  // At 2000 there is a gap of 80, and at 1000 the two overlap by 920.
  const Case cases[] = {
      {1920, 0, kBothOn},
      {0, 1080, {{"Meta-0", 0, 0, true}, {"Meta-1", 0, 1080, false}}},
      {-1280, 0, {{"Meta-0", 1280, 0, true}, {"Meta-1", 0, 0, false}}},
      {2000, 0, {}},  // a gap: "Logical monitors not adjacent"
      {1000, 0, {}},  // overlapping Meta-0: the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
    // Every round starts with Meta-0 alone at the origin, whatever the round before left behind.
    disable_second();
    const auto before = mutter->outputs();
    const CompositorOutput* off = find(before, "Meta-1");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->enabled);
    EXPECT_EQ(off->current, std::nullopt);
    EXPECT_EQ(off->modes, (std::vector<OutputMode>{mode}));
    // set_mode() works on monitors that are on the desktop; bringing one back is left to enable().
    EXPECT_FALSE(mutter->set_mode("Meta-1", mode));  // not on the desktop

    // The expected list decides both ways: empty means that the call has to report failure.
    EXPECT_EQ(mutter->enable("Meta-1", mode, c.x, c.y), !c.expected.empty());
    const auto state = current_state(address_);
    if (c.expected.empty()) {
      EXPECT_EQ(desktop(state), (std::vector<Shown>{{"Meta-0", 0, 0, true}}));
      continue;
    }
    EXPECT_EQ(desktop(state), c.expected);
    EXPECT_EQ(shown_mode(state, "Meta-1"), "1280x720@60.000");
    const auto after = mutter->outputs();
    const CompositorOutput* on = find(after, "Meta-1");
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->enabled);
    EXPECT_EQ(on->current, 0U);
    // Meta-1 is the second entry in each of the lists that are not empty.
    EXPECT_EQ(on->x, c.expected[1].x);
    EXPECT_EQ(on->y, c.expected[1].y);
    // Asked for a monitor that is on already, enable() has to refuse instead of moving it.
    EXPECT_FALSE(mutter->enable("Meta-1", mode, 3200, 0));  // already on the desktop
  }
  expect_layout_not_saved();
}

TEST_F(MutterTest, ChangesAreToldThroughTheDescriptor) {
  const auto mutter = connect_mutter(address_);
  ASSERT_NE(mutter, nullptr);
  const int fd = mutter->change_fd();
  ASSERT_GE(fd, 0);
  // The descriptor stays the same between calls, so an event loop can register it once.
  EXPECT_EQ(mutter->change_fd(), fd);
  // Connecting must not itself count as a change, or a program would refresh its displays for
  // nothing at the start.
  EXPECT_FALSE(mutter->take_changes());  // nothing changed since

  // The descriptor has to become readable first and only then is the change taken, which is how an
  // event loop would use the pair. Calling take_changes() alone would not show that the descriptor
  // wakes anyone. poll does not block here; the repeated tries come from wait_for.
  const auto told = [&] {
    return test_support::wait_for([&] {
      pollfd p{fd, POLLIN, 0};
      return ::poll(&p, 1, 0) > 0 && mutter->take_changes();
    });
  };
  // By someone else (GNOME Settings, here busctl)...
  disable_second();
  EXPECT_TRUE(told());
  // ... and by this program.
  ASSERT_TRUE(mutter->enable("Meta-1", {1280, 720, 60000, false, true}, 1920, 0));
  // A change made over this same connection is told as well, not filtered out as the program's
  // own.
  EXPECT_TRUE(told());
}

TEST(MutterConnect, NothingWithoutMutterOnTheBus) {
  // This half needs no daemon, so it runs before the check that may skip the rest.
  EXPECT_EQ(connect_mutter("unix:path=/nonexistent/vextrel-bus"), nullptr);
  if (!on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  support::ChildProcess::Options o;
  // The daemon writes its address to descriptor 1, its standard output, where first_line() picks
  // it up. Staying in the foreground keeps it the direct child of this test.
  o.args = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
  o.search_path = true;
  const support::ChildProcess bus(std::move(o));
  ASSERT_FALSE(bus.first_line().empty());
  // Here the bus answers but nobody owns Mutter's name on it, which has to end in null just as an
  // unreachable bus does.
  EXPECT_EQ(connect_mutter(bus.first_line()), nullptr);
}

}  // namespace

namespace {

// display-probe in a GNOME Wayland session: it asks Mutter, not XWayland.
TEST_F(MutterTest, DisplayProbeListsMuttersMonitors) {
  support::ChildProcess::Options o;
  // The variables are set for the probe alone, not for the test program. The probe prints several
  // lines and only the first is read back, so tr joins them with bars and echo ends the joined
  // line.
  o.args = {"env",
            "WAYLAND_DISPLAY=wayland-0",
            "DBUS_SESSION_BUS_ADDRESS=" + address_,
            "sh",
            "-c",
            std::string(VEXTREL_DISPLAY_PROBE) + " 2>&1 | tr '\\n' '|'; echo"};
  o.search_path = true;
  o.wait = std::chrono::seconds(20);
  const support::ChildProcess probe(std::move(o));
  const std::string out = probe.first_line();
  EXPECT_NE(out.find("display source: Wayland: GNOME Mutter"), std::string::npos) << out;
  EXPECT_NE(out.find("device [Meta-0]"), std::string::npos) << out;
  EXPECT_NE(out.find("device [Meta-1]"), std::string::npos) << out;
  // Position and size of Meta-1 in the starting layout, right of Meta-0.
  EXPECT_NE(out.find("rect 1920,0 1280x720"), std::string::npos) << out;
}

// The topology guard over Mutter: the board's monitor (its EDID as the
// kernel shows it) kept off the desktop is put back, for this session only.
TEST_F(MutterTest, TheGuardPutsTheBoardsMonitorBack) {
  // Taken off before the platform is made, so the guard finds the monitor missing from the start.
  disable_second();
  std::string dir = (fs::temp_directory_path() / "vextrel-sysfs-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const fs::path sysfs = dir;
  fs::create_directories(sysfs / "class/drm/card0-Meta-1");
  // The adapter board's EDID header with manufacturer ID QVK (0x46 0xCB).
  std::vector<char> edid(128, 0);
  const unsigned char head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xCB};
  std::copy(std::begin(head), std::end(head), edid.begin());
  std::ofstream(sysfs / "class/drm/card0-Meta-1/edid", std::ios::binary)
      .write(edid.data(), static_cast<std::streamsize>(edid.size()));
  {
    // The platform lives in a block of its own, so the desktop is checked after it is gone: the
    // layout that was put back has to outlast the program's connection.
    const auto platform = make_compositor_platform(connect_mutter(address_), sysfs);
    EXPECT_EQ(ensure_display_extend(*platform), 0);
  }
  fs::remove_all(sysfs);
  EXPECT_EQ(desktop(current_state(address_)), kBothOn);
  expect_layout_not_saved();
}

}  // namespace

#include "tests/display/seam_contract.h"

namespace {

// The display platform's contract over Mutter, whose virtual monitors offer
// one mode each: GNOME Settings' changes (here busctl's) are told, and the
// guard puts the board's monitor (the kernel's EDID of Meta-1) back.
TEST_F(MutterTest, TheDisplayContractHolds) {
  std::string dir = (fs::temp_directory_path() / "vextrel-sysfs-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  // Removes the directory on every way out, including an assertion that returns early. It is
  // declared before the platform, so it is destroyed after it and the platform never outlives its
  // files.
  struct RemovedAtEnd {
    fs::path path;
    ~RemovedAtEnd() { fs::remove_all(path); }
  } const sysfs{dir};
  fs::create_directories(sysfs.path / "class/drm/card0-Meta-1");
  std::vector<char> edid(128, 0);
  const unsigned char head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xCB};
  std::copy(std::begin(head), std::end(head), edid.begin());
  std::ofstream(sysfs.path / "class/drm/card0-Meta-1/edid", std::ios::binary)
      .write(edid.data(), static_cast<std::streamsize>(edid.size()));
  // Two logical monitors of nine words each, in the order that apply() passes on. Together they
  // are the starting layout again.
  const std::vector<std::string> both_on = {
      "0",    "0", "1", "0", "true",  "1", "Meta-0", "1920x1080@60.000", "0",
      "1920", "0", "1", "0", "false", "1", "Meta-1", "1280x720@60.000",  "0"};
  auto mutter = connect_mutter(address_);
  // Checked before the pointer is moved into the platform, which takes over the connection.
  ASSERT_NE(mutter, nullptr);
  const auto platform = make_compositor_platform(std::move(mutter), sysfs.path);
  seam_contract::ContractTarget target("Mutter", *platform);
  // Two changes made from outside that end in the starting layout, so there is something to be
  // told and nothing to clean up. The device is not needed, since both monitors are named in full.
  target.change_from_outside = [&](const std::string&) {
    disable_second();
    apply(2, both_on);
    return desktop(current_state(address_)) == kBothOn;
  };
  target.put_board_off_desktop = [&]() -> std::optional<std::string> {
    disable_second();
    return "Meta-1";
  };
  EXPECT_EQ(seam_contract::run_contract(target),
            (std::set<std::string>{"switch-and-restore", "twins", "blocked-session"}));
  // Whatever the contract did in between, the desktop has to end as it began, and nothing may have
  // been stored.
  EXPECT_EQ(desktop(current_state(address_)), kBothOn);
  expect_layout_not_saved();
}

}  // namespace
