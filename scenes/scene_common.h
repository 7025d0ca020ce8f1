// What every scene shares: the record head, the render-target block of the five render-target
// scenes, the light and fog set-ups, the frame shape, the 2-D overlay pass, plain materials and
// the creation and release helpers; and the objects common to the rounded-box and bending-box
// scenes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "blend_mesh.h"
#include "camera.h"
#include "d3d8_api.h"
#include "d3dx8_rendertosurface.h"
#include "letterbox.h"
#include "mesh_object.h"
#include "release_reference.h"
#include "screen_fader.h"

inline constexpr D3DCOLOR kSceneBlack = 0xff000000;
inline constexpr D3DCOLOR kSceneDarkGrey = 0xff333333;
inline constexpr D3DCOLOR kSceneWhite = 0xffffffff;

// Angles in radians, as the scenes' single-precision constants.
inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kQuarterPi = 0.785398185f;

// First in every scene record.
struct SceneHead {
  SceneHead(std::int32_t width, std::int32_t height) : width(width), height(height) {}
  SceneHead(const SceneHead&) = delete;
  SceneHead& operator=(const SceneHead&) = delete;

  // Camera, letterbox and fader: the common beginning of Create.
  void CreateHead(IDirect3DDevice8* device);
  // Fader, letterbox and camera: the common beginning of Release.
  void ReleaseHead();
  void StoreTimes(float newTime, float newElapsed) {
    time = newTime;
    elapsed = newElapsed;
  }

  // The common 2-D pass: the frame of BeginOverlay with both textures unbound, the fade by
  // `step` down to 5 in `colour` (the fader's alpha is fadeAlpha), the letterbox, then
  // `overBars` (sprites that lie over the bars), and depth test and lighting back on.
  template <typename OverBars>
  void DrawSceneOverlay(IDirect3DDevice8* device, std::int32_t step, D3DCOLOR colour,
                        OverBars&& overBars) {
    BeginOverlay(device, true);
    DrawFade(device, step, colour);
    DrawLetterbox(device);
    overBars();
    EndOverlay(device);
  }
  void DrawSceneOverlay(IDirect3DDevice8* device, std::int32_t step = 5,
                        D3DCOLOR colour = kSceneBlack) {
    DrawSceneOverlay(device, step, colour, [] {});
  }

  // The steps of the pass, for the scenes that lay their own content under the letterbox.
  // First: the screen projection, world and view identity, depth test and lighting off, and
  // with unbindTextures both textures unbound.
  void BeginOverlay(IDirect3DDevice8* device, bool unbindTextures) const;
  // fadeAlpha falls by `step` while it is above `floor`; then the fader covers the screen in
  // `colour` at that alpha.
  void DrawFade(IDirect3DDevice8* device, std::int32_t step, D3DCOLOR colour,
                std::int32_t floor = 5);
  void DrawLetterbox(IDirect3DDevice8* device);
  // Last: depth test and lighting on.
  static void EndOverlay(IDirect3DDevice8* device);

  std::int32_t width;
  std::int32_t height;
  CCamera* camera = nullptr;
  float elapsed = 0.0f;
  float time = 0.0f;
  CLetterbox* letterbox = nullptr;
  CScreenFader* fader = nullptr;
  std::int32_t fadeAlpha = 255;
};

// Right after the head in the render-target scenes.
struct SceneRenderTarget {
  explicit SceneRenderTarget(std::int32_t size) : targetSize{size, size} {}
  SceneRenderTarget(const SceneRenderTarget&) = delete;
  SceneRenderTarget& operator=(const SceneRenderTarget&) = delete;

  // The square target texture, its level-0 surface and a render-to-surface object of the size
  // and format the texture really received.
  void CreateTarget(IDirect3DDevice8* device);
  void ReleaseTarget();
  // The frame of the target pass around its one object: begin on the target surface, clear it to
  // `colour`, save the world matrix; then restore it and end.
  void BeginTargetPass(IDirect3DDevice8* device, D3DCOLOR colour, D3DMATRIX* savedWorld);
  void EndTargetPass(IDirect3DDevice8* device, const D3DMATRIX& savedWorld);

  ID3DXRenderToSurface* renderToSurface = nullptr;
  IDirect3DTexture8* targetTexture = nullptr;
  IDirect3DSurface8* targetSurface = nullptr;
  std::int32_t targetSize[2];
};

// The shared white directional light record with the given range.
D3DLIGHT8 MakeSceneLight(float range);
// SetLight(0), LightEnable(0), lighting on, ambient 0xffcccccc.
void ApplySceneLight(IDirect3DDevice8* device, const D3DLIGHT8& light);
void SetupSceneLight(IDirect3DDevice8* device);
void SetupSceneLightFar(IDirect3DDevice8* device);
// Linear black vertex fog from `start` to 500.
void SetupSceneFog(IDirect3DDevice8* device, float start);

// Clear target and depth to `colour`, then BeginScene.
void BeginSceneFrame(IDirect3DDevice8* device, D3DCOLOR colour);
// EndScene, then present the whole back buffer.
void EndSceneFrame(IDirect3DDevice8* device);

// A material as the 17 floats of D3DMATERIAL8 order: diffuse, ambient, specular, emissive (r, g,
// b, a each), power.
struct SceneMaterial {
  float v[17];
};

// Colour (r, g, b) with alpha a on diffuse and ambient, no specular or emissive, power 1.
constexpr SceneMaterial PlainMaterial(float r, float g, float b, float a) {
  return {{r, g, b, a, r, g, b, a, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f}};
}

inline constexpr SceneMaterial kPlainWhite = PlainMaterial(1, 1, 1, 1);

template <typename Object>
void ApplyMaterial(Object* object, const SceneMaterial& m) {
  object->SetMaterial(m.v[0], m.v[1], m.v[2], m.v[3], m.v[4], m.v[5], m.v[6], m.v[7], m.v[8],
                      m.v[9], m.v[10], m.v[11], m.v[12], m.v[13], m.v[14], m.v[15], m.v[16]);
}

// Releases an object the scene created, deletes it and clears the pointer; NULL is skipped.
template <typename Object>
void ReleaseAndDelete(Object*& object) {
  if (!object) return;
  object->Release();
  delete object;
  object = nullptr;
}

// A mesh object or a bending mesh (weight profile 0) from an X resource, with its two textures.
template <typename Mesh>
Mesh* NewLoadedMesh(IDirect3DDevice8* device, const char* mesh, const char* texture0,
                    const char* texture1) {
  auto* object = new Mesh(device);
  if constexpr (std::is_same_v<Mesh, CBlendMesh>)
    object->Load(mesh, 0);
  else
    object->Load(mesh, 0, true);
  object->LoadTextures(texture0, texture1);
  return object;
}

// The objects of the rounded-box and bending-box scenes, right after their render-target block:
// the scrolling torus of the target pass, the box that shows the target and its wireframe copy
// (mesh objects or bending meshes), and the sky sphere.
template <typename Box>
struct BoxSceneObjects {
  BoxSceneObjects() = default;
  BoxSceneObjects(const BoxSceneObjects&) = delete;
  BoxSceneObjects& operator=(const BoxSceneObjects&) = delete;

  // Torus, box (which borrows the render target and so owns no texture), wireframe box, sky.
  void CreateBoxObjects(IDirect3DDevice8* device);
  // Sky, torus, box (with the two textures it loaded), wireframe box.
  void ReleaseBoxObjects();

  CMeshObject* torus = nullptr;
  Box* box = nullptr;
  Box* wireBox = nullptr;
  CMeshObject* sky = nullptr;
  // The box's own first texture, which the render target replaces at every draw.
  IDirect3DTexture8* boxOwnTexture0 = nullptr;
};

extern template struct BoxSceneObjects<CMeshObject>;
extern template struct BoxSceneObjects<CBlendMesh>;
