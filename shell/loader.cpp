/*
 * Builds the scene objects, prepares them and the music in steps behind a progress display, starts
 * the show, and later takes it all down. Construction comes first for all scenes, because
 * CreateScenes calls through the pointers in g_scenes without testing them. LoadDemo then mixes
 * drawing with work in one counted loop and sets g_running last, which is what lets the frame
 * loop's update and render do anything. Shutdown releases the scenes while the device they were
 * created with still exists.
 */
#include "loader.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "demo_shell.h"
#include "music_player.h"
#include "schedule.h"
#include "screen_font.h"
#include "show_scenes.h"
#include "timer.h"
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

}  // namespace

void ConstructScenes(int width, int height, int renderTargetSize) {
  ForEachScene([=](int, auto*& scene) {
    using Scene = std::remove_pointer_t<std::remove_reference_t<decltype(scene)>>;
    // The choice is made at compile time for each scene type: a class that can be built from three
    // ints gets the render-target size, and the others get width and height.
    if constexpr (std::is_constructible_v<Scene, int, int, int>)
      scene = new Scene(width, height, renderTargetSize);
    else
      scene = new Scene(width, height);
  });
}

void CreateScenes(IDirect3DDevice8* device, int first, int last) {
  ForEachScene([=](int slot, auto* scene) {
    if (slot >= first && slot <= last) scene->Create(device);
  });
}

void ReleaseScenes() {
  // The pointer is taken by reference, so setting it to null clears the table's own slot and a
  // second call finds nothing to free.
  ForEachScene([](int, auto*& scene) {
    if (!scene) return;
    scene->Release();
    delete scene;
    scene = nullptr;
  });
}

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
    // The text is centred roughly, without measuring it. At n = 25 it has 33 characters, so on a
    // 640-pixel screen it starts at 320 - 16 - 60 = 244.
    g_font->Print(text, cx - length / 2 - 60, cy, kWhite);
    // The 98 columns stand 5 pixels apart, from cx - 245 to cx + 240. White ones are then drawn
    // over the grey: none at n = 0 or 1, 24 at n = 25, and the whole track at n = 99.
    for (int i = 0; i < kTrackColumns; ++i) PrintColumn(cx - 245 + 5 * i, cy, kTrackGrey);
    for (int i = 0; i < n - 1; ++i) PrintColumn(cx - 245 + 5 * i, cy, kWhite);
  }
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

void LoadDemo() {
  g_demoState = kStateLoading;
  ConstructScenes(g_screenWidth, g_screenHeight, g_renderTargetSize);

  IDirect3DDevice8* device = g_device;
  for (int n = 0; n <= 100; ++n) {
    // The steps that do work draw nothing, so the picture of the step before stays up meanwhile:
    // 19 is shown while the music is prepared, 29 while slots 1 to 4 are created.
    switch (n) {
      case 20: {
        const char* path = g_musicPlayer.ExtractResourceToTempFile("SOUND");
        std::snprintf(g_musicTempPath, sizeof g_musicTempPath, "%s", path ? path : "");
        if (g_musicPlayer.player)
          XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_INPUT_OPEN, g_musicTempPath);
        break;
      }
      case 30:
        CreateScenes(device, 1, 4);
        break;
      case 40:
        CreateScenes(device, 5, 9);
        break;
      case 50:
        CreateScenes(device, 10, 13);
        break;
      default:
        DrawLoadingScreen(n);
        break;
    }
  }

  ResetRenderStates();
  // The first scene is entered by hand because the schedule only handles changes from one scene to
  // the next. The timer starts after the slow loading, so show time begins near zero.
  EnterSceneOfState(kStateStarIntro, device);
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
  // The commands above are posted, not carried out at once. The pause gives the player time to let
  // go of the music file before it is deleted.
  Sleep(500);
  DeleteFileA(g_musicTempPath);

  ReleaseScenes();

  if (g_device) {
    g_device->Release();
    g_device = nullptr;
  }
  if (g_d3d) {
    g_d3d->Release();
    g_d3d = nullptr;
  }
}
