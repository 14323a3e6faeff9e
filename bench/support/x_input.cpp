// A program's window on an X display, driven as a user's keyboard would and watched as the screen
// sees it: keys sent through XTest, and the time from each key to the window's next change of
// contents read from XDamage. The frame benchmarks use it to give a window the focus (no window
// manager runs on their display) and to time a key to the screen. Commands on standard input,
// one a line, each answered with one line:
//
//   window PID          waits for the mapped top-level window of that process: "window 0x…"
//   focus | unfocus     gives the keyboard focus to that window, or to nothing: "ok"
//   keys N GAP_MS [WAIT_MS]  types N letters, each GAP_MS after the last one was drawn:
//                       "ms T1 T2 …", each key's milliseconds from its press to the window's next
//                       damage (-1 when none came within WAIT_MS, by default a second)
//   move X Y            moves that window to X, Y on the screen (no window manager places it): "ok"
//   tap KEYSYM          presses and releases one key, by its X name (Right, Left, a): "ok"
//   count SECONDS       counts the window's changes of contents over that time: "damage N"
//   shot FILE           writes what the window shows as a PNG image: "ok"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long window_pid(Display* d, Window w) {
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (pid_atom == None) return -1;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && count == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return pid;
}

// The first viewable top-level window of the process, or None.
Window find_window(Display* d, long pid) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int n = 0;
  Window found = None;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return None;
  for (unsigned int i = 0; i < n && found == None; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        window_pid(d, children[i]) == pid)
      found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Waits up to `timeout_ms` for the window's next damage; the time it came, or -1.
double wait_for_damage(Display* d, int damage_event, Damage damage, double timeout_ms) {
  const double end = now_ms() + timeout_ms;
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == damage_event + XDamageNotify) {
        XDamageSubtract(d, damage, None, None);
        XFlush(d);
        return now_ms();
      }
    }
    const double left = end - now_ms();
    if (left <= 0) return -1;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left) + 1);
  }
}

void drain(Display* d, Damage damage) {
  XDamageSubtract(d, damage, None, None);
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
  }
}

void put_u32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// What the window shows, as an 8-bit RGB PNG.
bool write_png(Display* d, Window w, const std::string& file) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return false;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::string rows;
  rows.reserve(static_cast<size_t>(a.height) * (a.width * 3 + 1));
  for (int y = 0; y < a.height; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < a.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rows.push_back(static_cast<char>(pixel >> 16));
      rows.push_back(static_cast<char>(pixel >> 8));
      rows.push_back(static_cast<char>(pixel));
    }
  }
  XDestroyImage(image);
  uLongf packed_size = compressBound(rows.size());
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(rows.data()), rows.size(), 6) != Z_OK)
    return false;
  packed.resize(packed_size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, a.width);
  put_u32(header, a.height);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  return std::fclose(out) == 0 && written;
}

// A window can go between listing it and asking about it (a program's windows come and go as it
// starts): the request fails, and the caller sees nothing found instead of the process ending.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
  XSetErrorHandler(ignore_errors);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x_input: cannot open the display\n");
    return 1;
  }
  int damage_event, damage_error, xtest_event, xtest_error, major, minor;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error) ||
      !XTestQueryExtension(d, &xtest_event, &xtest_error, &major, &minor)) {
    std::fprintf(stderr, "x_input: the display has no DAMAGE or XTEST extension\n");
    return 1;
  }
  Window window = None;
  Damage damage = 0;
  const KeyCode letters[] = {XKeysymToKeycode(d, XK_a), XKeysymToKeycode(d, XK_s),
                             XKeysymToKeycode(d, XK_d)};
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "window") {
      long pid = 0;
      in >> pid;
      const double end = now_ms() + 60000;
      while ((window = find_window(d, pid)) == None && now_ms() < end) {
        timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
      }
      if (window == None) {
        std::cout << "error no window of process " << pid << std::endl;
        continue;
      }
      if (damage != 0) XDamageDestroy(d, damage);
      damage = XDamageCreate(d, window, XDamageReportNonEmpty);
      XSync(d, False);
      std::cout << "window 0x" << std::hex << window << std::dec << std::endl;
    } else if (command == "focus" || command == "unfocus") {
      XSetInputFocus(d, command == "focus" ? window : None, RevertToNone, CurrentTime);
      XSync(d, False);
      std::cout << "ok" << std::endl;
    } else if (command == "keys") {
      int n = 0, gap = 0, wait = 1000;
      in >> n >> gap;
      if (!(in >> wait)) wait = 1000;
      std::ostringstream out;
      out << "ms";
      for (int i = 0; i < n; ++i) {
        drain(d, damage);
        const KeyCode key = letters[i % 3];
        const double pressed = now_ms();
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        XFlush(d);
        const double drawn = wait_for_damage(d, damage_event, damage, wait);
        char figure[32];
        std::snprintf(figure, sizeof figure, " %.2f", drawn < 0 ? -1.0 : drawn - pressed);
        out << figure;
        timespec pause{gap / 1000, (gap % 1000) * 1'000'000L};
        nanosleep(&pause, nullptr);
      }
      std::cout << out.str() << std::endl;
    } else if (command == "move") {
      int x = 0, y = 0;
      in >> x >> y;
      XMoveWindow(d, window, x, y);
      XSync(d, False);
      std::cout << "ok" << std::endl;
    } else if (command == "tap") {
      std::string name;
      in >> name;
      const KeySym sym = XStringToKeysym(name.c_str());
      const KeyCode key = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
      if (key == 0) {
        std::cout << "error no key " << name << std::endl;
        continue;
      }
      XTestFakeKeyEvent(d, key, True, CurrentTime);
      XTestFakeKeyEvent(d, key, False, CurrentTime);
      XSync(d, False);
      std::cout << "ok" << std::endl;
    } else if (command == "count") {
      double seconds = 0;
      in >> seconds;
      drain(d, damage);
      const double end = now_ms() + seconds * 1000;
      int count = 0;
      while (wait_for_damage(d, damage_event, damage, end - now_ms()) >= 0) ++count;
      std::cout << "damage " << count << std::endl;
    } else if (command == "shot") {
      std::string file;
      in >> file;
      std::cout << (write_png(d, window, file) ? "ok" : "error cannot write " + file) << std::endl;
    } else {
      std::cout << "error unknown command " << command << std::endl;
    }
  }
  XCloseDisplay(d);
  return 0;
}
