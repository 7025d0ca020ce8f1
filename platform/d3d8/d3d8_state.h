// The fixed-function state of a device in one record, with Direct3D 8's documented defaults.
#pragma once

#include <vector>

#include "d3d8_api.h"

namespace d3d8 {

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

// Sets every render state, stage state, transform, the material and the viewport to what a new
// device starts with; lights and bound objects are left alone. Depth testing starts on only with
// an automatic depth buffer; the viewport covers the back buffer.
void SetDefaults(DeviceState* state, bool autoDepth, bool softwareVertexProcessing,
                 UINT backBufferWidth, UINT backBufferHeight);

}  // namespace d3d8
