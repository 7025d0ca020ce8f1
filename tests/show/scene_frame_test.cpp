/*
 * Draws the demo's scenes on a test device and checks them in two ways: by the pictures they
 * present and by the Direct3D calls they log. Each test first calls CreateScenes, then drives
 * scenes through Update and Render, the overlay alone, or Enter. The fade level lives in the scene
 * object and moves on with each overlay drawn, so the expected values depend on how many frames a
 * test has already drawn. Calls are logged only while recording is on, and the log is emptied by
 * taking it, which sets where a check begins.
 */
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scene_common.h"
#include "show_fixture.h"

namespace {

class SceneFrameTest : public ShowTest {
 protected:
  // Runs the given number of frames and returns the last one presented. The hook overwrites the
  // same picture at each present, so earlier frames are lost; with zero frames the picture stays
  // empty.
  template <typename Scene>
  Picture RenderFrames(Scene* scene, int frames) {
    Picture last;
    D3D8SetPresentHook(
        device, [](void* context) { *static_cast<Picture*>(context) = ReadBack(g_device); }, &last);
    for (int i = 0; i < frames; ++i) {
      // The arguments are the same on each frame, yet the fade still advances: it counts frames
      // drawn and does not depend on these values.
      scene->Update(device, 0.0f, 0.0f, 1);
      scene->Render(device);
    }
    // The hook holds the address of a local variable, so it must be removed before the function
    // returns.
    D3D8SetPresentHook(device, nullptr, nullptr);
    return last;
  }
};

// The main pass clears to the scene's colour and the fade runs from its first to its resting
// alpha; the letterbox bars stay black over whatever the scene draws; render-target scenes clear
// their target to the pass's colour.
TEST_F(SceneFrameTest, ScenesClearFadeAndLetterbox) {
  CreateScenes();
  struct Case {
    const char* name;
    // The scenes are of different classes; wrapping each in a function of one type lets a single
    // table hold them all.
    std::function<Picture(int)> render;
    // A pointer and not a copy, because the value is read again after each rendering.
    const std::int32_t* fadeAlpha;
    uint32_t clear;
    int firstAlpha, restingAlpha, framesToRest;
    IDirect3DTexture8* target;
    // Without alpha, since it is compared with a picture's Rgb; the clear colour above has alpha,
    // since it is compared with the logged call.
    uint32_t targetClear;
  };
  // The generic lambda keeps each scene's own type, which RenderFrames needs to call its Update
  // and Render.
  auto run = [this](auto* scene) {
    return [this, scene](int n) { return RenderFrames(scene, n); };
  };
// Expands to two initialisers, the render function and the address of the fade level, so a row
// cannot pair one scene's drawing with another's fade.
#define LR_SCENE(member) run(g_scenes.member), &g_scenes.member->fadeAlpha
  // The fade starts at 255 and the first frame already takes one step. With steps of 5, 255 - 5 *
  // 50 = 5 after 50 frames; the round box steps by 2, so 253 comes first and 255 - 2 * 125 = 5
  // after 125. The star finale goes on to 0, which takes 51 frames.
  const Case cases[] = {
      {"column hall", LR_SCENE(columnHall), 0xff333333, 250, 5, 50, nullptr, 0},
      {"glass box", LR_SCENE(glassBox), 0xff333333, 250, 5, 50, nullptr, 0},
      {"tunnel", LR_SCENE(tunnel), 0xff000000, 250, 5, 50, g_scenes.tunnel->targetTexture,
       0x000000},
      {"logo", LR_SCENE(logo), 0xff333333, 250, 5, 50, nullptr, 0},
      {"torus rings", LR_SCENE(torusRings), 0xff000000, 250, 5, 50, nullptr, 0},
      {"morph screens", LR_SCENE(morphScreens), 0xff000000, 250, 5, 50,
       g_scenes.morphScreens->targetTexture, 0x333333},
      {"round box", LR_SCENE(roundBox), 0xff000000, 253, 5, 125, g_scenes.roundBox->targetTexture,
       0x7f7f7f},
      {"bend torus", LR_SCENE(bendTorus), 0xff000000, 250, 5, 50, nullptr, 0},
      {"morph sphere", LR_SCENE(morphSphere), 0xff000000, 250, 5, 50, nullptr, 0},
      {"double torus", LR_SCENE(doubleTorus), 0xff000000, 250, 5, 50, nullptr, 0},
      {"bend box", LR_SCENE(bendBox), 0xff000000, 250, 5, 50, g_scenes.bendBox->targetTexture,
       0x4c4c4c},
      {"star intro", LR_SCENE(starIntro), 0xff000000, 250, 5, 50, nullptr, 0},
      {"star finale", LR_SCENE(starFinale), 0xffffffff, 250, 0, 51,
       g_scenes.starFinale->targetTexture, 0x333333},
  };
#undef LR_SCENE
  char mainClear[64];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRecording();
    // Discards whatever was logged before, so the log below covers one frame.
    TakeLog();
    c.render(1);
    const std::vector<std::string> log = TakeLog();
    std::snprintf(mainClear, sizeof mainClear, "Clear(0, NULL, 0x3, 0x%08x, 1, 0)", c.clear);
    const auto present = std::find(log.begin(), log.end(), "Present(NULL, NULL, NULL, NULL)");
    const auto clear = std::find(log.begin(), log.end(), std::string(mainClear));
    EXPECT_NE(clear, log.end()) << mainClear;
    // A clear that was not found is log.end(), which also fails this comparison.
    EXPECT_LT(clear, present);
    EXPECT_EQ(*c.fadeAlpha, c.firstAlpha);

    // One frame has been drawn already, so this ends six frames past the resting point. It shows
    // that the fade stops there: after 56 steps of 5 an unlimited fade would be at -25.
    const Picture rested = c.render(c.framesToRest + 5);
    EXPECT_EQ(*c.fadeAlpha, c.restingAlpha);
    // Rows 0 and 479 are the outer edges of the screen; rows 43 and 440 show that each bar reaches
    // at least that far inwards.
    for (int y : {0, 43, 440, 479}) EXPECT_TRUE(rested.RowIs(y, 0x000000)) << "row " << y;
    if (c.target) {
      Picture target;
      ASSERT_TRUE(
          D3D8ReadRenderTarget(device, c.target, &target.argb, &target.width, &target.height));
      EXPECT_EQ(target.width, 256u);
      // Opposite corners of the target, where the expected picture shows nothing but the clear
      // colour.
      EXPECT_EQ(target.Rgb(0, 0), c.targetClear);
      EXPECT_EQ(target.Rgb(255, 255), c.targetClear);
    }
  }
}

// The frame's skeleton: the target pass first where there is one, then the clear, the scene,
// the saved world (not in the star scenes), the overlay and the present.
TEST_F(SceneFrameTest, RenderFrameShape) {
  CreateScenes();
  // Logs a single Render without an Update and reduces it to the calls that mark the structure of
  // a frame. The predicate returns true for lines to drop, and rfind with position 0 tests for a
  // prefix.
  auto skeleton = [this](auto* scene) {
    StartRecording();
    scene->Render(device);
    std::vector<std::string> log = TakeLog();
    std::erase_if(log, [](const std::string& line) {
      for (const char* keep :
           {"Clear(", "BeginScene(", "EndScene(", "Present(", "GetTransform(", "SetRenderTarget("})
        if (line.rfind(keep, 0) == 0) return false;
      return true;
    });
    return log;
  };
  // The render-to-surface object sets the target and wraps the pass in a scene of its own.
  std::vector<std::string> roundBox = skeleton(g_scenes.roundBox);
  // Fatal, because entries 0 and 5 are accessed next.
  ASSERT_EQ(roundBox.size(), 11u);
  for (size_t i : {0u, 5u}) {
    EXPECT_EQ(roundBox[i].rfind("SetRenderTarget(surf#", 0), 0u) << roundBox[i];
    // The logged surface name carries a number that is not part of what is checked, so the line is
    // cut to a fixed word once its prefix has been verified.
    roundBox[i] = "SetRenderTarget";
  }
  EXPECT_EQ(roundBox,
            (std::vector<std::string>{
                "SetRenderTarget", "BeginScene()", "Clear(0, NULL, 0x3, 0xff7f7f7f, 1, 0)",
                "GetTransform(D3DTS_WORLD)", "EndScene()", "SetRenderTarget",
                "Clear(0, NULL, 0x3, 0xff000000, 1, 0)", "BeginScene()",
                "GetTransform(D3DTS_WORLD)", "EndScene()", "Present(NULL, NULL, NULL, NULL)"}));
  EXPECT_EQ(skeleton(g_scenes.starIntro),
            (std::vector<std::string>{"Clear(0, NULL, 0x3, 0xff000000, 1, 0)", "BeginScene()",
                                      "EndScene()", "Present(NULL, NULL, NULL, NULL)"}));
  // The world matrix is read twice within the logo's one pass, whereas the round box reads it once
  // in each of its two.
  EXPECT_EQ(skeleton(g_scenes.logo),
            (std::vector<std::string>{"Clear(0, NULL, 0x3, 0xff333333, 1, 0)", "BeginScene()",
                                      "GetTransform(D3DTS_WORLD)", "GetTransform(D3DTS_WORLD)",
                                      "EndScene()", "Present(NULL, NULL, NULL, NULL)"}));
}

TEST_F(SceneFrameTest, OverlayPassCallsInOrder) {
  CreateScenes();
  CGlassBoxScene* scene = g_scenes.glassBox;
  StartRecording();
  // Called on its own, without Render, so the log holds no calls of the scene's geometry.
  scene->DrawSceneOverlay(device);
  std::vector<std::string> log = TakeLog();
  // Keep the state and draw calls; the quads' vertex rewrites are the quad's own business.
  std::erase_if(log, [](const std::string& line) {
    return line.rfind("Set", 0) != 0 && line.rfind("Draw", 0) != 0;
  });
  // Transform lines are matched by prefix because the rest of the line depends on the matrix. The
  // comma after the state makes the name match in full.
  auto transform = [](const char* state) {
    return [state](const std::string& line) {
      return line.rfind(std::string("SetTransform(") + state + ",", 0) == 0;
    };
  };
  // Guards the fixed positions used below, seven at the front and two at the back.
  ASSERT_GE(log.size(), 10u);
  EXPECT_TRUE(transform("D3DTS_PROJECTION")(log[0])) << log[0];
  EXPECT_TRUE(transform("D3DTS_WORLD")(log[1])) << log[1];
  EXPECT_TRUE(transform("D3DTS_VIEW")(log[2])) << log[2];
  const std::vector<std::string> head(log.begin() + 3, log.begin() + 7);
  EXPECT_EQ(head, (std::vector<std::string>{"SetRenderState(D3DRS_ZENABLE, 0)",
                                            "SetRenderState(D3DRS_LIGHTING, 0)",
                                            "SetTexture(0, NULL)", "SetTexture(1, NULL)"}));
  const std::vector<std::string> tail(log.end() - 2, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"SetRenderState(D3DRS_ZENABLE, 1)",
                                            "SetRenderState(D3DRS_LIGHTING, 1)"}));
  // The fader, then the two bars.
  EXPECT_EQ(CountLines(log, "DrawPrimitive(5, 0, 2)"), 3u);
  D3DXMATRIX matrix, ortho;
  // Read after the overlay has finished: its projection, in units of one pixel at 640 x 480, stays
  // on the device, so later drawing in perspective has to set its own. The comparison is bit for
  // bit, with no tolerance.
  device->GetTransform(D3DTS_PROJECTION, &matrix);
  D3DXMatrixOrthoLH(&ortho, 640.0f, 480.0f, 0.0f, 1.0f);
  EXPECT_EQ(0, std::memcmp(&matrix, &ortho, sizeof matrix));
}

TEST_F(SceneFrameTest, FadeStepsOncePerFrameAndKeepsItsVeil) {
  CreateScenes();
  std::vector<int> alphas;
  // The level is noted after drawing, so frame 0 gives 250. It reaches 5 at frame 49, since 250 -
  // 5 * 49 = 5, and the remaining five frames check that it stays there.
  for (int frame = 0; frame < 55; ++frame) {
    g_scenes.logo->DrawSceneOverlay(device);
    alphas.push_back(g_scenes.logo->fadeAlpha);
  }
  for (int frame = 0; frame < 55; ++frame)
    EXPECT_EQ(alphas[frame], std::max(250 - 5 * frame, 5)) << frame;
  EXPECT_EQ(g_scenes.glassBox->fadeAlpha, 255) << "each scene keeps its own fade";
}

// The star scenes restart their fade when they become current; the others never do.
TEST_F(SceneFrameTest, EnterSetsLightFogAndOnlyTheStarScenesRestartTheirFade) {
  CreateScenes();
  // The levels are set to the resting values first, so that a restart to 255 can be told from a
  // fade that was left alone.
  g_scenes.starIntro->fadeAlpha = 5;
  g_scenes.starFinale->fadeAlpha = 0;
  g_scenes.logo->fadeAlpha = 5;
  g_scenes.starIntro->Enter(device);
  g_scenes.starFinale->Enter(device);
  g_scenes.logo->Enter(device);
  EXPECT_EQ(g_scenes.starIntro->fadeAlpha, 255);
  EXPECT_EQ(g_scenes.starFinale->fadeAlpha, 255);
  EXPECT_EQ(g_scenes.logo->fadeAlpha, 5);

  struct Case {
    const char* name;
    // Hides the scene's class, as the table holds scenes of different types.
    std::function<void()> enter;
    float range;
    D3DLIGHTTYPE type;
    D3DVECTOR position;
    int fog;  // start, 0 for switched off, -1 for not touched
  };
  const Case cases[] = {
      {"column hall",
       [&] { g_scenes.columnHall->Enter(device); },
       1000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       90},
      {"glass box",
       [&] { g_scenes.glassBox->Enter(device); },
       1000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       -1},
      {"tunnel",
       [&] { g_scenes.tunnel->Enter(device); },
       1000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       120},
      {"logo", [&] { g_scenes.logo->Enter(device); }, 1000, D3DLIGHT_DIRECTIONAL, {0, 0, 0}, 90},
      {"torus rings",
       [&] { g_scenes.torusRings->Enter(device); },
       1000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       0},
      {"morph screens",
       [&] { g_scenes.morphScreens->Enter(device); },
       1000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       300},
      {"round box",
       [&] { g_scenes.roundBox->Enter(device); },
       5000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       -1},
      {"bend torus",
       [&] { g_scenes.bendTorus->Enter(device); },
       5000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, -500},
       0},
      {"double torus",
       [&] { g_scenes.doubleTorus->Enter(device); },
       1000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       140},
      {"bend box",
       [&] { g_scenes.bendBox->Enter(device); },
       5000,
       D3DLIGHT_DIRECTIONAL,
       {0, 0, 0},
       0},
      {"star intro",
       [&] { g_scenes.starIntro->Enter(device); },
       1000,
       D3DLIGHT_DIRECTIONAL,
       {10, 10, -100},
       -1},
      {"star finale",
       [&] { g_scenes.starFinale->Enter(device); },
       1000,
       D3DLIGHT_POINT,
       {10, 100, -100},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetRenderState(D3DRS_FOGENABLE, 7);  // a marker the scenes that leave fog keep
    // Start and ambient are zeroed before each scene, so a value read back afterwards was written
    // by this Enter and is not left over from the previous row.
    device->SetRenderState(D3DRS_FOGSTART, 0);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    D3D8SetCallRecording(device, true);
    D3D8TakeCallLog(device);
    c.enter();
    const std::vector<std::string> log = D3D8TakeCallLog(device);
    D3D8SetCallRecording(device, false);
    // The fog sequence, in its order; a scene that switches fog off writes only the enable.
    std::vector<std::string> fogLines;
    // Picks the lines by the common start of the fog state names, so all fog writes are caught,
    // including ones that are not expected.
    for (const std::string& line : log)
      if (line.rfind("SetRenderState(D3DRS_FOG", 0) == 0) fogLines.push_back(line);
    // Stays empty for -1, so that a scene which should leave fog alone fails on a single fog
    // write.
    std::vector<std::string> expectedFog;
    if (c.fog > 0)
      expectedFog = {"SetRenderState(D3DRS_FOGENABLE, 1)",
                     "SetRenderState(D3DRS_FOGCOLOR, 0xff000000)",
                     "SetRenderState(D3DRS_FOGVERTEXMODE, 3)",
                     "SetRenderState(D3DRS_FOGSTART, " + std::to_string(c.fog) + ")",
                     "SetRenderState(D3DRS_FOGEND, 500)",
                     "SetRenderState(D3DRS_FOGDENSITY, 0)"};
    else if (c.fog == 0)
      expectedFog = {"SetRenderState(D3DRS_FOGENABLE, 0)"};
    EXPECT_EQ(fogLines, expectedFog);
    D3DLIGHT8 light{};
    ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(light.Type, c.type);
    EXPECT_FLOAT_EQ(light.Range, c.range);
    EXPECT_FLOAT_EQ(light.Position.x, c.position.x);
    EXPECT_FLOAT_EQ(light.Position.y, c.position.y);
    EXPECT_FLOAT_EQ(light.Position.z, c.position.z);
    // The direction (0, -1, 1) scaled to length 1, as 1 / sqrt(2) is about 0.7071: downwards and
    // forwards. It is expected for the point light as well as for the directional ones.
    EXPECT_FLOAT_EQ(light.Direction.y, -0.70710677f);
    EXPECT_FLOAT_EQ(light.Direction.z, 0.70710677f);
    EXPECT_FLOAT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(light.Diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(light.Ambient.g, 1.0f);
    EXPECT_FLOAT_EQ(light.Specular.b, 0.0f);
    BOOL enabled = FALSE;
    device->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
    DWORD value = 0;
    device->GetRenderState(D3DRS_AMBIENT, &value);
    EXPECT_EQ(value, 0xffccccccu);
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, 1u);
    device->GetRenderState(D3DRS_FOGENABLE, &value);
    // Fog on gives 1 and fog off gives 0, while the marker 7 survives where Enter does not touch
    // the state.
    EXPECT_EQ(value, c.fog > 0 ? 1u : (c.fog == 0 ? 0u : 7u));
    // The other fog states are written only when fog is switched on, so there is nothing to
    // compare in the remaining cases.
    if (c.fog > 0) {
      device->GetRenderState(D3DRS_FOGSTART, &value);
      // Render states are DWORDs, and the fog distances are passed as the bits of a float: a start
      // of 90 is stored as 0x42b40000, although the log prints it as 90.
      EXPECT_EQ(value, std::bit_cast<DWORD>(static_cast<float>(c.fog)));
      device->GetRenderState(D3DRS_FOGEND, &value);
      EXPECT_EQ(value, std::bit_cast<DWORD>(500.0f));
      device->GetRenderState(D3DRS_FOGCOLOR, &value);
      EXPECT_EQ(value, 0xff000000u);
      device->GetRenderState(D3DRS_FOGVERTEXMODE, &value);
      // D3DFOG_LINEAR is the 3 that appears in the logged line.
      EXPECT_EQ(value, static_cast<DWORD>(D3DFOG_LINEAR));
    }
  }
}

}  // namespace
