// Two opaque black cinema bars over the top and the bottom of the screen.
#pragma once

#include <cstdint>

#include "d3d8_api.h"
#include "screen_quad.h"

class CLetterbox {
 public:
  CLetterbox(IDirect3DDevice8* device, std::int32_t width, std::int32_t height);

  HRESULT Draw(IDirect3DDevice8* device);
  void Release();

  CScreenQuad* quad = nullptr;  // the bar, drawn twice
  std::int32_t width;
  std::int32_t height;
};
