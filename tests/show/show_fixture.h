// A show on a test device: the shell's globals set up as the loader leaves them, with the
// thirteen scenes built and created, a controllable clock and the music position in hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bend_box_scene.h"
#include "bend_torus_scene.h"
#include "column_hall_scene.h"
#include "demo_shell.h"
#include "double_torus_scene.h"
#include "glass_box_scene.h"
#include "logo_scene.h"
#include "morph_screens_scene.h"
#include "morph_sphere_scene.h"
#include "music_player.h"
#include "round_box_scene.h"
#include "schedule.h"
#include "device_test.h"
#include "star_finale_scene.h"
#include "star_intro_scene.h"
#include "timer.h"
#include "torus_rings_scene.h"
#include "tunnel_scene.h"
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
    const int w = 640, h = 480, rt = 256;
    g_scenes.columnHall = new CColumnHallScene(w, h, rt);
    g_scenes.glassBox = new CGlassBoxScene(w, h);
    g_scenes.tunnel = new CTunnelScene(w, h, rt);
    g_scenes.logo = new CLogoScene(w, h, rt);
    g_scenes.torusRings = new CTorusRingsScene(w, h);
    g_scenes.morphScreens = new CMorphScreensScene(w, h, rt);
    g_scenes.roundBox = new CRoundBoxScene(w, h, rt);
    g_scenes.bendTorus = new CBendTorusScene(w, h);
    g_scenes.morphSphere = new CMorphSphereScene(w, h);
    g_scenes.doubleTorus = new CDoubleTorusScene(w, h);
    g_scenes.bendBox = new CBendBoxScene(w, h, rt);
    g_scenes.starIntro = new CStarIntroScene(w, h);
    g_scenes.starFinale = new CStarFinaleScene(w, h, rt);
  }

  void CreateScenes() {
    g_scenes.columnHall->Create(device);
    g_scenes.glassBox->Create(device);
    g_scenes.tunnel->Create(device);
    g_scenes.logo->Create(device);
    g_scenes.torusRings->Create(device);
    g_scenes.morphScreens->Create(device);
    g_scenes.roundBox->Create(device);
    g_scenes.bendTorus->Create(device);
    g_scenes.morphSphere->Create(device);
    g_scenes.doubleTorus->Create(device);
    g_scenes.bendBox->Create(device);
    g_scenes.starIntro->Create(device);
    g_scenes.starFinale->Create(device);
  }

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
    ReleaseAll();
    g_device = nullptr;
    WinSetClockSource(nullptr);
    DeviceTest::TearDown();
  }

  void StartRecording() { D3D8SetCallRecording(device, true); }
  std::vector<std::string> TakeLog() { return D3D8TakeCallLog(device); }

 private:
  template <typename Scene>
  static void Free(Scene*& scene) {
    if (!scene) return;
    scene->Release();
    delete scene;
    scene = nullptr;
  }
  static void ReleaseAll() {
    Free(g_scenes.columnHall);
    Free(g_scenes.glassBox);
    Free(g_scenes.tunnel);
    Free(g_scenes.logo);
    Free(g_scenes.torusRings);
    Free(g_scenes.morphScreens);
    Free(g_scenes.roundBox);
    Free(g_scenes.bendTorus);
    Free(g_scenes.morphSphere);
    Free(g_scenes.doubleTorus);
    Free(g_scenes.bendBox);
    Free(g_scenes.starIntro);
    Free(g_scenes.starFinale);
  }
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
