// A flat square-celled grid in the x-z plane, centred on its origin, for floors, walls, glowing
// planes and screens.
#pragma once

#include "d3d8_api.h"

class CGridPlane {
 public:
  CGridPlane(IDirect3DDevice8* device, float sizeX, float sizeZ, UINT cells, INT texRepeat,
             D3DCOLOR vertexColour, const char* textureName);

  HRESULT CreateBuffers();
  // Keeps only the power: the grid is always lit as grey 0.8.
  void SetMaterial(float dr, float dg, float db, float da, float ar, float ag, float ab, float aa,
                   float sr, float sg, float sb, float sa, float er, float eg, float eb, float ea,
                   float power);
  void SetPlacement(float x, float y, float z, float rx, float ry, float rz, float s);
  // Advances the u scroll and loads it into stage 0's texture matrix.
  HRESULT UpdateVertices();
  void Draw();
  void Release();

  float scrollSpeed = 0.0f;
  INT cullMode = D3DCULL_CCW;
  INT shadeMode = D3DSHADE_GOURAUD;
  INT fillMode = D3DFILL_SOLID;
  bool additive = false;
  IDirect3DTexture8* texture = nullptr;
  bool textureBorrowed = false;
  IDirect3DDevice8* device;
  const char* textureName;
  D3DMATERIAL8 material{};
  IDirect3DVertexBuffer8* vertexBuffer = nullptr;
  IDirect3DIndexBuffer8* indexBuffer = nullptr;
  UINT indexCount = 0;
  UINT vertexCount = 0;
  float sizeX;
  float sizeZ;
  UINT cells;
  INT texRepeat;
  D3DCOLOR vertexColour;
  float scrollOffset = 0.0f;
};
