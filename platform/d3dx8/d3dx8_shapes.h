// D3DX-style generated meshes: torus, extruded text, N-patch tessellation.
#pragma once

#include "d3dx8_mesh.h"

// A torus centred at the origin around the z axis: the ring has radius outerRadius, the tube
// radius innerRadius. sides x rings vertices (position and normal), twice as many faces.
HRESULT D3DXCreateTorus(IDirect3DDevice8* device, float innerRadius, float outerRadius,
                        UINT sides, UINT rings, ID3DXMesh** mesh, ID3DXBuffer** adjacency);

struct POINTFLOAT {
  float x, y;
};

struct GLYPHMETRICSFLOAT {
  float gmfBlackBoxX;
  float gmfBlackBoxY;
  POINTFLOAT gmfptGlyphOrigin;
  float gmfCellIncX;
  float gmfCellIncY;
};

// Extruded text in the font selected into dc, in units of one em: the string starts at x = 0
// on the baseline (y up), its front cap lies at z = -extrusion and its back cap at z = 0.
// Outlines are flattened to within deviation (em units). glyphMetrics, when given, receives one
// record per character. Positions and normals.
HRESULT D3DXCreateTextA(IDirect3DDevice8* device, HDC dc, LPCSTR text, float deviation,
                        float extrusion, ID3DXMesh** mesh, ID3DXBuffer** adjacency,
                        GLYPHMETRICSFLOAT* glyphMetrics);

// Replaces every triangle by a curved (cubic Bezier) patch through its corners, shaped by the
// corner normals, cut into segments x segments triangles. Normals are interpolated linearly or,
// with quadraticNormals, quadratically; other components linearly.
HRESULT D3DXTessellateNPatches(ID3DXMesh* meshIn, const DWORD* adjacencyIn, float segments,
                               BOOL quadraticNormals, ID3DXMesh** meshOut,
                               ID3DXBuffer** adjacencyOut);
