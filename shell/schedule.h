// The demo state, the scene table and the dispatch that the frame loop calls: the schedule moves
// the state forward when the music position passes fixed marks.
#pragma once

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

// 0 at start, 1 once the screen font exists, 2 while loading, then the scene states.
extern int g_demoState;
extern SceneTable g_scenes;

// Demo states of the show, in playing order (11 and 16 never occur).
enum DemoState : int {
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
  kStateStarIntro = 18,
  kStateStarFinale = 19,
};

// The render-state reset run before every scene becomes current.
void ResetRenderStates();
// At most one switch per call: returns the new state, or 0 when nothing switched.
int AdvanceSceneSchedule();
void UpdateCurrentScene();
void RenderCurrentScene();
