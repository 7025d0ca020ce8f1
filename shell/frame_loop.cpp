// The message loop of the show: messages first, then one update and at most 25 renders a second.
#include "demo_shell.h"
#include "timer.h"

int g_useCounter = 0;
LONGLONG g_counterFrequency = 0;
// The unit is that of the clock in use: 40 milliseconds by default, or frequency / 25 counts once
// StartFrameClock finds the performance counter. A counter of 10,000,000 counts a second gives
// 400,000.
DWORD g_framePeriod = 40;
LONGLONG g_nextFrameTime = 0;
LONGLONG g_frameNow = 0;
int g_updatePending = 1;
int g_running = 0;
CTimer* g_timer = nullptr;

void StartFrameClock() {
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency)) {
    g_counterFrequency = frequency.QuadPart;
    g_useCounter = 1;
    g_framePeriod = static_cast<DWORD>(frequency.QuadPart / 25);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    g_nextFrameTime = now.QuadPart;
  } else {
    g_nextFrameTime = static_cast<LONGLONG>(timeGetTime());
  }
}

int RunMessageLoop() {
  if (g_running != 1) return 0;
  MSG msg{};
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    if (g_updatePending) {
      UpdateCurrentScene();
      g_updatePending = 0;
    }
    if (g_useCounter) {
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      g_frameNow = now.QuadPart;
    } else {
      g_frameNow = static_cast<LONGLONG>(timeGetTime());
    }
    if (g_frameNow > g_nextFrameTime) {
      RenderCurrentScene();
      // The period is added to the due time, not to now, so small delays do not add up. On the
      // millisecond clock, due 1000 and now 1010 give 1040; at now 1100 that would already be
      // past, so the next render is due at 1140 and the missed ones are dropped.
      g_nextFrameTime += g_framePeriod;
      if (g_nextFrameTime < g_frameNow) g_nextFrameTime = g_frameNow + g_framePeriod;
      g_updatePending = 1;
    }
  }
  return static_cast<int>(msg.wParam);
}
