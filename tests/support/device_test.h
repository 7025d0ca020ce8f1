// Shared helpers of the show's render tests: a test device, read-back and the overlay frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "d3d8_api.h"
#include "d3d8_testing.h"
#include "d3dx8_math.h"
#include "picture.h"

// The frame that the scenes' 2-D pass sets up for screen quads.
inline void SetOverlayFrame(IDirect3DDevice8* device, int width, int height) {
  D3DXMATRIX matrix;
  D3DXMatrixOrthoLH(&matrix, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f);
  device->SetTransform(D3DTS_PROJECTION, &matrix);
  D3DXMatrixIdentity(&matrix);
  device->SetTransform(D3DTS_WORLD, &matrix);
  device->SetTransform(D3DTS_VIEW, &matrix);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

inline void ClearTo(IDirect3DDevice8* device, D3DCOLOR colour) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
}

// A device per test, released at its end.
class DeviceTest : public ::testing::Test {
 protected:
  void MakeDevice(UINT width, UINT height) {
    if (device) device->Release();
    device = D3D8CreateTestDevice(width, height);
    ASSERT_NE(device, nullptr) << "no test device";
  }
  void TearDown() override {
    if (device) device->Release();
    device = nullptr;
  }
  IDirect3DDevice8* device = nullptr;
};
