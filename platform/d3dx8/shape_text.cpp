// Extruded 3-D text: FreeType outlines of the selected font, flattened, capped through the GLU
// tessellator and joined by side walls.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "d3dx8_shapes.h"
#include "gdi_font.h"
#include "mesh_internal.h"

namespace {

struct Point {
  double x, y;
};
using Contour = std::vector<Point>;

// Collects a glyph's outline as flattened contours in em units, shifted by the pen position.
struct Flattener {
  double scale = 1.0;  // font units to em
  // Already in em units, so Map adds it unscaled. It carries over from glyph to glyph while
  // contours is cleared.
  double penX = 0.0;
  double deviation = 0.001;
  std::vector<Contour> contours;
  // FreeType passes just the control and end points of a segment; its start is the point added
  // last.
  Point last{};

  Point Map(const FT_Vector* v) const { return {penX + v->x * scale, v->y * scale}; }
  void Add(Point p) { contours.back().push_back(p); last = p; }

  // The argument is the chord error of a single step, which falls with the square of the step
  // count. An error of 0.01 with deviation 0.001 gives sqrt(10) = 3.16, so 4 steps; a straight
  // curve still gets 1.
  int Segments(double curvature) const {
    const double n = std::ceil(std::sqrt(curvature / deviation));
    return static_cast<int>(std::clamp(n, 1.0, 256.0));
  }

  // The four callbacks are driven by FT_Outline_Decompose, with the Flattener as user data. A
  // non-zero return stops it, and D3DXCreateTextA then fails.
  static int MoveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->contours.emplace_back();
    f->Add(f->Map(to));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    if (f->contours.empty()) return 1;
    f->Add(f->Map(to));
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    if (f->contours.empty()) return 1;
    const Point p0 = f->last, c = f->Map(control), p1 = f->Map(to);
    // Chord error of n equal steps: |p0 - 2c + p1| / (4 n^2).
    const double ddx = p0.x - 2 * c.x + p1.x, ddy = p0.y - 2 * c.y + p1.y;
    // For p0 = (0,0), c = (0.5,1), p1 = (1,0) the second difference has length 2, so one chord is
    // off by 0.5; at deviation 0.001 that takes 23 steps.
    const int n = f->Segments(std::hypot(ddx, ddy) / 4.0);
    // Starts at 1 because p0 is already stored; at i = n, u is 0 and the point is p1 itself.
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1.0 - t;
      f->Add({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x,
              u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* c1v, const FT_Vector* c2v, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    if (f->contours.empty()) return 1;
    const Point p0 = f->last, c1 = f->Map(c1v), c2 = f->Map(c2v), p1 = f->Map(to);
    // |B''| <= 6 max(|p0 - 2c1 + c2|, |c1 - 2c2 + p1|); chord error <= |B''| / (8 n^2).
    const double a = std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y);
    const double b = std::hypot(c1.x - 2 * c2.x + p1.x, c1.y - 2 * c2.y + p1.y);
    // This is an upper bound, so a curve may get more steps than it strictly needs. A larger
    // difference of 0.1 gives 0.075, and at deviation 0.001 that is 9 steps.
    const int n = f->Segments(6.0 * std::max(a, b) / 8.0);
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1.0 - t;
      const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
      f->Add({k0 * p0.x + k1 * c1.x + k2 * c2.x + k3 * p1.x,
              k0 * p0.y + k1 * c1.y + k2 * c2.y + k3 * p1.y});
    }
    return 0;
  }
};

// Triangulates contours (non-zero winding) into indices of points; new points from
// intersections are appended.
struct Tessellation {
  // Not owned: the caller's vector, already holding the contour points, to which Combine appends.
  std::vector<Point>* points;
  std::deque<std::array<GLdouble, 3>> coords;  // stable storage for GLU's vertex pointers
  std::vector<DWORD> triangles;
  // GLU reports trouble through the error callback and not through return values, so it is
  // recorded here until Tessellate returns.
  bool failed = false;

  // The pointer is an index in disguise and must not be dereferenced; index 0 arrives as null.
  static void Vertex(void* data, void* self) {
    static_cast<Tessellation*>(self)->triangles.push_back(
        static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(data)));
  }
  // GLU calls this where edges cross or points merge. The size before the push is the index of the
  // new point, so the two steps must keep this order. The blend weights are unused because a point
  // has nothing but its position.
  static void Combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* self) {
    auto* t = static_cast<Tessellation*>(self);
    *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(t->points->size()));
    t->points->push_back({coords[0], coords[1]});
  }
  static void EdgeFlag(GLboolean, void*) {}  // its presence makes GLU emit plain triangles
  static void Begin(GLenum, void*) {}
  static void Error(GLenum, void* self) { static_cast<Tessellation*>(self)->failed = true; }
};

using Callback = void (*)();

// points must hold the contours' points end to end in the same order, since the indices given to
// GLU simply count up across contours. It may be longer on return, so callers must build vertices
// from it afterwards.
bool Tessellate(const std::vector<Contour>& contours, std::vector<Point>& points,
                std::vector<DWORD>& triangles) {
  GLUtesselator* tess = gluNewTess();
  if (!tess) return false;
  Tessellation t{&points, {}, {}, false};
  // Contours of the same direction that overlap merge into one area, while an inner contour of
  // opposite direction cancels the winding and leaves a hole.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  // Fixes the projection to the x-y plane, so GLU need not derive a normal from the points.
  gluTessNormal(tess, 0.0, 0.0, 1.0);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Tessellation::Begin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Tessellation::Vertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&Tessellation::Combine));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&Tessellation::EdgeFlag));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Tessellation::Error));
  // The address of t comes back as the last argument of every callback registered above, so t must
  // outlive gluTessEndPolygon.
  gluTessBeginPolygon(tess, &t);
  DWORD index = 0;
  for (const Contour& c : contours) {
    gluTessBeginContour(tess);
    for (const Point& p : c) {
      GLdouble* xyz = t.coords.emplace_back(std::array<GLdouble, 3>{p.x, p.y, 0.0}).data();
      gluTessVertex(tess, xyz, reinterpret_cast<void*>(static_cast<std::uintptr_t>(index++)));
    }
    gluTessEndContour(tess);
  }
  // GLU may hold back its work until this call, so the coordinates in t.coords must still be alive
  // here.
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  triangles = std::move(t.triangles);
  // Drops an incomplete last triangle, so the caller can read indices in threes.
  triangles.resize(triangles.size() / 3 * 3);
  return !t.failed;
}

// Drops repeated points, the closing copy of the first point, and points in the middle of a
// straight run (the caps would not use them, leaving gaps against the walls).
void Clean(Contour& c) {
  Contour out;
  for (const Point& p : c)
    if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
  while (out.size() > 1 && out.back().x == out.front().x && out.back().y == out.front().y)
    out.pop_back();
  // Removing a point gives its neighbours a new neighbour, so passes repeat until one changes
  // nothing. Three points are kept at the least.
  for (bool changed = true; changed && out.size() > 3;) {
    changed = false;
    for (std::size_t i = 0; i < out.size() && out.size() > 3; ++i) {
      const Point& a = out[(i + out.size() - 1) % out.size()];
      const Point& b = out[i];
      const Point& n = out[(i + 1) % out.size()];
      // A zero cross product means the three points are in line, and a positive dot that the path
      // goes on forwards. (0,0), (1,0), (2,0) gives 0 and 1, so the middle goes; (0,0), (2,0),
      // (1,0) gives a dot of -2, a spike that stays.
      const double cross = (b.x - a.x) * (n.y - b.y) - (b.y - a.y) * (n.x - b.x);
      const double dot = (b.x - a.x) * (n.x - b.x) + (b.y - a.y) * (n.y - b.y);
      if (cross == 0.0 && dot > 0.0) {
        // The erase invalidates a, b and n, and the loop then skips the point that moves into slot
        // i; the next pass picks it up.
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
    }
  }
  c.swap(out);
}

// Owns the library and the face. The face must go first, because FT_Done_FreeType also frees the
// faces still open in the library.
class FreeTypeFace {
 public:
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // Call once per object. If a later step fails, the destructor frees what the earlier ones
  // opened. The units_per_EM test also protects the division that sets the scale.
  bool Open(const GdiFontInfo& info) {
    return FT_Init_FreeType(&library_) == 0 &&
           FT_New_Face(library_, info.facePath.c_str(), info.faceIndex, &face_) == 0 &&
           face_->units_per_EM > 0;
  }
  FT_Face Get() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace

// Works in em units throughout, so the selected font supplies a face file and the height of the
// GDI font has no effect. glyphMetrics, if given, needs one element per byte of text.
HRESULT D3DXCreateTextA(IDirect3DDevice8* device, HDC dc, LPCSTR text, float deviation,
                        float extrusion, ID3DXMesh** mesh, ID3DXBuffer** adjacency,
                        GLYPHMETRICSFLOAT* glyphMetrics) {
  if (adjacency) *adjacency = nullptr;
  if (!mesh) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  // Written as a negated comparison so that a NaN extrusion is refused too.
  if (!device || !text || !(extrusion >= 0.0f)) return D3DERR_INVALIDCALL;
  GdiFontInfo info;
  if (!GdiGetSelectedFontInfo(dc, &info)) return D3DERR_INVALIDCALL;
  FreeTypeFace face;
  if (!face.Open(info)) return E_FAIL;
  FT_Face ft = face.Get();

  Flattener flat;
  // In a face of 2048 units per em, a coordinate of 1024 becomes 0.5.
  flat.scale = 1.0 / ft->units_per_EM;
  flat.deviation = deviation > 0.0f ? deviation : 0.001;
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Flattener::MoveTo;
  funcs.line_to = &Flattener::LineTo;
  funcs.conic_to = &Flattener::ConicTo;
  funcs.cubic_to = &Flattener::CubicTo;

  std::vector<Contour> contours;
  // Kept in step with contours, so both must be pushed together.
  std::vector<bool> fillRight;  // per contour: TrueType orientation (filled on the right)
  FT_UInt previous = 0;
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length; ++i) {
    // The cast prevents sign extension: byte 0xE9 looks up character 233 and not a huge value.
    const FT_UInt glyph = FT_Get_Char_Index(ft, static_cast<unsigned char>(text[i]));
    // Index 0 stands for a missing glyph and also for "no previous glyph", and neither is kerned.
    // The kerning is in font units and must move the pen before the outline is read.
    if (previous && glyph && FT_HAS_KERNING(ft)) {
      FT_Vector kern{};
      if (FT_Get_Kerning(ft, previous, glyph, FT_KERNING_UNSCALED, &kern) == 0)
        flat.penX += kern.x * flat.scale;
    }
    previous = glyph;
    // Unscaled loading yields outline, metrics and advance in font units, so no pixel size has to
    // be set on the face.
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
      return E_FAIL;
    FT_GlyphSlot slot = ft->glyph;
    if (glyphMetrics) {
      GLYPHMETRICSFLOAT& m = glyphMetrics[i];
      m.gmfBlackBoxX = static_cast<float>(slot->metrics.width * flat.scale);
      m.gmfBlackBoxY = static_cast<float>(slot->metrics.height * flat.scale);
      // The x origin includes the pen, so it is measured from the start of the text and not from
      // the glyph's own cell.
      m.gmfptGlyphOrigin = {static_cast<float>(flat.penX + slot->metrics.horiBearingX * flat.scale),
                            static_cast<float>(slot->metrics.horiBearingY * flat.scale)};
      m.gmfCellIncX = static_cast<float>(slot->advance.x * flat.scale);
      m.gmfCellIncY = 0.0f;
    }
    // A blank such as a space has no contours; it still gets metrics and moves the pen.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0) {
      // One answer for the whole glyph, so holes share the value of the outer contour. An
      // undetermined orientation counts as filled on the right.
      const bool right = FT_Outline_Get_Orientation(&slot->outline) != FT_ORIENTATION_FILL_LEFT;
      flat.contours.clear();
      if (FT_Outline_Decompose(&slot->outline, &funcs, &flat) != 0) return E_FAIL;
      for (Contour& c : flat.contours) {
        Clean(c);
        if (c.size() < 3) continue;
        contours.push_back(std::move(c));
        fillRight.push_back(right);
      }
    }
    flat.penX += slot->advance.x * flat.scale;
  }
  // Empty text and text made up of blanks end here.
  if (contours.empty()) return E_FAIL;

  // Caps: one tessellation, placed at z = -depth (facing -z) and z = 0 (facing +z).
  std::vector<Point> points;
  // This must follow the order in which Tessellate numbers the points.
  for (const Contour& c : contours) points.insert(points.end(), c.begin(), c.end());
  std::vector<DWORD> caps;
  if (!Tessellate(contours, points, caps) || caps.empty()) return E_FAIL;

  d3dxmesh::MeshData data;
  data.fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
  std::vector<float> v;
  // Returns the index of the vertex it adds. The six floats match the position and normal declared
  // in fvf.
  auto vertex = [&](double x, double y, double z, double nx, double ny, double nz) {
    v.insert(v.end(), {float(x), float(y), float(z), float(nx), float(ny), float(nz)});
    return static_cast<DWORD>(v.size() / 6 - 1);
  };
  const double depth = extrusion;
  // Taken after Tessellate so that it includes the points added at intersections. The second cap
  // repeats the first block, so its indices are shifted by this count.
  const DWORD capCount = static_cast<DWORD>(points.size());
  for (const Point& p : points) vertex(p.x, p.y, -depth, 0, 0, -1);
  for (const Point& p : points) vertex(p.x, p.y, 0.0, 0, 0, 1);
  for (std::size_t t = 0; t < caps.size(); t += 3) {
    DWORD a = caps[t], b = caps[t + 1], c = caps[t + 2];
    // Twice the signed area: (0,0), (1,0), (0,1) gives 1 and keeps its order.
    const double area = (points[b].x - points[a].x) * (points[c].y - points[a].y) -
                        (points[c].x - points[a].x) * (points[b].y - points[a].y);
    if (area < 0.0) std::swap(b, c);  // now counter-clockwise in x-y (y up)
    // Clockwise as seen from each cap's side: front (-z) reversed, back (+z) as is.
    data.indices.insert(data.indices.end(), {a, c, b});
    data.indices.insert(data.indices.end(), {capCount + a, capCount + b, capCount + c});
  }

  // Side walls; a point where the outline turns gently shares its vertices between both edges.
  for (std::size_t ci = 0; ci < contours.size(); ++ci) {
    const Contour& c = contours[ci];
    const std::size_t n = c.size();
    // The outward side is opposite the fill. An edge going up with the fill on its right gets the
    // normal (-1,0), pointing left.
    const double side = fillRight[ci] ? 1.0 : -1.0;
    std::vector<Point> normal(n);  // outward normal of edge i -> i + 1
    for (std::size_t i = 0; i < n; ++i) {
      const Point& p = c[i];
      const Point& q = c[(i + 1) % n];
      // Clean has removed repeated neighbours, across the wrap as well, so len is not zero.
      const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
      normal[i] = {-dy / len * side, dx / len * side};
    }
    // The stored index is that of the z = 0 vertex; its partner at z = -depth is added right after
    // it and so has the next index.
    std::vector<DWORD> in(n), out(n);  // vertex pair (back, front) ending and starting at point i
    for (std::size_t i = 0; i < n; ++i) {
      const Point& nIn = normal[(i + n - 1) % n];
      const Point& nOut = normal[i];
      // 0.866 is about the cosine of 30 degrees. Gentler turns get one averaged normal and look
      // round; sharper ones get two vertex pairs and a visible crease. The sum of two normals this
      // close cannot be zero, so dividing by its length works.
      if (nIn.x * nOut.x + nIn.y * nOut.y > 0.866) {
        double ax = nIn.x + nOut.x, ay = nIn.y + nOut.y;
        const double len = std::hypot(ax, ay);
        ax /= len, ay /= len;
        in[i] = out[i] = vertex(c[i].x, c[i].y, 0.0, ax, ay, 0);
        vertex(c[i].x, c[i].y, -depth, ax, ay, 0);
      } else {
        in[i] = vertex(c[i].x, c[i].y, 0.0, nIn.x, nIn.y, 0);
        vertex(c[i].x, c[i].y, -depth, nIn.x, nIn.y, 0);
        out[i] = vertex(c[i].x, c[i].y, 0.0, nOut.x, nOut.y, 0);
        vertex(c[i].x, c[i].y, -depth, nOut.x, nOut.y, 0);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Each edge runs from the outgoing pair of its first point to the incoming pair of its
      // second. The index order depends on the fill side so that the walls face outwards for both
      // font conventions.
      const DWORD a0 = out[i], a1 = out[i] + 1, b0 = in[(i + 1) % n], b1 = in[(i + 1) % n] + 1;
      if (fillRight[ci])
        data.indices.insert(data.indices.end(), {a0, b0, a1, b0, b1, a1});
      else
        data.indices.insert(data.indices.end(), {a0, a1, b0, b0, a1, b1});
    }
  }
  data.vertices.resize(v.size() * 4);
  std::memcpy(data.vertices.data(), v.data(), data.vertices.size());
  // One attribute per triangle, all zero: caps and walls form a single subset.
  data.attributes.assign(data.indices.size() / 3, 0);
  HRESULT hr = d3dxmesh::CreateFromData(data, D3DXMESH_MANAGED, device, mesh);
  if (FAILED(hr) || !adjacency) return hr;
  // Three DWORD neighbours per face make 12 bytes. If the buffer fails, the finished mesh is
  // released so the caller has nothing to free.
  if (FAILED(hr = D3DXCreateBuffer((*mesh)->GetNumFaces() * 12, adjacency))) {
    (*mesh)->Release();
    *mesh = nullptr;
    return hr;
  }
  return (*mesh)->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacency)->GetBufferPointer()));
}
