#include "schedule.h"

#include "bend_box_scene.h"
#include "bend_torus_scene.h"
#include "column_hall_scene.h"
#include "demo_shell.h"
#include "double_torus_scene.h"
#include "glass_box_scene.h"
#include "logo_scene.h"
#include "morph_screens_scene.h"
#include "morph_sphere_scene.h"
#include "music_player.h"
#include "round_box_scene.h"
#include "star_finale_scene.h"
#include "star_intro_scene.h"
#include "timer.h"
#include "torus_rings_scene.h"
#include "tunnel_scene.h"

int g_demoState = 0;
SceneTable g_scenes = {};

namespace {

struct ScheduleRow {
  int from;
  int state;
  int threshold;
  void (*enter)();
};

void EnterDoubleTorus() { g_scenes.doubleTorus->Enter(g_device); }

// Playing order; the three morph sphere states run the double torus scene's Enter.
constexpr ScheduleRow kSchedule[] = {
    {kStateStarIntro, kStateTunnel, 19, [] { g_scenes.tunnel->Enter(g_device); }},
    {kStateTunnel, kStateLogo, 35, [] { g_scenes.logo->Enter(g_device); }},
    {kStateLogo, kStateColumnHall, 50, [] { g_scenes.columnHall->Enter(g_device); }},
    {kStateColumnHall, kStateGlassBox, 101, [] { g_scenes.glassBox->Enter(g_device); }},
    {kStateGlassBox, kStateTorusRings, 168, [] { g_scenes.torusRings->Enter(g_device); }},
    {kStateTorusRings, kStateMorphScreens, 185, [] { g_scenes.morphScreens->Enter(g_device); }},
    {kStateMorphScreens, kStateRoundBox, 234, [] { g_scenes.roundBox->Enter(g_device); }},
    {kStateRoundBox, kStateBendTorus, 266, [] { g_scenes.bendTorus->Enter(g_device); }},
    {kStateBendTorus, kStateMorphSphere1, 297, EnterDoubleTorus},
    {kStateMorphSphere1, kStateMorphSphere2, 303, EnterDoubleTorus},
    {kStateMorphSphere2, kStateMorphSphere3, 311, EnterDoubleTorus},
    {kStateMorphSphere3, kStateDoubleTorus, 330, EnterDoubleTorus},
    {kStateDoubleTorus, kStateBendBox, 363, [] { g_scenes.bendBox->Enter(g_device); }},
    {kStateBendBox, kStateStarFinale, 395, [] { g_scenes.starFinale->Enter(g_device); }},
};

}  // namespace

void ResetRenderStates() {
  IDirect3DDevice8* device = g_device;
  device->SetTexture(1, nullptr);
  device->SetTexture(0, nullptr);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  for (DWORD stage = 0; stage < 2; ++stage) {
    device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  }
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

int AdvanceSceneSchedule() {
  if (g_running == 0) return 0;
  const int position = g_musicPlayer.position;
  for (const ScheduleRow& row : kSchedule) {
    if (row.from == g_demoState && position >= row.threshold) {
      ResetRenderStates();
      row.enter();
      g_demoState = row.state;
      return row.state;
    }
  }
  return 0;
}

void UpdateCurrentScene() {
  if (g_running == 0) return;
  const float elapsed = static_cast<float>(g_timer->GetElapsed());
  const float time = static_cast<float>(g_timer->GetTime());
  if (static_cast<unsigned>(g_demoState) >= 3u) AdvanceSceneSchedule();
  IDirect3DDevice8* device = g_device;
  switch (g_demoState) {
    case kStateStarIntro:
      g_scenes.starIntro->Update(device, time, elapsed, 1);
      break;
    case kStateTunnel:
      g_scenes.tunnel->Update(device, time, elapsed, 1);
      break;
    case kStateLogo:
      g_scenes.logo->Update(device, time, elapsed, 1);
      break;
    case kStateColumnHall:
      g_scenes.columnHall->Update(device, time, elapsed, 1);
      break;
    case kStateGlassBox:
      g_scenes.glassBox->Update(device, time, elapsed, 1);
      break;
    case kStateTorusRings:
      g_scenes.torusRings->Update(device, time, elapsed, 1);
      break;
    case kStateMorphScreens:
      g_scenes.morphScreens->Update(device, time, elapsed, 1);
      break;
    case kStateRoundBox:
      g_scenes.roundBox->Update(device, time, elapsed, 1);
      break;
    case kStateBendTorus:
      g_scenes.bendTorus->Update(device, time, elapsed, 1);
      break;
    case kStateMorphSphere1:
    case kStateMorphSphere2:
    case kStateMorphSphere3:
      g_scenes.morphSphere->Update(device, time, elapsed, 1);
      break;
    case kStateDoubleTorus:
      g_scenes.doubleTorus->Update(device, time, elapsed, 1);
      break;
    case kStateBendBox:
      g_scenes.bendBox->Update(device, time, elapsed, 1);
      break;
    case kStateStarFinale:
      g_scenes.starFinale->Update(device, time, elapsed, 1);
      break;
    default:
      return;  // no scene: no update and no tick
  }
  g_timer->Tick();
}

void RenderCurrentScene() {
  if (g_running == 0) return;
  IDirect3DDevice8* device = g_device;
  switch (g_demoState) {
    case kStateStarIntro:
      g_scenes.starIntro->Render(device);
      break;
    case kStateTunnel:
      g_scenes.tunnel->Render(device);
      break;
    case kStateLogo:
      g_scenes.logo->Render(device);
      break;
    case kStateColumnHall:
      g_scenes.columnHall->Render(device);
      break;
    case kStateGlassBox:
      g_scenes.glassBox->Render(device);
      break;
    case kStateTorusRings:
      g_scenes.torusRings->Render(device);
      break;
    case kStateMorphScreens:
      g_scenes.morphScreens->Render(device);
      break;
    case kStateRoundBox:
      g_scenes.roundBox->Render(device);
      break;
    case kStateBendTorus:
      g_scenes.bendTorus->Render(device);
      break;
    case kStateMorphSphere1:
    case kStateMorphSphere2:
    case kStateMorphSphere3:
      g_scenes.morphSphere->Render(device);
      break;
    case kStateDoubleTorus:
      g_scenes.doubleTorus->Render(device);
      break;
    case kStateBendBox:
      g_scenes.bendBox->Render(device);
      break;
    case kStateStarFinale:
      g_scenes.starFinale->Render(device);
      break;
    default:
      break;
  }
  if (g_fullscreen) {
    SetCursor(nullptr);
    device->ShowCursor(FALSE);
  }
}
