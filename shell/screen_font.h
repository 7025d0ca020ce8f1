// The loading screen's 2-D text font.
#pragma once

#include "d3d8_api.h"

struct ID3DXFont;

class CScreenFont {
 public:
  CScreenFont(IDirect3DDevice8* device, const char* face, int height, bool bold, bool italic,
              bool underline);
  virtual ~CScreenFont();
  CScreenFont(const CScreenFont&) = delete;
  CScreenFont& operator=(const CScreenFont&) = delete;

  // Draws `text` with its top-left corner at pixel (x, y); returns the font's End result.
  HRESULT Print(const char* text, int x, int y, D3DCOLOR colour);

  IDirect3DDevice8* device;  // borrowed
  ID3DXFont* font = nullptr;
};

extern CScreenFont* g_font;
