// Face and vertex orders for OptimizeInplace, and face adjacency. Every decision depends only
// on indices and attributes (ties go to the lower index), so equal topologies get equal orders.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>

#include "mesh_internal.h"

namespace d3dxmesh {

namespace {

// Number of vertices the simulated cache holds. CacheOrder uses it as both the ring size and the
// wrap-around modulus, so a change alters the face orders it produces.
constexpr int kCacheSize = 16;

// Greedy vertex-cache order of one attribute group: take the unemitted face with the most
// vertices in a simulated FIFO cache, else the next face in order.
void CacheOrder(const DWORD* indices, std::vector<DWORD>& group, DWORD vertexCount) {
  // Works on positions within the group rather than mesh face numbers, so a tie goes to the face
  // that came earlier in the group. Every index must be below vertexCount, because the tables are
  // sized by it.
  const std::size_t n = group.size();
  if (n < 2) return;
  // Faces of each vertex (group positions), in CSR form.
  std::vector<DWORD> start(vertexCount + 1, 0);
  // Counts go one slot high so that the running sum leaves start[v] at the first face of v. Faces
  // (0,1,2) and (2,1,3) give counts 1,2,2,1 and start = 0,1,3,5,6.
  for (DWORD f : group)
    for (int k = 0; k < 3; ++k) ++start[indices[f * 3 + k] + 1];
  for (DWORD v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  std::vector<DWORD> faceOf(start.back());
  // A separate write position per vertex, because start must stay intact for the lookups below.
  std::vector<DWORD> fill(start.begin(), start.end() - 1);
  for (std::size_t g = 0; g < n; ++g)
    for (int k = 0; k < 3; ++k) faceOf[fill[indices[group[g] * 3 + k]]++] = static_cast<DWORD>(g);

  std::vector<char> emitted(n, 0);
  std::vector<char> cachedFlag(vertexCount, 0);  // whether a vertex is in the FIFO
  std::vector<DWORD> order;
  order.reserve(n);
  DWORD cache[kCacheSize];
  int cached = 0, head = 0;  // FIFO ring
  auto inCache = [&](DWORD v) { return cachedFlag[v] != 0; };
  std::size_t cursor = 0;
  while (order.size() < n) {
    std::size_t best = n;
    int bestScore = 0;
    // Candidates are only faces touching a cached vertex, so each scores 1 to 3 and beats the
    // initial 0. best stays n only when the cache is empty or its vertices have no unemitted face
    // left.
    for (int i = 0; i < cached; ++i) {
      const DWORD v = cache[i];
      for (DWORD j = start[v]; j < start[v + 1]; ++j) {
        const DWORD g = faceOf[j];
        if (emitted[g]) continue;
        const DWORD* face = indices + std::size_t{group[g]} * 3;
        const int score = inCache(face[0]) + inCache(face[1]) + inCache(face[2]);
        if (score > bestScore || (score == bestScore && g < best)) best = g, bestScore = score;
      }
    }
    // The cursor only moves forward, since an emitted face never becomes free again. The outer
    // condition guarantees that one is still left to find.
    if (best == n) {
      while (emitted[cursor]) ++cursor;
      best = cursor;
    }
    emitted[best] = 1;
    order.push_back(group[best]);
    for (int k = 0; k < 3; ++k) {
      const DWORD v = indices[group[best] * 3 + k];
      // A hit leaves the vertex where it is: the order is first in, first out, not least recently
      // used.
      if (inCache(v)) continue;
      if (cached < kCacheSize) {
        cache[cached++] = v;
      } else {
        // Once the ring is full, head is the oldest entry. Its flag must be cleared before the
        // slot is overwritten, or the evicted vertex would go on counting as cached.
        cachedFlag[cache[head]] = 0;
        cache[head] = v;
        head = (head + 1) % kCacheSize;
      }
      cachedFlag[v] = 1;
    }
  }
  group.swap(order);
}

}  // namespace

// Both orders map new to old: plan.faces[new] and plan.vertices[new] hold old numbers, while
// newIndex is the inverse for vertices. The face order is settled first because the vertex order
// follows it.
void PlanOptimization(const MeshData& data, DWORD flags, Reordering& plan) {
  const DWORD faces = static_cast<DWORD>(data.indices.size() / 3);
  const DWORD vertices = data.VertexCount();
  const bool sort = (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE |
                              D3DXMESHOPT_STRIPREORDER)) != 0;
  plan.faces.resize(faces);
  for (DWORD f = 0; f < faces; ++f) plan.faces[f] = f;
  plan.table.clear();
  if (sort) {
    // Stability keeps the input order within an attribute. Attributes 1,0,1,0 give faces 1,3,0,2
    // and table rows (attribute 0, start 0, count 2) and (attribute 1, start 2, count 2).
    std::stable_sort(plan.faces.begin(), plan.faces.end(), [&](DWORD a, DWORD b) {
      return data.attributes[a] < data.attributes[b];
    });
    std::vector<DWORD> group;
    for (DWORD at = 0; at < faces;) {
      DWORD end = at;
      while (end < faces && data.attributes[plan.faces[end]] == data.attributes[plan.faces[at]])
        ++end;
      if (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) {
        group.assign(plan.faces.begin() + at, plan.faces.begin() + end);
        CacheOrder(data.indices.data(), group, vertices);
        std::copy(group.begin(), group.end(), plan.faces.begin() + at);
      }
      // The vertex span stays zero here, as it depends on the vertex order chosen further down.
      plan.table.push_back({data.attributes[plan.faces[at]], at, end - at, 0, 0});
      at = end;
    }
  }

  // Vertices in order of first use; unused ones are dropped (compact) or kept at the end.
  plan.vertices.clear();
  // 0xFFFFFFFF marks a vertex that has no new place yet.
  std::vector<DWORD> newIndex(vertices, 0xFFFFFFFF);
  // Tested first, so it wins over compaction: every vertex keeps its number, used or not.
  if (flags & D3DXMESHOPT_IGNOREVERTS) {
    for (DWORD v = 0; v < vertices; ++v) plan.vertices.push_back(v), newIndex[v] = v;
  } else if (sort || (flags & D3DXMESHOPT_COMPACT)) {
    for (DWORD f : plan.faces)
      for (int k = 0; k < 3; ++k) {
        const DWORD v = data.indices[f * 3 + k];
        if (newIndex[v] == 0xFFFFFFFF) {
          newIndex[v] = static_cast<DWORD>(plan.vertices.size());
          plan.vertices.push_back(v);
        }
      }
    if (!(flags & D3DXMESHOPT_COMPACT))
      for (DWORD v = 0; v < vertices; ++v)
        if (newIndex[v] == 0xFFFFFFFF) {
          newIndex[v] = static_cast<DWORD>(plan.vertices.size());
          plan.vertices.push_back(v);
        }
  } else {
    for (DWORD v = 0; v < vertices; ++v) plan.vertices.push_back(v), newIndex[v] = v;
  }
  // The span is inclusive from lowest to highest new index, so it may cover vertices the group
  // does not use: indices 4, 6 and 9 give start 4, count 6.
  for (D3DXATTRIBUTERANGE& r : plan.table) {
    DWORD lo = 0xFFFFFFFF, hi = 0;
    for (DWORD f = r.FaceStart; f < r.FaceStart + r.FaceCount; ++f)
      for (int k = 0; k < 3; ++k) {
        const DWORD v = newIndex[data.indices[plan.faces[f] * 3 + k]];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    r.VertexStart = lo;
    r.VertexCount = hi - lo + 1;
  }
}

void Adjacency(const float* positions, UINT stride, DWORD vertexCount, const DWORD* indices,
               DWORD faceCount, DWORD* adjacency) {
  // Weld vertices at equal positions.
  std::vector<DWORD> weld(vertexCount);
  std::unordered_map<std::string, DWORD> seen;
  const auto* base = reinterpret_cast<const std::uint8_t*>(positions);
  for (DWORD v = 0; v < vertexCount; ++v) {
    std::string key(reinterpret_cast<const char*>(base + std::size_t(v) * stride), 12);
    // emplace keeps an existing entry, so each vertex maps to the lowest index with the same
    // twelve position bytes. No tolerance is applied.
    weld[v] = seen.emplace(std::move(key), v).first->second;
  }
  struct EdgeRef {
    std::uint64_t key;
    DWORD face;
    int edge;
  };
  std::vector<EdgeRef> edges;
  edges.reserve(std::size_t(faceCount) * 3);
  for (DWORD f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      // Edge k runs from corner k to the next one, and edge 2 closes back to corner 0.
      const DWORD a = weld[indices[f * 3 + k]], b = weld[indices[f * 3 + (k + 1) % 3]];
      // The smaller index goes in the high half, so both directions share a key: 5 to 2 and 2 to 5
      // both become 2 << 32 | 5.
      edges.push_back({std::uint64_t(std::min(a, b)) << 32 | std::max(a, b), f, k});
    }
  // Puts equal edges side by side with faces ascending, so the first entry of a run is its lowest
  // face.
  std::sort(edges.begin(), edges.end(), [](const EdgeRef& x, const EdgeRef& y) {
    return std::tie(x.key, x.face, x.edge) < std::tie(y.key, y.face, y.edge);
  });
  std::fill(adjacency, adjacency + std::size_t(faceCount) * 3, 0xFFFFFFFF);
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t end = i;
    while (end < edges.size() && edges[end].key == edges[i].key) ++end;
    // Each face's neighbour is the lowest other face on the edge.
    const DWORD first = edges[i].face;
    // With faces 2, 5 and 7 on one edge, face 2 gets 5 while 5 and 7 both get 2. An edge used by
    // one face alone keeps 0xFFFFFFFF.
    DWORD second = 0xFFFFFFFF;
    for (std::size_t j = i; j < end && second == 0xFFFFFFFF; ++j)
      if (edges[j].face != first) second = edges[j].face;
    for (std::size_t j = i; j < end; ++j)
      adjacency[edges[j].face * 3 + edges[j].edge] = edges[j].face == first ? second : first;
    i = end;
  }
}

}  // namespace d3dxmesh
