/*
 * Drives the show's schedule with a fake tick counter and a music position set by hand, then
 * checks which state, scene and device calls result. Tests call StartShow first;
 * UpdateCurrentScene then moves g_demoState by at most one switch and updates the scene of that
 * state, and RenderCurrentScene draws it. Device calls are gathered from StartRecording on, and
 * TakeLog hands over the lines since the previous take. State, position and counter are globals,
 * so a test that needs another starting point writes them directly.
 */
#include <string>

#include "show_fixture.h"

namespace {

class ScheduleTest : public ShowTest {};

// One update per position: the state after each.
TEST_F(ScheduleTest, StatesFollowThePositionOneSwitchPerUpdate) {
  // Positions and states pair up by index. In "jump to 60", position 10 leaves state 18 alone,
  // then three updates at 60 give 5, 6 and 3, one step each although 60 is past all three
  // thresholds. The last update stays at 3 because state 4 needs 101.
  struct Case {
    const char* name;
    int startState;
    std::vector<int> positions;
    std::vector<int> states;
  } cases[] = {
      {"no music", 18, {0, 5, 18, 18, 0}, {18, 18, 18, 18, 18}},
      {"jump to 60", 18, {10, 60, 60, 60, 60}, {18, 5, 6, 3, 3}},
      {"thresholds met exactly", 18, {19, 34, 35, 49, 50, 100, 101}, {5, 5, 6, 6, 3, 3, 4}},
      {"middle of the show", 4, {168, 185, 234, 266, 297}, {7, 8, 9, 10, 12}},
      {"morph sphere states", 10, {297, 303, 311, 329, 330}, {12, 13, 14, 14, 15}},
      {"end of the show", 15, {363, 395, 400, 400}, {17, 19, 19, 19}},
      {"positions never go back", 17, {400, 0}, {19, 19}},
  };
  StartShow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writing the state directly starts a row in the middle of the show without running any
    // scene's Enter.
    g_demoState = c.startState;
    std::vector<int> states;
    for (int position : c.positions) {
      g_musicPlayer.position = position;
      UpdateCurrentScene();
      states.push_back(g_demoState);
    }
    EXPECT_EQ(states, c.states);
  }
}

// Which scene each state updates and renders: the scene's time is stored by its Update and its
// fade lowered by its Render; states outside the table reach no scene.
TEST_F(ScheduleTest, EveryStateDispatchesToItsScene) {
  StartShow();
  struct Slot {
    const char* name;
    float* time;
    int* fade;
  };
  const Slot slots[] = {
      {"column hall", &g_scenes.columnHall->time, &g_scenes.columnHall->fadeAlpha},
      {"glass box", &g_scenes.glassBox->time, &g_scenes.glassBox->fadeAlpha},
      {"tunnel", &g_scenes.tunnel->time, &g_scenes.tunnel->fadeAlpha},
      {"logo", &g_scenes.logo->time, &g_scenes.logo->fadeAlpha},
      {"torus rings", &g_scenes.torusRings->time, &g_scenes.torusRings->fadeAlpha},
      {"morph screens", &g_scenes.morphScreens->time, &g_scenes.morphScreens->fadeAlpha},
      {"round box", &g_scenes.roundBox->time, &g_scenes.roundBox->fadeAlpha},
      {"bend torus", &g_scenes.bendTorus->time, &g_scenes.bendTorus->fadeAlpha},
      {"morph sphere", &g_scenes.morphSphere->time, &g_scenes.morphSphere->fadeAlpha},
      {"double torus", &g_scenes.doubleTorus->time, &g_scenes.doubleTorus->fadeAlpha},
      {"bend box", &g_scenes.bendBox->time, &g_scenes.bendBox->fadeAlpha},
      {"star intro", &g_scenes.starIntro->time, &g_scenes.starIntro->fadeAlpha},
      {"star finale", &g_scenes.starFinale->time, &g_scenes.starFinale->fadeAlpha}};
  const struct {
    int state;
    const char* scene;  // "" for none
  } table[] = {{18, "star intro"},   {5, "tunnel"},        {6, "logo"},
               {3, "column hall"},   {4, "glass box"},     {7, "torus rings"},
               {8, "morph screens"}, {9, "round box"},     {10, "bend torus"},
               {12, "morph sphere"}, {13, "morph sphere"}, {14, "morph sphere"},
               {15, "double torus"}, {17, "bend box"},     {19, "star finale"},
               {0, ""},              {1, ""},              {2, ""},
               {11, ""},             {16, ""},             {20, ""}};
  g_musicPlayer.position = 0;  // below every threshold: no switch
  for (const auto& row : table) {
    SCOPED_TRACE(row.state);
    // Marks every scene with values that a run cannot leave behind: the times passed here are not
    // negative, and a render lowers the fade from 255. A changed field therefore tells which scene
    // ran.
    for (const Slot& slot : slots) {
      *slot.time = -1.0f;
      *slot.fade = 255;
    }
    g_demoState = row.state;
    g_fakeCounter += 40;
    UpdateCurrentScene();
    RenderCurrentScene();
    // Had the update switched state, the names collected below would belong to another row, so the
    // test stops here.
    ASSERT_EQ(g_demoState, row.state);
    std::string updated, rendered;
    for (const Slot& slot : slots) {
      // Names are appended, so two scenes running in one frame would give a longer string and fail
      // the comparison.
      if (*slot.time != -1.0f) updated += slot.name;
      if (*slot.fade != 255) rendered += slot.name;
    }
    EXPECT_EQ(updated, row.scene);
    EXPECT_EQ(rendered, row.scene);
  }
}

// Position 60 is past the thresholds of states 5, 6 and 3, so starting from 18 it takes three
// updates to catch up. Each is told apart by the fog start its Enter sets.
TEST_F(ScheduleTest, CatchingUpRunsTheResetAndEachEnterInTurn) {
  StartShow();
  g_musicPlayer.position = 60;
  StartRecording();
  const char* fogStarts[] = {"120", "90", "90"};  // tunnel, logo, column hall
  for (const char* fog : fogStarts) {
    SCOPED_TRACE(fog);
    UpdateCurrentScene();
    const std::vector<std::string> log = TakeLog();
    const std::vector<size_t> resets = FindResets(log);
    // Exactly one reset per update, and at index 0: the render states are reset before the new
    // scene's Enter, so Enter's own settings survive.
    ASSERT_EQ(resets, std::vector<size_t>{0});
    ASSERT_GT(log.size(), 24u);
    // With a start of 0, rfind can match only at the front, which makes this a prefix test. The
    // size check above keeps index 24 in range.
    EXPECT_EQ(log[24].rfind("SetLight(0", 0), 0u) << log[24];
    EXPECT_EQ(CountLines(log, std::string("SetRenderState(D3DRS_FOGSTART, ") + fog + ")"), 1u);
  }
  EXPECT_EQ(g_demoState, 3);
  // State 3 holds until position 101, so a fourth update at 60 neither switches nor resets.
  UpdateCurrentScene();
  EXPECT_TRUE(FindResets(TakeLog()).empty());
}

// Each switch into the three morph sphere states reruns the reset and the double torus scene's
// Enter; the morph sphere scene stays the one updated, and the fourth run makes the double torus
// scene current.
TEST_F(ScheduleTest, MorphSphereStatesRerunTheDoubleTorusEnter) {
  StartShow();
  g_demoState = 10;
  StartRecording();
  int enters = 0;
  // The states after each update are 12, 12, 13, 14, 14 and 15, so 300 and 320 are the two updates
  // without a switch.
  for (int position : {297, 300, 303, 311, 320, 330}) {
    SCOPED_TRACE(position);
    g_fakeCounter += 40;
    g_musicPlayer.position = position;
    UpdateCurrentScene();
    const std::vector<std::string> log = TakeLog();
    RenderCurrentScene();
    // Throws away the render's lines so that the next log holds only what its update did.
    TakeLog();
    const size_t fog140 = CountLines(log, "SetRenderState(D3DRS_FOGSTART, 140)");
    EXPECT_EQ(FindResets(log).size(), fog140);
    enters += static_cast<int>(fog140);
    // The timer starts at counter 1000 and runs at 1000 ticks a second, so a counter of 1040 is
    // 0.04 s.
    const float now = static_cast<float>(g_fakeCounter - 1000) / 1000.0f;
    const float updated = position < 330 ? g_scenes.morphSphere->time : g_scenes.doubleTorus->time;
    EXPECT_FLOAT_EQ(updated, now);
  }
  EXPECT_EQ(enters, 4);
  EXPECT_EQ(g_demoState, 15);
  // Its fade runs once, across the three states: five frames, 5 each; the next scene starts its
  // own.
  EXPECT_EQ(g_scenes.morphSphere->fadeAlpha, 255 - 5 * 5);
  EXPECT_EQ(g_scenes.doubleTorus->fadeAlpha, 250);
}

TEST_F(ScheduleTest, ResetRenderStatesSetsItsStepsInOrder) {
  StartShow();
  StartRecording();
  ResetRenderStates();
  EXPECT_EQ(TakeLog(), ResetLines());
}

// The scene gets the timer's time and the previous tick interval: 0 on the first update.
TEST_F(ScheduleTest, UpdatePassesTimeAndThePreviousInterval) {
  StartShow();
  struct Step {
    // Elapsed lags one step behind time: at counter 1100 the scene gets 0.04, the interval from
    // 1000 to 1040, and the 0.06 from 1040 to 1100 arrives at 1120.
    LONGLONG counter;
    float time, elapsed;
  } steps[] = {{1000, 0.0f, 0.0f}, {1040, 0.04f, 0.0f}, {1100, 0.1f, 0.04f}, {1120, 0.12f, 0.06f}};
  for (const Step& step : steps) {
    g_fakeCounter = step.counter;
    UpdateCurrentScene();
    EXPECT_FLOAT_EQ(g_scenes.starIntro->time, step.time);
    EXPECT_NEAR(g_scenes.starIntro->elapsed, step.elapsed, 1e-6);
  }
}

TEST_F(ScheduleTest, NothingRunsBeforeTheShowOrWithoutAScene) {
  StartShow();
  // With g_running at 0, even position 400 must not switch the state, and counter 2000 must not
  // reach the scene as a time of 1 s.
  g_running = 0;
  g_musicPlayer.position = 400;
  g_fakeCounter = 2000;
  UpdateCurrentScene();
  EXPECT_EQ(AdvanceSceneSchedule(), 0);
  EXPECT_EQ(g_demoState, kStateStarIntro);
  EXPECT_FLOAT_EQ(g_scenes.starIntro->time, 0.0f);
  StartRecording();
  RenderCurrentScene();
  EXPECT_TRUE(TakeLog().empty());

  // States 2 and 11 have no scene: no update, no tick.
  g_running = 1;
  // The position is still 400, so these states staying put also shows that no threshold leads out
  // of them.
  for (int state : {2, 11}) {
    g_demoState = state;
    UpdateCurrentScene();
    EXPECT_EQ(g_demoState, state);
    EXPECT_FLOAT_EQ(g_timer->GetElapsed(), 0.0f);
  }
}

TEST_F(ScheduleTest, FullScreenHidesTheCursorAfterEveryFrame) {
  StartShow();
  for (int fullscreen : {0, 1}) {
    SCOPED_TRACE(fullscreen);
    g_fullscreen = fullscreen;
    StartRecording();
    for (int frame = 0; frame < 3; ++frame) {
      RenderCurrentScene();
      const std::vector<std::string> log = TakeLog();
      ASSERT_FALSE(log.empty());
      const auto present = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Present(", 0) == 0;
      });
      ASSERT_NE(present, log.end());
      // Takes everything after Present, so the comparison also fails on an extra call or on
      // ShowCursor coming before it.
      const std::vector<std::string> after(present + 1, log.end());
      EXPECT_EQ(after, fullscreen ? std::vector<std::string>{"ShowCursor(0)"}
                                  : std::vector<std::string>{});
    }
  }
  g_fullscreen = 0;
}

}  // namespace
