// scenes_a_shot <star|tunnel|logo|tunnel+logo> <time> <frames> <out.ppm> [width height]
// Enters the scene as the schedule does, runs `frames` update/render pairs at 25 frames a second
// ending at `time`, and writes the last presented frame as a binary PPM. "tunnel+logo" runs the
// tunnel first, as the show does, so the logo starts from the states the tunnel left.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3d8_testing.h"
#include "demo_shell.h"
#include "logo_scene.h"
#include "schedule.h"
#include "star_intro_scene.h"
#include "tunnel_scene.h"

namespace {

struct Shot {
  IDirect3DDevice8* device;
  std::vector<uint32_t> argb;
  UINT width = 0, height = 0;
};

void Grab(void* context) {
  auto* shot = static_cast<Shot*>(context);
  D3D8ReadBackBuffer(shot->device, &shot->argb, &shot->width, &shot->height);
}

template <typename Scene>
void Run(Scene* scene, IDirect3DDevice8* device, float time, int frames) {
  scene->Create(device);
  ResetRenderStates();
  scene->Enter(device);
  for (int i = frames - 1; i >= 0; --i) {
    scene->Update(device, time - 0.04f * static_cast<float>(i), 0.04f, 1);
    scene->Render(device);
  }
  scene->Release();
  delete scene;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s star|tunnel|logo|tunnel+logo time frames out.ppm [width height]\n",
                 argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const float time = std::strtof(argv[2], nullptr);
  const int frames = std::max(1, std::atoi(argv[3]));
  const int w = argc > 6 ? std::atoi(argv[5]) : 640;
  const int h = argc > 6 ? std::atoi(argv[6]) : 480;
  IDirect3DDevice8* device = D3D8CreateTestDevice(w, h);
  if (!device) {
    std::fprintf(stderr, "no test device\n");
    return 1;
  }
  g_device = device;
  Shot shot;
  shot.device = device;
  D3D8SetPresentHook(device, Grab, &shot);
  if (name == "star")
    Run(new CStarIntroScene(w, h), device, time, frames);
  else if (name == "tunnel")
    Run(new CTunnelScene(w, h, 256), device, time, frames);
  else if (name == "tunnel+logo") {
    Run(new CTunnelScene(w, h, 256), device, time, frames);
    Run(new CLogoScene(w, h, 256), device, time, frames);
  } else if (name == "logo")
    Run(new CLogoScene(w, h, 256), device, time, frames);
  else {
    std::fprintf(stderr, "unknown scene %s\n", name.c_str());
    return 2;
  }
  D3D8SetPresentHook(device, nullptr, nullptr);
  device->Release();
  if (shot.argb.empty()) return 1;
  FILE* out = std::fopen(argv[4], "wb");
  if (!out) return 1;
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
