// Renders one of the four scenes on a test device and writes the last frame as a PPM picture:
//   scenes_d_shot <sphere|torus|box|star> <time in seconds> <frames> <out.ppm>
// The frames run at 25 a second and end at the given time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bend_box_scene.h"
#include "d3d8_testing.h"
#include "demo_shell.h"
#include "double_torus_scene.h"
#include "morph_sphere_scene.h"
#include "schedule.h"
#include "star_finale_scene.h"

namespace {

// Handed to Capture as the hook's context. device has no initial value, so main sets it before
// installing the hook.
struct Shot {
  IDirect3DDevice8* device;
  std::vector<uint32_t> argb;
  UINT width = 0, height = 0;
};

void Capture(void* context) {
  auto* shot = static_cast<Shot*>(context);
  D3D8ReadBackBuffer(shot->device, &shot->argb, &shot->width, &shot->height);
}

// The way of entering is passed in as a callable, so a scene can be started with the Enter of
// another one. Run owns the scene and deletes it after Release.
template <typename Scene, typename Enter>
void Run(Scene* scene, IDirect3DDevice8* device, Enter enter, float time, int frames) {
  scene->Create(device);
  // Resets first, so that the states set by enter() are the ones the frames see.
  ResetRenderStates();
  enter();
  for (int i = 0; i < frames; ++i) {
    // Works back from the end: for time 2 and 3 frames the updates run at 1.92, 1.96 and exactly
    // 2.
    const float t = time - 0.04f * static_cast<float>(frames - 1 - i);
    scene->Update(device, t, 0.04f, 1);
    scene->Render(device);
  }
  scene->Release();
  delete scene;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <sphere|torus|box|star> <time> <frames> <out.ppm>\n", argv[0]);
    return 2;
  }
  const std::string which = argv[1];
  const float time = static_cast<float>(std::atof(argv[2]));
  const int frames = std::atoi(argv[3]);
  // Text that is not a number becomes 0 in atoi and is turned away here too.
  if (frames < 1) {
    std::fprintf(stderr, "frames must be at least 1\n");
    return 2;
  }
  IDirect3DDevice8* device = D3D8CreateTestDevice(640, 480);
  if (!device) {
    std::fprintf(stderr, "no test device\n");
    return 1;
  }
  g_device = device;
  // These globals repeat the size the device was created with and are set before a scene is built.
  g_screenWidth = 640;
  g_screenHeight = 480;
  Shot shot;
  shot.device = device;
  D3D8SetPresentHook(device, Capture, &shot);
  // The morph sphere scene is entered with the double torus scene's light and fog.
  CDoubleTorusScene torusEnter(640, 480);
  // torusEnter is never created; it lends its Enter alone, which therefore must not depend on
  // objects made by Create.
  if (which == "sphere") {
    Run(new CMorphSphereScene(640, 480), device, [&] { torusEnter.Enter(device); }, time, frames);
  } else if (which == "torus") {
    auto* scene = new CDoubleTorusScene(640, 480);
    Run(scene, device, [&] { scene->Enter(device); }, time, frames);
  } else if (which == "box") {
    auto* scene = new CBendBoxScene(640, 480, 256);
    Run(scene, device, [&] { scene->Enter(device); }, time, frames);
  } else if (which == "star") {
    auto* scene = new CStarFinaleScene(640, 480, 256);
    Run(scene, device, [&] { scene->Enter(device); }, time, frames);
  } else {
    std::fprintf(stderr, "unknown scene %s\n", which.c_str());
    return 2;
  }
  // The hook points at shot, a local of main, so it is removed once the frames are done.
  D3D8SetPresentHook(device, nullptr, nullptr);
  device->Release();

  FILE* out = std::fopen(argv[4], "wb");
  // An empty argb means that no frame was presented, so there is no picture to write.
  if (!out || shot.argb.empty()) return 1;
  std::fprintf(out, "P6\n%u %u\n255\n", shot.width, shot.height);
  for (uint32_t pixel : shot.argb) {
    // The top byte, alpha, is left out; red, green and blue follow in the order PPM expects.
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                  static_cast<unsigned char>(pixel >> 8),
                                  static_cast<unsigned char>(pixel)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
  return 0;
}
