// Starts a program on the X display and prints, in milliseconds, how long it
// took until its first top-level window was mapped; then ends the program.
// Told by the X server itself (a MapNotify on the root window), so nothing
// polls.
//   tallumo_map_wait PROGRAM [ARG]...
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs("usage: tallumo_map_wait PROGRAM [ARG]...\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("tallumo_map_wait: cannot open the display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child > 0) setpgid(child, child);
  if (child == 0) {
    // A group of its own, so that what it starts ends with it.
    setpgid(0, 0);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  XEvent event;
  for (;;) {
    XNextEvent(display, &event);
    // A menu or tooltip is override-redirect; the program's window is not.
    if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
      break;
    }
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  kill(-child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  std::printf("%.1f\n", took.count());
  return 0;
}
