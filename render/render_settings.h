// The look shared by every drawable mesh: render settings, texture-stage presets, texture scroll,
// the placement rule and the resource-texture call.
#pragma once

#include <bit>

#include "d3d8_api.h"

// world = RotationX(rx) RotationY(ry) RotationZ(rz) Translation(x, y, z) Scaling(s), set at once.
void SetPlacementTransform(IDirect3DDevice8* device, float x, float y, float z, float rx, float ry,
                           float rz, float s);

// The 17 floats of a material in D3DMATERIAL8 order.
D3DMATERIAL8 MakeMaterial(float dr, float dg, float db, float da, float ar, float ag, float ab,
                          float aa, float sr, float sg, float sb, float sa, float er, float eg,
                          float eb, float ea, float power);

// Cull, shade and fill mode of a draw.
void ApplyRasterStates(IDirect3DDevice8* device, INT cullMode, INT shadeMode, INT fillMode);
// Additive: blending on with source alpha and destination one; otherwise blending off.
void ApplyBlendState(IDirect3DDevice8* device, bool additive);
// After a draw: counter-clockwise culling, Gouraud, solid, blending off.
void RestoreDrawStates(IDirect3DDevice8* device);

// Scrolling thresholds: the mesh object and the shape mesh scroll at any speed above
// kScrollSpeedAbove, the bending and morphing meshes at any speed from kScrollSpeedFrom on.
inline constexpr float kScrollSpeedAbove = 0.0f;
inline constexpr float kScrollSpeedFrom = 0.0001f;

// Render settings carried by every mesh class, with their defaults. The scenes write the fields
// directly between construction and drawing.
struct RenderSettings {
  INT cullMode = D3DCULL_CCW;
  INT shadeMode = D3DSHADE_GOURAUD;
  INT fillMode = D3DFILL_SOLID;
  bool additive = false;
  float scrollSpeed = 0.0f;
  float scrollOffset = 0.0f;
  INT scrollStage = 0;
  IDirect3DTexture8* texture0 = nullptr;
  IDirect3DTexture8* texture1 = nullptr;
  bool ownsTextures = true;
  IDirect3DDevice8* device = nullptr;

  explicit RenderSettings(IDirect3DDevice8* dev) : device(dev) {}

  // world = RotationX(rx) RotationY(ry) RotationZ(rz) Translation(x, y, z) Scaling(s), set at once.
  void SetPlacement(float x, float y, float z, float rx, float ry, float rz, float s) const {
    SetPlacementTransform(device, x, y, z, rx, ry, rz, s);
  }
  void ApplyRasterStates() const { ::ApplyRasterStates(device, cullMode, shadeMode, fillMode); }
  void ApplyBlendState() const { ::ApplyBlendState(device, additive); }
  void RestoreDefaults() const { ::RestoreDrawStates(device); }
  bool ScrollsAboveZero() const { return scrollSpeed > kScrollSpeedAbove; }
  bool ScrollsFromMinimum() const { return scrollSpeed >= kScrollSpeedFrom; }
  // The stage set-up of a draw: when scrolling, the offset advances once, then the preset, then
  // the scroll matrix (which replaces a sphere map on its stage).
  void ApplyPresetAndScroll(INT presetCode, bool scrolling);
  // After the geometry: stages 0 and 1 back to coordinate set 0, then the default raster and
  // blend states.
  void ResetStagesAndDefaults() const;
  // Releases both textures and clears the fields (callers check ownsTextures where it applies).
  void ReleaseTextures();
};

// The material a drawable object hands to the device at its draws.
struct MaterialSlot {
  // The 17 floats in D3DMATERIAL8 order.
  void SetMaterial(float dr, float dg, float db, float da, float ar, float ag, float ab, float aa,
                   float sr, float sg, float sb, float sa, float er, float eg, float eb, float ea,
                   float power) {
    material = MakeMaterial(dr, dg, db, da, ar, ag, ab, aa, sr, sg, sb, sa, er, eg, eb, ea, power);
  }

  D3DMATERIAL8 material{};
};

// Selects how textures 0 and 1 combine on stages 0 and 1 for a preset code.
void SetTextureStagePreset(IDirect3DDevice8* device, INT presetCode);
void StagePresetNone(IDirect3DDevice8* device);
void StagePresetTexture(IDirect3DDevice8* device);
void StagePresetTwoTextures(IDirect3DDevice8* device, D3DTEXTUREOP op);
void StagePresetSphereMap0(IDirect3DDevice8* device, D3DTEXTUREOP op);
void StagePresetSphereMap1(IDirect3DDevice8* device, D3DTEXTUREOP op);
void StagePresetSphereMapBoth(IDirect3DDevice8* device, D3DTEXTUREOP op);

// The identity with _31 = offset: shifts u by offset for two-component coordinates.
D3DMATRIX ScrollMatrix(float offset);
// Loads the u-shift matrix for offset into the stage's texture matrix and enables it.
void SetTextureScroll(IDirect3DDevice8* device, float offset, INT stage);
// Stages 0 and 1 back to untransformed coordinate set 0.
void ResetTextureStages(IDirect3DDevice8* device);

// A texture from an image resource of the program: image size, full mip chain, A8R8G8B8,
// default pool, opaque black as the colour key.
HRESULT CreateResourceTexture(IDirect3DDevice8* device, const char* name,
                              IDirect3DTexture8** texture);

// Float render-state values travel as their bits.
inline DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }
