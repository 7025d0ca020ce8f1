/*
 * Turns encoded images into 32-bit textures with mip chains, and creates empty textures. File and
 * memory loads decode the bytes, optionally apply a colour key, resize to the top level, then
 * derive each smaller level from the one above it. Resource loads add two shortcuts: a finished
 * chain kept from an earlier load replaces the decoding, and a live texture with the same key can
 * lend its contents so that no texels are written. Both paths resolve sizes, level counts and
 * formats by the same rules, which must stay in step for a kept chain to match.
 */
#include "d3dx8_texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8_record.h"
#include "d3dx8_file.h"
#include "image_decode.h"
#include "texture_cache.h"
#include "win_api.h"

namespace {

using Texels = std::vector<std::uint32_t>;

bool IsDefault(UINT value) { return value == 0 || value == D3DX_DEFAULT; }

// Counts levels by halving the longer side, rounding down, until it is 1. For 256 x 64 that is
// 256, 128, 64, 32, 16, 8, 4, 2, 1: nine levels, the shorter side having reached 1 earlier.
UINT FullChain(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT side = std::max(width, height); side > 1; side >>= 1) ++levels;
  return levels;
}

// Clamps a size to what the device can hold; a device that reports no limit keeps it.
void FitToDevice(IDirect3DDevice8* device, UINT& width, UINT& height) {
  // Width and height are limited independently, so the aspect ratio can change: with a limit of
  // 1024 both ways, 2048 x 512 becomes 1024 x 512. A limit of zero counts as no limit.
  D3DCAPS8 caps{};
  if (FAILED(device->GetDeviceCaps(&caps))) return;
  if (caps.MaxTextureWidth && width > caps.MaxTextureWidth) width = caps.MaxTextureWidth;
  if (caps.MaxTextureHeight && height > caps.MaxTextureHeight) height = caps.MaxTextureHeight;
}

// Rewrites the caller's variable when the format is unknown, so a caller that needs the original
// value must pass a copy. Only the two 8-bit-per-channel formats with blue in the low byte pass,
// because the level writer stores 32-bit texels directly.
bool ResolveFormat(D3DFORMAT& format) {
  if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;
  return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Each destination texel is the rounded mean of the source block it covers: 2 x 2 for a mip step.
Texels BoxFilter(const Texels& src, UINT sw, UINT sh, UINT dw, UINT dh) {
  Texels dst(static_cast<std::size_t>(dw) * dh);
  // Both sides must halve exactly. A 4 x 1 level going to 2 x 1, or one with an odd side, takes
  // the general loop below, since there is no second row or the blocks are uneven.
  if (sw == 2 * dw && sh == 2 * dh) {
    // The usual halving: 2 x 2 blocks, four channels added in parallel in 16-bit lanes.
    for (UINT y = 0; y < dh; ++y) {
      const std::uint32_t* row0 = src.data() + static_cast<std::size_t>(2 * y) * sw;
      const std::uint32_t* row1 = row0 + sw;
      std::uint32_t* out = dst.data() + static_cast<std::size_t>(y) * dw;
      for (UINT x = 0; x < dw; ++x) {
        // Moves the four 8-bit channels to bits 0, 16, 32 and 48. Four texels plus the rounding 2
        // reach at most 4 * 255 + 2 = 1022 in a lane, so no sum carries into the next channel.
        const auto spread = [](std::uint32_t t) {
          return (std::uint64_t{t} & 0xff) | (std::uint64_t{t} & 0xff00) << 8 |
                 (std::uint64_t{t} & 0xff0000) << 16 | (std::uint64_t{t} & 0xff000000) << 24;
        };
        const std::uint64_t sum = spread(row0[2 * x]) + spread(row0[2 * x + 1]) +
                                  spread(row1[2 * x]) + spread(row1[2 * x + 1]) +
                                  0x0002000200020002ull;
        // The shift divides the lanes by four but pushes the low bits of one lane into the top of
        // the lane below, which the mask removes. Channel values 10, 11, 12 and 13 sum to 46; 46 +
        // 2 = 48, and 48 >> 2 = 12, the mean 11.5 rounded up.
        const std::uint64_t q = sum >> 2 & 0x00ff00ff00ff00ffull;
        out[x] = static_cast<std::uint32_t>((q & 0xff) | (q >> 8 & 0xff00) | (q >> 16 & 0xff0000) |
                                            (q >> 24 & 0xff000000));
      }
    }
    return dst;
  }
  for (UINT y = 0; y < dh; ++y) {
    const UINT y0 = static_cast<UINT>(std::uint64_t{y} * sh / dh);
    // Blocks meet without gaps or overlap when shrinking: 5 rows into 2 gives rows 0 to 1 and rows
    // 2 to 4. The max keeps at least one row in the block when the destination is the larger side,
    // so the count below is never zero. The 64-bit products avoid overflow.
    const UINT y1 = std::max(y0 + 1, static_cast<UINT>(std::uint64_t{y + 1} * sh / dh));
    for (UINT x = 0; x < dw; ++x) {
      const UINT x0 = static_cast<UINT>(std::uint64_t{x} * sw / dw);
      const UINT x1 = std::max(x0 + 1, static_cast<UINT>(std::uint64_t{x + 1} * sw / dw));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (UINT sy = y0; sy < y1; ++sy)
        for (UINT sx = x0; sx < x1; ++sx) {
          const std::uint32_t t = src[static_cast<std::size_t>(sy) * sw + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (t >> (8 * c)) & 0xff;
        }
      // Adding half the count before dividing rounds to nearest, matching the + 2 of the halving
      // path.
      const std::uint64_t count = std::uint64_t{y1 - y0} * (x1 - x0);
      std::uint32_t out = 0;
      for (int c = 0; c < 4; ++c)
        out |= static_cast<std::uint32_t>((sum[c] + count / 2) / count) << (8 * c);
      dst[static_cast<std::size_t>(y) * dw + x] = out;
    }
  }
  return dst;
}

// Bilinear resampling with texel centres aligned and edges clamped.
Texels Bilinear(const Texels& src, UINT sw, UINT sh, UINT dw, UINT dh) {
  Texels dst(static_cast<std::size_t>(dw) * dh);
  auto at = [&](UINT x, UINT y) { return src[static_cast<std::size_t>(y) * sw + x]; };
  for (UINT y = 0; y < dh; ++y) {
    // Maps the centre of a destination texel into source coordinates. Going from 2 rows to 4, the
    // rows land at -0.25, 0.25, 0.75 and 1.25; the clamp turns the outer two into 0 and 1, so they
    // copy the edge rows, while row 1 takes a quarter of source row 1.
    const float fy = std::clamp((y + 0.5f) * sh / dh - 0.5f, 0.0f, static_cast<float>(sh - 1));
    const UINT y0 = static_cast<UINT>(fy), y1 = std::min(y0 + 1, sh - 1);
    const float wy = fy - static_cast<float>(y0);
    for (UINT x = 0; x < dw; ++x) {
      const float fx = std::clamp((x + 0.5f) * sw / dw - 0.5f, 0.0f, static_cast<float>(sw - 1));
      const UINT x0 = static_cast<UINT>(fx), x1 = std::min(x0 + 1, sw - 1);
      const float wx = fx - static_cast<float>(x0);
      std::uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        auto ch = [c](std::uint32_t t) { return static_cast<float>((t >> (8 * c)) & 0xff); };
        const float top = ch(at(x0, y0)) * (1 - wx) + ch(at(x1, y0)) * wx;
        const float bottom = ch(at(x0, y1)) * (1 - wx) + ch(at(x1, y1)) * wx;
        // The weights sum to one, so the blend stays within 0 to 255, and adding 0.5 before
        // truncation rounds it without spilling into the next channel.
        out |= static_cast<std::uint32_t>(top * (1 - wy) + bottom * wy + 0.5f) << (8 * c);
      }
      dst[static_cast<std::size_t>(y) * dw + x] = out;
    }
  }
  return dst;
}

HRESULT WriteLevel(IDirect3DTexture8* texture, UINT level, const Texels& texels, UINT width,
                   UINT height, bool opaque) {
  D3DLOCKED_RECT locked{};
  const HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  // A pitch smaller than a row of texels would make the copies below overlap or run past the
  // level. The level is unlocked before the error is returned. A larger pitch is fine, as rows are
  // addressed by pitch and not by width.
  if (!locked.pBits || locked.Pitch < static_cast<INT>(width * 4)) {
    texture->UnlockRect(level);
    return D3DERR_INVALIDCALL;
  }
  auto* rows = static_cast<unsigned char*>(locked.pBits);
  for (UINT y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::size_t>(y) * locked.Pitch);
    const std::uint32_t* src = texels.data() + static_cast<std::size_t>(y) * width;
    // The unused byte of an X8R8G8B8 level is filled with 0xff instead of whatever alpha the
    // decoded image carried.
    if (opaque)
      for (UINT x = 0; x < width; ++x) row[x] = src[x] | 0xff000000u;
    else
      std::memcpy(row, src, width * 4);
  }
  return texture->UnlockRect(level);
}

// Whether the new texture took the contents another texture offered under the key.
bool Adopt(IDirect3DTexture8* texture, const std::string* share) {
  return share && D3D8AdoptTextureContents(texture, share->data(), static_cast<UINT>(share->size()));
}

HRESULT CreateFromImage(IDirect3DDevice8* device, DecodedImage& image, UINT width, UINT height,
                        UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                        IDirect3DTexture8** texture, std::vector<d3dxtex::ChainLevel>* keep,
                        const std::string* share) {
  // Reports the source image as decoded, before the colour key, resizing or device limits have any
  // effect.
  if (srcInfo) {
    *srcInfo = D3DXIMAGE_INFO{image.width,
                              image.height,
                              1,
                              1,
                              image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8,
                              D3DRTYPE_TEXTURE,
                              image.format == ImageFileFormat::Jpeg ? D3DXIFF_JPG : D3DXIFF_PNG};
  }
  // Zero switches the key off. The match covers all 32 bits, alpha included: 0xffff00ff clears
  // opaque magenta to transparent black but leaves 0x80ff00ff alone. It runs before any resizing,
  // while the key colour is still unblended.
  if (colorKey != 0)
    std::replace(image.texels.begin(), image.texels.end(), static_cast<std::uint32_t>(colorKey),
                 std::uint32_t{0});

  UINT w = IsDefault(width) ? image.width : width;
  UINT h = IsDefault(height) ? image.height : height;
  FitToDevice(device, w, h);
  const UINT full = FullChain(w, h);
  // A request for more levels than the size allows is cut to the full chain: 12 levels for a 256 x
  // 256 texture become 9.
  const UINT levels = IsDefault(mipLevels) ? full : std::min(mipLevels, full);

  IDirect3DTexture8* created = nullptr;
  HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, &created);
  if (FAILED(hr) || !created) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;

  // Level sizes come from the texture itself, in case the device adjusted them. Contents
  // another texture already holds are not written again; the chain is still made, to be kept.
  const bool adopted = Adopt(created, share);
  const bool opaque = format == D3DFMT_X8R8G8B8;
  // Takes over the texels to avoid a copy. The image's buffer must not be read after this, though
  // its width and height still are.
  Texels current = std::move(image.texels);
  UINT cw = image.width, ch = image.height;
  const UINT count = created->GetLevelCount();
  for (UINT level = 0; level < count && SUCCEEDED(hr); ++level) {
    D3DSURFACE_DESC desc{};
    hr = created->GetLevelDesc(level, &desc);
    if (FAILED(hr)) break;
    // Here current, cw and ch still describe the level above, or the decoded image for level 0.
    // The first resize may enlarge or shrink, hence bilinear; later ones average blocks of the
    // previous level. An image that already has the level's size passes through unchanged.
    if (desc.Width != cw || desc.Height != ch) {
      current = level == 0 ? Bilinear(current, cw, ch, desc.Width, desc.Height)
                           : BoxFilter(current, cw, ch, desc.Width, desc.Height);
      cw = desc.Width;
      ch = desc.Height;
    }
    if (!adopted) hr = WriteLevel(created, level, current, cw, ch, opaque);
    // Stores a copy, because current is still the source for the next level. After a failure the
    // list may be incomplete, so callers should use it only on success.
    if (keep) keep->push_back({cw, ch, current});
  }
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *texture = created;
  return D3D_OK;
}

// A texture filled from a kept chain; false when the device would make other level sizes.
bool CreateFromChain(IDirect3DDevice8* device, const D3DXIMAGE_INFO& info,
                     const std::vector<d3dxtex::ChainLevel>& chain, UINT width, UINT height,
                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                     D3DXIMAGE_INFO* srcInfo, IDirect3DTexture8** texture, HRESULT* result,
                     const std::string* share) {
  UINT w = IsDefault(width) ? info.Width : width;
  UINT h = IsDefault(height) ? info.Height : height;
  FitToDevice(device, w, h);
  const UINT full = FullChain(w, h);
  const UINT levels = IsDefault(mipLevels) ? full : std::min(mipLevels, full);
  // The size and level count must equal what a fresh load would request now. A different device
  // limit, for example, changes w or h and sends the caller back to decoding.
  if (chain.empty() || chain[0].width != w || chain[0].height != h || chain.size() != levels)
    return false;
  if (srcInfo) *srcInfo = info;
  IDirect3DTexture8* created = nullptr;
  HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, &created);
  // True means the request was handled, not that it succeeded: the error goes out through result,
  // and the caller does not try decoding after it.
  if (FAILED(hr) || !created) {
    *result = FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    return true;
  }
  for (UINT level = 0; level < levels; ++level) {
    D3DSURFACE_DESC desc{};
    if (FAILED(created->GetLevelDesc(level, &desc)) || desc.Width != chain[level].width ||
        desc.Height != chain[level].height) {
      // The device chose other level sizes than the kept ones, so this texture is given up and the
      // caller rebuilds the chain from the image bytes.
      created->Release();
      return false;
    }
  }
  const bool opaque = format == D3DFMT_X8R8G8B8;
  const bool adopted = Adopt(created, share);
  for (UINT level = 0; level < levels && SUCCEEDED(hr) && !adopted; ++level)
    hr = WriteLevel(created, level, chain[level].texels, chain[level].width, chain[level].height,
                    opaque);
  if (FAILED(hr)) {
    created->Release();
    *result = hr;
    return true;
  }
  *texture = created;
  *result = D3D_OK;
  return true;
}

HRESULT CreateFromMemory(IDirect3DDevice8* device, LPCVOID data, UINT size, UINT width,
                         UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, IDirect3DTexture8** texture,
                         std::vector<d3dxtex::ChainLevel>* keep, const std::string* share) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !data || size == 0 || !ResolveFormat(format)) return D3DERR_INVALIDCALL;
  DecodedImage image;
  std::string error;
  if (!DecodeImage(data, size, image, error)) return D3DXERR_INVALIDDATA;
  return CreateFromImage(device, image, width, height, mipLevels, usage, format, pool, colorKey,
                         srcInfo, texture, keep, share);
}

// What a texture made from the bytes with the arguments holds, exactly: the device lets textures
// of the same key share their contents.
std::string ContentsKey(const d3dxtex::ChainSource& source) {
  // The arguments form a prefix of fixed length, five DWORDs or 20 bytes, so they cannot run into
  // the image bytes that follow. The key is binary and may contain zero bytes, which is why it
  // travels with an explicit length.
  const DWORD fields[] = {source.size, source.width, source.height, source.mipLevels,
                          source.colorKey};
  std::string key(reinterpret_cast<const char*>(fields), sizeof fields);
  key.append(static_cast<const char*>(source.data), source.size);
  return key;
}

// Tags a texture with the resource it came from, for the device's call record.
void NameByResource(IDirect3DTexture8* texture, LPCSTR resource) {
  // An integer identifier such as 105 becomes "#105"; a string name replaces the '#' altogether.
  std::string name(1, '#');
  if (IS_INTRESOURCE(resource)) name += std::to_string(reinterpret_cast<ULONG_PTR>(resource));
  else name = resource;
  D3D8SetResourceName(texture, name.c_str());
}

}  // namespace

// The filter and palette arguments have no effect. Nothing is kept or shared on this path, since
// the two trailing null arguments turn both off.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, LPCVOID data, UINT size,
                                            UINT width, UINT height, UINT mipLevels,
                                            DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD /*filter*/, DWORD /*mipFilter*/,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* /*palette*/,
                                            IDirect3DTexture8** texture) {
  return CreateFromMemory(device, data, size, width, height, mipLevels, usage, format, pool,
                          colorKey, srcInfo, texture, nullptr, nullptr);
}

HRESULT D3DXCreateTextureFromResourceExA(IDirect3DDevice8* device, HMODULE module,
                                         LPCSTR resource, UINT width, UINT height,
                                         UINT mipLevels, DWORD usage, D3DFORMAT format,
                                         D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                         D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                         PALETTEENTRY* palette, IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !resource) return D3DERR_INVALIDCALL;
  HRSRC found = FindResourceA(module, resource, RT_RCDATA);
  if (!found) return D3DXERR_INVALIDDATA;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return D3DXERR_INVALIDDATA;
  // Resources stay the same while the program runs: their finished chains are kept, and a
  // texture made again from one is filled from there, or shares the contents of a live texture
  // made from the same bytes and arguments.
  (void)filter, (void)mipFilter, (void)palette;
  const d3dxtex::ChainSource source{data, size, width, height, mipLevels, colorKey};
  const std::string key = ContentsKey(source);
  // Runs on both the kept and the decoded path. It touches *texture only on success, as that
  // pointer is still null after a failure.
  const auto finish = [&](HRESULT hr) {
    if (SUCCEEDED(hr)) {
      D3D8OfferTextureContents(*texture, key.data(), static_cast<UINT>(key.size()));
      NameByResource(*texture, resource);
    }
    return hr;
  };
  HRESULT hr = D3D_OK;
  D3DFORMAT resolved = format;
  // The format is resolved in a copy. An unsupported one skips the kept chain and falls through to
  // CreateFromMemory, which rejects it with D3DERR_INVALIDCALL.
  if (ResolveFormat(resolved) &&
      d3dxtex::UseKeptChain(source, [&](const D3DXIMAGE_INFO& info,
                                        const std::vector<d3dxtex::ChainLevel>& chain) {
        return CreateFromChain(device, info, chain, width, height, mipLevels, usage, resolved,
                               pool, srcInfo, texture, &hr, &key);
      }))
    return finish(hr);
  std::vector<d3dxtex::ChainLevel> chain;
  D3DXIMAGE_INFO info{};
  // The image description is stored along with the chain, so it is collected even when the caller
  // did not ask for it.
  D3DXIMAGE_INFO* infoOut = srcInfo ? srcInfo : &info;
  hr = CreateFromMemory(device, data, size, width, height, mipLevels, usage, format, pool,
                        colorKey, infoOut, texture, &chain, &key);
  if (SUCCEEDED(hr)) d3dxtex::KeepChain(source, *infoOut, std::move(chain));
  return finish(hr);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR file,
                                   IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !file) return D3DERR_INVALIDCALL;
  std::vector<std::uint8_t> bytes;
  if (!d3dx8file::ReadWholeFile(file, bytes)) return D3DXERR_INVALIDDATA;
  // Uses the image's own size, a full mip chain and no colour key. The bytes only need to live
  // until the call returns, as the texture receives decoded texels.
  return D3DXCreateTextureFromFileInMemoryEx(
      device, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT,
      D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
      nullptr, texture);
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !ResolveFormat(format)) return D3DERR_INVALIDCALL;
  // With no image to take a size from, a default side becomes 256. The levels are allocated but
  // not filled here.
  UINT w = IsDefault(width) ? 256 : width;
  UINT h = IsDefault(height) ? 256 : height;
  FitToDevice(device, w, h);
  const UINT full = FullChain(w, h);
  const UINT levels = IsDefault(mipLevels) ? full : std::min(mipLevels, full);
  IDirect3DTexture8* created = nullptr;
  const HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, &created);
  if (FAILED(hr) || !created) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
  *texture = created;
  return D3D_OK;
}
