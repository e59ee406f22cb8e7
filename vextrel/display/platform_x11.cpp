#include "vextrel/display/platform_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "vextrel/display/kernel_edid.h"
#include "vextrel/display/switch_codes.h"
#include "vextrel/edid/edid_parse.h"

namespace display {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGenericMonitor = "通用即插即用监视器";
constexpr const char* kEdidProperty = "RandR output property EDID";
// An EDID holds at most 256 blocks of 128 bytes.
constexpr long kMaxEdidWords = 256 * 128 / 4;

// Xlib reports protocol errors through one process-wide handler whose default
// ends the process. Ours counts them so that a failed request becomes a
// failure code instead.
std::mutex g_error_mutex;
// Only ever grows; checked() compares two readings of it. Guarded by g_error_mutex.
int g_x_errors = 0;
// Xlib calls this while it processes what the server sent, often in the middle of another Xlib
// call. It takes the mutex itself, so no code may hold that mutex across an Xlib call.
int count_x_error(Display*, XErrorEvent*) {
  const std::lock_guard lock(g_error_mutex);
  ++g_x_errors;
  return 0;
}

struct Refresh {
  std::uint32_t hz = 0;
  std::uint64_t mhz = 0;
};

// The refresh rate of an X mode: in whole hertz rounded down, as Windows
// reports it (59.94 Hz is 59), and to the nearest millihertz. A mode without
// timing (a virtual screen) has 0.
Refresh refresh_of(const XRRModeInfo& m) {
  double lines = m.vTotal;
  if (m.modeFlags & RR_DoubleScan) lines *= 2;
  if (m.modeFlags & RR_Interlace) lines /= 2;
  if (m.hTotal == 0 || lines <= 0) return {};
  // Held below what a whole-hertz count can carry: a server may report
  // any timing (a dot clock near 4 GHz over one interlaced line).
  const double rate = std::min(static_cast<double>(m.dotClock) / (m.hTotal * lines), 4.0e9);
  // A small tolerance keeps 60.0000 from becoming 59 through rounding.
  return {static_cast<std::uint32_t>(rate + 1e-6),
          static_cast<std::uint64_t>(std::llround(rate * 1000))};
}

// A mode ID as the bytes a Mode carries, and back. The protocol sends IDs
// as 32 bits, whatever width Xlib stores them in.
std::vector<std::uint8_t> native_of(RRMode id) {
  const auto wire = static_cast<std::uint32_t>(id);
  std::vector<std::uint8_t> bytes(sizeof wire);
  std::memcpy(bytes.data(), &wire, sizeof wire);
  return bytes;
}
std::optional<RRMode> mode_id_of(const std::vector<std::uint8_t>& native) {
  std::uint32_t wire = 0;
  if (native.size() != sizeof wire) return std::nullopt;
  std::memcpy(&wire, native.data(), sizeof wire);
  return wire == 0 ? std::nullopt : std::optional<RRMode>(wire);
}

// Whether the X server has RandR, and the first of its event codes. Xlib is
// asked first: libXrandr, asked about a server without the extension, keeps
// a record that it never frees.
bool query_randr(Display* dpy, int& event_base) {
  int opcode = 0, first_event = 0, first_error = 0, error_base = 0;
  return XQueryExtension(dpy, "RANDR", &opcode, &first_event, &first_error) &&
         XRRQueryExtension(dpy, &event_base, &error_base);
}

// One RandR output as the screen resources of the moment describe it.
struct RandrOutput {
  std::string name;
  RROutput id = 0;
  RRCrtc crtc = 0;
  bool connected = false;
  std::vector<RRMode> modes;
  int npreferred = 0;
  std::vector<RRCrtc> crtcs;

  bool preferred(RRMode mode) const {
    const auto it = std::find(modes.begin(), modes.end(), mode);
    return it != modes.end() && it - modes.begin() < npreferred;
  }
};

// An output's EDID and the line that says where it was found.
struct FoundEdid {
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string source;
};

class X11Platform final : public DisplayPlatform {
 public:
  X11Platform(const std::string& display_name, fs::path sysfs_root,
              std::optional<Source> compositor_without_outputs)
      : compositor_without_outputs_(compositor_without_outputs),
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
    if (!dpy_) return std::nullopt;
    const Resources res(dpy_);
    return blocker(res);
  }

  std::optional<Source> compositor_without_outputs() override {
    return switch_blocker() ? compositor_without_outputs_ : std::nullopt;
  }

  int change_fd() override {
    if (!dpy_) return -1;
    // The events are selected once per connection, so repeated calls only return the descriptor.
    if (!watching_) {
      // Screen size, CRTC (mode, position) and output (connected, EDID)
      // changes, whoever makes them: our own switches, the desktop's
      // settings, xrandr, a cable plugged.
      XRRSelectInput(dpy_, DefaultRootWindow(dpy_),
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                         RROutputPropertyNotifyMask);
      // The request would otherwise sit in Xlib's buffer while the caller waits on the descriptor,
      // and the server would not know to send events.
      XFlush(dpy_);
      watching_ = true;
    }
    // This is the connection's own socket, which also carries replies, so being readable does not
    // prove a change; take_changes() tells.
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
      // Extension events are numbered from a base the server assigns, hence the offset. Other
      // events are taken off the queue and ignored.
      if (event.type == event_base_ + RRScreenChangeNotify ||
          event.type == event_base_ + RRNotify) {
        changed = true;
      }
      // Refreshes the screen size that Xlib caches. DisplayWidth and DisplayHeight in fit_screen()
      // read that cache and would otherwise keep the old size.
      XRRUpdateConfiguration(&event);
    }
    return changed;
  }

  std::vector<Output> outputs() override {
    std::vector<Output> outputs;
    if (!dpy_) return outputs;
    const Resources res(dpy_);
    if (!res) return outputs;
    const std::string adapter = adapter_description(res);
    for (const RandrOutput& o : snapshot(res)) {
      if (!o.crtc) continue;
      Output out;
      out.device = o.name;
      out.adapter = adapter;
      if (o.connected) {
        out.edid = find_edid(o).bytes;
        std::string name;
        if (out.edid) name = edid::parse_edid(*out.edid).name;
        out.monitor = name.empty() ? std::string(kGenericMonitor) : name;
      }
      if (auto shown = shown_mode(res, o)) {
        out.current = std::move(shown->mode);
        out.desktop = shown->desktop;
      }
      outputs.push_back(std::move(out));
    }
    return outputs;
  }

  std::vector<Mode> modes(const std::string& device) override {
    std::vector<Mode> modes;
    if (!dpy_) return modes;
    const Resources res(dpy_);
    if (!res) return modes;
    const std::vector<RandrOutput> outputs = snapshot(res);
    const RandrOutput* o = find(outputs, device);
    if (o == nullptr) return modes;
    for (const RRMode id : o->modes) {
      if (const XRRModeInfo* info = res.mode(id)) modes.push_back(mode_of(*info, *o));
    }
    return modes;
  }

  std::optional<Mode> current_mode(const std::string& device) override {
    if (!dpy_) return std::nullopt;
    const Resources res(dpy_);
    if (!res) return std::nullopt;
    const std::vector<RandrOutput> outputs = snapshot(res);
    const RandrOutput* o = find(outputs, device);
    if (o == nullptr) return std::nullopt;
    auto shown = shown_mode(res, *o);
    if (!shown) return std::nullopt;
    return std::move(shown->mode);
  }

  std::int32_t switch_mode(const std::string& device, const Mode& mode) override {
    if (!dpy_) return switch_code::kFailed;
    const Resources res(dpy_);
    if (!res || blocker(res)) return switch_code::kFailed;
    const std::vector<RandrOutput> outputs = snapshot(res);
    const RandrOutput* o = find(outputs, device);
    if (o == nullptr) return switch_code::kNoSuchOutput;
    if (!o->crtc) return switch_code::kFailed;
    // Exactly the mode that was listed or shown, while the output still has
    // it: another of the same size and rate is another timing, and a mode
    // removed since then is gone.
    const std::optional<RRMode> chosen = mode_id_of(mode.native);
    const XRRModeInfo* info = chosen ? res.mode(*chosen) : nullptr;
    if (!info || std::find(o->modes.begin(), o->modes.end(), *chosen) == o->modes.end())
      return switch_code::kNoSuchMode;
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy_, res.get(), o->crtc);
    if (!crtc) return switch_code::kFailed;
    const bool ok = fit_screen(res, o->crtc, crtc->x, crtc->y, info->width, info->height) &&
                    set_crtc(res, o->crtc, crtc->x, crtc->y, *chosen, crtc->rotation, o->id);
    XRRFreeCrtcInfo(crtc);
    return ok ? switch_code::kDone : switch_code::kFailed;
  }

  std::vector<OffDesktopMonitor> monitors_off_desktop() override {
    std::vector<OffDesktopMonitor> off;
    if (!dpy_) return off;
    const Resources res(dpy_);
    if (!res) return off;
    for (const RandrOutput& o : snapshot(res))
      if (o.connected && !o.crtc) off.push_back({o.name, find_edid(o).bytes});
    return off;
  }

  std::int32_t extend_desktop() override {
    if (!dpy_) return switch_code::kExtendFailed;
    const Resources res(dpy_);
    if (!res || blocker(res)) return switch_code::kExtendFailed;
    // Every connected output that drives no CRTC is switched on in its
    // preferred mode, to the right of the desktop.
    std::vector<RRCrtc> taken;
    for (const RandrOutput& o : snapshot(res)) {
      if (!o.connected || o.crtc || o.modes.empty()) continue;
      const RRCrtc crtc = free_crtc(res, o, taken);
      const XRRModeInfo* info = res.mode(o.modes.front());
      if (!crtc || !info) return switch_code::kExtendFailed;
      const int x = desktop_right(res);
      if (!fit_screen(res, crtc, x, 0, info->width, info->height) ||
          !set_crtc(res, crtc, x, 0, o.modes.front(), RR_Rotate_0, o.id)) {
        return switch_code::kExtendFailed;
      }
      taken.push_back(crtc);
    }
    return switch_code::kDone;
  }

  std::vector<std::string> identity_lines(const std::string& device) override {
    if (!dpy_) return {};
    const Resources res(dpy_);
    if (!res) return {};
    const std::vector<RandrOutput> outputs = snapshot(res);
    const RandrOutput* o = find(outputs, device);
    if (o == nullptr) return {};
    // Without a monitor connected there is no EDID to look for.
    if (!o->connected) return {"edid source: none (looked nowhere: RandR reports no monitor)"};
    return {find_edid(*o).source};
  }

 private:
  // Screen resources of the moment; freed with the object.
  class Resources {
   public:
    // The "Current" request returns what the server already knows. The plain one makes it probe
    // the connectors, which can be slow, and this runs on nearly every call.
    explicit Resources(Display* dpy)
        : res_(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy))) {}
    ~Resources() {
      if (res_) XRRFreeScreenResources(res_);
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    // Must be tested before get() is dereferenced or mode() is called; neither checks for null.
    explicit operator bool() const { return res_ != nullptr; }
    XRRScreenResources* get() const { return res_; }
    // The pointer belongs to this object and ends with it. An id that is not listed, such as None,
    // gives null.
    const XRRModeInfo* mode(RRMode id) const {
      for (int i = 0; i < res_->nmode; ++i) {
        if (res_->modes[i].id == id) return &res_->modes[i];
      }
      return nullptr;
    }

   private:
    XRRScreenResources* res_;
  };

  // What the CRTC of an output shows now, and where.
  struct Shown {
    Mode mode;
    Rect desktop;
  };

  static const RandrOutput* find(const std::vector<RandrOutput>& outputs, const std::string& name) {
    const auto it = std::find_if(outputs.begin(), outputs.end(),
                                 [&](const RandrOutput& o) { return o.name == name; });
    return it == outputs.end() ? nullptr : &*it;
  }

  std::vector<RandrOutput> snapshot(const Resources& res) {
    std::vector<RandrOutput> outputs;
    for (int i = 0; i < res.get()->noutput; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(dpy_, res.get(), res.get()->outputs[i]);
      if (!info) continue;
      RandrOutput o;
      o.id = res.get()->outputs[i];
      o.name.assign(info->name, static_cast<std::size_t>(info->nameLen));
      o.crtc = info->crtc;
      o.connected = info->connection == RR_Connected;
      o.modes.assign(info->modes, info->modes + info->nmode);
      o.npreferred = info->npreferred;
      o.crtcs.assign(info->crtcs, info->crtcs + info->ncrtc);
      XRRFreeOutputInfo(info);
      outputs.push_back(std::move(o));
    }
    return outputs;
  }

  std::optional<SwitchBlocker> blocker(const Resources& res) {
    // XWayland announces itself with an extension of its own name (from
    // version 23.1), and names its outputs XWAYLAND0, XWAYLAND1, ...
    int opcode = 0, event = 0, error = 0;
    const SwitchBlocker xwayland = compositor_without_outputs_
                                       ? SwitchBlocker::kCompositorShowsNoOutput
                                       : SwitchBlocker::kXWaylandOnly;
    if (XQueryExtension(dpy_, "XWAYLAND", &opcode, &event, &error)) return xwayland;
    if (!res) return std::nullopt;
    for (const RandrOutput& o : snapshot(res))
      if (o.name.starts_with("XWAYLAND")) return xwayland;
    return std::nullopt;
  }

  std::uint32_t bits_per_pixel() const {
    return DefaultDepth(dpy_, DefaultScreen(dpy_)) >= 24 ? 32 : 16;
  }

  Mode mode_of(const XRRModeInfo& info, const RandrOutput& o) const {
    const Refresh refresh = refresh_of(info);
    Mode mode;
    mode.width = info.width;
    mode.height = info.height;
    mode.hz = refresh.hz;
    mode.refresh_mhz = refresh.mhz;
    mode.bits_per_pixel = bits_per_pixel();
    mode.interlaced = (info.modeFlags & RR_Interlace) != 0;
    mode.preferred = o.preferred(info.id);
    mode.native = native_of(info.id);
    return mode;
  }

  // The mode of the output's CRTC, sized as the CRTC is: a rotated output
  // shows its mode turned.
  std::optional<Shown> shown_mode(const Resources& res, const RandrOutput& o) {
    if (!o.crtc) return std::nullopt;
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy_, res.get(), o.crtc);
    if (!crtc) return std::nullopt;
    Shown shown;
    if (const XRRModeInfo* info = res.mode(crtc->mode)) {
      shown.mode = mode_of(*info, o);
    } else {
      shown.mode.bits_per_pixel = bits_per_pixel();
      shown.mode.native = native_of(crtc->mode);
    }
    shown.mode.width = crtc->width;
    shown.mode.height = crtc->height;
    shown.desktop = Rect{crtc->x, crtc->y, static_cast<std::int32_t>(crtc->width),
                         static_cast<std::int32_t>(crtc->height)};
    XRRFreeCrtcInfo(crtc);
    return shown;
  }

  // The output's EDID property, else the kernel's copy of the connector's.
  FoundEdid find_edid(const RandrOutput& o) {
    if (auto edid = edid_property(o)) {
      return {std::move(edid), fmt::format("edid source: X server ({})", kEdidProperty)};
    }
    const std::vector<std::string> connectors = connector_names(o.name);
    if (auto found = find_connector_edid(sysfs_root_, connectors)) {
      return {std::move(found->bytes),
              fmt::format("edid source: kernel ({})", found->path.string())};
    }
    std::vector<std::string> places = {kEdidProperty};
    for (const std::string& c : connectors)
      places.push_back((sysfs_root_ / "class" / "drm" / ("card*-" + c) / "edid").string());
    return {std::nullopt, fmt::format("edid source: none (looked in {})", fmt::join(places, ", "))};
  }

  std::optional<std::vector<std::uint8_t>> edid_property(const RandrOutput& o) {
    const Atom edid_atom = XInternAtom(dpy_, "EDID", True);
    if (edid_atom == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XRRGetOutputProperty(dpy_, o.id, edid_atom, 0, kMaxEdidWords, False, False,
                                            AnyPropertyType, &type, &format, &items, &after, &data);
    std::optional<std::vector<std::uint8_t>> edid;
    if (status == Success && format == 8 && items > 0 && data) edid.emplace(data, data + items);
    if (data) XFree(data);
    return edid;
  }

  std::string adapter_description(const Resources& res) {
    std::string name;
    if (XRRProviderResources* providers = XRRGetProviderResources(dpy_, DefaultRootWindow(dpy_))) {
      if (providers->nproviders > 0) {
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

  RRCrtc free_crtc(const Resources& res, const RandrOutput& o, const std::vector<RRCrtc>& taken) {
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
      // Idle CRTCs are passed over. With 1920 wide at x 0 and 1280 wide at x 1920 the result is
      // 3200; with nothing on, it is 0.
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
      // The CRTC being changed counts with its new area, passed in as arguments; its old area is
      // about to go.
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
    // The screen is not made smaller when less is needed. A 1920x1080 desktop that gains 2560x1440
    // at x 1920 needs 4480x1440 and goes on below.
    if (need_w <= cur_w && need_h <= cur_h) return true;
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    if (!XRRGetScreenSizeRange(dpy_, DefaultRootWindow(dpy_), &min_w, &min_h, &max_w, &max_h)) {
      return false;
    }
    // A side that is already larger than needed keeps its size while the other one grows.
    need_w = std::max(need_w, cur_w);
    need_h = std::max(need_h, cur_h);
    // Beyond the server's limit the request would only fail, so the caller learns it before
    // anything is changed.
    if (need_w > max_w || need_h > max_h) return false;
    // Keep the physical size in proportion (about 96 dpi when unknown).
    const int mm_w = std::max(1, need_w * 254 / 960);
    // 25.4 mm an inch over 96 dots, in whole numbers: 1440 pixels give 381 mm. The lower bound
    // avoids a size of 0.
    const int mm_h = std::max(1, need_h * 254 / 960);
    return checked(
        [&] { XRRSetScreenSize(dpy_, DefaultRootWindow(dpy_), need_w, need_h, mm_w, mm_h); });
  }

  bool set_crtc(const Resources& res, RRCrtc crtc, int x, int y, RRMode mode, Rotation rotation,
                RROutput output) {
    Status status = 0;
    const bool no_error = checked([&] {
      // The server can turn a request down through this status without raising a protocol error,
      // so both are checked, and then the CRTC itself.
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
    // The caller's resources date from before the switch, so they are fetched again.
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
      // The lock covers only the reading. Held across the request, it would deadlock with
      // count_x_error(), which takes the same mutex on the same thread.
      const std::lock_guard lock(g_error_mutex);
      before = g_x_errors;
    }
    request();
    // Requests are buffered and errors arrive later; XSync waits until the server has handled
    // everything, so an error from this request has been counted by now.
    XSync(dpy_, False);
    const std::lock_guard lock(g_error_mutex);
    // The counter is shared by the whole process, so an error on another connection in the
    // meantime also makes this request count as failed.
    return g_x_errors == before;
  }

  int event_base_ = 0;
  bool watching_ = false;
  Display* dpy_ = nullptr;
  std::optional<Unreachable> unreachable_;  // set when dpy_ could not be had
  std::optional<Source> compositor_without_outputs_;
  fs::path sysfs_root_;
};

}  // namespace

std::unique_ptr<DisplayPlatform> make_x11_platform(
    const std::string& display_name, const std::string& sysfs_root,
    std::optional<DisplayPlatform::Source> compositor_without_outputs) {
  return std::make_unique<X11Platform>(display_name, sysfs_root, compositor_without_outputs);
}

}  // namespace display
