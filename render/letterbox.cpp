/*
 * Draws one untextured quad at two positions. It is 6 pixels larger than a bar and starts at x =
 * -2, so its side edges fall off screen: at 640 x 480 it measures 646 x 46, with tops at -2 and
 * 440.
 */
#include "letterbox.h"

CLetterbox::CLetterbox(IDirect3DDevice8* device, std::int32_t width, std::int32_t height)
    : width(width), height(height) {
  quad = new CScreenQuad(device, width + 6, height / 12 + 6, width, height, 0xff000000, nullptr,
                         0xff000000);
}

HRESULT CLetterbox::Draw(IDirect3DDevice8* device) {
  if (!quad) return 0;
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  quad->SetPosition(device, -2, -2);
  quad->Draw(device, 0xff000000);
  quad->SetPosition(device, -2, height - height / 12);
  quad->Draw(device, 0xff000000);
  return 0;
}

void CLetterbox::Release() { delete quad; }
