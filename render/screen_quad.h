// A screen-space rectangle in whole pixels, optionally textured from a resource, alpha-blended.
#pragma once

#include <cstdint>

#include "d3d8_api.h"
#include "quad_vertex.h"

class CScreenQuad {
 public:
  CScreenQuad(IDirect3DDevice8* device, std::int32_t width, std::int32_t height,
              std::int32_t screenWidth, std::int32_t screenHeight, D3DCOLOR colour,
              const char* textureName, D3DCOLOR colourKey);
  virtual ~CScreenQuad();
  CScreenQuad(const CScreenQuad&) = delete;
  CScreenQuad& operator=(const CScreenQuad&) = delete;

  bool FillVertices(D3DCOLOR colour);
  // Puts the quad's top-left corner at pixel (x, y) under the overlay's orthographic projection.
  void SetPosition(IDirect3DDevice8* device, std::int32_t x, std::int32_t y);
  void Draw(IDirect3DDevice8* device, D3DCOLOR colour);

  IDirect3DTexture8* texture = nullptr;  // owners may replace it; see textureBorrowed
  bool textureBorrowed = false;          // when set, the destructor leaves texture alone
  IDirect3DVertexBuffer8* vertexBuffer = nullptr;
  std::int32_t width;
  std::int32_t height;
  std::int32_t screenWidth;
  std::int32_t screenHeight;

 private:
  // What the vertex buffer holds now: Draw refills it only when one of these changed.
  D3DCOLOR filledColour = 0;
  std::int32_t filledWidth = -1, filledHeight = -1;
};
