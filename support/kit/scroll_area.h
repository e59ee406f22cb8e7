// A scroll area: content that takes the whole area while it fits, and
// otherwise keeps the size it asks for and scrolls, with a scroll bar only
// in each direction that needs one. Made by the kit, which frees it with
// its widget; UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/kit/kit.h"

namespace kit {

class ScrollArea {
 public:
  // Builds the area at `path`. `reflow_inside` lays out again the flows in
  // the content for a new visible width and says whether their lines changed.
  ScrollArea(Kit& kit, const std::string& path, Surface on, std::function<bool()> reflow_inside);
  ScrollArea(const ScrollArea&) = delete;
  ScrollArea& operator=(const ScrollArea&) = delete;

  // Drops what waits for the event loop: the widget is gone.
  void stop();

  // The frame to fill with the content.
  const std::string& inner() const { return inner_; }
  // The width the content is given; none before the area is first laid out.
  std::optional<int> visible_width() const { return visible_width_; }

 private:
  // Where the content sits in its view, and how much of it shows.
  struct View {
    int x = 0;  // the content's offset from the view's top left corner
    int y = 0;
    int shown_w = 1;  // the view's size
    int shown_h = 1;
    int whole_w = 1;  // the content's size, never less than the view's
    int whole_h = 1;
  };

  void scroll(const std::vector<std::string>& args);
  void follow();
  void show();
  void refresh();
  int number(const std::vector<std::string>& words);

  Kit& kit_;
  tk::Interp& interp_;
  std::string path_;
  std::string holder_;
  std::string inner_;
  std::string vbar_;
  std::string hbar_;
  std::string corner_;
  std::function<bool()> reflow_inside_;
  View view_;
  std::optional<int> visible_width_;
  bool laid_out_ = false;  // refreshed once
  bool shown_ = false;     // the content placed in the area
  tk::Command scroll_;
  tk::Command on_map_;
  tk::Command later_;
  tk::Timer showing_;
  tk::Timer pending_;
};

}  // namespace kit
