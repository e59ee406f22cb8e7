// The hidden window that hears Windows' display and device broadcasts.
#include <windows.h>
// windows.h first: dbt.h needs its types.
#include <dbt.h>

#include "support/kit/desktop_events.h"

namespace kit {

namespace {

constexpr const wchar_t* kClassName = L"VextrelDesktopEvents";

// The device interface classes asked for: COM ports and monitors (their
// GUIDs as the Windows DDK defines them).
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr GUID kMonitorInterface = {
    0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};

}  // namespace

// Held by unique_ptr, so its address, which the window keeps as user data, stays fixed for as long
// as the window exists.
struct DesktopEvents::State {
  Handlers handlers;
  HWND window = nullptr;
  HDEVNOTIFY ports = nullptr;
  HDEVNOTIFY monitors = nullptr;

  // Static because Windows calls it with no object: the State comes from the window's user data.
  // That is null while CreateWindowExW runs and once the destructor has cleared it, and then
  // messages get only the default handling.
  static LRESULT CALLBACK on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* s = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (s != nullptr) {
      if (message == WM_DISPLAYCHANGE && s->handlers.displays_changed) {
        s->handlers.displays_changed();
      } else if (message == WM_DEVICECHANGE) {
        s->device_changed(wparam, lparam);
      }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  // One plugged adapter can arrive as a device tree change, a port event and an interface event,
  // so a handler may run several times for one change and must bear repeats.
  void device_changed(WPARAM event, LPARAM data) {
    if (event == DBT_DEVNODES_CHANGED) {
      // Something in the device tree: either may have changed.
      if (handlers.ports_changed) handlers.ports_changed();
      if (handlers.displays_changed) handlers.displays_changed();
      return;
    }
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    // For these two events lparam points to a common header; its device type must be checked
    // before casting to the larger interface structure.
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (header == nullptr) return;
    if (header->dbch_devicetype == DBT_DEVTYP_PORT) {
      if (handlers.ports_changed) handlers.ports_changed();
    } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
      const auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
      if (IsEqualGUID(iface->dbcc_classguid, kMonitorInterface)) {
        if (handlers.displays_changed) handlers.displays_changed();
      } else if (handlers.ports_changed) {
        // Only two interface classes are registered for, so one that is not the monitors' is taken
        // as COM ports.
        handlers.ports_changed();
      }
    }
  }

  // Needs `window` to exist already, as the notices are sent to it. A null result means that
  // registration failed, and the destructor skips it.
  HDEVNOTIFY register_for(const GUID& interface_class) const {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interface_class;
    return RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
};

DesktopEvents::DesktopEvents(Handlers handlers) : state_(std::make_unique<State>()) {
  state_->handlers = std::move(handlers);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &State::on_message;
  cls.hInstance = instance;
  cls.lpszClassName = kClassName;
  RegisterClassExW(&cls);  // fails harmlessly when already registered
  // A top-level window, never shown: message-only windows hear no
  // broadcasts.
  state_->window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, instance, nullptr);
  // Without a window the object still stands, but no handler is ever called and the null handles
  // leave the destructor nothing to do.
  if (state_->window == nullptr) return;
  SetWindowLongPtrW(state_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
  state_->ports = state_->register_for(kComPortInterface);
  state_->monitors = state_->register_for(kMonitorInterface);
}

DesktopEvents::~DesktopEvents() {
  if (state_->ports) UnregisterDeviceNotification(state_->ports);
  if (state_->monitors) UnregisterDeviceNotification(state_->monitors);
  if (state_->window) {
    // DestroyWindow sends further messages to on_message before it returns; clearing the pointer
    // first keeps them from reaching the handlers during destruction.
    SetWindowLongPtrW(state_->window, GWLP_USERDATA, 0);
    DestroyWindow(state_->window);
  }
}

}  // namespace kit
