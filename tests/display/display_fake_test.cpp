// The display logic every platform shares (the records, the mode list and
// its keys, a switch, the topology guard's decision) over the fake platform's
// list of outputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/edid/edid_builder.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/platform_fake.h"

namespace {

using namespace display;
using testing::ElementsAre;
using testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

using edid_test::with_manufacturer;
const Bytes kBoardEdid = with_manufacturer(0x46, 0xCB);  // QVK
const Bytes kOtherEdid = with_manufacturer(0x10, 0xAC);  // DEL

FakeOutput output(const std::string& device, std::optional<Bytes> edid = std::nullopt,
                  bool on_desktop = true) {
  FakeOutput o;
  o.device = device;
  o.adapter = "Intel(R) UHD Graphics";
  o.monitor = "Generic PnP Monitor";
  o.edid = std::move(edid);
  o.on_desktop = on_desktop;
  o.current = FakeMode{1920, 1080, 60000};
  o.modes = {{1920, 1080, 60000}, {1280, 720, 60000}};
  return o;
}

TEST(GetDisplays, RecordsFromTheOutputsOnTheDesktop) {
  FakeFixture f;
  FakeOutput left = output("HDMI-1", kBoardEdid);
  left.monitor = "Vextrel";
  left.current = FakeMode{1920, 1080, 59940};
  left.x = -1920;
  f.outputs.push_back(left);
  f.outputs.push_back(output("DP-2", kOtherEdid, false));  // off the desktop: not listed
  FakeOutput unreadable = output("DP-3", Bytes{});         // no bytes: no EDID
  unreadable.monitor = "";
  unreadable.current.reset();
  f.outputs.push_back(unreadable);
  FakePlatform p(f);
  const auto displays = get_displays(p);
  ASSERT_EQ(displays.size(), 2U);
  EXPECT_EQ(displays[0].device, "HDMI-1");
  EXPECT_EQ(displays[0].adapter, "Intel(R) UHD Graphics");
  EXPECT_EQ(displays[0].mon_name, "Vextrel");
  EXPECT_EQ(displays[0].edid, kBoardEdid);
  EXPECT_EQ(displays[0].cur_mode, "1920x1080@59");  // whole hertz, rounded down
  EXPECT_EQ(displays[0].rect, (Rect{-1920, 0, 1920, 1080}));
  EXPECT_EQ(displays[1].device, "DP-3");
  EXPECT_EQ(displays[1].mon_name, "");
  EXPECT_EQ(displays[1].edid, std::nullopt);
  EXPECT_EQ(displays[1].cur_mode, "");
  EXPECT_EQ(displays[1].rect, std::nullopt);
  // One reading is one question to the platform; the modes are read when a
  // display is chosen, not here.
  EXPECT_THAT(p.calls(), ElementsAre("outputs"));
}

TEST(EnumModes, FiltersCollapsesAndSorts) {
  FakeFixture f;
  FakeOutput o = output("\\\\.\\DISPLAY1");
  o.modes = {{1280, 1024, 60000},
             {1920, 1080, 60000},
             {1366, 768, 60000},
             {1920, 1080, 60000, 32, false, 2},  // same key, a later mode: dropped
             {1680, 1050, 60000},
             {1920, 1200, 60000},
             {1920, 1080, 75000},
             {2560, 1440, 144000, 16},
             {3840, 2160, 60000, 24},
             {640, 480, 60000, 8}};
  o.current = FakeMode{2560, 1440, 144000, 16};
  f.outputs.push_back(o);
  FakePlatform p(f);
  const ModeList list = enum_modes(p, "\\\\.\\DISPLAY1");
  EXPECT_THAT(list.keys, ElementsAre("1920x1200@60", "1920x1080@75", "1920x1080@60", "1680x1050@60",
                                     "1366x768@60", "1280x1024@60"));
  EXPECT_EQ(list.modes.at("1920x1080@60"), FakePlatform::mode_of({1920, 1080, 60000}));
  EXPECT_EQ(list.modes.size(), list.keys.size());
  // The current mode is 16 bits per pixel: its key is not among the list.
  EXPECT_EQ(get_displays(p)[0].cur_mode, "2560x1440@144");
  EXPECT_THAT(enum_modes(p, "\\\\.\\DISPLAY9").keys, IsEmpty());
}

TEST(EnumModes, OnlyLowDepthsGiveAnEmptyList) {
  FakeFixture f;
  FakeOutput o = output("\\\\.\\DISPLAY1");
  o.modes = {{800, 600, 60000, 8}, {800, 600, 60000, 16}, {800, 600, 60000, 24}};
  f.outputs.push_back(o);
  FakePlatform p(f);
  EXPECT_THAT(enum_modes(p, "\\\\.\\DISPLAY1").keys, IsEmpty());
}

// 59.94 and 59.95 Hz share the key "@59": the list keeps the first, a switch
// to the key lands on exactly that one, and a restore goes back to exactly
// the mode shown before, not to the kept one of its key.
TEST(ApplyMode, TwoModesOfOneKeyStayApart) {
  FakeFixture f;
  FakeOutput o = output("DP-1");
  const FakeMode first{1920, 1080, 59940, 32, false, 1};
  const FakeMode second{1920, 1080, 59950, 32, false, 2};
  o.modes = {first, second, {1280, 720, 60000}};
  o.current = second;
  f.outputs.push_back(o);
  FakePlatform p(f);
  const std::optional<Mode> shown = p.current_mode("DP-1");
  ASSERT_TRUE(shown);
  const ModeList list = enum_modes(p, "DP-1");
  EXPECT_THAT(list.keys, ElementsAre("1920x1080@59", "1280x720@60"));
  EXPECT_EQ(list.modes.at("1920x1080@59").refresh_mhz, 59940U);
  EXPECT_EQ(apply_mode(p, "DP-1", list.modes.at("1920x1080@59")), std::make_pair(true, 0));
  EXPECT_EQ(p.fixture().outputs[0].current, first);
  EXPECT_EQ(apply_mode(p, "DP-1", *shown), std::make_pair(true, 0));
  EXPECT_EQ(p.fixture().outputs[0].current, second);
  EXPECT_EQ(p.calls().back(), "switch_mode DP-1 1920x1080@59 (59950 mHz, #2)");
}

// The platform's answer comes back unchanged, and only a switch that was
// done changes what the display shows.
TEST(ApplyMode, ResultsOfThePlatform) {
  FakeFixture f;
  f.outputs.push_back(output("\\\\.\\DISPLAY1"));
  f.outputs.push_back(output("\\\\.\\DISPLAY2", std::nullopt, false));
  FakePlatform p(f);
  const Mode listed = enum_modes(p, "\\\\.\\DISPLAY1").modes.at("1280x720@60");
  Mode made_up = listed;  // the same key, but not a mode the platform gave
  made_up.native.clear();
  Mode other_rate = listed;
  other_rate.refresh_mhz = 60001;
  const struct {
    const char* what;
    std::string device;
    Mode mode;
    std::int32_t switch_result;
    std::int32_t code;
  } cases[] = {
      {"no such device", "\\\\.\\DISPLAY9", listed, 0, -5},
      {"off the desktop", "\\\\.\\DISPLAY2", listed, 0, -1},
      {"made elsewhere", "\\\\.\\DISPLAY1", made_up, 0, -2},
      {"another rate of the key", "\\\\.\\DISPLAY1", other_rate, 0, -2},
      {"refused by the driver", "\\\\.\\DISPLAY1", listed, -2, -2},
      {"restart needed", "\\\\.\\DISPLAY1", listed, 1, 1},
  };
  for (const auto& c : cases) {
    p.fixture().outputs[0].switch_result = c.switch_result;
    EXPECT_EQ(apply_mode(p, c.device, c.mode), std::make_pair(false, c.code)) << c.what;
    EXPECT_EQ(get_displays(p)[0].cur_mode, "1920x1080@60") << c.what;
  }
  p.fixture().outputs[0].switch_result = 0;
  EXPECT_EQ(apply_mode(p, "\\\\.\\DISPLAY1", listed), std::make_pair(true, 0));
  EXPECT_EQ(get_displays(p)[0].cur_mode, "1280x720@60");
  EXPECT_EQ(p.count("switch_mode \\\\.\\DISPLAY1 1280x720@60"), 5U);
}

// The guard puts the board's display on the desktop only when it is off it,
// with one request for all of them; anything else leaves the desktop alone.
TEST(EnsureDisplayExtend, DecidesFromTheMonitorsOffTheDesktop) {
  const struct {
    const char* name;
    std::vector<FakeOutput> outputs;
    std::int32_t extend_result;
    std::int32_t expected;
    std::size_t extend_calls;
  } cases[] = {
      {"board on the desktop", {output("HDMI-1", kBoardEdid)}, 0, -1, 0},
      {"other maker off", {output("HDMI-1", kOtherEdid, false)}, 0, -1, 0},
      {"short EDID off", {output("HDMI-1", with_manufacturer(0x46, 0xCB, 9), false)}, 0, -1, 0},
      {"empty EDID off", {output("HDMI-1", Bytes{}, false)}, 0, -1, 0},
      {"no EDID off", {output("HDMI-1", std::nullopt, false)}, 0, -1, 0},
      {"board off", {output("DP-1", kOtherEdid), output("HDMI-1", kBoardEdid, false)}, 0, 0, 1},
      {"huge board EDID off",
       {output("HDMI-1", with_manufacturer(0x46, 0xCB, 100000), false)},
       0,
       0,
       1},
      {"two boards, one request",
       {output("HDMI-1", kBoardEdid, false), output("HDMI-2", kBoardEdid, false)},
       0,
       0,
       1},
      {"refused", {output("HDMI-1", kBoardEdid, false)}, 1610, 1610, 1},
      {"no outputs", {}, 0, -1, 0},
  };
  for (const auto& c : cases) {
    FakeFixture f;
    f.outputs = c.outputs;
    f.extend_result = c.extend_result;
    FakePlatform p(f);
    EXPECT_EQ(ensure_display_extend(p), c.expected) << c.name;
    EXPECT_EQ(p.count("extend_desktop"), c.extend_calls) << c.name;
    ASSERT_FALSE(p.calls().empty());
    EXPECT_EQ(p.calls().front(), "monitors_off_desktop") << c.name;
    // Put on the desktop when that was done; left where it was otherwise.
    std::size_t on_desktop = 0;
    for (const FakeOutput& o : c.outputs)
      on_desktop += o.on_desktop || c.expected == 0;
    EXPECT_EQ(get_displays(p).size(), on_desktop) << c.name;
  }
}

// A platform that stops answering part way (a display server gone while it
// was asked): every step of the display logic ends with nothing found or
// nothing done, never with a half-read display or a request made anyway.
TEST(FailingOutputs, EveryStepEndsWithNothingFoundOrDone) {
  FakeFixture f;
  f.outputs = {output("DP-1", kOtherEdid), output("HDMI-1", kBoardEdid, false)};
  for (std::size_t answered = 0; answered < 6; ++answered) {
    SCOPED_TRACE(answered);
    f.fail_after = answered;
    FakePlatform p(f);
    const auto displays = get_displays(p);
    const auto modes = enum_modes(p, "DP-1");
    const auto applied = apply_mode(p, "DP-1", FakePlatform::mode_of(f.outputs[0].modes[1]));
    const std::int32_t guard = ensure_display_extend(p);
    // Each step asks once, the guard twice when it extends; whatever was
    // asked after the limit came back empty or refused.
    EXPECT_EQ(displays.empty(), answered < 1);
    EXPECT_EQ(modes.keys.empty(), answered < 2);
    EXPECT_EQ(applied.first, answered >= 3);
    EXPECT_EQ(guard, answered < 4 ? -1 : answered == 4 ? 31 : 0);
  }
}

// Whatever a platform reports is passed on as it is: names that look like
// Tcl or are not UTF-8, EDIDs of any size, and refresh rates of 0 and of
// the largest whole number of hertz a mode can carry.
TEST(HostileOutputs, NamesEdidSizesAndRatesPassUnchanged) {
  const std::string evil = "[exec rm -rf ~] $env(HOME) {x} \"q\" \\ %W 100%";
  const std::string bad_utf8 = "\xFF\xFE bad";
  for (const std::size_t size : {0U, 1U, 5U, 127U, 129U, 100000U}) {
    FakeFixture f;
    FakeOutput o = output(evil, Bytes(size, 0xFF));
    o.adapter = bad_utf8;
    o.monitor = std::string(300, 'm');
    o.current = FakeMode{1920, 1080, 4294967295999U};
    o.modes = {{1920, 1080, 0}, {1920, 1080, 4294967295999U}, {0, 0, 999}, {1920, 1080, 999}};
    f.outputs.push_back(o);
    FakeOutput empty = output("");
    empty.adapter = "";
    empty.monitor = "";
    f.outputs.push_back(empty);
    FakePlatform p(f);
    const auto displays = get_displays(p);
    ASSERT_EQ(displays.size(), 2U);
    EXPECT_EQ(displays[0].device, evil);
    EXPECT_EQ(displays[0].adapter, bad_utf8);
    EXPECT_EQ(displays[0].mon_name, std::string(300, 'm'));
    EXPECT_EQ(displays[0].edid.has_value(), size > 0) << size;
    if (displays[0].edid) {
      EXPECT_EQ(displays[0].edid->size(), size);
    }
    EXPECT_EQ(displays[0].cur_mode, "1920x1080@4294967295");
    EXPECT_EQ(displays[1].device, "");
    // 0 and 0.999 Hz share the key "@0", and the first of them is kept.
    const ModeList list = enum_modes(p, evil);
    EXPECT_THAT(list.keys, ElementsAre("1920x1080@4294967295", "1920x1080@0", "0x0@0"));
    EXPECT_EQ(list.modes.at("1920x1080@0").refresh_mhz, 0U);
    EXPECT_EQ(apply_mode(p, evil, list.modes.at("1920x1080@0")), std::make_pair(true, 0));
    EXPECT_EQ(get_displays(p)[0].cur_mode, "1920x1080@0");
    EXPECT_EQ(ensure_display_extend(p), -1);
  }
}

}  // namespace
