// The display platform of Windows: the real user32 and registry calls under
// the Windows desktop logic. The system's records are copied to and from
// ours, whose layout is checked here against the system's to the byte.
// Our records and constants share their names with the system's macros, so
// our header comes first and <windows.h> after it.
#include "vextrel/display/platform_win32_desktop.h"
// (keep this order)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <map>

namespace display {

namespace {

using SysDevice = ::DISPLAY_DEVICEW;
using SysMode = ::DEVMODEW;
// Records cross between the two declarations by memcpy, and equal size alone would not notice two
// swapped fields; the offset checks catch a field that has moved.
static_assert(sizeof(SysDevice) == sizeof(display::DISPLAY_DEVICEW));
static_assert(offsetof(SysDevice, StateFlags) == offsetof(display::DISPLAY_DEVICEW, StateFlags));
static_assert(offsetof(SysDevice, DeviceID) == offsetof(display::DISPLAY_DEVICEW, DeviceID));
static_assert(sizeof(SysMode) == sizeof(display::DEVMODEW));
static_assert(offsetof(SysMode, dmFields) == offsetof(display::DEVMODEW, dmFields));
static_assert(offsetof(SysMode, dmBitsPerPel) == offsetof(display::DEVMODEW, dmBitsPerPel));
static_assert(offsetof(SysMode, dmPelsWidth) == offsetof(display::DEVMODEW, dmPelsWidth));
static_assert(offsetof(SysMode, dmDisplayFrequency) ==
              offsetof(display::DEVMODEW, dmDisplayFrequency));

// Registry values larger than this are not read: an EDID is at most 32 KiB.
constexpr DWORD kMaxValueBytes = 1024 * 1024;

// wchar_t is 16 bits on Windows, so each UTF-16 unit becomes one wchar_t and a surrogate pair
// stays two.
std::wstring wide(const std::string& utf8) {
  const std::u16string text = utf8_to_utf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
  return utf16_to_utf8(std::u16string(text, text + length));
}

class SystemCalls final : public Win32Calls {
 public:
  bool EnumDisplayDevicesW(const std::string* device, std::uint32_t index,
                           display::DISPLAY_DEVICEW& record, std::uint32_t flags) override {
    SysDevice d;
    // The caller's record goes in first because Windows reads the structure size from its cb field
    // and refuses a record without it.
    std::memcpy(&d, &record, sizeof d);
    const std::wstring name = device ? wide(*device) : std::wstring();
    const BOOL ok = ::EnumDisplayDevicesW(device ? name.c_str() : nullptr, index, &d, flags);
    std::memcpy(&record, &d, sizeof d);
    return ok != FALSE;
  }

  bool EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                            display::DEVMODEW& mode) override {
    SysMode m;
    // Copied in for the sizes the caller set in the record. Index 0 also makes Windows refresh its
    // cached mode list, so a walk over the modes has to begin there.
    std::memcpy(&m, &mode, sizeof m);
    const BOOL ok = ::EnumDisplaySettingsW(wide(device).c_str(), index, &m);
    std::memcpy(&mode, &m, sizeof m);
    return ok != FALSE;
  }

  std::int32_t ChangeDisplaySettingsExW(const std::string& device, display::DEVMODEW& mode,
                                        std::uint32_t flags) override {
    // The system works on a copy that is not copied back, so the caller's record keeps what was
    // asked for.
    SysMode m;
    std::memcpy(&m, &mode, sizeof m);
    const LONG code = ::ChangeDisplaySettingsExW(wide(device).c_str(), &m, nullptr, flags, nullptr);
    return static_cast<std::int32_t>(code);
  }

  std::int32_t SetDisplayConfig(std::uint32_t flags) override {
    // With no path or mode arrays, the flags must name a topology, as extend_desktop() does with
    // SDC_TOPOLOGY_EXTEND.
    return static_cast<std::int32_t>(::SetDisplayConfig(0, nullptr, 0, nullptr, flags));
  }

  std::optional<RegKey> RegOpenKeyExW(const std::string& path) override {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // Callers get a counter value, not the HKEY. Numbers are not reused, so an id kept after
    // RegCloseKey() finds nothing rather than a key opened later.
    const RegKey id = next_++;
    keys_[id] = key;
    return id;
  }

  std::optional<RegValue> RegQueryValueExW(RegKey key, const std::string& name) override {
    const HKEY k = find(key);
    if (!k) return std::nullopt;
    const std::wstring value_name = wide(name);
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer this call only asks for the size, so the limit is checked before memory is
    // reserved.
    if (::RegQueryValueExW(k, value_name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        size > kMaxValueBytes) {
      return std::nullopt;
    }
    RegValue value;
    value.data.resize(size);
    // If the value has grown since the size was asked, this fails with ERROR_MORE_DATA and the
    // value counts as unreadable.
    if (::RegQueryValueExW(k, value_name.c_str(), nullptr, &type, value.data.data(), &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // size now holds the bytes really written: a value that shrank from 256 to 128 bytes between
    // the calls is cut to 128, without trailing zeros.
    value.data.resize(size);
    value.type = type;
    return value;
  }

  std::optional<std::uint32_t> RegQueryInfoKeyW(RegKey key) override {
    const HKEY k = find(key);
    DWORD subkeys = 0;
    if (!k || ::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return subkeys;
  }

  std::optional<std::string> RegEnumKeyExW(RegKey key, std::uint32_t index) override {
    const HKEY k = find(key);
    wchar_t name[256];  // key names are at most 255 characters
    // Goes in as the buffer's room with the terminator and comes back as the name's length without
    // it, which is what narrow() needs.
    DWORD length = 256;
    if (!k || ::RegEnumKeyExW(k, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                  ERROR_SUCCESS) {
      return std::nullopt;
    }
    return narrow(name, length);
  }

  void RegCloseKey(RegKey key) override {
    const auto it = keys_.find(key);
    // An unknown or already closed id is ignored, so a second close never reaches the system.
    if (it == keys_.end()) return;
    ::RegCloseKey(it->second);
    keys_.erase(it);
  }

 private:
  HKEY find(RegKey key) const {
    const auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : it->second;
  }

  std::map<RegKey, HKEY> keys_;
  RegKey next_ = 1;
};

}  // namespace

DisplayPlatform& system_display_platform() {
  // The order matters: platform works through calls, so calls is built first and, statics being
  // destroyed in reverse, outlives it.
  static SystemCalls calls;
  static Win32Desktop platform(calls);
  return platform;
}

}  // namespace display
