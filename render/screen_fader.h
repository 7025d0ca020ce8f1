// A screen-sized quad in one colour with a variable alpha: fades and flashes.
#pragma once

#include <cstdint>

#include "d3d8_api.h"
#include "screen_quad.h"

class CScreenFader {
 public:
  CScreenFader(IDirect3DDevice8* device, std::int32_t width, std::int32_t height);

  HRESULT Draw(IDirect3DDevice8* device, std::int32_t alpha, std::int32_t r, std::int32_t g,
               std::int32_t b);
  void Release();

  CScreenQuad* quad = nullptr;
  std::int32_t width;
  std::int32_t height;
};
