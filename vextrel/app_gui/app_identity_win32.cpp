/*
 * Converts the UTF-8 ID to UTF-16 and hands it to the shell.
 */
#include <shobjidl.h>
#include <windows.h>

#include <string>

#include "vextrel/app_gui/app_identity.h"

namespace app_gui {

void set_app_identity(const char* id) {
  // Length -1 makes the count include the terminating NUL: "abc" gives 4, and 0 means failure.
  const int n = MultiByteToWideChar(CP_UTF8, 0, id, -1, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, id, -1, wide.data(), n);
  (void)SetCurrentProcessExplicitAppUserModelID(wide.c_str());
}

}  // namespace app_gui
