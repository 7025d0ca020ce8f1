// D3DX-style texture creation: empty textures and textures decoded from JPEG or PNG data held
// in RCDATA resources, files or memory.
#pragma once

#include "d3d8_api.h"

struct PALETTEENTRY;  // palettes are never produced; the argument must be NULL or is ignored

// Take the size, mip count or filter from the image or the device.
inline constexpr UINT D3DX_DEFAULT = 0xffffffffu;

inline constexpr HRESULT D3DXERR_INVALIDDATA = D3D_MAKE_ERROR(2905);

enum D3DXIMAGE_FILEFORMAT : DWORD {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
};

// What the source image was.
struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// width, height: 0 or D3DX_DEFAULT take the image's size; other sizes resample it (bilinear).
// Sizes beyond the device's maximum are reduced to it. mipLevels: 0 or D3DX_DEFAULT give the full
// chain down to 1 x 1. format: D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, or D3DFMT_UNKNOWN for A8R8G8B8.
// Texels equal to colorKey (as 0xAARRGGBB; 0 disables the key) become 0x00000000 before resizing
// and before each smaller level is box-filtered from the one above. filter and mipFilter are
// accepted and not otherwise examined. A resource that is missing, or data that is not a
// readable JPEG or PNG, gives D3DXERR_INVALIDDATA and *texture = NULL.
HRESULT D3DXCreateTextureFromResourceExA(IDirect3DDevice8* device, HMODULE module,
                                         LPCSTR resource, UINT width, UINT height,
                                         UINT mipLevels, DWORD usage, D3DFORMAT format,
                                         D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                         D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                         PALETTEENTRY* palette, IDirect3DTexture8** texture);

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, LPCVOID data, UINT size,
                                            UINT width, UINT height, UINT mipLevels,
                                            DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture);

// The image's size, a full mip chain, A8R8G8B8, managed pool, no colour key.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR file,
                                   IDirect3DTexture8** texture);

// An empty texture. Sizes of 0 or D3DX_DEFAULT become 256 and are reduced to the device's
// maximum; mip levels 0 or D3DX_DEFAULT give the full chain; D3DFMT_UNKNOWN means A8R8G8B8.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture);
