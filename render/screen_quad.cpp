/*
 * Keeps a rectangle of four vertices centred on the origin and draws it alpha-blended, with a
 * texture if it holds one. The constructor fills the buffer once, and Draw refills it only for a
 * new colour or size. SetPosition moves the quad through the world matrix alone, and Draw does not
 * touch that matrix, so the position has to be set first.
 */
#include "screen_quad.h"

#include "d3dx8_math.h"
#include "d3dx8_texture.h"

namespace {
constexpr UINT kQuadBytes = 4 * sizeof(QuadVertex);
}

CScreenQuad::CScreenQuad(IDirect3DDevice8* device, std::int32_t width, std::int32_t height,
                         std::int32_t screenWidth, std::int32_t screenHeight, D3DCOLOR colour,
                         const char* textureName, D3DCOLOR colourKey)
    : width(width), height(height), screenWidth(screenWidth), screenHeight(screenHeight) {
  if (textureName) {
    D3DXCreateTextureFromResourceExA(device, nullptr, textureName, 0, 0, 0, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, colourKey,
                                     nullptr, nullptr, &texture);
  }
  if (SUCCEEDED(device->CreateVertexBuffer(kQuadBytes, 0, kQuadVertexFvf, D3DPOOL_DEFAULT,
                                           &vertexBuffer)))
    FillVertices(colour);
  else
    vertexBuffer = nullptr;
}

CScreenQuad::~CScreenQuad() {
  if (texture && !textureBorrowed) texture->Release();
  if (vertexBuffer) vertexBuffer->Release();
}

bool CScreenQuad::FillVertices(D3DCOLOR colour) {
  if (!vertexBuffer) return true;
  BYTE* data = nullptr;
  if (FAILED(vertexBuffer->Lock(0, kQuadBytes, &data, 0)) || !data) return true;
  const float hw = static_cast<float>(width) * 0.5f;
  const float hh = static_cast<float>(height) * 0.5f;
  // The order is bottom left, top left, bottom right, top right, as a triangle strip needs. y
  // points up while v runs down the image, so the top vertices get v = 0.
  const QuadVertex vertices[4] = {
      {-hw, -hh, 1.0f, colour, 0.0f, 1.0f},
      {-hw, hh, 1.0f, colour, 0.0f, 0.0f},
      {hw, -hh, 1.0f, colour, 1.0f, 1.0f},
      {hw, hh, 1.0f, colour, 1.0f, 0.0f},
  };
  auto* out = reinterpret_cast<QuadVertex*>(data);
  for (int i = 0; i < 4; ++i) out[i] = vertices[i];
  vertexBuffer->Unlock();
  // Recorded only after the write, so a failed lock keeps the old values and the next Draw that
  // wants the new ones tries again.
  filledColour = colour;
  filledWidth = width;
  filledHeight = height;
  return true;
}

void CScreenQuad::SetPosition(IDirect3DDevice8* device, std::int32_t x, std::int32_t y) {
  // The origin is the screen centre and y points up, hence the negation below: a 100 by 50 quad at
  // (10, 20) on a 640 by 480 screen is centred at (-260, 195).
  const std::int32_t tx = x + width / 2 - screenWidth / 2;
  const std::int32_t ty = -(y + height / 2 - screenHeight / 2);
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, static_cast<float>(tx), static_cast<float>(ty), 0.0f);
  device->SetTransform(D3DTS_WORLD, &world);
}

void CScreenQuad::Draw(IDirect3DDevice8* device, D3DCOLOR colour) {
  if (!vertexBuffer) return;
  // Locking a buffer that an earlier draw of the frame still reads makes the driver wait.
  if (colour != filledColour || width != filledWidth || height != filledHeight) FillVertices(colour);
  device->SetStreamSource(0, vertexBuffer, sizeof(QuadVertex));
  device->SetVertexShader(kQuadVertexFvf);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  if (texture) {
    device->SetTexture(0, texture);
    // With the stage's default arguments this multiplies texture alpha by vertex alpha, so the
    // draw colour can fade a textured quad.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  } else {
    device->SetTexture(0, nullptr);
  }
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}
