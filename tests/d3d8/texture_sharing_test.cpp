// Textures with the same contents sharing one GL texture: what is shared, for how long, and the
// copy a texture gets before its texels change.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d3d8_record.h"
#include "d3d8_testing.h"
#include "render_helpers.h"

using namespace d3d8test;

namespace {

// Five levels are the full chain of a 16 x 16 texture: 16, 8, 4, 2 and 1 texels a side.
constexpr UINT kSize = 16, kLevels = 5;
constexpr uint32_t kGreen = 0xff00ff00;
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A texel of the test pattern: different in every texel of every level.
uint32_t Pattern(UINT level, UINT x, UINT y) {
  // Red holds the level (20, 60, 100, 140, 180), green the column and blue the row. The largest
  // coordinate gives 15 * 15 = 225, so no channel spills into its neighbour.
  return 0xff000000u | (level * 40u + 20u) << 16 | (x * 15u) << 8 | (y * 15u);
}

// Gives each test a fresh device whose target holds two kSize squares side by side, so two
// textures can be drawn and compared in one picture. The helpers create, fill, offer, adopt, read
// and draw textures; releasing them is left to the test.
class TextureSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    device = D3D8CreateTestDevice(2 * kSize, kSize);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, when device is still null. A
    // count other than zero from Release means that something still holds the device.
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
  }

  IDirect3DTexture8* Create(UINT width, UINT height, UINT levels, DWORD usage = 0,
                            D3DFORMAT format = D3DFMT_A8R8G8B8, D3DPOOL pool = D3DPOOL_MANAGED) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, levels, usage, format, pool, &t), D3D_OK);
    return t;
  }
  // A kSize x kSize texture with the pattern in its first `filled` levels.
  IDirect3DTexture8* Filled(UINT filled = kLevels) {
    IDirect3DTexture8* t = Create(kSize, kSize, kLevels);
    // A failed creation skips the loop and null is returned. With filled = kLevels - 1 only the 1
    // x 1 level stays unwritten.
    for (UINT level = 0; t && level < filled; ++level) {
      D3DLOCKED_RECT locked{};
      EXPECT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
      const UINT side = kSize >> level;
      for (UINT y = 0; y < side; ++y)
        for (UINT x = 0; x < side; ++x)
          reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
              Pattern(level, x, y);
      t->UnlockRect(level);
    }
    return t;
  }
  // Lists texels row by row from the top, the same order as Texels, so the two vectors compare
  // directly.
  static std::vector<uint32_t> Expected(UINT level) {
    std::vector<uint32_t> texels;
    for (UINT y = 0; y < kSize >> level; ++y)
      for (UINT x = 0; x < kSize >> level; ++x) texels.push_back(Pattern(level, x, y));
    return texels;
  }
  // A level's texels through a read-only lock.
  static std::vector<uint32_t> Texels(IDirect3DTexture8* t, UINT level) {
    // The size comes from the texture itself, and rows are stepped by Pitch, so padding at the end
    // of a row never gets into the result.
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> texels;
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        texels.push_back(
            reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x]);
    t->UnlockRect(level);
    return texels;
  }
  // The key travels as bytes with an explicit length, so its extent does not depend on a
  // terminator.
  static void Offer(IDirect3DTexture8* t, const std::string& key) {
    D3D8OfferTextureContents(t, key.data(), static_cast<UINT>(key.size()));
  }
  static bool Adopt(IDirect3DTexture8* t, const std::string& key) {
    return D3D8AdoptTextureContents(t, key.data(), static_cast<UINT>(key.size())) == TRUE;
  }
  // Level 0 of each texture one to one: `left` on the left half, `right` on the right.
  Picture Draw(IDirect3DTexture8* left, IDirect3DTexture8* right) {
    // Clearing to black keeps a half with a null texture empty, and depth 1 lets the quads at 0.5
    // pass the depth test.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The colour comes from the texture alone, so the read-back values can be compared with
    // Pattern exactly.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->BeginScene();
    for (int half = 0; half < 2; ++half) {
      IDirect3DTexture8* t = half ? right : left;
      if (!t) continue;
      // Direct3D 8 puts pixel centres at whole coordinates, so the quad is moved by half a pixel
      // to place texel centres on them. The right half runs from 15.5 to 31.5: pixel 16 lies 0.5
      // inside it, which gives u = 0.5 / 16, the centre of texel 0.
      const float x0 = half * static_cast<float>(kSize) - 0.5f, x1 = x0 + kSize;
      const float y0 = -0.5f, y1 = y0 + kSize;
      const ScreenVertex v[4] = {{x0, y1, 0.5f, 1, 0xffffffff, 0, 1}, {x0, y0, 0.5f, 1, 0xffffffff, 0, 0},
                                 {x1, y1, 0.5f, 1, 0xffffffff, 1, 1}, {x1, y0, 0.5f, 1, 0xffffffff, 1, 0}};
      device->SetTexture(0, t);
      DrawStrip(device, kScreenFvf, v);
    }
    // Unbinding drops the device's hold on the last texture; tests expect Release to return 0
    // after drawing.
    device->SetTexture(0, nullptr);
    device->EndScene();
    return ReadBack(device);
  }
  // Whether the half shows level 0 of the pattern, apart from texels listed in `changed`.
  static ::testing::AssertionResult ShowsPattern(const Picture& p, int half,
                                                 std::vector<std::pair<int, int>> changed = {}) {
    for (UINT y = 0; y < kSize; ++y)
      for (UINT x = 0; x < kSize; ++x) {
        bool skip = false;
        for (auto [cx, cy] : changed) skip |= cx == static_cast<int>(x) && cy == static_cast<int>(y);
        // Alpha is masked off because Rgb is compared as a 24-bit colour.
        const uint32_t want = Pattern(0, x, y) & 0xffffff;
        const uint32_t got = p.Rgb(half * static_cast<int>(kSize) + static_cast<int>(x), static_cast<int>(y));
        if (!skip && got != want)
          return ::testing::AssertionFailure() << "half " << half << " texel (" << x << ", " << y
                                               << "): " << std::hex << got << " instead of " << want;
      }
    return ::testing::AssertionSuccess();
  }

  IDirect3DDevice8* device = nullptr;
};

// Follows one GL texture through three sharers, released in the order a, b, c. The name must stay
// valid until c goes, and the offer must end with it.
TEST_F(TextureSharing, AdoptedContentsShareOneGlTextureUntilTheLastSharerGoes) {
  IDirect3DTexture8* a = Filled();
  Offer(a, "pattern");
  IDirect3DTexture8* b = Create(kSize, kSize, kLevels);
  ASSERT_TRUE(Adopt(b, "pattern"));
  const GLuint name = D3D8TextureGlName(a);
  ASSERT_NE(name, 0u);
  EXPECT_EQ(D3D8TextureGlName(b), name);
  EXPECT_NE(D3D8ObjectName(a), D3D8ObjectName(b)) << "each stays its own object";
  for (UINT level = 0; level < kLevels; ++level) EXPECT_EQ(Texels(b, level), Expected(level)) << level;
  const Picture both = Draw(a, b);
  EXPECT_TRUE(ShowsPattern(both, 0));
  EXPECT_TRUE(ShowsPattern(both, 1));

  // The offerer goes first: the GL texture stays with the adopter and is still offered.
  const std::string nameOfA = D3D8ObjectName(a);
  D3D8SetCallRecording(device, true);
  EXPECT_EQ(a->Release(), 0u);
  const d3d8::CallRecord record = D3D8TakeCallRecord(device);
  D3D8SetCallRecording(device, false);
  ASSERT_EQ(record.Of(d3d8::CallKind::Freed).size(), 1u) << record.Text();
  EXPECT_EQ(record.Of(d3d8::CallKind::Freed)[0]->objects[0].Name(), nameOfA);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_TRUE(ShowsPattern(Draw(nullptr, b), 1));
  // A new adopter succeeds although the texture that made the offer is gone, so the offer belongs
  // to the shared contents and not to the offerer.
  IDirect3DTexture8* c = Create(kSize, kSize, kLevels);
  EXPECT_TRUE(Adopt(c, "pattern"));
  EXPECT_EQ(D3D8TextureGlName(c), name);

  EXPECT_EQ(b->Release(), 0u);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_FALSE(glIsTexture(name)) << "the last sharer deletes the GL texture";
  IDirect3DTexture8* d = Create(kSize, kSize, kLevels);
  EXPECT_FALSE(Adopt(d, "pattern")) << "nothing is offered once every sharer is gone";
  EXPECT_EQ(d->Release(), 0u);
}

// Whichever sharer changes texels gets a GL texture of its own with the same contents first;
// the others, and textures that adopt the key later, keep the contents as offered.
TEST_F(TextureSharing, AWriteGivesTheWriterItsOwnCopy) {
  // Lock writes through a lock of the whole level and LockRect through a lock of one texel.
  // DirtyRect writes through a read-only lock and reports the change afterwards with AddDirtyRect.
  enum class Write { Lock, LockRect, DirtyRect };
  struct Case {
    const char* name;
    bool offerer;  // the offerer writes, else the adopter
    Write how;
    UINT level;
  };
  const Case cases[] = {
      {"lock of the adopter's level 0", false, Write::Lock, 0},
      {"lock of a rectangle of the adopter's level 2", false, Write::LockRect, 2},
      {"lock of the offerer's level 0", true, Write::Lock, 0},
      {"dirty rectangle after a read-only lock of level 0", false, Write::DirtyRect, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture8* a = Filled();
    Offer(a, "pattern");
    IDirect3DTexture8* b = Create(kSize, kSize, kLevels);
    ASSERT_TRUE(Adopt(b, "pattern"));
    const GLuint shared = D3D8TextureGlName(a);
    // Drawing first means the write meets textures that are already in use, so a GL name or
    // binding kept from this draw would show up in the later picture.
    Draw(a, b);  // both bound and drawn before the write
    IDirect3DTexture8* writer = c.offerer ? a : b;
    IDirect3DTexture8* other = c.offerer ? b : a;

    D3DLOCKED_RECT locked{};
    const RECT one = {1, 1, 2, 2};
    const DWORD flags = c.how == Write::DirtyRect ? D3DLOCK_READONLY : 0;
    ASSERT_EQ(writer->LockRect(c.level, &locked, c.how == Write::LockRect ? &one : nullptr, flags), D3D_OK);
    // All cases change texel (1, 1). A rectangle lock already points at it, so the index is 0; a
    // whole-level lock needs one row plus one texel, for example 64 / 4 + 1 = 17 with a pitch of
    // 64 bytes.
    const size_t at = c.how == Write::LockRect ? 0 : static_cast<size_t>(locked.Pitch / 4) + 1;
    static_cast<uint32_t*>(locked.pBits)[at] = kGreen;
    writer->UnlockRect(c.level);
    if (c.how == Write::DirtyRect) {
      EXPECT_EQ(writer->AddDirtyRect(nullptr), D3D_OK);
    }

    // The writer is the one that moves to a new GL texture. The other keeps the shared name, even
    // when the writer is the offerer.
    EXPECT_NE(D3D8TextureGlName(writer), D3D8TextureGlName(other));
    EXPECT_EQ(D3D8TextureGlName(other), shared);
    // The arguments keep a on the left and b on the right whichever of them wrote, which is what
    // writerHalf relies on.
    const Picture p = Draw(c.offerer ? writer : other, c.offerer ? other : writer);
    const int writerHalf = c.offerer ? 0 : 1;
    EXPECT_TRUE(ShowsPattern(p, 1 - writerHalf));
    // Draw shows level 0 at its own size, so a change in level 2 cannot be seen there and is
    // checked only through the locks below.
    if (c.level == 0) {
      EXPECT_TRUE(ShowsPattern(p, writerHalf, {{1, 1}}));
      EXPECT_EQ(p.Rgb(writerHalf * static_cast<int>(kSize) + 1, 1), kGreen & 0xffffff);
    } else {
      EXPECT_TRUE(ShowsPattern(p, writerHalf));
    }
    for (UINT level = 0; level < kLevels; ++level) {
      EXPECT_EQ(Texels(other, level), Expected(level)) << "other, level " << level;
      std::vector<uint32_t> mine = Expected(level);
      // Row 1, column 1 in the packed list: index 17 for level 0, which is 16 wide, and 5 for
      // level 2, which is 4 wide. The other levels must have been copied unchanged.
      if (level == c.level) mine[(kSize >> level) + 1] = kGreen;
      EXPECT_EQ(Texels(writer, level), mine) << "writer, level " << level;
    }
    // The offer stays with the shared GL texture, so a later adopter gets the original texels and
    // not the green one.
    IDirect3DTexture8* later = Create(kSize, kSize, kLevels);
    EXPECT_TRUE(Adopt(later, "pattern"));
    EXPECT_EQ(D3D8TextureGlName(later), shared);
    EXPECT_EQ(Texels(later, c.level), Expected(c.level));
    EXPECT_EQ(later->Release(), 0u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
  }
}

// Covers both sides of the copy rule: reading must not split sharers, and a write with no other
// sharer left needs no copy but must end the offer.
TEST_F(TextureSharing, ReadOnlyLocksKeepSharingAndALoneWriterWithdrawsTheOffer) {
  IDirect3DTexture8* a = Filled();
  Offer(a, "pattern");
  IDirect3DTexture8* b = Create(kSize, kSize, kLevels);
  ASSERT_TRUE(Adopt(b, "pattern"));
  for (IDirect3DTexture8* t : {a, b})
    for (UINT level = 0; level < kLevels; ++level) EXPECT_EQ(Texels(t, level), Expected(level));
  // PreLoad follows the locks so that an upload they had wrongly left pending would happen before
  // the names are compared.
  a->PreLoad();
  b->PreLoad();
  EXPECT_EQ(D3D8TextureGlName(a), D3D8TextureGlName(b));
  // After this release a is the only holder, which the in-place write below depends on.
  EXPECT_EQ(b->Release(), 0u);

  // Alone with the offered contents, a writer changes them in place; they are no longer offered.
  const GLuint name = D3D8TextureGlName(a);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(a->LockRect(0, &locked, nullptr, 0), D3D_OK);
  static_cast<uint32_t*>(locked.pBits)[0] = kGreen;
  a->UnlockRect(0);
  a->PreLoad();
  // The same name shows that no copy was made. The offer has to go because the texels no longer
  // match what the key stood for, and an adopter would receive the green texel.
  EXPECT_EQ(D3D8TextureGlName(a), name);
  IDirect3DTexture8* c = Create(kSize, kSize, kLevels);
  EXPECT_FALSE(Adopt(c, "pattern"));
  EXPECT_NE(D3D8TextureGlName(c), name);
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(a->Release(), 0u);
}

// Contents are shared only under the same key by textures of the same format, usage, pool and
// level sizes, and only once every level holds something.
TEST_F(TextureSharing, OnlyTheSameKeyAndShapeShare) {
  // The defaults describe the texture that Filled makes, so each adopter in the table spells out
  // its shape only up to the field that differs.
  struct Shape {
    UINT width = kSize, height = kSize, levels = kLevels;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    D3DPOOL pool = D3DPOOL_MANAGED;
  };
  struct Case {
    const char* name;
    Shape adopter;
    std::string key = "pattern";
    UINT filled = kLevels;  // levels of the offerer written before the offer
    bool shares = false;
  };
  // The first row proves that the setup can share at all; the others each change one thing and
  // must be refused. The longer and the shorter key rule out a prefix match. A 16 x 8 texture also
  // has five levels, so that row differs in size and not in level count.
  const Case cases[] = {
      {"same key and shape", {}, "pattern", kLevels, true},
      {"another key", {}, "pattern2"},
      {"a key that only begins the same", {}, "pat"},
      {"fewer levels", {kSize, kSize, kLevels - 1}},
      {"another size", {kSize, kSize / 2, kLevels}},
      {"another usage", {kSize, kSize, kLevels, D3DUSAGE_DYNAMIC}},
      {"another format", {kSize, kSize, kLevels, 0, D3DFMT_X8R8G8B8}},
      {"another pool", {kSize, kSize, kLevels, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT}},
      {"the offerer left a level unwritten", {}, "pattern", kLevels - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture8* a = Filled(c.filled);
    Offer(a, "pattern");
    const Shape& s = c.adopter;
    IDirect3DTexture8* b = Create(s.width, s.height, s.levels, s.usage, s.format, s.pool);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Adopt(b, c.key), c.shares);
    // The GL names are compared as well as the result, so a refused adoption that still switched
    // textures would fail.
    EXPECT_EQ(D3D8TextureGlName(a) == D3D8TextureGlName(b), c.shares);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(a->Release(), 0u);
  }

  // Render targets neither offer nor adopt.
  IDirect3DTexture8* target = Create(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  Offer(target, "target");
  IDirect3DTexture8* other = Create(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  EXPECT_FALSE(Adopt(other, "target"));
  IDirect3DTexture8* a = Filled();
  Offer(a, "pattern");
  IDirect3DTexture8* b = Create(kSize, kSize, kLevels);
  D3DLOCKED_RECT locked{};
  // Key, shape and contents match as in the first row of the table; only the open lock differs.
  // Its pointer refers to b's own texels, which adoption would replace.
  ASSERT_EQ(b->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_FALSE(Adopt(b, "pattern")) << "a locked texture keeps its own";
  b->UnlockRect(0);
  for (IDirect3DTexture8* t : {target, other, a, b}) EXPECT_EQ(t->Release(), 0u);
}

}  // namespace
