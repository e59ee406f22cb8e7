/*
 * Runs a Tcl/Tk interpreter from C++: commands go in as lists of words, results come back as
 * strings, and Tcl errors become TkError. Events travel the other way through static trampolines,
 * which find their C++ state behind Tcl's ClientData pointer and catch what the callbacks throw. A
 * failing command hands its message back to Tcl as an error, while a failing timer, idle call or
 * file watch goes to report_background_error. Command, Timer and FdWatch unregister themselves
 * when destroyed, so a caller must keep the returned object for as long as it wants the callbacks.
 * Commands reach the interpreter through a plain Interp pointer and must be gone before it.
 */
#include "support/tk/tk.h"

#include <tcl.h>
#include <tk.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <string>
#endif

namespace tk {

namespace {

Tcl_Interp* as_tcl(void* p) {
  return static_cast<Tcl_Interp*>(p);
}

// Copies the text, so it outlives a later Tcl_ResetResult or Tcl_DeleteInterp; the constructor
// reads its error message this way before deleting the interpreter.
std::string result_of(Tcl_Interp* interp) {
  return Tcl_GetStringResult(interp);
}

// Owned by the Tcl command, not by Command: delete_command_data frees it when Tcl drops the
// command.
struct CommandData {
  std::function<void(const std::vector<std::string>&)> fn;
};

// The one trampoline for every C++ command: exceptions never cross into C.
int command_trampoline(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* cmd = static_cast<CommandData*>(data);
  try {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
    // objv[0] is the command's own name, so objc = 3 gives two arguments.
    for (int i = 1; i < objc; ++i)
      args.emplace_back(Tcl_GetString(objv[i]));
    cmd->fn(args);
    return TCL_OK;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown C++ exception", -1));
  }
  return TCL_ERROR;
}

void delete_command_data(ClientData data) {
  delete static_cast<CommandData*>(data);
}

}  // namespace

// Shared by the Timer object and the event loop, so either may let go first.
struct Timer::State {
  Interp* interp = nullptr;
  Tcl_TimerToken token = nullptr;
  bool idle = false;  // a when-idle call, not a timer
  std::function<void()> fn;
  // True from scheduling until the call fires or is cancelled; holder is set for exactly that
  // time.
  bool pending = false;
  std::shared_ptr<Timer::State>* holder = nullptr;  // the event loop's reference
};

namespace {
void timer_trampoline(ClientData data) {
  // The state is kept alive by the event loop's reference until it fires.
  auto* holder = static_cast<std::shared_ptr<Timer::State>*>(data);
  // The callback may replace its own Timer, as QueuePoll does when it schedules the next tick.
  // This local reference keeps the running function alive until it returns.
  const std::shared_ptr<Timer::State> state = *holder;
  delete holder;
  // Cleared before the callback runs, so that a cancel() from inside it finds nothing pending and
  // does not delete the holder a second time.
  state->holder = nullptr;
  state->pending = false;
  state->token = nullptr;
  // A timer has no caller to return an error to: it is reported, and the
  // event loop goes on.
  try {
    if (state->fn) state->fn();
  } catch (const std::exception& e) {
    state->interp->report_background_error(e.what());
  } catch (...) {
    state->interp->report_background_error("unknown C++ exception");
  }
}
}  // namespace

Command::~Command() {
  if (interp_ && !name_.empty()) {
    Tcl_DeleteCommand(as_tcl(interp_->raw()), name_.c_str());
  }
}

// The source forgets the name, so only one object deletes the Tcl command.
Command::Command(Command&& other) noexcept : interp_(other.interp_), name_(std::move(other.name_)) {
  other.interp_ = nullptr;
  other.name_.clear();
}

Command& Command::operator=(Command&& other) noexcept {
  if (this != &other) {
    // `old` takes the present command and deletes it at the end of this block, once the new one is
    // in place.
    Command old(std::move(*this));
    interp_ = other.interp_;
    name_ = std::move(other.name_);
    other.interp_ = nullptr;
    other.name_.clear();
  }
  return *this;
}

Timer::~Timer() {
  cancel();
}
Timer::Timer(Timer&& other) noexcept = default;
Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    // Without this, the event loop's own reference would keep the replaced timer alive and it
    // would still fire.
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

// Does nothing for an empty, fired or already cancelled timer, so it may be called repeatedly.
void Timer::cancel() {
  if (state_ && state_->pending) {
    // Tcl will never call the trampoline now, so its reference goes here.
    if (state_->idle) {
      // Tcl finds an idle call by function and data pointer, so this must be the very holder given
      // to Tcl_DoWhenIdle.
      Tcl_CancelIdleCall(&timer_trampoline, state_->holder);
    } else {
      Tcl_DeleteTimerHandler(state_->token);
    }
    state_->pending = false;
    // Frees whatever the callback captured now, even if the Timer object lives on.
    state_->fn = nullptr;
    auto* holder = state_->holder;
    state_->holder = nullptr;
    delete holder;  // may release the state; state_ still holds it
  }
}

bool Timer::pending() const {
  return state_ && state_->pending;
}

// Tcl holds this object's address. It sits on the heap, so moving the FdWatch leaves that address
// valid.
struct FdWatch::State {
  Interp* interp = nullptr;
  int fd = -1;
  std::function<void()> fn;
};

namespace {
#ifndef _WIN32
// Tcl calls this again for as long as the descriptor stays readable, so the callback has to
// consume the input.
void fd_trampoline(ClientData data, int /*mask*/) {
  auto* state = static_cast<FdWatch::State*>(data);
  try {
    state->fn();
  } catch (const std::exception& e) {
    state->interp->report_background_error(e.what());
  } catch (...) {
    state->interp->report_background_error("unknown C++ exception");
  }
}
#endif

// Tcl 8.6 keeps its scripts (init.tcl, encodings) in files. Our Windows
// programs carry them in lib/ beside the executable; Tcl only finds them on
// its own in a bin/ + lib/ layout, and without its encodings it would fall
// back to iso8859-1 for the system encoding without a word. So unless the
// user set TCL_LIBRARY, point it at ours before Tcl looks.
void point_tcl_at_bundled_library() {
#ifdef _WIN32
  if (_wgetenv(L"TCL_LIBRARY") != nullptr) return;
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return;
    // A return value equal to the buffer size means the path was cut off; the buffer then doubles,
    // from 260 to 520 characters and so on.
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  // Keeps the trailing separator: C:\app\prog.exe gives C:\app\.
  const std::wstring dir = exe.substr(0, exe.find_last_of(L"\\/") + 1);
  const std::wstring library = dir + L"lib\\tcl8.6";
  // With no init.tcl there, the variable stays unset and Tcl searches in its usual way.
  if (GetFileAttributesW((library + L"\\init.tcl").c_str()) == INVALID_FILE_ATTRIBUTES) return;
  _wputenv_s(L"TCL_LIBRARY", library.c_str());
#endif
}
}  // namespace

FdWatch::FdWatch() = default;
FdWatch::~FdWatch() {
#ifndef _WIN32
  if (state_) Tcl_DeleteFileHandler(state_->fd);
#endif
}
FdWatch::FdWatch(FdWatch&& other) noexcept = default;
FdWatch& FdWatch::operator=(FdWatch&& other) noexcept {
  if (this != &other) {
    FdWatch old(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

// On Windows the returned watch is empty and the callback is never called.
FdWatch Interp::watch_readable(int fd, std::function<void()> fn) {
  FdWatch w;
#ifndef _WIN32
  w.state_ = std::make_unique<FdWatch::State>(FdWatch::State{this, fd, std::move(fn)});
  Tcl_CreateFileHandler(fd, TCL_READABLE, &fd_trampoline, w.state_.get());
#else
  (void)fd;
  (void)fn;
#endif
  return w;
}

Interp::Interp(const std::string& program) {
  static std::once_flag once;
  // Once per process, and in this order: the library path has to be in the environment before Tcl
  // starts up.
  std::call_once(once, [] {
    point_tcl_at_bundled_library();
    Tcl_FindExecutable(nullptr);
  });
  Tcl_Interp* interp = Tcl_CreateInterp();
  interp_ = interp;
  if (Tcl_Init(interp) != TCL_OK) {
    // Without the Tcl library scripts Tk cannot start either.
    const std::string message = result_of(interp);
    // A constructor that throws gets no destructor call, so the interpreter is deleted here.
    Tcl_DeleteInterp(interp);
    interp_ = nullptr;
    throw TkError("Tcl: " + message);
  }
  // Tk reads its own options from argv: -name sets the application's name,
  // and the main window's class is that name with its first letter upper
  // case.
  if (!program.empty()) {
    // Has to be set before Tk_Init, which reads it. The program name "viewer" gives the main
    // window the class "Viewer".
    Tcl_Obj* argv = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(interp, argv, Tcl_NewStringObj("-name", -1));
    Tcl_ListObjAppendElement(interp, argv, Tcl_NewStringObj(program.c_str(), -1));
    Tcl_SetVar2Ex(interp, "argv", nullptr, argv, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(2), TCL_GLOBAL_ONLY);
  }
  if (Tk_Init(interp) != TCL_OK) {
    const std::string message = result_of(interp);
    Tcl_DeleteInterp(interp);
    interp_ = nullptr;
    throw TkError("Tk: " + message);
  }
  // Tcl calls the handler as: handler message options.
  background_error_command_ = command([this](const std::vector<std::string>& args) {
    report_background_error(args.empty() ? std::string() : args[0]);
  });
  // From here on, errors in scripts that Tcl runs from the event loop also arrive at
  // report_background_error.
  call({"interp", "bgerror", "", background_error_command_.name()});
}

// Takes a reference on Tk's shared colour, so it stays allocated when the last widget using it
// goes. Holding the same colour twice takes two references, and the destructor gives back both.
void Interp::hold_colour(const std::string& colour) {
  Tcl_Interp* interp = as_tcl(interp_);
  const Tk_Window main = Tk_MainWindow(interp);
  if (!main) return;
  if (XColor* held = Tk_GetColor(interp, main, Tk_GetUid(colour.c_str()))) {
    held_colours_.push_back(held);
  } else {
    Tcl_ResetResult(interp);  // an unknown colour: nothing to hold
  }
}

namespace {

// Empties the list as well, so the destructor finds nothing left to free when the main window went
// first.
void free_fonts(std::vector<void*>& fonts) {
  for (void* font : fonts)
    Tk_FreeFont(static_cast<Tk_Font>(font));
  fonts.clear();
}

// Tk's fonts live with the main window: the held ones go just before it.
void release_fonts(ClientData data, XEvent* event) {
  if (event->type == DestroyNotify) free_fonts(*static_cast<std::vector<void*>*>(data));
}

}  // namespace

void Interp::hold_font(const std::string& font) {
  Tcl_Interp* interp = as_tcl(interp_);
  const Tk_Window main = Tk_MainWindow(interp);
  if (!main) return;
  Tk_Font held = Tk_GetFont(interp, main, font.c_str());
  if (!held) {
    Tcl_ResetResult(interp);  // not a font: nothing to hold
    return;
  }
  // Registered with the first font only. Tk keeps the address of held_fonts_, so the Interp must
  // stay where it is while fonts are held.
  if (held_fonts_.empty())
    Tk_CreateEventHandler(main, StructureNotifyMask, release_fonts, &held_fonts_);
  held_fonts_.push_back(held);
}

// Stops the window system from filling exposed areas with a background before the widget draws.
// Returns false when there is no such window.
bool Interp::leave_fill_to_widget(const std::string& path) {
  Tcl_Interp* interp = as_tcl(interp_);
  const Tk_Window main = Tk_MainWindow(interp);
  if (!main) return false;
  const Tk_Window window = Tk_NameToWindow(interp, path.c_str(), main);
  if (!window) {
    Tcl_ResetResult(interp);
    return false;
  }
  Tk_SetWindowBackgroundPixmap(window, None);
  return true;
}

Interp::~Interp() {
  if (!interp_) return;
  Tcl_Interp* interp = as_tcl(interp_);
  for (void* colour : held_colours_)
    Tk_FreeColor(static_cast<XColor*>(colour));
  held_colours_.clear();
  // If the main window is already gone, release_fonts has freed the fonts; otherwise they go now,
  // before the window is destroyed.
  if (const Tk_Window main = Tk_MainWindow(interp); main && !held_fonts_.empty()) {
    Tk_DeleteEventHandler(main, StructureNotifyMask, release_fonts, &held_fonts_);
    free_fonts(held_fonts_);
  }
  try_call({"destroy", "."});
  // Must come before Tcl_DeleteInterp: left to member destruction, the Command would delete its
  // Tcl command in an interpreter that no longer exists.
  background_error_command_ = Command();  // its Tcl command goes with the interpreter
  Tcl_DeleteInterp(interp);
}

void Interp::set_background_error_handler(ErrorHandler handler) {
  error_handler_ = std::move(handler);
}

// The handler must not throw: the timer and file trampolines call this from their catch clauses,
// where nothing would stop the exception from entering Tcl's C code.
void Interp::report_background_error(const std::string& message) {
  if (error_handler_) {
    error_handler_(message);
  } else {
    std::fprintf(stderr, "错误(事件处理): %s\n", message.c_str());
  }
}

// Each word reaches Tcl as one finished argument, with no substitution or splitting: "a b" or
// "[x]" needs no quoting.
std::string Interp::call(const std::vector<std::string>& words) {
  return call_with_bytes(words, {}, false);
}

std::string Interp::call_with_bytes(const std::vector<std::string>& words, std::string_view bytes) {
  return call_with_bytes(words, bytes, true);
}

std::string Interp::call_with_bytes(const std::vector<std::string>& words, std::string_view bytes,
                                    bool with_bytes) {
  Tcl_Interp* interp = as_tcl(interp_);
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size() + 1);
  for (const std::string& w : words) {
    Tcl_Obj* o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
    // Our own reference keeps each word alive through the evaluation, whatever the command does
    // with it.
    Tcl_IncrRefCount(o);
    objs.push_back(o);
  }
  if (with_bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw TkError("数据过大");
    Tcl_Obj* o = Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
    Tcl_IncrRefCount(o);
    objs.push_back(o);
  }
  // Evaluates at global level, so variable names mean globals even when a Tcl procedure led here.
  const int rc = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objs)
    Tcl_DecrRefCount(o);
  std::string result = result_of(interp);
  // A C++ command may itself use call(); without the reset, the inner result would be left behind
  // as that command's own.
  Tcl_ResetResult(interp);
  if (rc != TCL_OK) throw TkError(result);
  return result;
}

// Drops the error message. A command that succeeds with no output still gives a value, an empty
// string, not nullopt.
std::optional<std::string> Interp::try_call(const std::vector<std::string>& words) {
  try {
    return call(words);
  } catch (const TkError&) {
    return std::nullopt;
  }
}

std::string Interp::unique_name(const std::string& prefix) {
  return prefix + std::to_string(++counter_);
}

Command Interp::command(std::function<void(const std::vector<std::string>&)> fn) {
  Command c;
  c.interp_ = this;
  c.name_ = unique_name("::vx_cmd");
  // Tcl owns the CommandData from here and frees it through delete_command_data.
  Tcl_CreateObjCommand(as_tcl(interp_), c.name_.c_str(), &command_trampoline,
                       new CommandData{std::move(fn)}, &delete_command_data);
  return c;
}

// Fires once; a repeating timer schedules itself again from its callback.
Timer Interp::after(int ms, std::function<void()> fn) {
  Timer t;
  t.state_ = std::make_shared<Timer::State>();
  t.state_->interp = this;
  t.state_->fn = std::move(fn);
  t.state_->pending = true;
  // Tcl can carry only a bare pointer, so the event loop's reference is a shared_ptr on the heap,
  // deleted by the trampoline or by cancel().
  t.state_->holder = new std::shared_ptr<Timer::State>(t.state_);
  t.state_->token = Tcl_CreateTimerHandler(ms < 0 ? 0 : ms, &timer_trampoline, t.state_->holder);
  return t;
}

Timer Interp::when_idle(std::function<void()> fn) {
  Timer t;
  t.state_ = std::make_shared<Timer::State>();
  t.state_->interp = this;
  t.state_->fn = std::move(fn);
  t.state_->pending = true;
  // Idle calls have no token; this flag makes cancel() look them up by function and data instead.
  t.state_->idle = true;
  t.state_->holder = new std::shared_ptr<Timer::State>(t.state_);
  Tcl_DoWhenIdle(&timer_trampoline, t.state_->holder);
  return t;
}

// Events keep being handled while this waits, so other callbacks run before it returns.
void Interp::wait_window(const std::string& window) {
  if (!exists(window)) return;
  call({"tkwait", "window", window});
}

void Interp::mainloop() {
  Tk_MainLoop();
}

// Handles all pending events, timers included, so callbacks may run inside this call.
void Interp::update() {
  call({"update"});
}

void Interp::update_idletasks() {
  call({"update", "idletasks"});
}

bool Interp::exists(const std::string& window) {
  const auto r = try_call({"winfo", "exists", window});
  return r && *r == "1";
}

std::string Interp::photo_from_rgb(int width, int height, std::span<const std::uint8_t> rgb,
                                   const std::string& name) {
  // A 4x2 image needs 4 * 2 * 3 = 24 bytes; extra bytes are ignored.
  if (width <= 0 || height <= 0 ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    throw TkError("photo: pixel data does not match its size");
  }
  const std::string image = name.empty() ? call({"image", "create", "photo"}) : name;
  // An existing photo of this name is refilled, so widgets showing it change too. If the name
  // belongs to another image type, Tk_FindPhoto finds nothing and this throws.
  if (!name.empty() && !try_call({"image", "type", name})) call({"image", "create", "photo", name});
  Tcl_Interp* interp = as_tcl(interp_);
  Tk_PhotoHandle photo = Tk_FindPhoto(interp, image.c_str());
  if (!photo) throw TkError("photo: no image " + image);
  if (Tk_PhotoSetSize(interp, photo, width, height) != TCL_OK) throw TkError(result_of(interp));
  Tk_PhotoImageBlock block;
  std::memset(&block, 0, sizeof block);
  block.pixelPtr = const_cast<unsigned char*>(rgb.data());
  block.width = width;
  block.height = height;
  block.pitch = width * 3;
  block.pixelSize = 3;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 0;  // no alpha: the same offset as red means opaque
  // Replaces the old pixels instead of blending over them.
  if (Tk_PhotoPutBlock(interp, photo, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) !=
      TCL_OK) {
    throw TkError(result_of(interp));
  }
  return image;
}

bool Interp::photo_holds_rgb(const std::string& name, int width, int height,
                             std::span<const std::uint8_t> rgb) {
  Tk_PhotoHandle photo = Tk_FindPhoto(as_tcl(interp_), name.c_str());
  if (!photo || width <= 0 || height <= 0 ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return false;
  }
  Tk_PhotoImageBlock block;
  if (!Tk_PhotoGetImage(photo, &block) || block.width != width || block.height != height)
    return false;
  for (int y = 0; y < height; ++y) {
    // Step sizes and channel offsets come from Tk's block, because its storage need not be packed
    // like `want`: at 4 bytes a pixel, a row 10 wide takes 40 bytes against 30.
    const unsigned char* row = block.pixelPtr + static_cast<std::ptrdiff_t>(y) * block.pitch;
    const std::uint8_t* want = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const unsigned char* px = row + static_cast<std::ptrdiff_t>(x) * block.pixelSize;
      // Alpha must be 255 as well, so a photo with any transparency does not match.
      if (px[block.offset[0]] != want[3 * x] || px[block.offset[1]] != want[3 * x + 1] ||
          px[block.offset[2]] != want[3 * x + 2] || px[block.offset[3]] != 255) {
        return false;
      }
    }
  }
  return true;
}

// Quotes items where needed, so list_items gets the same words back: "a b" and "c" become {a b} c.
std::string Interp::list_text(const std::vector<std::string>& words) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(list);
  for (const std::string& w : words)
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(w.data(), static_cast<int>(w.size())));
  std::string text = Tcl_GetString(list);
  Tcl_DecrRefCount(list);
  return text;
}

std::vector<std::string> Interp::list_items(const std::string& list) {
  Tcl_Obj* obj = Tcl_NewStringObj(list.data(), static_cast<int>(list.size()));
  Tcl_IncrRefCount(obj);
  int count = 0;
  Tcl_Obj** items = nullptr;
  // Text that is not a well-formed list, such as an unclosed brace, throws TkError.
  if (Tcl_ListObjGetElements(as_tcl(interp_), obj, &count, &items) != TCL_OK) {
    const std::string message = result_of(as_tcl(interp_));
    Tcl_ResetResult(as_tcl(interp_));
    Tcl_DecrRefCount(obj);
    throw TkError(message);
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(items[i], &length);
    // Copied out because the items belong to the list object released below.
    out.emplace_back(bytes, static_cast<std::size_t>(length));
  }
  Tcl_DecrRefCount(obj);
  return out;
}

void Interp::set_var(const std::string& name, const std::string& value) {
  call({"set", name, value});
}

// Throws TkError when the variable does not exist.
std::string Interp::get_var(const std::string& name) {
  return call({"set", name});
}

}  // namespace tk
