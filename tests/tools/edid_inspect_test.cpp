// edid-inspect in process: file reading, hex text, options and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/edid_inspect/edid_file.h"
#include "tools/edid_inspect/inspect.h"
#include "vextrel/edid/edid_console.h"

namespace {

namespace fs = std::filesystem;
using edid_inspect::parse_hex_text;

const fs::path kFixtures = fs::path(VEXTREL_FIXTURES) / "edid";

struct Result {
  int code;
  std::string out, err;
};

Result run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = edid_inspect::run(args, out, err);
  return {code, out.str(), err.str()};
}

class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() / fs::path("edid-inspect-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(HexText, Forms) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(parse_hex_text("00 ff FF\n0a"), (Bytes{0x00, 0xFF, 0xFF, 0x0A}));
  EXPECT_EQ(parse_hex_text("00FFff0A\r\n"), (Bytes{0x00, 0xFF, 0xFF, 0x0A}));
  EXPECT_EQ(parse_hex_text("\t00\t1\n"), std::nullopt);  // a lone digit
  EXPECT_EQ(parse_hex_text("0x00"), std::nullopt);
  EXPECT_EQ(parse_hex_text("zz"), std::nullopt);
  EXPECT_EQ(parse_hex_text(""), std::nullopt);
  EXPECT_EQ(parse_hex_text(" \n"), std::nullopt);
  EXPECT_EQ(parse_hex_text(std::string("\x00\xFF", 2)), std::nullopt);
}

TEST(EdidInspect, BinaryAndHexTextGiveTheSameDump) {
  const std::string bin = (kFixtures / "acer-ACR0053-1A54695A4B53.bin").string();
  const std::string hex = (kFixtures / "acer-ACR0053-1A54695A4B53.hex.txt").string();
  const Result r = run({bin, hex});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const auto second = r.out.find("== " + hex + "\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(r.out.rfind("== " + bin + "\n", 0), 0U);
  EXPECT_EQ(r.out.substr(bin.size() + 4, second - bin.size() - 4),
            r.out.substr(second + hex.size() + 4));
}

TEST(EdidInspect, FieldsOption) {
  const std::string bin = (kFixtures / "acer-ACR0025-2CB249CB6475.bin").string();
  const Result r = run({"--fields", bin});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.substr(0, bin.size() + 4), "== " + bin + "\n");
  EXPECT_NE(r.out.find("偏移       含义"), std::string::npos);
}

TEST(EdidInspect, EmptyFileAndUnreadableFiles) {
  TempDir dir;
  const std::string empty = dir.write("empty.bin", "").string();
  const std::string missing = (dir.path() / "missing.bin").string();
  const std::string big =
      dir.write("big.bin", std::string(edid_inspect::kMaxFileBytes + 1, 'x')).string();
  const Result r = run({missing, empty, dir.path().string(), big});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "== " + empty + "\n   EDID 读取失败(注册表无 EDID 数据)\n");
  EXPECT_NE(r.err.find("edid-inspect: " + missing + ": No such file or directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("edid-inspect: " + dir.path().string() + ": "), std::string::npos);
  EXPECT_NE(r.err.find("edid-inspect: " + big + ": file is larger than 1 MiB\n"),
            std::string::npos);
}

TEST(EdidInspect, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {{{}, 2},          {{"--fields"}, 2}, {{"--bogus", "x"}, 2},
                        {{"-f", "x"}, 2}, {{"-h"}, 0},       {{"--help", "--bogus"}, 0}};
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE((c.code == 0 ? r.out : r.err).find("usage: edid-inspect [--fields] FILE..."),
              std::string::npos);
  }
}

TEST(EdidInspect, DoubleDashEndsOptions) {
  TempDir dir;
  dir.write("--fields", "");
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  const Result r = run({"--", "--fields"});
  fs::current_path(old);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "== --fields\n   EDID 读取失败(注册表无 EDID 数据)\n");
}

}  // namespace
