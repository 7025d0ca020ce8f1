// Device creation on the real device layer, with forced adapter answers where a case needs them.
#include <gtest/gtest.h>

#include <vector>

#include "d3d8_testing.h"
#include "demo_shell.h"

// The main window the device is made for.
HWND g_hwnd = nullptr;
int g_fullscreen = 0;
int g_fsaa = 0;

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

constexpr D3DFORMAT X8R8G8B8 = D3DFMT_X8R8G8B8;
constexpr D3DFORMAT R5G6B5 = D3DFMT_R5G6B5;

class DeviceCreation : public ::testing::Test {
 protected:
  // Runs once for the whole suite. CreateWindowExA later finds the class by its name, so this
  // string and the one in MakeWindow must stay the same.
  static void SetUpTestSuite() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "DeviceTestClass";
    RegisterClassExA(&wc);
  }
  // The tests and the device code both write these globals, so each test starts from a size of 256
  // with no FSAA. Clearing the record keeps a CreateDevice call from an earlier test from
  // satisfying LastCall or CreateDeviceWasCalled.
  void SetUp() override {
    g_renderTargetSize = 256;
    g_fsaa = 0;
    D3D8ResetLastCreateDevice();
  }
  // Overrides go first, so that forced answers do not reach the next test. The device is released
  // before the interface it came from, and the window it was made for goes last. Each pointer may
  // be null here, because creation can fail and the looping tests release their own objects.
  void TearDown() override {
    D3D8SetTestOverrides(nullptr);
    if (g_device) g_device->Release();
    if (g_d3d) g_d3d->Release();
    g_device = nullptr;
    g_d3d = nullptr;
    if (g_hwnd) DestroyWindow(g_hwnd);
    g_hwnd = nullptr;
  }
  // The width and height are the outer size, frame included. A failed ASSERT_NE leaves just this
  // helper; GoogleTest records the failure, but the calling test carries on.
  void MakeWindow(DWORD style, int w, int h) {
    g_hwnd = CreateWindowExA(0, "DeviceTestClass", "D3Kestrin Lumenrig v2.5.2", style, 0, 0, w, h, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(g_hwnd, nullptr);
    ShowWindow(g_hwnd, SW_SHOW);
  }
  // The caption and sizing frame take room from the outer size, which is what makes the client
  // area smaller than 640 by 480 in the back buffer test.
  void Windowed(int w = 640, int h = 480) { MakeWindow(WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, w, h); }
  void FullScreenWindow() { MakeWindow(WS_POPUP, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); }
  // Uses EXPECT_TRUE because ASSERT macros need a function that returns void. If no call was
  // recorded, the test fails but still gets a zeroed structure to compare.
  static D3D8CreateDeviceCall LastCall() {
    D3D8CreateDeviceCall call{};
    EXPECT_TRUE(D3D8LastCreateDevice(&call));
    return call;
  }
  // Asks the same question as LastCall without expecting a yes, so cases that must stop before
  // CreateDevice can use it. The answer covers everything since the last reset, hence the reset in
  // each loop that relies on it.
  static bool CreateDeviceWasCalled() {
    D3D8CreateDeviceCall call{};
    return D3D8LastCreateDevice(&call);
  }
};

}  // namespace

TEST_F(DeviceCreation, WindowedBackBufferIsTheClientAreaAndParametersAreAsGiven) {
  Windowed(640, 480);
  ASSERT_EQ(CreateWindowedDevice(640, 480), S_OK);
  ASSERT_NE(g_device, nullptr);
  D3D8CreateDeviceCall call = LastCall();
  EXPECT_EQ(call.adapter, D3DADAPTER_DEFAULT);
  EXPECT_EQ(call.type, D3DDEVTYPE_HAL);
  EXPECT_EQ(call.focusWindow, g_hwnd);
  const D3DPRESENT_PARAMETERS& p = call.params;
  // Zero width and height in windowed mode tell Direct3D to take the size from the window's client
  // area; the end of this test checks the result.
  EXPECT_EQ(p.BackBufferWidth, 0u);
  EXPECT_EQ(p.BackBufferHeight, 0u);
  // A windowed back buffer is expected in the desktop's own format, so the expected value is read
  // from the adapter instead of being fixed here.
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(g_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop), S_OK);
  EXPECT_EQ(p.BackBufferFormat, desktop.Format);
  EXPECT_EQ(p.BackBufferCount, 0u);
  EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(p.hDeviceWindow, nullptr);
  EXPECT_TRUE(p.Windowed);
  EXPECT_TRUE(p.EnableAutoDepthStencil);
  EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(p.Flags, 0u);
  EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
  EXPECT_EQ(p.FullScreen_PresentationInterval, 0u);

  // The back buffer follows the client area, smaller than the chosen (outer) size.
  RECT client;
  GetClientRect(g_hwnd, &client);
  EXPECT_LT(client.right, 640);
  EXPECT_LT(client.bottom, 480);
  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(D3D8ReadBackBuffer(g_device, &pixels, &w, &h));
  EXPECT_EQ(w, static_cast<UINT>(client.right));
  EXPECT_EQ(h, static_cast<UINT>(client.bottom));
}

TEST_F(DeviceCreation, FsaaWithoutFullScreenGivesNoMultisampling) {
  g_fsaa = 1;
  Windowed();
  ASSERT_EQ(CreateWindowedDevice(640, 480), S_OK);
  EXPECT_EQ(LastCall().params.MultiSampleType, D3DMULTISAMPLE_NONE);
}

// The table pins both sides of the size limit: a maximum texture width of 512 raises the render
// target to 512, while 511 leaves it at 256. Even 4096 gives no more than 512. Vertex caps of 0
// select software processing, and both 1 and 0x3b select hardware.
TEST_F(DeviceCreation, RenderTargetSizeAndBehaviourFollowTheCaps) {
  struct Case {
    DWORD maxTextureWidth, vertexCaps;
    int renderTarget;
    DWORD behaviour;
  } cases[] = {
      {512, 0x3b, 512, D3DCREATE_HARDWARE_VERTEXPROCESSING},
      {511, 0x3b, 256, D3DCREATE_HARDWARE_VERTEXPROCESSING},
      {4096, 0, 512, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
      {256, 1, 256, D3DCREATE_HARDWARE_VERTEXPROCESSING},
  };
  Windowed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxTextureWidth);
    D3D8TestOverrides o;
    o.maxTextureWidth = c.maxTextureWidth;
    o.vertexProcessingCaps = c.vertexCaps;
    D3D8SetTestOverrides(&o);
    // Device creation changes this global, so it is put back for each case. Otherwise the 512 from
    // the first case would still be there when the 511 case expects 256.
    g_renderTargetSize = 256;
    ASSERT_EQ(CreateWindowedDevice(640, 480), S_OK);
    EXPECT_EQ(g_renderTargetSize, c.renderTarget);
    EXPECT_EQ(LastCall().behaviourFlags, c.behaviour);
    g_device->Release();
    g_d3d->Release();
    g_device = nullptr;
    g_d3d = nullptr;
  }
}

// In windowed mode a depth check answer of D3DERR_NOTAVAILABLE stops creation. Other failures,
// such as D3DERR_INVALIDCALL or even E_FAIL, are let through and the device is still made.
TEST_F(DeviceCreation, WindowedDepthCheckFailsOnlyWhenNotAvailable) {
  Windowed();
  struct Case {
    HRESULT depthAnswer;
    HRESULT expected;
  } cases[] = {{D3DERR_NOTAVAILABLE, E_FAIL}, {D3DERR_INVALIDCALL, S_OK}, {E_FAIL, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depthAnswer);
    D3D8TestOverrides o;
    o.checkDepthFormat = c.depthAnswer;
    D3D8SetTestOverrides(&o);
    // Without this reset, the call recorded for the second case would make the third look as if it
    // had reached CreateDevice too.
    D3D8ResetLastCreateDevice();
    EXPECT_EQ(CreateWindowedDevice(640, 480), c.expected);
    EXPECT_EQ(CreateDeviceWasCalled(), c.expected == S_OK);
    if (g_device) g_device->Release();
    if (g_d3d) g_d3d->Release();
    g_device = nullptr;
    g_d3d = nullptr;
  }
}

TEST_F(DeviceCreation, FullScreenNeedsAnExactThirtyTwoBitModeOfTheChosenSize) {
  FullScreenWindow();
  struct Case {
    std::vector<D3DDISPLAYMODE> modes;
    bool found;
  } cases[] = {
      {{{800, 600, 60, X8R8G8B8}, {1024, 768, 60, R5G6B5}}, false},  // 16-bit only at that size
      {{}, false},                                                  // no modes at all
      {{{1024, 768, 85, X8R8G8B8}}, true},                          // any refresh rate
      {{{1024, 600, 60, X8R8G8B8}, {800, 768, 60, X8R8G8B8}, {1024, 768, 60, X8R8G8B8}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes.size());
    D3D8TestOverrides o;
    o.modes = c.modes;
    D3D8SetTestOverrides(&o);
    D3D8ResetLastCreateDevice();
    // The result is compared in the not-found branch alone. Where a mode matches, the test looks
    // at the parameters handed to CreateDevice, so it does not depend on the display accepting
    // 1024 by 768.
    HRESULT hr = CreateFullscreenDevice(1024, 768);
    if (!c.found) {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_FALSE(CreateDeviceWasCalled());
    } else {
      ASSERT_TRUE(CreateDeviceWasCalled());
      // Binding a const reference to a member of the returned temporary keeps the whole temporary
      // alive until the end of this block.
      const D3DPRESENT_PARAMETERS& p = LastCall().params;
      EXPECT_EQ(p.BackBufferWidth, 1024u);
      EXPECT_EQ(p.BackBufferHeight, 768u);
      EXPECT_EQ(p.BackBufferFormat, X8R8G8B8);
      EXPECT_FALSE(p.Windowed);
      EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
      EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    }
    if (g_device) g_device->Release();
    if (g_d3d) g_d3d->Release();
    g_device = nullptr;
    g_d3d = nullptr;
  }
}

// Full screen is stricter than windowed mode: D3DERR_INVALIDCALL from the depth check passes there
// but gives E_FAIL here. An empty optional leaves that answer unforced, so each case tests one
// failing check.
TEST_F(DeviceCreation, FullScreenChecksFailOnAnyNegativeAnswer) {
  FullScreenWindow();
  std::vector<D3DDISPLAYMODE> modes = {{1024, 768, 60, X8R8G8B8}};
  struct Case {
    std::optional<HRESULT> deviceType, depth;
  } cases[] = {{D3DERR_NOTAVAILABLE, {}}, {{}, D3DERR_INVALIDCALL}, {{}, D3DERR_NOTAVAILABLE}};
  for (const Case& c : cases) {
    D3D8TestOverrides o;
    o.modes = modes;
    o.checkDeviceType = c.deviceType;
    o.checkDepthFormat = c.depth;
    D3D8SetTestOverrides(&o);
    D3D8ResetLastCreateDevice();
    EXPECT_EQ(CreateFullscreenDevice(1024, 768), E_FAIL);
    EXPECT_FALSE(CreateDeviceWasCalled());
    // There is no device to release, since each case is expected to stop before CreateDevice; the
    // interface may already exist by then.
    if (g_d3d) g_d3d->Release();
    g_d3d = nullptr;
  }
}

TEST_F(DeviceCreation, FsaaInFullScreenAsksForTwoSamplesOnlyWhenSupported) {
  FullScreenWindow();
  struct Case {
    int fsaa;
    HRESULT multisampleAnswer;
    D3DMULTISAMPLE_TYPE expected;
  } cases[] = {
      {1, S_OK, D3DMULTISAMPLE_2_SAMPLES},
      {1, D3DERR_NOTAVAILABLE, D3DMULTISAMPLE_NONE},
      {1, S_FALSE, D3DMULTISAMPLE_NONE},  // only exactly D3D_OK selects two samples
      {0, S_OK, D3DMULTISAMPLE_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multisampleAnswer);
    D3D8TestOverrides o;
    // The forced mode list lets the search for 1024 by 768 succeed on any machine, so the run gets
    // as far as the multisample choice.
    o.modes = std::vector<D3DDISPLAYMODE>{{1024, 768, 60, X8R8G8B8}};
    o.checkMultiSample = c.multisampleAnswer;
    D3D8SetTestOverrides(&o);
    D3D8ResetLastCreateDevice();
    g_fsaa = c.fsaa;
    CreateFullscreenDevice(1024, 768);  // whether the display takes the mode is not the point
    ASSERT_TRUE(CreateDeviceWasCalled());
    EXPECT_EQ(LastCall().params.MultiSampleType, c.expected);
    if (g_device) g_device->Release();
    if (g_d3d) g_d3d->Release();
    g_device = nullptr;
    g_d3d = nullptr;
  }
}
