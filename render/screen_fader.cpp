/*
 * Covers the screen with one untextured quad and blends it over the picture in the colour and
 * alpha given at each draw.
 */
#include "screen_fader.h"

CScreenFader::CScreenFader(IDirect3DDevice8* device, std::int32_t width, std::int32_t height)
    : width(width), height(height) {
  quad = new CScreenQuad(device, width, height, width, height, 0xff000000, nullptr, 0xff000000);
}

HRESULT CScreenFader::Draw(IDirect3DDevice8* device, std::int32_t alpha, std::int32_t r,
                           std::int32_t g, std::int32_t b) {
  if (!quad) return 0;
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  quad->SetPosition(device, 0, 0);
  // Alpha needs no mask because the shift drops its higher bits: 128, 255, 0, 0 packs to
  // 0x80ff0000.
  const D3DCOLOR colour =
      static_cast<D3DCOLOR>(alpha) << 24 | (static_cast<D3DCOLOR>(r) & 0xff) << 16 |
      (static_cast<D3DCOLOR>(g) & 0xff) << 8 | (static_cast<D3DCOLOR>(b) & 0xff);
  quad->Draw(device, colour);
  return 0;
}

void CScreenFader::Release() { delete quad; }
