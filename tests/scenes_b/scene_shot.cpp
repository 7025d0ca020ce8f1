// scenes_b_shot <hall|glass|rings> <time> <frames> <out.ppm> [width height]
// Enters the scene after the render-state reset, runs `frames` update/render pairs 1/25 s apart
// that end at `time`, and writes the last presented frame as a binary PPM.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "column_hall_scene.h"
#include "d3d8_testing.h"
#include "demo_shell.h"
#include "glass_box_scene.h"
#include "schedule.h"
#include "torus_rings_scene.h"

namespace {

// Passed to GrabFrame as the hook's untyped context, so it has to outlive the hook. argb stays
// empty until a frame is presented, and main uses that to tell that nothing was grabbed.
struct Grabbed {
  IDirect3DDevice8* device = nullptr;
  std::vector<uint32_t> argb;
  UINT width = 0;
  UINT height = 0;
};

// Overwrites the same buffers at each present, so what is left at the end is the frame rendered
// last.
void GrabFrame(void* context) {
  auto* grabbed = static_cast<Grabbed*>(context);
  D3D8ReadBackBuffer(grabbed->device, &grabbed->argb, &grabbed->width, &grabbed->height);
}

// Takes ownership of the scene and deletes it. The reset comes before Enter because it would
// otherwise undo device states that Enter sets.
template <typename Scene>
void Play(Scene* scene, IDirect3DDevice8* device, float time, int frames) {
  scene->Create(device);
  ResetRenderStates();
  scene->Enter(device);
  // Counts down so that the last update falls exactly on `time`: for time 2 and 3 frames the
  // updates run at 1.92, 1.96 and 2.
  for (int i = frames - 1; i >= 0; --i) {
    scene->Update(device, time - 0.04f * static_cast<float>(i), 0.04f, 1);
    scene->Render(device);
  }
  scene->Release();
  delete scene;
}

bool WritePpm(const char* path, const Grabbed& grabbed) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%u %u\n255\n", grabbed.width, grabbed.height);
  std::vector<unsigned char> row(static_cast<size_t>(grabbed.width) * 3);
  for (UINT y = 0; y < grabbed.height; ++y) {
    for (UINT x = 0; x < grabbed.width; ++x) {
      const uint32_t p = grabbed.argb[static_cast<size_t>(y) * grabbed.width + x];
      // The pixel is 0xAARRGGBB. Alpha is dropped and PPM wants red first, so 0xff336699 is
      // written as the bytes 33 66 99.
      row[x * 3 + 0] = static_cast<unsigned char>(p >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(p);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  // Closing flushes what stdio still buffers, so a late write error shows up in this result.
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: %s hall|glass|rings time frames out.ppm [width height]\n",
                 argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const float time = std::strtof(argv[2], nullptr);
  // atoi yields 0 for text that is not a number, and the clamp turns that into one frame.
  const int frames = std::clamp(std::atoi(argv[3]), 1, 100000);
  const int w = argc == 7 ? std::atoi(argv[5]) : 640;
  const int h = argc == 7 ? std::atoi(argv[6]) : 480;
  if (w < 16 || h < 16 || w > 4096 || h > 4096) {
    std::fprintf(stderr, "bad size %d x %d\n", w, h);
    return 2;
  }
  // Turning other names away here lets the final else below stand for rings.
  if (name != "hall" && name != "glass" && name != "rings") {
    std::fprintf(stderr, "unknown scene %s\n", name.c_str());
    return 2;
  }
  IDirect3DDevice8* device = D3D8CreateTestDevice(static_cast<UINT>(w), static_cast<UINT>(h));
  if (!device) {
    std::fprintf(stderr, "no test device\n");
    return 1;
  }
  g_device = device;
  Grabbed grabbed;
  grabbed.device = device;
  D3D8SetPresentHook(device, GrabFrame, &grabbed);
  if (name == "hall")
    Play(new CColumnHallScene(w, h, 256), device, time, frames);
  else if (name == "glass")
    Play(new CGlassBoxScene(w, h), device, time, frames);
  else
    Play(new CTorusRingsScene(w, h), device, time, frames);
  D3D8SetPresentHook(device, nullptr, nullptr);
  device->Release();
  g_device = nullptr;
  if (grabbed.argb.empty() || !WritePpm(argv[4], grabbed)) return 1;
  return 0;
}
