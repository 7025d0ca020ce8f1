/*
 * Simulates and draws point-sprite particles kept in two linked lists, one live and one free.
 * Update moves the live list, hands expired nodes to the free list and then emits new ones,
 * reusing free nodes before it allocates. Draw walks the live list and streams positions into a
 * dynamic vertex buffer batch by batch. LockBatch chooses the batch and leaves its start in
 * batchStart, which DrawBatch reads, so the two run in that order with an Unlock between them.
 */
#include "particle_system.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "release_reference.h"
#include "render_settings.h"
#include "runtime_rand.h"

namespace {

// Channels are scaled in double precision: 0.7 gives 178, not the 179 that float rounding gives.
D3DCOLOR PackColour(const D3DCOLORVALUE& c) {
  auto channel = [](float v) -> DWORD {
    // Clamping keeps each channel within eight bits, so the shifts below cannot spill into a
    // neighbour: alpha 1 and red 0.5 with no green or blue give 0xff800000.
    if (v >= 1.0f) return 255;
    if (v <= 0.0f) return 0;
    return static_cast<DWORD>(static_cast<double>(v) * 255.0 + 0.5);
  };
  return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

}  // namespace

D3DXVECTOR3* RandomUnitVector(D3DXVECTOR3* out) {
  // The first value fixes z, the second the angle about the z axis.
  constexpr float k = 1.0f / 32767.0f;
  constexpr float kPi = 3.14159265358979f;
  // Maps 0..32767 onto -1..1. Equal steps in z cover equal areas of a sphere, so directions do not
  // crowd at the poles.
  const float z = 2.0f * (static_cast<float>(RuntimeRand()) * k) - 1.0f;
  const float r = std::sqrt(1.0f - z * z);
  const float theta = static_cast<float>(RuntimeRand()) * k * (2.0f * kPi) - kPi;
  *out = D3DXVECTOR3(std::cos(theta) * r, std::sin(theta) * r, z);
  return out;
}

HRESULT CParticleSystem::LoadTexture(IDirect3DDevice8* device, const char* name) {
  return CreateResourceTexture(device, name, &texture);
}

HRESULT CParticleSystem::CreateVertexBuffer(IDirect3DDevice8* device) {
  if (FAILED(device->CreateVertexBuffer(ringSize * sizeof(PointVertex),
                                        D3DUSAGE_DYNAMIC | D3DUSAGE_POINTS | D3DUSAGE_WRITEONLY,
                                        kPointVertexFvf, D3DPOOL_DEFAULT, &vertexBuffer)))
    return E_FAIL;
  return S_OK;
}

HRESULT CParticleSystem::Update(float dt) {
  systemTime += dt;

  // link addresses the pointer that leads to the current node, so the head and inner nodes are
  // unlinked alike. After a removal it stays put, because it already refers to the next node.
  for (Particle** link = &liveList; *link;) {
    Particle* p = *link;
    if (systemTime - p->birthTime >= lifetime) {
      *link = p->next;
      p->next = freeList;
      freeList = p;
      --liveCount;
      continue;
    }
    p->velocity += acceleration * dt;
    // Closes the fraction dt of the gap to the target: a gap of 10 with dt 0.1 shrinks to 9.
    if (relax) p->velocity += (targetVelocity - p->velocity) * dt;
    p->position += p->velocity * dt;
    link = &p->next;
  }

  if (systemTime - lastEmitTime > emitInterval) {
    // There is at most one burst per call and the overshoot is dropped: with an interval of 1, a
    // step of 3 still emits once.
    lastEmitTime = systemTime;
    for (UINT i = 0; i < emitCount; ++i) {
      if (liveCount >= maxParticles) continue;
      Particle* p = freeList;
      if (p) {
        freeList = p->next;
      } else {
        p = new (std::nothrow) Particle;
        if (!p) return E_OUTOFMEMORY;
      }
      p->next = liveList;
      liveList = p;
      p->velocity = emitVelocity;
      if (spread != 0.0f) {
        D3DXVECTOR3 direction;
        p->velocity += *RandomUnitVector(&direction) * spread;
      }
      p->birthTime = systemTime;
      p->position = emitterPos;
      ++liveCount;
    }
  }
  return S_OK;
}

HRESULT CParticleSystem::LockBatch(BYTE** data) {
  // The start moves on before the lock, so the defaults give 512, 1024, 1536, 0 and 512 again.
  // NOOVERWRITE promises that vertices still in use stay untouched, while DISCARD at 0 asks for
  // fresh memory so that the wrap need not wait. ringSize must be a multiple of batchSize, or the
  // last batch runs past the end.
  batchStart += batchSize;
  if (batchStart >= ringSize) batchStart = 0;
  return vertexBuffer->Lock(batchStart * sizeof(PointVertex), batchSize * sizeof(PointVertex),
                            data, batchStart == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
}

HRESULT CParticleSystem::DrawBatch(IDirect3DDevice8* device, UINT count) {
  device->SetStreamSource(0, vertexBuffer, sizeof(PointVertex));
  device->SetVertexShader(kPointVertexFvf);
  return device->DrawPrimitive(D3DPT_POINTLIST, batchStart, count);
}

HRESULT CParticleSystem::Draw(IDirect3DDevice8* device) {
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

  device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  device->SetRenderState(D3DRS_POINTSIZE, FloatBits(pointSize));
  device->SetRenderState(D3DRS_POINTSIZE_MIN, FloatBits(1.0f));
  // With only factor C set, sprite size is inversely proportional to distance: twice as far is
  // half as large, down to the minimum.
  device->SetRenderState(D3DRS_POINTSCALE_A, FloatBits(0.0f));
  device->SetRenderState(D3DRS_POINTSCALE_B, FloatBits(0.0f));
  device->SetRenderState(D3DRS_POINTSCALE_C, FloatBits(1.0f));

  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  device->SetMaterial(&material);
  device->SetTexture(0, texture);
  device->SetTexture(1, nullptr);

  // A system without a buffer draws nothing but still leaves the states as a draw would.
  if (vertexBuffer) {
    BYTE* data = nullptr;
    HRESULT hr = LockBatch(&data);
    if (FAILED(hr)) return hr;
    auto* vertex = reinterpret_cast<PointVertex*>(data);
    UINT count = 0;
    const D3DCOLOR c = PackColour(colour);
    for (const Particle* p = liveList; p; p = p->next) {
      vertex[count++] = PointVertex{p->position.x, p->position.y, p->position.z, c};
      // A full batch is drawn and the next one locked at once, so exactly 512 particles end with
      // an empty batch that is unlocked but not drawn.
      if (count == batchSize) {
        vertexBuffer->Unlock();
        if (FAILED(hr = DrawBatch(device, count))) return hr;
        if (FAILED(hr = LockBatch(&data))) return hr;
        vertex = reinterpret_cast<PointVertex*>(data);
        count = 0;
      }
    }
    vertexBuffer->Unlock();
    if (count > 0 && FAILED(hr = DrawBatch(device, count))) return hr;
  }

  device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
  device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  return S_OK;
}

void CParticleSystem::Release() {
  ReleaseReference(vertexBuffer);
  for (Particle** list : {&liveList, &freeList}) {
    while (Particle* p = *list) {
      *list = p->next;
      delete p;
    }
  }
  liveCount = 0;
  ReleaseReference(texture);
}
