// Each run's serial log kept on disk, so that a bring-up session's record
// survives a crash, a closed window or a forgotten 保存日志: one file per run
// in a folder of their own, named by the run's start, the newest kept.
//
// The file is made when the first text arrives, so a run that never spoke to
// the board leaves none; the text goes out as it arrives, flushed each time,
// in UTF-8 with the platform's line ends (as 保存日志 writes). A failure is
// reported once, by append's result, and nothing more is tried: the log on
// screen goes on without its file. Nothing here throws. UI thread only.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace app_gui {

// The folder of the run logs, in the run directory, and how many runs' logs
// it keeps.
inline constexpr const char* RUN_LOG_FOLDER = "logs";
inline constexpr int RUN_LOGS_KEPT = 30;

// "vextrel-log-20250601-140307.txt" for a run that started at that local
// time (`stamp` is "20250601-140307"); `n` above 1 for a second run in the
// same second: "vextrel-log-20250601-140307-2.txt".
std::string run_log_name(const std::string& stamp, int n = 1);

class RunLog {
 public:
  // The log of a run that started at `stamp` ("%Y%m%d-%H%M%S", local time),
  // in `folder`. Its first line is `title` and the start:
  // "{title}, 开始于 2025-06-01 14:03:07".
  RunLog(std::filesystem::path folder, std::string stamp, const std::string& title);
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Writes `text` (whole lines, each ending in "\n") and flushes it. The
  // first call makes the folder and the file and removes the oldest logs
  // beyond the newest RUN_LOGS_KEPT. Returns why the text could not be
  // written, the first time only; nothing otherwise.
  std::optional<std::string> append(std::string_view text);

  // The file written to, once it has been made.
  const std::optional<std::filesystem::path>& file() const { return file_; }
  // Whether writing has failed and been given up.
  bool failed() const { return failed_; }

 private:
  std::optional<std::string> open();
  std::optional<std::string> give_up(std::string why);

  std::filesystem::path folder_;
  std::string stamp_;
  std::string header_;
  std::optional<std::filesystem::path> file_;
  std::ofstream out_;
  bool failed_ = false;
};

}  // namespace app_gui
