// The Win32 display-device and display-mode records, written from their
// documented field tables so that the display logic builds and runs the same
// everywhere. UTF-16 text fields are char16_t arrays, zero-terminated.
// On Windows the platform layer copies between these and the system's own
// records; the layouts are checked to match there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace display {

// One display adapter or monitor as EnumDisplayDevicesW reports it (840 bytes).
struct DISPLAY_DEVICEW {
  std::uint32_t cb;
  char16_t DeviceName[32];
  char16_t DeviceString[128];
  std::uint32_t StateFlags;
  char16_t DeviceID[128];
  char16_t DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEW) == 840);

// One display mode as EnumDisplaySettingsW reports it, display variant of the
// record (220 bytes, no driver-private bytes after it).
struct DEVMODEW {
  char16_t dmDeviceName[32];
  std::uint16_t dmSpecVersion;
  std::uint16_t dmDriverVersion;
  std::uint16_t dmSize;
  std::uint16_t dmDriverExtra;
  std::uint32_t dmFields;
  std::int32_t dmPositionX;
  std::int32_t dmPositionY;
  std::uint32_t dmDisplayOrientation;
  std::uint32_t dmDisplayFixedOutput;
  std::int16_t dmColor;
  std::int16_t dmDuplex;
  std::int16_t dmYResolution;
  std::int16_t dmTTOption;
  std::int16_t dmCollate;
  char16_t dmFormName[32];
  std::uint16_t dmLogPixels;
  std::uint32_t dmBitsPerPel;
  std::uint32_t dmPelsWidth;
  std::uint32_t dmPelsHeight;
  std::uint32_t dmDisplayFlags;
  std::uint32_t dmDisplayFrequency;
  std::uint32_t dmICMMethod;
  std::uint32_t dmICMIntent;
  std::uint32_t dmMediaType;
  std::uint32_t dmDitherType;
  std::uint32_t dmReserved1;
  std::uint32_t dmReserved2;
  std::uint32_t dmPanningWidth;
  std::uint32_t dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmPositionX) == 76);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);

// Mode index that asks EnumDisplaySettingsW for the current settings.
inline constexpr std::uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFFU;

// StateFlags bit: adapter attached to the desktop / monitor active.
inline constexpr std::uint32_t DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1U;
inline constexpr std::uint32_t DISPLAY_DEVICE_ACTIVE = 0x1U;

// SetDisplayConfig flags.
inline constexpr std::uint32_t SDC_TOPOLOGY_EXTEND = 4;
inline constexpr std::uint32_t SDC_APPLY = 128;

// dmFields bits requested by a mode change.
inline constexpr std::uint32_t DM_BITSPERPEL = 0x40000;
inline constexpr std::uint32_t DM_PELSWIDTH = 0x80000;
inline constexpr std::uint32_t DM_PELSHEIGHT = 0x100000;
inline constexpr std::uint32_t DM_DISPLAYFREQUENCY = 0x400000;

// ChangeDisplaySettingsExW results.
inline constexpr std::int32_t DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr std::int32_t DISP_CHANGE_RESTART = 1;
inline constexpr std::int32_t DISP_CHANGE_FAILED = -1;
inline constexpr std::int32_t DISP_CHANGE_BADMODE = -2;
inline constexpr std::int32_t DISP_CHANGE_BADPARAM = -5;

// dmDisplayFlags bit of an interlaced mode.
inline constexpr std::uint32_t DM_INTERLACED = 0x2U;

// Registry value type of binary data.
inline constexpr std::uint32_t REG_BINARY = 3;

// A fresh zero-filled record with its size field set, as every call wants.
DISPLAY_DEVICEW new_display_device();
DEVMODEW new_devmode();

// Text of a zero-terminated UTF-16 field (read up to its first zero unit) as
// UTF-8, and UTF-8 text stored into such a field (cut to fit, terminated).
std::string field_text(const char16_t* field, std::size_t units);
template <std::size_t N>
std::string field_text(const char16_t (&field)[N]) {
  return field_text(field, N);
}
void set_field(char16_t* field, std::size_t units, const std::string& utf8);
template <std::size_t N>
void set_field(char16_t (&field)[N], const std::string& utf8) {
  set_field(field, N, utf8);
}

// UTF-8 <-> UTF-16 for device names and registry paths. Malformed input
// becomes U+FFFD; nothing fails.
std::u16string utf8_to_utf16(const std::string& utf8);
std::string utf16_to_utf8(const std::u16string& utf16);

}  // namespace display
