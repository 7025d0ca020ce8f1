// The fixed-function state of a device in one record, with Direct3D 8's documented defaults.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "d3d8_api.h"

namespace d3d8 {

inline constexpr int kStages = 2;  // texture stages the pipeline runs
inline constexpr int kLights = 8;  // active lights at once

// Uniform groups; each program remembers which version of each it last received.
// kTransforms: world and view; kProjection: projection and viewport.
enum UniformGroup : uint8_t { kTransforms, kMaterial, kLightsGroup, kFog, kTexMatrices, kPoint, kMisc, kProjection, kGroups };

class Texture;
class VertexBuffer;
class IndexBuffer;
class Surface;

struct LightSlot {
  D3DLIGHT8 light{};
  bool set = false, enabled = false;
};

struct DeviceState {
  DWORD renderStates[D3D8_RENDERSTATE_COUNT] = {};
  DWORD stageStates[D3D8_STAGE_COUNT][D3D8_STAGESTATE_COUNT] = {};
  D3DMATRIX view{}, projection{}, world[4]{}, texture[D3D8_STAGE_COUNT]{};
  D3DVIEWPORT8 viewport{};
  D3DMATERIAL8 material{};
  std::vector<LightSlot> lights;  // by index; slots never set or enabled are default
  DWORD vertexShader = 0;         // the vertex format (FVF)

  // Bound objects. The device holds a reference on each; in a recorded copy they only identify
  // what was bound and may be gone since.
  Texture* textures[D3D8_STAGE_COUNT] = {};
  VertexBuffer* stream = nullptr;
  UINT streamStride = 0;
  IndexBuffer* indices = nullptr;
  UINT baseVertexIndex = 0;
  Surface* renderTarget = nullptr;
  Surface* depthStencil = nullptr;
};

// What a change of a render state or texture stage state affects. A state the program key reads
// must say kAffectsKey, or draws after a change would use a stale program.
enum StateEffect : uint8_t {
  kAffectsNothing = 0,
  kAffectsKey = 1,       // the generated program
  kAffectsUniforms = 2,  // the uniform group `group`
  kAffectsRaster = 4,    // fixed GL state: fill, cull, depth, blend, colour mask, stencil, multisample
  kAffectsSampler = 8,   // the stage's sampler
};
struct StateEffects {
  uint8_t effects = kAffectsNothing;
  UniformGroup group = kTransforms;
};

namespace detail {
struct StateEffectEntry {
  DWORD state;
  uint8_t effects;
  UniformGroup group;
};
inline constexpr StateEffectEntry kRenderStateEntries[] = {
    {D3DRS_FILLMODE, kAffectsRaster, kTransforms},
    {D3DRS_CULLMODE, kAffectsRaster, kTransforms},
    {D3DRS_ZENABLE, kAffectsRaster, kTransforms},
    {D3DRS_ZWRITEENABLE, kAffectsRaster, kTransforms},
    {D3DRS_ZFUNC, kAffectsRaster, kTransforms},
    {D3DRS_ALPHABLENDENABLE, kAffectsRaster, kTransforms},
    {D3DRS_SRCBLEND, kAffectsRaster, kTransforms},
    {D3DRS_DESTBLEND, kAffectsRaster, kTransforms},
    {D3DRS_BLENDOP, kAffectsRaster, kTransforms},
    {D3DRS_COLORWRITEENABLE, kAffectsRaster, kTransforms},
    {D3DRS_STENCILENABLE, kAffectsRaster, kTransforms},
    {D3DRS_STENCILFAIL, kAffectsRaster, kTransforms},
    {D3DRS_STENCILZFAIL, kAffectsRaster, kTransforms},
    {D3DRS_STENCILPASS, kAffectsRaster, kTransforms},
    {D3DRS_STENCILFUNC, kAffectsRaster, kTransforms},
    {D3DRS_STENCILREF, kAffectsRaster, kTransforms},
    {D3DRS_STENCILMASK, kAffectsRaster, kTransforms},
    {D3DRS_STENCILWRITEMASK, kAffectsRaster, kTransforms},
    {D3DRS_MULTISAMPLEANTIALIAS, kAffectsRaster, kTransforms},
    {D3DRS_SHADEMODE, kAffectsKey, kTransforms},
    {D3DRS_LIGHTING, kAffectsKey, kTransforms},
    {D3DRS_SPECULARENABLE, kAffectsKey, kTransforms},
    {D3DRS_LOCALVIEWER, kAffectsKey, kTransforms},
    {D3DRS_NORMALIZENORMALS, kAffectsKey, kTransforms},
    {D3DRS_COLORVERTEX, kAffectsKey, kTransforms},
    {D3DRS_DIFFUSEMATERIALSOURCE, kAffectsKey, kTransforms},
    {D3DRS_SPECULARMATERIALSOURCE, kAffectsKey, kTransforms},
    {D3DRS_AMBIENTMATERIALSOURCE, kAffectsKey, kTransforms},
    {D3DRS_EMISSIVEMATERIALSOURCE, kAffectsKey, kTransforms},
    {D3DRS_FOGENABLE, kAffectsKey, kTransforms},
    {D3DRS_FOGVERTEXMODE, kAffectsKey, kTransforms},
    {D3DRS_FOGTABLEMODE, kAffectsKey, kTransforms},
    {D3DRS_VERTEXBLEND, kAffectsKey, kTransforms},
    {D3DRS_POINTSPRITEENABLE, kAffectsKey, kTransforms},
    {D3DRS_POINTSCALEENABLE, kAffectsKey, kTransforms},
    {D3DRS_ALPHATESTENABLE, kAffectsKey, kTransforms},
    {D3DRS_ALPHAFUNC, kAffectsKey, kTransforms},
    {D3DRS_AMBIENT, kAffectsUniforms, kLightsGroup},
    {D3DRS_FOGSTART, kAffectsUniforms, kFog},
    {D3DRS_FOGEND, kAffectsUniforms, kFog},
    {D3DRS_FOGDENSITY, kAffectsUniforms, kFog},
    {D3DRS_FOGCOLOR, kAffectsUniforms, kMisc},
    {D3DRS_TEXTUREFACTOR, kAffectsUniforms, kMisc},
    {D3DRS_ALPHAREF, kAffectsUniforms, kMisc},
    {D3DRS_POINTSIZE, kAffectsUniforms, kPoint},
    {D3DRS_POINTSIZE_MIN, kAffectsUniforms, kPoint},
    {D3DRS_POINTSIZE_MAX, kAffectsUniforms, kPoint},
    {D3DRS_POINTSCALE_A, kAffectsUniforms, kPoint},
    {D3DRS_POINTSCALE_B, kAffectsUniforms, kPoint},
    {D3DRS_POINTSCALE_C, kAffectsUniforms, kPoint},
};
inline constexpr StateEffectEntry kStageStateEntries[] = {
    {D3DTSS_COLOROP, kAffectsKey, kTransforms},
    {D3DTSS_COLORARG1, kAffectsKey, kTransforms},
    {D3DTSS_COLORARG2, kAffectsKey, kTransforms},
    {D3DTSS_ALPHAOP, kAffectsKey, kTransforms},
    {D3DTSS_ALPHAARG1, kAffectsKey, kTransforms},
    {D3DTSS_ALPHAARG2, kAffectsKey, kTransforms},
    {D3DTSS_TEXCOORDINDEX, kAffectsKey, kTransforms},
    {D3DTSS_TEXTURETRANSFORMFLAGS, kAffectsKey, kTransforms},
    {D3DTSS_ADDRESSU, kAffectsSampler, kTransforms},
    {D3DTSS_ADDRESSV, kAffectsSampler, kTransforms},
    {D3DTSS_ADDRESSW, kAffectsSampler, kTransforms},
    {D3DTSS_BORDERCOLOR, kAffectsSampler, kTransforms},
    {D3DTSS_MAGFILTER, kAffectsSampler, kTransforms},
    {D3DTSS_MINFILTER, kAffectsSampler, kTransforms},
    {D3DTSS_MIPFILTER, kAffectsSampler, kTransforms},
    {D3DTSS_MIPMAPLODBIAS, kAffectsSampler, kTransforms},
    {D3DTSS_MAXMIPLEVEL, kAffectsSampler, kTransforms},
    {D3DTSS_MAXANISOTROPY, kAffectsSampler, kTransforms},
};
template <size_t Count, size_t N>
constexpr std::array<StateEffects, Count> Spread(const StateEffectEntry (&entries)[N]) {
  std::array<StateEffects, Count> table{};
  for (const StateEffectEntry& e : entries) table[e.state] = {e.effects, e.group};
  return table;
}
}  // namespace detail

// Per render state and per texture stage state type (every stage alike); states not listed
// affect nothing the pipeline draws with.
inline constexpr std::array<StateEffects, D3D8_RENDERSTATE_COUNT> kRenderStateEffects =
    detail::Spread<D3D8_RENDERSTATE_COUNT>(detail::kRenderStateEntries);
inline constexpr std::array<StateEffects, D3D8_STAGESTATE_COUNT> kStageStateEffects =
    detail::Spread<D3D8_STAGESTATE_COUNT>(detail::kStageStateEntries);

// Sets every render state, stage state, transform, the material and the viewport to what a new
// device starts with; lights and bound objects are left alone. Depth testing starts on only with
// an automatic depth buffer; the viewport covers the back buffer.
void SetDefaults(DeviceState* state, bool autoDepth, bool softwareVertexProcessing,
                 UINT backBufferWidth, UINT backBufferHeight);

}  // namespace d3d8
