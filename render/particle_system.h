// Point-sprite particle emitter: emits at a fixed interval, moves and relaxes particles toward a
// target velocity, draws them as additive distance-scaled sprites through a ring of batches.
#pragma once

#include "d3d8_api.h"
#include "d3dx8_math.h"
#include "render_settings.h"

struct Particle {
  D3DXVECTOR3 position;
  D3DXVECTOR3 velocity;
  float birthTime;
  Particle* next;
};

struct PointVertex {
  float x, y, z;
  D3DCOLOR colour;
};
static_assert(sizeof(PointVertex) == 16);
inline constexpr DWORD kPointVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A random direction of length 1 from two values of the runtime's rand().
D3DXVECTOR3* RandomUnitVector(D3DXVECTOR3* out);

class CParticleSystem : public MaterialSlot {
 public:
  CParticleSystem() = default;
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;

  HRESULT LoadTexture(IDirect3DDevice8* device, const char* name);
  HRESULT CreateVertexBuffer(IDirect3DDevice8* device);
  HRESULT Update(float dt);
  HRESULT Draw(IDirect3DDevice8* device);
  void Release();

  UINT batchStart = 0;
  UINT batchSize = 512;
  UINT ringSize = 2048;
  Particle* liveList = nullptr;
  Particle* freeList = nullptr;
  UINT liveCount = 0;
  float systemTime = 0.0f;
  float lastEmitTime = 0.0f;
  IDirect3DVertexBuffer8* vertexBuffer = nullptr;
  IDirect3DTexture8* texture = nullptr;

  // Emitter settings, written by the scenes.
  UINT maxParticles = 1;
  UINT emitCount = 1;
  float emitInterval = 1.0f;
  float lifetime = 1.0f;
  float pointSize = 1.0f;
  D3DCOLORVALUE colour{1.0f, 1.0f, 1.0f, 1.0f};
  D3DXVECTOR3 emitterPos{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 emitVelocity{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 acceleration{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 targetVelocity{0.0f, 0.0f, 0.0f};
  bool relax = true;
  float spread = 1.0f;

 private:
  HRESULT LockBatch(BYTE** data);
  HRESULT DrawBatch(IDirect3DDevice8* device, UINT count);
};
