// Entry point, setup and About dialogs, and the main window.
#include "demo_shell.h"
#include "dialogs.h"
#include "screen_font.h"

int g_screenWidth = 640;
int g_screenHeight = 480;
int g_resolutionIndex = 0;
int g_fullscreen = 0;
int g_fsaa = 0;
int g_goPressed = 0;
HWND g_hwnd = nullptr;

namespace {

constexpr const char* kClassName = "D3KestrinWndClass";
constexpr const char* kWindowTitle = "D3Kestrin Lumenrig v2.5.2";

void ApplyResolution(int index) {
  // The index is the position in the setup list. No selection gives -1, which becomes a huge
  // unsigned value and so falls to the default, 1024 x 768, together with index 2.
  switch (static_cast<unsigned>(index)) {
    case 0: g_screenWidth = 640; g_screenHeight = 480; break;
    case 1: g_screenWidth = 800; g_screenHeight = 600; break;
    case 3: g_screenWidth = 1280; g_screenHeight = 1024; break;
    case 4: g_screenWidth = 1600; g_screenHeight = 1200; break;
    default: g_screenWidth = 1024; g_screenHeight = 768; break;
  }
}

}  // namespace

// Leaves the user's choices in globals, which WinMain reads once the dialog has closed.
// g_goPressed is set only on OK and tells a start from a closed dialog.
INT_PTR CALLBACK SetupDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      // Inserted at position 0 each time, so the list reads 640 first and 1600 last.
      static const char* const kResolutions[] = {"1600 x 1200", "1280 x 1024", "1024 x  768",
                                                 " 800 x  600", " 640 x  480"};
      for (const char* text : kResolutions)
        SendDlgItemMessageA(hwnd, IDC_RESOLUTION, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text));
      // After the insertions above, position 2 is 1024 x 768.
      SendDlgItemMessageA(hwnd, IDC_RESOLUTION, CB_SETCURSEL, 2, 0);
      CheckDlgButton(hwnd, IDC_FULLSCREEN, BST_CHECKED);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          g_resolutionIndex = static_cast<int>(SendDlgItemMessageA(hwnd, IDC_RESOLUTION, CB_GETCURSEL, 0, 0));
          g_fullscreen = IsDlgButtonChecked(hwnd, IDC_FULLSCREEN) == BST_CHECKED ? 1 : 0;
          g_fsaa = IsDlgButtonChecked(hwnd, IDC_FSAA) == BST_CHECKED ? 1 : 0;
          g_goPressed = 1;
          EndDialog(hwnd, IDOK);
          return 0;
        // Cancel opens the About box and leaves the setup dialog open. The Escape key sends the
        // same id, so it does this too.
        case IDCANCEL:
          DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_ABOUT), nullptr, AboutDialogProc, 0);
          return 0;
      }
      return 0;
    case WM_CLOSE:
      EndDialog(hwnd, 0);
      // Returning 1 marks the message as handled. The dialog manager would otherwise answer it
      // with IDCANCEL, which opens the About box here.
      return 1;
    default:
      return 0;
  }
}

INT_PTR CALLBACK AboutDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCLOSE) EndDialog(hwnd, LOWORD(wParam));
      return 0;
    default:
      return 0;
  }
}

// Closing the window ends the program in steps: Escape destroys it, WM_DESTROY posts the quit
// message, and that ends RunMessageLoop, after which WinMain shuts the show down.
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SETCURSOR:
      if (g_fullscreen == 1) {
        SetCursor(nullptr);
        // The window exists before the device is created, so this message can arrive while
        // g_device is still null.
        if (g_device) g_device->ShowCursor(FALSE);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_ESCAPE) DestroyWindow(hwnd);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

bool RegisterMainWindowClass(HINSTANCE instance, const char* className) {
  // Zeroed so that the fields not set below, such as the icons and the menu name, count as absent.
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = className;
  return RegisterClassExA(&wc) != 0;
}

// The order matters: the dialog's choices decide the window and the device, the device is needed
// for the font, and the font must exist before LoadDemo for its progress display to appear.
// Closing the setup dialog without OK ends the program with 0 before a window is made.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  DialogBoxParamA(instance, MAKEINTRESOURCE(IDD_SETUP), nullptr, SetupDialogProc, 0);
  if (!g_goPressed) return 0;

  ApplyResolution(g_resolutionIndex);

  if (!RegisterMainWindowClass(instance, kClassName)) return E_FAIL;

  StartFrameClock();

  // The full-screen window covers the desktop at its present size, while the device below is asked
  // for the chosen resolution.
  if (g_fullscreen)
    g_hwnd = CreateWindowExA(0, kClassName, kWindowTitle, WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
  else
    g_hwnd = CreateWindowExA(0, kClassName, kWindowTitle,
                             WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0,
                             g_screenWidth, g_screenHeight, nullptr, nullptr, instance, nullptr);
  if (!g_hwnd) return E_FAIL;  // the window layer has said why

  ShowWindow(g_hwnd, SW_SHOW);
  UpdateWindow(g_hwnd);

  HRESULT hr = g_fullscreen ? CreateFullscreenDevice(g_screenWidth, g_screenHeight)
                            : CreateWindowedDevice(g_screenWidth, g_screenHeight);
  if (hr != 0) {
    MessageBoxA(nullptr, "Error creating Directx Device, \nApplication will now exit!",
                "D3Kestrin Engine Error", MB_OK);
    return E_FAIL;  // the failed step has been named on stderr
  }

  if (g_device) {
    // Made only when a device exists. DrawLoadingScreen tests g_font and shows a black screen
    // without it.
    g_font = new CScreenFont(g_device, "ARIAL", 14, true, false, false);
    g_demoState = 1;
  }

  LoadDemo();
  RunMessageLoop();
  ShutdownDemo();

  // A class can be unregistered only when its windows are gone. By now the main window has been
  // destroyed, since its WM_DESTROY is what ended the loop.
  UnregisterClassA(kClassName, instance);
  return 0;
}
