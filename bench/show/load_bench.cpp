// Loading time and memory of the show at 1024 x 768 on the software rasteriser: from Go! (the
// main window, the device, the screen font, the loader with its 97 loading-screen steps) to the
// first scene frame with the rasteriser finished; then the cost of one loading-screen step alone,
// and the peak resident memory after every scene has run for a while.
// Run under a display: scripts/with-xvfb build/bench/load_bench [--load-only]
// (--load-only stops after the first frame, for profiling the loading alone).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "loader.h"
#include "music_player.h"
#include "schedule.h"
#include "screen_font.h"
#include "show_bench.h"
#include "star_intro_scene.h"
#include "timer.h"
#include "xaudio_api.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

}  // namespace

int main(int argc, char** argv) {
  const bool loadOnly = argc > 1 && std::strcmp(argv[1], "--load-only") == 0;
  const double r0 = bench::RasteriserSeconds();
  const double w0 = bench::WallSeconds(), c0 = bench::ThreadSeconds();
  StartFrameClock();
  if (!bench::MakeShowWindowAndDevice(kWidth, kHeight)) {
    std::fprintf(stderr, "load_bench: no device\n");
    return 1;
  }
  g_font = new CScreenFont(g_device, "ARIAL", 14, true, false, false);
  g_demoState = 1;
  const double w1 = bench::WallSeconds();
  LoadDemo();
  UpdateCurrentScene();
  RenderCurrentScene();
  bench::Finish();
  const double c2 = bench::ThreadSeconds(), w2 = bench::WallSeconds();
  const double r2 = bench::RasteriserSeconds();
  const double peakAtFirstFrame = bench::PeakResidentMb();

  bench::PrintRenderer();
  std::printf("Go! to first scene frame: %.3f s (window, device and font %.3f s, loader and frame %.3f s)\n",
              w2 - w0, w1 - w0, w2 - w1);
  std::printf("  main-thread CPU %.3f s, rasteriser CPU %.3f s\n", c2 - c0, r2 - r0);
  std::printf("peak resident memory at the first frame: %.0f MB\n", peakAtFirstFrame);

  if (loadOnly) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  // The show's own clock and music stop here; the rest runs on a clock moved by hand.
  if (g_musicPlayer.player) XaudioPostCommand(g_musicPlayer.player, XAUDIO_COMMAND_STOP);
  bench::UseFakeClock(1000);
  g_timer->Start();

  // Loading-screen steps alone, first with stage 0 sampling as during loading (the device's
  // defaults), then with the linear filtering the scenes leave.
  auto steps = [](const char* what) {
    std::vector<double> times;
    for (int n = 0; n <= 100; ++n) {
      const double s0 = bench::WallSeconds();
      DrawLoadingScreen(n);
      bench::Finish();
      times.push_back(bench::WallSeconds() - s0);
    }
    std::sort(times.begin(), times.end());
    std::printf("one loading-screen step, %s: median %.2f ms, best %.2f ms\n", what,
                times[times.size() / 2] * 1e3, times.front() * 1e3);
  };
  IDirect3DDevice8* device = g_device;
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  steps("point filters");
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  steps("linear filters");

  ResetRenderStates();
  g_scenes.starIntro->Enter(device);
  g_demoState = kStateStarIntro;
  for (const bench::SceneRow& row : bench::kRows) {
    g_musicPlayer.position = row.mark;
    bench::g_counter = 1000 + static_cast<LONGLONG>(row.mark * bench::kSecondsPerMark * 1000.0);
    for (int i = 0; i < 50; ++i) {
      bench::g_counter += 40;
      UpdateCurrentScene();
      RenderCurrentScene();
    }
  }
  bench::Finish();
  std::printf("peak resident memory after 50 frames of every scene: %.0f MB\n", bench::PeakResidentMb());
  std::fflush(stdout);
  std::_Exit(0);
}
