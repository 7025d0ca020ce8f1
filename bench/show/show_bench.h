// Shared pieces of the show benchmarks: the main window and device made as the shell makes them
// after Go!, waiting for the rasteriser, and CPU clocks of the main and the rasteriser threads.
#pragma once

#include <dirent.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "demo_shell.h"
#include "win_api.h"
#include "win_testing.h"

namespace bench {

inline double Seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
inline double WallSeconds() { return Seconds(CLOCK_MONOTONIC); }
inline double ThreadSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

// CPU seconds run so far by the GL driver's rasteriser threads (llvmpipe names them
// "llvmpipe-N"), from the scheduler's nanosecond counts.
inline double RasteriserSeconds() {
  double total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    char name[64] = {};
    if (FILE* f = std::fopen((base + "/comm").c_str(), "r")) {
      if (!std::fgets(name, sizeof name, f)) name[0] = 0;
      std::fclose(f);
    }
    if (std::strncmp(name, "llvmpipe", 8) != 0) continue;
    if (FILE* f = std::fopen((base + "/schedstat").c_str(), "r")) {
      unsigned long long ns = 0;
      if (std::fscanf(f, "%llu", &ns) == 1) total += static_cast<double>(ns) * 1e-9;
      std::fclose(f);
    }
  }
  closedir(dir);
  return total;
}

inline double PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Waits until the rasteriser has finished every command so far.
inline void Finish() { glFinish(); }

// Takes the window's pending messages, as the frame loop does between frames.
inline void PumpMessages() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The shell's steps after the setup dialog: class, shown main window, windowed device.
inline bool MakeShowWindowAndDevice(int width, int height) {
  g_screenWidth = width;
  g_screenHeight = height;
  g_fullscreen = 0;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterMainWindowClass(instance, "BenchWndClass")) return false;
  g_hwnd = CreateWindowExA(0, "BenchWndClass", "bench",
                           WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0, width,
                           height, nullptr, nullptr, instance, nullptr);
  if (!g_hwnd) return false;
  ShowWindow(g_hwnd, SW_SHOW);
  UpdateWindow(g_hwnd);
  return CreateWindowedDevice(width, height) == 0 && g_device;
}

// A performance counter of 1000 counts a second that the benchmark moves by hand.
inline LONGLONG g_counter = 0;
inline void UseFakeClock(LONGLONG start) {
  static const WinClockSource clock = {
      [](LARGE_INTEGER* count) -> BOOL {
        count->QuadPart = g_counter;
        return TRUE;
      },
      [](LARGE_INTEGER* frequency) -> BOOL {
        frequency->QuadPart = 1000;
        return TRUE;
      },
      nullptr};
  g_counter = start;
  WinSetClockSource(&clock);
}

// The track is about 163.6 s long; the music position counts 400ths of it.
inline constexpr double kSecondsPerMark = 163.6 / 400.0;

// The scenes in playing order, each with the music position at which the schedule enters it.
struct SceneRow {
  const char* name;
  int mark;
};
inline constexpr SceneRow kRows[] = {
    {"star intro", 0},       {"tunnel", 19},         {"logo", 35},           {"column hall", 50},
    {"glass-box hall", 101}, {"torus rings", 168},   {"morph screens", 185}, {"rounded box", 234},
    {"bending torus", 266},  {"morph sphere", 297},  {"double torus", 330},  {"bending box", 363},
    {"star finale", 395},
};

inline void PrintRenderer() {
  std::printf("renderer: %s | LP_NUM_THREADS=%s\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(default)");
}

}  // namespace bench
