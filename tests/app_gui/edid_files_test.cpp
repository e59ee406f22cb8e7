// EDID files from the display panel: 导出 EDID writes what edid-inspect reads
// back as the console dump of that display, and 打开 EDID 文件 shows any EDID
// file as the panel shows a display, refusing bad ones with edid-inspect's
// reasons.
#include <fmt/format.h>

#include <sstream>

#include <sys/stat.h>

#include "tests/app_gui/dashboard_fixture.h"
#include "tools/edid_inspect/inspect.h"
#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_file.h"

namespace dashboard_test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The first display of two_displays() carries these same bytes, so whatever the panel shows for it
// can serve as the expected result for a file made from this fixture.
const std::string kAcer = "acer-ACR0025-2CB249CB6475.bin";

// What edid-inspect prints for `args`: (standard output, standard error).
std::pair<std::string, std::string> inspect(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The result of run is dropped, so callers judge success only by the two texts: an empty err, or
  // one holding the reason.
  edid_inspect::run(args, out, err);
  return {out.str(), err.str()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps line ends and bytes as given. The temporary stream is closed at the end of
  // the statement, so the file is complete before anything opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string as_string(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The bytes as `xxd` prints them: offset, eight groups of two bytes, the
// ASCII column.
std::string xxd_text(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    std::string hex, ascii;
    for (std::size_t i = at; i < std::min(at + 16, bytes.size()); ++i) {
      // A space follows every second byte, so 00 FF FF FF becomes "00ff ffff ". Sixteen bytes make
      // eight groups of five characters, exactly the 40 columns padded to below; only a shorter
      // last row gets filled up.
      hex += fmt::format("{:02x}{}", bytes[i], (i - at) % 2 ? " " : "");
      ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    out += fmt::format("{:08x}: {:<40} {}\n", at, hex, ascii);
  }
  return out;
}

// Reads windows back through Tk's widget tree. Both helpers take the window to search, so a file's
// view and a display's field view go through the same code.
class EdidFilesTest : public DashboardTest {
 protected:
  // The text of the text box below `root` whose path ends in `name`.
  std::string box_text(const std::string& root, const std::string& name) {
    for (const std::string& w : widgets(root))
      if (w.ends_with(name)) return call({w, "get", "1.0", "end-1c"});
    // A missing box must fail here: the empty string returned next would otherwise satisfy a test
    // that expects an empty box.
    ADD_FAILURE() << "no " << name << " below " << root;
    return "";
  }
  std::vector<std::pair<std::string, std::string>> rows_in(const std::string& root) {
    for (const std::string& w : widgets(root))
      if (w.ends_with(".rows.inner") || w.ends_with(".inner")) {
        // More than one frame can end in ".inner", so a frame counts only once a child with a key
        // label is found in it; the first one with rows wins. If none has any, the result is empty
        // and no failure is recorded here.
        std::vector<std::pair<std::string, std::string>> rows;
        for (const std::string& row : interp_->list_items(call({"winfo", "children", w}))) {
          if (!interp_->exists(row + ".keybox.key")) continue;
          rows.emplace_back(call({row + ".keybox.key", "cget", "-text"}),
                            call({row + ".value", "cget", "-text"}));
        }
        if (!rows.empty()) return rows;
      }
    return {};
  }
};

TEST_F(EdidFilesTest, ExportWritesWhatEdidInspectReadsBackAsTheConsoleDump) {
  open(two_displays());
  const auto edid = fixture_edid(kAcer);
  // Each export says where it went and in which form.
  const struct {
    const char* name;
    // The ending picks the form whatever its case: .TXT gives hex text, .bin and .edid give raw
    // bytes. The third name holds spaces, brackets and braces, which Tcl would treat as syntax if
    // the path were not passed as plain data.
    const char* form;
  } exports[] = {
      {"acer.bin", "二进制"}, {"acer.TXT", "十六进制文本"}, {"acer [1] {x}.edid", "二进制"}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    boxes_.clear();
    const fs::path file = run_dir_ / e.name;
    // The answer has to be in place before the press, which asks for the file name and writes the
    // file in one go.
    save_answers_ = {file.string()};
    press("导出 EDID");
    const auto [out, err] = inspect({file.string()});
    EXPECT_EQ(out, "== " + file.string() + "\n" + edid::edid_console_text(edid, false));
    EXPECT_EQ(err, "");
    // The size reported is that of the EDID, not of the file: the hex text export names the same
    // number though it takes more bytes on disk.
    EXPECT_THAT(boxes_, testing::ElementsAre(fmt::format("EDID 已导出 | 已写入 {}\n{} 字节, {}",
                                                         file.string(), edid.size(), e.form)));
  }
  // Drops the last export's message, so that the empty check after the cancelled dialog means
  // something.
  boxes_.clear();
  EXPECT_EQ(read_bytes(run_dir_ / "acer.bin"), edid);
  EXPECT_THAT(as_string(read_bytes(run_dir_ / "acer.TXT")), StartsWith("00 FF FF FF FF FF FF 00 "));
  EXPECT_THAT(save_calls_.at(0), HasSubstr("| 导出 EDID | EDID 二进制 *.bin | Acer V193W.bin"));

  // Used up in order, one per press: first a cancelled dialog, then a path whose folder does not
  // exist, so the write fails.
  save_answers_ = {std::nullopt, (run_dir_ / "no folder" / "x.bin").string()};
  press("导出 EDID");  // cancelled
  EXPECT_TRUE(boxes_.empty());
  press("导出 EDID");
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_THAT(boxes_[0], StartsWith("导出 EDID 失败 | "));
}

TEST_F(EdidFilesTest, AnyEdidFileIsShownAsTheDisplayIs) {
  open(two_displays());
  const auto edid = fixture_edid(kAcer);
  // Taken from the panel while it shows the first display; these are the expected values for every
  // file below.
  const auto panel_rows = app_->display_panel().edid_rows();
  const std::string panel_modes = text_of(app_->display_panel().widgets().mode_list);
  const std::string panel_hex = text_of(app_->display_panel().widgets().hex);
  struct Case {
    const char* name;
    std::string content;
  };
  // One EDID in three spellings: raw bytes, a dump whose offsets and ASCII column must not be read
  // as data, and hex text behind a UTF-8 byte order mark.
  const Case cases[] = {
      {"raw.bin", as_string(edid)},
      {"xxd.txt", xxd_text(edid)},
      {"bom.txt", "\xEF\xBB\xBF" + edid::hex_text(edid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = run_dir_ / c.name;
    write_file(file, c.content);
    chooser_answers_ = {file.string()};
    const std::string view = app_->display_panel().open_edid_file();
    ASSERT_FALSE(view.empty());
    EXPECT_EQ(call({"wm", "title", view}), std::string("EDID 文件 — ") + c.name);
    EXPECT_EQ(rows_in(view), panel_rows);
    EXPECT_EQ(box_text(view, ".list.text"), panel_modes);
    EXPECT_EQ(box_text(view, ".hex.text"), panel_hex);
    call({"destroy", view});
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(EdidFilesTest, AnEmptyFileReadsAsAConnectorWithoutADisplay) {
  open(two_displays());
  // Zero bytes are not an error: a window opens with the same single row the panel shows for a
  // display without EDID.
  write_file(run_dir_ / "empty.bin", "");
  chooser_answers_ = {(run_dir_ / "empty.bin").string()};
  const std::string view = app_->display_panel().open_edid_file();
  ASSERT_FALSE(view.empty());
  EXPECT_EQ(rows_in(view), (std::vector<std::pair<std::string, std::string>>{
                               {"EDID", "读取失败(显示服务器与内核均无 EDID 数据)"}}));
  EXPECT_EQ(box_text(view, ".hex.text"), "");
}

TEST_F(EdidFilesTest, BadFilesAreRefusedWithEdidInspectsReason) {
  open(two_displays());
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"big.bin", std::string(2 * 1024 * 1024, '\x01')},
      {"notes.txt", "00 FF FF zz\n"},
      {"pipe.bin", ""},  // made a FIFO below: refused, never waited on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    const fs::path file = run_dir_ / c.name;
    // Empty content marks the FIFO case. It cannot stand for an empty regular file, since that one
    // is accepted. Nothing ever writes to the pipe, so a plain blocking open would hang the test.
    if (c.content.empty()) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
      write_file(file, c.content);
    }
    chooser_answers_ = {file.string()};
    EXPECT_EQ(app_->display_panel().open_edid_file(), "");
    const auto [out, err] = inspect({file.string()});
    const std::string prefix = "edid-inspect: " + file.string() + ": ";
    ASSERT_THAT(err, StartsWith(prefix));
    // Cuts the prefix and the final newline: with a prefix of 40 characters and an err of 60, the
    // 19 between remain. The assertion above must come first, as substr throws when err is shorter
    // than the prefix.
    const std::string reason = err.substr(prefix.size(), err.size() - prefix.size() - 1);
    ASSERT_EQ(boxes_.size(), 1U);
    EXPECT_EQ(boxes_[0], "EDID 文件无法读取 | " + file.string() + "\n" + reason);
    EXPECT_TRUE(dialogs().empty());
  }
  chooser_answers_ = {std::nullopt};  // cancelled: nothing at all
  boxes_.clear();
  EXPECT_EQ(app_->display_panel().open_edid_file(), "");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(EdidFilesTest, TheFieldViewOfAFileIsTheDisplaysAndEdidInspects) {
  open(two_displays());
  const auto edid = fixture_edid(kAcer);
  app_->display_panel().show_edid_fields();
  ASSERT_EQ(dialogs().size(), 1U);
  const std::string display_fields = box_text(dialogs()[0], ".text.text");
  // The text is already copied, so the display's view can go before the file's own is opened.
  call({"destroy", dialogs()[0]});

  const fs::path file = run_dir_ / "acer.txt";
  write_file(file, edid::hex_text(edid));
  chooser_answers_ = {file.string()};
  const std::string view = app_->display_panel().open_edid_file();
  ASSERT_FALSE(view.empty());
  press("逐字节解析", view);
  std::string fields;
  // The field view opened from a file is a toplevel below that file's window, so the search starts
  // there and skips the window itself.
  for (const std::string& w : widgets(view))
    if (call({"winfo", "class", w}) == "Toplevel" && w != view) fields = w;
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(call({"wm", "title", fields}), "EDID 逐字节解析 — acer.txt");
  EXPECT_EQ(box_text(fields, ".text.text"), display_fields);
  // Row for row what edid-inspect --fields decodes from the same file.
  const auto [out, err] = inspect({"--fields", file.string()});
  EXPECT_EQ(out, "== " + file.string() + "\n" + edid::edid_console_text(edid, true));
  // The view puts offset and meaning on one line with two spaces between, so they are matched
  // together; in the console text only the offset is looked for, its full wording being compared
  // above.
  for (const edid::FieldRow& row : edid::edid_field_rows(edid)) {
    EXPECT_THAT(display_fields, HasSubstr(row.offset + "  " + row.meaning));
    EXPECT_THAT(out, HasSubstr(row.offset));
  }
}

}  // namespace
}  // namespace dashboard_test
