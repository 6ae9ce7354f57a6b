#include "cad/vardoa_cadtes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "cad/vardoa_caddiff.hpp"
#include "kernel/geometry/am_surfmetcurv.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/uti_liblapack.hpp"
#include "support/uti_tool.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

constexpr uint32_t kGrid = 1u << 30;
constexpr int kMaxLevel = 29;
constexpr int kVertBlock = 2048, kQuadBlock = 1024, kTriBlock = 4096, kQueueBlock = 1024;
constexpr int kMidBuckets = 1 << 16, kMidFirst = 4096;
// The default budget of vertices: past it the refinement stops and the quads stay as they are
// (the face's mesh is then seeded more sparsely and its adaptation inserts the rest).
constexpr int kMaxVert = 1 << 19;

int budget(const CadTess& t) { return t.maxvert > 0 ? t.maxvert : kMaxVert; }

// The next room of a growing array: half again what it has, at least a block more, so that a
// face of many vertices is copied a few times, not once per block (a copying allocator paid the
// square of the count).
int grown(int cap, int block) {
  const long long next = static_cast<long long>(cap) + std::max<long long>(block, cap / 2);
  return static_cast<int>(std::min<long long>(next, std::numeric_limits<int>::max()));
}

template <class T>
bool grow(T*& p, int oldcap, int newcap, int width) {
  T* q = static_cast<T*>(std::realloc(p, sizeof(T) * static_cast<std::size_t>(newcap) * width));
  if (!q) return false;
  std::memset(q + static_cast<std::size_t>(oldcap) * width, 0,
              sizeof(T) * static_cast<std::size_t>(newcap - oldcap) * width);
  p = q;
  return true;
}

bool grow_vertices(CadTess& t, int cap) {
  const int old = t.mvert;
  if (!grow(t.iuv, old, cap, 2) || !grow(t.xyz, old, cap, 3) || !grow(t.curv, old, cap, 1) ||
      !grow(t.met, old, cap, 6) || !grow(t.uvmet, old, cap, 3) || !grow(t.nor, old, cap, 3) ||
      !grow(t.gsize, old, cap, 1))
    return false;
  t.mvert = cap;
  return true;
}

bool grow_quads(CadTess& t, int cap) {
  const int old = t.mquad;
  if (!grow(t.quads, old, cap, 4) || !grow(t.qcentre, old, cap, 1) || !grow(t.qlevel, old, cap, 1)) return false;
  t.mquad = cap;
  return true;
}

bool grow_tris(CadTess& t, int cap) {
  if (!grow(t.tris, t.mtri, cap, 4)) return false;
  t.mtri = cap;
  return true;
}

bool grow_queue(CadTess& t, int cap) {
  if (!grow(t.queue, t.mqueue, cap, 1)) return false;
  t.mqueue = cap;
  return true;
}

double param_u(const CadTess& t, uint32_t i) { return t.umin + i * (t.umax - t.umin) / kGrid; }
double param_v(const CadTess& t, uint32_t i) { return t.vmin + i * (t.vmax - t.vmin) / kGrid; }

// The midpoint vertex of side (a, b), or 0.
int midpoint(const CadTess& t, int a, int b) {
  const int key[2] = {std::min(a, b), std::max(a, b)};
  const HybridHashItem* it = uti_HybridHashTabFind(t.mid, 1, 2, key);
  return it ? it->vals[2] : 0;
}

// The (u,v) metric of a 3-D metric at a point of derivatives ev, its eigenvalues at least 1/B^2.
void uv_metric(const CadTess& t, const double* ev, const double* met, double* uvm) {
  double m2[3], l[2], r[4];
  am_surfmet2uvmet_(ev + 3, ev + 6, met, m2);
  eigen2_(m2, l, r);
  const double B = std::max(t.umax - t.umin, t.vmax - t.vmin);
  for (double& x : l) x = std::max(std::abs(x), 1.0 / (B * B));
  getmet2_(l, r, uvm);
}

// The curvature metric and normal of a point: the 3-D metric of the curvature record, or the
// isotropic metric of the largest size with the surface normal where the curvature is refused.
void point_metric(int k, const CadTess& t, const double* uv, const double* ev, int aniso, double eps, double hmin,
                  double hmax, double rmax, int32_t ip, double* met, double* nor, double* kmax) {
  double curv[8] = {};
  const int st = EG_curvaturePk(k, t.face, uv, curv);
  int32_t ierr = 0;
  if (st == eg::SUCCESS) {
    *kmax = std::max(std::abs(curv[0]), std::abs(curv[4]));
    am_surfmetcurv_(ip, eps, hmin, hmax, aniso, rmax, ev, curv, met, nor, ierr);
    if (ierr == 0) return;
  }
  *kmax = 0.0;
  const double l = 1.0 / (hmax * hmax);
  met[0] = l, met[1] = 0, met[2] = 0, met[3] = l, met[4] = 0, met[5] = l;
  const double* a = ev + 3;
  const double* b = ev + 6;
  double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) nor[i] = ln > 0.0 ? n[i] / ln : 0.0;
}

int add_vertex_at(int k, CadTess& t, uint32_t iu, uint32_t iv, int aniso, double eps, double hmin, double hmax,
                  double rmax) {
  const uint32_t g[2] = {iu, iv};
  const int st = vardoa_AddCadTessVert(k, &t, g, aniso, eps, hmin, hmax, rmax);
  if (st != 0) std::printf(" ERROR: vardoa_AddCadTessVert = %d in vardoa_CadTess!\n", st);
  return st;
}

struct Params {
  int k, aniso;
  double eps, hmin, hmax, rmax;
};

// Vertex v (from 1) placed for a grading of spacing g (0: none): its graded spacing is the finest
// asked of it.
void grade(CadTess& t, int v, double g) {
  if (!(g > 0.0)) return;
  double& s = t.gsize[v - 1];
  s = s > 0.0 ? std::min(s, g) : g;
}

// A new vertex at the integer mean of the grid positions of vertices a and b (from 1).
int mean_vertex(CadTess& t, int a, int b, const Params& p, int& st) {
  const uint32_t iu = (t.iuv[2 * (a - 1)] + t.iuv[2 * (b - 1)]) / 2, iv = (t.iuv[2 * (a - 1) + 1] + t.iuv[2 * (b - 1) + 1]) / 2;
  st = add_vertex_at(p.k, t, iu, iv, p.aniso, p.eps, p.hmin, p.hmax, p.rmax);
  return t.nvert;
}

// The finest spacing of a fine boundary near each quad of the quadtree: per level, the cells (the
// quads' own positions at that level) that hold a position, with the finest spacing among them.
// A position enters the levels whose cells are at least half its spacing across in space (no
// quad finer than that is split for it).
class FineBoundary {
 public:
  FineBoundary(const CadTess& t, const double* fine, int n) {
    for (int i = 0; i < n; ++i) {
      const double u = fine[3 * i], v = fine[3 * i + 1], sp = fine[3 * i + 2];
      if (!std::isfinite(u) || !std::isfinite(v) || !(sp > 0.0) || !std::isfinite(sp)) continue;
      const double uv[2] = {u, v};
      double ev[18];
      if (EG_evaluate(t.face, uv, ev) != eg::SUCCESS) continue;
      const double across = std::max(std::hypot(ev[3], ev[4], ev[5]) * (t.umax - t.umin),
                                     std::hypot(ev[6], ev[7], ev[8]) * (t.vmax - t.vmin));
      if (!std::isfinite(across)) continue;
      const uint32_t gu = grid_of(u, t.umin, t.umax), gv = grid_of(v, t.vmin, t.vmax);
      smin_ = std::min(smin_, sp);
      for (int level = 0; level <= kMaxLevel && across / double(1u << level) >= 0.5 * sp; ++level) {
        float& cell = cells_.try_emplace(key(level, gu >> (30 - level), gv >> (30 - level)), float(sp)).first->second;
        cell = std::min(cell, float(sp));
      }
    }
  }
  // The finest spacing held in cell (i, j) of the level or a cell beside it: 1e300 when none.
  double near(int level, uint32_t i, uint32_t j) const {
    double best = 1e300;
    const int64_t side = int64_t(1) << level;
    for (int64_t a = int64_t(i) - 1; a <= int64_t(i) + 1; ++a)
      for (int64_t b = int64_t(j) - 1; b <= int64_t(j) + 1; ++b) {
        if (a < 0 || b < 0 || a >= side || b >= side) continue;
        const auto it = cells_.find(key(level, uint32_t(a), uint32_t(b)));
        if (it != cells_.end()) best = std::min(best, double(it->second));
      }
    return best;
  }
  double finest() const { return smin_; }

 private:
  static uint32_t grid_of(double x, double lo, double hi) {
    const double q = (x - lo) / (hi - lo) * double(kGrid);
    return uint32_t(std::clamp(q, 0.0, double(kGrid - 1)));
  }
  static uint64_t key(int level, uint32_t i, uint32_t j) {
    return uint64_t(level) << 58 | uint64_t(i) << 29 | uint64_t(j);
  }
  std::unordered_map<uint64_t, float> cells_;
  double smin_ = 1e300;
};

int split_error() {
  std::printf(" ERROR: vardoa_AddCadTessQuad = %d in vardoa_CadTess!\n", 1);
  return 1;
}

// Splits quad q into four (q keeps the first child); the new vertices are graded at g (0: none).
int split_quad(CadTess& t, int q, const Params& p, double g) {
  const int level = t.qlevel[q - 1] + 1;
  if (level > kMaxLevel) {
    std::printf(" Too Deep (level = %d) in vardoa_AddCadTessQuad!\n", level);
    return split_error();
  }
  if ((t.nquad + 3 >= t.mquad && !grow_quads(t, grown(t.mquad, kQuadBlock))) ||
      (t.nqueue + 4 >= t.mqueue && !grow_queue(t, grown(t.mqueue, kQueueBlock)))) {
    std::printf(" Reallocation Error in vardoa_AddCadTessQuad!\n");
    vardoa_memoryexit_();
  }
  int c[4];
  for (int i = 0; i < 4; ++i) c[i] = t.quads[4 * (q - 1) + i];
  const int centre = t.qcentre[q - 1];
  int m[4];
  for (int i = 0; i < 4; ++i) {
    const int a = c[i], b = c[(i + 1) % 4];
    m[i] = midpoint(t, a, b);
    if (m[i] == 0) {
      int st = 0;
      m[i] = mean_vertex(t, a, b, p, st);
      if (st != 0) return st;
      const int vals[3] = {std::min(a, b), std::max(a, b), m[i]};
      if (!uti_AddHybridHashTab(t.mid, 1, 3, 2, vals)) {
        std::printf(" Reallocation Error in vardoa_AddCadTessQuad!\n");
        vardoa_memoryexit_();
      }
    }
    grade(t, m[i], g);
  }
  const int child[4][4] = {{c[0], m[0], centre, m[3]}, {m[0], c[1], m[1], centre}, {centre, m[1], c[2], m[2]},
                           {m[3], centre, m[2], c[3]}};
  const int outer[4] = {c[0], c[1], c[2], c[3]};  // each child's diagonal through the centre
  for (int j = 0; j < 4; ++j) {
    const int n = j == 0 ? q : ++t.nquad;
    for (int i = 0; i < 4; ++i) t.quads[4 * (n - 1) + i] = child[j][i];
    t.qlevel[n - 1] = level;
    int st = 0;
    t.qcentre[n - 1] = mean_vertex(t, outer[j], centre, p, st);
    if (st != 0) return st;
    grade(t, t.qcentre[n - 1], g);
    t.queue[t.nqueue++] = n;
  }
  return 0;
}

int add_triangle(CadTess& t, int a, int b, int c) {
  if (t.ntri == t.mtri && !grow_tris(t, grown(t.mtri, kTriBlock))) return -1;
  int* r = t.tris + 4 * t.ntri;
  r[0] = a, r[1] = b, r[2] = c, r[3] = 0;
  return ++t.ntri;
}

}  // namespace

int vardoa_AddCadTessVert(int k, CadTess* tess, const uint32_t* iuv, int aniso, double eps, double hmin, double hmax,
                          double rmax) {
  CadTess& t = *tess;
  if (t.nvert >= budget(t)) {
    std::printf(" Too Many Vertices (%d) in vardoa_AddCadTessVert!\n", t.nvert);
    return 1;
  }
  if (t.nvert == t.mvert && !grow_vertices(t, grown(t.mvert, kVertBlock))) {
    std::printf(" Reallocation Error in vardoa_AddCadTessVert!\n");
    vardoa_memoryexit_();
  }
  const double uv[2] = {param_u(t, iuv[0]), param_v(t, iuv[1])};
  double ev[18];
  if (EG_evaluate(t.face, uv, ev) != eg::SUCCESS) return 1;
  // A point that is not finite would never meet the flatness test.
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(ev[i])) return 1;
  const int v = t.nvert;
  double met[6], nor[3], kmax = 0.0;
  point_metric(k, t, uv, ev, aniso, eps, hmin, hmax, rmax, v + 1, met, nor, &kmax);
  // Eigenvalues made absolute and bounded by the sizes.
  double l[3], r[9];
  eigen3_(met, l, r);
  for (double& x : l) {
    x = std::max(std::abs(x), 1.0 / (hmax * hmax));
    if (hmin > 0.0) x = std::min(x, 1.0 / (hmin * hmin));
  }
  getmet3_(l, r, t.met + 6 * v);
  t.iuv[2 * v] = iuv[0], t.iuv[2 * v + 1] = iuv[1];
  for (int i = 0; i < 3; ++i) t.xyz[3 * v + i] = ev[i], t.nor[3 * v + i] = nor[i];
  t.curv[v] = kmax;
  uv_metric(t, ev, t.met + 6 * v, t.uvmet + 3 * v);
  t.nvert = v + 1;
  return 0;
}

int vardoa_CadTess(int k, ego face, int aniso, CadTess* tess, double tol, double eps, double hmin, double hmax,
                   double rmax) {
  if (!tess || !face || !(tol > 0.0)) return 1;
  int oclass = -1;
  double lim[4];
  if (EG_getTopology(face, nullptr, &oclass, nullptr, lim, nullptr, nullptr, nullptr) != eg::SUCCESS ||
      oclass != eg::FACE)
    return 1;
  CadTess& t = *tess;
  t.face = face;
  t.umin = lim[0] - 1e-8, t.umax = lim[1] + 1e-8, t.vmin = lim[2] - 1e-8, t.vmax = lim[3] + 1e-8;
  t.mid = uti_NewHybridHashTable(kMidBuckets, kMidFirst);
  if (!t.mid || !grow_vertices(t, kVertBlock) || !grow_quads(t, kQuadBlock) || !grow_tris(t, kTriBlock) ||
      !grow_queue(t, 2048)) {
    std::printf(" Reallocation Error in vardoa_CadTess!\n");
    vardoa_memoryexit_();
  }
  const Params p{k, aniso, eps, hmin, hmax, rmax};
  const uint32_t corners[5][2] = {{0, 0}, {kGrid, 0}, {kGrid, kGrid}, {0, kGrid}, {kGrid / 2, kGrid / 2}};
  for (const auto& c : corners)
    if (const int st = add_vertex_at(k, t, c[0], c[1], aniso, eps, hmin, hmax, rmax)) return st;
  const int root[4] = {1, 2, 3, 4};
  std::memcpy(t.quads, root, sizeof root);
  t.qcentre[0] = 5, t.qlevel[0] = 0, t.nquad = 1;
  t.queue[0] = 1, t.nqueue = 1, t.qpos = 0;
  const double tol2 = tol * tol, eps2 = eps * eps, floor2 = hmin > 0.0 ? 0.25 * hmin * hmin : 0.0;
  const FineBoundary fine(t, t.fine, t.fine ? t.nfine : 0);
  const double chord = std::sqrt(std::max(0.0, 4.0 * std::min(eps, 1.0) * (2.0 - std::min(eps, 1.0))));
  t.capped = 0;
  while (t.qpos < t.nqueue) {
    const int q = t.queue[t.qpos++];
    const int* c = t.quads + 4 * (q - 1);
    const double* xc = t.xyz + 3 * (t.qcentre[q - 1] - 1);
    // a split adds at most eight vertices
    if (t.nvert + 8 >= budget(t)) {
      std::printf(" tessellation stopped at its budget of %d vertices, %d quads left as they are \n", budget(t),
                  t.nqueue - t.qpos + 1);
      t.capped = 1;
      break;
    }
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double mean = 0.25 * (t.xyz[3 * (c[0] - 1) + i] + t.xyz[3 * (c[1] - 1) + i] + t.xyz[3 * (c[2] - 1) + i] +
                                  t.xyz[3 * (c[3] - 1) + i]);
      d2 += (mean - xc[i]) * (mean - xc[i]);
    }
    if (!std::isfinite(d2)) {
      // Coordinates past the range of doubles: no split can make the quad flat.
      std::printf(" Overflow (level = %d) in vardoa_CadTess!\n", t.qlevel[q - 1]);
      return 1;
    }
    const double kappa = t.curv[t.qcentre[q - 1] - 1];
    const bool flat = (d2 <= tol2 && d2 * kappa * kappa <= eps2) || d2 <= floor2;
    // near a boundary much finer than the face: split down to three times its spacing across
    double graded = 0.0;
    if (fine.finest() < 1e300) {
      auto dist = [&](int a, int b) {
        const double* x = t.xyz + 3 * (a - 1);
        const double* y = t.xyz + 3 * (b - 1);
        return std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
      };
      const double across = std::max(dist(c[0], c[2]), dist(c[1], c[3]));
      const double own = kappa > 1e-300 && std::isfinite(kappa) ? std::min(hmax, chord / kappa) : hmax;
      if (across > 3.0 * fine.finest() && own > 4.0 * fine.finest()) {
        const int level = t.qlevel[q - 1];
        const double s = fine.near(level, t.iuv[2 * (c[0] - 1)] >> (30 - level), t.iuv[2 * (c[0] - 1) + 1] >> (30 - level));
        if (across > 3.0 * s && own > 4.0 * s && t.qlevel[q - 1] < kMaxLevel) graded = across / (2.0 * std::sqrt(2.0));
      }
    }
    // and no quad wider than twice the largest size: the face mesh seeded at its size everywhere
    // (a face whose boundary alone spans it would start from slivers across it)
    if (flat && graded == 0.0) {
      const double* x0 = t.xyz + 3 * (c[0] - 1);
      const double* x2 = t.xyz + 3 * (c[2] - 1);
      const double* x1 = t.xyz + 3 * (c[1] - 1);
      const double* x3 = t.xyz + 3 * (c[3] - 1);
      const double across = std::max(std::hypot(x0[0] - x2[0], x0[1] - x2[1], x0[2] - x2[2]),
                                     std::hypot(x1[0] - x3[0], x1[1] - x3[1], x1[2] - x3[2]));
      if (!(across > 2.0 * hmax) || t.qlevel[q - 1] >= kMaxLevel) continue;
    }
    if (const int st = split_quad(t, q, p, graded)) return st;
  }
  return 0;
}

int vardoa_CheckTessTri(CadTess* tess, int tri, const int* side) {
  CadTess& t = *tess;
  const int m = midpoint(t, side[0], side[1]);
  if (m == 0) return 0;
  const int centre = t.tris[4 * (tri - 1)];
  t.tris[4 * (tri - 1) + 2] = m;
  const int s1[2] = {side[0], m};
  if (vardoa_CheckTessTri(tess, tri, s1)) return 1;
  const int n = add_triangle(t, centre, m, side[1]);
  if (n < 0) {
    std::printf(" Reallocation Error in vardoa_CheckTessTri!\n");
    vardoa_memoryexit_();
  }
  const int s2[2] = {m, side[1]};
  return vardoa_CheckTessTri(tess, n, s2);
}

int vardoa_GenTessMesh(CadTess* tess) {
  if (!tess) return 1;
  CadTess& t = *tess;
  t.ntri = 0;
  for (int q = 1; q <= t.nquad; ++q)
    for (int j = 0; j < 4; ++j) {
      const int a = t.quads[4 * (q - 1) + j], b = t.quads[4 * (q - 1) + (j + 1) % 4];
      const int n = add_triangle(t, t.qcentre[q - 1], a, b);
      if (n < 0) {
        std::printf(" Reallocation Error in vardoa_GenTessMesh!\n");
        vardoa_memoryexit_();
      }
      const int side[2] = {a, b};
      if (vardoa_CheckTessTri(tess, n, side)) return 1;
    }
  return 0;
}

void vardoa_setTessMetric(int k, int aniso, CadTess* tess, double eps, double hmin, double hmax, double rmax) {
  if (!tess) return;
  CadTess& t = *tess;
  for (int v = 0; v < t.nvert; ++v) {
    const double uv[2] = {param_u(t, t.iuv[2 * v]), param_v(t, t.iuv[2 * v + 1])};
    double ev[18];
    if (EG_evaluate(t.face, uv, ev) != eg::SUCCESS) continue;
    double kmax = 0.0;
    point_metric(k, t, uv, ev, aniso, eps, hmin, hmax, rmax, v + 1, t.met + 6 * v, t.nor + 3 * v, &kmax);
    uv_metric(t, ev, t.met + 6 * v, t.uvmet + 3 * v);
  }
}

int vardoa_PrintCadTess(int space, const char* name, const CadTess* tess) {
  if (!tess || !name) return 1;
  const CadTess& t = *tess;
  const std::string base(name);
  if (std::FILE* f = run_files_open_own(base + ".mesh", "VARDOA_PRINTCADTESS", "w", true)) {
    std::fprintf(f, "MeshVersionFormatted\n3\n\n");
    std::fprintf(f, space ? "Dimension\n3\n\n" : "Dimension\n2\n\n");
    std::fprintf(f, "Vertices\n%d\n", t.nvert);
    for (int v = 0; v < t.nvert; ++v) {
      if (space)
        std::fprintf(f, "%lg %lg %lg 1\n", t.xyz[3 * v], t.xyz[3 * v + 1], t.xyz[3 * v + 2]);
      else
        std::fprintf(f, "%lg %lg 1\n", param_u(t, t.iuv[2 * v]), param_v(t, t.iuv[2 * v + 1]));
    }
    if (t.ntri > 0) {
      std::fprintf(f, "\nTriangles\n%d\n", t.ntri);
      for (int i = 0; i < t.ntri; ++i) std::fprintf(f, "%d %d %d 1\n", t.tris[4 * i], t.tris[4 * i + 1], t.tris[4 * i + 2]);
    } else {
      std::fprintf(f, "\nTriangles\n%d\n", 4 * t.nquad);
      for (int q = 0; q < t.nquad; ++q)
        for (int j = 0; j < 4; ++j)
          std::fprintf(f, "%d %d %d 1\n", t.quads[4 * q + j], t.quads[4 * q + (j + 1) % 4], t.qcentre[q]);
    }
    std::fprintf(f, "\nEnd\n");
    std::fclose(f);
  }
  const std::string sol = base + ".sol";
  if (space)
    gmfwrtmet_(sol, 3, t.nvert, Cols<const double>(t.met, 6));
  else
    gmfwrtmet2d_(sol, t.nvert, Cols<const double>(t.uvmet, 3));
  return 1;
}

int vardoa_FreeCadTess(CadTess* tess) {
  if (!tess) return 1;
  CadTess& t = *tess;
  for (void* p : {static_cast<void*>(t.iuv), static_cast<void*>(t.xyz), static_cast<void*>(t.curv),
                  static_cast<void*>(t.met), static_cast<void*>(t.uvmet), static_cast<void*>(t.nor),
                  static_cast<void*>(t.gsize),
                  static_cast<void*>(t.quads), static_cast<void*>(t.qcentre), static_cast<void*>(t.qlevel),
                  static_cast<void*>(t.tris), static_cast<void*>(t.queue)})
    std::free(p);
  t.mid = uti_FreeHybridHashTable(t.mid);
  const ego face = t.face;
  t = CadTess{};
  t.face = face;
  return 0;
}
