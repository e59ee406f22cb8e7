// A small C++ binding over the Tcl/Tk C API. Every call is a list of words
// handed to Tcl as separate values (Tcl_EvalObjv), so text from outside (a
// monitor name, a port name, a file name, bytes from a serial line) is never
// parsed as Tcl. No script text is ever evaluated.
//
// One Interp per program; everything here runs on the thread that created it.
// tcl.h and tk.h are included by this library's own sources only.
//
// Lifetime rule: a Command, Timer or FdWatch refers to the Interp that made
// it and must be gone before that Interp is. An object that owns such
// handles is therefore declared after the Interp it uses (or receives it by
// reference and is destroyed first), and never frees a Command from inside
// that command's own call: a command that destroys its widget defers the
// freeing to the event loop (after 0).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class TkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Interp;

// A Tcl command that calls C++; removed from Tcl when the handle goes away.
class Command {
 public:
  Command() = default;
  ~Command();
  Command(Command&& other) noexcept;
  Command& operator=(Command&& other) noexcept;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  // The generated command name, to pass as -command, to bind, etc.
  const std::string& name() const { return name_; }

 private:
  friend class Interp;
  Interp* interp_ = nullptr;
  std::string name_;
};

// A pending timer; cancel() (or destroying a handle made with after())
// stops it if it has not fired.
class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  void cancel();
  bool pending() const;
  struct State;  // defined in tk.cpp

 private:
  friend class Interp;
  std::shared_ptr<State> state_;
};

// Calls a function whenever a file descriptor becomes readable, from the
// event loop; stops when the handle goes away. POSIX only (Tk on Windows has
// no descriptor events).
class FdWatch {
 public:
  FdWatch();
  ~FdWatch();
  FdWatch(FdWatch&& other) noexcept;
  FdWatch& operator=(FdWatch&& other) noexcept;
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;
  struct State;  // defined in tk.cpp

 private:
  friend class Interp;
  std::unique_ptr<State> state_;
};

class Interp {
 public:
  // Creates the interpreter and initialises Tk on $DISPLAY. Throws TkError
  // when there is no display. `program` (lower case, "vextrel") names the
  // application; its capitalised form is the main window's class, which the
  // desktop reads from WM_CLASS to group windows and to match them with the
  // program's .desktop entry (StartupWMClass). Without it both programs
  // would be "Tk".
  explicit Interp(const std::string& program = "");
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Runs one command given as words; returns its result. Throws TkError with
  // Tcl's message on failure.
  std::string call(const std::vector<std::string>& words);
  // The same, returning nothing instead of throwing.
  std::optional<std::string> try_call(const std::vector<std::string>& words);
  // Runs `words` followed by `bytes` as one last word of binary data (a Tcl
  // byte array, taken as bytes rather than text: a photo image's -data).
  std::string call_with_bytes(const std::vector<std::string>& words, std::string_view bytes);
  // Makes a Tcl command that calls `fn` with its arguments (without the
  // command name). An exception thrown by `fn` becomes a Tcl error; when
  // nobody called the command from C++ (a button, a binding), that error goes
  // to the background error handler below.
  Command command(std::function<void(const std::vector<std::string>&)> fn);
  // Calls `fn` once after `ms` milliseconds on this thread's event loop. An
  // exception thrown by `fn` goes to the background error handler.
  Timer after(int ms, std::function<void()> fn);
  // Calls `fn` once the event loop is idle, after the idle work already
  // waiting (Tk's pending redraws and geometry arrangements); cancelled like
  // a timer.
  Timer when_idle(std::function<void()> fn);

  // Calls `fn` on this thread whenever `fd` is readable (POSIX only).
  FdWatch watch_readable(int fd, std::function<void()> fn);

  // Errors that arise inside the event loop (a timer, a button's command, a
  // binding) have no caller to return to. Tk's own handler would open an
  // error dialog that waits for a click; ours hands the message to
  // `handler`. The default prints one line on standard error.
  using ErrorHandler = std::function<void(const std::string& message)>;
  void set_background_error_handler(ErrorHandler handler);
  void report_background_error(const std::string& message);

  // Serves events until `window` has been destroyed (Tk's nested wait).
  void wait_window(const std::string& window);
  // Serves events until no Tk window is left (or until quit()).
  void mainloop();
  // Serves every pending event, or only idle tasks.
  void update();
  void update_idletasks();
  bool exists(const std::string& window);

  // Creates (or refills) a photo image from 8-bit RGB rows; returns its name.
  std::string photo_from_rgb(int width, int height, std::span<const std::uint8_t> rgb,
                             const std::string& name = {});
  // Whether the photo `name` holds exactly these opaque RGB pixels.
  bool photo_holds_rgb(const std::string& name, int width, int height,
                       std::span<const std::uint8_t> rgb);

  // The canonical Tcl list of `words`: safe to hand to anything that takes a
  // list, or a one-command script (`ttk::style theme settings`), since list
  // quoting keeps every word one word whatever it holds.
  std::string list_text(const std::vector<std::string>& words);
  // The items of a Tcl list (a result such as `winfo children`). Throws
  // TkError when the text is not a list.
  std::vector<std::string> list_items(const std::string& list);

  // Tcl variables (global), for widgets' -textvariable and -variable.
  void set_var(const std::string& name, const std::string& value);
  std::string get_var(const std::string& name);

  // A fresh unique name with the given prefix ("::vx3"), for commands,
  // variables and images.
  std::string unique_name(const std::string& prefix);

  // Keeps `colour` allocated for the interpreter's life. Tk frees a colour
  // as soon as nothing uses it and asks the X server for it again (a round
  // trip) at its next use: widgets' default "black" and "white" come and
  // go with every widget drawn. Held, every later use is a lookup.
  void hold_colour(const std::string& colour);
  // Keeps the font `font` (a named font) open for the interpreter's life.
  // Tk closes a font once no widget holds it and opens it afresh at its
  // next use; entries and combo boxes let theirs go between them, and each
  // opening sorts every installed font for the fall-backs (a millisecond
  // and more apiece). A held named font follows its `font configure`.
  void hold_font(const std::string& font);

  // Leaves the filling of the window at `path` to its widget: the X server
  // paints nothing when the window is mapped or uncovered, and Tk's
  // exposure handling redraws it. Frames and toplevels fill their whole
  // area themselves, and themed widgets take their parent's fill, so the
  // server's own fill of a plain frame is paid twice: as a window appears,
  // each nested frame is mapped before its children, and the server fills
  // it whole. Tk sets the fill again at the widget's next configure.
  // False when there is no such window.
  bool leave_fill_to_widget(const std::string& path);

  // The raw Tcl_Interp*, for tk.cpp's helpers only.
  void* raw() const { return interp_; }

 private:
  std::string call_with_bytes(const std::vector<std::string>& words, std::string_view bytes,
                              bool with_bytes);
  void* interp_ = nullptr;
  std::uint64_t counter_ = 0;
  ErrorHandler error_handler_;
  Command background_error_command_;
  std::vector<void*> held_colours_;  // XColor*, freed before the interpreter
  std::vector<void*> held_fonts_;    // Tk_Font, likewise
};

}  // namespace tk
