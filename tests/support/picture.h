// A picture read back from a device, row 0 at the top.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "d3d8_api.h"
#include "d3d8_testing.h"

struct Picture {
  std::vector<uint32_t> argb;
  UINT width = 0, height = 0;
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
  uint32_t Rgb(int x, int y) const { return At(x, y) & 0xffffff; }
  // True when every pixel of row y has colour rgb (alpha ignored).
  bool RowIs(int y, uint32_t rgb) const {
    for (UINT x = 0; x < width; ++x)
      if (Rgb(static_cast<int>(x), y) != rgb) return false;
    return true;
  }
  // Bounding box of the pixels whose RGB differs from background; false when there are none.
  bool Bounds(uint32_t background, int* left, int* top, int* right, int* bottom) const {
    bool any = false;
    for (int y = 0; y < static_cast<int>(height); ++y)
      for (int x = 0; x < static_cast<int>(width); ++x) {
        if (Rgb(x, y) == (background & 0xffffff)) continue;
        if (!any) *left = *right = x, *top = *bottom = y;
        any = true;
        *left = std::min(*left, x), *right = std::max(*right, x);
        *top = std::min(*top, y), *bottom = std::max(*bottom, y);
      }
    return any;
  }
  // Pixels whose RGB is rgb.
  size_t Count(uint32_t rgb) const {
    size_t n = 0;
    for (uint32_t p : argb) n += (p & 0xffffff) == (rgb & 0xffffff);
    return n;
  }
};

inline Picture ReadBack(IDirect3DDevice8* device) {
  Picture picture;
  EXPECT_TRUE(D3D8ReadBackBuffer(device, &picture.argb, &picture.width, &picture.height));
  return picture;
}

inline Picture ReadTarget(IDirect3DDevice8* device, IDirect3DTexture8* texture) {
  Picture picture;
  EXPECT_TRUE(D3D8ReadRenderTarget(device, texture, &picture.argb, &picture.width, &picture.height));
  return picture;
}
