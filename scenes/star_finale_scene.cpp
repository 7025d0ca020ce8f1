/*
 * Bends two star meshes in step, showing one directly and the other as a moving picture. Update
 * stores the time and sets the bends and the camera. Render then draws targetStar into the target
 * texture, draws star on a white back buffer and lays two copies of the texture over it. Create
 * has to run first, Enter sets the fade and the light before the first frame, and the scene owns
 * its objects until Release.
 */
#include "star_finale_scene.h"

#include <cmath>

namespace {

// Uses weight profile 2, where NewLoadedMesh would load a bending mesh with profile 0. The caller
// owns the result.
CBlendMesh* NewStar(IDirect3DDevice8* device, const char* texture0) {
  auto* star = new CBlendMesh(device);
  star->Load("Star", 2);
  star->LoadTextures(texture0, "ENV05");
  return star;
}

// Solid, opaque, counter-clockwise culling; the colours come from the sphere-mapped textures.
void DrawStar(CBlendMesh* star, float red, float green, float blue) {
  ApplyMaterial(star, PlainMaterial(red, green, blue, 1));
  star->additive = false;
  star->cullMode = D3DCULL_CCW;
  star->fillMode = D3DFILL_SOLID;
  star->Draw(300);
}

}  // namespace

CStarFinaleScene::CStarFinaleScene(std::int32_t width, std::int32_t height,
                                   std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CStarFinaleScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);

  star = NewStar(device, "ENV01");
  targetStar = NewStar(device, "ENV03");
  // Shows the render target, which the scene owns.
  targetQuad = new CScreenQuad(device, width / 3, height / 3, width, height, 0xff000000, nullptr,
                               0xffffffff);
  // The texture belongs to the render-target block and is let go in ReleaseTarget, so the quad is
  // marked as a mere borrower.
  targetQuad->textureBorrowed = true;
  text = new CFadeText(device, width, height, static_cast<float>(width / 2),
                       static_cast<float>(height / 2), 20.0f, "text5");
}

void CStarFinaleScene::Enter(IDirect3DDevice8* device) {
  fadeAlpha = 255;
  SetupLight(device);
}

// A white point light. The shared record's zero attenuation would divide by zero for a point
// light; constant attenuation 1 lights it evenly within its range.
void CStarFinaleScene::SetupLight(IDirect3DDevice8* device) {
  D3DLIGHT8 light = MakeSceneLight(1000.0f);
  light.Type = D3DLIGHT_POINT;
  light.Position = {10.0f, 100.0f, -100.0f};
  light.Attenuation0 = 1.0f;
  ApplySceneLight(device, light);
}

void CStarFinaleScene::Update(IDirect3DDevice8* device, float time, float elapsed,
                              std::int32_t) {
  StoreTimes(time, elapsed);
  // Both stars bend identically.
  if (star) star->AnimateBend(time, 3.1f, 3.3f, 3.5f);
  if (targetStar) targetStar->AnimateBend(time, 3.1f, 3.3f, 3.5f);
  // The eye slides along x between -150 and 150, one full swing per 4 pi of time, while it keeps
  // looking at the origin.
  if (camera)
    camera->Apply(device, std::cos(0.5f * time) * -150.0f, 120.0f, -160.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                  1.0f, 0.0f, 3000.0f);
}

void CStarFinaleScene::RenderStarToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, kSceneDarkGrey, &savedWorld);
  if (targetStar) DrawStar(targetStar, 1.0f, 0.0f, 0.0f);
  EndTargetPass(device, savedWorld);
}

void CStarFinaleScene::Render(IDirect3DDevice8* device) {
  // The target pass comes before BeginSceneFrame because Direct3D scenes cannot nest, and because
  // the overlay shows this frame's picture.
  RenderStarToTexture(device);
  BeginSceneFrame(device, 0xffffffff);
  if (star) DrawStar(star, 1.0f, 1.0f, 1.0f);
  DrawOverlay(device);
  EndSceneFrame(device);
}

// Two sliding copies of the target picture, the text sprite, then the fade from white down to 0.
void CStarFinaleScene::DrawOverlay(IDirect3DDevice8* device) {
  BeginOverlay(device, false);
  if (targetQuad) {
    targetQuad->texture = targetTexture;
    // The quad is as wide as this, so it stays on the screen: at width 640, third is 213, x runs
    // from 0 to 426 and the right edge reaches 639.
    const float third = static_cast<float>(width / 3);
    const float phase = 0.8333333f * time;
    const auto x1 = static_cast<std::int32_t>((std::cos(phase) + 1.0f) * third);
    targetQuad->SetPosition(device, x1, height / 12 + 10);
    targetQuad->Draw(device, 0xb40c0c0c);
    // Sine against cosine puts the lower copy a quarter cycle out of step with the upper one.
    const auto x2 = static_cast<std::int32_t>((std::sin(phase) + 1.0f) * third);
    targetQuad->SetPosition(device, x2, height - height / 12 - 10 - height / 3);
    targetQuad->Draw(device, 0xb40c0c0c);
  }
  if (text) {
    if (!text->started) text->Start();
    text->Draw(device, 0.0f, 0.0f, 3);
  }
  // The steps land exactly on the floor: 255 is 51 steps of 5, so the white is gone on the 51st
  // frame after Enter.
  DrawFade(device, 5, kSceneWhite, 0);  // down to 0, not 5
  DrawLetterbox(device);
  EndOverlay(device);
}

void CStarFinaleScene::Release() {
  ReleaseHead();
  ReleaseTarget();
  ReleaseAndDelete(star);
  ReleaseAndDelete(targetStar);
  delete targetQuad;
  targetQuad = nullptr;
  ReleaseAndDelete(text);
}
