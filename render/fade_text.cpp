/*
 * Moves and draws a text quad whose opacity depends on the time since Start. The hold is measured
 * in milliseconds, but the fades and the drift advance once per Draw call, so their speed follows
 * the frame rate.
 */
#include "fade_text.h"

#include "win_api.h"

CFadeText::CFadeText(IDirect3DDevice8* device, std::int32_t screenWidth, std::int32_t screenHeight,
                     float cx, float cy, float holdSeconds, const char* textureName)
    : screenWidth(screenWidth),
      screenHeight(screenHeight),
      x(cx - 90.0f),
      y(cy - 20.0f),
      holdSeconds(holdSeconds) {
  quad = new CScreenQuad(device, 180, 40, screenWidth, screenHeight, 0xff000000, textureName,
                         0xff000000);
}

void CFadeText::Start() {
  startTime = static_cast<float>(timeGetTime());
  started = true;
}

HRESULT CFadeText::Draw(IDirect3DDevice8* device, float dx, float dy, std::int32_t fadeStep) {
  if (!quad) return 0;
  device->SetTexture(1, nullptr);
  const float elapsed = static_cast<float>(timeGetTime()) - startTime;
  // Fading in takes 160 calls. Testing before subtracting keeps alpha from going negative and
  // spoiling the colour's top byte: from 160 in steps of 50 it goes to 110, 60, then 10.
  if (elapsed < holdSeconds * 1000.0f) {
    if (alpha < kMaxAlpha) alpha += 1;
  } else if (alpha > fadeStep) {
    alpha -= fadeStep;
  }
  x += dx;
  y += dy;
  quad->SetPosition(device, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  quad->Draw(device, static_cast<D3DCOLOR>(alpha) << 24 | 0xffffff);
  return 0;
}

void CFadeText::Release() {
  delete quad;
  quad = nullptr;
}
