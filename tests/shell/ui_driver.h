// Drives the program's windows the way a person would, from a second thread: real key and
// pointer input through XTest (xdotool), and the window manager's close request.
//
// Queries go through one connection per process, opened by Connect() before the code under test
// starts GTK. Opening a connection holds Xlib's process-wide lock until the server answers, and
// GTK grabs the server while it starts up and then waits for that same lock, so a connection
// opened by the driver thread at that moment never completes.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

class UiDriver {
 public:
  // The driver's connection; call once from the main thread before the code under test starts.
  // X errors on it (a window that went away between two requests) are ignored.
  static Display* Connect() {
    static Display* display = [] {
      Display* d = XOpenDisplay(nullptr);
      if (d) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      return d;
    }();
    return display;
  }

  // Output of a shell command (stdout, trimmed), or "" when it failed.
  static std::string Run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int rc = pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return rc == 0 ? out : "";
  }

  // The visible top-level window with exactly this title, waiting up to `seconds`; 0 if none.
  static unsigned long WaitWindow(const std::string& title, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      if (unsigned long w = FindVisible(title)) return w;
      if (std::chrono::steady_clock::now() >= end) return 0;
      Pause(50);
    }
  }

  // True once no visible window has this title (waiting up to `seconds`).
  static bool WaitGone(const std::string& title, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (!Visible(title)) return true;
      Pause(50);
    }
    return false;
  }

  static bool Visible(const std::string& title) { return FindVisible(title) != 0; }

  // Waits until the keyboard focus is on the window or inside it (up to `seconds`).
  static bool WaitFocused(unsigned long window, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      Display* d = Connect();
      bool focused = false;
      if (d) {
        Window focus;
        int revert;
        XGetInputFocus(d, &focus, &revert);
        while (focus != None && focus != PointerRoot && !focused) {
          if (focus == window) focused = true;
          Window root, parent, *children = nullptr;
          unsigned int n;
          if (!XQueryTree(d, focus, &root, &parent, &children, &n)) break;
          if (children) XFree(children);
          if (parent == root) break;
          focus = parent;
        }
      }
      if (focused) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      Pause(30);
    }
  }

  // Number of mapped top-level windows (a drop-down list is one while it is open).
  static int ViewableCount() {
    Display* d = Connect();
    if (!d) return 0;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++count;
      }
      if (children) XFree(children);
    }
    return count;
  }

  // Waits until the number of mapped top-level windows differs from `before`.
  static bool WaitViewableChange(int before, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ViewableCount() == before) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Pause(30);
    }
    Pause(100);
    return true;
  }

  // Looks through the screen's top-level windows (there is no window manager to reparent them)
  // for a mapped one whose title, as _NET_WM_NAME or WM_NAME, is exactly `title`.
  static unsigned long FindVisible(const std::string& title) {
    Display* d = Connect();
    if (!d) return 0;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    unsigned long found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
      Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
      Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
      for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (NameOf(d, children[i], netName, utf8) == title || NameOf(d, children[i], XA_WM_NAME, AnyPropertyType) == title)
          found = children[i];
      }
      if (children) XFree(children);
    }
    return found;
  }

  static void Key(const std::string& keys) { Run("xdotool key --delay 30 " + keys); }
  static void KeyDown(const std::string& key) { Run("xdotool keydown " + key); }
  static void KeyUp(const std::string& key) { Run("xdotool keyup " + key); }
  static void Type(const std::string& text) { Run("xdotool type --delay 30 '" + text + "'"); }

  // Pointer to (x, y) inside the window, and a left click there.
  static void Click(unsigned long window, int x, int y) {
    Run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
        std::to_string(y) + " click 1");
  }
  static void MoveTo(int x, int y) { Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)); }

  static bool Size(unsigned long window, int* w, int* h) {
    std::string g = Run("xdotool getwindowgeometry --shell " + std::to_string(window));
    auto field = [&](const char* key) {
      size_t p = g.find(std::string(key) + "=");
      return p == std::string::npos ? -1 : std::atoi(g.c_str() + p + strlen(key) + 1);
    };
    *w = field("WIDTH");
    *h = field("HEIGHT");
    return *w > 0 && *h > 0;
  }

  // What a window manager sends when the close box is pressed.
  static void CloseBox(unsigned long window) {
    Display* d = Connect();
    if (!d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
  }

  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  static std::string NameOf(Display* d, Window w, Atom property, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data) {
      name.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return name;
  }
};
