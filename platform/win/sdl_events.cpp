// SDL video for our windows: start-up, input events as window messages, cursor, screen metrics.
#include <SDL.h>

#include "sdl_bridge.h"
#include "win_internal.h"

namespace {

// Turns SDL input into window messages and keeps the cursor state that SDL is made to follow.
// WinPumpSdlEvents drains SDL's events, and Translate finds the window by its SDL id and posts to
// the queue, so the window procedure runs at dispatch and not during the pump. Cursor calls work
// before video starts: they change the shared state, and WinEnsureSdlVideo applies it later.
struct CursorRecord {
  int id;
};
CursorRecord g_arrowCursor{32512};
int g_blackBrush;

struct CursorState {
  HCURSOR current = reinterpret_cast<HCURSOR>(&g_arrowCursor);
  int displayCount = 0;
  // The visibility last given to SDL, which can lag behind the wanted one until video is running.
  bool sdlVisible = true;
};

CursorState& Cursor() {
  static CursorState state;
  return state;
}

void ApplyCursor() {
  CursorState& c = Cursor();
  // Both conditions must hold. From a count of 0, one ShowCursor(FALSE) gives -1 and hides the
  // pointer; a matching TRUE returns to 0 and shows it.
  bool visible = c.current && c.displayCount >= 0;
  if (visible != c.sdlVisible && SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    c.sdlVisible = visible;
  }
}

// Letters give their upper-case code, so SDLK_c becomes 'A' + 2, or 'C'. Keys without a mapping
// give 0, and Translate drops them.
WPARAM VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    default: return 0;
  }
}

// lParam of a key message: repeat count 1, scan code, previous state and transition bits.
LPARAM KeyFlags(const SDL_KeyboardEvent& k) {
  // The low byte of SDL's scancode goes into bits 16 to 23. Escape (41, 0x29) gives 0x00290001
  // when pressed and 0xC0290001 when released.
  DWORD flags = 1 | ((k.keysym.scancode & 0xff) << 16);
  if (k.type == SDL_KEYUP) flags |= 0xC0000000u;
  else if (k.repeat) flags |= 0x40000000u;
  return static_cast<LPARAM>(flags);
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND hwnd = WinFindWindowBySdlId(e.key.windowID);
      WPARAM vk = VirtualKey(e.key.keysym.sym);
      if (hwnd && vk)
        PostMessageA(hwnd, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, KeyFlags(e.key));
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND hwnd = WinFindWindowBySdlId(e.motion.windowID);
      if (!hwnd) break;
      // Posted ahead of the move, so the window can set its cursor before it handles WM_MOUSEMOVE.
      PostMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE)));
      // x fills the low word and y the high word: (300, 200) packs to 0x00C8012C.
      PostMessageA(hwnd, WM_MOUSEMOVE, 0,
                   MAKELPARAM(static_cast<WORD>(e.motion.x), static_cast<WORD>(e.motion.y)));
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        // Only asks the window to close; it stays until its procedure acts on the message.
        if (HWND hwnd = WinFindWindowBySdlId(e.window.windowID)) PostMessageA(hwnd, WM_CLOSE, 0, 0);
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool WinEnsureSdlVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Ctrl+C ends the process as usual; a full-screen window stays up behind our message boxes.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The hints come first because SDL reads the signal hint while it starts.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  WinWatchDisplay();  // in place of the handler SDL installs
  // SDL starts with the pointer shown, so the record is reset to match before ApplyCursor carries
  // out any earlier request to hide it.
  Cursor().sdlVisible = true;
  ApplyCursor();
  return true;
}

void WinPumpSdlEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  WinSweepSdlWindows();
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  if (name == IDC_ARROW) return reinterpret_cast<HCURSOR>(&g_arrowCursor);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& c = Cursor();
  HCURSOR old = c.current;
  c.current = cursor;
  ApplyCursor();
  return old;
}

int ShowCursor(BOOL show) {
  CursorState& c = Cursor();
  c.displayCount += show ? 1 : -1;
  ApplyCursor();
  return c.displayCount;
}

HGDIOBJ GetStockObject(int object) { return object == BLACK_BRUSH ? &g_blackBrush : nullptr; }

int GetSystemMetrics(int index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  // Asking for the screen size starts SDL video if it is not yet running.
  if (!WinEnsureSdlVideo()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return index == SM_CXSCREEN ? mode.w : mode.h;
}
