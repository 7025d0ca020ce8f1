// Finished mip chains of resource images, so that a resource that several objects use is
// decoded, colour-keyed and filtered once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "d3dx8_texture.h"

namespace d3dxtex {

struct ChainLevel {
  UINT width = 0, height = 0;
  std::vector<std::uint32_t> texels;  // 0xAARRGGBB, rows top to bottom
};

// What a chain was made from: the encoded bytes and the arguments that shape the levels.
struct ChainSource {
  const void* data;
  UINT size;
  UINT width, height, mipLevels;
  D3DCOLOR colorKey;
};

// Calls use(info, chain) under the cache's lock with the chain made from the same bytes and
// arguments, and returns what it returns; false when there is none.
bool UseKeptChain(const ChainSource& source,
                  const std::function<bool(const D3DXIMAGE_INFO&, const std::vector<ChainLevel>&)>& use);
// Keeps a copy of the bytes with the chain; the least recently used chains go once the kept
// chains pass 2 MB.
void KeepChain(const ChainSource& source, const D3DXIMAGE_INFO& info, std::vector<ChainLevel>&& chain);

}  // namespace d3dxtex
