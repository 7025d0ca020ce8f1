// Start-up driven by real key and pointer input under Xvfb: the setup dialog, the About box and
// WinMain's path to the main window, with recording stand-ins for the device and the show.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "demo_shell.h"
#include "dialogs.h"
#include "screen_font.h"
#include "sdl_bridge.h"
#include "ui_driver.h"

// ---- Stand-ins for the device creation and the show ----------------------------------------

IDirect3D8* g_d3d = nullptr;
IDirect3DDevice8* g_device = nullptr;
int g_renderTargetSize = 256;
int g_demoState = 0;
CScreenFont* g_font = nullptr;
char g_musicTempPath[MAX_PATH] = {};

namespace {

struct DeviceCall {
  bool fullscreen;
  int width, height;
  int outerWidth, outerHeight;  // the main window when the device was asked for
  int clientWidth, clientHeight;
  std::string title;
  bool borderless;
};
std::vector<DeviceCall> g_deviceCalls;
HRESULT g_deviceResult = S_OK;
int g_loadDemoCalls = 0;

HRESULT RecordDevice(bool fullscreen, int width, int height) {
  DeviceCall c{fullscreen, width, height, 0, 0, 0, 0, "", false};
  RECT outer, client;
  if (GetWindowRect(g_hwnd, &outer) && GetClientRect(g_hwnd, &client)) {
    c.outerWidth = outer.right - outer.left;
    c.outerHeight = outer.bottom - outer.top;
    c.clientWidth = client.right;
    c.clientHeight = client.bottom;
  }
  if (SDL_Window* w = WinGetSdlWindow(g_hwnd)) {
    c.title = SDL_GetWindowTitle(w);
    c.borderless = SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS;
  }
  g_deviceCalls.push_back(c);
  return g_deviceResult;
}

}  // namespace

HRESULT CreateWindowedDevice(int width, int height) { return RecordDevice(false, width, height); }
HRESULT CreateFullscreenDevice(int width, int height) { return RecordDevice(true, width, height); }
CScreenFont::CScreenFont(IDirect3DDevice8* d, const char*, int, bool, bool, bool) : device(d) {}
CScreenFont::~CScreenFont() {}
HRESULT CScreenFont::Print(const char*, int, int, D3DCOLOR) { return S_OK; }
void LoadDemo() { ++g_loadDemoCalls; }
void ShutdownDemo() {}
void UpdateCurrentScene() {}
void RenderCurrentScene() {}

namespace {

constexpr const char* kSetup = "D3Kestrin Setup";
constexpr const char* kAbout = "About...";

// Pixel centre of a dialog-unit rectangle, from the window's size in pixels and in dialog units.
struct DialogGeometry {
  unsigned long window = 0;
  int width = 0, height = 0, duWidth = 1, duHeight = 1;
  void Click(int x, int y, int cx, int cy) const {
    UiDriver::Click(window, (2 * x + cx) * width / (2 * duWidth), (2 * y + cy) * height / (2 * duHeight));
  }
};

DialogGeometry Find(const char* title, int duWidth, int duHeight) {
  DialogGeometry g;
  g.window = UiDriver::WaitWindow(title);
  g.duWidth = duWidth;
  g.duHeight = duHeight;
  if (g.window) {
    UiDriver::Size(g.window, &g.width, &g.height);
    EXPECT_TRUE(UiDriver::WaitFocused(g.window)) << title << " takes the keyboard focus";
  }
  return g;
}

DialogGeometry FindSetup() { return Find(kSetup, 162, 93); }
DialogGeometry FindAbout() { return Find(kAbout, 211, 122); }

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(UiDriver::Connect(), nullptr) << "the driver connects before GTK starts";
    g_screenWidth = 640;
    g_screenHeight = 480;
    g_resolutionIndex = 0;
    g_fullscreen = g_fsaa = g_goPressed = 0;
    g_hwnd = nullptr;
    g_deviceCalls.clear();
    g_deviceResult = S_OK;
    g_loadDemoCalls = 0;
  }
  void TearDown() override {
    if (driver_.joinable()) driver_.join();
    if (g_hwnd && IsWindow(g_hwnd)) DestroyWindow(g_hwnd);
    UnregisterClassA("D3KestrinWndClass", nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Runs WinMain on this thread while `script` drives the screen from another. Whatever the
  // script leaves open (after a failed check) is closed, so that WinMain returns.
  int RunWinMain(std::function<void()> script) {
    driver_ = std::thread([script = std::move(script)] {
      script();
      for (const char* box : {"D3Kestrin Engine Error", kAbout}) {
        if (unsigned long w = UiDriver::WaitWindow(box, 0.2)) {
          UiDriver::Run("xdotool windowfocus " + std::to_string(w) + " key Return");
        }
      }
      if (unsigned long w = UiDriver::WaitWindow(kSetup, 0.2)) UiDriver::CloseBox(w);
    });
    char cmd[] = "";
    int rc = WinMain(GetModuleHandleA(nullptr), nullptr, cmd, SW_SHOWNORMAL);
    driver_.join();
    return rc;
  }
  std::thread driver_;
};

// Reads what the dialog shows right after its WM_INITDIALOG.
struct InitialState {
  std::vector<std::string> entries;
  LRESULT selection = -2;
  UINT fullscreen = 9, fsaa = 9;
};
InitialState g_initial;

INT_PTR CALLBACK ObservingSetupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR r = SetupDialogProc(hwnd, msg, wParam, lParam);
  if (msg == WM_INITDIALOG) {
    LRESULT n = SendDlgItemMessageA(hwnd, IDC_RESOLUTION, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[64] = {};
      SendDlgItemMessageA(hwnd, IDC_RESOLUTION, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      g_initial.entries.push_back(text);
    }
    g_initial.selection = SendDlgItemMessageA(hwnd, IDC_RESOLUTION, CB_GETCURSEL, 0, 0);
    g_initial.fullscreen = IsDlgButtonChecked(hwnd, IDC_FULLSCREEN);
    g_initial.fsaa = IsDlgButtonChecked(hwnd, IDC_FSAA);
  }
  return r;
}

}  // namespace

TEST_F(Startup, TheSetupDialogOpensWithTheListTheSelectionAndTheBoxes) {
  g_initial = {};
  std::thread driver([] {
    ASSERT_NE(FindSetup().window, 0u);
    UiDriver::Key("Return");  // Enter is "Go!"
  });
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_SETUP), nullptr, ObservingSetupProc, 0);
  driver.join();
  EXPECT_EQ(g_initial.entries,
            (std::vector<std::string>{" 640 x  480", " 800 x  600", "1024 x  768", "1280 x 1024", "1600 x 1200"}));
  EXPECT_EQ(g_initial.selection, 2);
  EXPECT_EQ(g_initial.fullscreen, BST_CHECKED);
  EXPECT_EQ(g_initial.fsaa, BST_UNCHECKED);
  // Enter took the defaults.
  EXPECT_EQ(g_goPressed, 1);
  EXPECT_EQ(g_resolutionIndex, 2);
  EXPECT_EQ(g_fullscreen, 1);
  EXPECT_EQ(g_fsaa, 0);
}

TEST_F(Startup, EscapeOpensTheAboutBoxWhichOnlyOkOrEnterCloses) {
  int rc = RunWinMain([] {
    DialogGeometry setup = FindSetup();
    ASSERT_NE(setup.window, 0u);
    UiDriver::Key("Escape");
    DialogGeometry about = FindAbout();
    ASSERT_NE(about.window, 0u) << "Escape in the setup dialog opens the About box";
    EXPECT_TRUE(UiDriver::Visible(kSetup));
    UiDriver::Key("Escape");
    UiDriver::CloseBox(about.window);
    UiDriver::Pause(400);
    EXPECT_TRUE(UiDriver::Visible(kAbout)) << "Escape and the close box do nothing in the About box";
    about.Click(154, 101, 50, 14);  // "OK"
    EXPECT_TRUE(UiDriver::WaitGone(kAbout));
    EXPECT_TRUE(UiDriver::Visible(kSetup));

    // Again, closed with Enter this time.
    UiDriver::Key("Escape");
    ASSERT_NE(FindAbout().window, 0u);
    UiDriver::Key("Return");
    EXPECT_TRUE(UiDriver::WaitGone(kAbout));

    // The setup dialog's close box ends the run.
    UiDriver::CloseBox(setup.window);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(g_goPressed, 0);
  EXPECT_EQ(g_hwnd, nullptr) << "no main window";
  EXPECT_TRUE(g_deviceCalls.empty());
  EXPECT_EQ(g_loadDemoCalls, 0);
  EXPECT_FALSE(UiDriver::Visible(kSetup));
}

TEST_F(Startup, AltF4ClosesTheSetupDialogWithoutAWindow) {
  int rc = RunWinMain([] {
    ASSERT_NE(FindSetup().window, 0u);
    UiDriver::Key("alt+F4");
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(g_goPressed, 0);
  EXPECT_EQ(g_hwnd, nullptr);
  EXPECT_TRUE(g_deviceCalls.empty());
}

TEST_F(Startup, GoWithEachEntryGivesTheScreenSizeOfTheTable) {
  struct Case {
    int moves;  // from the preselected third entry: negative is up
    int index, width, height;
  } cases[] = {{-2, 0, 640, 480}, {-1, 1, 800, 600}, {0, 2, 1024, 768}, {1, 3, 1280, 1024}, {2, 4, 1600, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SetUp();
    int rc = RunWinMain([&] {
      DialogGeometry setup = FindSetup();
      ASSERT_NE(setup.window, 0u);
      setup.Click(13, 17, 100, 12);  // into the list's field
      int windows = UiDriver::ViewableCount();
      UiDriver::Key("alt+Down");     // open the list
      ASSERT_TRUE(UiDriver::WaitViewableChange(windows)) << "the list opens";
      for (int i = 0; i < std::abs(c.moves); ++i) UiDriver::Key(c.moves < 0 ? "Up" : "Down");
      UiDriver::Key("Return");       // pick the entry
      ASSERT_TRUE(UiDriver::WaitViewableChange(windows + 1)) << "the list closes";
      setup.Click(13, 34, 48, 10);   // untick "Fullscreen"
      setup.Click(7, 72, 50, 14);    // "Go!"
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(g_resolutionIndex, c.index);
    EXPECT_EQ(g_fullscreen, 0);
    ASSERT_EQ(g_deviceCalls.size(), 1u);
    const DeviceCall& d = g_deviceCalls[0];
    EXPECT_FALSE(d.fullscreen);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    // The chosen size is the window's outer size; the drawing area is smaller.
    EXPECT_EQ(d.outerWidth, c.width);
    EXPECT_EQ(d.outerHeight, c.height);
    EXPECT_LT(d.clientWidth, c.width);
    EXPECT_LT(d.clientHeight, c.height);
    EXPECT_EQ(d.title, "D3Kestrin Lumenrig v2.5.2");
    EXPECT_FALSE(d.borderless);
    EXPECT_EQ(g_loadDemoCalls, 1);
    TearDown();
  }
}

TEST_F(Startup, NoSelectionGivesTheDefaultSize) {
  int rc = RunWinMain([] {
    DialogGeometry setup = FindSetup();
    ASSERT_NE(setup.window, 0u);
    setup.Click(13, 17, 100, 12);
    UiDriver::Key("ctrl+a");
    UiDriver::Type("800");  // typed text selects no entry
    setup.Click(13, 34, 48, 10);
    setup.Click(7, 72, 50, 14);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(g_resolutionIndex, -1);
  ASSERT_EQ(g_deviceCalls.size(), 1u);
  EXPECT_EQ(g_deviceCalls[0].width, 1024);
  EXPECT_EQ(g_deviceCalls[0].height, 768);
}

TEST_F(Startup, FullScreenFailureShowsTheMessageAndEndsWithAFailureCode) {
  g_deviceResult = E_FAIL;
  std::atomic<bool> boxSeen{false};
  int rc = RunWinMain([&] {
    DialogGeometry setup = FindSetup();
    ASSERT_NE(setup.window, 0u);
    setup.Click(13, 45, 31, 10);  // tick "Fsaa"
    UiDriver::Key("Return");
    unsigned long box = UiDriver::WaitWindow("D3Kestrin Engine Error");
    boxSeen = box != 0;
    ASSERT_NE(box, 0u);
    // The pointer crosses the full-screen window while the box is up.
    UiDriver::MoveTo(20, 20);
    UiDriver::MoveTo(40, 30);
    UiDriver::Pause(300);
    UiDriver::Key("Return");
  });
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(rc, E_FAIL);
  EXPECT_EQ(g_fullscreen, 1);
  EXPECT_EQ(g_fsaa, 1);
  ASSERT_EQ(g_deviceCalls.size(), 1u);
  const DeviceCall& d = g_deviceCalls[0];
  EXPECT_TRUE(d.fullscreen);
  EXPECT_EQ(d.width, 1024);  // the chosen size reaches the device ...
  EXPECT_EQ(d.height, 768);
  EXPECT_EQ(d.outerWidth, 1280);  // ... the window has the screen's
  EXPECT_EQ(d.outerHeight, 1024);
  EXPECT_TRUE(d.borderless);
  EXPECT_EQ(g_loadDemoCalls, 0);
  // The message box's loop dispatched the cursor messages: the pointer is hidden, and no device
  // was called (there is none).
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}
