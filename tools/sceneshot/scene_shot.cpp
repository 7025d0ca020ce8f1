// Renders scenes of the show on a device of their own and writes the last frame as a binary PPM:
//   scene_shot <scene[+scene...]> <time> <frames> <out.ppm> [width height]
// The thirteen scenes are built and created as the loader does; each named scene is entered after
// the render-state reset as the schedule enters its state, and run for `frames` update/render
// pairs 1/25 s apart that end at `time`. Scenes joined with "+" run in turn on one device, so a
// later one starts from the states the earlier one left, as in the show ("tunnel+logo").
// The millisecond clock the scenes may read moves 40 ms a frame, so a picture does not depend on
// how fast it was rendered.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "d3d8_testing.h"
#include "demo_shell.h"
#include "show_scenes.h"
#include "win_testing.h"

namespace {

constexpr int kTargetSize = 256;

DWORD g_milliseconds = 100000;
DWORD Milliseconds() { return g_milliseconds; }

struct Shot {
  IDirect3DDevice8* device = nullptr;
  std::vector<uint32_t> argb;
  UINT width = 0, height = 0;
};

void Grab(void* context) {
  auto* shot = static_cast<Shot*>(context);
  D3D8ReadBackBuffer(shot->device, &shot->argb, &shot->width, &shot->height);
}

void Run(int state, IDirect3DDevice8* device, float time, int frames) {
  ResetRenderStates();
  EnterSceneOfState(state, device);
  WithSceneOfState(state, [&](auto* scene) {
    for (int i = frames - 1; i >= 0; --i) {
      scene->Update(device, time - 0.04f * static_cast<float>(i), 0.04f, 1);
      scene->Render(device);
      g_milliseconds += 40;
    }
  });
}

// The scenes by name, each with the first state that shows it.
const std::map<std::string, int>& Scenes() {
  static const std::map<std::string, int> scenes = {
      {"star", kStateStarIntro},      {"tunnel", kStateTunnel},       {"logo", kStateLogo},
      {"hall", kStateColumnHall},     {"glass", kStateGlassBox},      {"rings", kStateTorusRings},
      {"morph", kStateMorphScreens},  {"box", kStateRoundBox},        {"bend", kStateBendTorus},
      {"sphere", kStateMorphSphere1}, {"torus", kStateDoubleTorus},   {"bendbox", kStateBendBox},
      {"finale", kStateStarFinale},
  };
  return scenes;
}

int Usage(const char* program) {
  std::string names;
  for (const auto& [name, state] : Scenes()) names += (names.empty() ? "" : "|") + name;
  std::fprintf(stderr, "usage: %s <%s>[+...] <time> <frames> <out.ppm> [width height]\n",
               program, names.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) return Usage(argv[0]);
  std::vector<int> states;
  std::stringstream list(argv[1]);
  for (std::string name; std::getline(list, name, '+');) {
    const auto found = Scenes().find(name);
    if (found == Scenes().end()) return Usage(argv[0]);
    states.push_back(found->second);
  }
  const float time = std::strtof(argv[2], nullptr);
  const int frames = std::max(1, std::atoi(argv[3]));
  const int w = argc == 7 ? std::atoi(argv[5]) : 640;
  const int h = argc == 7 ? std::atoi(argv[6]) : 480;

  static const WinClockSource clock = {nullptr, nullptr, Milliseconds};
  WinSetClockSource(&clock);
  IDirect3DDevice8* device = D3D8CreateTestDevice(w, h);
  if (!device) {
    std::fprintf(stderr, "scene_shot: no OpenGL 3.3 device\n");
    return 1;
  }
  g_device = device;
  g_screenWidth = w;
  g_screenHeight = h;
  Shot shot;
  shot.device = device;
  D3D8SetPresentHook(device, Grab, &shot);
  ConstructScenes(w, h, kTargetSize);
  CreateScenes(device);
  for (int state : states) Run(state, device, time, frames);
  ReleaseScenes();
  D3D8SetPresentHook(device, nullptr, nullptr);
  device->Release();

  FILE* out = shot.argb.empty() ? nullptr : std::fopen(argv[4], "wb");
  if (!out) {
    std::fprintf(stderr, "scene_shot: nothing written to %s\n", argv[4]);
    return 1;
  }
  std::fprintf(out, "P6\n%u %u\n255\n", shot.width, shot.height);
  for (uint32_t p : shot.argb) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                  static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
  return 0;
}
