/*
 * Runs one complete load and shutdown of the demo on a 640 x 480 test device and checks the order
 * in which things happen. While LoadDemo runs, a present hook turns each shown frame into a record
 * of the bar's width, the scenes created and the music file's presence, and the test compares
 * these with a computed list. ShutdownDemo is then checked through the device's call log,
 * reference counts and the player's executed commands. The fixture has to measure the bar's glyph
 * before the hook is used, since the width is worked out from that measurement.
 */
#include "loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "screen_font.h"
#include "show_fixture.h"
#include "xaudio_testing.h"

namespace {

// An empty path counts as no file, without asking the file system.
bool FileExists(const char* path) {
  struct stat info;
  return path[0] != '\0' && stat(path, &info) == 0;
}

// What each presented loading frame showed and what had been done by then.
struct Frame {
  int fill;     // white columns of the bar (n - 1 for n >= 2, else 0)
  int created;  // scenes whose Create has run
  bool musicFile;
};

struct Observer {
  int whiteRight = 0;  // rightmost fully white column offset of one "=" drawn at x = 0
  std::vector<Frame> frames;
  bool recordAfter = false;  // switch the recorder on at the last frame
};
Observer g_observer;

// A scene counts as created once its camera is set. The scene pointers are followed unchecked, so
// all thirteen objects must exist before the first frame is presented.
int CreatedScenes() {
  int n = 0;
  for (bool created :
       {g_scenes.columnHall->camera != nullptr, g_scenes.glassBox->camera != nullptr,
        g_scenes.tunnel->camera != nullptr, g_scenes.logo->camera != nullptr,
        g_scenes.torusRings->camera != nullptr, g_scenes.morphScreens->camera != nullptr,
        g_scenes.roundBox->camera != nullptr, g_scenes.bendTorus->camera != nullptr,
        g_scenes.morphSphere->camera != nullptr, g_scenes.doubleTorus->camera != nullptr,
        g_scenes.bendBox->camera != nullptr, g_scenes.starIntro->camera != nullptr,
        g_scenes.starFinale->camera != nullptr})
    n += created;
  return n;
}

void ObservePresent(void*) {
  const Picture picture = ReadBack(g_device);
  int right = -1;
  for (int y = 255; y <= 285; ++y)
    for (int x = 0; x < 640; ++x)
      if (picture.Rgb(x, y) == 0xffffff) right = std::max(right, x);
  // Columns start at x = 75 and are 5 pixels apart, so the last white pixel of k columns is at 75
  // + 5 * (k - 1) + whiteRight. For step 45 that is 75 + 215 + whiteRight, and 215 / 5 + 1 gives
  // 44 columns.
  const int fill = right < 0 ? 0 : (right - 75 - g_observer.whiteRight) / 5 + 1;
  g_observer.frames.push_back({fill, CreatedScenes(), FileExists(g_musicTempPath)});
  // Of the 101 steps four are not shown, so the 97th frame is the last. Recording from inside its
  // present leaves the loading frames out of the log.
  if (g_observer.frames.size() == 97 && g_observer.recordAfter)
    D3D8SetCallRecording(g_device, true);
}

// A Direct3D object that notes whether the device was already given back when it is released.
struct ObservedDirect3D : IDirect3D8 {
  IDirect3DDevice8* device = nullptr;
  int releases = 0;
  ULONG deviceRefsAtRelease = 0;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override {
    ++releases;
    // The interface has no call that reads the count, so AddRef and Release are paired: the count
    // ends unchanged and Release returns it. The device must be set before this runs.
    device->AddRef();
    deviceRefsAtRelease = device->Release();
    return 0;
  }
  // The device queries and CreateDevice report E_NOTIMPL: this object serves to observe a release,
  // not to create a device.
  UINT GetAdapterCount() override { return 1; }
  UINT GetAdapterModeCount(UINT) override { return 0; }
  HRESULT EnumAdapterModes(UINT, UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                            D3DFORMAT) override {
    return E_NOTIMPL;
  }
  HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL,
                                     D3DMULTISAMPLE_TYPE) override {
    return E_NOTIMPL;
  }
  HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
    return E_NOTIMPL;
  }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8*) override { return E_NOTIMPL; }
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                       IDirect3DDevice8**) override {
    return E_NOTIMPL;
  }
};

// Polls for at most about two seconds (200 waits of 10 ms) for the player to catch up. On a
// timeout it returns what has run so far, so the caller's comparison shows which commands are
// absent.
std::vector<int> WaitForCommands(size_t count) {
  std::vector<int> commands;
  for (int i = 0; i < 200; ++i) {
    commands = XaudioTestingExecutedCommands(g_musicPlayer.player);
    if (commands.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return commands;
}

// Fills in the globals that loading uses and measures the "=" glyph. TearDown deletes just the
// font, because the test has ShutdownDemo release the device.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = D3D8CreateTestDevice(640, 480);
    ASSERT_NE(device, nullptr);
    g_device = device;
    g_screenWidth = 640;
    g_screenHeight = 480;
    g_renderTargetSize = 256;
    g_font = new CScreenFont(device, "ARIAL", 14, true, false, false);
    ClearTo(device, 0xff000000);
    device->BeginScene();
    // Printed at (0, 0), so the x of a white pixel is directly its offset from the print position.
    g_font->Print("=", 0, 0, 0xffffffff);
    device->EndScene();
    const Picture glyph = ReadBack(device);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (glyph.Rgb(x, y) == 0xffffff) g_observer.whiteRight = std::max(g_observer.whiteRight, x);
  }
  void TearDown() override {
    delete g_font;
    g_font = nullptr;
  }
  IDirect3DDevice8* device = nullptr;
};

TEST_F(LoaderTest, LoadsBehindTheLoadingScreenAndShutsDownInOrder) {
  ASSERT_NE(g_musicPlayer.player, nullptr) << "the kit's player should exist";
  g_observer.recordAfter = true;
  D3D8SetPresentHook(device, ObservePresent, nullptr);
  LoadDemo();
  D3D8SetPresentHook(device, nullptr, nullptr);
  // Taken before recording is switched off; it holds the calls made from the last present to the
  // end of LoadDemo.
  const std::vector<std::string> afterLastFrame = D3D8TakeCallLog(device);
  D3D8SetCallRecording(device, false);

  // Steps 20, 30, 40 and 50 do the work and are never shown.
  std::vector<Frame> expected;
  for (int n = 0; n <= 100; ++n) {
    if (n % 10 == 0 && n >= 20 && n <= 50) continue;
    // Steps 30, 40 and 50 create 4, 5 and 4 scenes, so the counts first show at frames 31, 41 and
    // 51. The music file is written at step 20 and first seen at frame 21.
    const int created = n < 30 ? 0 : n < 40 ? 4 : n < 50 ? 9 : 13;
    expected.push_back({n < 2 ? 0 : n - 1, created, n > 20});
  }
  // Fatal on a mismatch, because the loop below indexes both lists.
  ASSERT_EQ(g_observer.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_observer.frames[i].fill, expected[i].fill);
    EXPECT_EQ(g_observer.frames[i].created, expected[i].created);
    EXPECT_EQ(g_observer.frames[i].musicFile, expected[i].musicFile);
  }

  // After the last frame: the reset, then the star intro's light; then the show runs.
  ASSERT_GE(afterLastFrame.size(), 25u);
  EXPECT_EQ(std::vector<std::string>(afterLastFrame.begin(), afterLastFrame.begin() + 24),
            ResetLines());
  EXPECT_EQ(afterLastFrame[24], "SetRenderState(D3DRS_AMBIENT, 0xffcccccc)");
  EXPECT_EQ(g_demoState, kStateStarIntro);
  EXPECT_EQ(g_running, 1);
  ASSERT_NE(g_timer, nullptr);
  EXPECT_TRUE(g_timer->running);
  // The time since the start must be short, whatever the loading took.
  EXPECT_LT(g_timer->GetTime(), 1.0);
  const char* base = std::strrchr(g_musicTempPath, '/');
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(std::strncmp(base + 1, "sou", 3), 0) << g_musicTempPath;
  // The whole list is compared, so an extra command or a changed order fails too.
  EXPECT_EQ(WaitForCommands(2), (std::vector<int>{8, 4}));

  // Shutdown: the kit's stop, empty name and exit, the wait, the file, the scenes, the device
  // and then the Direct3D object.
  ObservedDirect3D d3d;
  d3d.device = device;
  g_d3d = &d3d;
  device->AddRef();  // keep it for the check at the Direct3D object's release
  IDirect3DVertexBuffer8* faderBuffer = g_scenes.starFinale->fader->quad->vertexBuffer;
  // This extra reference keeps the buffer alive past the scenes. When the test's own Release
  // returns 0 after shutdown, no scene still held one.
  faderBuffer->AddRef();
  // Textures of slots 1, 2, 12 and 13: the scenes go in slot order, not in playing order (the
  // star intro of slot 12 plays first).
  const std::string slotTextures[] = {
      "Freed(" + D3D8ObjectName(g_scenes.columnHall->sleeve->texture0) + ")",
      "Freed(" + D3D8ObjectName(g_scenes.glassBox->band->texture0) + ")",
      "Freed(" + D3D8ObjectName(g_scenes.starIntro->star->texture0) + ")",
      "Freed(" + D3D8ObjectName(g_scenes.starFinale->star->texture0) + ")"};
  const char* path = g_musicTempPath;
  D3D8SetCallRecording(device, true);
  // Empties the log, so that what is taken after ShutdownDemo belongs to the shutdown alone.
  D3D8TakeCallLog(device);
  const auto start = std::chrono::steady_clock::now();
  ShutdownDemo();
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::vector<std::string> shutdownLog = D3D8TakeCallLog(device);
  D3D8SetCallRecording(device, false);
  std::vector<size_t> freedAt;
  // Each texture's position in the log is collected in slot order; ascending positions then prove
  // the order of release.
  for (const std::string& line : slotTextures) {
    const auto found = std::find(shutdownLog.begin(), shutdownLog.end(), line);
    ASSERT_NE(found, shutdownLog.end()) << line;
    freedAt.push_back(static_cast<size_t>(found - shutdownLog.begin()));
  }
  EXPECT_TRUE(std::is_sorted(freedAt.begin(), freedAt.end())) << "scenes released in slot order";
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  // The log of commands continues from loading: the first two are those seen before, the last
  // three come from the shutdown.
  EXPECT_EQ(WaitForCommands(5), (std::vector<int>{8, 4, 6, 41, 1}));
  EXPECT_FALSE(FileExists(path)) << "the kit closed the file within the wait";
  EXPECT_EQ(g_timer, nullptr);
  EXPECT_EQ(g_scenes.columnHall, nullptr);
  EXPECT_EQ(g_scenes.starFinale, nullptr);
  EXPECT_EQ(faderBuffer->Release(), 0u) << "the scenes gave their objects back";
  EXPECT_EQ(g_device, nullptr);
  EXPECT_EQ(g_d3d, nullptr);
  EXPECT_EQ(d3d.releases, 1);
  // Nothing was given back after the Direct3D object: the device went before it.
  device->AddRef();
  // Reads the count again and compares it with the one noted at the Direct3D object's release. Had
  // the device been given back later, the count now would be lower than the noted one.
  EXPECT_EQ(d3d.deviceRefsAtRelease, device->Release());
  // Drops the reference the test took before the shutdown.
  device->Release();
  g_running = 0;
}

}  // namespace
