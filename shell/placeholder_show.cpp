// TEMPORARY stand-ins for the scene schedule, the loader, the shutdown and the screen font,
// until the show itself is built: every pass renders a cleared black frame. Delete this file
// when the real ones land.
#include "demo_shell.h"
#include "screen_font.h"
#include "timer.h"

int g_demoState = 0;
CScreenFont* g_font = nullptr;
char g_musicTempPath[MAX_PATH] = {};

CScreenFont::CScreenFont(IDirect3DDevice8* device, const char*, int, bool, bool, bool)
    : device(device), font(nullptr) {}

CScreenFont::~CScreenFont() {}

HRESULT CScreenFont::Print(const char*, int, int, DWORD) { return S_OK; }

namespace {

void RenderPlaceholderFrame() {
  g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  g_device->BeginScene();
  g_device->EndScene();
  g_device->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void UpdateCurrentScene() {
  if (!g_running) return;
  g_timer->Tick();
}

void RenderCurrentScene() {
  if (!g_running) return;
  RenderPlaceholderFrame();
  if (g_fullscreen) {
    SetCursor(nullptr);
    g_device->ShowCursor(FALSE);
  }
}

void LoadDemo() {
  g_demoState = 2;
  g_timer = new CTimer;
  g_timer->Start();
  g_demoState = 18;
  g_running = 1;
}

void ShutdownDemo() {
  if (g_timer) {
    g_timer->Stop();
    delete g_timer;
    g_timer = nullptr;
  }
  if (g_device) {
    g_device->Release();
    g_device = nullptr;
  }
  if (g_d3d) {
    g_d3d->Release();
    g_d3d = nullptr;
  }
}
