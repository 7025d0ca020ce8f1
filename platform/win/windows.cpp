// Window classes, windows, procedures, user data and default processing.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "sdl_bridge.h"
#include "win_internal.h"

WinTables& WinGetTables() {
  // Never destroyed: windows may still be destroyed by exit processing after main returns.
  static WinTables* tables = new WinTables;
  return *tables;
}

bool WinNamesEqual(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The lock covers the lookup, not the record: the returned pointer stays valid until DestroyWindow
// deletes the record. Null and unknown handles both give null.
WinWindowRecord* WinFindWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  WinTables& t = WinGetTables();
  std::lock_guard lock(t.mutex);
  auto it = t.windows.find(hwnd);
  return it == t.windows.end() ? nullptr : it->second;
}

// Handles are counter values, not addresses, so the handle of a destroyed window finds nothing
// even if a later record reuses its memory.
HWND WinRegisterWindow(WinWindowRecord* record) {
  WinTables& t = WinGetTables();
  std::lock_guard lock(t.mutex);
  t.nextHandle += 4;
  record->handle = reinterpret_cast<HWND>(t.nextHandle);
  t.windows[record->handle] = record;
  return record->handle;
}

HWND WinFindWindowBySdlId(unsigned int sdlWindowId) {
  WinTables& t = WinGetTables();
  std::lock_guard lock(t.mutex);
  for (auto& [hwnd, record] : t.windows)
    if (record->sdl && SDL_GetWindowID(record->sdl) == sdlWindowId) return hwnd;
  return nullptr;
}

namespace {

// SDL windows of destroyed windows that still carry the current GL context: the device made on
// them is released only after its window is gone (the run ends by destroying the window), so
// they are hidden now and freed once no context is current on them.
std::vector<SDL_Window*>& Graveyard() {
  static auto* windows = new std::vector<SDL_Window*>;
  return *windows;
}

void Bury(SDL_Window* window) {
  SDL_HideWindow(window);
  Graveyard().push_back(window);
}

// Returns 0 for a missing name or procedure, or for a name already taken in any letter case. The
// atom follows from the table size, 0xC001 for the first class; the functions here look classes up
// by name and refuse atoms.
ATOM RegisterClassRecord(WinClassRecord record) {
  if (!record.name.size() || !record.proc) return 0;
  WinTables& t = WinGetTables();
  std::lock_guard lock(t.mutex);
  for (const WinClassRecord& c : t.classes)
    if (WinNamesEqual(c.name.c_str(), record.name.c_str())) return 0;
  t.classes.push_back(std::move(record));
  return static_cast<ATOM>(0xC000 + t.classes.size());
}

// Copies the record out under the lock, because a later registration may reallocate the vector and
// move its elements.
bool FindClass(const char* name, WinClassRecord* out) {
  WinTables& t = WinGetTables();
  std::lock_guard lock(t.mutex);
  for (const WinClassRecord& c : t.classes)
    if (WinNamesEqual(c.name.c_str(), name)) {
      *out = c;
      return true;
    }
  return false;
}

// A popup style alone means no frame; adding a caption or a sizing border brings it back. A style
// without WS_POPUP counts as framed.
bool HasFrame(DWORD style) { return !(style & WS_POPUP) || (style & (WS_CAPTION | WS_THICKFRAME)); }

void ClientSizeFor(const WinWindowRecord& w, int* cw, int* ch) {
  *cw = w.width;
  *ch = w.height;
  if (HasFrame(w.style)) {
    *cw -= 2 * WIN_FRAME_WIDTH;
    *ch -= 2 * WIN_FRAME_WIDTH + WIN_CAPTION_HEIGHT;
  }
  *cw = std::max(*cw, 1);
  *ch = std::max(*ch, 1);
}

// The record keeps the outer rectangle, while SDL places and sizes the client area, so a framed
// window is shifted right and down by the frame and caption. It starts hidden and ShowWindow
// reveals it.
bool CreateSdlWindow(WinWindowRecord& w) {
  if (!WinEnsureSdlVideo()) return false;
  int cw, ch;
  ClientSizeFor(w, &cw, &ch);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!HasFrame(w.style)) flags |= SDL_WINDOW_BORDERLESS;
  if (w.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  int x = w.x, y = w.y;
  if (HasFrame(w.style)) {
    x += WIN_FRAME_WIDTH;
    y += WIN_FRAME_WIDTH + WIN_CAPTION_HEIGHT;
  }
  w.sdl = SDL_CreateWindow(w.title.c_str(), x, y, cw, ch, flags);
  w.ownsSdl = w.sdl != nullptr;
  if (!w.sdl)  // for instance a display without OpenGL (GLX)
    std::fprintf(stderr, "%s: cannot open the window \"%s\": %s\n", program_invocation_short_name,
                 w.title.c_str(), SDL_GetError());
  return w.sdl != nullptr;
}

// With a window manager that reports its frame, the outer size is kept by shrinking the client.
void FitClientToFrame(WinWindowRecord& w) {
  if (!HasFrame(w.style)) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w.sdl, &top, &left, &bottom, &right) != 0) return;
  // Borders that are all zero tell nothing about a frame, so the size computed from the fixed
  // frame constants stays.
  if (top + left + bottom + right == 0) return;
  // An outer size of 640 by 480 with borders of 4 left, right and bottom and 24 on top gives a
  // client of 632 by 452.
  SDL_SetWindowSize(w.sdl, std::max(w.width - left - right, 1), std::max(w.height - top - bottom, 1));
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  // An integer id passed in place of a name must be refused before it is read as a string.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  return RegisterClassRecord({wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hInstance,
                              wc->hCursor, wc->hbrBackground});
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName))
    return 0;
  return RegisterClassRecord({wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hInstance,
                              wc->hCursor, wc->hbrBackground});
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className || IS_INTRESOURCE(className)) return FALSE;
  WinTables& t = WinGetTables();
  std::lock_guard lock(t.mutex);
  // The search for windows of this class and the removal share one lock, so no window can be
  // registered between them.
  for (const auto& [hwnd, record] : t.windows)
    if (WinNamesEqual(record->className.c_str(), className)) return FALSE;  // still in use
  auto it = std::find_if(t.classes.begin(), t.classes.end(), [&](const WinClassRecord& c) {
    return WinNamesEqual(c.name.c_str(), className);
  });
  if (it == t.classes.end()) return FALSE;
  t.classes.erase(it);
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  WinClassRecord cls;
  if (!className || IS_INTRESOURCE(className) || !FindClass(className, &cls)) return nullptr;
  auto* w = new WinWindowRecord;
  w->proc = cls.proc;
  w->className = cls.name;
  w->title = windowName ? windowName : "";
  w->style = style;
  w->exStyle = exStyle;
  w->x = x;
  w->y = y;
  w->width = std::max(width, 0);
  w->height = std::max(height, 0);
  w->classCursor = cls.cursor;
  // Child windows and windows with an empty side get a record but no SDL window, so other
  // functions must expect a null sdl.
  if (!(style & WS_CHILD) && w->width > 0 && w->height > 0 && !CreateSdlWindow(*w)) {
    delete w;
    return nullptr;
  }
  HWND hwnd = WinRegisterWindow(w);

  CREATESTRUCTA cs{param,         instance, menu,         parent,    w->height, w->width,
                   y,             x,        static_cast<LONG>(style), windowName, className,
                   exStyle};
  // The structure lives on this stack frame: a procedure may read it during the two creation
  // messages but must not keep the pointer.
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  // A zero from WM_NCCREATE cancels creation before WM_CREATE is sent; -1 from WM_CREATE cancels
  // it too. Either way DestroyWindow runs, so the procedure still gets its destroy messages.
  if (!w->proc(hwnd, WM_NCCREATE, 0, lp) || w->proc(hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    ShowWindow(hwnd, SW_SHOW);
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (!w || w->destroying) return FALSE;
  // Set before any message goes out, so a procedure that calls DestroyWindow again from WM_DESTROY
  // gets FALSE and the record is not deleted twice.
  w->destroying = true;
  if (w->visible && w->sdl) SDL_HideWindow(w->sdl);
  w->visible = false;
  // The handle is still in the table during both messages, so the procedure can fetch its user
  // data through it. The erase below ends that.
  w->proc(hwnd, WM_DESTROY, 0, 0);
  w->proc(hwnd, WM_NCDESTROY, 0, 0);
  {
    WinTables& t = WinGetTables();
    std::lock_guard lock(t.mutex);
    t.windows.erase(hwnd);
  }
  WinPurgeMessages(hwnd);
  // An adopted SDL window is left to its owner. An owned one is buried first and then freed by the
  // sweep below, unless a GL context is still current on it.
  if (w->sdl && w->ownsSdl) Bury(w->sdl);
  delete w;
  WinSweepSdlWindows();
  return TRUE;
}

void WinSweepSdlWindows() {
  auto& graveyard = Graveyard();
  if (graveyard.empty()) return;
  SDL_Window* current = SDL_GL_GetCurrentWindow();
  std::erase_if(graveyard, [current](SDL_Window* w) {
    if (w == current) return false;
    SDL_DestroyWindow(w);
    return true;
  });
}

BOOL IsWindow(HWND hwnd) { return WinFindWindow(hwnd) != nullptr; }

// Returns whether the window was visible before, not whether the call worked. Every command other
// than SW_HIDE simply shows the window.
BOOL ShowWindow(HWND hwnd, int cmd) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (!w) return FALSE;
  BOOL was = w->visible;
  bool show = cmd != SW_HIDE;
  // Without a change the procedure gets no WM_SHOWWINDOW.
  if (show == w->visible) return was;
  w->visible = show;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  if (w->sdl) {
    if (show) {
      SDL_ShowWindow(w->sdl);
      // Runs after showing, since a window manager typically reports its borders once the window
      // is on screen.
      FitClientToFrame(*w);
    } else {
      SDL_HideWindow(w->sdl);
    }
  }
  w->proc(hwnd, WM_SHOWWINDOW, show, 0);
  return was;
}

BOOL UpdateWindow(HWND hwnd) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (!w) return FALSE;
  // Paints at once through a direct call, whether or not anything needs repainting.
  w->proc(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (!w || !rect) return FALSE;
  // The record's size serves windows without an SDL window; otherwise SDL's current client size
  // replaces it.
  int cw = w->width, ch = w->height;
  if (w->sdl) SDL_GetWindowSize(w->sdl, &cw, &ch);
  *rect = {0, 0, cw, ch};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (!w || !rect) return FALSE;
  *rect = {w->x, w->y, w->x + w->width, w->y + w->height};
  return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (!w) return 0;
  if (index == GWLP_USERDATA) return w->userData;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(w->proc);
  return 0;
}

// Returns the previous value, so a caller that replaces the procedure can pass messages on to the
// old one. A null procedure is refused; 0 also stands for an unknown window or index.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  if (index == GWLP_USERDATA) {
    old = w->userData;
    w->userData = value;
  } else if (index == GWLP_WNDPROC && value) {
    old = reinterpret_cast<LONG_PTR>(w->proc);
    w->proc = reinterpret_cast<WNDPROC>(value);
  }
  return old;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // CreateWindowExA takes zero here as a refusal, so a procedure that forwards this message
      // needs a nonzero answer. WM_CREATE gets 0 from the default case, which lets creation go on.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(static_cast<DWORD_PTR>(lParam)) == HTCLIENT) {
        if (WinWindowRecord* w = WinFindWindow(hwnd)) {
          SetCursor(w->classCursor);
          return TRUE;
        }
      }
      return FALSE;
    default:
      return 0;
  }
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Calls the procedure directly on the caller's thread, without going through the message queue.
  WinWindowRecord* w = WinFindWindow(hwnd);
  return w ? w->proc(hwnd, msg, wParam, lParam) : 0;
}

namespace {
LRESULT AdoptedWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
}  // namespace

SDL_Window* WinGetSdlWindow(HWND hwnd) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  return w ? w->sdl : nullptr;
}

// Wraps a window made elsewhere so that handle-based calls work on it. No creation messages are
// sent, and each call registers a new record and handle.
HWND WinAdoptSdlWindow(SDL_Window* window) {
  if (!window) return nullptr;
  auto* w = new WinWindowRecord;
  w->proc = AdoptedWindowProc;
  w->title = SDL_GetWindowTitle(window);
  SDL_GetWindowPosition(window, &w->x, &w->y);
  SDL_GetWindowSize(window, &w->width, &w->height);
  w->sdl = window;
  w->ownsSdl = false;
  // Must match the real state, because ShowWindow does nothing when the requested visibility
  // equals this flag.
  w->visible = (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
  return WinRegisterWindow(w);
}
