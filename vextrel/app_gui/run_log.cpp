#include "vextrel/app_gui/run_log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "support/text/text_file.h"

namespace app_gui {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "vextrel-log-";
constexpr std::string_view kSuffix = ".txt";
// A run's name tried with -2, -3 … when its second is taken; past this
// something else fills the folder.
constexpr int kMaxSameSecond = 100;

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// (stamp, n) of one of our file names: "20250601-140307" and 1 for
// "vextrel-log-20250601-140307.txt", 2 for "…-140307-2.txt"; nothing for a
// name of anyone else's.
std::optional<std::pair<std::string, int>> run_of(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  if (name.size() < 15 || !all_digits(name.substr(0, 8)) || name[8] != '-' ||
      !all_digits(name.substr(9, 6))) {
    return std::nullopt;
  }
  const std::string stamp(name.substr(0, 15));
  name.remove_prefix(15);
  if (name.empty()) return std::pair{stamp, 1};
  if (name[0] != '-' || !all_digits(name.substr(1)) || name.size() > 4) return std::nullopt;
  return std::pair{stamp, std::stoi(std::string(name.substr(1)))};
}

// A path as the person at the bench reads it: UTF-8, whatever the system's
// own code page (a Windows user folder of Chinese name included).
std::string text_of(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return {reinterpret_cast<const char*>(u8.data()), u8.size()};
}

// The system's reason, in the C library's words on every platform (Windows'
// own messages come in the ANSI code page, which Tk would show garbled).
std::string reason_of(const std::error_code& ec) {
  return ec.default_error_condition().message();
}

// Removes our logs in `folder` beyond the newest `keep`; failures (a file
// another program holds open) are left for the next run.
void remove_oldest(const fs::path& folder, int keep) {
  std::vector<std::pair<std::pair<std::string, int>, fs::path>> runs;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // Only plain files of our names: a folder or a link so named is not a log.
    if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
    if (auto run = run_of(text_of(it->path().filename()))) {
      runs.emplace_back(std::move(*run), it->path());
    }
  }
  if (runs.size() <= static_cast<std::size_t>(keep)) return;
  std::sort(runs.begin(), runs.end());
  for (std::size_t i = 0; i + keep < runs.size(); ++i) {
    std::error_code remove_ec;
    fs::remove(runs[i].second, remove_ec);
  }
}

}  // namespace

std::string run_log_name(const std::string& stamp, int n) {
  return n > 1 ? fmt::format("{}{}-{}{}", kPrefix, stamp, n, kSuffix)
               : fmt::format("{}{}{}", kPrefix, stamp, kSuffix);
}

RunLog::RunLog(fs::path folder, std::string stamp, const std::string& title)
    : folder_(std::move(folder)), stamp_(std::move(stamp)) {
  // The lines carry the time of day only: the file says which day.
  header_ = title;
  if (stamp_.size() == 15) {
    header_ += fmt::format(", 开始于 {}-{}-{} {}:{}:{}", stamp_.substr(0, 4), stamp_.substr(4, 2),
                           stamp_.substr(6, 2), stamp_.substr(9, 2), stamp_.substr(11, 2),
                           stamp_.substr(13, 2));
  }
}

std::optional<std::string> RunLog::append(std::string_view text) {
  if (failed_ || text.empty()) return std::nullopt;
  try {
    if (!file_) {
      if (auto why = open()) return give_up(std::move(*why));
    }
    errno = 0;
    const std::string bytes = support::with_line_ends(text, support::kNativeLineEnds);
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out_.flush();
    if (!out_) {
      const int error = errno;
      return give_up(fmt::format("无法写入 {}: {}", text_of(*file_),
                                 error ? std::strerror(error) : "写入失败"));
    }
  } catch (const std::exception& e) {
    return give_up(e.what());
  }
  return std::nullopt;
}

std::optional<std::string> RunLog::open() {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return fmt::format("无法建立文件夹 {}: {}", text_of(folder_), reason_of(ec));
  fs::path path;
  for (int n = 1;; ++n) {
    if (n > kMaxSameSecond) return fmt::format("{} 中同一秒的日志过多", text_of(folder_));
    path = folder_ / run_log_name(stamp_, n);
    std::error_code exists_ec;
    if (fs::symlink_status(path, exists_ec).type() == fs::file_type::not_found) break;
  }
  errno = 0;
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    const int error = errno;
    return fmt::format("无法写入 {}: {}", text_of(path), error ? std::strerror(error) : "打开失败");
  }
  file_ = path;
  remove_oldest(folder_, RUN_LOGS_KEPT);
  const std::string first = support::with_line_ends(header_ + "\n", support::kNativeLineEnds);
  out_.write(first.data(), static_cast<std::streamsize>(first.size()));
  return std::nullopt;
}

std::optional<std::string> RunLog::give_up(std::string why) {
  failed_ = true;
  out_.close();
  return why;
}

}  // namespace app_gui
