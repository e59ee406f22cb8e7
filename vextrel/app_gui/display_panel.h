// The display panel of the left column: choosing a display, its driver modes
// with temporary switching and restoring, the EDID summary, the modes the
// EDID declares and the raw bytes with the byte-by-byte field view.
// Enumeration, switching and decoding live in their modules; this panel
// shows and triggers. UI thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vextrel/app_gui/panel_shell.h"
#include "vextrel/display/display_platform.h"
#include "vextrel/display/display_win.h"

namespace app_gui {

class DisplayPanel {
 public:
  // The Tcl variable of "当前输出: …" in the selection card's title.
  static constexpr const char* kCurrentOutputVar = "::vextrel_lbl_cur";

  // The panel's cards, for the column to place.
  struct Cards {
    std::string select;  // which display
    std::string modes;   // driver modes and the EDID's modes
    std::string info;    // the EDID summary
    std::string raw;     // the raw bytes
  };
  // Its widgets, for tests and the screen checks.
  struct Widgets {
    std::string displays;  // the display combo
    std::string modes;     // the driver-mode combo
    kit::TextBox mode_list;
    kit::ScrollFrame edid_rows;
    kit::TextBox hex;
  };

  // Builds the four cards into `column`; the list is read by load_displays().
  DisplayPanel(PanelShell& shell, display::DisplayPlatform& platform, ChooseFileFn choose_file,
               ChooseSaveFileFn choose_save_file, const std::string& column);
  DisplayPanel(const DisplayPanel&) = delete;
  DisplayPanel& operator=(const DisplayPanel&) = delete;

  const Cards& cards() const { return cards_; }
  const Widgets& widgets() const { return widgets_; }

  // 刷新: reads the displays again, keeping the chosen one if it is there.
  void load_displays();
  // Shows the display the combo names.
  void on_select();
  // 应用 and 恢复: a temporary switch to the chosen mode, and back to the
  // mode from before the first switch.
  void apply_mode();
  void restore_mode();
  // 逐字节解析: the field view of the chosen display's EDID.
  void show_edid_fields();
  // 导出 EDID: the chosen display's EDID bytes to a file the user picks, raw
  // (.bin) or as hex text (.txt) that edid-inspect reads back.
  void export_edid();
  // 打开 EDID 文件: any EDID file, shown as a display's is; returns the
  // view's path ("" when nothing is shown).
  std::string open_edid_file();

  // The chosen display, as last read.
  std::optional<display::DisplayRecord> current() const;
  const std::vector<std::string>& labels() const { return labels_; }
  // The rows shown in the EDID card, as (key, value).
  std::vector<std::pair<std::string, std::string>> edid_rows() const;
  // Whether the list will be read again after a mode switch.
  bool refresh_pending() const { return refresh_later_.pending(); }
  // The desktop changed (a display connected or removed, a mode changed by
  // anyone): the list is read again shortly, once for a burst of changes,
  // and not at all when our own switch will read it anyway.
  void follow_desktop();
  bool follow_pending() const { return follow_later_.pending(); }
  void stop() {
    refresh_later_.cancel();
    follow_later_.cancel();
  }

 private:
  // When the session cannot switch modes, a box says why: true then.
  bool say_if_switching_is_blocked();
  // load_displays(); `keep_device`: a display whose label changed stays
  // chosen (the desktop told of the change).
  void read_displays(bool keep_device);
  // The chosen display when it has an EDID; otherwise a box says there is
  // none and that it cannot `unable` ("导出").
  std::optional<display::DisplayRecord> current_with_edid(const std::string& unable);

  PanelShell& shell_;
  tk::Interp& interp_;
  kit::Kit& kit_;
  display::DisplayPlatform& platform_;
  ChooseFileFn choose_file_;
  ChooseSaveFileFn choose_save_file_;
  Cards cards_;
  Widgets widgets_;
  std::vector<display::DisplayRecord> displays_;
  std::vector<std::string> labels_;             // the combo's entries, one per display
  std::string chosen_;                          // the label last chosen
  std::string chosen_device_;                   // and its device
  std::map<std::string, display::Mode> modes_;  // the chosen display's, by key
  // Each display's mode from before our first switch, by device: what 恢复
  // returns to.
  std::map<std::string, display::Mode> first_modes_;
  tk::Timer refresh_later_;
  tk::Timer follow_later_;
  tk::FdWatch change_watch_;  // the platform's change notifications (POSIX)
  int edid_row_count_ = 0;
};

}  // namespace app_gui
