/*
 * Sets the world, view and projection transforms in one call, reusing a single matrix because
 * SetTransform takes a copy of it.
 */
#include "camera.h"

#include "d3dx8_math.h"

namespace {
constexpr float kFieldOfView = 0.78539819f;  // pi / 4
}

HRESULT CCamera::Apply(IDirect3DDevice8* device, float eyeX, float eyeY, float eyeZ, float atX,
                       float atY, float atZ, float upX, float upY, float upZ, float zFar) {
  D3DXMATRIX matrix;
  D3DXMatrixIdentity(&matrix);
  device->SetTransform(D3DTS_WORLD, &matrix);

  const D3DXVECTOR3 eye(eyeX, eyeY, eyeZ), at(atX, atY, atZ), up(upX, upY, upZ);
  D3DXMatrixLookAtLH(&matrix, &eye, &at, &up);
  device->SetTransform(D3DTS_VIEW, &matrix);

  // Both sizes are integers, so the cast must come before the division: 640 / 480 would otherwise
  // give 1 instead of 1.333.
  const float aspect = static_cast<float>(static_cast<double>(width) / height);
  D3DXMatrixPerspectiveFovLH(&matrix, kFieldOfView, aspect, 1.0f, zFar);
  device->SetTransform(D3DTS_PROJECTION, &matrix);
  return 0;
}
