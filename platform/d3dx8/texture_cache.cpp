/*
 * Keeps finished mip chains in one process-wide list, found by comparing the encoded bytes and
 * build arguments. A hit moves its entry to the front and hands the chain to a callback; new
 * chains enter at the front and push old ones off the back. One mutex guards the list and its
 * running cost.
 */
#include "texture_cache.h"

#include <cstring>
#include <list>
#include <mutex>

namespace d3dxtex {

namespace {

// Enough for the few images that many objects share; each chain of a 256 x 256 image is 350 KB.
constexpr std::size_t kKeptBytes = 2u << 20;

struct Entry {
  std::vector<unsigned char> bytes;
  UINT width, height, mipLevels;
  D3DCOLOR colorKey;
  D3DXIMAGE_INFO info;
  std::vector<ChainLevel> chain;
  std::size_t cost;
};

struct Cache {
  std::mutex mutex;
  std::list<Entry> entries;  // most recently used first
  std::size_t cost = 0;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // never destroyed: usable until the process ends
  return *cache;
}

// The cheap comparisons come first; memcmp relies on the sizes being equal.
bool Matches(const Entry& e, const ChainSource& s) {
  return e.width == s.width && e.height == s.height && e.mipLevels == s.mipLevels &&
         e.colorKey == s.colorKey && e.bytes.size() == s.size &&
         std::memcmp(e.bytes.data(), s.data, s.size) == 0;
}

}  // namespace

bool UseKeptChain(const ChainSource& source,
                  const std::function<bool(const D3DXIMAGE_INFO&, const std::vector<ChainLevel>&)>& use) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if (!Matches(*it, source)) continue;
    // splice relinks the node without copying, so it stays valid for the call below.
    cache.entries.splice(cache.entries.begin(), cache.entries, it);
    // Runs with the lock held, so the chain cannot be evicted meanwhile. The callback must not
    // call back into this cache, as the mutex is not recursive.
    return use(it->info, it->chain);
  }
  return false;
}

void KeepChain(const ChainSource& source, const D3DXIMAGE_INFO& info, std::vector<ChainLevel>&& chain) {
  std::size_t cost = source.size;
  for (const ChainLevel& level : chain) cost += level.texels.size() * sizeof(std::uint32_t);
  // A larger chain would push out every entry, itself included.
  if (cost > kKeptBytes) return;
  const auto* bytes = static_cast<const unsigned char*>(source.data);
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // Another thread may have kept the same chain since the caller's lookup missed.
  for (const Entry& e : cache.entries)
    if (Matches(e, source)) return;
  cache.entries.push_front({std::vector<unsigned char>(bytes, bytes + source.size), source.width,
                            source.height, source.mipLevels, source.colorKey, info,
                            std::move(chain), cost});
  cache.cost += cost;
  // Stops before reaching the new entry, whose own cost fits the limit.
  while (cache.cost > kKeptBytes) {
    cache.cost -= cache.entries.back().cost;
    cache.entries.pop_back();
  }
}

}  // namespace d3dxtex
