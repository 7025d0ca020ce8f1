// The Direct3D object, device creation, default state, resources, reference counts and the
// call recorder.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "d3d8_record.h"
#include "d3d8_testing.h"
#include "render_helpers.h"
#include "sdl_bridge.h"

using namespace d3d8test;

namespace {

// Exercises a Direct3D 8 implementation that draws through GL, checking result codes, exact pixels
// read back and the counts Release returns. The fixtures build on each other: one owns the
// IDirect3D8 object, the next adds a hidden SDL window and creates devices on it, and a third
// skips both and starts from a ready 32x32 test device. Teardown expects the final Release to
// return 0, so a reference left behind by a test body shows up as a failure there. Forced modes,
// caps and results are process-wide state, held for one scope by the guard below. Recorder tests
// switch recording on, make calls, then take the log and compare it entry by entry.
struct Overrides {
  // Passes on the address of the caller's object, so declare that object before the guard. Locals
  // are destroyed in reverse order, which clears the overrides while the object still exists.
  explicit Overrides(const D3D8TestOverrides& o) { D3D8SetTestOverrides(&o); }
  // Clears the overrides instead of restoring earlier ones, so an inner guard would also end an
  // outer one. It runs on an early return from a failed ASSERT too, which keeps forced values out
  // of later tests.
  ~Overrides() { D3D8SetTestOverrides(nullptr); }
};

// Gives each test its own IDirect3D8 and checks that the test handed back every reference it took
// on it.
class Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }
  void TearDown() override {
    // googletest still calls TearDown after a fatal failure in SetUp, so the pointer may be null
    // here.
    if (d3d) {
      EXPECT_EQ(d3d->Release(), 0u);
    }
  }
  IDirect3D8* d3d = nullptr;
};

TEST(Direct3DCreate8, OnlyTheSdkVersion220) {
  // The version must match exactly: 219, one below the accepted 220, yields null and so leaves
  // nothing to release.
  EXPECT_EQ(Direct3DCreate8(219), nullptr);
  IDirect3D8* d3d = Direct3DCreate8(220);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Adapter, ModesComeFromTheDisplay) {
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop), D3D_OK);
  EXPECT_GT(desktop.Width, 0u);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);  // Xvfb runs at 24-bit depth, 32 bits a pixel
  const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT);
  ASSERT_GT(count, 0u);
  // The desktop mode has to appear among the enumerated ones. Size and format are compared but not
  // the refresh rate, so a mode that differs in rate alone still counts.
  bool desktopListed = false;
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE m{};
    ASSERT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &m), D3D_OK);
    desktopListed |= m.Width == desktop.Width && m.Height == desktop.Height && m.Format == D3DFMT_X8R8G8B8;
  }
  EXPECT_TRUE(desktopListed);
  D3DDISPLAYMODE m{};
  // Valid indices run from 0 to count - 1, which makes count itself the first one to be refused.
  EXPECT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, count, &m), D3DERR_INVALIDCALL);
}

TEST_F(Adapter, ForcedModeListReplacesTheDisplaysOwn) {
  D3D8TestOverrides o;
  // Two modes that differ in size, rate and format, so a mixed-up index or field shows in the
  // checks below.
  o.modes = std::vector<D3DDISPLAYMODE>{{800, 600, 60, D3DFMT_R5G6B5}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
  Overrides scope(o);
  ASSERT_EQ(d3d->GetAdapterModeCount(0), 2u);
  D3DDISPLAYMODE m{};
  // Index 1 must give the second forced entry, 1024x768 at 75 Hz, which shows that the list keeps
  // its order.
  ASSERT_EQ(d3d->EnumAdapterModes(0, 1, &m), D3D_OK);
  EXPECT_EQ(m.Width, 1024u);
  EXPECT_EQ(m.RefreshRate, 75u);
  EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
}

TEST_F(Adapter, FormatChecks) {
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                   D3DRTYPE_SURFACE, D3DFMT_D16),
            D3D_OK);
  // The same query as above with just the depth format changed: plain D16 is offered, the lockable
  // variant is not.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                   D3DRTYPE_SURFACE, D3DFMT_D16_LOCKABLE),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
  // Differs from the accepted query above in the device type alone, so it is the reference device
  // that is refused.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_2_SAMPLES),
            D3D_OK);

  D3D8TestOverrides o;
  o.checkDepthFormat = D3DERR_NOTAVAILABLE;
  o.checkMultiSample = D3DERR_INVALIDCALL;
  // From here to the end of the test the two queries that succeeded above return the forced codes,
  // with unchanged arguments. The guard has to come after the unforced checks or they would see
  // these codes as well.
  Overrides scope(o);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                   D3DRTYPE_SURFACE, D3DFMT_D16),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_2_SAMPLES),
            D3DERR_INVALIDCALL);
}

TEST_F(Adapter, CapsFollowTheGlLimitsUnlessForced) {
  D3DCAPS8 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_GE(caps.MaxTextureWidth, 2048u);
  EXPECT_NE(caps.VertexProcessingCaps, 0u);
  EXPECT_GT(caps.MaxPointSize, 1.0f);
  EXPECT_GE(caps.MaxActiveLights, 8u);
  // A fresh override object per pass. caps is reused, so the second pass also shows that the width
  // is written again: 511 must become 512.
  for (DWORD forced : {511u, 512u}) {
    D3D8TestOverrides o;
    o.maxTextureWidth = forced;
    // Zero has to count as a forced value and not as "nothing forced", since the unforced caps
    // were just shown to be non-zero.
    o.vertexProcessingCaps = 0;
    Overrides scope(o);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, forced);
    EXPECT_EQ(caps.VertexProcessingCaps, 0u);
  }
}

// ---- Creation on a window ---------------------------------------------------------------------

class Creation : public Adapter {
 protected:
  void SetUp() override {
    // The base goes first because creating a device needs d3d as well as the window.
    Adapter::SetUp();
    // The 300x200 client size is what a windowed device takes for its back buffer when none is
    // given. The window stays hidden but must be OpenGL-capable for a device to draw in it.
    window = SDL_CreateWindow("t", 0, 0, 300, 200, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    hwnd = WinAdoptSdlWindow(window);
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    // The device goes first, while its window and the Direct3D object still exist. A test that
    // releases the device or destroys the window itself must null the member, or it would be
    // released or destroyed twice.
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
    if (window) SDL_DestroyWindow(window);
    Adapter::TearDown();
  }
  // Parameters for a windowed device with a 16-bit depth buffer. Width and height stay 0 from the
  // value initialisation, which asks CreateDevice to use the client size, and the format is copied
  // from the current desktop mode.
  D3DPRESENT_PARAMETERS windowed() const {
    D3DPRESENT_PARAMETERS p{};
    D3DDISPLAYMODE mode{};
    d3d->GetAdapterDisplayMode(0, &mode);
    p.BackBufferFormat = mode.Format;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    return p;
  }
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;
  IDirect3DDevice8* device = nullptr;
};

TEST_F(Creation, WindowedBackBufferTakesTheClientSize) {
  D3DPRESENT_PARAMETERS p = windowed();
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  // GetBackBuffer hands out a reference of its own. Keeping it would stop the device's count from
  // reaching 0 in TearDown.
  back->Release();
  EXPECT_EQ(desc.Width, 300u);
  EXPECT_EQ(desc.Height, 200u);
  EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
  // CreateDevice writes the size it chose back into the caller's structure: 0 went in and 300
  // comes out.
  EXPECT_EQ(p.BackBufferWidth, 300u);

  // The recorded call must hold a copy of the parameters from before that write-back, so its width
  // is still 0 although p now says 300.
  D3D8CreateDeviceCall call{};
  ASSERT_TRUE(D3D8LastCreateDevice(&call));
  EXPECT_EQ(call.focusWindow, hwnd);
  EXPECT_EQ(call.behaviourFlags, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
  EXPECT_EQ(call.params.BackBufferWidth, 0u);  // as passed
  EXPECT_EQ(call.params.AutoDepthStencilFormat, D3DFMT_D16);

  // Clear, present and read back the whole client-sized buffer.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff336699, 1.0f, 0);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Cleared again because the discard swap effect leaves the back buffer undefined after Present,
  // so the first clear cannot be relied on for the read-back.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff336699, 1.0f, 0);
  const Picture pic = ReadBack(device);
  ASSERT_EQ(pic.width, 300u);
  // The last pixel of a 300x200 picture, so a clear or read-back that stopped short of the client
  // size would miss it.
  EXPECT_EQ(pic.At(299, 199), 0xff336699u);
}

TEST_F(Creation, FullScreenNeedsAModeOfTheChosenSize) {
  D3D8TestOverrides o;
  // 800x600 exists here in R5G6B5 alone. Asking for it in X8R8G8B8 therefore fails although the
  // size is listed, while 640x480 matches in both size and format.
  o.modes = std::vector<D3DDISPLAYMODE>{{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
  Overrides scope(o);
  // Windowed stays 0 from the value initialisation, which is what makes this a full-screen
  // request.
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 800;
  p.BackBufferHeight = 600;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D16;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
            D3DERR_NOTAVAILABLE);
  // The failed attempt must leave the pointer null, since TearDown releases whatever it finds
  // there.
  EXPECT_EQ(device, nullptr);
  p.BackBufferWidth = 640;
  p.BackBufferHeight = 480;
  // Direct3D allows multisampling with the discard swap effect only, which p already asks for.
  p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  back->Release();
  EXPECT_EQ(desc.Width, 640u);
  EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
}

// The shutdown releases the device after the main window is gone: the device and what it made
// still go away cleanly, and drawing reports an error.
TEST_F(Creation, WindowDestroyedBeforeTheDevice) {
  D3DPRESENT_PARAMETERS p = windowed();
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
  IDirect3DTexture8* t = SolidTexture(device, 0xffffffff);
  // The device now holds a reference of its own on the texture, next to the one the test keeps.
  device->SetTexture(0, t);
  SDL_DestroyWindow(window);
  // Nulled so that TearDown does not destroy the window a second time.
  window = nullptr;
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  // Releasing the device must also drop its hold on the bound texture, here without a window left
  // to work in.
  EXPECT_EQ(device->Release(), 0u);
  device = nullptr;
  // The texture outlives its device. The test's reference is the last one, so 0 shows that the
  // device gave up its own.
  EXPECT_EQ(t->Release(), 0u);
}

TEST_F(Creation, FailuresAreResultsNotCrashes) {
  D3DPRESENT_PARAMETERS p = windowed();
  // One bad argument at a time: no window, no parameters, then adapter 1, which does not exist.
  // Each must come back as a result code.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0, nullptr, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, hwnd, 0, &p, &device), D3DERR_INVALIDCALL);
  D3D8TestOverrides o;
  // The last call has valid arguments, so its code can come only from the override.
  o.createDevice = D3DERR_NOTAVAILABLE;
  Overrides scope(o);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0, &p, &device), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
}

TEST(TestDevice, TwoSamplesResolveForReadBack) {
  IDirect3DDevice8* device = D3D8CreateTestDevice(32, 32, true);
  ASSERT_NE(device, nullptr);
  PixelSpace(device, 32, 32);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
  // Positions count from the centre of the picture, so -16 to 16 covers all 32x32 pixels.
  const ColourVertex v[4] = {{-16, -16, 0.5f, 0xff00ff00}, {-16, 16, 0.5f, 0xff00ff00},
                             {16, -16, 0.5f, 0xff00ff00}, {16, 16, 0.5f, 0xff00ff00}};
  DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE, v);
  // GL cannot read pixels straight from a multisampled framebuffer, so getting a plain green here
  // takes a resolve of the samples first.
  EXPECT_EQ(ReadBack(device).Rgb(16, 16), 0x00ff00u);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(device->Release(), 0u);
}

// Each device draws with its own context, also while another one exists.
TEST(TestDevice, TwoDevicesKeepTheirOwnPictures) {
  IDirect3DDevice8* a = D3D8CreateTestDevice(16, 16);
  IDirect3DDevice8* b = D3D8CreateTestDevice(24, 24);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Made on the first device after the second one was created, so the call has to work in a's
  // context even though b was set up last.
  IDirect3DTexture8* texture = SolidTexture(a, 0xff00ff00);
  // Alternating between the devices forces a context switch: a turns red, b turns blue, and then a
  // draws again.
  a->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
  b->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
  PixelSpace(a, 16, 16);
  a->SetTexture(0, texture);
  // White vertices leave the texture's colour unchanged, so the quad comes out green over the
  // whole 16x16 picture of a.
  const QuadVertex v[4] = {{-8, -8, 0.5f, ~0u, 0, 1}, {-8, 8, 0.5f, ~0u, 0, 0}, {8, -8, 0.5f, ~0u, 1, 1}, {8, 8, 0.5f, ~0u, 1, 0}};
  DrawStrip(a, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, v);
  // b is read first, straight after a's draw. If that draw had landed in b's context, this pixel
  // would be green instead of blue.
  EXPECT_EQ(ReadBack(b).Rgb(3, 3), 0x0000ffu);
  EXPECT_EQ(ReadBack(a).Rgb(3, 3), 0x00ff00u);
  // Unbinding drops the device's reference, so the Release that follows gives up the last one.
  a->SetTexture(0, nullptr);
  texture->Release();
  EXPECT_EQ(b->Release(), 0u);
  EXPECT_EQ(a->Release(), 0u);
}

// The back buffer starts in the window's framebuffer. A pairing the window cannot hold (the back
// buffer with another depth buffer) or a window of another size moves it into storage of its own,
// with the picture and the depth drawn so far.
TEST(TestDevice, BackBufferLeavesTheWindowWithItsPictureAndDepth) {
  enum class Leave { OtherDepthBuffer, ResizedWindow };
  // Both ways out of the window run the same checks on a fresh device, since a back buffer that
  // has already moved could not show the second case.
  for (const Leave leave : {Leave::OtherDepthBuffer, Leave::ResizedWindow}) {
    SCOPED_TRACE(leave == Leave::OtherDepthBuffer ? "other depth buffer" : "resized window");
    IDirect3DDevice8* device = D3D8CreateTestDevice(32, 32);
    ASSERT_NE(device, nullptr);
    // The starting point of the test: unless the back buffer lives in the window now, the later
    // EXPECT_FALSE proves nothing.
    ASSERT_TRUE(D3D8BackBufferInWindow(device));
    PixelSpace(device, 32, 32);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Depth starts at 1.0, the far end, so that a depth of 0.2 or 0.8 passes wherever nothing has
    // been drawn.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // Both quads are drawn through a white texture, which must stay bound across the move.
    IDirect3DTexture8* white = SolidTexture(device, 0xffffffff);
    ASSERT_NE(white, nullptr);
    device->SetTexture(0, white);
    constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Near green square on the left half, top half of the picture only.
    const QuadVertex nearQuad[4] = {{-16, 0, 0.2f, 0xff00ff00, 0, 1}, {-16, 16, 0.2f, 0xff00ff00, 0, 0},
                                    {0, 0, 0.2f, 0xff00ff00, 1, 1}, {0, 16, 0.2f, 0xff00ff00, 1, 0}};
    DrawStrip(device, kFvf, nearQuad);
    // Sets the baseline. Pixel (4, 4) lies at x -12, y 12 from the centre and is inside the quad,
    // while (4, 28) lies at y -12, below it.
    const Picture before = ReadBack(device);
    ASSERT_EQ(before.Rgb(4, 4), 0x00ff00u);
    ASSERT_EQ(before.Rgb(4, 28), 0x000000u);

    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* autoDepth = nullptr;
    IDirect3DSurface8* otherDepth = nullptr;
    // Both getters return references that must be released before the device, and autoDepth is
    // needed to switch back after the other depth buffer.
    ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    if (leave == Leave::OtherDepthBuffer) {
      ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &otherDepth), D3D_OK);
      ASSERT_EQ(device->SetRenderTarget(back, otherDepth), D3D_OK);
      // Clearing to 1.0 here would erase the quad's 0.2 if both surfaces shared storage, and the
      // far quad drawn later would then show at (4, 4).
      device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);  // the other depth buffer only
      ASSERT_EQ(device->SetRenderTarget(back, autoDepth), D3D_OK);
    } else {
      // The test device does not expose its window, so this relies on its context still being
      // current after the read-back.
      SDL_Window* window = SDL_GL_GetCurrentWindow();
      ASSERT_NE(window, nullptr);
      SDL_SetWindowSize(window, 48, 40);
      // The move is checked after a Present at the new size, so the picture has to survive both
      // this Present and the move.
      EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    EXPECT_FALSE(D3D8BackBufferInWindow(device));
    Picture after = ReadBack(device);
    // One pixel inside the near quad, one below it and one to its right: the picture must arrive
    // in place and the right way up.
    EXPECT_EQ(after.Rgb(4, 4), 0x00ff00u);
    EXPECT_EQ(after.Rgb(4, 28), 0x000000u);
    EXPECT_EQ(after.Rgb(28, 4), 0x000000u);

    // A far red quad over the whole picture shows only where the depth buffer kept nothing nearer.
    const QuadVertex farQuad[4] = {{-16, -16, 0.8f, 0xffff0000, 0, 1}, {-16, 16, 0.8f, 0xffff0000, 0, 0},
                                   {16, -16, 0.8f, 0xffff0000, 1, 1}, {16, 16, 0.8f, 0xffff0000, 1, 0}};
    // At depth 0.8 the quad fails against the stored 0.2 and passes against the cleared 1.0. So
    // (4, 4) stays green and the other two pixels turn red. If depth were lost in the move, all
    // three would be red.
    DrawStrip(device, kFvf, farQuad);
    after = ReadBack(device);
    EXPECT_EQ(after.Rgb(4, 4), 0x00ff00u) << "depth carried over";
    EXPECT_EQ(after.Rgb(4, 28), 0xff0000u);
    EXPECT_EQ(after.Rgb(28, 4), 0xff0000u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    device->SetTexture(0, nullptr);
    white->Release();
    // Null in the resized-window case, where no second depth buffer is made.
    if (otherDepth) otherDepth->Release();
    autoDepth->Release();
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
  }
}

// ---- State ------------------------------------------------------------------------------------

class DeviceState : public ::testing::Test {
 protected:
  void SetUp() override {
    device = D3D8CreateTestDevice(32, 32);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
  }
  // Reads a render state back through the public getter. The odd starting value makes a getter
  // that reports success without writing anything show up as a mismatch.
  DWORD rs(D3DRENDERSTATETYPE s) {
    DWORD v = 0xdeadbeef;
    EXPECT_EQ(device->GetRenderState(s, &v), D3D_OK);
    return v;
  }
  // The same for texture stage states, with the same marker against an answer that was never
  // written.
  DWORD tss(DWORD stage, D3DTEXTURESTAGESTATETYPE t) {
    DWORD v = 0xdeadbeef;
    EXPECT_EQ(device->GetTextureStageState(stage, t, &v), D3D_OK);
    return v;
  }
  IDirect3DDevice8* device = nullptr;
};

TEST_F(DeviceState, StartsAtDirect3DsDocumentedDefaults) {
  // Render states are DWORDs whatever they mean, so float states are listed by their bit pattern,
  // through F2D, and compared as integers.
  const std::pair<D3DRENDERSTATETYPE, DWORD> expected[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZWRITEENABLE, TRUE}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_NORMALIZENORMALS, FALSE}, {D3DRS_LIGHTING, TRUE}, {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_FOGENABLE, FALSE}, {D3DRS_AMBIENT, 0}, {D3DRS_SPECULARENABLE, FALSE},
      {D3DRS_LOCALVIEWER, TRUE}, {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_POINTSIZE, F2D(1.0f)}, {D3DRS_POINTSCALE_A, F2D(1.0f)}, {D3DRS_POINTSCALE_B, F2D(0.0f)},
      {D3DRS_POINTSCALE_C, F2D(0.0f)}, {D3DRS_POINTSPRITEENABLE, FALSE}, {D3DRS_POINTSCALEENABLE, FALSE},
      {D3DRS_VERTEXBLEND, D3DVBF_DISABLE}, {D3DRS_FOGVERTEXMODE, D3DFOG_NONE}, {D3DRS_FOGEND, F2D(1.0f)},
      {D3DRS_FOGDENSITY, F2D(1.0f)}, {D3DRS_TEXTUREFACTOR, 0xffffffff}, {D3DRS_COLORWRITEENABLE, 0xf}};
  for (const auto& [state, value] : expected) EXPECT_EQ(rs(state), value) << "render state " << state;
  EXPECT_EQ(tss(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_EQ(tss(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
  EXPECT_EQ(tss(0, D3DTSS_COLORARG2), D3DTA_CURRENT);
  EXPECT_EQ(tss(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(tss(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
  for (DWORD s = 0; s < 2; ++s) {
    // This default depends on the stage: each one starts with the texture coordinate set of its
    // own number, 0 for stage 0 and 1 for stage 1.
    EXPECT_EQ(tss(s, D3DTSS_TEXCOORDINDEX), s);
    EXPECT_EQ(tss(s, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(tss(s, D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(tss(s, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(tss(s, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(tss(s, D3DTSS_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    EXPECT_EQ(tss(s, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
  }
  // Stage 0 is the only one of the two that starts enabled; stage 1 takes no part until a test or
  // program sets its operation.
  EXPECT_EQ(tss(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(tss(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
  const D3DTRANSFORMSTATETYPE transforms[] = {D3DTS_WORLD, D3DTS_WORLDMATRIX(1), D3DTS_VIEW,
                                              D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE1};
  const D3DMATRIX identity = Identity();
  for (D3DTRANSFORMSTATETYPE t : transforms) {
    // Starts as all zeros, so a getter that wrote nothing cannot pass for an identity matrix.
    D3DMATRIX m{};
    ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
    // A bytewise comparison, stricter than ==: a negative zero in the matrix would fail it.
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0) << "transform " << t;
  }
  D3DVIEWPORT8 vp{};
  device->GetViewport(&vp);
  // The initial viewport covers the render target, hence the test device's 32 pixels.
  EXPECT_EQ(vp.Width, 32u);
  EXPECT_EQ(vp.MaxZ, 1.0f);
}

TEST_F(DeviceState, StatesPersistAndBadOnesAreRefused) {
  EXPECT_EQ(device->SetRenderState(D3DRS_AMBIENT, 0xffcccccc), D3D_OK);
  const D3DMATRIX moved = Translation(1, 2, 3);
  device->SetTransform(D3DTS_WORLDMATRIX(1), &moved);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  // A clear and a present sit between setting and reading, because states must last from frame to
  // frame.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rs(D3DRS_AMBIENT), 0xffccccccu);
  EXPECT_EQ(tss(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL);
  D3DMATRIX m{};
  // D3DTS_WORLD1 is another name for D3DTS_WORLDMATRIX(1), so this reads what was set above.
  // Translations sit in the fourth row, which makes _42 the y offset, 2.
  device->GetTransform(D3DTS_WORLD1, &m);
  EXPECT_EQ(m._42, 2.0f);
  EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(9999), 1), D3DERR_INVALIDCALL);
  // Stages run from 0 to 7, so 8 is the first one out of range.
  EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(1), &m), D3DERR_INVALIDCALL);
  D3DLIGHT8 light{};
  EXPECT_EQ(device->SetLight(0, &light), D3DERR_INVALIDCALL);  // no light type
  // Starts at 16 and is 32 wide, so it would end at 48 on a target of 32.
  D3DVIEWPORT8 tooBig = {16, 16, 32, 32, 0, 1};
  EXPECT_EQ(device->SetViewport(&tooBig), D3DERR_INVALIDCALL);
}

// Programs are built once per distinct fixed-function state: flipping a state back and forth,
// or setting the same value again, builds nothing new.
TEST_F(DeviceState, ProgramsAreCachedByState) {
  PixelSpace(device, 32, 32);
  const ColourVertex v[4] = {{-8, -8, 0.5f, ~0u}, {-8, 8, 0.5f, ~0u}, {8, -8, 0.5f, ~0u}, {8, 8, 0.5f, ~0u}};
  // Draws once without fog and once with it, so that both programs exist before the count is
  // taken.
  DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE, v);
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE, v);
  const size_t built = D3D8ProgramCount(device);
  for (int i = 0; i < 10; ++i) {
    // The fog mode stays linear while fog is switched off, whereas the first draw had fog off and
    // no mode. The count stays the same only if the mode is left out of the program's key while
    // fog is disabled. Setting the state twice covers the repeated value.
    device->SetRenderState(D3DRS_FOGENABLE, i % 2);
    device->SetRenderState(D3DRS_FOGENABLE, i % 2);
    device->SetRenderState(D3DRS_CULLMODE, i % 2 ? D3DCULL_CW : D3DCULL_NONE);  // no program change
    DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE, v);
  }
  EXPECT_EQ(D3D8ProgramCount(device), built);
}

TEST_F(DeviceState, ViewportConfinesDrawing) {
  PixelSpace(device, 32, 32);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
  // Covers x 8 to 23 and y 4 to 15. The clear above came first, so it reached the whole target.
  const D3DVIEWPORT8 vp = {8, 4, 16, 12, 0, 1};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  const D3DMATRIX ortho = OrthoLH(16, 12, 0, 1);
  device->SetTransform(D3DTS_PROJECTION, &ortho);
  // Reaches far beyond the projection on every side, so the viewport alone decides where the white
  // ends.
  const ColourVertex v[4] = {{-100, -100, 0.5f, ~0u}, {-100, 100, 0.5f, ~0u}, {100, -100, 0.5f, ~0u}, {100, 100, 0.5f, ~0u}};
  DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE, v);
  // Clear with a rectangle clears inside the viewport only.
  const D3DRECT r = {0, 0, 10, 10};
  // The rectangle's right and bottom edges are exclusive. Cut to the viewport it leaves 2 columns
  // by 6 rows, 12 pixels; without the cut it would be 100.
  device->Clear(1, &r, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0);
  const Picture p = ReadBack(device);
  int l, t, rr, b;
  // Finds the extent of everything that is not black. The edges are inclusive, so the right one is
  // 8 + 16 - 1 = 23 and the bottom one 4 + 12 - 1 = 15.
  ASSERT_TRUE(p.Bounds(0, &l, &t, &rr, &b));
  EXPECT_EQ(l, 8);
  EXPECT_EQ(t, 4);
  EXPECT_EQ(rr, 23);
  EXPECT_EQ(b, 15);
  EXPECT_EQ(p.Rgb(9, 9), 0xff0000u);
  EXPECT_EQ(p.Rgb(10, 9), 0xffffffu);
  EXPECT_EQ(p.Count(0xff0000), 12u);  // x 8..9, y 4..9
}

// ---- Resources and references ------------------------------------------------------------------

TEST_F(DeviceState, BufferLocksHandOutTheCopyAndRefuseBadRanges) {
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(96, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT, &vb),
            D3D_OK);
  BYTE *whole = nullptr, *part = nullptr;
  // A size of 0 locks the whole buffer.
  ASSERT_EQ(vb->Lock(0, 0, &whole, 0), D3D_OK);
  std::memset(whole, 0x5a, 96);
  vb->Unlock();
  ASSERT_EQ(vb->Lock(24, 24, &part, 0), D3D_OK);
  // A partial lock must point into the same memory as the full one did, at its offset, and find
  // the bytes written earlier.
  EXPECT_EQ(part, whole + 24);
  EXPECT_EQ(part[0], 0x5a);
  vb->Unlock();
  // A non-null marker, so that finding null afterwards proves the refused lock cleared it.
  BYTE* bad = reinterpret_cast<BYTE*>(1);
  // 90 + 24 = 114 runs past the 96 bytes, although the start is inside. The next lock starts
  // beyond the end, which is refused even with size 0.
  EXPECT_EQ(vb->Lock(90, 24, &bad, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(vb->Lock(200, 0, &bad, 0), D3DERR_INVALIDCALL);
  // The two refused locks must not count as locks, or this Unlock would succeed.
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);  // nothing locked
  IDirect3DVertexBuffer8* huge = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
  // Just under 4 GB, so adding to the size in 32 bits could wrap to a small number. The call must
  // report lack of memory and null the pointer, which starts as a marker.
  EXPECT_EQ(device->CreateVertexBuffer(0xfffffff0u, 0, 0, D3DPOOL_MANAGED, &huge), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(huge, nullptr);
  D3DVERTEXBUFFER_DESC desc{};
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 96u);
  EXPECT_EQ(desc.FVF, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
  EXPECT_EQ(vb->Release(), 0u);
}

// Draws that would read past a buffer are refused with an error, never attempted.
TEST_F(DeviceState, DrawsOutsideTheirBuffersAreRefused) {
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  // Exactly four vertices of 24 bytes, and six indices below, so that each limit can be passed by
  // the smallest step.
  ASSERT_EQ(device->CreateVertexBuffer(4 * 24, 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  device->SetVertexShader(0x142);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // no stream
  device->SetStreamSource(0, vb, 24);
  device->SetIndices(ib, 0);
  // A strip of two triangles uses 2 + 2 = 4 vertices and just fits. Starting at vertex 1 needs a
  // fifth, and a list of two triangles needs six.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
  // Starting at index 3, two triangles need indices 3 to 8, but the buffer ends at 5. The next
  // call asks for five vertices of the four there are.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 0, 2), D3DERR_INVALIDCALL);
  // An index beyond the four vertices is caught, whatever range the caller declares.
  BYTE* data = nullptr;
  ib->Lock(0, 0, &data, 0);
  // The first triangle is valid and the second ends in 9. Just the indices a draw really reads
  // count, so drawing one triangle succeeds and drawing two fails.
  const uint16_t indices6[6] = {0, 1, 2, 1, 2, 9};
  std::memcpy(data, indices6, sizeof indices6);
  ib->Unlock();
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 2), D3DERR_INVALIDCALL);
  // The base is added to each index: 0, 1, 2 become vertices 1, 2, 3, and the last one still
  // exists.
  device->SetIndices(ib, 1);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
  device->SetIndices(ib, 2);
  // With base 2 the declared two vertices, 2 and 3, would fit, but index 2 leads to vertex 4. The
  // refusal must come from the real indices, not from the declared range.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 2, 0, 1), D3DERR_INVALIDCALL);
  device->SetIndices(ib, 0);
  device->SetStreamSource(0, vb, 12);  // stride below the format's 24 bytes
  EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(99), 0, 1), D3DERR_INVALIDCALL);
  // The same check for data in user memory: four vertices are passed and index 7 points past them.
  const uint16_t indices[3] = {0, 1, 7};
  const QuadVertex v[4] = {};
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, indices, D3DFMT_INDEX16, v, 24),
            D3DERR_INVALIDCALL);
  // The device holds references to both buffers while they are bound, so the zero counts below
  // need them unbound.
  device->SetStreamSource(0, nullptr, 0);
  device->SetIndices(nullptr, 0);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(DeviceState, TexturesHaveFullChainsAndLockWithinTheirLevels) {
  IDirect3DTexture8* t = nullptr;
  // A level count of 0 asks for the full chain. The longer side decides its length: 256, 128, 64
  // and so on down to 1 makes 9 levels.
  ASSERT_EQ(device->CreateTexture(256, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t), D3D_OK);
  EXPECT_EQ(t->GetLevelCount(), 9u);
  D3DSURFACE_DESC desc{};
  // The shorter side reaches 1 at level 6 and must stay there instead of shrinking to 0.
  ASSERT_EQ(t->GetLevelDesc(8, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 1u);
  EXPECT_EQ(desc.Height, 1u);
  ASSERT_EQ(t->GetLevelDesc(2, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 16u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(t->LockRect(2, &locked, nullptr, 0), D3D_OK);
  // 64 texels of 4 bytes, with no padding at the end of a row.
  EXPECT_EQ(locked.Pitch, 256);
  t->UnlockRect(2);
  // One texel wider than level 2, which is 64x16.
  const RECT outside = {0, 0, 65, 16};
  EXPECT_EQ(t->LockRect(2, &locked, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->LockRect(9, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->Release(), 0u);
  // A 16x16 texture has at most 5 levels: 16, 8, 4, 2, 1. t still holds the pointer released
  // above, so the failing call has to overwrite it with null.
  EXPECT_EQ(device->CreateTexture(16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);

  IDirect3DTexture8* rt = nullptr;
  ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
  // Render target textures cannot be locked, even for their only level.
  EXPECT_EQ(rt->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DSurface8* s = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &s), D3D_OK);
  s->GetDesc(&desc);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(desc.Width, 64u);
  // The surface holds the texture: releasing the texture first leaves both usable.
  EXPECT_EQ(rt->Release(), 1u);
  EXPECT_EQ(device->SetRenderTarget(s, nullptr), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  IDirect3DSurface8* depth = nullptr;
  device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth);
  // A 32x32 depth buffer cannot serve the 64x64 target.
  EXPECT_EQ(device->SetRenderTarget(s, depth), D3DERR_INVALIDCALL);  // depth smaller than target
  // Moving back to the back buffer makes the device let go of s. Without that, the last Release
  // would not return 0, which is where the surface and the texture it holds both go.
  EXPECT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
  back->Release();
  depth->Release();
  EXPECT_EQ(s->Release(), 0u);
}

// Once a level has gone to GL the device keeps no CPU copy; a later lock must still hand out
// exactly what was written, for every texel format, and a partial rewrite keeps the rest.
TEST_F(DeviceState, TextureLocksKeepTheirContentsAcrossUploads) {
  struct Case {
    D3DFORMAT format;
    UINT bytes;
  };
  // 32-bit, 16-bit and 8-bit texels. For X8R8G8B8 the unused byte has to come back as written too.
  for (const Case& c : {Case{D3DFMT_A8R8G8B8, 4}, Case{D3DFMT_X8R8G8B8, 4}, Case{D3DFMT_R5G6B5, 2},
                        Case{D3DFMT_A1R5G5B5, 2}, Case{D3DFMT_A4R4G4B4, 2}, Case{D3DFMT_A8, 1}}) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 2, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
    std::vector<BYTE> written[2];
    for (UINT level = 0; level < 2; ++level) {
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
      // Level 0 has 4 rows and level 1 has 2. Counting by pitch includes whatever padding a row
      // may have, and that must survive as well.
      const size_t size = static_cast<size_t>(locked.Pitch) * (level ? 2 : 4);
      auto* bytes = static_cast<BYTE*>(locked.pBits);
      for (size_t i = 0; i < size; ++i) EXPECT_EQ(bytes[i], 0) << "new levels start as zero";
      // Because 37 is odd, the values do not repeat within 256 bytes, so shifted or swapped rows
      // are noticed. The level term makes the two levels differ: byte 0 is 5 in one and 16 in the
      // other.
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 37 + level * 11 + 5);
      written[level].assign(bytes, bytes + size);
      t->UnlockRect(level);
    }
    t->PreLoad();  // sends the levels to GL
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Changes one byte and leaves the others alone, so they must have been restored by the lock.
    // The same flip in the expected copy keeps the two in step.
    static_cast<BYTE*>(locked.pBits)[0] ^= 0x5a;
    written[0][0] ^= 0x5a;
    t->UnlockRect(0);
    // Sends the edited level up again, so the final comparison checks a second round trip for
    // level 0.
    t->PreLoad();
    for (UINT level = 0; level < 2; ++level) {
      ASSERT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
      const auto* bytes = static_cast<const BYTE*>(locked.pBits);
      EXPECT_EQ(std::vector<BYTE>(bytes, bytes + written[level].size()), written[level]) << "level " << level;
      t->UnlockRect(level);
    }
    EXPECT_EQ(t->Release(), 0u);
  }
}

TEST_F(DeviceState, BoundObjectsAreHeldByTheDevice) {
  IDirect3DTexture8* t = SolidTexture(device, 0xffffffff);
  ASSERT_NE(t, nullptr);
  // A new texture starts with one reference, so this makes two and the next line goes back to one.
  EXPECT_EQ(t->AddRef(), 2u);
  EXPECT_EQ(t->Release(), 1u);
  // Binding adds the device's reference. The test then gives up its own, and from here t is valid
  // only as long as it stays bound.
  device->SetTexture(0, t);
  EXPECT_EQ(t->Release(), 1u);  // the device's reference keeps it
  IDirect3DBaseTexture8* bound = nullptr;
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, t);
  // GetTexture added a reference, so dropping it leaves the device's one.
  EXPECT_EQ(bound->Release(), 1u);
  device->SetTexture(0, nullptr);  // last reference gone

  IDirect3DDevice8* owner = nullptr;
  IDirect3DVertexBuffer8* vb = nullptr;
  device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb);
  ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device);
  // GetDevice adds a reference that is dropped here. The count of 1 while the buffer is alive
  // shows that a resource does not count as a reference on its device.
  EXPECT_EQ(owner->Release(), 1u);
  vb->Release();
}

// A draw from user memory forgets stream 0, as Direct3D does.
TEST_F(DeviceState, DrawFromUserMemoryClearsStreamZero) {
  IDirect3DVertexBuffer8* vb = nullptr;
  device->CreateVertexBuffer(96, 0, 0x142, D3DPOOL_MANAGED, &vb);
  device->SetStreamSource(0, vb, 24);
  // All vertices are zero because nothing is looked at; the call just has to succeed.
  const QuadVertex v[4] = {};
  device->SetVertexShader(0x142);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex)), D3D_OK);
  // Non-null marker, so that null afterwards is an answer and not a leftover.
  IDirect3DVertexBuffer8* current = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
  UINT stride = 1;
  device->GetStreamSource(0, &current, &stride);
  EXPECT_EQ(current, nullptr);
  // Reaches 0 without an explicit unbind, so the draw also dropped the device's reference to the
  // buffer.
  EXPECT_EQ(vb->Release(), 0u);
}

// ---- Recorder ---------------------------------------------------------------------------------

TEST_F(DeviceState, RecorderLogsCallsWithTheirArguments) {
  // Created before recording starts, to keep its own calls out of the log.
  IDirect3DTexture8* t = SolidTexture(device, 0xffffffff);
  D3D8SetCallRecording(device, true);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_FOGSTART, F2D(90.0f));
  device->SetRenderState(D3DRS_AMBIENT, 0xffcccccc);
  device->SetTexture(1, t);
  device->SetTexture(0, nullptr);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
  const D3DMATRIX moved = Translation(10, 0, 0);
  device->SetTransform(D3DTS_WORLD, &moved);
  device->ShowCursor(FALSE);
  D3D8SetCallRecording(device, false);
  // Made before the log is taken, so it would show up there if switching recording off had no
  // effect.
  device->SetRenderState(D3DRS_LIGHTING, TRUE);  // not recorded
  const std::vector<std::string> log = D3D8TakeCallLog(device);
  // Arguments are written by meaning: float states as numbers, colours in hexadecimal, objects by
  // name and NULL for none. The matrix is listed row by row, with the translation in the last row.
  const std::vector<std::string> expected = {
      "SetRenderState(D3DRS_LIGHTING, 0)",
      "SetRenderState(D3DRS_FOGSTART, 90)",
      "SetRenderState(D3DRS_AMBIENT, 0xffcccccc)",
      "SetTexture(1, " + D3D8ObjectName(t) + ")",
      "SetTexture(0, NULL)",
      "SetTextureStageState(1, D3DTSS_COLOROP, 6)",
      "SetTransform(D3DTS_WORLD, [1 0 0 0 0 1 0 0 0 0 1 0 10 0 0 1])",
      "ShowCursor(0)"};
  EXPECT_EQ(log, expected);
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(D3D8ObjectName(t).rfind("tex#", 0), 0u);
  // Taking the log empties it, so a second take finds nothing.
  EXPECT_TRUE(D3D8TakeCallLog(device).empty());

  // Buffer locks show their ranges and flags.
  IDirect3DVertexBuffer8* vb = nullptr;
  device->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC, 0x42, D3DPOOL_DEFAULT, &vb);
  D3D8SetCallRecording(device, true);
  BYTE* data = nullptr;
  vb->Lock(512, 256, &data, D3DLOCK_NOOVERWRITE);
  vb->Unlock();
  const std::string name = D3D8ObjectName(vb);
  // Taken while recording is still on. Asking for the object's name in between must leave no
  // entry.
  EXPECT_EQ(D3D8TakeCallLog(device),
            (std::vector<std::string>{"Lock(" + name + ", 512, 256, 0x1000)", "Unlock(" + name + ")"}));
  D3D8SetCallRecording(device, false);
  vb->Release();
  device->SetTexture(1, nullptr);
  t->Release();
}

// Every call is an entry of its own: getters, image surfaces, validation, MultiplyTransform as
// itself and calls with NULL arguments, each with its result and, when refused, why.
TEST_F(DeviceState, RecordHoldsEveryCallAsItself) {
  using d3d8::CallKind;
  using d3d8::Refusal;
  D3D8SetCallRecording(device, true);
  DWORD value = 0;
  device->GetRenderState(D3DRS_CULLMODE, &value);
  IDirect3DSurface8* image = nullptr;
  device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &image);
  DWORD passes = 0;
  device->ValidateDevice(&passes);
  const D3DMATRIX moved = Translation(1, 2, 3);
  device->MultiplyTransform(D3DTS_WORLD, &moved);
  device->SetTransform(D3DTS_VIEW, nullptr);
  device->SetMaterial(nullptr);
  // Light 5 has never been set in either GetLight call, so the null pointer must be noticed before
  // the missing light for the two reasons to differ.
  device->GetLight(5, nullptr);
  D3DLIGHT8 light{};
  device->GetLight(5, &light);
  // The count is one past the highest valid state, the first value out of range.
  device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(D3D8_RENDERSTATE_COUNT), 0);
  // No BeginScene came before, which is why the refusal is about scene order.
  device->EndScene();
  // A vertex format without a position is refused, and the draw after it then fails for want of a
  // stream.
  device->SetVertexShader(D3DFVF_DIFFUSE);
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  const d3d8::CallRecord record = D3D8TakeCallRecord(device);
  D3D8SetCallRecording(device, false);

  struct Expected {
    CallKind kind;
    HRESULT result;
    Refusal refusal;
  };
  // In the order of the calls above, since the loop pairs entries by index. A call added there
  // needs a row here.
  const Expected expected[] = {
      {CallKind::GetRenderState, D3D_OK, Refusal::None},
      {CallKind::CreateImageSurface, D3D_OK, Refusal::None},
      {CallKind::ValidateDevice, D3D_OK, Refusal::None},
      {CallKind::MultiplyTransform, D3D_OK, Refusal::None},
      {CallKind::SetTransform, D3DERR_INVALIDCALL, Refusal::NullArgument},
      {CallKind::SetMaterial, D3DERR_INVALIDCALL, Refusal::NullArgument},
      {CallKind::GetLight, D3DERR_INVALIDCALL, Refusal::NullArgument},
      {CallKind::GetLight, D3DERR_INVALIDCALL, Refusal::NotSet},
      {CallKind::SetRenderState, D3DERR_INVALIDCALL, Refusal::OutOfRange},
      {CallKind::EndScene, D3DERR_INVALIDCALL, Refusal::SceneOrder},
      {CallKind::SetVertexShader, D3DERR_INVALIDCALL, Refusal::NoVertexFormat},
      {CallKind::DrawPrimitive, D3DERR_INVALIDCALL, Refusal::NoStream},
  };
  // Fatal on a mismatch, because the loop below indexes both lists up to the expected size.
  ASSERT_EQ(record.calls.size(), std::size(expected)) << record.Text();
  for (size_t i = 0; i < std::size(expected); ++i) {
    const d3d8::Call& call = record.calls[i];
    EXPECT_EQ(call.kind, expected[i].kind) << i << "\n" << record.Text();
    EXPECT_EQ(call.result, expected[i].result) << d3d8::CallText(call);
    EXPECT_EQ(call.refusal, expected[i].refusal) << d3d8::CallText(call);
  }
  // Arguments and answers are typed.
  EXPECT_EQ(record.calls[0].args[0], DWORD(D3DRS_CULLMODE));
  // A getter's answer is stored after its inputs, so the cull mode it returned follows the state
  // that was asked for.
  EXPECT_EQ(record.calls[0].args[1], DWORD(D3DCULL_CCW)) << "the answer";
  EXPECT_EQ(record.calls[1].objects[0], d3d8::Identify(image));
  EXPECT_EQ(record.calls[2].args[0], 1u) << "one pass";
  ASSERT_TRUE(record.calls[3].matrix);
  EXPECT_EQ(record.calls[3].matrix->_42, 2.0f);
  EXPECT_FALSE(record.calls[4].matrix) << "NULL stays NULL";
  EXPECT_EQ(d3d8::CallText(record.calls[4]),
            "SetTransform(D3DTS_VIEW, NULL) = INVALIDCALL (null argument)");
  // Index 11 is the refused DrawPrimitive, the last call recorded.
  ASSERT_TRUE(record.calls[11].draw) << "a refused draw still shows its state";
  D3DMATRIX world;
  device->GetTransform(D3DTS_WORLD, &world);
  // The world matrix was identity before, so multiplying by the translation leaves its z offset of
  // 3.
  EXPECT_EQ(world._43, 3.0f) << "MultiplyTransform still multiplies";
  image->Release();
}

// A draw carries the whole state it was made in and the bound objects by identity, textures by
// the resource they came from; later changes leave it as it was.
TEST_F(DeviceState, RecordKeepsTheStateAtEachDraw) {
  IDirect3DTexture8* t = SolidTexture(device, 0xff00ff00);
  // The name must travel with the texture's identity into the draw record, where it is checked
  // below.
  D3D8SetResourceName(t, "GRASS01");
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(QuadVertex), 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
  const D3DMATRIX moved = Translation(4, 5, 6);
  D3D8SetCallRecording(device, true);
  device->SetTexture(1, t);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTransform(D3DTS_WORLD, &moved);
  device->SetVertexShader(0x142);
  device->SetStreamSource(0, vb, sizeof(QuadVertex));
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  // Changes the cull mode and unbinds the texture between two identical draws. A record that
  // pointed at live state would show these values in the first draw as well.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->SetTexture(1, nullptr);
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  const d3d8::CallRecord record = D3D8TakeCallRecord(device);
  D3D8SetCallRecording(device, false);

  const std::vector<const d3d8::Call*> draws = record.Draws();
  ASSERT_EQ(draws.size(), 2u) << record.Text();
  // Both queries must return the same entries in the same order. The vectors hold pointers into
  // record, so it has to outlive them.
  EXPECT_EQ(record.Of(d3d8::CallKind::DrawPrimitive), draws);
  // Fatal, because both snapshots are dereferenced next.
  ASSERT_TRUE(draws[0]->draw && draws[1]->draw);
  const d3d8::DrawSnapshot& first = *draws[0]->draw;
  EXPECT_EQ(draws[0]->result, D3D_OK) << d3d8::CallText(*draws[0]);
  EXPECT_EQ(first.state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_NONE));
  EXPECT_EQ(first.state.stageStates[1][D3DTSS_COLOROP], DWORD(D3DTOP_ADD));
  // Translation(4, 5, 6) puts its x offset in _41.
  EXPECT_EQ(first.state.world[0]._41, 4.0f);
  EXPECT_EQ(first.state.vertexShader, 0x142u);
  EXPECT_EQ(first.state.streamStride, sizeof(QuadVertex));
  EXPECT_EQ(first.textures[1], d3d8::Identify(t));
  EXPECT_EQ(first.textures[1].resource, "GRASS01");
  // An empty stage yields an identity that tests false, not a leftover from another stage.
  EXPECT_FALSE(first.textures[0]);
  EXPECT_EQ(first.stream, d3d8::Identify(vb));
  EXPECT_EQ(first.renderTarget.kind, d3d8::ObjectKind::Surface);
  const d3d8::DrawSnapshot& second = *draws[1]->draw;
  EXPECT_EQ(second.state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
  EXPECT_FALSE(second.textures[1]);
  // The world matrix was not touched between the draws, so the second snapshot still carries it:
  // each one is the full state and not a list of changes.
  EXPECT_EQ(second.state.world[0]._41, 4.0f);

  // Stage 1 was emptied earlier, so the stream is the last binding to undo before the objects are
  // released.
  EXPECT_EQ(device->SetStreamSource(0, nullptr, 0), D3D_OK);
  vb->Release();
  t->Release();
}

TEST_F(DeviceState, PresentHookRunsAtEveryPresent) {
  int calls = 0;
  // The hook is a plain function with a context pointer, so the lambda captures nothing and gets
  // the counter by address. That address must stay valid for each Present made while the hook is
  // set.
  D3D8SetPresentHook(device, [](void* c) { ++*static_cast<int*>(c); }, &calls);
  device->Present(nullptr, nullptr, nullptr, nullptr);
  device->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(calls, 2);
  // ShowCursor returns the previous visibility, not the new one. The cursor starts visible, so
  // hiding it gives TRUE and showing it again gives FALSE.
  EXPECT_EQ(device->ShowCursor(FALSE), TRUE);
  EXPECT_EQ(device->ShowCursor(TRUE), FALSE);
}

}  // namespace
