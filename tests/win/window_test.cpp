// Visible windows on SDL: OpenGL windows, outer versus client size, input as window messages.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdl_bridge.h"
#include "win_api.h"
#include "win_testing.h"

namespace {

// The log that Proc fills and the tests read. It is shared by the whole program, so SetUp has to
// empty it.
std::vector<MSG>& Seen() {
  static std::vector<MSG> seen;
  return seen;
}

// A message is logged before default processing, so it stays on record even when that processing
// destroys the window.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Seen().push_back({hwnd, msg, wParam, lParam, 0, {}});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MainWindow : public ::testing::Test {
 protected:
  // Registration happens once for the suite, since registering a class name a second time fails.
  static void SetUpTestSuite() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "TestMainClass";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  void SetUp() override {
    WinClearMessageQueue();
    Seen().clear();
  }
  // The check covers tests that create no window through Create and the one whose window is
  // already destroyed by its close request.
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  HWND Create(DWORD style, int w, int h) {
    hwnd_ = CreateWindowExA(0, "TestMainClass", "Main Title", style, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
    return hwnd_;
  }
  // Pumps until a message of that kind reaches the procedure or a second passes.
  bool WaitFor(UINT msg) {
    // 200 rounds with a 5 ms pause make up the second. Each round empties the queue first and then
    // searches the whole log since SetUp, so a message that arrived before the call also counts.
    for (int i = 0; i < 200; ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      for (const MSG& s : Seen())
        if (s.message == msg) return true;
      SDL_Delay(5);
    }
    return false;
  }
  // The input goes through the X server, so it takes the same way in as a real mouse or keyboard.
  // A failed assertion here leaves only this helper, not the calling test.
  void Xdotool(const std::string& args) {
    std::string cmd = "xdotool " + args;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  }
  HWND hwnd_ = nullptr;
};

}  // namespace

TEST_F(MainWindow, CaptionedWindowsKeepTheOuterSizeAndGetAnOpenGLWindow) {
  HWND hwnd = Create(WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 640, 480);
  ASSERT_NE(hwnd, nullptr);
  SDL_Window* sdl = WinGetSdlWindow(hwnd);
  ASSERT_NE(sdl, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Main Title");
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
  // ShowWindow returns whether the window was visible before, hence false on the first show.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(UpdateWindow(hwnd));
  RECT client, outer;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  ASSERT_TRUE(GetWindowRect(hwnd, &outer));
  EXPECT_EQ(outer.right - outer.left, 640);
  EXPECT_EQ(outer.bottom - outer.top, 480);
  // Xvfb has no window manager, so the layer's own frame applies.
  EXPECT_EQ(client.right, 640 - 2 * WIN_FRAME_WIDTH);
  // The frame comes off both edges in each direction, the caption only off the height.
  EXPECT_EQ(client.bottom, 480 - 2 * WIN_FRAME_WIDTH - WIN_CAPTION_HEIGHT);
  int w, h;
  SDL_GetWindowSize(sdl, &w, &h);
  // The SDL window has the client size, not the 640 by 480 asked for, because the frame is
  // accounted for outside it.
  EXPECT_EQ(w, client.right);
  EXPECT_EQ(h, client.bottom);
}

TEST_F(MainWindow, PopupWindowsCoverTheScreenWithoutFrame) {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(sw, 1280);  // the test server's screen
  EXPECT_EQ(sh, 1024);
  HWND hwnd = Create(WS_POPUP, sw, sh);
  ASSERT_NE(hwnd, nullptr);
  SDL_Window* sdl = WinGetSdlWindow(hwnd);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, sw);
  EXPECT_EQ(client.bottom, sh);
}

TEST_F(MainWindow, EscapeReleaseMouseMotionAndCloseBecomeMessages) {
  HWND hwnd = Create(WS_SYSMENU | WS_THICKFRAME, 400, 300);
  ShowWindow(hwnd, SW_SHOW);
  SDL_RaiseWindow(WinGetSdlWindow(hwnd));
  // No WM_NULL is expected, so this call simply pumps messages for its full second; its result is
  // ignored on purpose.
  WaitFor(WM_NULL);  // let the window map
  Xdotool("mousemove 100 100");
  ASSERT_TRUE(WaitFor(WM_SETCURSOR));
  for (const MSG& m : Seen()) {
    if (m.message != WM_SETCURSOR) continue;
    EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(hwnd));
    // The low word of lParam is the hit-test result and the high word the mouse message that
    // caused the cursor request.
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(m.lParam)), HTCLIENT);
    EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(m.lParam)), WM_MOUSEMOVE);
  }

  Xdotool("keydown Escape");
  ASSERT_TRUE(WaitFor(WM_KEYDOWN));
  // The key is still held down here, so a release in the log would mean that key presses are
  // reported as releases too early.
  for (const MSG& m : Seen()) EXPECT_NE(m.message, WM_KEYUP) << "no release yet";
  Xdotool("keyup Escape");
  ASSERT_TRUE(WaitFor(WM_KEYUP));
  for (const MSG& m : Seen()) {
    if (m.message == WM_KEYUP || m.message == WM_KEYDOWN) {
      EXPECT_EQ(m.wParam, VK_ESCAPE);
    }
  }

  // The close box: SDL reports it as a window close request.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  // The window id ties the hand-made event to this window.
  e.window.windowID = SDL_GetWindowID(WinGetSdlWindow(hwnd));
  SDL_PushEvent(&e);
  ASSERT_TRUE(WaitFor(WM_DESTROY));  // WM_CLOSE, then default processing destroys it
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(MainWindow, AdoptedWindowsAreHandlesOverSdlWindowsTheCallerKeeps) {
  // The test calls SDL_CreateWindow itself, so the video subsystem has to be running first.
  ASSERT_TRUE(WinEnsureSdlVideo());
  SDL_Window* sdl = SDL_CreateWindow("adopted", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(sdl, nullptr);
  HWND hwnd = WinAdoptSdlWindow(sdl);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(WinGetSdlWindow(hwnd), sdl);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 64);
  EXPECT_EQ(client.bottom, 48);
  // Destroying an adopted handle only ends the link to the SDL window. The test still owns that
  // window and must destroy it itself.
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(WinGetSdlWindow(hwnd), nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "adopted");  // still alive
  SDL_DestroyWindow(sdl);
}

// The cursor shows only when one is set and the display count is not negative. The count goes from
// 0 to -1 with ShowCursor(FALSE), which hides the arrow although it is set, and back to 0 with
// ShowCursor(TRUE), which shows it again.
TEST_F(MainWindow, CursorHidesWithNullCursorOrANegativeCount) {
  ASSERT_TRUE(WinEnsureSdlVideo());
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  SetCursor(arrow);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  SetCursor(arrow);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}
