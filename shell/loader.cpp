#include "loader.h"

#include <cstdio>
#include <cstring>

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
#include "screen_font.h"
#include "star_finale_scene.h"
#include "star_intro_scene.h"
#include "timer.h"
#include "torus_rings_scene.h"
#include "tunnel_scene.h"
#include "win_api.h"

char g_musicTempPath[MAX_PATH] = {};

namespace {

constexpr D3DCOLOR kTrackGrey = 0xff373737;
constexpr D3DCOLOR kWhite = 0xffffffff;
constexpr int kTrackColumns = 98;

// One bar column: the glyph "=" four times, 20, 21, 24 and 25 rows below the centre line.
void PrintColumn(int x, int cy, D3DCOLOR colour) {
  static constexpr int kRows[] = {20, 21, 24, 25};
  for (int row : kRows) g_font->Print("=", x, cy + row, colour);
}

template <typename Scene>
void ReleaseScene(Scene*& scene) {
  if (!scene) return;
  scene->Release();
  delete scene;
  scene = nullptr;
}

}  // namespace

void DrawLoadingScreen(int n) {
  char text[512];
  std::snprintf(text, sizeof text, "Loading (RC v2.0) ... %d %% (0x%x)", n, n);
  const int cx = g_screenWidth / 2;
  const int cy = g_screenHeight / 2;
  IDirect3DDevice8* device = g_device;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
  device->BeginScene();
  if (g_font) {
    const int length = static_cast<int>(std::strlen(text));
    g_font->Print(text, cx - length / 2 - 60, cy, kWhite);
    for (int i = 0; i < kTrackColumns; ++i) PrintColumn(cx - 245 + 5 * i, cy, kTrackGrey);
    for (int i = 0; i < n - 1; ++i) PrintColumn(cx - 245 + 5 * i, cy, kWhite);
  }
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

void LoadDemo() {
  g_demoState = 2;
  const int w = g_screenWidth, h = g_screenHeight, rt = g_renderTargetSize;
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

  IDirect3DDevice8* device = g_device;
  for (int n = 0; n <= 100; ++n) {
    switch (n) {
      case 20: {
        const char* path = g_musicPlayer.ExtractResourceToTempFile("SOUND");
        std::snprintf(g_musicTempPath, sizeof g_musicTempPath, "%s", path ? path : "");
        if (g_musicPlayer.player)
          XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_INPUT_OPEN, g_musicTempPath);
        break;
      }
      case 30:
        g_scenes.columnHall->Create(device);
        g_scenes.glassBox->Create(device);
        g_scenes.tunnel->Create(device);
        g_scenes.logo->Create(device);
        break;
      case 40:
        g_scenes.torusRings->Create(device);
        g_scenes.morphScreens->Create(device);
        g_scenes.roundBox->Create(device);
        g_scenes.bendTorus->Create(device);
        g_scenes.morphSphere->Create(device);
        break;
      case 50:
        g_scenes.doubleTorus->Create(device);
        g_scenes.bendBox->Create(device);
        g_scenes.starIntro->Create(device);
        g_scenes.starFinale->Create(device);
        break;
      default:
        DrawLoadingScreen(n);
        break;
    }
  }

  ResetRenderStates();
  g_scenes.starIntro->Enter(device);
  g_timer = new CTimer();
  g_timer->Start();
  g_demoState = kStateStarIntro;
  if (g_musicPlayer.player) XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_PLAY);
  g_running = 1;
}

void ShutdownDemo() {
  if (g_timer) {
    g_timer->Stop();
    delete g_timer;
    g_timer = nullptr;
  }
  if (g_musicPlayer.player) {
    XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_STOP);
    XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_INPUT_SET_NAME,
                      nullptr);  // the kit closes the file
    XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_EXIT);
  }
  Sleep(500);
  DeleteFileA(g_musicTempPath);

  ReleaseScene(g_scenes.columnHall);
  ReleaseScene(g_scenes.glassBox);
  ReleaseScene(g_scenes.tunnel);
  ReleaseScene(g_scenes.logo);
  ReleaseScene(g_scenes.torusRings);
  ReleaseScene(g_scenes.morphScreens);
  ReleaseScene(g_scenes.roundBox);
  ReleaseScene(g_scenes.bendTorus);
  ReleaseScene(g_scenes.morphSphere);
  ReleaseScene(g_scenes.doubleTorus);
  ReleaseScene(g_scenes.bendBox);
  ReleaseScene(g_scenes.starIntro);
  ReleaseScene(g_scenes.starFinale);

  if (g_device) {
    g_device->Release();
    g_device = nullptr;
  }
  if (g_d3d) {
    g_d3d->Release();
    g_d3d = nullptr;
  }
}
