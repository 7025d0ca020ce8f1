// The loading screen's 2-D text font.
#pragma once

#include "d3d8_api.h"

struct ID3DXFont;

class CScreenFont {
 public:
  CScreenFont(IDirect3DDevice8* device, const char* face, int height, bool bold, bool italic,
              bool underline);
  virtual ~CScreenFont();

  HRESULT Print(const char* text, int x, int y, DWORD colour);

  IDirect3DDevice8* device;
  ID3DXFont* font;
};
