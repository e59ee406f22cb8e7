// The pattern card: named patterns, colour steps, the test area saved at
// once, and projecting slot images, pressed as a user presses them.
#include <fmt/format.h>
#include <sys/stat.h>

#include "support/text/text.h"
#include "support/tk/rgb_image.h"
#include "tests/app_gui/dashboard_fixture.h"

namespace dashboard_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Drives the dashboard through its Tk widgets, found by the end of their path, and checks what
// follows in the widgets, the settings, the drawn scenes and the files on disk. A test that needs
// a slots file writes it into the run directory before open(), because the card takes its names
// and area from there at start. Message boxes are collected in boxes_ as "title | text", so a test
// can check both what was said and that nothing else was. Projected patterns are checked through
// their scene, in coordinates relative to the window. The dialog tests further down build on the
// same helpers and add scripted answers for the file chooser.
class PatternCardTest : public DashboardTest {
 protected:
  // The one widget whose path ends with `tail`.
  std::string path_ending(const std::string& tail) {
    // Returns the first match, so the tail must be long enough to fit one widget only.
    for (const std::string& w : widgets())
      if (w.ends_with(tail)) return w;
    // ASSERT cannot be used in a function that returns a value, so this records the failure and
    // the test runs on with an empty path.
    ADD_FAILURE() << "no widget " << tail;
    return "";
  }
  // Gives an empty string both for no window and for several, so a non-empty result proves that
  // exactly one is open.
  std::string only_window() {
    const auto& open = app_->pattern_windows().open_windows();
    return open.size() == 1 ? open[0] : std::string();
  }
  // Must run before open() to have an effect on the loaded slots. Binary mode keeps the bytes as
  // given, with no newline translation.
  void write_slots(const std::string& json) {
    std::ofstream(run_dir_ / "pattern_slots.json", std::ios::binary) << json;
  }
};

TEST_F(PatternCardTest, RowsShowTheLoadedSlotsAndArea) {
  write_slots(R"({"area": "800x600", "slots": [{"name": "棋盘 [exec ls] {x}", "file": null}]})");
  open(two_displays());
  for (const char* label : {"纯红", "纯绿", "纯蓝", "黑白棋盘格", "网格线", "测试卡区域:"})
    EXPECT_FALSE(find(label).empty()) << label;
  EXPECT_EQ(app_->kit().segment(path_ending(".area_group.area")), "800x600");
  EXPECT_EQ(app_->settings().area(), "800x600");
  ASSERT_EQ(app_->pattern_card().slot_buttons().size(), 10U);
  // Longer than its button: its start, as it is (nothing in it is read as
  // Tcl), and the whole name in the slot's dialog.
  EXPECT_THAT(call({app_->pattern_card().slot_buttons()[0], "cget", "-text"}),
              testing::AllOf(testing::StartsWith("棋盘 ["), testing::EndsWith("…")));
  const std::string dialog = app_->pattern_card().configure_slot(0);
  EXPECT_EQ(call({dialog + ".body.name", "get"}), "棋盘 [exec ls] {x}");
  press("取消", dialog);
  EXPECT_EQ(call({app_->pattern_card().slot_buttons()[9], "cget", "-text"}), "自定义10");
  // Colour steps: white text, black only on bright green.
  const auto text_colour = [&](const std::string& button) {
    return call({"ttk::style", "lookup", call({button, "cget", "-style"}), "-foreground"});
  };
  EXPECT_EQ(text_colour(path_ending(".c00FF00")), "#000000");
  EXPECT_EQ(text_colour(path_ending(".cAA0000")), "#FFFFFF");
  EXPECT_EQ(call({path_ending(".c0000AA"), "cget", "-text"}), "AA");
}

TEST_F(PatternCardTest, LongNamesAreShortenedOnTheirButtonsAndTheColumnKeepsItsWidth) {
  // At the window's minimum size: the left column's width, the width of its
  // content (wider than the column when something in it is too wide for
  // it) and the first slot button's.
  const auto widths = [&] {
    const auto min = interp_->list_items(call({"wm", "minsize", "."}));
    call({"wm", "geometry", ".", fmt::format("{}x{}", min.at(0), min.at(1))});
    EXPECT_TRUE(serve_until([&] { return call({"winfo", "width", "."}) == min.at(0); }));
    call({"update"});
    serve_for_ms(150);
    call({"update"});
    return std::vector<std::string>{
        call({"winfo", "width", ".body.left"}), call({"winfo", "width", ".body.left.holder"}),
        call({"winfo", "reqwidth", app_->pattern_card().slot_buttons()[0]})};
  };
  open(two_displays());
  const std::vector<std::string> with_default_names = widths();

  const std::string ascii = long_ascii_name();
  const std::string chinese = long_chinese_name();
  ASSERT_EQ(support::code_points(chinese), 300U);
  write_slots(fmt::format(R"({{"slots": [{{"name": "{}"}}, {{"name": "{}"}}]}})", ascii, chinese));
  open(two_displays());
  EXPECT_EQ(widths(), with_default_names);
  EXPECT_NE(call({"winfo", "manager", ".body.left.hbar"}), "place")
      << "the column scrolls sideways";
  for (const auto& [index, name] : {std::pair{0, ascii}, std::pair{1, chinese}}) {
    const std::string button = app_->pattern_card().slot_buttons()[index];
    const std::string shown = call({button, "cget", "-text"});
    ASSERT_TRUE(shown.ends_with("…")) << shown;
    const std::string start = shown.substr(0, shown.size() - std::string("…").size());
    EXPECT_TRUE(name.starts_with(start)) << shown;
    // As much as the default names hold ("自定义10"), at least.
    EXPECT_GE(support::code_points(start), 3U) << shown;
    EXPECT_EQ(call({"winfo", "reqwidth", button}), with_default_names[2]) << shown;
    // The whole name stays, in memory and in the slot's dialog.
    EXPECT_EQ(app_->settings().slot(index).name, name);
    const std::string dialog = app_->pattern_card().configure_slot(index);
    EXPECT_EQ(call({dialog + ".body.name", "get"}), name);
    press("取消", dialog);
  }
}

TEST_F(PatternCardTest, ASlotFileBrokenByHandIsKeptAndTheUserIsToldAtStart) {
  // The comma before the closing bracket is the error. The parser stops at that bracket, the 44th
  // character when each Chinese character counts as one; counted in UTF-8 bytes it would be the
  // 48th.
  const std::string broken = "{\"slots\": [{\"name\": \"棋盘\", \"file\": \"a.png\"},]}";
  write_slots(broken);
  open(two_displays());
  // Waits in the event loop, since the message need not be there yet when open() returns.
  ASSERT_TRUE(serve_until([&] { return !boxes_.empty(); }));
  const fs::path file = run_dir_ / "pattern_slots.json";
  EXPECT_THAT(boxes_,
              ElementsAre("配置文件无法读取 | " + file.string() +
                          "\n无法读取: 第 1 行第 44 列不是有效的 JSON。\n\n原文件已备份为 " +
                          file.string() + ".bak, 本次使用默认的栏位和串口设置。"));
  // Read in binary so that the backup is compared byte for byte with what the user had.
  std::ifstream kept(run_dir_ / "pattern_slots.json.bak", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), broken);
  EXPECT_EQ(call({app_->pattern_card().slot_buttons()[0], "cget", "-text"}), "自定义1");
}

TEST_F(PatternCardTest, PatternsAndColoursGoToTheSelectedDisplayInTheChosenArea) {
  open(two_displays());
  press("黑白棋盘格");
  const std::string w = only_window();
  ASSERT_FALSE(w.empty());
  // A window's geometry is dependable only once it is mapped, so the check below waits for that.
  ASSERT_TRUE(serve_until([&] { return call({"winfo", "viewable", w}) == "1"; }));
  EXPECT_EQ(call({"wm", "geometry", w}), "1440x900+-1440+0");
  // The default area: 640x360 centred, so the first white cell is at (400, 270).
  const tk::Scene checker = app_->pattern_windows().scene(w);
  // Pixel 399 is just outside the area and stays black, 400 starts the white cell, and 440 is
  // already in the black cell beside it.
  EXPECT_EQ(tk::scene_pixel(checker, 399, 270), (tk::Rgb{0, 0, 0}));
  EXPECT_EQ(tk::scene_pixel(checker, 400, 270), (tk::Rgb{255, 255, 255}));
  EXPECT_EQ(tk::scene_pixel(checker, 440, 270), (tk::Rgb{0, 0, 0}));

  call({path_ending(".area_group.area") + ".s2", "invoke"});  // "full"
  call({path_ending(".cAA0000"), "invoke"});
  const std::string solid = only_window();
  ASSERT_FALSE(solid.empty());
  // A new projection gets a new window and the old one is destroyed, so a path kept from before
  // must not be used again.
  EXPECT_NE(solid, w);
  EXPECT_FALSE(interp_->exists(w));
  // The full area starts at 0,0 although the display lies at -1440, because fills are relative to
  // the window.
  EXPECT_EQ(app_->pattern_windows().scene(solid).fills,
            (std::vector<tk::Fill>{{{0, 0, 1440, 900}, {0xAA, 0, 0}}}));
}

TEST_F(PatternCardTest, AreaIsSavedAtOnce) {
  open(two_displays());
  call({path_ending(".area_group.area") + ".s1", "invoke"});  // "800x600"
  EXPECT_EQ(app_->settings().area(), "800x600");
  // Reads the file back from disk, since the settings object alone would not show that anything
  // was written.
  EXPECT_EQ(config::load_slots(run_dir_ / "pattern_slots.json").second, "800x600");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(PatternCardTest, AreaThatCannotBeSavedIsReportedAndStillUsed) {
  fs::create_directories(run_dir_ / "pattern_slots.json");  // a folder where the file goes
  open(two_displays());
  call({path_ending(".area_group.area") + ".s2", "invoke"});
  // Told at start that the file cannot be read, then that the area cannot
  // be saved.
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_THAT(boxes_[0], testing::StartsWith("配置文件无法读取 | "));
  EXPECT_THAT(boxes_[1], testing::StartsWith("保存配置失败 | "));
  EXPECT_EQ(app_->settings().area(), "full");
}

// An unlisted size leaves all three segments unselected but is still projected. On the 1440x900
// display, 320x200 is centred at (1440-320)/2 = 560 and (900-200)/2 = 350.
TEST_F(PatternCardTest, AnAreaFromTheFileThatIsNoOptionIsStillUsed) {
  write_slots(R"({"area": "320x200"})");
  open(two_displays());
  const std::string area = path_ending(".area_group.area");
  for (const char* segment : {".s0", ".s1", ".s2"})
    EXPECT_EQ(call({area + segment, "instate", "selected"}), "0");
  press("纯红");
  EXPECT_EQ(app_->pattern_windows().scene(only_window()).fills,
            (std::vector<tk::Fill>{{{560, 350, 320, 200}, {255, 0, 0}}}));
}

// A slot with no file and a slot whose file is gone get different messages, and neither opens a
// window. Names in the slots file are relative to the run directory, as the full path in the
// second message shows.
TEST_F(PatternCardTest, SlotImagesAndTheirTwoChecks) {
  // A 4x4 PNG written by Tk into the run directory for slot 2.
  interp_->call({"image", "create", "photo", "::dot", "-width", "4", "-height", "4"});
  interp_->call({"::dot", "put", "#FF0000", "-to", "0", "0", "4", "4"});
  interp_->call({"::dot", "write", (run_dir_ / "dot.png").string(), "-format", "png"});
  write_slots(R"({"slots": [{"name": "空", "file": null}, {"name": "点", "file": "dot.png"},
                            {"name": "丢", "file": "gone.png"}]})");
  open(two_displays());
  call({app_->pattern_card().slot_buttons()[0], "invoke"});
  call({app_->pattern_card().slot_buttons()[2], "invoke"});
  EXPECT_THAT(boxes_, ElementsAre("未配置图片 | 请先点击齿轮按钮为\"空\"配置图片。",
                                  "图片不存在 | " + (run_dir_ / "gone.png").string()));
  EXPECT_TRUE(app_->pattern_windows().open_windows().empty());
  call({app_->pattern_card().slot_buttons()[1], "invoke"});
  const std::string w = only_window();
  ASSERT_FALSE(w.empty());
  const tk::Scene shown = app_->pattern_windows().scene(w);
  // ASSERT, because the picture is dereferenced next.
  ASSERT_TRUE(shown.picture);
  EXPECT_EQ(shown.picture->width, 4);
  // The 4x4 dot's red, as the screen takes it (blue, green, red, unused).
  EXPECT_EQ(shown.picture->bgrx[0], 0);
  EXPECT_EQ(shown.picture->bgrx[2], 0xFF);
}

TEST_F(PatternCardTest, ASlotImageThatCannotBeShownOpensNoWindowAndSaysWhy) {
  // Cut off after its signature, as a copy that did not finish leaves it.
  std::ofstream(run_dir_ / "cut.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
  write_slots(R"({"slots": [{"name": "断", "file": "cut.png"}]})");
  open(two_displays());
  press("纯红");
  ASSERT_EQ(app_->pattern_windows().open_windows().size(), 1U);
  call({app_->pattern_card().slot_buttons()[0], "invoke"});
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_THAT(boxes_[0],
              testing::StartsWith("图片无法显示 | " + (run_dir_ / "cut.png").string() + "\n"));
  // Without the decoder Tk's loader reads the file, and says it in its words.
  EXPECT_THAT(boxes_[0],
              HasSubstr(config::HAS_IMAGE_DECODER ? "截断" : "couldn't recognize image data"));
  // Neither a black window nor the old pattern stays up as if all were well.
  EXPECT_TRUE(app_->pattern_windows().open_windows().empty());
  EXPECT_EQ(call({"winfo", "children", "."}).find("vxpattern"), std::string::npos);
}

// A slot image that is a FIFO (or a link to a device) is refused at once with
// what it is: the dashboard never waits for a writer, and what the user does
// next (an area click) is saved.
TEST_F(PatternCardTest, ASlotImageThatIsNoPlainFileIsRefusedAndTheDashboardGoesOn) {
  ASSERT_EQ(::mkfifo((run_dir_ / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", run_dir_ / "zero.png");
  write_slots(
      R"({"slots": [{"name": "管", "file": "pipe.png"}, {"name": "零", "file": "zero.png"}]})");
  open(two_displays());
  call({app_->pattern_card().slot_buttons()[0], "invoke"});
  call({app_->pattern_card().slot_buttons()[1], "invoke"});
  EXPECT_THAT(boxes_, ElementsAre("图片无法显示 | " + (run_dir_ / "pipe.png").string() +
                                      "\n不是普通文件, 而是命名管道(FIFO)",
                                  "图片无法显示 | " + (run_dir_ / "zero.png").string() +
                                      "\n不是普通文件, 而是字符设备"));
  EXPECT_TRUE(app_->pattern_windows().open_windows().empty());
  call({path_ending(".area_group.area") + ".s1", "invoke"});
  EXPECT_EQ(config::load_slots(run_dir_ / "pattern_slots.json").second, "800x600");
}

// Image names that reach outside the run directory are not taken: the user
// is told which, and the slots count as not configured.
TEST_F(PatternCardTest, SlotImagesOutsideTheRunDirectoryAreToldAtStart) {
  write_slots(R"({"slots": [{"name": "甲", "file": "/etc/passwd"}, {"name": "乙", "file": "ok.png"},
      {"name": "丙", "file": "../up.png"}]})");
  open(two_displays());
  ASSERT_TRUE(serve_until([&] { return !boxes_.empty(); }));
  EXPECT_THAT(
      boxes_,
      ElementsAre("栏位图片未被采用 | "
                  "配置文件中以下栏位的图片文件名未被采用(栏位的图片只能是运行目录中的文件):\n"
                  "栏位 1(甲): 图片文件名 “/etc/passwd” 是绝对路径, 不在运行目录内, "
                  "按未配置处理\n"
                  "栏位 3(丙): 图片文件名 “../up.png” 经由 .. 指向运行目录之外, "
                  "按未配置处理"));
  EXPECT_EQ(app_->settings().slot(0).file, std::nullopt);
  EXPECT_EQ(app_->settings().slot(1).file, "ok.png");
  EXPECT_EQ(app_->settings().slot(2).file, std::nullopt);
}

// The slot's check comes before the search for a display, so its message appears even with none
// connected. The red pattern is dropped without a message.
TEST_F(PatternCardTest, WithoutADisplayTheChecksStillSpeakAndNothingProjects) {
  write_slots(R"({"slots": [{"name": "空", "file": null}]})");
  FakeFixture none;
  open(none);
  press("纯红");
  call({app_->pattern_card().slot_buttons()[0], "invoke"});
  EXPECT_THAT(boxes_, ElementsAre("未配置图片 | 请先点击齿轮按钮为\"空\"配置图片。"));
  EXPECT_TRUE(app_->pattern_windows().open_windows().empty());
}

class SlotDialogTest : public PatternCardTest {
 protected:
  // Opens slot idx's dialog with its gear, as a user does.
  std::string gear(int idx) {
    const std::string cell = call(
        {"winfo", "parent", app_->pattern_card().slot_buttons().at(static_cast<std::size_t>(idx))});
    call({cell + ".gear", "invoke"});
    const auto open = dialogs();
    EXPECT_EQ(open.size(), 1U);
    return open.empty() ? std::string() : open[0];
  }
  std::string name_entry(const std::string& d) { return d + ".body.name"; }
  std::string file_text(const std::string& d) { return call({d + ".body.file", "cget", "-text"}); }
  void set_name(const std::string& d, const std::string& name) {
    call({name_entry(d), "delete", "0", "end"});
    call({name_entry(d), "insert", "0", name});
  }
  fs::path source_image(const std::string& name, const std::string& folder = "elsewhere",
                        int width = 2, int height = 2) {
    const fs::path dir = run_dir_ / folder;
    fs::create_directories(dir);
    // A real red PNG (2 x 2 unless told): the dialog decodes what it is given.
    const std::string img = call({"image", "create", "photo", "-width", std::to_string(width),
                                  "-height", std::to_string(height)});
    call({img, "put", "#FF0000", "-to", "0", "0", std::to_string(width), std::to_string(height)});
    call({img, "write", (dir / name).string(), "-format", "png"});
    call({"image", "delete", img});
    return dir / name;
  }
  // What the preview shows: its image (empty for none), the text in its
  // place, the size and the note.
  struct Preview {
    std::string image, placeholder, size, note;
    bool operator==(const Preview&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Preview& p) {
      return o << "{" << p.image << " | " << p.placeholder << " | " << p.size << " | " << p.note
               << "}";
    }
  };
  Preview preview(const std::string& d) {
    const std::string p = d + ".body.preview";
    return {call({p + ".box.image", "cget", "-image"}), call({p + ".box.image", "cget", "-text"}),
            call({p + ".facts.size", "cget", "-text"}), call({p + ".facts.note", "cget", "-text"})};
  }
  config::PatternSlot stored(int idx) {
    return config::load_slots(run_dir_ / "pattern_slots.json")
        .first.at(static_cast<std::size_t>(idx));
  }
};

TEST_F(SlotDialogTest, ChooseCopiesAndSaveStoresNameAndFile) {
  open(two_displays());
  const std::string d = gear(2);
  EXPECT_EQ(call({"wm", "title", d}), "配置自定义栏位 3");
  // The dialog holds the grab, so the rest of the dashboard takes no clicks while it is open.
  EXPECT_EQ(call({"grab", "current"}), d);
  EXPECT_EQ(file_text(d), "(未设置)");
  // A file of a name already in the run directory is copied under a number.
  source_image("logo.png", ".");  // an older one
  // The answer has to be set before the press, because the press is what asks the chooser.
  chooser_answers_ = {source_image("logo.png").string()};
  press("选择图片...", d);
  EXPECT_THAT(chooser_calls_.at(0), testing::StartsWith(d + " | 选择图片 | 图片文件 *.png *.gif"));
  EXPECT_THAT(chooser_calls_.at(0), testing::EndsWith("| 所有文件 *.*"));
  EXPECT_EQ(file_text(d), "logo_1.png");
  EXPECT_TRUE(fs::exists(run_dir_ / "logo_1.png"));
  // Blanks around the name are trimmed on save, while the inner blank and the braces are kept.
  set_name(d, "  棋盘 {1}  ");
  press("保存", d);
  EXPECT_TRUE(dialogs().empty());
  EXPECT_EQ(stored(2), (config::PatternSlot{"棋盘 {1}", "logo_1.png"}));
  EXPECT_EQ(call({app_->pattern_card().slot_buttons()[2], "cget", "-text"}), "棋盘 {1}");
  // A file already in the run directory is taken as it is.
  const std::string again = gear(2);
  chooser_answers_ = {(run_dir_ / "logo.png").string()};
  press("选择图片...", again);
  EXPECT_EQ(file_text(again), "logo.png");
  // Since logo_1.png already exists from the first round, another copy would have been called
  // logo_2.png.
  EXPECT_FALSE(fs::exists(run_dir_ / "logo_2.png"));
}

TEST_F(SlotDialogTest, ALongNameIsSavedWholeAndShownShortened) {
  open(two_displays());
  const std::string button = app_->pattern_card().slot_buttons()[4];
  const std::string width = call({"winfo", "reqwidth", button});
  const std::string d = gear(4);
  set_name(d, long_chinese_name());
  press("保存", d);
  EXPECT_EQ(stored(4).name, long_chinese_name());
  EXPECT_THAT(call({button, "cget", "-text"}),
              testing::AllOf(testing::StartsWith("校准"), testing::EndsWith("…")));
  EXPECT_EQ(call({"winfo", "reqwidth", button}), width);
  EXPECT_EQ(call({name_entry(gear(4)), "get"}), long_chinese_name());
}

TEST_F(SlotDialogTest, BlankNameClearedImageAndAParenthesisedFileName) {
  open(two_displays());
  std::string d = gear(0);
  // A name of blanks only falls back to the default built from the slot's number, counted from
  // one: slot 0 becomes 自定义1.
  set_name(d, "   ");
  chooser_answers_ = {source_image("(draft).png").string()};
  press("选择图片...", d);
  EXPECT_EQ(file_text(d), "(draft).png");
  press("保存", d);
  // A file text beginning with "(" means no image.
  EXPECT_EQ(stored(0), (config::PatternSlot{"自定义1", std::nullopt}));
  EXPECT_EQ(call({app_->pattern_card().slot_buttons()[0], "cget", "-text"}), "自定义1");

  d = gear(1);
  chooser_answers_ = {source_image("a.png").string()};
  press("选择图片...", d);
  // Clearing only empties the slot's reference; the file copied by the press before it is not
  // deleted.
  press("清除图片", d);
  EXPECT_EQ(file_text(d), "(未设置)");
  press("保存", d);
  EXPECT_EQ(stored(1).file, std::nullopt);
  EXPECT_TRUE(fs::exists(run_dir_ / "a.png"));  // the copy stays
  call({app_->pattern_card().slot_buttons()[1], "invoke"});
  EXPECT_THAT(boxes_, ElementsAre("未配置图片 | 请先点击齿轮按钮为\"自定义2\"配置图片。"));
}

TEST_F(SlotDialogTest, CancelKeepsTheSlotButNotTheCopy) {
  open(two_displays());
  const std::string d = gear(4);
  // An empty optional stands for a chooser closed without a choice, which must leave the file text
  // alone.
  chooser_answers_ = {std::nullopt};  // the user closes the chooser
  press("选择图片...", d);
  EXPECT_EQ(file_text(d), "(未设置)");
  chooser_answers_ = {source_image("b.png").string()};
  press("选择图片...", d);
  set_name(d, "changed");
  press("取消", d);
  EXPECT_TRUE(dialogs().empty());
  EXPECT_EQ(app_->settings().slots()[4], (config::PatternSlot{"自定义5", std::nullopt}));
  // No save has happened, so the file must not exist at all. This also shows that opening the app
  // does not create it.
  EXPECT_FALSE(fs::exists(run_dir_ / "pattern_slots.json"));
  EXPECT_TRUE(fs::exists(run_dir_ / "b.png"));
  // The title bar's close control is the same as cancel.
  const std::string again = gear(4);
  // The inner call fetches the command bound to the close control and the outer one runs it, as
  // the window manager would.
  call({call({"wm", "protocol", again, "WM_DELETE_WINDOW"})});
  EXPECT_TRUE(dialogs().empty());
}

TEST_F(SlotDialogTest, ReturnPressesTheButtonDrawnAsMainAndEscapeCancels) {
  open(two_displays());
  std::string d = gear(6);
  const std::string save = find("保存", d);
  const std::string cancel = find("取消", d);
  // 保存 alone is drawn apart from the dialog's plain buttons; 取消 is one of them.
  const std::string plain = app_->kit().button_style(kit::Surface::kWindow, {.width = 70});
  EXPECT_EQ(call({cancel, "cget", "-style"}), plain);
  EXPECT_NE(call({save, "cget", "-style"}), plain);
  EXPECT_EQ(call({"ttk::style", "lookup", call({save, "cget", "-style"}), "-foreground"}),
            "#FFFFFF");
  EXPECT_NE(call({"ttk::style", "lookup", plain, "-foreground"}), "#FFFFFF");
  // Return, typed in the name entry, saves.
  set_name(d, "Return");
  call({"focus", "-force", name_entry(d)});
  call({"update"});
  call({"event", "generate", name_entry(d), "<Return>"});
  EXPECT_TRUE(dialogs().empty());
  EXPECT_EQ(stored(6).name, "Return");
  // Escape leaves the slot as it was.
  d = gear(6);
  set_name(d, "Escape");
  call({"focus", "-force", name_entry(d)});
  call({"update"});
  call({"event", "generate", name_entry(d), "<Escape>"});
  EXPECT_TRUE(dialogs().empty());
  EXPECT_EQ(stored(6).name, "Return");
}

TEST_F(SlotDialogTest, ThePreviewShowsTheImageItsSizeAndWhetherTheProjectionCutsIt) {
  open(two_displays());  // the first display, 1440x900, is chosen; the area 640x360
  const std::string cut = ": 投屏时居中显示, 超出的部分被裁掉";
  std::string d = gear(1);
  EXPECT_EQ(preview(d), (Preview{"", "无图片", "", ""}));
  // An image that fits: the picture itself (it is smaller than the box), red.
  chooser_answers_ = {source_image("dot.png").string()};
  press("选择图片...", d);
  const Preview dot = preview(d);
  EXPECT_EQ(dot, (Preview{dot.image, "", "2x2 像素", ""}));
  ASSERT_FALSE(dot.image.empty());
  const std::vector<std::uint8_t> red = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  EXPECT_TRUE(tk::rgb_image_holds(*interp_, dot.image, 2, 2, red));
  // Wider than the area: said, and the picture made small to fit its box.
  chooser_answers_ = {source_image("wide.png", "elsewhere", 700, 100).string()};
  press("选择图片...", d);
  const Preview wide = preview(d);
  EXPECT_EQ(wide, (Preview{wide.image, "", "700x100 像素", "图片大于测试区域 640x360" + cut}));
  // The box is 160 units wide: 160 pixels at 96 dpi.
  const int box = app_->kit().px(160);
  EXPECT_EQ(call({"image", "width", wide.image}), std::to_string(box));
  EXPECT_EQ(call({"image", "height", wide.image}), std::to_string((box * 100 + 350) / 700));
  // 清除图片 clears it; a refused file leaves the preview as it was.
  press("清除图片", d);
  EXPECT_EQ(preview(d), (Preview{"", "无图片", "", ""}));
  fs::create_directories(run_dir_ / "elsewhere");
  std::ofstream(run_dir_ / "elsewhere" / "cut.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
  chooser_answers_ = {(run_dir_ / "elsewhere" / "cut.png").string()};
  press("选择图片...", d);
  EXPECT_EQ(preview(d), (Preview{"", "无图片", "", ""}));
  press("取消", d);

  // On "full" the display's own size counts: 1440x900 here.
  press("full");
  d = gear(1);
  chooser_answers_ = {source_image("hd.png", "elsewhere", 1500, 10).string()};
  press("选择图片...", d);
  EXPECT_EQ(preview(d).note, "图片大于显示器 1440x900" + cut);
  press("保存", d);
  // A dialog opened again shows the slot's image; one spoiled since says why.
  d = gear(1);
  EXPECT_EQ(preview(d).size, "1500x10 像素");
  press("取消", d);
  std::ofstream(run_dir_ / "hd.png", std::ios::binary | std::ios::trunc) << "not an image";
  d = gear(1);
  const Preview spoiled = preview(d);
  EXPECT_EQ(spoiled.image, "");
  EXPECT_EQ(spoiled.placeholder, "无法显示");
  EXPECT_FALSE(spoiled.note.empty());
  EXPECT_EQ(spoiled.size, "");
}

TEST_F(SlotDialogTest, FailedCopyAndFailedSaveKeepTheDialogOpen) {
  open(two_displays());
  const std::string d = gear(3);
  // Files that cannot be shown are refused when chosen, with the reason,
  // and nothing is copied.
  fs::create_directories(run_dir_ / "elsewhere");
  std::ofstream(run_dir_ / "elsewhere" / "cut.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
  // A FIFO would block the dashboard until someone writes to it; /dev/zero
  // would be read up to the size limit.
  ASSERT_EQ(::mkfifo((run_dir_ / "elsewhere" / "pipe.png").c_str(), 0600), 0);
  for (const fs::path& bad : {run_dir_ / "elsewhere" / "gone.png",  // vanished meanwhile
                              run_dir_ / "elsewhere" / "cut.png",
                              run_dir_ / "elsewhere" / "pipe.png", fs::path("/dev/zero")}) {
    boxes_.clear();
    chooser_answers_ = {bad.string()};
    press("选择图片...", d);
    ASSERT_EQ(boxes_.size(), 1U);
    EXPECT_THAT(boxes_[0], testing::StartsWith("图片无法显示 | " + bad.string() + "\n"));
    EXPECT_EQ(file_text(d), "(未设置)");
    EXPECT_FALSE(fs::exists(run_dir_ / bad.filename()));
  }
  boxes_.clear();

  fs::create_directories(run_dir_ / "pattern_slots.json");  // the file cannot be written
  set_name(d, "new name");
  press("保存", d);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_THAT(boxes_[0], testing::StartsWith("保存配置失败 | "));
  EXPECT_EQ(dialogs(), std::vector<std::string>{d});
  EXPECT_EQ(call({app_->pattern_card().slot_buttons()[3], "cget", "-text"}), "自定义4");
  EXPECT_EQ(app_->settings().slots()[3].name,
            "new name");  // replaced in memory, as the button says later
}

}  // namespace
}  // namespace dashboard_test
