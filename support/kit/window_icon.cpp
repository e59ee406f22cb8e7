#include "support/kit/window_icon.h"

#include "support/tk/tk.h"

namespace kit {

bool set_default_icon(tk::Interp& interp, const std::filesystem::path& ico) {
#ifdef _WIN32
  return interp.try_call({"wm", "iconbitmap", ".", "-default", ico.string()}).has_value();
#else
  std::filesystem::path png = ico;
  png.replace_extension(".png");
  const auto photo = interp.try_call({"image", "create", "photo", "-file", png.string()});
  return photo && interp.try_call({"wm", "iconphoto", ".", "-default", *photo}).has_value();
#endif
}

}  // namespace kit
