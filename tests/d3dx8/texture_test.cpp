/*
 * Checks how textures are made from PNG and JPEG resources, from files and from nothing: the
 * arguments passed on to the device, the texels of each mip level, the colour key and the failure
 * codes. Images are encoded in memory, registered as resources by the fixture and loaded on a fake
 * device whose textures can be read texel by texel. The device's record gives the final size,
 * level count, format and pool. Tests that load several times clear that record before each load,
 * since they look at its first call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "d3dx8_texture.h"
#include "fake_device.h"
#include "image_fixtures.h"
#include "win_testing.h"

namespace {

using testing_device::Counted;
using testing_device::FakeDevice;
using testing_device::FakeTexture;
using testing_device::Args;

// CreateTexture's arguments: width, height, levels, usage, format, pool.
using Created = std::vector<DWORD>;
using Kinds = std::vector<d3d8::CallKind>;

constexpr std::uint32_t K = 0xff000000;  // opaque black: the colour key the system uses
constexpr std::uint32_t W = 0xffffffff;
constexpr std::uint32_t R = 0xffff0000;

// Rows: K W R R / W W R K.
const std::vector<std::uint32_t> kPicture = {K, W, R, R, W, W, R, K};

// Registers one good PNG, one JPEG and two unusable resources for each test, and fails a test that
// leaves a texture alive.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    png_ = EncodePngRgba(4, 2, kPicture);
    jpeg_ = EncodeJpegRgb(8, 8, std::vector<std::uint32_t>(64, 0xff2080c0));
    // Only the first half of the PNG, so the image data breaks off and decoding has to fail.
    corrupt_ = Bytes(png_.begin(), png_.begin() + png_.size() / 2);
    // The entries point into the byte members, which must not be resized while registered. EMPTY01
    // has a good pointer with size 0, so just the size says that it is empty.
    resources_ = {
        {"PICTURE01", 0, 10, png_.data(), png_.size()},
        {"PHOTO01", 0, 10, jpeg_.data(), jpeg_.size()},
        {"BROKEN01", 0, 10, corrupt_.data(), corrupt_.size()},
        {"EMPTY01", 0, 10, png_.data(), 0},
    };
    WinAddResources(resources_.data(), resources_.size());
  }
  void TearDown() override {
    WinAddResources(nullptr, 0);
    EXPECT_EQ(Counted<IDirect3DTexture8>::alive, 0) << "a texture leaked";
  }

  // The call every mesh object makes.
  HRESULT LoadLikeMeshes(const char* name, IDirect3DTexture8** texture) {
    return D3DXCreateTextureFromResourceExA(&device_, nullptr, name, D3DX_DEFAULT, D3DX_DEFAULT,
                                            D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                            D3DX_DEFAULT, D3DX_DEFAULT, 0xff000000, nullptr,
                                            nullptr, texture);
  }

  // Returns the texels row by row, so (x, y) is at y * width + x. The cast holds because the
  // textures come from device_, and at() throws if the level does not exist.
  static std::vector<std::uint32_t> Level(IDirect3DTexture8* texture, UINT level) {
    auto* surface = static_cast<FakeTexture*>(texture)->levels.at(level);
    std::vector<std::uint32_t> texels;
    for (UINT y = 0; y < surface->desc.Height; ++y)
      for (UINT x = 0; x < surface->desc.Width; ++x) texels.push_back(surface->Texel(x, y));
    return texels;
  }

  FakeDevice device_;
  Bytes png_, jpeg_, corrupt_;
  std::vector<WinResourceEntry> resources_;
};

TEST_F(TextureTest, ColourKeyedTexelsAreTransparentBeforeTheMipsAreFiltered) {
  IDirect3DTexture8* texture = nullptr;
  // Lower case on purpose: the resource is registered as PICTURE01, and the lookup has to ignore
  // case.
  ASSERT_EQ(LoadLikeMeshes("picture01", &texture), D3D_OK);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(device_.Kinds(), Kinds{d3d8::CallKind::CreateTexture}) << device_.Text();
  // 4 x 2 has the levels 4 x 2, 2 x 1 and 1 x 1, hence 3. In the last places 21 is D3DFMT_A8R8G8B8
  // and 0 is D3DPOOL_DEFAULT.
  EXPECT_EQ(Args(device_.calls[0], 6), (Created{4, 2, 3, 0, 21, 0}));
  // A keyed texel loses its colour as well as its alpha. Were the key applied after filtering, the
  // first texel of the next level would be 0xffbfbfbf, with black still counted as opaque.
  EXPECT_EQ(Level(texture, 0), (std::vector<std::uint32_t>{0, W, R, R, W, W, R, 0}));
  // 2 x 1: mean of (0, W, W, W) and of (R, R, R, 0), rounded: 765/4 -> 191 = 0xbf.
  EXPECT_EQ(Level(texture, 1), (std::vector<std::uint32_t>{0xbfbfbfbf, 0xbfbf0000}));
  // 1 x 1 from the level above: (191 + 0) / 2 rounds to 96 = 0x60.
  EXPECT_EQ(Level(texture, 2), (std::vector<std::uint32_t>{0xbfbf6060}));
  // A lock without its unlock while filling the levels would leave this above zero.
  EXPECT_EQ(static_cast<FakeTexture*>(texture)->openLocks, 0);
  texture->Release();
}

TEST_F(TextureTest, WithoutAKeyBlackStaysOpaque) {
  IDirect3DTexture8* texture = nullptr;
  // A key of 0 turns keying off, so the opaque black texels come through unchanged.
  ASSERT_EQ(D3DXCreateTextureFromResourceExA(&device_, nullptr, "PICTURE01", 0, 0, 1, 0,
                                             D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
            D3D_OK);
  EXPECT_EQ(Level(texture, 0), kPicture);
  texture->Release();
}

TEST_F(TextureTest, SizeLevelsFormatAndPoolFollowTheArguments) {
  struct Case {
    const char* name;
    UINT width, height, mips;
    D3DFORMAT format;
    D3DPOOL pool;
    // Set as the fake device's largest texture side before the load.
    DWORD maxSize;
    Created created;
  };
  // Zero and D3DX_DEFAULT both mean the image's own size. The chain runs down to 1 x 1, so 8 x 4
  // has 4 levels and a request for 9 on 4 x 2 is cut to 3. The device limit acts on each side
  // alone: with 2, the 4 x 2 image becomes 2 x 2 with 2 levels.
  const Case cases[] = {
      {"screen quad: zeros, managed", 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 4096,
       Created{4, 2, 3, 0, 21, 1}},
      {"one level", D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 4096,
       Created{4, 2, 1, 0, 21, 0}},
      {"more levels than the chain", 0, 0, 9, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 4096,
       Created{4, 2, 3, 0, 21, 0}},
      {"explicit size", 8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 4096,
       Created{8, 4, 4, 0, 21, 0}},
      {"unknown format means A8R8G8B8", 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, 4096,
       Created{4, 2, 3, 0, 21, 0}},
      {"reduced to the device's limit", 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 2,
       Created{2, 2, 2, 0, 21, 0}},
  };
  for (const Case& c : cases) {
    device_.calls.clear();
    device_.maxTextureSize = c.maxSize;
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromResourceExA(&device_, nullptr, "PICTURE01", c.width,
                                               c.height, c.mips, 0, c.format, c.pool,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                               &texture),
              D3D_OK)
        << c.name;
    // Has to be fatal, since the next line reads calls[0].
    ASSERT_EQ(device_.Kinds(), Kinds{d3d8::CallKind::CreateTexture}) << device_.Text() << c.name;
    EXPECT_EQ(Args(device_.calls[0], 6), c.created) << c.name;
    if (texture) texture->Release();
  }
}

TEST_F(TextureTest, ResizedImageKeepsItsCornersAndOpaqueFormatForcesAlpha) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromResourceExA(&device_, nullptr, "PICTURE01", 8, 4, 1, 0,
                                             D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0xff000000, nullptr, nullptr, &texture),
            D3D_OK);
  const std::vector<std::uint32_t> texels = Level(texture, 0);
  ASSERT_EQ(texels.size(), 32u);
  // Two steps show here: the key turns the texel into 0, then the format without alpha sets its
  // top byte to 0xff.
  EXPECT_EQ(texels[0], 0xff000000u) << "keyed texel, then made opaque";
  // In the 8 x 4 result index 7 is the top right corner and 24, the start of row 3, the bottom
  // left. They match R and W at those corners of the 4 x 2 source.
  EXPECT_EQ(texels[7], R);
  EXPECT_EQ(texels[24], W);
  for (std::uint32_t t : texels) EXPECT_EQ(t >> 24, 0xffu);
  texture->Release();
}

// A resource's finished levels are kept: made again, with or without the key or at another
// size, a texture has the levels it had the first time; other bytes at the same place, of the
// same length, are decoded anew.
TEST_F(TextureTest, MadeAgainFromAResourceGivesTheSameLevels) {
  // Loads a resource, copies out its levels and releases it, so nothing stays alive between two
  // calls. The height is half the width: 0 gives 0 and so the image's size, and 16 gives 8.
  auto levels = [&](const char* name, D3DCOLOR key, UINT width, D3DXIMAGE_INFO* info = nullptr) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromResourceExA(&device_, nullptr, name, width, width / 2,
                                               D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                               D3DX_DEFAULT, D3DX_DEFAULT, key, info, nullptr,
                                               &texture),
              D3D_OK);
    std::vector<std::vector<std::uint32_t>> out;
    // An empty result makes the size checks in the test fail, where going on would use a null
    // pointer.
    if (!texture) return out;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) out.push_back(Level(texture, level));
    texture->Release();
    return out;
  };
  const auto keyed = levels("PICTURE01", K, 0);
  const auto plain = levels("PICTURE01", 0, 0);
  const auto wide = levels("PICTURE01", K, 16);
  ASSERT_EQ(keyed.size(), 3u);
  EXPECT_EQ(keyed[0][0], 0u);
  EXPECT_EQ(plain[0][0], K);
  // 16 x 8 halves to 8 x 4, 4 x 2, 2 x 1 and 1 x 1, five levels, and its top level has 16 * 8 =
  // 128 texels.
  ASSERT_EQ(wide.size(), 5u);
  EXPECT_EQ(wide[0].size(), 128u);
  D3DXIMAGE_INFO info{};
  // The image information has to be filled in on a repeated load too, not only when the picture is
  // first decoded.
  EXPECT_EQ(levels("PICTURE01", K, 0, &info), keyed);
  EXPECT_EQ(info.Width, 4u);
  EXPECT_EQ(info.Height, 2u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
  // Each variant is asked for again after the others were made, so kept levels must not be mixed
  // up between keys or sizes.
  EXPECT_EQ(levels("PICTURE01", 0, 0), plain);
  EXPECT_EQ(levels("PICTURE01", K, 16), wide);

  // One buffer of fixed length, holding first one picture and then another (the decoder stops
  // at the end of the image; the zeros after it are not read).
  const Bytes other = EncodePngRgba(4, 2, std::vector<std::uint32_t>(8, R));
  Bytes buffer(std::max(png_.size(), other.size()) + 16, 0);
  std::copy(png_.begin(), png_.end(), buffer.begin());
  resources_.push_back({"CHANGING01", 0, 10, buffer.data(), buffer.size()});
  // push_back may have moved the vector's storage, so the list is registered again from its new
  // address.
  WinAddResources(resources_.data(), resources_.size());
  EXPECT_EQ(levels("CHANGING01", K, 0), keyed);
  // Address, length and name stay the same while the contents change, so only a look at the bytes
  // can tell that the kept levels no longer apply.
  std::fill(buffer.begin(), buffer.end(), 0);
  std::copy(other.begin(), other.end(), buffer.begin());
  const auto red = levels("CHANGING01", K, 0);
  ASSERT_EQ(red.size(), 3u);
  EXPECT_EQ(red[0], std::vector<std::uint32_t>(8, R));
}

TEST_F(TextureTest, JpegResourceGivesOpaqueTexelsAndImageInfo) {
  IDirect3DTexture8* texture = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXCreateTextureFromResourceExA(&device_, nullptr, "Photo01", D3DX_DEFAULT,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                             0xff000000, &info, nullptr, &texture),
            D3D_OK);
  EXPECT_EQ(info.Width, 8u);
  EXPECT_EQ(info.Height, 8u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
  // 8 x 8 gives 8, 4, 2 and 1, four levels.
  EXPECT_EQ(texture->GetLevelCount(), 4u);
  for (UINT level = 0; level < 4; ++level)
    for (std::uint32_t t : Level(texture, level)) {
      EXPECT_EQ(t >> 24, 0xffu);
      // JPEG is lossy, so a channel may be off by up to 3. The colour is the same all over, so
      // filtering does not change it and one range serves each level.
      EXPECT_NEAR(static_cast<int>((t >> 16) & 0xff), 0x20, 3);
      EXPECT_NEAR(static_cast<int>(t & 0xff), 0xc0, 3);
    }
  texture->Release();
}

TEST_F(TextureTest, FailuresLeaveNoTexture) {
  struct Case {
    const char* name;
    const char* resource;
    // What the fake device answers to CreateTexture; it matters only in the case that gets that
    // far.
    HRESULT createResult;
    HRESULT expected;
    // An image that cannot be read must be refused before CreateTexture is called, leaving the
    // device's record empty.
    bool reachesDevice;
  };
  const Case cases[] = {
      {"missing resource", "NOSUCHTEXTURE", D3D_OK, D3DXERR_INVALIDDATA, false},
      {"corrupt image", "BROKEN01", D3D_OK, D3DXERR_INVALIDDATA, false},
      {"empty resource", "EMPTY01", D3D_OK, D3DXERR_INVALIDDATA, false},
      {"device refuses", "PICTURE01", D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY, true},
  };
  for (const Case& c : cases) {
    device_.calls.clear();
    device_.createTextureResult = c.createResult;
    // Not null and never dereferenced: only a load that writes null on failure can pass the check
    // below.
    auto* texture = reinterpret_cast<IDirect3DTexture8*>(0x1);
    EXPECT_EQ(LoadLikeMeshes(c.resource, &texture), c.expected) << c.name;
    EXPECT_EQ(texture, nullptr) << c.name;
    EXPECT_EQ(!device_.calls.empty(), c.reachesDevice) << c.name;
  }
  IDirect3DTexture8* texture = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromResourceExA(nullptr, nullptr, "PICTURE01", 0, 0, 0, 0,
                                             D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 0, 0, 0, nullptr,
                                             nullptr, &texture),
            D3DERR_INVALIDCALL);
  // The device and the resource are good here, so it is the 16-bit format that is refused.
  EXPECT_EQ(D3DXCreateTextureFromResourceExA(&device_, nullptr, "PICTURE01", 0, 0, 0, 0,
                                             D3DFMT_R5G6B5, D3DPOOL_DEFAULT, 0, 0, 0, nullptr,
                                             nullptr, &texture),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureTest, FromFile) {
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
  // characters.
  char path[] = "/tmp/d3dx8_texture_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = fdopen(fd, "wb");
  std::fwrite(png_.data(), 1, png_.size(), file);
  // Flushes the data and closes fd with it, so the file is complete before it is loaded by name.
  std::fclose(file);

  IDirect3DTexture8* texture = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromFileA(&device_, path, &texture), D3D_OK);
  // The short form takes the image's size with a full chain of 3 levels; the last value, 1, is
  // D3DPOOL_MANAGED.
  EXPECT_EQ(Args(device_.calls.at(0), 6), (Created{4, 2, 3, 0, 21, 1}));
  if (texture) {
    EXPECT_EQ(Level(texture, 0), kPicture) << "no colour key";
    texture->Release();
  }
  std::remove(path);
  // texture still holds the released address at this point, so the null below shows that the
  // failed load of the removed file reset it.
  EXPECT_EQ(D3DXCreateTextureFromFileA(&device_, path, &texture), D3DXERR_INVALIDDATA);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureTest, EmptyTextures) {
  struct Case {
    UINT width, height, mips;
    DWORD usage;
    DWORD maxSize;
    Created created;
  };
  // No image supplies a size here, so 0 and D3DX_DEFAULT both become 256, and a level count of 0
  // gives the full chain: 256 down to 1 is 9 levels. The last case asks for 512 and is cut to the
  // device's limit of 256. Usage 1 in the expected values is D3DUSAGE_RENDERTARGET.
  const Case cases[] = {
      {512, 512, 1, D3DUSAGE_RENDERTARGET, 4096,
       Created{512, 512, 1, 1, 21, 0}},
      {256, 256, 1, D3DUSAGE_RENDERTARGET, 4096,
       Created{256, 256, 1, 1, 21, 0}},
      {0, D3DX_DEFAULT, 0, 0, 4096, Created{256, 256, 9, 0, 21, 0}},
      {512, 512, 1, D3DUSAGE_RENDERTARGET, 256,
       Created{256, 256, 1, 1, 21, 0}},
  };
  for (const Case& c : cases) {
    device_.calls.clear();
    device_.maxTextureSize = c.maxSize;
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTexture(&device_, c.width, c.height, c.mips, c.usage, D3DFMT_A8R8G8B8,
                                D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    ASSERT_EQ(device_.Kinds(), Kinds{d3d8::CallKind::CreateTexture}) << device_.Text();
    EXPECT_EQ(Args(device_.calls[0], 6), c.created);
    if (texture) texture->Release();
  }
  // Set only after the loop, as the cases above need the device to succeed. Its error code has to
  // come back unchanged, with the pointer set to null.
  device_.createTextureResult = D3DERR_OUTOFVIDEOMEMORY;
  auto* texture = reinterpret_cast<IDirect3DTexture8*>(0x1);
  EXPECT_EQ(D3DXCreateTexture(&device_, 256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                              D3DPOOL_DEFAULT, &texture),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(texture, nullptr);
}

}  // namespace
