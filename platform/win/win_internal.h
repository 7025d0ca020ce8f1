// Shared records of the Windows-style layer (not for use outside platform/win).
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win_api.h"

struct SDL_Window;
struct WinDialog;

struct WinClassRecord {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

struct WinWindowRecord {
  HWND handle = nullptr;
  WNDPROC proc = nullptr;
  std::string className;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;  // outer rectangle
  LONG_PTR userData = 0;
  HCURSOR classCursor = nullptr;
  SDL_Window* sdl = nullptr;
  bool ownsSdl = false;
  bool visible = false;
  bool destroying = false;
  WinDialog* dialog = nullptr;  // set for dialog windows
};

// Window and class tables. Only the main thread creates, destroys or calls into windows; other
// threads only ask whether a handle is live (PostMessageA), under the lock.
struct WinTables {
  std::mutex mutex;
  std::unordered_map<HWND, WinWindowRecord*> windows;
  std::vector<WinClassRecord> classes;
  ULONG_PTR nextHandle = 0x1000;
};
WinTables& WinGetTables();

WinWindowRecord* WinFindWindow(HWND hwnd);  // main thread only
HWND WinRegisterWindow(WinWindowRecord* record);
HWND WinFindWindowBySdlId(unsigned int sdlWindowId);

// Queue internals.
void WinPurgeMessages(HWND hwnd);
bool WinDispatchPending();            // dispatches queued messages (not WM_QUIT); true if any
void WinWaitForMessage(int timeoutMs);  // waits until a message is posted or the time passes
void WinPumpSdlEvents();
void WinSweepSdlWindows();  // frees SDL windows of destroyed windows once no GL context uses them

// Character-insensitive equality for names.
bool WinNamesEqual(const char* a, const char* b);

// GTK start-up on the main thread; false when there is no display.
bool WinEnsureGtk();

// Removes the temporary files that GetTempFileNameA made and nothing has deleted yet. Uses only
// async-signal-safe calls.
void WinRemoveTempFiles();

// Ends the process when the connection to the X display is lost: removes the temporary files,
// prints one line and exits with code 1. Called once the toolkits have opened their connections
// (each installs its own handler when it opens one).
void WinWatchDisplay();
