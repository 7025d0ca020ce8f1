// Vertex record of screen quads and grid planes: position, ARGB colour, one texture coordinate.
#pragma once

#include "d3d8_api.h"

struct QuadVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 24);

inline constexpr DWORD kQuadVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kQuadVertexFvf == 0x142);
