#include "vextrel/display/platform_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "vextrel/display/monitor_registry.h"
#include "vextrel/display/platform_win32_desktop.h"
#include "vextrel/edid/edid_parse.h"

namespace display {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGenericMonitor = "通用即插即用监视器";
constexpr std::int32_t kErrorGenFailure = 31;
constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kDmInterlaced = 2;
// An EDID holds at most 256 blocks of 128 bytes.
constexpr long kMaxEdidWords = 256 * 128 / 4;

// Xlib reports protocol errors through one process-wide handler whose default
// ends the process. Ours counts them so that a failed request becomes a
// failure code instead.
std::mutex g_error_mutex;
int g_x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
  const std::lock_guard lock(g_error_mutex);
  ++g_x_errors;
  return 0;
}

// The refresh rate in whole hertz of an X mode, rounded down as Windows
// reports it (59.94 Hz is 59). A mode without timing (a virtual screen) has 0.
std::uint32_t refresh_hz(const XRRModeInfo& m) {
  double lines = m.vTotal;
  if (m.modeFlags & RR_DoubleScan) lines *= 2;
  if (m.modeFlags & RR_Interlace) lines /= 2;
  if (m.hTotal == 0 || lines <= 0) return 0;
  // A small tolerance keeps 60.0000 from becoming 59 through rounding.
  return static_cast<std::uint32_t>(static_cast<double>(m.dotClock) / (m.hTotal * lines) + 1e-6);
}

// Whether the X server has RandR, and the first of its event codes. Xlib is
// asked first: libXrandr, asked about a server without the extension, keeps
// a record that it never frees.
bool query_randr(Display* dpy, int& event_base) {
  int opcode = 0, first_event = 0, first_error = 0, error_base = 0;
  return XQueryExtension(dpy, "RANDR", &opcode, &first_event, &first_error) &&
         XRRQueryExtension(dpy, &event_base, &error_base);
}

struct Output {
  std::string name;
  RROutput id = 0;
  RRCrtc crtc = 0;
  bool connected = false;
  std::vector<RRMode> modes;
  int npreferred = 0;
  std::vector<RRCrtc> crtcs;
  std::optional<std::vector<std::uint8_t>> edid;
  std::string pnp;
};

class X11Platform final : public Win32Calls, public Win32Desktop {
 public:
  X11Platform(const std::string& display_name, fs::path sysfs_root,
              std::optional<Source> compositor_without_outputs)
      : Win32Desktop(static_cast<Win32Calls&>(*this)),
        compositor_without_outputs_(compositor_without_outputs),
        sysfs_root_(std::move(sysfs_root)) {
    XSetErrorHandler(&count_x_error);
    // The name Xlib opens: the one given, else $DISPLAY.
    const char* named = XDisplayName(display_name.empty() ? nullptr : display_name.c_str());
    const std::string name = named ? named : "";
    dpy_ = name.empty() ? nullptr : XOpenDisplay(name.c_str());
    if (!dpy_) {
      unreachable_ = Unreachable{
          name.empty() ? Unreachable::Why::kNotNamed : Unreachable::Why::kNoAnswer, name};
    } else if (!query_randr(dpy_, event_base_)) {
      XCloseDisplay(dpy_);
      dpy_ = nullptr;
      unreachable_ = Unreachable{Unreachable::Why::kNoRandr, name};
    }
  }
  ~X11Platform() override {
    if (dpy_) XCloseDisplay(dpy_);
  }
  X11Platform(const X11Platform&) = delete;
  X11Platform& operator=(const X11Platform&) = delete;

  Source source() override { return switch_blocker() ? Source::kXWayland : Source::kX11; }

  std::optional<Unreachable> unreachable() override { return unreachable_; }

  std::optional<SwitchBlocker> switch_blocker() override {
    // XWayland announces itself with an extension of its own name (from
    // version 23.1), and names its outputs XWAYLAND0, XWAYLAND1, ...
    if (!dpy_) return std::nullopt;
    int opcode = 0, event = 0, error = 0;
    const SwitchBlocker xwayland = compositor_without_outputs_
                                       ? SwitchBlocker::kCompositorShowsNoOutput
                                       : SwitchBlocker::kXWaylandOnly;
    if (XQueryExtension(dpy_, "XWAYLAND", &opcode, &event, &error)) return xwayland;
    for (const Output& o : snapshot())
      if (o.name.starts_with("XWAYLAND")) return xwayland;
    return std::nullopt;
  }

  std::optional<Source> compositor_without_outputs() override {
    return switch_blocker() ? compositor_without_outputs_ : std::nullopt;
  }

  int change_fd() override {
    if (!dpy_) return -1;
    if (!watching_) {
      // Screen size, CRTC (mode, position) and output (connected, EDID)
      // changes, whoever makes them: our own switches, the desktop's
      // settings, xrandr, a cable plugged.
      XRRSelectInput(dpy_, DefaultRootWindow(dpy_),
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                         RROutputPropertyNotifyMask);
      XFlush(dpy_);
      watching_ = true;
    }
    return ConnectionNumber(dpy_);
  }

  bool take_changes() override {
    if (!dpy_ || !watching_) return false;
    bool changed = false;
    // XPending reads what the socket holds; events that an earlier request
    // read along with its reply are already queued and counted too.
    while (XPending(dpy_) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == event_base_ + RRScreenChangeNotify ||
          event.type == event_base_ + RRNotify) {
        changed = true;
      }
      XRRUpdateConfiguration(&event);
    }
    return changed;
  }

  bool EnumDisplayDevicesW(const std::string* device, std::uint32_t index, DISPLAY_DEVICEW& record,
                           std::uint32_t /*flags*/) override {
    const std::vector<Output> outputs = snapshot();
    if (device == nullptr) {
      if (index >= outputs.size()) return false;
      const Output& o = outputs[index];
      set_field(record.DeviceName, o.name);
      set_field(record.DeviceString, adapter_description());
      record.StateFlags = o.crtc ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0;
      return true;
    }
    const Output* o = find(outputs, *device);
    if (o == nullptr || !o->connected || index != 0) return false;
    set_field(record.DeviceName, o->name + "\\Monitor0");
    std::string name;
    if (o->edid) name = edid::parse_edid(*o->edid).name;
    set_field(record.DeviceString, name.empty() ? std::string(kGenericMonitor) : name);
    record.StateFlags = o->crtc ? DISPLAY_DEVICE_ACTIVE : 0;
    set_field(record.DeviceID, "MONITOR\\" + o->pnp + "\\" + o->name);
    return true;
  }

  bool EnumDisplaySettingsW(const std::string& device, std::uint32_t index,
                            DEVMODEW& mode) override {
    if (!dpy_) return false;
    Resources res(dpy_);
    if (!res) return false;
    const std::vector<Output> outputs = snapshot(res);
    const Output* o = find(outputs, device);
    if (o == nullptr) return false;
    const std::uint32_t bits = DefaultDepth(dpy_, DefaultScreen(dpy_)) >= 24 ? 32 : 16;
    if (index == ENUM_CURRENT_SETTINGS) {
      if (!o->crtc) return false;
      XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy_, res.get(), o->crtc);
      if (!crtc) return false;
      const XRRModeInfo* info = res.mode(crtc->mode);
      mode.dmPositionX = crtc->x;
      mode.dmPositionY = crtc->y;
      mode.dmPelsWidth = crtc->width;
      mode.dmPelsHeight = crtc->height;
      mode.dmDisplayFrequency = info ? refresh_hz(*info) : 0;
      mode.dmBitsPerPel = bits;
      XRRFreeCrtcInfo(crtc);
      return true;
    }
    if (index >= o->modes.size()) return false;
    const XRRModeInfo* info = res.mode(o->modes[index]);
    if (!info) return false;
    mode.dmPelsWidth = info->width;
    mode.dmPelsHeight = info->height;
    mode.dmDisplayFrequency = refresh_hz(*info);
    mode.dmBitsPerPel = bits;
    mode.dmDisplayFlags = (info->modeFlags & RR_Interlace) ? kDmInterlaced : 0;
    return true;
  }

  std::int32_t ChangeDisplaySettingsExW(const std::string& device, DEVMODEW& mode,
                                        std::uint32_t /*flags*/) override {
    if (!dpy_ || switch_blocker()) return DISP_CHANGE_FAILED;
    Resources res(dpy_);
    if (!res) return DISP_CHANGE_FAILED;
    const std::vector<Output> outputs = snapshot(res);
    const Output* o = find(outputs, device);
    if (o == nullptr) return DISP_CHANGE_BADPARAM;
    if (!o->crtc) return DISP_CHANGE_FAILED;
    RRMode chosen = 0;
    for (const RRMode m : o->modes) {
      const XRRModeInfo* info = res.mode(m);
      if (info && info->width == mode.dmPelsWidth && info->height == mode.dmPelsHeight &&
          refresh_hz(*info) == mode.dmDisplayFrequency) {
        chosen = m;
        break;
      }
    }
    if (!chosen) return DISP_CHANGE_BADMODE;
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy_, res.get(), o->crtc);
    if (!crtc) return DISP_CHANGE_FAILED;
    const XRRModeInfo* info = res.mode(chosen);
    const bool ok = fit_screen(res, o->crtc, crtc->x, crtc->y, info->width, info->height) &&
                    set_crtc(res, o->crtc, crtc->x, crtc->y, chosen, crtc->rotation, o->id);
    XRRFreeCrtcInfo(crtc);
    return ok ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
  }

  std::int32_t SetDisplayConfig(std::uint32_t flags) override {
    if (!(flags & SDC_TOPOLOGY_EXTEND)) return kErrorInvalidParameter;
    if (!dpy_ || switch_blocker()) return kErrorGenFailure;
    Resources res(dpy_);
    if (!res) return kErrorGenFailure;
    // Every connected output that drives no CRTC is switched on in its
    // preferred mode, to the right of the desktop.
    std::vector<RRCrtc> taken;
    for (const Output& o : snapshot(res)) {
      if (!o.connected || o.crtc || o.modes.empty()) continue;
      const RRCrtc crtc = free_crtc(res, o, taken);
      const XRRModeInfo* info = res.mode(o.modes.front());
      if (!crtc || !info) return kErrorGenFailure;
      const int x = desktop_right(res);
      if (!fit_screen(res, crtc, x, 0, info->width, info->height) ||
          !set_crtc(res, crtc, x, 0, o.modes.front(), RR_Rotate_0, o.id)) {
        return kErrorGenFailure;
      }
      taken.push_back(crtc);
    }
    return 0;
  }

  std::optional<RegKey> RegOpenKeyExW(const std::string& path) override {
    std::vector<MonitorEntry> monitors;
    for (Output& o : snapshot())
      if (o.connected) monitors.push_back({o.pnp, o.name, std::move(o.edid)});
    return registry_.open(monitors, path);
  }
  std::optional<RegValue> RegQueryValueExW(RegKey key, const std::string& name) override {
    return registry_.query_value(key, name);
  }
  std::optional<std::uint32_t> RegQueryInfoKeyW(RegKey key) override {
    return registry_.subkey_count(key);
  }
  std::optional<std::string> RegEnumKeyExW(RegKey key, std::uint32_t index) override {
    return registry_.subkey(key, index);
  }
  void RegCloseKey(RegKey key) override { registry_.close(key); }

 private:
  // Screen resources of the moment; freed with the object.
  class Resources {
   public:
    explicit Resources(Display* dpy)
        : res_(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy))) {}
    ~Resources() {
      if (res_) XRRFreeScreenResources(res_);
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    explicit operator bool() const { return res_ != nullptr; }
    XRRScreenResources* get() const { return res_; }
    const XRRModeInfo* mode(RRMode id) const {
      for (int i = 0; i < res_->nmode; ++i) {
        if (res_->modes[i].id == id) return &res_->modes[i];
      }
      return nullptr;
    }

   private:
    XRRScreenResources* res_;
  };

  static const Output* find(const std::vector<Output>& outputs, const std::string& name) {
    const auto it = std::find_if(outputs.begin(), outputs.end(),
                                 [&](const Output& o) { return o.name == name; });
    return it == outputs.end() ? nullptr : &*it;
  }

  std::vector<Output> snapshot() {
    if (!dpy_) return {};
    Resources res(dpy_);
    if (!res) return {};
    return snapshot(res);
  }

  std::vector<Output> snapshot(const Resources& res) {
    std::vector<Output> outputs;
    for (int i = 0; i < res.get()->noutput; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(dpy_, res.get(), res.get()->outputs[i]);
      if (!info) continue;
      Output o;
      o.id = res.get()->outputs[i];
      o.name.assign(info->name, static_cast<std::size_t>(info->nameLen));
      o.crtc = info->crtc;
      o.connected = info->connection == RR_Connected;
      o.modes.assign(info->modes, info->modes + info->nmode);
      o.npreferred = info->npreferred;
      o.crtcs.assign(info->crtcs, info->crtcs + info->ncrtc);
      XRRFreeOutputInfo(info);
      if (o.connected) {
        o.edid = output_edid(o);
        o.pnp = pnp_id(o.edid);
      }
      outputs.push_back(std::move(o));
    }
    return outputs;
  }

  // The output's EDID property, else the kernel's copy of the connector's.
  std::optional<std::vector<std::uint8_t>> output_edid(const Output& o) {
    const Atom edid_atom = XInternAtom(dpy_, "EDID", True);
    if (edid_atom != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      const int status =
          XRRGetOutputProperty(dpy_, o.id, edid_atom, 0, kMaxEdidWords, False, False,
                               AnyPropertyType, &type, &format, &items, &after, &data);
      std::optional<std::vector<std::uint8_t>> edid;
      if (status == Success && format == 8 && items > 0 && data) {
        edid.emplace(data, data + items);
      }
      if (data) XFree(data);
      if (edid) return edid;
    }
    return read_connector_edid(sysfs_root_, connector_names(o.name));
  }

  std::string adapter_description() {
    if (!dpy_) return {};
    std::string name;
    if (XRRProviderResources* providers = XRRGetProviderResources(dpy_, DefaultRootWindow(dpy_))) {
      Resources res(dpy_);
      if (providers->nproviders > 0 && res) {
        if (XRRProviderInfo* info = XRRGetProviderInfo(dpy_, res.get(), providers->providers[0])) {
          name.assign(info->name, static_cast<std::size_t>(info->nameLen));
          XRRFreeProviderInfo(info);
        }
      }
      XRRFreeProviderResources(providers);
    }
    if (name.empty()) name = ServerVendor(dpy_);
    return name;
  }

  RRCrtc free_crtc(const Resources& res, const Output& o, const std::vector<RRCrtc>& taken) {
    for (const RRCrtc c : o.crtcs) {
      if (std::find(taken.begin(), taken.end(), c) != taken.end()) continue;
      XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res.get(), c);
      const bool free = info && info->noutput == 0 && info->mode == None;
      if (info) XRRFreeCrtcInfo(info);
      if (free) return c;
    }
    return 0;
  }

  int desktop_right(const Resources& res) {
    int right = 0;
    for (int i = 0; i < res.get()->ncrtc; ++i) {
      XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res.get(), res.get()->crtcs[i]);
      if (!info) continue;
      if (info->mode != None) right = std::max(right, info->x + static_cast<int>(info->width));
      XRRFreeCrtcInfo(info);
    }
    return right;
  }

  // Grows the screen when the CRTC at (x, y, w, h) would not fit on it.
  bool fit_screen(const Resources& res, RRCrtc changing, int x, int y, unsigned w, unsigned h) {
    int need_w = x + static_cast<int>(w);
    int need_h = y + static_cast<int>(h);
    for (int i = 0; i < res.get()->ncrtc; ++i) {
      if (res.get()->crtcs[i] == changing) continue;
      XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res.get(), res.get()->crtcs[i]);
      if (!info) continue;
      if (info->mode != None) {
        need_w = std::max(need_w, info->x + static_cast<int>(info->width));
        need_h = std::max(need_h, info->y + static_cast<int>(info->height));
      }
      XRRFreeCrtcInfo(info);
    }
    const int screen = DefaultScreen(dpy_);
    const int cur_w = DisplayWidth(dpy_, screen);
    const int cur_h = DisplayHeight(dpy_, screen);
    if (need_w <= cur_w && need_h <= cur_h) return true;
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    if (!XRRGetScreenSizeRange(dpy_, DefaultRootWindow(dpy_), &min_w, &min_h, &max_w, &max_h)) {
      return false;
    }
    need_w = std::max(need_w, cur_w);
    need_h = std::max(need_h, cur_h);
    if (need_w > max_w || need_h > max_h) return false;
    // Keep the physical size in proportion (about 96 dpi when unknown).
    const int mm_w = std::max(1, need_w * 254 / 960);
    const int mm_h = std::max(1, need_h * 254 / 960);
    return checked(
        [&] { XRRSetScreenSize(dpy_, DefaultRootWindow(dpy_), need_w, need_h, mm_w, mm_h); });
  }

  bool set_crtc(const Resources& res, RRCrtc crtc, int x, int y, RRMode mode, Rotation rotation,
                RROutput output) {
    Status status = 0;
    const bool no_error = checked([&] {
      status =
          XRRSetCrtcConfig(dpy_, res.get(), crtc, CurrentTime, x, y, mode, rotation, &output, 1);
    });
    return no_error && status == RRSetConfigSuccess && crtc_shows(crtc, mode);
  }

  // Whether the CRTC now shows `mode`. A server may answer a switch without
  // making it: XWayland grants the request (it emulates modes for fullscreen
  // games) while the compositor's output keeps its own mode, so a switch
  // counts only when the CRTC, read again, shows the mode.
  bool crtc_shows(RRCrtc crtc, RRMode mode) {
    const Resources now(dpy_);
    if (!now) return false;
    XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, now.get(), crtc);
    if (!info) return false;
    const bool shows = info->mode == mode;
    XRRFreeCrtcInfo(info);
    return shows;
  }

  // Runs `request` and reports whether the server answered it without error.
  template <typename Fn>
  bool checked(Fn request) {
    int before = 0;
    {
      const std::lock_guard lock(g_error_mutex);
      before = g_x_errors;
    }
    request();
    XSync(dpy_, False);
    const std::lock_guard lock(g_error_mutex);
    return g_x_errors == before;
  }

  int event_base_ = 0;
  bool watching_ = false;
  Display* dpy_ = nullptr;
  std::optional<Unreachable> unreachable_;  // set when dpy_ could not be had
  std::optional<Source> compositor_without_outputs_;
  fs::path sysfs_root_;
  MonitorRegistry registry_;
};

}  // namespace

std::unique_ptr<DisplayPlatform> make_x11_platform(
    const std::string& display_name, const std::string& sysfs_root,
    std::optional<DisplayPlatform::Source> compositor_without_outputs) {
  return std::make_unique<X11Platform>(display_name, sysfs_root, compositor_without_outputs);
}

}  // namespace display
