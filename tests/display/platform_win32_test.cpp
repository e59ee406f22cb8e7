// Windows' display logic (Win32Desktop) over recorded user32 and registry
// calls: the displays from adapters, monitors, current settings and the
// registry's EDIDs, the registry walk for virtual displays, the topology
// guard's scan and SetDisplayConfig call, the driver's mode records and the
// record a switch hands over. Built natively and as a Windows program run
// under Wine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/display/win32_calls_fake.h"
#include "tests/edid/edid_builder.h"
#include "vextrel/display/display_win.h"
#include "vextrel/display/platform_win32_desktop.h"

namespace {

using namespace display;
using testing::ElementsAre;
using testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

// Ends in a backslash so that tests can append the rest of a key. The monitor id
// "MONITOR\\QVK1234\\x" belongs to this path plus "QVK1234\\x\\Device Parameters", where the EDID
// value sits.
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\";

using edid_test::with_manufacturer;
// An EDID packs its maker as three 5-bit letters in a big-endian word, with A as 1. 0x46CB splits
// into 17, 22 and 11, which are Q, V and K; 0x10AC splits into 4, 5 and 12.
const Bytes kBoardEdid = with_manufacturer(0x46, 0xCB);  // QVK
const Bytes kOtherEdid = with_manufacturer(0x10, 0xAC);  // DEL

// Stands for a "Device Parameters" key, so callers must file it under that full path and not under
// the instance key itself.
Win32Key instance_with(Bytes edid) {
  Win32Key k;
  k.values["EDID"] = FakeWin32Calls::binary(std::move(edid));
  return k;
}

// Active unless flags are passed; 0 makes an inactive monitor. The device name is the same for
// every monitor built here, even under another adapter, so tests tell monitors apart by id and
// description.
Win32Monitor monitor(const std::string& id, std::uint32_t flags = DISPLAY_DEVICE_ACTIVE,
                     const std::string& description = "Generic PnP Monitor") {
  return Win32Monitor{"\\\\.\\DISPLAY1\\Monitor0", description, flags, id};
}

// Passing std::nullopt as the current mode models an adapter whose settings can't be read. State
// flags keep the default of Win32Adapter; a test that needs a detached adapter sets them to 0
// afterwards.
Win32Adapter adapter(const std::string& name, std::vector<Win32Monitor> monitors,
                     std::optional<Win32Mode> current = Win32Mode{1920, 1080, 60}) {
  Win32Adapter a;
  a.name = name;
  a.description = "Intel(R) UHD Graphics";
  a.monitors = std::move(monitors);
  a.current = current;
  return a;
}

TEST(GetDisplays, RecordsFromAdaptersMonitorsSettingsAndRegistry) {
  Win32Fixture f;
  f.adapters.push_back(
      adapter("\\\\.\\DISPLAY1",
              {monitor("MONITOR\\QVK1234\\5&1a2b&0&UID4352", DISPLAY_DEVICE_ACTIVE, "Vextrel")},
              Win32Mode{1920, 1080, 60, 32, -1920, 0}));
  f.registry[kEnum + "QVK1234\\5&1a2b&0&UID4352\\Device Parameters"] = instance_with(kBoardEdid);
  FakeWin32Calls calls(f);
  Win32Desktop desktop(calls);
  const auto displays = get_displays(desktop);
  ASSERT_EQ(displays.size(), 1U);
  const DisplayRecord& d = displays[0];
  EXPECT_EQ(d.device, "\\\\.\\DISPLAY1");
  EXPECT_EQ(d.adapter, "Intel(R) UHD Graphics");
  EXPECT_EQ(d.mon_name, "Vextrel");
  EXPECT_EQ(d.edid, kBoardEdid);
  EXPECT_EQ(d.cur_mode, "1920x1080@60");
  // The rectangle is position plus size, not two corners: a 1920 wide display placed left of the
  // origin starts at x = -1920 and still reports 1920 as its third value, where a right edge would
  // be 0.
  EXPECT_EQ(d.rect, (Rect{-1920, 0, 1920, 1080}));
  // Zero means that the keys opened during the lookup were closed again. The registry tests below
  // repeat this check, since a leaked handle would not show in the returned values.
  EXPECT_EQ(calls.open_keys(), 0U);
  // 4294967295 is 0xFFFFFFFF, the ENUM_CURRENT_SETTINGS index, so the mode comes from the current
  // settings and not from the driver's numbered list. The count also pins that they are queried
  // once per display.
  EXPECT_EQ(calls.count("EnumDisplaySettingsW \\\\.\\DISPLAY1 4294967295"), 1U);
}

// A detached adapter yields no record, while an attached one keeps its record even when parts are
// missing: unreadable settings give an empty mode and no rectangle, and no active monitor gives an
// empty name and no EDID.
TEST(GetDisplays, DetachedAdaptersMissingMonitorsAndUnreadableSettings) {
  Win32Fixture f;
  Win32Adapter off = adapter("\\\\.\\DISPLAY1", {monitor("MONITOR\\A\\B")});
  off.state_flags = 0;
  f.adapters.push_back(off);
  // Two monitors, only the second active: its name is used.
  f.adapters.push_back(adapter("\\\\.\\DISPLAY2",
                               {monitor("MONITOR\\DEL0001\\x", 0, "First"),
                                monitor("MONITOR\\DEL0002\\y", DISPLAY_DEVICE_ACTIVE, "Second")},
                               std::nullopt));
  f.adapters.push_back(adapter("\\\\.\\DISPLAY3", {monitor("MONITOR\\A\\B", 0)}));
  f.registry[kEnum + "DEL0002\\y\\Device Parameters"] = instance_with(kOtherEdid);
  FakeWin32Calls calls(f);
  Win32Desktop desktop(calls);
  const auto displays = get_displays(desktop);
  ASSERT_EQ(displays.size(), 2U);
  EXPECT_EQ(displays[0].device, "\\\\.\\DISPLAY2");
  EXPECT_EQ(displays[0].mon_name, "Second");
  EXPECT_EQ(displays[0].edid, kOtherEdid);
  EXPECT_EQ(displays[0].cur_mode, "");
  EXPECT_EQ(displays[0].rect, std::nullopt);
  EXPECT_EQ(displays[1].mon_name, "");
  EXPECT_EQ(displays[1].edid, std::nullopt);
  EXPECT_EQ(displays[1].cur_mode, "1920x1080@60");
}

TEST(ReadEdidFromRegistry, ExactKeyThenWalk) {
  Win32Fixture f;
  const std::string guid = "{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001";
  // The walk follows this order. The first three instances offer nothing usable: one lacks the
  // parameters key, one holds an empty value and one holds a value of registry type 1 (a string)
  // instead of binary.
  f.registry[kEnum + "QVK1234"].subkeys = {"no-params", "empty", "other-type", "first", "second"};
  f.registry[kEnum + "QVK1234\\empty\\Device Parameters"] = instance_with({});
  f.registry[kEnum + "QVK1234\\other-type\\Device Parameters"].values["EDID"] = {1, {0x00, 0xFF}};
  f.registry[kEnum + "QVK1234\\first\\Device Parameters"] = instance_with(kBoardEdid);
  f.registry[kEnum + "QVK1234\\second\\Device Parameters"] = instance_with(kOtherEdid);
  FakeWin32Calls calls(f);
  // The GUID instance names no key: the first instance with an EDID wins.
  EXPECT_EQ(read_edid_from_registry(calls, "MONITOR\\QVK1234\\" + guid), kBoardEdid);
  EXPECT_EQ(calls.open_keys(), 0U);
  // Four enumerations reach "first", the fourth subkey, and the walk stops there. A fifth would
  // mean that it read on to "second" after it already had an EDID.
  EXPECT_EQ(calls.count("RegEnumKeyExW"), 4U);
  // Everything after the second backslash of the id is the instance, including the backslash
  // inside the GUID form, and that exact path is tried once.
  EXPECT_EQ(calls.count("RegOpenKeyExW " + kEnum + "QVK1234\\" + guid + "\\Device Parameters"), 1U);
  // The exact key wins when it holds an EDID.
  EXPECT_EQ(read_edid_from_registry(calls, "MONITOR\\QVK1234\\second"), kOtherEdid);
  // An empty value at the exact key does not end the search.
  EXPECT_EQ(read_edid_from_registry(calls, "MONITOR\\QVK1234\\empty"), kBoardEdid);
  EXPECT_EQ(calls.open_keys(), 0U);
}

TEST(ReadEdidFromRegistry, IdsThatNameNothing) {
  Win32Fixture f;
  f.registry[kEnum + "QVK1234\\a\\b\\c\\Device Parameters"] = instance_with(kBoardEdid);
  FakeWin32Calls calls(f);
  // Instance parts may hold backslashes of their own.
  EXPECT_EQ(read_edid_from_registry(calls, "MONITOR\\QVK1234\\a\\b\\c"), kBoardEdid);
  // Taken after the successful lookup above, so that the comparison below sees just the calls made
  // for the malformed ids.
  const std::size_t before = calls.calls().size();
  // These lack one of the three parts or don't begin with "MONITOR" in capitals, so they are
  // turned away before a key is opened.
  for (const char* id :
       {"", "MONITOR", "MONITOR\\QVK1234", "monitor\\QVK1234\\a\\b\\c", "DISPLAY\\QVK1234\\a"}) {
    EXPECT_EQ(read_edid_from_registry(calls, id), std::nullopt) << id;
  }
  EXPECT_EQ(calls.calls().size(), before) << "no registry access for these";
  // These have enough backslashes to pass as three parts, but a part is empty or names no key.
  // Registry calls are allowed here; what counts is an empty result with no key left open.
  for (const char* id :
       {"MONITOR\\\\", "MONITOR\\\\\\", "MONITOR\\QVK1234\\", "MONITOR\\\\x", "MONITOR\\NOPE\\x"}) {
    EXPECT_EQ(read_edid_from_registry(calls, id), std::nullopt) << id;
  }
  EXPECT_EQ(calls.open_keys(), 0U);
}

// A key that can't be opened is skipped like one that holds nothing, so the walk goes on from
// "denied" to "good". When the parent key itself is denied there is nothing to walk and the result
// is empty.
TEST(ReadEdidFromRegistry, DeniedAndFailingKeysCountAsNothingFound) {
  Win32Fixture f;
  f.registry[kEnum + "QVK1234"].subkeys = {"denied", "good"};
  f.registry[kEnum + "QVK1234\\denied\\Device Parameters"] = instance_with(kOtherEdid);
  f.registry[kEnum + "QVK1234\\denied\\Device Parameters"].deny_open = true;
  f.registry[kEnum + "QVK1234\\good\\Device Parameters"] = instance_with(kBoardEdid);
  FakeWin32Calls calls(f);
  EXPECT_EQ(read_edid_from_registry(calls, "MONITOR\\QVK1234\\{guid}\\0000"), kBoardEdid);
  f.registry[kEnum + "QVK1234"].deny_open = true;
  FakeWin32Calls denied_calls(f);
  EXPECT_EQ(read_edid_from_registry(denied_calls, "MONITOR\\QVK1234\\{guid}\\0000"), std::nullopt);
}

// The reader neither checks nor trims the value: sizes just beside the 128 bytes of an EDID block,
// and one far above it, come back whole. Code that uses the bytes must therefore check the length
// itself.
TEST(ReadEdidFromRegistry, HostileValueSizesComeBackUnchanged) {
  for (const std::size_t size : {5U, 127U, 129U, 100000U}) {
    Win32Fixture f;
    f.registry[kEnum + "X\\y\\Device Parameters"] = instance_with(Bytes(size, 0xAB));
    FakeWin32Calls calls(f);
    const auto edid = read_edid_from_registry(calls, "MONITOR\\X\\y");
    ASSERT_TRUE(edid);
    EXPECT_EQ(edid->size(), size);
  }
}

// One row of the guard's table. An expected value of -1 means that the guard found no reason to
// act and made no call; any other value is what SetDisplayConfig returned.
struct GuardCase {
  const char* name;
  std::vector<Win32Adapter> adapters;
  std::map<std::string, Bytes> edids;  // instance -> EDID
  std::int32_t expected;
  std::size_t set_display_config_calls;
};

TEST(EnsureDisplayExtend, Cases) {
  const Win32Monitor board_off = monitor("MONITOR\\QVK1234\\board", 0);
  const Win32Monitor board_on = monitor("MONITOR\\QVK1234\\board");
  const Win32Monitor other_off = monitor("MONITOR\\DEL0001\\other", 0);
  const Win32Monitor short_off = monitor("MONITOR\\QVK0001\\short", 0);
  const Win32Monitor board2_off = monitor("MONITOR\\QVK1234\\board2", 0);
  Win32Adapter detached = adapter("\\\\.\\DISPLAY2", {board_off});
  detached.state_flags = 0;
  // Keys are monitor ids without their "MONITOR\\" prefix, so the loop below can append them to
  // kEnum. All rows share this map and differ just in their adapters.
  const std::map<std::string, Bytes> edids = {{"QVK1234\\board", kBoardEdid},
                                              {"QVK1234\\board2", kBoardEdid},
                                              {"DEL0001\\other", kOtherEdid},
                                              {"QVK0001\\short", with_manufacturer(0x46, 0xCB, 9)}};
  // The guard acts on an inactive monitor whose EDID carries the board's maker. Unlike
  // get_displays it also looks at detached adapters, and a board active elsewhere doesn't hold it
  // back. Two inactive boards still lead to one call, because the call changes the whole topology.
  const GuardCase cases[] = {
      {"board active", {adapter("\\\\.\\DISPLAY1", {board_on})}, edids, -1, 0},
      {"other maker inactive", {adapter("\\\\.\\DISPLAY1", {other_off})}, edids, -1, 0},
      {"short EDID", {adapter("\\\\.\\DISPLAY1", {short_off})}, edids, -1, 0},
      {"board inactive", {adapter("\\\\.\\DISPLAY1", {other_off, board_off})}, edids, 0, 1},
      {"two boards, one call",
       {adapter("\\\\.\\DISPLAY1", {board_off}), adapter("\\\\.\\DISPLAY2", {board2_off})},
       edids,
       0,
       1},
      {"adapter not attached", {adapter("\\\\.\\DISPLAY1", {board_on}), detached}, edids, 0, 1},
      {"no adapters", {}, edids, -1, 0},
  };
  for (const GuardCase& c : cases) {
    Win32Fixture f;
    f.adapters = c.adapters;
    for (const auto& [instance, edid] : c.edids) {
      f.registry[kEnum + instance + "\\Device Parameters"] = instance_with(edid);
    }
    FakeWin32Calls calls(f);
    Win32Desktop desktop(calls);
    EXPECT_EQ(ensure_display_extend(desktop), c.expected) << c.name;
    // 132 is 0x84, SDC_APPLY (0x80) with SDC_TOPOLOGY_EXTEND (0x04). The next check counts calls
    // with any flags, so the two together rule out a call with other flags.
    EXPECT_EQ(calls.count("SetDisplayConfig 132"), c.set_display_config_calls) << c.name;
    EXPECT_EQ(calls.count("SetDisplayConfig"), c.set_display_config_calls) << c.name;
    EXPECT_EQ(calls.open_keys(), 0U);
  }
}

// A Windows error code such as 1610 must reach the caller as it is, neither folded into -1, which
// means that no call was made, nor into 0 for success.
TEST(EnsureDisplayExtend, PlatformResultIsReturnedUnchanged) {
  Win32Fixture f;
  f.adapters.push_back(adapter("\\\\.\\DISPLAY1", {monitor("MONITOR\\QVK1234\\b", 0)}));
  f.registry[kEnum + "QVK1234\\b\\Device Parameters"] = instance_with(kBoardEdid);
  f.set_display_config_result = 1610;
  FakeWin32Calls calls(f);
  Win32Desktop desktop(calls);
  EXPECT_EQ(ensure_display_extend(desktop), 1610);
}

// A first run without failures counts the platform calls, then the same three operations run again
// with the failure point moved through that count. The fixture takes in both registry paths: "b"
// has its own key, while "a" and the GUID instance have to walk.
TEST(FailingPlatform, EveryStepCanFail) {
  Win32Fixture f;
  f.adapters.push_back(adapter(
      "\\\\.\\DISPLAY1", {monitor("MONITOR\\QVK1234\\b", 0), monitor("MONITOR\\QVK1234\\a")}));
  f.adapters.push_back(adapter("\\\\.\\DISPLAY2", {monitor("MONITOR\\QVK1234\\{g}\\0000")}));
  f.registry[kEnum + "QVK1234"].subkeys = {"a", "b"};
  f.registry[kEnum + "QVK1234\\b\\Device Parameters"] = instance_with(kBoardEdid);
  f.adapters[0].modes = {{800, 600, 60}, {1024, 768, 60}};
  FakeWin32Calls full_calls(f);
  Win32Desktop full(full_calls);
  (void)get_displays(full);
  (void)ensure_display_extend(full);
  (void)enum_modes(full, "\\\\.\\DISPLAY1");
  const std::size_t total = full_calls.calls().size();
  // The upper bound is included, so the sweep goes from failure at the very start to a failure
  // point past the last call of the full run.
  for (std::size_t k = 0; k <= total; ++k) {
    f.fail_after = k;
    FakeWin32Calls calls(f);
    Win32Desktop desktop(calls);
    const auto displays = get_displays(desktop);
    EXPECT_LE(displays.size(), 2U);
    const std::int32_t guard = ensure_display_extend(desktop);
    // -1 covers a scan cut short before it found the inactive board, 0 a successful switch, and 31
    // (ERROR_GEN_FAILURE) a SetDisplayConfig call that failed.
    EXPECT_TRUE(guard == -1 || guard == 31 || guard == 0) << guard;
    (void)enum_modes(desktop, "\\\\.\\DISPLAY1");
    // Early returns after a failed read or enumeration must still close what was opened before
    // them; k in the message names the failing step.
    EXPECT_EQ(calls.open_keys(), 0U) << k;
  }
}

TEST(EnumModes, TheFirstDriverRecordOfAKeyIsTheOneKept) {
  Win32Fixture f;
  Win32Adapter a = adapter("\\\\.\\DISPLAY1", {});
  // Ten records give six keys: the 16, 24 and 8 bit ones are left out and the repeated
  // 1920x1080@60 is dropped. The last field of that repeat, 2, is its fixed output value, which is
  // how the checks below tell it from the first.
  a.modes = {
      {1280, 1024, 60},     {1920, 1080, 60},
      {1366, 768, 60},      {1920, 1080, 60, 32, 0, 0, 2},  // same key, a later record: dropped
      {1680, 1050, 60},     {1920, 1200, 60},
      {1920, 1080, 75},     {2560, 1440, 144, 16},
      {3840, 2160, 60, 24}, {640, 480, 60, 8}};
  a.current = Win32Mode{2560, 1440, 144, 16};
  f.adapters.push_back(a);
  FakeWin32Calls calls(f);
  Win32Desktop desktop(calls);
  const ModeList list = enum_modes(desktop, "\\\\.\\DISPLAY1");
  // Sorted downwards by width, then height, then rate. Width outranks area: 1366x768 comes before
  // 1280x1024 although it has fewer pixels.
  EXPECT_THAT(list.keys, ElementsAre("1920x1200@60", "1920x1080@75", "1920x1080@60", "1680x1050@60",
                                     "1366x768@60", "1280x1024@60"));
  EXPECT_EQ(devmode_of(list.modes.at("1920x1080@60")).dmDisplayFixedOutput, 0U);
  EXPECT_EQ(list.modes.size(), list.keys.size());
  // The current mode is 16 bits per pixel: its key is not among the list.
  EXPECT_EQ(get_displays(desktop)[0].cur_mode, "2560x1440@144");
  EXPECT_THAT(enum_modes(desktop, "\\\\.\\DISPLAY9").keys, IsEmpty());
  // 应用 on the key hands the driver that first record, as listed, with
  // depth, size and rate asked for: a driver that lists 59.94 Hz as 60
  // beside 60 Hz gets back the one the list kept.
  EXPECT_EQ(apply_mode(desktop, "\\\\.\\DISPLAY1", list.modes.at("1920x1080@60")),
            std::make_pair(true, 0));
  ASSERT_TRUE(calls.last_change());
  EXPECT_EQ(calls.last_change()->dmDisplayFixedOutput, 0U);
  EXPECT_EQ(calls.last_change()->dmFields, 0x5C0000U);
}

TEST(ApplyMode, FieldsAndResults) {
  Win32Fixture f;
  f.adapters.push_back(adapter("\\\\.\\DISPLAY1", {}));
  // DISP_CHANGE_RESTART is 1, not a negative error, yet apply_mode reports false for it: just 0
  // counts as success, and the raw code is handed back beside the flag.
  f.adapters[0].change_result = DISP_CHANGE_RESTART;
  FakeWin32Calls calls(f);
  Win32Desktop desktop(calls);
  DEVMODEW saved = new_devmode();
  saved.dmPelsWidth = 1280;
  saved.dmPelsHeight = 720;
  saved.dmDisplayFrequency = 60;
  saved.dmBitsPerPel = 32;
  saved.dmPositionX = -5;
  saved.dmFields = 0xFFFFFFFF;  // whatever the saved record held
  EXPECT_EQ(apply_mode(desktop, "\\\\.\\DISPLAY1", mode_of(saved)), std::make_pair(false, 1));
  ASSERT_TRUE(calls.last_change());
  // The saved field mask is replaced, not merged. 0x5C0000 is depth 0x40000, width 0x80000, height
  // 0x100000 and rate 0x400000.
  EXPECT_EQ(calls.last_change()->dmFields, 0x5C0000U);
  // The position stays in the record, but its bit, 0x20, is not in the mask, so the driver isn't
  // asked to move the display.
  EXPECT_EQ(calls.last_change()->dmPositionX, -5);
  EXPECT_EQ(calls.count("ChangeDisplaySettingsExW \\\\.\\DISPLAY1 1280x720@60 0x0"), 1U);
  f.adapters[0].change_result = 0;
  FakeWin32Calls ok_calls(f);
  Win32Desktop ok(ok_calls);
  EXPECT_EQ(apply_mode(ok, "\\\\.\\DISPLAY1", mode_of(saved)), std::make_pair(true, 0));
}

TEST(Records, SizesAndTextFields) {
  // Windows checks these size members to tell which structure it was given, so they must match the
  // wide layouts exactly: 840 is two 4-byte numbers, 32 UTF-16 units and three times 128 units.
  EXPECT_EQ(new_display_device().cb, 840U);
  EXPECT_EQ(new_devmode().dmSize, 220U);
  DISPLAY_DEVICEW d = new_display_device();
  set_field(d.DeviceString, "通用即插即用监视器");
  EXPECT_EQ(field_text(d.DeviceString), "通用即插即用监视器");
  set_field(d.DeviceName, std::string(40, 'x'));  // cut to 31 units and terminated
  EXPECT_EQ(field_text(d.DeviceName), std::string(31, 'x'));
  // The four bytes are one character outside the basic plane, which takes a surrogate pair in
  // UTF-16; the round trip must join the pair again.
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("a\xF0\x9F\x98\x80z")), "a\xF0\x9F\x98\x80z");
  // A byte that can't start a character and a lead byte without its continuation each become one
  // U+FFFD, three bytes in UTF-8.
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("\xFF\xC3")), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // A high surrogate without its partner is replaced, and the letter after it survives. The
  // expected text is split in two because "a" is a hex digit and would otherwise be read as part
  // of the \xBD escape.
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD800, u'a'}),
            "\xEF\xBF\xBD"
            "a");
}

}  // namespace
