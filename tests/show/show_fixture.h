// A show on a test device: the shell's globals set up as the loader leaves them, with the
// thirteen scenes built and created, a controllable clock and the music position in hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_shell.h"
#include "device_test.h"
#include "music_player.h"
#include "show_scenes.h"
#include "timer.h"
#include "win_testing.h"

// Performance counter of 1000 counts a second, moved by hand.
inline LONGLONG g_fakeCounter = 0;
inline BOOL FakeCounter(LARGE_INTEGER* count) {
  count->QuadPart = g_fakeCounter;
  return TRUE;
}
inline BOOL FakeFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 1000;
  return TRUE;
}

class ShowTest : public DeviceTest {
 protected:
  void SetUp() override {
    static const WinClockSource clock = {FakeCounter, FakeFrequency, nullptr};
    WinSetClockSource(&clock);
    g_fakeCounter = 1000;
    MakeDevice(640, 480);
    g_device = device;
    g_screenWidth = 640;
    g_screenHeight = 480;
    g_fullscreen = 0;
    ConstructScenes(640, 480, 256);
  }

  void CreateScenes() { ::CreateScenes(device); }

  // The state at the end of loading.
  void StartShow() {
    CreateScenes();
    g_timer = new CTimer();
    g_timer->Start();
    g_demoState = kStateStarIntro;
    g_running = 1;
    g_musicPlayer.position = 0;
  }

  void TearDown() override {
    g_running = 0;
    delete g_timer;
    g_timer = nullptr;
    g_musicPlayer.position = 0;
    ReleaseScenes();
    g_device = nullptr;
    WinSetClockSource(nullptr);
    DeviceTest::TearDown();
  }

  void StartRecording() { D3D8SetCallRecording(device, true); }
  std::vector<std::string> TakeLog() { return D3D8TakeCallLog(device); }
};

// The 24 calls of the render-state reset, as the recorder logs them.
inline const std::vector<std::string>& ResetLines() {
  static const std::vector<std::string> lines = {
      "SetTexture(1, NULL)",
      "SetTexture(0, NULL)",
      "SetTextureStageState(0, D3DTSS_COLOROP, 4)",
      "SetTextureStageState(0, D3DTSS_COLORARG1, 2)",
      "SetTextureStageState(0, D3DTSS_COLORARG2, 0)",
      "SetTextureStageState(1, D3DTSS_COLOROP, 1)",
      "SetTextureStageState(1, D3DTSS_ALPHAOP, 1)",
      "SetTextureStageState(0, D3DTSS_MINFILTER, 2)",
      "SetTextureStageState(0, D3DTSS_MAGFILTER, 2)",
      "SetTextureStageState(0, D3DTSS_MIPFILTER, 2)",
      "SetTextureStageState(1, D3DTSS_MINFILTER, 2)",
      "SetTextureStageState(1, D3DTSS_MAGFILTER, 2)",
      "SetTextureStageState(1, D3DTSS_MIPFILTER, 2)",
      "SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, 0)",
      "SetRenderState(D3DRS_SPECULARMATERIALSOURCE, 0)",
      "SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, 0)",
      "SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, 0)",
      "SetRenderState(D3DRS_LIGHTING, 1)",
      "SetRenderState(D3DRS_DITHERENABLE, 1)",
      "SetRenderState(D3DRS_SPECULARENABLE, 0)",
      "SetRenderState(D3DRS_ZENABLE, 1)",
      "SetRenderState(D3DRS_ZWRITEENABLE, 1)",
      "SetRenderState(D3DRS_AMBIENT, 0x00202020)",
      "SetRenderState(D3DRS_FOGENABLE, 0)",
  };
  return lines;
}

// Positions in `log` where the reset's 24 lines start.
inline std::vector<size_t> FindResets(const std::vector<std::string>& log) {
  std::vector<size_t> found;
  const auto& reset = ResetLines();
  for (size_t i = 0; i + reset.size() <= log.size(); ++i)
    if (std::equal(reset.begin(), reset.end(), log.begin() + static_cast<long>(i)))
      found.push_back(i);
  return found;
}

inline size_t CountLines(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}
