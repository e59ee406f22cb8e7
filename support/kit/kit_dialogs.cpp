// Modal dialogs: built hidden, keys for their buttons, shown centred over
// their parent on its monitor with the input grab.
#include "support/kit/kit.h"

#include "support/kit/window_icon.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "support/kit/kit_detail.h"

namespace kit {

using namespace detail;

void Kit::dialog(const std::string& path, const std::string& parent, const std::string& title,
                 const DialogOptions& o) {
  interp_.call({"toplevel", path});
  interp_.call({"wm", "withdraw", path});
  interp_.call({"wm", "title", path, title});
  interp_.call({"wm", "transient", path, parent});
  if (!o.resizable) interp_.call({"wm", "resizable", path, "0", "0"});
  if (o.size.width > 0 && o.size.height > 0) {
    dialog_sizes_[path] = {px(o.size.width), px(o.size.height)};
  } else {
    dialog_sizes_.erase(path);  // a path used again for a dialog of its own size
  }
  const std::string close = callback(path, [this, path](const auto&) {
    interp_.try_call({"destroy", path});
  });
  interp_.call({"wm", "protocol", path, "WM_DELETE_WINDOW", close});
  interp_.call({"bind", path, "<Escape>", close});
  on_recolour(path, [this, path](Appearance a) {
    interp_.try_call({path, "configure", "-background", palette(a).window});
  });
}

void Kit::dialog_keys(const std::string& path, const std::string& default_button,
                      const std::string& cancel_button) {
  // Bound on the toplevel, which is in every child's binding tags: a key
  // pressed in an entry of the dialog reaches it too.
  const auto press = [this, path](const std::string& button) {
    return callback(path, [this, button](const auto&) {
      if (interp_.exists(button)) interp_.try_call({button, "invoke"});
    });
  };
  if (!default_button.empty()) {
    const std::string cmd = press(default_button);
    interp_.call({"bind", path, "<Return>", cmd});
    interp_.call({"bind", path, "<KP_Enter>", cmd});
  }
  if (!cancel_button.empty()) interp_.call({"bind", path, "<Escape>", press(cancel_button)});
}

void Kit::show_dialog(const std::string& path, const std::string& parent) {
  interp_.call({"update", "idletasks"});
  const auto number = [&](const std::vector<std::string>& words) {
    return std::atoi(interp_.try_call(words).value_or("0").c_str());
  };
  // The size the dialog was given, else the one its content asks for; both
  // kept within the monitor that shows the parent's centre.
  Rect r{0, 0, number({"winfo", "reqwidth", path}), number({"winfo", "reqheight", path})};
  bool sized = false;
  if (const auto it = dialog_sizes_.find(path); it != dialog_sizes_.end()) {
    r.width = it->second.width;
    r.height = it->second.height;
    sized = true;
    dialog_sizes_.erase(it);
  }
  const Point centre{number({"winfo", "rootx", parent}) + number({"winfo", "width", parent}) / 2,
                     number({"winfo", "rooty", parent}) + number({"winfo", "height", parent}) / 2};
  Rect work{0, 0, number({"winfo", "screenwidth", path}), number({"winfo", "screenheight", path})};
  if (const auto area = monitor_work_area(interp_, centre)) work = *area;
  const Size frame = window_frame(scale_);
  const Rect wanted = r;
  r.width = std::min(r.width, std::max(1, work.width - frame.width));
  r.height = std::min(r.height, std::max(1, work.height - frame.height));
  sized = sized || r.width != wanted.width || r.height != wanted.height;
  r.x = centre.x - (r.width + frame.width) / 2;
  r.y = centre.y - (r.height + frame.height) / 2;
  r = keep_within(r, {work.x, work.y, work.width - frame.width, work.height - frame.height});
  // A dialog without a size of its own keeps following its content.
  interp_.call({"wm", "geometry", path,
                sized ? fmt::format("{}x{}+{}+{}", r.width, r.height, r.x, r.y)
                      : fmt::format("+{}+{}", r.x, r.y)});
  interp_.call({"wm", "deiconify", path});
  give_program_icon(interp_, path);
  interp_.try_call({"grab", "set", path});
  interp_.try_call({"focus", path});
  grab_timers_.push_back(interp_.after(150, [this, path] {
    if (interp_.exists(path)) interp_.try_call({"grab", "set", path});
  }));
}

}  // namespace kit
