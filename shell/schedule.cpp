/*
 * Moves the show from scene to scene by the music position and passes each update and render on to
 * the scene of the current state. An update reads the timer, lets the schedule switch at most
 * once, updates whichever scene is then current, and ticks the timer last. g_demoState selects the
 * scene and g_running holds everything back until loading is done. The dispatch does not test the
 * pointers in g_scenes, so the table must be filled before a scene state is set.
 */
#include "schedule.h"

#include <type_traits>

#include "demo_shell.h"
#include "music_player.h"
#include "show_scenes.h"
#include "timer.h"

int g_demoState = 0;
SceneTable g_scenes = {};

namespace {

// One change of scene: in state `from`, a music position of `threshold` or more leads to `state`.
struct ScheduleRow {
  int from;
  int state;
  int threshold;
};

// Playing order: each row is left for the next once the position reaches its threshold.
constexpr ScheduleRow kSchedule[] = {
    {kStateStarIntro, kStateTunnel, 19},
    {kStateTunnel, kStateLogo, 35},
    {kStateLogo, kStateColumnHall, 50},
    {kStateColumnHall, kStateGlassBox, 101},
    {kStateGlassBox, kStateTorusRings, 168},
    {kStateTorusRings, kStateMorphScreens, 185},
    {kStateMorphScreens, kStateRoundBox, 234},
    {kStateRoundBox, kStateBendTorus, 266},
    {kStateBendTorus, kStateMorphSphere1, 297},
    {kStateMorphSphere1, kStateMorphSphere2, 303},
    {kStateMorphSphere2, kStateMorphSphere3, 311},
    {kStateMorphSphere3, kStateDoubleTorus, 330},
    {kStateDoubleTorus, kStateBendBox, 363},
    {kStateBendBox, kStateStarFinale, 395},
};

}  // namespace

// Gives the next scene a known start, whatever the last one left set: no textures bound, stage 0
// multiplying texture by diffuse, stage 1 off, lighting and depth testing on, fog off.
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
    // Matching the current state keeps the playing order even if the position jumps. At position
    // 200 in the star intro, six updates in a row each switch once, up to the morph screens, which
    // wait for 234. The star finale has no row, so it stays.
    if (row.from == g_demoState && position >= row.threshold) {
      ResetRenderStates();
      EnterSceneOfState(row.state, g_device);
      g_demoState = row.state;
      return row.state;
    }
  }
  return 0;
}

void EnterSceneOfState(int state, IDirect3DDevice8* device) {
  WithSceneOfState(state, [device](auto* scene) {
    // The test is made at compile time so that no Enter call is generated for the morph sphere
    // type, which would not compile.
    if constexpr (std::is_same_v<decltype(scene), CMorphSphereScene*>)
      g_scenes.doubleTorus->Enter(device);
    else
      scene->Enter(device);
  });
}

void UpdateCurrentScene() {
  if (g_running == 0) return;
  const float elapsed = static_cast<float>(g_timer->GetElapsed());
  const float time = static_cast<float>(g_timer->GetTime());
  // States 0 to 2 come before the show and have no schedule row.
  if (static_cast<unsigned>(g_demoState) > kStateLoading) AdvanceSceneSchedule();
  IDirect3DDevice8* device = g_device;
  // g_demoState is read again here, so after a switch the new scene gets this update, with the
  // time and interval read before the switch.
  const bool ran = WithSceneOfState(
      g_demoState, [&](auto* scene) { scene->Update(device, time, elapsed, 1); });
  if (ran) g_timer->Tick();  // no scene: no update and no tick
}

void RenderCurrentScene() {
  if (g_running == 0) return;
  IDirect3DDevice8* device = g_device;
  WithSceneOfState(g_demoState, [device](auto* scene) { scene->Render(device); });
  if (g_fullscreen) {
    SetCursor(nullptr);
    device->ShowCursor(FALSE);
  }
}
