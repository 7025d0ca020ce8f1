// The scenes' perspective camera: 45-degree vertical field of view, near plane 1.
#pragma once

#include <cstdint>

#include "d3d8_api.h"

class CCamera {
 public:
  CCamera(std::int32_t width, std::int32_t height) : width(width), height(height) {}
  ~CCamera() = default;

  // World := identity, view := look-at, projection := perspective with the screen's aspect.
  HRESULT Apply(IDirect3DDevice8* device, float eyeX, float eyeY, float eyeZ, float atX, float atY,
                float atZ, float upX, float upY, float upZ, float zFar);

  std::int32_t width;
  std::int32_t height;
};
