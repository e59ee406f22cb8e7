// The serial log of the light-engine column: a read-only text box of
// time-stamped lines that keeps its newest 499, shows the newest, and marks
// the lines about the link itself (no reply, dropped commands) in the colour
// of a failed status. Lines added during a batch (one poll of the worker's
// events) go into the box in one insert, one trim and one scroll, and into
// the run's log file (when it keeps one) in one write.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/kit/kit.h"
#include "support/tk/tk.h"
#include "vextrel/app_gui/run_log.h"

namespace app_gui {

class LogView {
 public:
  // Builds the box at `path` (for the caller to place), in the `font`.
  LogView(tk::Interp& interp, kit::Kit& kit, const std::string& path, const std::string& font);
  LogView(const LogView&) = delete;
  LogView& operator=(const LogView&) = delete;

  const kit::TextBox& box() const { return box_; }
  // One line, stamped with the time now; at once unless a batch is open.
  void add(const std::string& line, bool alert = false);
  void begin_batch() { batching_ = true; }
  // Shows what the batch gathered.
  void end_batch();
  // Empties the box; the run's file keeps what it has.
  void clear();
  // The lines shown, each ending in "\n".
  std::string text() const;
  // From now on every line also goes to `file`, as it is shown. When the
  // file cannot be written, the box says so once and goes on without it.
  void keep_in(std::unique_ptr<RunLog> file) { file_ = std::move(file); }
  const RunLog* file() const { return file_.get(); }

 private:
  void flush();
  // Inserts (text, tags) pairs at the end, keeping the newest lines.
  void show(std::vector<std::string> pairs);

  tk::Interp& interp_;
  kit::TextBox box_;
  // The text waiting for the end of the batch, as the text widget's insert
  // arguments: (text, tags) pairs.
  std::vector<std::string> pending_;
  bool batching_ = false;
  std::unique_ptr<RunLog> file_;
};

}  // namespace app_gui
