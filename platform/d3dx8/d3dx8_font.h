// D3DX-style 2-D font: glyphs of a GDI-style font rasterised with FreeType into a texture atlas
// and drawn through the device as pre-transformed, alpha-blended quads.
#pragma once

#include "d3d8_api.h"
#include "win_types.h"

// DrawTextA formats: 0 is left and top aligned; DT_CALCRECT only measures.
inline constexpr DWORD DT_TOP = 0x00000000;
inline constexpr DWORD DT_LEFT = 0x00000000;
inline constexpr DWORD DT_NOCLIP = 0x00000100;
inline constexpr DWORD DT_CALCRECT = 0x00000400;

struct ID3DXFont : IUnknown {
  // Saves the device state that drawing changes; End puts it back. DrawTextA outside a
  // Begin/End pair does both itself.
  virtual HRESULT Begin() = 0;
  // Draws `count` characters of `text` (-1: up to its terminator) with the cell's top-left corner
  // at the rectangle's, clipped to the rectangle unless DT_NOCLIP. With DT_CALCRECT nothing is
  // drawn: right and bottom are set to the text's extent. Returns the text's height in pixels,
  // 0 on failure. '\n' starts a new line.
  virtual INT DrawTextA(LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR colour) = 0;
  virtual HRESULT End() = 0;
};
using LPD3DXFONT = ID3DXFont*;

// D3DERR_INVALIDCALL for a null device, font handle or output, E_FAIL when the font's face cannot
// be loaded or its atlas cannot be made.
HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** out);
