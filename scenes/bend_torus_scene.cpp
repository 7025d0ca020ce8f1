/*
 * Draws a bending torus with two additive rounded quads, one solid and one wireframe, that turn
 * along with it. Create builds the objects, Enter sets the light and switches fog off, and Update
 * bends the torus and moves the camera before Render draws. The torus and the quads' turn follow
 * the scene time, but the wireframe's pulse advances once per Render call.
 */
#include "bend_torus_scene.h"

#include <cmath>

namespace {

// A rounded quad added over the scene, turning and shaded smoothly, without texture scroll.
CMeshObject* NewQuad(IDirect3DDevice8* device, const char* texture1, INT fillMode) {
  auto* quad = NewLoadedMesh<CMeshObject>(device, "ROUNDQUAD", "ENV06", texture1);
  quad->additive = true;
  quad->shadeMode = D3DSHADE_GOURAUD;
  quad->fillMode = fillMode;
  quad->scrollSpeed = 0.0f;
  quad->scrollStage = 0;
  return quad;
}

}  // namespace

CBendTorusScene::CBendTorusScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CBendTorusScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);

  solidQuad = NewQuad(device, nullptr, D3DFILL_SOLID);
  // The quad materials are set once here, as Render leaves them alone; the torus gets its material
  // every frame.
  ApplyMaterial(solidQuad, PlainMaterial(0.8f, 0.8f, 0.8f, 0.4f));
  wireQuad = NewQuad(device, "ENV05", D3DFILL_WIREFRAME);
  ApplyMaterial(wireQuad, PlainMaterial(0.8f, 0.8f, 0.8f, 0.3f));

  // "METAL04" does not exist: the torus keeps its first texture only.
  torus = NewLoadedMesh<CBlendMesh>(device, "Torus01", "ENV03", "METAL04");
}

void CBendTorusScene::Enter(IDirect3DDevice8* device) {
  SetupLight(device);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void CBendTorusScene::SetupLight(IDirect3DDevice8* device) {
  D3DLIGHT8 light = MakeSceneLight(5000.0f);
  // On the same negative z side as the eye, which stays between z -450 and -350.
  light.Position = {0.0f, 0.0f, -500.0f};
  ApplySceneLight(device, light);
}

void CBendTorusScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  if (torus) torus->AnimateBend(time, 3.1f, 3.3f, 3.5f);
  // One swing takes 2 pi, about 6.3 time units. At c = 1 the eye is at y -120, z -350; at c = -1
  // it is at y -360, z -450.
  const float c = std::cos(time);
  if (camera)
    camera->Apply(device, 0.0f, 120.0f * c - 240.0f, 50.0f * c - 400.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                  1.0f, 0.0f, 3000.0f);
}

void CBendTorusScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);

  const float turn = -0.5f * time;
  // The bending mesh draws with its own blend matrices: the placement does not move it.
  if (torus) {
    torus->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, turn, 0.0f, 1.0f);
    ApplyMaterial(torus, kPlainWhite);
    torus->additive = false;
    torus->cullMode = D3DCULL_CCW;
    torus->shadeMode = D3DSHADE_GOURAUD;
    torus->Draw(310);
    // Puts the world matrix back before the quads are placed.
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
  // Each quad twice: the faces turned away from the eye first.
  if (solidQuad) {
    solidQuad->SetPlacement(0.0f, -30.0f, 0.0f, 0.0f, turn, 0.0f, 5.5f);
    solidQuad->fillMode = D3DFILL_SOLID;
    // Clockwise culling leaves the back faces, and the second draw with the opposite culling adds
    // the front ones.
    solidQuad->cullMode = D3DCULL_CW;
    solidQuad->Draw(320);
    solidQuad->cullMode = D3DCULL_CCW;
    solidQuad->Draw(320);
  }

  // From 5.5 to 10 takes about 45 frames, so the pulse speeds up with the frame rate.
  if (pulseScale < 10.0f)
    pulseScale += 0.1f;
  else
    pulseScale = 5.5f;

  if (wireQuad) {
    wireQuad->fillMode = D3DFILL_WIREFRAME;
    wireQuad->SetPlacement(0.0f, -30.0f, 0.0f, 0.0f, turn, 0.0f, pulseScale);
    wireQuad->cullMode = D3DCULL_CW;
    wireQuad->Draw(300);
    wireQuad->cullMode = D3DCULL_CCW;
    wireQuad->Draw(300);
  }

  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

// Create overwrites these pointers without looking at them, so this must run before a second
// Create.
void CBendTorusScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(torus);
  ReleaseAndDelete(solidQuad);
  ReleaseAndDelete(wireQuad);
}
