#include "vextrel/app_gui/log_view.h"

#include <cstdlib>
#include <iterator>

#include "support/text/text.h"
#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {

namespace {

// The log keeps its newest 499 one-line entries: appending the 500th drops
// the oldest.
constexpr int kLogLines = 500;
// The text tag of lines about the link itself.
constexpr const char* kAlertTag = "alert";

// One entry of the log: the time now, two spaces, the line.
std::string stamped(const std::string& line) {
  return support::local_time_text("%H:%M:%S") + "  " + line + "\n";
}

}  // namespace

LogView::LogView(tk::Interp& interp, kit::Kit& kit, const std::string& path,
                 const std::string& font)
    : interp_(interp), box_(kit.text_box(path, {.font = font, .wrap = "char", .height = 120})) {
  interp_.call({box_.text, "configure", "-state", "disabled"});
  interp_.call({box_.text, "tag", "configure", kAlertTag, "-foreground", STATUS_WARN});
}

void LogView::add(const std::string& line, bool alert) {
  pending_.push_back(stamped(line));
  pending_.push_back(alert ? kAlertTag : "");
  if (!batching_) flush();
}

void LogView::end_batch() {
  batching_ = false;
  flush();
}

// Lines still queued in an open batch are not dropped; they appear at its end.
void LogView::clear() {
  interp_.call({box_.text, "configure", "-state", "normal"});
  interp_.call({box_.text, "delete", "1.0", "end"});
  interp_.call({box_.text, "configure", "-state", "disabled"});
}

std::string LogView::text() const {
  return interp_.call({box_.text, "get", "1.0", "end-1c"});
}

void LogView::flush() {
  if (pending_.empty()) return;
  std::string lines;
  if (file_) {
    for (std::size_t i = 0; i < pending_.size(); i += 2)
      lines += pending_[i];
  }
  std::vector<std::string> shown = std::move(pending_);
  pending_.clear();
  show(std::move(shown));
  if (!file_) return;
  // Written as shown, each batch flushed: what a crash leaves is what was
  // on screen. A failure is told once; the file gives up after it.
  if (const auto failure = file_->append(lines)) {
    show({stamped("日志文件无法写入, 本次的收发日志只留在窗口中: " + *failure), kAlertTag});
  }
}

void LogView::show(std::vector<std::string> pairs) {
  const std::string& t = box_.text;
  interp_.call({t, "configure", "-state", "normal"});
  std::vector<std::string> insert = {t, "insert", "end"};
  insert.insert(insert.end(), std::make_move_iterator(pairs.begin()),
                std::make_move_iterator(pairs.end()));
  interp_.call(insert);
  // The position before the end sits on line (entries + 1).
  const int entries = std::atoi(interp_.call({t, "index", "end-1c"}).c_str()) - 1;
  if (entries >= kLogLines) {
    interp_.call({t, "delete", "1.0", std::to_string(entries - kLogLines + 2) + ".0"});
  }
  interp_.call({t, "see", "end"});
  interp_.call({t, "configure", "-state", "disabled"});
}

}  // namespace app_gui
