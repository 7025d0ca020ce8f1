// The program's own texture resources load through the resource-texture call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "d3dx8_texture.h"
#include "fake_device.h"

namespace {

using testing_device::FakeDevice;
using testing_device::FakeSurface;
using testing_device::FakeTexture;

struct Expected {
  const char* name;
  bool png;
};

// The flag picks which file format the info block must report: the first fourteen entries are
// expected as JPEG, the last seven as PNG.
const Expected kTextures[] = {
    {"CONCRETE01", false}, {"ENV01", false},     {"ENV02", false},   {"ENV03", false},
    {"ENV04", false},      {"ENV05", false},     {"ENV06", false},   {"METAL01", false},
    {"METAL02", false},    {"METAL05", false},   {"METAL07", false}, {"PARTICLE01", false},
    {"TEKNO01", false},    {"WARN01", false},    {"KESTRIN", true},  {"RESTRICTED", true},
    {"TEXT1", true},       {"TEXT2", true},      {"TEXT3", true},    {"TEXT4", true},
    {"TEXT5", true},
};

TEST(EmbeddedTextures, EveryTextureLoadsWithAFullMipChain) {
  FakeDevice device;
  for (const Expected& e : kTextures) {
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    // The assert ends the test at the first texture that fails, because the code below
    // dereferences the result. The key 0xff000000 is opaque black, and matching texels are
    // expected to come back as 0.
    ASSERT_EQ(D3DXCreateTextureFromResourceExA(&device, nullptr, e.name, D3DX_DEFAULT,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                               D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0xff000000, &info, nullptr, &texture),
              D3D_OK)
        << e.name;
    EXPECT_EQ(info.ImageFileFormat, e.png ? D3DXIFF_PNG : D3DXIFF_JPG) << e.name;
    // The cast holds because the device passed in is the fake one, whose CreateTexture builds
    // FakeTexture objects.
    auto* fake = static_cast<FakeTexture*>(texture);
    const FakeSurface* top = fake->levels.front();
    EXPECT_EQ(top->desc.Width, info.Width) << e.name;
    EXPECT_EQ(top->desc.Height, info.Height) << e.name;
    const FakeSurface* last = fake->levels.back();
    // Sides halve but stop at 1, so a larger side of 1 means the chain ran to 1x1. A 256x64
    // picture needs nine levels for that.
    EXPECT_EQ(std::max(last->desc.Width, last->desc.Height), 1u) << e.name << ": full chain";

    if (e.png) {
      // The overlay pictures are drawn over the scene: black shows through, the rest does not.
      std::size_t keyed = 0, opaque = 0;
      for (UINT y = 0; y < top->desc.Height; ++y)
        for (UINT x = 0; x < top->desc.Width; ++x) {
          // Texel skips the padding at the end of a row, so only picture texels are counted.
          const std::uint32_t t = top->Texel(x, y);
          keyed += t == 0;
          opaque += (t >> 24) == 0xff;
        }
      EXPECT_GT(keyed, 0u) << e.name;
      EXPECT_GT(opaque, 0u) << e.name;
    }
    // Gives back the reference received from the create call, so one round's surfaces are gone
    // before the next begins.
    texture->Release();
  }
}

}  // namespace
