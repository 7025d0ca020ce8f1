// Vertex formats (FVF codes): which elements a vertex holds and at which byte offsets, for the
// device and for the utility library's meshes.
#pragma once

#include "d3d8_api.h"

namespace d3d8 {

// Byte offsets of the elements of one vertex format (-1 when absent); the position is first.
struct VertexLayout {
  UINT stride = 0;
  int positionFloats = 0;  // 0 without a position, 3, or 4 for transformed vertices
  int blendWeights = 0;    // floats after the position
  int blendOffset = -1;
  int normal = -1;
  int pointSize = -1;
  int diffuse = -1;
  int specular = -1;
  int texSets = 0;
  int tex[8] = {};
  int texFloats[8] = {};  // components of each coordinate set
};

inline VertexLayout DescribeVertexFormat(DWORD fvf) {
  VertexLayout l;
  const DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZRHW) {
    l.positionFloats = 4;
  } else if (position == D3DFVF_XYZ) {
    l.positionFloats = 3;
  } else if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
    l.positionFloats = 3;
    l.blendWeights = static_cast<int>((position - D3DFVF_XYZB1) / 2 + 1);
  }
  int at = 4 * l.positionFloats;
  const auto take = [&at](int bytes) {
    const int offset = at;
    at += bytes;
    return offset;
  };
  if (l.blendWeights > 0) l.blendOffset = take(4 * l.blendWeights);
  if (fvf & D3DFVF_NORMAL) l.normal = take(12);
  if (fvf & D3DFVF_PSIZE) l.pointSize = take(4);
  if (fvf & D3DFVF_DIFFUSE) l.diffuse = take(4);
  if (fvf & D3DFVF_SPECULAR) l.specular = take(4);
  const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  l.texSets = sets > 8 ? 8 : static_cast<int>(sets);
  for (int i = 0; i < l.texSets; ++i) {
    static constexpr int kFloats[4] = {2, 3, 4, 1};  // by the two format bits of the set
    l.texFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
    l.tex[i] = take(4 * l.texFloats[i]);
  }
  l.stride = static_cast<UINT>(at);
  return l;
}

}  // namespace d3d8
