/*
 * Draws two nested square tunnels with sparks between them, and a torus seen only through three
 * overlay panels. Render first fills the target texture with the torus, then draws the outer
 * walls, the sparks and the additive inner walls, and last the overlay that shows the texture.
 * Update moves the sparks and the camera, and Enter sets light, fog and the start time from which
 * the panels' fade-outs are counted. The panels borrow the texture, which stays with the
 * render-target block.
 */
#include "tunnel_scene.h"

#include <cmath>
#include <initializer_list>

#include "win_api.h"

namespace {

// The top byte is left zero so that a panel's alpha can be OR-ed in.
constexpr D3DCOLOR kPanelGrey = 0x787878;

// Floor, ceiling and the two side walls of a square tunnel of half-width `half` along x.
void DrawWalls(IDirect3DDevice8* device, CGridPlane* grid, float half,
               const SceneMaterial& material) {
  struct Wall {
    float y, z, rx;
  };
  // For half = 25 the floor and ceiling lie at y = -25 and 25, and the side walls, turned a
  // quarter about x, at z = 25 and -25.
  const Wall walls[4] = {
      {-half, 0.0f, 0.0f}, {half, 0.0f, 0.0f}, {0.0f, half, kHalfPi}, {0.0f, -half, kHalfPi}};
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  for (int i = 0; i < 4; ++i) {
    grid->SetPlacement(0.0f, walls[i].y, walls[i].z, walls[i].rx, 0.0f, 0.0f, 1.0f);
    if (i == 0) ApplyMaterial(grid, material);  // the grid keeps it for the other three
    // Opposite walls have the same orientation, so one of the two is seen from behind and culling
    // would remove it.
    grid->cullMode = D3DCULL_NONE;
    grid->Draw();
    // Puts the matrix back after each wall, so that no placement carries over to the next wall or
    // to the caller.
    device->SetTransform(D3DTS_WORLD, &savedWorld);
  }
}

}  // namespace

CTunnelScene::CTunnelScene(std::int32_t width, std::int32_t height, std::int32_t renderTargetSize)
    : SceneHead(width, height), SceneRenderTarget(renderTargetSize) {}

void CTunnelScene::Create(IDirect3DDevice8* device) {
  CreateHead(device);
  CreateTarget(device);

  // The grid's 50 is twice the half-width 25 given in DrawOuterTunnel, and the inner grid's 30
  // twice the 15 in DrawInnerTunnel. Change them together or the walls no longer meet at the
  // corners.
  outerTunnel = new CGridPlane(device, 800.0f, 50.0f, 4, 4, 0xffffffff, "CONCRETE01");
  outerTunnel->scrollSpeed = 0.02f;
  outerTunnel->additive = false;

  innerTunnel = new CGridPlane(device, 800.0f, 30.0f, 4, 4, 0x33ffffff, "TEKNO01");
  innerTunnel->scrollSpeed = 0.007f;
  innerTunnel->additive = true;

  sparks = new CParticleSystem();
  sparks->LoadTexture(device, "PARTICLE01");
  sparks->maxParticles = 900;
  sparks->emitterPos = D3DXVECTOR3(-150.0f, 0.0f, 0.0f);
  sparks->emitCount = 2;
  sparks->emitInterval = 0.05f;
  sparks->lifetime = 4.0f;
  sparks->pointSize = 10.5f;
  sparks->colour = {0.7f, 0.2f, 0.2f, 0.3f};
  sparks->emitVelocity = D3DXVECTOR3(-1.0f, 0.0f, 0.0f);
  sparks->acceleration = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
  sparks->targetVelocity = D3DXVECTOR3(-145.0f, -2.0f, 0.0f);
  sparks->spread = 19.5f;
  sparks->CreateVertexBuffer(device);

  panelWidth = width / 3 - 20;
  panelHeight = height / 4;
  for (CScreenQuad** panel : {&panelMiddle, &panelRight, &panelLeft}) {
    *panel = new CScreenQuad(device, panelWidth, panelHeight, width, height, 0xff000000, nullptr,
                             0xff000000);
    (*panel)->textureBorrowed = true;
  }

  torus = new CShapeMesh(device);
  torus->CreateTorus(8.0f, 19.0f, 16, 16);
  torus->LoadTextures("ENV03", "ENV05");
  torus->additive = false;
  torus->shadeMode = D3DSHADE_FLAT;
  torus->scrollSpeed = 0.0f;
  torus->scrollStage = 0;
}

void CTunnelScene::Enter(IDirect3DDevice8* device) {
  SetupSceneLight(device);
  SetupSceneFog(device, 120.0f);
  startMs = static_cast<float>(static_cast<DWORD>(timeGetTime()));
}

void CTunnelScene::Update(IDirect3DDevice8* device, float time, float elapsed, std::int32_t) {
  StoreTimes(time, elapsed);
  if (sparks) sparks->Update(elapsed);
  const float c = std::cos(time * 0.4f);
  // The eye strays at most 12 in y and z, which keeps it inside the inner tunnel of half-width 15.
  camera->Apply(device, -395.0f, 12.0f * c, 12.0f * c, 500.0f, 0.0f, 0.0f, -10.0f * c, 1.0f, 0.0f,
                3000.0f);
}

void CTunnelScene::RenderTorusToTexture(IDirect3DDevice8* device) {
  D3DMATRIX savedWorld;
  BeginTargetPass(device, kSceneBlack, &savedWorld);
  if (torus) {
    ApplyMaterial(torus, kPlainWhite);
    // The torus sits 85 units ahead of the eye at x = -395, nearer than the fog start of 120.
    torus->SetPlacement(-310.0f, 0.0f, 0.0f, 0.5f * time, -0.6666667f * time, 0.0f, 1.0f);
    torus->Draw(310);
  }
  EndTargetPass(device, savedWorld);
}

void CTunnelScene::Render(IDirect3DDevice8* device) {
  RenderTorusToTexture(device);
  BeginSceneFrame(device, kSceneBlack);
  D3DMATRIX savedWorld;
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  DrawOuterTunnel(device);
  if (sparks) {
    ApplyMaterial(sparks, PlainMaterial(0.8f, 0.2f, 0.2f, 0.3f));
    sparks->Draw(device);
  }
  // Additive walls come last so that they brighten the concrete and the sparks already drawn.
  DrawInnerTunnel(device);
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  DrawOverlay(device);
  EndSceneFrame(device);
}

void CTunnelScene::DrawOuterTunnel(IDirect3DDevice8* device) {
  if (!outerTunnel) return;
  outerTunnel->additive = false;
  DrawWalls(device, outerTunnel, 25.0f,
            PlainMaterial(0.5f, 0.5f, 0.5f, 1));
}

void CTunnelScene::DrawInnerTunnel(IDirect3DDevice8* device) {
  if (!innerTunnel) return;
  DrawWalls(device, innerTunnel, 15.0f,
            PlainMaterial(1, 1, 1, 0.4f));
}

// The fade, then the three panels bobbing above the bottom bar, which covers them where they dip.
void CTunnelScene::DrawOverlay(IDirect3DDevice8* device) {
  BeginOverlay(device, false);
  // Drawn before the panels, so the black does not darken them; they fade by their own alphas.
  DrawFade(device, 5, kSceneBlack);

  // At 640 x 480 a panel is 193 x 120 and x0 is 224. The neighbours start at 427 and 21, leaving
  // gaps of 10 between panels and about 20 at the edges.
  const std::int32_t x0 = width / 2 - panelWidth / 2;
  // At height 480 this is 320 and amp is 60, so the middle panel's top moves between 260 and 380.
  // At 380 its lower edge reaches 500, beyond the bar line at 440.
  const std::int32_t y0 = height - height / 12 - panelHeight;
  const float amp = static_cast<float>(height / 8);
  const float a = 0.8f * time;
  if (panelMiddle) {
    panelMiddle->texture = targetTexture;
    panelMiddle->SetPosition(device, x0, static_cast<std::int32_t>(std::cos(a) * amp + y0));
    // The cast comes before the shift, so an alpha of 180 moves into the top byte as unsigned:
    // 0xb4787878.
    panelMiddle->Draw(device, static_cast<D3DCOLOR>(alphaMiddle) << 24 | kPanelGrey);
  }
  if (panelRight) {
    panelRight->texture = targetTexture;
    panelRight->SetPosition(device, x0 + panelWidth + 10,
                            static_cast<std::int32_t>(std::sin(a) * amp + y0));
    panelRight->Draw(device, static_cast<D3DCOLOR>(alphaRight) << 24 | kPanelGrey);
  }
  if (panelLeft) {
    panelLeft->texture = targetTexture;
    panelLeft->SetPosition(device, x0 - panelWidth - 10,
                           static_cast<std::int32_t>(std::sin(-a) * amp + (y0 - 10)));
    panelLeft->Draw(device, static_cast<D3DCOLOR>(alphaLeft) << 24 | kPanelGrey);
  }

  const float sinceEnter = static_cast<float>(static_cast<DWORD>(timeGetTime())) - startMs;
  // The panels go left, middle, right, half a second apart. Steps of 3 from 180 reach exactly 0
  // after 60 frames, so an alpha never turns negative; a new start value should stay a multiple of
  // 3.
  if (sinceEnter > 2000.0f && alphaLeft > 0) alphaLeft -= 3;
  if (sinceEnter > 2500.0f && alphaMiddle > 0) alphaMiddle -= 3;
  if (sinceEnter > 3000.0f && alphaRight > 0) alphaRight -= 3;

  DrawLetterbox(device);
  EndOverlay(device);
}

void CTunnelScene::Release() {
  ReleaseHead();
  ReleaseTarget();
  ReleaseAndDelete(outerTunnel);
  ReleaseAndDelete(innerTunnel);
  ReleaseAndDelete(sparks);
  // The panels have no Release step of their own here; deleting a null pointer is harmless.
  for (CScreenQuad** panel : {&panelMiddle, &panelRight, &panelLeft}) {
    delete *panel;
    *panel = nullptr;
  }
  ReleaseAndDelete(torus);
}
