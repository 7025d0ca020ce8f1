/*
 * Draws a morphing sphere with two wireframe shells around it, before a scrolling wall and with a
 * particle swarm on top. Update stores the time, advances the particles and moves the camera;
 * Render morphs the sphere once and draws that shape three times. The order of drawing matters:
 * the opaque wall comes first so that the additive sphere can add to it, and the particles come
 * last because they use blend state the sphere leaves behind.
 */
#include "morph_sphere_scene.h"

#include <cmath>

CMorphSphereScene::CMorphSphereScene(std::int32_t width, std::int32_t height)
    : SceneHead(width, height) {}

void CMorphSphereScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);

  wall = new CGridPlane(device, 700.0f, 700.0f, 4, 4, 0xffffffff, "METAL02");
  wall->scrollSpeed = -0.04f;
  wall->additive = false;

  sphere = new CMorphMesh(device);
  sphere->Load("SPHERE", "SPHERE_GRP");
  sphere->LoadTextures("ENV03", "ENV01");
  sphere->scrollSpeed = 0.0f;
  sphere->additive = true;

  // A faint grey swarm born at the centre and pulled towards the viewer.
  particles = new CParticleSystem;
  particles->LoadTexture(device, "PARTICLE01");
  particles->maxParticles = 600;
  particles->emitCount = 2;
  particles->emitInterval = 0.0015f;
  particles->lifetime = 8.0f;
  particles->pointSize = 15.5f;
  particles->colour = {0.2f, 0.2f, 0.2f, 0.4f};
  particles->emitterPos = {0.0f, 0.0f, 0.0f};
  particles->emitVelocity = {0.0f, 1.0f, 0.0f};
  particles->acceleration = {1.0f, 1.0f, 0.0f};
  particles->targetVelocity = {0.0f, 0.0f, -40.0f};
  particles->spread = 60.5f;
  // Comes after the settings above, maxParticles among them, so that they are in place when the
  // buffer is made.
  particles->CreateVertexBuffer(device);
}

void CMorphSphereScene::Update(IDirect3DDevice8* device, float time, float elapsed,
                               std::int32_t) {
  // Stored for Render, which takes the turn and the morph from it. The eye itself starts at (0,
  // 10, -180) and its z then stays between -210 and -150.
  StoreTimes(time, elapsed);
  if (particles) particles->Update(elapsed);
  // The eye bobs on a small ellipse about (0, 0, -180).
  if (camera)
    camera->Apply(device, 0.0f, 10.0f * std::cos(1.5f * time), 30.0f * std::sin(1.5f * time) - 180.0f,
                  0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 3000.0f);
}

void CMorphSphereScene::Render(IDirect3DDevice8* device) {
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);

  // The wall is not additive, so drawn later it could not serve as the background the sphere's
  // light is added to.
  if (wall) {
    wall->SetPlacement(0.0f, -70.0f, 160.0f, -kHalfPi, 0.0f, 0.0f, 1.0f);
    ApplyMaterial(wall, kPlainWhite);
    wall->cullMode = D3DCULL_CCW;
    wall->Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }

  if (sphere) {
    // Shared by the body and both shells; separate angles would let the wireframes slide over the
    // surface.
    const float turn = 0.5f * time;
    // Solid every frame: the shells of the previous frame left it in wireframe.
    sphere->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, turn, 0.0f, 1.2f);
    ApplyMaterial(sphere, kPlainWhite);
    // Has to come before the first draw. The shells do not call it again and reuse the shape it
    // leaves.
    sphere->Morph(std::cos(0.9f * time));
    sphere->shadeMode = D3DSHADE_GOURAUD;
    sphere->additive = true;
    sphere->fillMode = D3DFILL_SOLID;
    sphere->cullMode = D3DCULL_CCW;
    sphere->Draw(300);
    device->SetTransform(D3DTS_WORLD, &savedWorld);

    // Two translucent wireframe shells of the same morphed shape.
    ApplyMaterial(sphere, PlainMaterial(0.5f, 0.5f, 0.5f, 0.3f));
    // Against the body's scale of 1.2, this shell is about 4% larger and the next about 17%. Both
    // keep the fainter material, the additive blending and the counter-clockwise culling set
    // above, so only their front faces show.
    sphere->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, turn, 0.0f, 1.25f);
    sphere->fillMode = D3DFILL_WIREFRAME;
    sphere->Draw(300);
    device->SetTransform(D3DTS_WORLD, &savedWorld);

    sphere->SetPlacement(0.0f, 0.0f, 0.0f, 0.0f, turn, 0.0f, 1.4f);
    sphere->fillMode = D3DFILL_WIREFRAME;
    sphere->Draw(300);
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }

  // Under the saved world transform; the source blend factor is the one the sphere left.
  if (particles) particles->Draw(device);

  DrawSceneOverlay(device);
  EndSceneFrame(device);
}

void CMorphSphereScene::Release() {
  ReleaseHead();
  ReleaseAndDelete(wall);
  // Deleted directly, unlike the wall and the particles. The pointer is cleared by hand because
  // Render tests it.
  delete sphere;
  sphere = nullptr;
  ReleaseAndDelete(particles);
}
