/*
 * Turns a GDI font into a D3DX font and draws text with it. If the D3DX font could not be made,
 * `font` stays null and Print returns an error without drawing.
 */
#include "screen_font.h"

#include "d3dx8_font.h"
#include "gdi_font.h"

CScreenFont* g_font = nullptr;

CScreenFont::CScreenFont(IDirect3DDevice8* device, const char* face, int height, bool bold,
                         bool italic, bool underline)
    : device(device) {
  // The GDI font stays alive as long as the D3DX font made from it.
  HFONT gdiFont = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? 1 : 0,
                              underline ? 1 : 0, 0, 0, 0, 0, 0, 0, face);
  D3DXCreateFont(device, gdiFont, &font);
}

CScreenFont::~CScreenFont() {
  if (font) font->Release();
}

HRESULT CScreenFont::Print(const char* text, int x, int y, D3DCOLOR colour) {
  if (!font) return D3DERR_INVALIDCALL;
  RECT rect = {x, y, 0, 0};
  font->Begin();
  // This first call only measures: it grows the empty rectangle at (x, y) to the size of the text.
  // Without it the second call would clip the text away.
  font->DrawTextA(text, -1, &rect, DT_CALCRECT, colour);
  font->DrawTextA(text, -1, &rect, 0, colour);
  return font->End();
}
