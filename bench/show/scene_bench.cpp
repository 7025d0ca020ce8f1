// Frame cost of each scene of the show at 1024 x 768 on the software rasteriser: for every scene,
// the median wall time of warm frames of update, render and present with the rasteriser
// finished, the main thread's CPU and the rasteriser threads' CPU per frame, with the driver's
// default thread count and with LP_NUM_THREADS=4; an empty frame (clear and present) as the
// first row. Run under a display: scripts/with-xvfb build/bench/scene_bench [frames [scene]]
// where a scene name (as the table prints it) runs that scene alone, for profiling.
//
// The scenes are built and created as the loader does, entered through the show's schedule by
// moving the music position to each scene's mark, and run on a clock of 25 frames a second that
// starts at the mark.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bend_box_scene.h"
#include "bend_torus_scene.h"
#include "column_hall_scene.h"
#include "double_torus_scene.h"
#include "glass_box_scene.h"
#include "logo_scene.h"
#include "morph_screens_scene.h"
#include "morph_sphere_scene.h"
#include "music_player.h"
#include "round_box_scene.h"
#include "d3d8_testing.h"
#include "schedule.h"
#include "show_bench.h"
#include "star_finale_scene.h"
#include "star_intro_scene.h"
#include "timer.h"
#include "torus_rings_scene.h"
#include "tunnel_scene.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmFrames = 10;
using bench::kRows;
using bench::kSecondsPerMark;
using bench::g_counter;

struct Result {
  double medianMs = 0, mainMs = 0, rasterMs = 0;
  double litPercent = 0;  // of the last frame's pixels, to show that the scene drew
};

double LitPercent(IDirect3DDevice8* device) {
  std::vector<uint32_t> argb;
  UINT w = 0, h = 0;
  if (!D3D8ReadBackBuffer(device, &argb, &w, &h) || argb.empty()) return 0;
  const auto lit = std::count_if(argb.begin(), argb.end(), [](uint32_t p) { return (p & 0xffffff) != 0; });
  return 100.0 * static_cast<double>(lit) / static_cast<double>(argb.size());
}

template <typename Frame>
Result Measure(int frames, Frame frame) {
  std::vector<double> wall;
  double main = 0, raster = 0;
  for (int i = 0; i < kWarmFrames + frames; ++i) {
    bench::PumpMessages();
    // The rasteriser's counters are read outside the timed span: reading them costs the main
    // thread about as much as a light frame.
    const double r0 = bench::RasteriserSeconds();
    const double w0 = bench::WallSeconds(), c0 = bench::ThreadSeconds();
    frame();
    bench::Finish();
    const double c1 = bench::ThreadSeconds(), w1 = bench::WallSeconds();
    const double r1 = bench::RasteriserSeconds();
    if (i < kWarmFrames) continue;
    wall.push_back(w1 - w0);
    main += c1 - c0;
    raster += r1 - r0;
  }
  std::sort(wall.begin(), wall.end());
  Result r;
  r.medianMs = wall[wall.size() / 2] * 1e3;
  r.mainMs = main / frames * 1e3;
  r.rasterMs = raster / frames * 1e3;
  return r;
}

// One run at the current LP_NUM_THREADS: prints "row|name|median|main|raster" lines; with a
// scene name, the empty frame and that scene's row alone.
int RunChild(int frames, const char* only) {
  bench::UseFakeClock(1000);
  if (!bench::MakeShowWindowAndDevice(kWidth, kHeight)) {
    std::fprintf(stderr, "scene_bench: no device\n");
    return 1;
  }
  bench::PrintRenderer();
  IDirect3DDevice8* device = g_device;
  const int w = kWidth, h = kHeight, rt = g_renderTargetSize;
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

  const Result empty = Measure(frames, [&] {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->BeginScene();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  });
  std::printf("row|empty frame|%.2f|%.2f|%.2f|%.1f\n", empty.medianMs, empty.mainMs, empty.rasterMs,
              LitPercent(device));
  std::fflush(stdout);

  // The state at the end of loading.
  ResetRenderStates();
  g_scenes.starIntro->Enter(device);
  g_timer = new CTimer();
  g_timer->Start();
  g_demoState = kStateStarIntro;
  g_running = 1;
  const LONGLONG start = g_counter;
  for (const bench::SceneRow& row : kRows) {
    if (only && std::strcmp(only, row.name) != 0) continue;
    g_musicPlayer.position = row.mark;
    g_counter = start + static_cast<LONGLONG>(row.mark * kSecondsPerMark * 1000.0);
    // The schedule moves one scene a frame: a scene reached straight from the intro is entered
    // through those before it, which must not count.
    for (int step = 0, state = -1; only && state != g_demoState && step < 32; ++step) {
      state = g_demoState;
      g_counter += 40;
      UpdateCurrentScene();
      RenderCurrentScene();
      bench::Finish();
    }
    const Result r = Measure(frames, [] {
      g_counter += 40;
      UpdateCurrentScene();
      RenderCurrentScene();
    });
    std::printf("row|%s|%.2f|%.2f|%.2f|%.1f\n", row.name, r.medianMs, r.mainMs, r.rasterMs,
                LitPercent(device));
    std::fflush(stdout);
  }
  std::printf("peak|%.1f\n", bench::PeakResidentMb());
  std::fflush(stdout);
  // The process ends here; the scenes and the device go with it.
  std::_Exit(0);
}

struct ChildRun {
  std::map<std::string, Result> rows;
  std::vector<std::string> order;
  std::string renderer;
  double peakMb = 0;
  bool ok = false;
};

ChildRun RunConfiguration(const char* self, const char* threads, int frames, const char* only) {
  if (threads) setenv("LP_NUM_THREADS", threads, 1);
  else unsetenv("LP_NUM_THREADS");
  if (only) setenv("SCENE_BENCH_ONLY", only, 1);
  else unsetenv("SCENE_BENCH_ONLY");
  const std::string command = std::string("'") + self + "' --run " + std::to_string(frames);
  ChildRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t bar = text.find('|', at);
      fields.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    if (fields[0] == "row" && fields.size() == 6) {
      run.order.push_back(fields[1]);
      run.rows[fields[1]] = {std::atof(fields[2].c_str()), std::atof(fields[3].c_str()),
                             std::atof(fields[4].c_str()), std::atof(fields[5].c_str())};
    } else if (fields[0] == "peak" && fields.size() == 2) {
      run.peakMb = std::atof(fields[1].c_str());
    } else if (text.rfind("renderer:", 0) == 0) {
      run.renderer = text;
    }
  }
  run.ok = pclose(pipe) == 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--run") == 0)
    return RunChild(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 100, std::getenv("SCENE_BENCH_ONLY"));
  const int frames = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 100;
  const char* only = argc >= 3 ? argv[2] : nullptr;
  if (only && std::none_of(std::begin(kRows), std::end(kRows),
                           [&](const bench::SceneRow& row) { return std::strcmp(row.name, only) == 0; })) {
    std::fprintf(stderr, "scene_bench: no scene \"%s\"\n", only);
    return 1;
  }
  const char* original = std::getenv("LP_NUM_THREADS");
  const std::string saved = original ? original : "";
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const ChildRun all = RunConfiguration(self, nullptr, frames, only);
  const ChildRun four = RunConfiguration(self, "4", frames, only);
  if (original) setenv("LP_NUM_THREADS", saved.c_str(), 1);
  if (!all.ok || !four.ok) {
    std::fprintf(stderr, "scene_bench: a run failed\n");
    return 1;
  }
  std::printf("%s\n%s\n", all.renderer.c_str(), four.renderer.c_str());
  std::printf("%d warm frames a scene at %d x %d; CPU columns are means per frame\n\n", frames,
              kWidth, kHeight);
  std::printf("| scene | median ms (default threads) | main-thread CPU ms | rasteriser CPU ms |"
              " median ms (4 threads) | main-thread CPU ms (4) | rasteriser CPU ms (4) | lit %% |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const std::string& name : all.order) {
    const Result& a = all.rows.at(name);
    const auto f = four.rows.find(name);
    const Result b = f == four.rows.end() ? Result{} : f->second;
    std::printf("| %s | %.1f | %.1f | %.0f | %.1f | %.1f | %.0f | %.0f |\n", name.c_str(), a.medianMs,
                a.mainMs, a.rasterMs, b.medianMs, b.mainMs, b.rasterMs, a.litPercent);
  }
  std::printf("\npeak resident memory: %.0f MB (default threads), %.0f MB (4 threads)\n",
              all.peakMb, four.peakMb);
  return 0;
}
