// A 180 x 40 text picture that fades in, holds and fades out on the millisecond clock, and drifts.
#pragma once

#include <cstdint>

#include "d3d8_api.h"
#include "screen_quad.h"

class CFadeText {
 public:
  // (cx, cy) is the sprite's centre in pixels.
  CFadeText(IDirect3DDevice8* device, std::int32_t screenWidth, std::int32_t screenHeight, float cx,
            float cy, float holdSeconds, const char* textureName);

  void Start();
  HRESULT Draw(IDirect3DDevice8* device, float dx, float dy, std::int32_t fadeStep);
  void Release();

  bool started = false;
  std::int32_t screenWidth;
  std::int32_t screenHeight;
  float x;                 // left edge
  float y;                 // top edge
  float startTime = 0.0f;  // milliseconds
  float holdSeconds;
  std::int32_t alpha = 0;  // at most kMaxAlpha
  CScreenQuad* quad = nullptr;

  static constexpr std::int32_t kMaxAlpha = 160;
};
