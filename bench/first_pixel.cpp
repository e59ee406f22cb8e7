// Whole-process time to a picture: starts a program and measures how long
// until the centre pixel of the X screen shows a colour, as a user waiting
// for a projected image would see it. Then stops the program.
//   first-pixel RRGGBB TOLERANCE TIMEOUT_MS PROGRAM [ARGS...]
// Prints the milliseconds, or "timeout" (exit 1).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The centre pixel of the root window as 0xRRGGBB (a 24-bit TrueColor
// screen, as the benchmark's Xvfb has).
unsigned long centre_pixel(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  XImage* image = XGetImage(dpy, RootWindow(dpy, screen), DisplayWidth(dpy, screen) / 2,
                            DisplayHeight(dpy, screen) / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

bool near(unsigned long a, unsigned long b, int tolerance) {
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: first-pixel RRGGBB TOLERANCE TIMEOUT_MS PROGRAM [ARGS...]\n");
    return 2;
  }
  const unsigned long want = std::strtoul(argv[1], nullptr, 16);
  const int tolerance = std::atoi(argv[2]);
  const auto timeout = std::chrono::milliseconds(std::atoi(argv[3]));
  // The previous run's program has just been stopped: the server may still
  // be closing its connection and clearing its window.
  Display* dpy = nullptr;
  for (int i = 0; i < 200 && !dpy; ++i) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!dpy) {
    std::fprintf(stderr, "first-pixel: no X display\n");
    return 2;
  }
  for (int i = 0; i < 200 && near(centre_pixel(dpy), want, tolerance); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (near(centre_pixel(dpy), want, tolerance)) {
    std::fprintf(stderr, "first-pixel: the screen already shows the colour\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  bool shown = false;
  auto now = start;
  for (;;) {
    shown = near(centre_pixel(dpy), want, tolerance);
    now = std::chrono::steady_clock::now();
    if (shown || now - start >= timeout) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double ms = std::chrono::duration<double, std::milli>(now - start).count();
  // feh now and then outlives SIGTERM, asleep in select(): a program still
  // there after 2 s is killed, so that the runs after it go on.
  kill(child, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = waitpid(child, nullptr, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  XCloseDisplay(dpy);
  if (!shown) {
    std::printf("timeout\n");
    return 1;
  }
  std::printf("%.0f\n", ms);
  return 0;
}
