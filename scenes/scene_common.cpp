/*
 * Holds the steps the scenes share: camera and overlay objects, drawing to a texture, light and
 * fog, and the start and end of a frame. A texture pass must be closed before BeginSceneFrame
 * opens the main one, since Direct3D scenes do not nest. Overlays come after the 3D drawing,
 * because they replace the matrices, and EndSceneFrame then presents the picture. What the create
 * functions make is given back by the matching release functions.
 */
#include "scene_common.h"

#include "d3dx8_math.h"
#include "d3dx8_texture.h"
#include "render_settings.h"

void SceneHead::CreateHead(IDirect3DDevice8* device) {
  camera = new CCamera(width, height);
  letterbox = new CLetterbox(device, width, height);
  fader = new CScreenFader(device, width, height);
}

void SceneHead::ReleaseHead() {
  ReleaseAndDelete(fader);
  ReleaseAndDelete(letterbox);
  delete camera;
  // Scenes test this pointer before they move the camera, so it must not be left dangling.
  camera = nullptr;
}

void SceneHead::BeginOverlay(IDirect3DDevice8* device, bool unbindTextures) const {
  D3DXMATRIX matrix;
  // One unit is one pixel with the origin in the middle: at a width of 640, x runs from -320 to
  // 320. The old matrices are not saved, so view and projection must be set again before the next
  // 3D drawing.
  D3DXMatrixOrthoLH(&matrix, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f);
  device->SetTransform(D3DTS_PROJECTION, &matrix);
  D3DXMatrixIdentity(&matrix);
  device->SetTransform(D3DTS_WORLD, &matrix);
  device->SetTransform(D3DTS_VIEW, &matrix);
  // Without the depth test the overlay cannot be hidden by the scene, and without lighting its
  // colours are used as given.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  if (unbindTextures) {
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
  }
}

// Restores depth testing and lighting only; the matrices and any unbound textures stay as the
// overlay left them.
void SceneHead::EndOverlay(IDirect3DDevice8* device) {
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void SceneHead::DrawFade(IDirect3DDevice8* device, std::int32_t step, D3DCOLOR colour,
                         std::int32_t floor) {
  // One step for each call, so the fade's speed follows the frame rate. From 4 with step 2 and
  // floor 0 it goes to 2, then 0, and stays there.
  if (fadeAlpha > floor) fadeAlpha -= step;
  // The colour's own alpha bits are dropped and fadeAlpha takes their place. For example,
  // 0xff7f7f7f passes 127 for each channel.
  if (fader)
    fader->Draw(device, fadeAlpha, static_cast<std::int32_t>(colour >> 16 & 0xff),
                static_cast<std::int32_t>(colour >> 8 & 0xff),
                static_cast<std::int32_t>(colour & 0xff));
}

void SceneHead::DrawLetterbox(IDirect3DDevice8* device) {
  if (letterbox) letterbox->Draw(device);
}

void SceneRenderTarget::CreateTarget(IDirect3DDevice8* device) {
  // A single level, in the default pool as Direct3D demands for render targets. Such resources
  // must be released before a device reset.
  D3DXCreateTexture(device, targetSize[0], targetSize[1], 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                    D3DPOOL_DEFAULT, &targetTexture);
  if (!targetTexture) return;
  // This takes a second reference, apart from the texture's, which is why ReleaseTarget releases
  // both.
  targetTexture->GetSurfaceLevel(0, &targetSurface);
  if (!targetSurface) return;
  // The helper is sized from the surface itself, since D3DX may adjust the size asked for.
  D3DSURFACE_DESC desc{};
  targetSurface->GetDesc(&desc);
  D3DXCreateRenderToSurface(device, desc.Width, desc.Height, desc.Format, TRUE, D3DFMT_D16,
                            &renderToSurface);
}

void SceneRenderTarget::ReleaseTarget() {
  ReleaseReference(renderToSurface);
  ReleaseReference(targetTexture);
  ReleaseReference(targetSurface);
}

void SceneRenderTarget::BeginTargetPass(IDirect3DDevice8* device, D3DCOLOR colour,
                                        D3DMATRIX* savedWorld) {
  // Must come before the clear, which acts on the current target. The null viewport means the
  // whole surface.
  if (renderToSurface) renderToSurface->BeginScene(targetSurface, nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  device->GetTransform(D3DTS_WORLD, savedWorld);
}

void SceneRenderTarget::EndTargetPass(IDirect3DDevice8* device, const D3DMATRIX& savedWorld) {
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  if (renderToSurface) renderToSurface->EndScene();
}

D3DLIGHT8 MakeSceneLight(float range) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  // After normalising, about (0, -0.707, 0.707): the light falls at 45 degrees, down and away from
  // a viewer looking along +z.
  const D3DXVECTOR3 down(0.0f, -1.0f, 1.0f);
  D3DXVECTOR3 direction;
  D3DXVec3Normalize(&direction, &down);
  light.Direction = direction;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light.Ambient = {1.0f, 1.0f, 1.0f, 0.0f};
  light.Range = range;
  return light;
}

// Always uses light 0, so each call replaces the light set before. The ambient level 0xcc is 204
// of 255, or 80%.
void ApplySceneLight(IDirect3DDevice8* device, const D3DLIGHT8& light) {
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0xffcccccc);
}

void SetupSceneLight(IDirect3DDevice8* device) { ApplySceneLight(device, MakeSceneLight(1000.0f)); }

void SetupSceneLightFar(IDirect3DDevice8* device) {
  ApplySceneLight(device, MakeSceneLight(5000.0f));
}

void SetupSceneFog(IDirect3DDevice8* device, float start) {
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xff000000);
  device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  // Render states take integers, so a float has to go in as its bit pattern; a plain cast would
  // store the wrong value. The start must stay below the fixed end of 500.
  device->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
  device->SetRenderState(D3DRS_FOGEND, FloatBits(500.0f));
  device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.0f));
}

void BeginSceneFrame(IDirect3DDevice8* device, D3DCOLOR colour) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  device->BeginScene();
}

void EndSceneFrame(IDirect3DDevice8* device) {
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

template <typename Box>
void BoxSceneObjects<Box>::CreateBoxObjects(IDirect3DDevice8* device) {
  torus = NewLoadedMesh<CMeshObject>(device, "TORUS01", "METAL01", "ENV03");
  torus->shadeMode = D3DSHADE_FLAT;
  torus->scrollSpeed = 0.05f;
  torus->scrollStage = 0;

  // The same mesh is loaded twice so that the solid and the wireframe box can differ in texture,
  // fill and blending.
  box = NewLoadedMesh<Box>(device, "ROUNDBOX", "ENV05", "ENV06");
  box->ownsTextures = false;
  // Kept because a scene may later put the render target in texture0, and the loaded texture could
  // then no longer be reached for release.
  boxOwnTexture0 = box->texture0;

  wireBox = NewLoadedMesh<Box>(device, "ROUNDBOX", "ENV05", "ENV05");
  sky = NewLoadedMesh<CMeshObject>(device, "SPHERE", "ENV03", "TEKNO01");
}

template <typename Box>
void BoxSceneObjects<Box>::ReleaseBoxObjects() {
  ReleaseAndDelete(sky);
  ReleaseAndDelete(torus);
  if (box) {
    // The box owns neither texture: give back the two it loaded, never the render target.
    ReleaseReference(boxOwnTexture0);
    if (box->texture1) box->texture1->Release();
    // Cleared before the box is deleted, so it holds no pointer to a texture that is already
    // released.
    box->texture0 = nullptr;
    box->texture1 = nullptr;
  }
  ReleaseAndDelete(box);
  ReleaseAndDelete(wireBox);
}

// The member templates are defined in this source file, so each box type needs its instantiation
// here; a new type without one would fail to link.
template struct BoxSceneObjects<CMeshObject>;
template struct BoxSceneObjects<CBlendMesh>;
