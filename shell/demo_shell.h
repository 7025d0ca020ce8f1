// The demo shell: start-up, setup dialog, main window, device creation, frame loop and the
// globals they share. The schedule, the loader and the screen font declare theirs in their own
// headers, included here.
#pragma once

#include "d3d8_api.h"
#include "loader.h"
#include "schedule.h"
#include "screen_font.h"
#include "win_api.h"

class CTimer;

// Start-up, setup dialog and main window.
extern int g_screenWidth;
extern int g_screenHeight;
extern int g_resolutionIndex;
extern int g_fullscreen;
extern int g_fsaa;
extern int g_goPressed;
extern HWND g_hwnd;

INT_PTR CALLBACK SetupDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The main window's class (MainWindowProc, arrow cursor, black background) under that name.
bool RegisterMainWindowClass(HINSTANCE instance, const char* className);

// Direct3D device creation.
extern IDirect3D8* g_d3d;
extern IDirect3DDevice8* g_device;
extern int g_renderTargetSize;

HRESULT CreateWindowedDevice(int width, int height);
HRESULT CreateFullscreenDevice(int width, int height);

// Frame loop.
extern int g_useCounter;
extern LONGLONG g_counterFrequency;
extern DWORD g_framePeriod;
extern LONGLONG g_nextFrameTime;
extern LONGLONG g_frameNow;
extern int g_updatePending;
extern int g_running;
extern CTimer* g_timer;

void StartFrameClock();  // step 5 of WinMain
int RunMessageLoop();

