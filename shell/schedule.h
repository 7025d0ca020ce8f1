// The demo state, the scene table and the dispatch that the frame loop calls: the schedule moves
// the state forward when the music position passes fixed marks.
#pragma once

#include <tuple>

#include "d3d8_api.h"

class CColumnHallScene;
class CGlassBoxScene;
class CTunnelScene;
class CLogoScene;
class CTorusRingsScene;
class CMorphScreensScene;
class CRoundBoxScene;
class CBendTorusScene;
class CMorphSphereScene;
class CDoubleTorusScene;
class CBendBoxScene;
class CStarIntroScene;
class CStarFinaleScene;

// The scene objects in creation order, slot 1 to 13.
struct SceneTable {
  CColumnHallScene* columnHall;      // 1
  CGlassBoxScene* glassBox;          // 2
  CTunnelScene* tunnel;              // 3
  CLogoScene* logo;                  // 4
  CTorusRingsScene* torusRings;      // 5
  CMorphScreensScene* morphScreens;  // 6
  CRoundBoxScene* roundBox;          // 7
  CBendTorusScene* bendTorus;        // 8
  CMorphSphereScene* morphSphere;    // 9
  CDoubleTorusScene* doubleTorus;    // 10
  CBendBoxScene* bendBox;            // 11
  CStarIntroScene* starIntro;        // 12
  CStarFinaleScene* starFinale;      // 13
};

extern int g_demoState;
extern SceneTable g_scenes;

// The demo states: three before the show, then the scene states in playing order. 11 and 16
// never occur.
enum DemoState : int {
  kStateStart = 0,
  kStateFontReady = 1,
  kStateLoading = 2,
  kStateStarIntro = 18,
  kStateTunnel = 5,
  kStateLogo = 6,
  kStateColumnHall = 3,
  kStateGlassBox = 4,
  kStateTorusRings = 7,
  kStateMorphScreens = 8,
  kStateRoundBox = 9,
  kStateBendTorus = 10,
  kStateMorphSphere1 = 12,
  kStateMorphSphere2 = 13,
  kStateMorphSphere3 = 14,
  kStateDoubleTorus = 15,
  kStateBendBox = 17,
  kStateStarFinale = 19,
};

// Calls f(slot, scene) for each pointer of g_scenes in slot order, 1 to 13: the order of the
// table's members. `scene` is a reference to the table's pointer, so f may set it.
template <typename F>
void ForEachScene(F&& f) {
  auto& [s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13] = g_scenes;
  int slot = 0;
  std::apply([&](auto*&... scene) { (f(++slot, scene), ...); },
             std::tie(s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13));
}

// Calls f(scene) with the scene that is updated and rendered in `state` (the three morph sphere
// states share one scene); false, without calling f, for a state without a scene.
template <typename F>
bool WithSceneOfState(int state, F&& f) {
  switch (state) {
    case kStateStarIntro: f(g_scenes.starIntro); return true;
    case kStateTunnel: f(g_scenes.tunnel); return true;
    case kStateLogo: f(g_scenes.logo); return true;
    case kStateColumnHall: f(g_scenes.columnHall); return true;
    case kStateGlassBox: f(g_scenes.glassBox); return true;
    case kStateTorusRings: f(g_scenes.torusRings); return true;
    case kStateMorphScreens: f(g_scenes.morphScreens); return true;
    case kStateRoundBox: f(g_scenes.roundBox); return true;
    case kStateBendTorus: f(g_scenes.bendTorus); return true;
    case kStateMorphSphere1:
    case kStateMorphSphere2:
    case kStateMorphSphere3: f(g_scenes.morphSphere); return true;
    case kStateDoubleTorus: f(g_scenes.doubleTorus); return true;
    case kStateBendBox: f(g_scenes.bendBox); return true;
    case kStateStarFinale: f(g_scenes.starFinale); return true;
    default: return false;
  }
}

// The render-state reset run before every scene becomes current.
void ResetRenderStates();
// The Enter that makes `state` current. The morph sphere scene has none: its states run the
// double torus scene's Enter, whose light and fog it is shown with.
void EnterSceneOfState(int state, IDirect3DDevice8* device);
// At most one switch per call: returns the new state, or 0 when nothing switched.
int AdvanceSceneSchedule();
// Called by the frame loop: one update (then the timer's tick) and one render of the current
// scene; nothing before the show runs or in a state without a scene.
void UpdateCurrentScene();
void RenderCurrentScene();
