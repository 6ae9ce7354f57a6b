// One face task of the CAD-model mesher: the face's boundary in its (u,v) plane from the global
// discretisation of its edges, the planar generator inside it, the tessellation's points inserted,
// and the lifting onto the face.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_caddiff.hpp"
#include "cad/vardoa_cadho.hpp"
#include "driver/vardoa_cadmesh.hpp"
#include "driver/vardoa_cadpk.hpp"
#include "driver/vardoa_cadsurf.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "kernel/geometry/am_surfmetcurv.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/optim/am_srfpass.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/vardoa_intermet.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_gradation.hpp"
#include "metric/am_implmet.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/surface/am_srftess.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/lazy_array.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

constexpr double kGiB = 1073741824.0;
// The rings round an apex that the chord rule does not bind: the fan (1) and the three next to it.
constexpr int kApexRings = 4;

uint64_t face_key(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Whether a point of the face where it has no normal (derivatives ev at uv) is a pole of a smooth
// face rather than an apex, where the face curves without bound: the curvature a thousandth of the
// parameter range (lim, the face's (u,v) box) off the point, across the collapsed line, is finite
// and less than 100 over the face's extent ext. c: that curvature record.
bool smooth_pole(ego face, const double* uv, const double* ev, const double* lim, double ext, double* c) {
  const double su = ev[3] * ev[3] + ev[4] * ev[4] + ev[5] * ev[5], sv = ev[6] * ev[6] + ev[7] * ev[7] + ev[8] * ev[8];
  double q[2] = {uv[0], uv[1]};
  const int j = su < sv ? 1 : 0;
  const double lo = lim[2 * j], hi = lim[2 * j + 1];
  q[j] += (q[j] < 0.5 * (lo + hi) ? 1e-3 : -1e-3) * (hi - lo);
  return EG_curvature(face, q, c) == eg::SUCCESS && std::isfinite(c[0]) && std::isfinite(c[4]) &&
         std::max(std::fabs(c[0]), std::fabs(c[4])) * ext < 100.0;
}

// One boundary position of a face loop.
struct LoopPoint {
  double uv[2];
  int vertex;  // in the model's mesh
  int ref;     // the CAD edge number from 1 (at a node, the edge that arrives there)
  int seg;     // the CAD edge of the segment that starts here
};

// The (u,v) metric (m11, m12, m22) of a 3-D metric at a point of derivatives ev, its eigenvalues
// at least 1/B^2.
void restricted_metric(const double* ev, const double* met, double B, double* uvm) {
  double m2[3], l[2], r[4];
  am_surfmet2uvmet_(ev + 3, ev + 6, met, m2);
  eigen2_(m2, l, r);
  for (double& x : l) x = std::max(std::abs(x), 1.0 / (B * B));
  getmet2_(l, r, uvm);
}

// The metric of tessellation vertex i capped by the sizes its curvature allows: met (3-D) and uvm
// (the (u,v) metric as (m11, m12, 0, m22, 0, 1)) are replaced where the cap binds; unchanged where
// no size of the metric reaches the curvature size of the vertex's larger curvature (the cap cannot
// bind there) or the face cannot be evaluated.
void tess_curvature_cap(const CadTess* tess, int i, double hmin, double hmax, double B, double* met, double* uvm) {
  const double k = tess->curv ? std::fabs(tess->curv[i]) : 0.0;
  if (!std::isfinite(k) || !(k > 1e-300)) return;
  const double h = std::max(kCurvatureSpan / k, hmin > 0.0 ? hmin : 0.0);
  double lam[3], vec[9];
  if (vardoa_eigen3_(met, lam, vec) != 1 || std::min({lam[0], lam[1], lam[2]}) * h * h >= 1.0) return;
  const double du = tess->umax - tess->umin, dv = tess->vmax - tess->vmin;
  const double uv[2] = {tess->umin + tess->iuv[2 * i] * du / 1073741824.0,
                        tess->vmin + tess->iuv[2 * i + 1] * dv / 1073741824.0};
  double ev[18], curv[8], m2[3];
  if (EG_evaluate(tess->face, uv, ev) != eg::SUCCESS || EG_curvature(tess->face, uv, curv) != eg::SUCCESS) return;
  if (!vardoa_cadCurvatureCap(met, ev, curv, hmin, hmax)) return;
  restricted_metric(ev, met, B, m2);
  uvm[0] = m2[0], uvm[1] = m2[1], uvm[2] = 0.0, uvm[3] = m2[2], uvm[4] = 0.0, uvm[5] = 1.0;
}

// Bounds metric met by the isotropic size g where g is less than a quarter of its smallest size (a
// point of a grading from a boundary much finer than its face): true when it did.
bool graded_cap(double* met, double g) {
  if (!(g > 0.0) || !std::isfinite(g)) return false;
  double lam[3], vec[9];
  if (vardoa_eigen3_(met, lam, vec) != 1) return false;
  const double big = std::max({lam[0], lam[1], lam[2]});
  if (!(big > 0.0) || 16.0 * g * g * big >= 1.0) return false;
  const double iso[6] = {1.0 / (g * g), 0, 0, 1.0 / (g * g), 0, 1.0 / (g * g)};
  double res[6];
  int jerr = 0;
  vardoa_intermet_(met, iso, res, jerr);
  if (jerr != 0) return false;
  std::copy(res, res + 6, met);
  return true;
}

}  // namespace

double vardoa_cadNormalCurvature(const double* c, const double* d) {
  const double a = d[0] * c[1] + d[1] * c[2] + d[2] * c[3], b = d[0] * c[5] + d[1] * c[6] + d[2] * c[7];
  const double k = (c[0] * a * a + c[4] * b * b) / (a * a + b * b);
  return std::isfinite(k) ? std::fabs(k) : 0.0;
}

bool vardoa_cadCurvatureCap(double* met, const double* ev, const double* curv, double hmin, double hmax) {
  if (!met || !ev || !curv) return false;
  for (const int j : {0, 4})
    if (!std::isfinite(curv[j])) return false;
  double cap[6], nor[3], res[6];
  int32_t ierr = 0;
  am_surfmetcurv_(0, kCurvatureEps, hmin, hmax, 1, -1.0, ev, curv, cap, nor, ierr);
  if (ierr != 0) return false;
  int jerr = 0;
  vardoa_intermet_(met, cap, res, jerr);
  if (jerr != 0) return false;
  std::copy(res, res + 6, met);
  return true;
}

// Corrects the first derivatives at a degenerate point from nearby parameters: 0 when the normal
// converged, 1 otherwise.
int vardoa_correctCADDiff(ego face, const double* uv, const double* range, double* ev, double step) {
  double prev[3] = {0, 0, 0};
  bool have = false;
  for (int it = 0; it < 20; ++it, step *= 0.5) {
    double a = 0, b = 0, u = 0, v = 0;
    if (range[0] < uv[0] - step) a = -1, u = uv[0] - step;
    else if (uv[0] + step < range[1]) a = 1, u = uv[0] + step;
    if (range[2] < uv[1] - step) b = -1, v = uv[1] - step;
    else if (uv[1] + step < range[3]) b = 1, v = uv[1] + step;
    if (a == 0 || b == 0) continue;
    const double q[2] = {u, v};
    if (EG_evaluate(face, q, ev) != eg::SUCCESS) continue;
    for (int c = 0; c < 3; ++c) {
      ev[3 + c] -= (a * ev[9 + c] + b * ev[12 + c]) * step;
      ev[6 + c] -= (a * ev[12 + c] + b * ev[15 + c]) * step;
    }
    const double n[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
    if (have) {
      const double d = (n[0] - prev[0]) * (n[0] - prev[0]) + (n[1] - prev[1]) * (n[1] - prev[1]) +
                       (n[2] - prev[2]) * (n[2] - prev[2]);
      if (d < 1e-12) return 0;
    }
    std::copy(n, n + 3, prev);
    have = true;
  }
  return 1;
}

int cad_setgeommet(int full, int kind, int aniso, ego face, int, msh* mesh, double eps, double, double hmin,
                   double hmax, double rmax, double* metout) {
  if (!face || !mesh || !metout) return 0;
  const msh& m = *mesh;
  double box[6] = {0, 0, 0, 0, 0, 0};
  EG_getBoundingBox(face, box);
  const double o = std::max({std::fabs(box[3] - box[0]), std::fabs(box[4] - box[1]), std::fabs(box[5] - box[2])});
  const double H = hmax > 0.0 && hmax < 1e30 ? hmax : o;
  const double h = std::min(H, hmin > 0.0 ? hmin : o / 1000000.0);
  const double iso = 1.0 / (H * H);
  for (int p = 1; p <= m.npoin; ++p) {
    double* out = metout + 6 * (p - 1);
    auto fallback = [&](const char* what) {
      if (what) std::printf(". ** internal : invalid %s \n", what);
      out[0] = iso, out[1] = 0, out[2] = 0, out[3] = iso, out[4] = 0, out[5] = iso;
    };
    const int b = m.lpoib[p - 1];
    if (b <= 0) {  // a point set aside: no parameters to evaluate at
      fallback(nullptr);
      continue;
    }
    const double uv[2] = {m.bconr[5 * (b - 1)], m.bconr[5 * (b - 1) + 1]};
    double ev[18], curv[8], nor[3];
    if (EG_evaluate(face, uv, ev) != eg::SUCCESS) {
      fallback("eval (setgeommet) 1");
      continue;
    }
    // the plain principal curvatures unless the degree-2 expansion is asked for (any other degree
    // with `full` has no expansion of its own here: the plain curvatures serve)
    const int st = full != 0 && kind == 2 ? EG_curvaturePk(2, face, uv, curv) : EG_curvature(face, uv, curv);
    if (st != eg::SUCCESS) {
      fallback("curvature (setgeommet) 2");
      continue;
    }
    int32_t ierr = 0;
    am_surfmetcurv_(p, eps, h, H, aniso, rmax, ev, curv, out, nor, ierr);
    if (ierr != 0) fallback("curvature (setgeommet) 3");
    else vardoa_cadCurvatureCap(out, ev, curv, h, H);
  }
  return 1;
}

namespace {

// One swap pass over the face mesh measured in its metric usrmet1.
void face_swaps(msh& m) {
  double r[8];
  am_quality_(1, Vec1<const int>(m.iopt), m.nelem, m.nface, Cols<const double>(m.coord, 3),
              Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib),
              Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5), Cols<const double>(m.usrmet1, 6),
              Vec1<double>(m.velem), Vec1<double>(m.vele1), Vec1<double>(m.helem), Vec1<double>(m.hface1),
              Vec1<double>(m.hface2), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
  SrfPassWork w(m.nfamax, m.npmax);
  std::vector<int> excluded(std::size_t(std::max(m.nsurf, 1)) + 1, 0);
  std::vector<int> tagvol(std::size_t(std::max(m.ndom, 1)) + 1, 1);
  int nfront = 0, result[6];
  am_swpsrf_(m, Vec1<const int>(excluded.data()), Vec1<const int>(tagvol.data()), w, nfront, result);
}

// The metric of the lifted face mesh (usrmet1, 3-D): its curvature metric, the metric its line
// edges imply at the ends of line edges shorter than half a unit, graded at 1.2 along its edges.
// The cause when the line edges or the mesh's edges could not be listed (the metric is then
// neither bounded by the lines nor graded, and the face's try fails), else null.
const char* face_metric(const CadMeshShared& sh, const CadFaceTask& tk, msh& m, const double* prev) {
  const int full = sh.fullpk != 0 && sh.k == 2 ? 1 : 0;
  cad_setgeommet(full, sh.k, 1, tk.face, 0, &m, sh.eps, 0.0, sh.hmin, sh.hmax, sh.rmax, m.usrmet2);
  const int np = m.npoin;
  // the line metric at the ends of short line edges
  int nline = 0, ierr = 0;
  glogetnbrdlines_(&m, nline, ierr);
  if (ierr != 0) return "THE LINE EDGES OF ITS METRIC COULD NOT BE LISTED";
  if (nline > 0) {
    std::vector<int> list(4 * (std::size_t(nline) + 1));
    std::vector<double> work(std::size_t(np) + 1);
    std::vector<int> iwork(std::size_t(np) + 1);
    int nlist = 0;
    double box[6] = {0, 0, 0, 0, 0, 0};
    EG_getBoundingBox(tk.face, box);
    const double e = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    const double H = sh.hmax > 0.0 && sh.hmax < 1e30 ? sh.hmax : e;
    am_edgmet0_(&m, np, nline, nlist, Cols<const double>(m.coord, 3), Cols<int>(list.data(), 4),
                Cols<double>(m.usrmet3, 6), 1.0 / (H * H), Vec1<double>(work.data()), Vec1<int>(iwork.data()), ierr);
    if (ierr != 0) return "THE LINE EDGES OF ITS METRIC COULD NOT BE LISTED";
    for (int l = 0; l < nlist; ++l) {
      const int a = list[4 * std::size_t(l)], b = list[4 * std::size_t(l) + 1];
      if (a < 1 || b < 1 || a > np || b > np) continue;
      double* ma = m.usrmet2 + 6 * (a - 1);
      double* mb = m.usrmet2 + 6 * (b - 1);
      if (getlenedg3_(m.coord + 3 * (a - 1), ma, m.coord + 3 * (b - 1), mb, 1) >= 0.5) continue;
      for (double* mv : {ma, mb}) {
        const std::size_t v = std::size_t(mv - m.usrmet2) / 6;
        double res[6];
        int jerr = 0;
        vardoa_intermet_(m.usrmet3 + 6 * v, mv, res, jerr);
        if (jerr != 0) std::printf(" ## ERROR :  intermet met fails edge/surf metric 1 \n");
        else std::copy(res, res + 6, mv);
      }
    }
  }
  // the gradation along the face mesh's edges
  const int medge = 3 * m.nface + np + 8;
  std::vector<int> ledge(2 * (std::size_t(medge) + 1)), lelem(std::size_t(medge) + 1), head(std::size_t(np) + 1);
  int nedge = 0;
  ierr = 0;
  getedge3_elf_(np, m.nface, 0, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
                Cols<int>(ledge.data(), 2), Vec1<int>(lelem.data()), Vec1<int>(head.data()), ierr);
  if (ierr != 0) return "THE EDGES OF ITS METRIC'S GRADATION COULD NOT BE LISTED";
  if (nedge > 0) {
    std::vector<int> stamps(std::size_t(np) + 1);
    int maxpass = 100;
    zub_gradation3_p_(at(m.iopt, Iopt::verbosity), 0, 3, np, 0, nedge, kFaceGradation, 1, maxpass, 0.05,
                      Cols<const double>(m.coord, 3), Cols<const int>(ledge.data(), 2), Cols<double>(m.usrmet2, 6),
                      Vec1<int>(stamps.data()), Cols<const double>(nullptr, 3));
  }
  if (!prev) {
    std::copy(m.usrmet2, m.usrmet2 + 6 * std::size_t(np), m.usrmet1);
    return nullptr;
  }
  for (int p = 1; p <= np; ++p) {
    double res[6];
    int jerr = 0;
    vardoa_intermet_(prev + 6 * (p - 1), m.usrmet2 + 6 * (p - 1), res, jerr);
    if (jerr != 0) std::printf(" ## ERROR :  intermet met fails edge/surf metric at point %d  \n", p);
    else std::copy(res, res + 6, m.usrmet1 + 6 * (p - 1));
  }
  return nullptr;
}

// The adaptation passes that bring edges over the curvature bound under it.
constexpr int kBoundPasses = 8;

// The edges inside the face mesh that break the curvature bound: no edge longer than
// kCurvatureSpan times the radius of the face's normal curvature along it, the largest at its ends
// and at its middle (the fan round an apex, where the face has no normal and curves without bound,
// is left out; a pole of a smooth face is read just off it; so are the segments of the face's
// boundary left out, which the edges' discretisation cut, and the edges within twice hmin). lim:
// the face's (u,v) box. The metric of each end of such an edge is bounded along it by half its
// length; the count of them is returned.
int bound_sizes(msh& m, ego face, const double* lim, double hmin) {
  const int np = m.npoin;
  double box[6] = {0, 0, 0, 0, 0, 0};
  EG_getBoundingBox(face, box);
  const double ext = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2], 1e-300});
  // per point: its (u,v), its curvature record, whether the face has a normal there
  std::vector<double> uv(2 * std::size_t(np) + 2), curv(8 * std::size_t(np) + 8);
  std::vector<signed char> state(std::size_t(np) + 1, 0);  // 1 measured, 2 not (an apex, no face), 0 unknown
  auto point = [&](int p) {
    signed char& st = state[std::size_t(p)];
    if (st != 0) return st;
    st = 2;
    const int b = m.lpoib[p - 1];
    if (b <= 0) return st;
    double* q = uv.data() + 2 * p;
    q[0] = m.bconr[5 * (b - 1)], q[1] = m.bconr[5 * (b - 1) + 1];
    double ev[18];
    if (EG_evaluate(face, q, ev) != eg::SUCCESS) return st;
    const double su = ev[3] * ev[3] + ev[4] * ev[4] + ev[5] * ev[5], sv = ev[6] * ev[6] + ev[7] * ev[7] + ev[8] * ev[8];
    const double n[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
    double* c = curv.data() + 8 * p;
    if (su < 1e-15 || sv < 1e-15 || (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / (su * sv) <= 1e-15) {
      // No normal: a pole of a smooth face (a ball's, an ellipsoid's) curves there as it does next
      // to it, and its edges keep the bound as any others (left out, the fan at the pole kept edges
      // of 1.08 times it); an apex is left out.
      if (smooth_pole(face, q, ev, lim, ext, c)) st = 1;
      return st;
    }
    if (EG_curvature(face, q, c) != eg::SUCCESS || !std::isfinite(c[0]) || !std::isfinite(c[4])) return st;
    st = 1;
    return st;
  };
  const auto along = vardoa_cadNormalCurvature;
  int nover = 0;
  const double floor = 1.0 / (ext * ext);
  std::unordered_set<uint64_t> seen;
  seen.reserve(3 * std::size_t(std::max(m.nface, 1)));
  for (int f = 1; f <= m.nface; ++f) {
    const int* t = m.bface + 4 * (f - 1);
    if (t[0] <= 0) continue;
    if (point(t[0]) != 1 || point(t[1]) != 1 || point(t[2]) != 1) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = t[k], b = t[(k + 1) % 3];
      if (!seen.insert(uint64_t(std::min(a, b)) << 32 | uint64_t(std::max(a, b))).second) continue;
      int found = 0, seg[4] = {0, 0, 0, 0};
      glovfndhashefr_(&m, std::min(a, b), std::max(a, b), found, seg);
      if (found != 0 && seg[2] != 0) continue;
      const double* xa = m.coord + 3 * (a - 1);
      const double* xb = m.coord + 3 * (b - 1);
      double d[3] = {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]};
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (!(l > 0.0) || l <= 2.0 * hmin) continue;
      for (double& x : d) x /= l;
      double kmax = std::max(along(curv.data() + 8 * a, d), along(curv.data() + 8 * b, d));
      const double mid[2] = {0.5 * (uv[2 * std::size_t(a)] + uv[2 * std::size_t(b)]),
                             0.5 * (uv[2 * std::size_t(a) + 1] + uv[2 * std::size_t(b) + 1])};
      double cm[8];
      if (EG_curvature(face, mid, cm) == eg::SUCCESS) kmax = std::max(kmax, along(cm, d));
      if (l * kmax <= kBoundMargin * kCurvatureSpan) continue;
      ++nover;
      // a size of half the edge along it, the face's extent across
      const double lam = 4.0 / (l * l) - floor;
      const double cap[6] = {floor + lam * d[0] * d[0], lam * d[0] * d[1], lam * d[0] * d[2],
                             floor + lam * d[1] * d[1], lam * d[1] * d[2], floor + lam * d[2] * d[2]};
      for (const int p : {a, b}) {
        double* mp = m.usrmet1 + 6 * (p - 1);
        double res[6];
        int jerr = 0;
        vardoa_intermet_(mp, cap, res, jerr);
        if (jerr == 0) std::copy(res, res + 6, mp);
      }
    }
  }
  return nover;
}

// Puts every surface point of the face mesh back onto the face (a move of the surface operators
// follows the mesh's own triangles, not the face): its point, (u,v) and unit normal from the face.
// The search starts from the point's (u,v); one that lands farther than half the point's
// shortest edge (a point the adaptation added carries no (u,v) of its own: from there the search
// ends on another part of a twisted face, and the mesh folds) is searched again over the whole
// face, whose answer is taken when it is less than half as far (not the same spot under another
// (u,v), across a seam).
void onto_face(msh& m, ego face) {
  std::vector<double> shortest(std::size_t(m.npoin) + 1, 1e300);
  for (int f = 1; f <= m.nface; ++f) {
    const int* t = m.bface + 4 * (f - 1);
    if (t[0] <= 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = t[k], c = t[(k + 1) % 3];
      const double* xa = m.coord + 3 * (a - 1);
      const double* xc = m.coord + 3 * (c - 1);
      const double l = std::hypot(xa[0] - xc[0], xa[1] - xc[1], xa[2] - xc[2]);
      shortest[std::size_t(a)] = std::min(shortest[std::size_t(a)], l);
      shortest[std::size_t(c)] = std::min(shortest[std::size_t(c)], l);
    }
  }
  for (int p = 1; p <= m.npoin; ++p) {
    const int b = m.lpoib[p - 1];
    if (b <= 0 || m.bconi[6 * (b - 1) + 3] != 2) continue;
    double* x = m.coord + 3 * (p - 1);
    double* br = m.bconr + 5 * (b - 1);
    double uv[2] = {br[0], br[1]}, hit[3], ev[18];
    const bool guessed = EG_invEvaluateGuess(face, x, uv, hit) == eg::SUCCESS;
    const double moved = guessed ? std::hypot(hit[0] - x[0], hit[1] - x[1], hit[2] - x[2]) : 1e300;
    if (!guessed || moved > 0.5 * shortest[std::size_t(p)]) {
      double uv2[2] = {br[0], br[1]}, hit2[3];
      if (EG_invEvaluate(face, x, uv2, hit2) == eg::SUCCESS &&
          std::hypot(hit2[0] - x[0], hit2[1] - x[1], hit2[2] - x[2]) < 0.5 * moved)
        uv[0] = uv2[0], uv[1] = uv2[1];
      else if (!guessed)
        continue;
    }
    if (EG_evaluate(face, uv, ev) != eg::SUCCESS) continue;
    const double n[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    std::copy(ev, ev + 3, x);
    br[0] = uv[0], br[1] = uv[1];
    if (l > 1e-12)
      for (int c = 0; c < 3; ++c) br[2 + c] = n[c] / l;
  }
}

}  // namespace

// The parameter plane holds each pole of the face as a segment, the two ends of its degenerate
// edge, and the triangle on it has no area in space. Once lifted, the two ends become one point:
// the triangles of the second take the first, the flat triangle goes (its two other neighbours
// face each other across the edge it leaves) and the face mesh's segments follow. The compaction
// then drops the second end.
int vardoa_cadClosePoles(const CadMeshShared* shared, msh* mesh) {
  if (!shared || !mesh) return 0;
  const CadMeshShared& sh = *shared;
  msh& m = *mesh;
  std::vector<signed char> degenerate(std::size_t(sh.nedge) + 1, -1);  // per CAD edge from 1, -1 unknown
  // (p, q) is a segment of the face's boundary on a degenerate CAD edge
  auto pole_segment = [&](int p, int q) {
    int found = 0, seg[4] = {0, 0, 0, 0};
    glovfndhashefr_(&m, std::min(p, q), std::max(p, q), found, seg);
    const int ref = seg[3];
    if (found == 0 || seg[2] == 0 || ref < 1 || ref > sh.nedge) return false;
    signed char& d = degenerate[std::size_t(ref)];
    if (d < 0) {
      int mtype = 0;
      d = EG_getTopology(sh.edges[ref - 1], nullptr, nullptr, &mtype, nullptr, nullptr, nullptr, nullptr) ==
                      eg::SUCCESS &&
                  mtype == eg::DEGENERATE
              ? 1
              : 0;
    }
    return d == 1;
  };
  const Cols<int> tri(m.bface, 4), nei(m.fsufa, 4);
  int nclosed = 0;
  for (int f = 1; f <= m.nface; ++f) {
    if (tri(1, f) <= 0) continue;
    // the edge of the triangle between the two ends of one pole: k, opposite its third vertex
    int k = 0;
    for (int j = 1; j <= 3 && k == 0; ++j) {
      const int p = tri(j % 3 + 1, f), q = tri((j + 1) % 3 + 1, f);
      if (p != q && m.colpoi[p - 1] > 0 && m.colpoi[p - 1] == m.colpoi[q - 1] && pole_segment(p, q)) k = j;
    }
    if (k == 0) continue;
    const int ia = k % 3 + 1, ib = (k + 1) % 3 + 1;
    const int a = tri(ia, f), b = tri(ib, f);
    // the neighbours across (b, x) and (x, a) face each other across (a, x)
    const int n1 = nei(ia, f), n2 = nei(ib, f);
    for (const auto& [g, h] : {std::pair{n1, n2}, std::pair{n2, n1}})
      if (g > 0)
        for (int j = 1; j <= 3; ++j)
          if (nei(j, g) == f) nei(j, g) = std::max(h, 0);
    const int x = tri(k, f);
    tri(1, f) = 0;
    // the segments: the pole's goes, those of b start at a (each found before it is removed: a
    // removal that finds nothing is a table at odds with the mesh, and the face's try fails)
    int rec[4] = {0, 0, 0, 0}, ierr = 0;
    bool sound = true;
    gloremhashefr_(&m, std::min(a, b), std::max(a, b), rec, ierr);
    if (ierr != 0) sound = false;
    auto move_segment = [&](int y) {
      int found = 0, seg[4] = {0, 0, 0, 0};
      glovfndhashefr_(&m, std::min(b, y), std::max(b, y), found, seg);
      if (found == 0) return;
      gloremhashefr_(&m, std::min(b, y), std::max(b, y), rec, ierr);
      if (ierr != 0) sound = false;
      const int moved[4] = {a, y, seg[2], seg[3]};
      glovaddhashefr_(&m, moved, ierr);
      if (ierr == 1) vardoa_memoryexit_();  // no memory for the segment's record
      if (ierr == 2 && seg[2] != 0) {       // (a, y) was there: a line segment stays one
        int there = 0;
        glovupdhashefr_(&m, std::min(a, y), std::max(a, y), there, seg[2], seg[3]);
      }
    };
    // b's segment to the flat triangle's third vertex: where the pole's triangle was b's only one
    // (an apex whose generatrix, the seam, runs from b to that vertex), no other triangle of b
    // holds it, and left at b it would name a point the compaction drops
    move_segment(x);
    for (int g = 1; g <= m.nface; ++g) {
      if (tri(1, g) <= 0) continue;
      int j = 0;
      for (int i = 1; i <= 3; ++i)
        if (tri(i, g) == b) j = i;
      if (j == 0) continue;
      for (const int y : {tri(j % 3 + 1, g), tri((j + 1) % 3 + 1, g)}) move_segment(y);
      tri(j, g) = a;
    }
    if (!sound) return -1;
    ++nclosed;
  }
  if (nclosed > 0) am_cmpmshrec_(m);
  return nclosed;
}

void vardoa_swapSurfMesh(CadMeshShared* shared, CadFaceTask* task) {
  msh& m = *task->slot->mesh;
  const ego face = task->face;
  am_setsrfswap_(0, m.iopt, m.dopt, 1);
  am_setsrfswapqunchk_(0, m.iopt, m.dopt, 1.0);
  am_setsrfswapscad_(0, m.iopt, m.dopt, 1);
  m.nsurf = std::max(m.nsurf, 1);
  std::printf(" number of surf %d \n", m.nsurf);
  for (int f = 0; f < m.nface; ++f) m.lfasu[f] = 1;
  // the swaps in the parameter plane, in its (u,v) metric
  face_swaps(m);
  int ninvalid = 0;
  for (int p = 1; p <= m.npoin; ++p) {
    const int b = m.lpoib[p - 1];
    double* x = m.coord + 3 * (p - 1);
    const double uv[2] = {x[0], x[1]};
    double ev[18];
    if (EG_evaluate(face, uv, ev) != eg::SUCCESS) continue;
    double n[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
    double n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    double S[3] = {ev[0], ev[1], ev[2]};
    if (n2 <= 1e-15) {
      double cev[18];
      std::copy(ev, ev + 18, cev);
      vardoa_correctCADDiff(face, uv, task->uvbox, cev, 0.001);
      n[0] = cev[4] * cev[8] - cev[5] * cev[7], n[1] = cev[5] * cev[6] - cev[3] * cev[8];
      n[2] = cev[3] * cev[7] - cev[4] * cev[6];
      n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
      if (n2 <= 1e-12) {
        if (++ninvalid <= 4)
          std::printf("  ## warning : vertex %d  probably invalid normals or wrong orientation (nrm %lg)! ==> "
                      "discrete normal used (todo) \n",
                      p, n2);
        n2 = 1.0;
      }
    }
    const double r = 1.0 / std::sqrt(n2);
    std::copy(S, S + 3, x);
    if (b > 0) {
      double* br = m.bconr + 5 * (b - 1);
      br[0] = uv[0], br[1] = uv[1];
      for (int c = 0; c < 3; ++c) br[2 + c] = n[c] * r;
    }
  }
  if (ninvalid > 5) std::printf(" -- %5d INVALID NORMAL COMPUTATIONS \n", ninvalid);
  if (vardoa_cadClosePoles(shared, &m) < 0) {
    if (task->failed == 0) task->failed = 1, task->cause = "ITS POLE'S SEGMENTS ARE NOT IN ITS EDGE TABLE";
    return;
  }
  // the metric in space, then the swaps in space measured in it (the (u,v) metric means nothing
  // there)
  // a metric step that fails fails the face's try (the lists it reads are the face mesh's own)
  auto metric = [&](const double* from) {
    const char* cause = face_metric(*shared, *task, m, from);
    if (cause && task->failed == 0) task->failed = 1, task->cause = cause;
    return cause == nullptr;
  };
  if (!metric(nullptr)) return;
  face_swaps(m);
  am_setsrfprecadproj_(0, m.iopt, m.dopt, 0);
  // the face is the mesh's one surface: new points go onto it
  void* cadface[1] = {face};
  int32_t cadsense[1] = {1};
  m.cad.nface = 1, m.cad.faces = cadface, m.cad.fsense = cadsense;
  // the link names this frame's lists: it goes with them, also when a stop unwinds through here
  struct Unlink {
    msh& m;
    ~Unlink() { m.cad = CadLink{}; }
  } unlink{m};
  auto adapt = [&](int pass) {
    std::printf(" -- adapting patch iteration  %d \n", pass);
    am_setsrfinsgrad_(0, m.iopt, m.dopt, pass == 0 ? 1 : 0);
    struct OwnParser {  // freed also when a stop unwinds through the adaptation
      Parser o;
      OwnParser() { vardoa_IniParser(&o); }
      ~OwnParser() { vardoa_FreeParser(&o); }
    } own;
    Parser& o = own.o;
    o.surf = 0, o.surfMet = 0, o.cubicProjection = 0, o.verbosity = at(m.iopt, Iopt::verbosity);
    am_setadapline_(0, m.iopt, m.dopt, -1);
    // an adaptation that stopped for lack of room marks the mesh; any other stop fails the face
    if (vardoa_adapSurfMesh(&o, 0, &m) != 1 && m.incomplete == 0 && task->failed == 0) {
      task->failed = 1;
      task->cause = "ITS ADAPTATION STOPPED";
    }
    onto_face(m, face);
  };
  std::vector<double> prev;
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 2) prev.assign(m.usrmet1, m.usrmet1 + 6 * std::size_t(m.npoin));
    if (!metric(pass == 2 ? prev.data() : nullptr)) return;
    adapt(pass);
  }
  // The curvature bound read on the face itself: the metric follows the curvature at the vertices
  // and the adaptation leaves edges up to about one and a half of its unit, so an edge whose face
  // curves more along it than its length allows (at its ends or its middle) asks for a size along
  // it at its ends that splits it, in a few more passes.
  // The passes end when none is left, or when four passes in a row left no fewer than the fewest
  // before (round an apex the remeshing refuses the points that would split some). A chord
  // tolerance finer than the bound's own asks for sizes well within it: no pass then.
  for (int pass = 0, fewest = -1, stale = 0; shared->eps >= kCurvatureEps && pass < kBoundPasses; ++pass) {
    prev.assign(m.usrmet1, m.usrmet1 + 6 * std::size_t(m.npoin));
    if (!metric(prev.data())) return;
    const int nover = bound_sizes(m, face, task->uvbox, shared->hmin);
    if (nover == 0) break;
    if (fewest >= 0 && nover >= fewest && ++stale >= 4) break;
    if (fewest < 0 || nover < fewest) fewest = nover, stale = 0;
    std::printf(" -- %d edge(s) over the curvature bound \n", nover);
    adapt(3 + pass);
  }
  m.cad = CadLink{};
}

namespace {

// The spacing of each point of face mesh m (points (u, v, 0) of the tessellation's face) in space:
// the mean length of its boundary segments, 0 off the boundary.
std::vector<double> boundary_spacing(const msh& m, const CadTess& tess) {
  std::vector<double> spacing(std::size_t(m.npoin) + 1, 0.0);
  std::vector<int> nseg(std::size_t(m.npoin) + 1, 0);
  int n = 0;
  int* rows = vardoa_efrHash3Table(m.efr, n);
  for (int i = 0; rows && i < n; ++i) {
    const int a = rows[3 * i], b = rows[3 * i + 1];
    if (a < 1 || b < 1 || a > m.npoin || b > m.npoin) continue;
    double ea[18], eb[18];
    if (EG_evaluate(tess.face, m.coord + 3 * (a - 1), ea) != eg::SUCCESS ||
        EG_evaluate(tess.face, m.coord + 3 * (b - 1), eb) != eg::SUCCESS)
      continue;
    const double l = std::hypot(ea[0] - eb[0], ea[1] - eb[1], ea[2] - eb[2]);
    if (!std::isfinite(l) || !(l > 0.0)) continue;
    spacing[std::size_t(a)] += l, spacing[std::size_t(b)] += l, ++nseg[std::size_t(a)], ++nseg[std::size_t(b)];
  }
  std::free(rows);
  for (int p = 1; p <= m.npoin; ++p)
    if (nseg[std::size_t(p)] > 0) spacing[std::size_t(p)] /= nseg[std::size_t(p)];
  return spacing;
}

// The points of the tessellation the metric filter keeps among the face mesh's points, appended to
// it (type 2): the graded points alone (placed for a boundary finer than the face, before the
// parameter plane is meshed, so that it is meshed with them), or the others. The metrics of the
// points already there are set first: usrmet1 the (u,v) metric (m11, m12, 0, m22, 0, 1), usrmet2
// the metric in space.
struct UVFilter {
  int mocta, nocta = 0;
  LazyArray<int> locta;
  LazyArray<double> bocta;
  // sized by the point capacity, touched as far as the octants go
  explicit UVFilter(const msh& m)
      : mocta(8 * (m.npmax + 8)), locta(std::size_t(mocta + 1) * 11), bocta(std::size_t(mocta + 1) * 6) {}
};

std::vector<int> filtered_points(int aniso, msh& m, const CadTess* tess, double eps, double hmin, double hmax,
                                 double rmax, bool graded, UVFilter& f) {
  const double du = tess->umax - tess->umin, dv = tess->vmax - tess->vmin;
  const double B = std::max(du, dv);
  const std::vector<double> spacing = boundary_spacing(m, *tess);
  // the metric of the points already in the face mesh
  for (int p = 1; p <= m.npoin; ++p) {
    const double uv[2] = {m.coord[3 * (p - 1)], m.coord[3 * (p - 1) + 1]};
    double ev[18], curv[8], met[6], nor[3], uvm[3];
    double* m1 = m.usrmet1 + 6 * (p - 1);
    double* m2 = m.usrmet2 + 6 * (p - 1);
    int32_t ierr = 1;
    if (EG_evaluate(tess->face, uv, ev) == eg::SUCCESS && EG_curvature(tess->face, uv, curv) == eg::SUCCESS)
      am_surfmetcurv_(p, eps, hmin, hmax, aniso, rmax, ev, curv, met, nor, ierr);
    if (ierr != 0) {
      const double d[2] = {1.0 / (du * du), 1.0 / (dv * dv)};
      m1[0] = d[0], m1[1] = 0, m1[2] = 0, m1[3] = d[1], m1[4] = 0, m1[5] = 1;
      continue;
    }
    vardoa_cadCurvatureCap(met, ev, curv, hmin, hmax);
    // a boundary point spaced far finer than its face asks keeps the points placed to grade from it
    // (the tessellation's graded points) at their distance
    graded_cap(met, spacing[std::size_t(p)]);
    restricted_metric(ev, met, B, uvm);
    m1[0] = uvm[0], m1[1] = uvm[1], m1[2] = 0, m1[3] = uvm[2], m1[4] = 0, m1[5] = 1;
    std::copy(met, met + 6, m2);
  }
  std::vector<int> added;
  const bool any_graded =
      tess->gsize && std::any_of(tess->gsize, tess->gsize + tess->nvert, [](double g) { return g > 0.0; });
  if (graded && !any_graded) return added;
  // the point filter over the face mesh's points: its octants are sized by the face mesh's room, so
  // a filter that cannot take a point (a seed placed next to a point it does not hold) marks the face
  // mesh out of room, and its try is made again in a larger one
  const double box[6] = {tess->umin, tess->umax, tess->vmin, tess->vmax, -1.0, 1.0};
  int ierr = 0;
  emptypoifilter_(3, 11, 6, f.mocta, f.nocta, f.locta.data(), f.bocta.data(), box, ierr);
  for (int p = 1; p <= m.npoin && ierr == 0; ++p)
    inspoifilter_(3, 11, 6, f.mocta, f.nocta, 0, p, m.coord, f.locta.data(), f.bocta.data(), ierr);
  if (ierr != 0) {
    m.incomplete = 1;
    return added;
  }
  // a point on the border of the parameter box lies on the face's boundary (or outside it)
  const double mu = 1e-6 * du, mv = 1e-6 * dv;
  for (int i = 0; i < tess->nvert; ++i) {
    const bool g = tess->gsize && tess->gsize[i] > 0.0;
    if (g != graded) continue;
    const double u = tess->umin + tess->iuv[2 * i] * du / 1073741824.0;
    const double v = tess->vmin + tess->iuv[2 * i + 1] * dv / 1073741824.0;
    if (u <= tess->umin + 1e-8 + mu || u >= tess->umax - 1e-8 - mu || v <= tess->vmin + 1e-8 + mv ||
        v >= tess->vmax - 1e-8 - mv)
      continue;
    const double xyz[3] = {u, v, 0.0};
    const double* q = tess->uvmet + 3 * i;
    double mxyz[6] = {q[0], q[1], 0.0, q[2], 0.0, 1.0};
    double met3[6];
    std::copy(tess->met + 6 * i, tess->met + 6 * i + 6, met3);
    tess_curvature_cap(tess, i, hmin, hmax, B, met3, mxyz);
    if (g && graded_cap(met3, tess->gsize[i])) {
      double ev[18], m2[3];
      const double uv[2] = {u, v};
      if (EG_evaluate(tess->face, uv, ev) == eg::SUCCESS) {
        restricted_metric(ev, met3, B, m2);
        mxyz[0] = m2[0], mxyz[1] = m2[1], mxyz[2] = 0.0, mxyz[3] = m2[2], mxyz[4] = 0.0, mxyz[5] = 1.0;
      }
    }
    // (a search that outgrows its list keeps the point out, as one too close: the face's
    // adaptation places points by the metric wherever the seeds leave room)
    int keep = 0, kerr = 0;
    keeppoint_(3, 11, 6, 0, 0, 0, m.coord, m.usrmet1, xyz, mxyz, f.locta.data(), f.bocta.data(), keep, kerr);
    if (keep != 1) continue;
    if (!cad_addmshpoint(&m, xyz, 2, 1)) {
      m.incomplete = 1;  // the face mesh has no room for the points that seed it
      break;
    }
    const int p = m.npoin;
    added.push_back(p);
    std::copy(mxyz, mxyz + 6, m.usrmet1 + 6 * (p - 1));
    std::copy(met3, met3 + 6, m.usrmet2 + 6 * (p - 1));
    m.base[p - 1] = 0;
    inspoifilter_(3, 11, 6, f.mocta, f.nocta, 0, p, m.coord, f.locta.data(), f.bocta.data(), ierr);
    if (ierr != 0) {
      m.incomplete = 1;
      break;
    }
  }
  return added;
}

}  // namespace

int vardoa_CadTessSeed(int aniso, msh* mesh, const CadTess* tess, double eps, double hmin, double hmax, double rmax) {
  if (!mesh || !tess) return 0;
  UVFilter f(*mesh);
  return int(filtered_points(aniso, *mesh, tess, eps, hmin, hmax, rmax, true, f).size());
}

int vardoa_CadTessUVFilter(int k, int aniso, msh* mesh, CadTess* tess, double eps, double hmin, double hmax,
                           double rmax) {
  if (!mesh || !tess) return 1;
  msh& m = *mesh;
  std::printf(" deg %d  eps %lg hmin %lg hmax %lg rmax %lg  \n", k, eps, hmin, hmax, rmax);
  const int np0 = m.npoin;
  UVFilter f(m);
  std::vector<int> added = filtered_points(aniso, m, tess, eps, hmin, hmax, rmax, false, f);
  for (int f = 1; f <= m.nface; ++f) {
    const int* t = m.bface + 4 * (f - 1);
    if (t[0] > 0)
      for (int c = 0; c < 3; ++c) m.base[t[c] - 1] = f;
  }
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  inssetgeoapp_(0, io, ro, -1.0);
  SrfTessInsertion ins;
  am_inssrftess_(m, io, ro, np0, int(added.size()), added.data(), f.locta.data(), f.bocta.data(), 0.0, ins);
  // out of room: the face mesh lacks the points it was seeded with
  if (ins.stuck) m.incomplete = 1;
  // points left out keep no place in the face mesh
  for (int p : added)
    if (m.base[p - 1] <= 0) m.lpoib[p - 1] = -std::abs(m.lpoib[p - 1]);
  return 0;
}

namespace {

// The nodes of the face mesh's boundary segments on the CAD edge each segment cuts: placed between
// the segment's two edge parameters by the edge's own arc length, whatever the face's (u,v) says
// between them (the middle of a segment in the (u,v) of a face an intersection curve bounds is off
// the curve, on a plane on its chord), so that the two faces of an edge agree on it and both are
// on the model. Each node's (u,v) is the face's own at that parameter (on a seam, the side of the
// segment). False when a node could not be placed.
bool rim_nodes_on_edges(const CadMeshShared& sh, CadFaceTask& tk) {
  msh& fm = *tk.slot->mesh;
  const int nho = sh.nho, ne = sh.k - 1;
  // per CAD edge touched, its positions keyed by the two model vertices of each segment
  std::unordered_map<int, std::unordered_map<uint64_t, int>> positions;
  auto pair_key = [](int a, int b) { return uint64_t(std::min(a, b)) << 32 | uint64_t(std::max(a, b)); };
  auto position_of = [&](int e, int A, int B) -> int {
    auto [it, fresh] = positions.try_emplace(e);
    const CadEdgeMesh& r = sh.edgemeshes[e - 1];
    if (fresh)
      for (int i = 0; i + 1 < r.np; ++i) it->second.emplace(pair_key(r.samp[i], r.samp[i + 1]), i);
    const auto p = it->second.find(pair_key(A, B));
    return p == it->second.end() ? -1 : p->second;
  };
  std::unordered_set<int> done;  // the nodes already placed (a segment is one triangle's side)
  constexpr int kSide[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  std::vector<double> rows(5 * std::size_t(std::max(ne, 1)));
  for (int f = 1; f <= fm.nface; ++f) {
    const int* t = fm.bface + 4 * (f - 1);
    if (t[0] <= 0) continue;
    for (int s = 0; s < 3; ++s) {
      const int a = t[kSide[s][0]], b = t[kSide[s][1]];
      int* th = tk.slot->ho + std::size_t(nho) * (f - 1) + std::size_t(s * ne);
      if (done.count(th[0]) != 0) continue;
      int found = 0, seg[4] = {0, 0, 0, 0};
      glovfndhashefr_(&fm, std::min(a, b), std::max(a, b), found, seg);
      const int e = seg[3];
      if (found == 0 || seg[2] == 0 || e < 1 || e > sh.nedge) continue;
      const int A = fm.colpoi[a - 1], B = fm.colpoi[b - 1];
      const int i = A > 0 && B > 0 ? position_of(e, A, B) : -1;
      if (i < 0) continue;  // not a segment of the edge's discretisation: the face's nodes stay
      const CadEdgeMesh& r = sh.edgemeshes[e - 1];
      // the parameters at a and b (a closed edge's node: the end of this segment)
      const bool forward = r.samp[i] == A && r.samp[i + 1] == B;
      const double ta = forward ? r.t[i] : r.t[i + 1], tb = forward ? r.t[i + 1] : r.t[i];
      int perr = 0;
      cad_projedgehonodes_(const_cast<msh*>(sh.mesh), sh.k, 0, e, &ta, &tb, rows.data(), perr);
      if (perr != 0) return false;
      const double* uva = fm.bconr + 5 * (fm.lpoib[a - 1] - 1);
      const double* uvb = fm.bconr + 5 * (fm.lpoib[b - 1] - 1);
      for (int j = 0; j < ne; ++j) {
        const int p = th[j];
        const double tj = rows[5 * std::size_t(j)];
        double x[3];
        int32_t xerr = 1;
        cad_evalline_(const_cast<msh*>(sh.mesh), e, tj, x, xerr);
        if (xerr != 0) return false;
        // the face's (u,v) there: of the two sides of a seam, the one between the segment's ends
        const double w = double(j + 1) / double(ne + 1);
        const double near[2] = {(1 - w) * uva[0] + w * uvb[0], (1 - w) * uva[1] + w * uvb[1]};
        double uv[2] = {0, 0}, best = 1e300;
        for (const int sense : {1, -1}) {
          double q[2];
          if (EG_getEdgeUV(tk.face, sh.edges[e - 1], sense, tj, q) != eg::SUCCESS) continue;
          const double d = std::hypot(q[0] - near[0], q[1] - near[1]);
          if (d < best) best = d, uv[0] = q[0], uv[1] = q[1];
        }
        if (!(best < 1e300)) return false;
        std::copy(x, x + 3, fm.coord + 3 * (p - 1));
        double* br = fm.bconr + 5 * (fm.lpoib[p - 1] - 1);
        br[0] = uv[0], br[1] = uv[1];
        done.insert(p);
      }
    }
  }
  return true;
}

// The high-order nodes of the face mesh of the task on its CAD face; false when they could not all
// be placed. New nodes take the metric of a vertex of their triangle and no vertex of the model.
bool curve_face(const CadMeshShared& sh, CadFaceTask& tk) {
  msh& fm = *tk.slot->mesh;
  const int nho = sh.nho, np0 = fm.npoin;
  tk.slot->ho = static_cast<int*>(std::calloc(std::size_t(nho) * std::size_t(std::max(fm.nface, 1)), sizeof(int)));
  if (!tk.slot->ho) vardoa_memoryexit_();
  int ierr = 0;
  am_curvetripk_(&fm, const_cast<msh*>(sh.mesh), sh.k, fm.npmax, fm.nbpmax, fm.npoin, fm.nbpoi, fm.nface,
                 Cols<double>(fm.coord, 3), Vec1<int>(fm.lpoib), Cols<int>(fm.bconi, 6), Cols<double>(fm.bconr, 5),
                 Cols<const int>(fm.bface, 4), Cols<int>(tk.slot->ho, nho), tk.iface + 1, ierr);
  for (int p = np0 + 1; p <= fm.npoin; ++p) fm.colpoi[p - 1] = 0;
  if (ierr == 0 && !rim_nodes_on_edges(sh, tk)) ierr = 2;
  for (int f = 1; f <= fm.nface; ++f) {
    const int* t = fm.bface + 4 * (f - 1);
    if (t[0] <= 0) continue;
    for (int j = 0; j < nho; ++j) {
      const int p = tk.slot->ho[std::size_t(nho) * (f - 1) + j];
      if (p > np0) std::copy(fm.usrmet1 + 6 * (t[0] - 1), fm.usrmet1 + 6 * t[0], fm.usrmet1 + 6 * (p - 1));
    }
  }
  return ierr == 0;
}

}  // namespace

namespace {

}  // namespace

// The normals are compared at the point of the face nearest each triangle's centre (found from the
// (u,v) of its first vertex), so a triangle beside a seam is measured on its own side.

const char* vardoa_cadFaceFault(const CadFaceTask* task, const msh* mesh, double area, double tol) {
  if (!task || !mesh) return nullptr;
  const CadFaceTask& tk = *task;
  const msh& m = *mesh;
  std::unordered_map<uint64_t, int> uses;
  uses.reserve(3 * std::size_t(std::max(m.nface, 1)));
  // the rings round an apex (a vertex where the face has no normal and curves without bound, not a
  // pole of a smooth face), counted from 1 for the fan
  std::vector<int> ring(std::size_t(m.npoin) + 1, 0);
  std::vector<int> todo;
  double fbox[6] = {0, 0, 0, 0, 0, 0};
  EG_getBoundingBox(tk.face, fbox);
  const double ext = std::max({fbox[3] - fbox[0], fbox[4] - fbox[1], fbox[5] - fbox[2]});
  for (int p = 1; p <= m.npoin; ++p) {
    const int b = m.lpoib[p - 1];
    if (b <= 0) continue;
    const double uv[2] = {m.bconr[5 * std::size_t(b - 1)], m.bconr[5 * std::size_t(b - 1) + 1]};
    double ev[18];
    if (EG_evaluate(tk.face, uv, ev) != eg::SUCCESS) continue;
    const double su = ev[3] * ev[3] + ev[4] * ev[4] + ev[5] * ev[5], sv = ev[6] * ev[6] + ev[7] * ev[7] + ev[8] * ev[8];
    const double n[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
    if (!(su < 1e-15 || sv < 1e-15 || (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) <= 1e-15 * su * sv)) continue;
    double c[8];
    if (!smooth_pole(tk.face, uv, ev, tk.uvbox, ext, c)) ring[std::size_t(p)] = 1, todo.push_back(p);
  }
  if (!todo.empty()) {
    std::vector<std::vector<int>> nb(std::size_t(m.npoin) + 1);
    for (int f = 1; f <= m.nface; ++f) {
      const int* t = m.bface + 4 * std::size_t(f - 1);
      if (t[0] <= 0) continue;
      for (int k = 0; k < 3; ++k) {
        nb[std::size_t(t[k])].push_back(t[(k + 1) % 3]);
        nb[std::size_t(t[(k + 1) % 3])].push_back(t[k]);
      }
    }
    for (std::size_t i = 0; i < todo.size(); ++i) {
      const int p = todo[i];
      if (ring[std::size_t(p)] >= kApexRings) continue;
      for (const int q : nb[std::size_t(p)])
        if (ring[std::size_t(q)] == 0) ring[std::size_t(q)] = ring[std::size_t(p)] + 1, todo.push_back(q);
    }
  }
  double total = 0.0, apex = 0.0;
  int nagainst = 0;
  for (int f = 1; f <= m.nface; ++f) {
    const int* t = m.bface + 4 * std::size_t(f - 1);
    if (t[0] <= 0) continue;
    for (int k = 0; k < 3; ++k) {
      const uint64_t a = uint64_t(std::min(t[k], t[(k + 1) % 3])), b = uint64_t(std::max(t[k], t[(k + 1) % 3]));
      if (++uses[a << 32 | b] > 2) return "ITS MESH IS FOLDED (AN EDGE ON MORE THAN TWO TRIANGLES)";
    }
    // a triangle two of whose vertices stand for one vertex of the model (the two sides of a seam
    // beside a pole) is no triangle once glued: the gluing drops it, the check leaves it out
    const int* gv = m.colpoi;
    if (gv && ((gv[t[0] - 1] > 0 && (gv[t[0] - 1] == gv[t[1] - 1] || gv[t[0] - 1] == gv[t[2] - 1])) ||
               (gv[t[1] - 1] > 0 && gv[t[1] - 1] == gv[t[2] - 1])))
      continue;
    const double* a = m.coord + 3 * std::size_t(t[0] - 1);
    const double* b = m.coord + 3 * std::size_t(t[1] - 1);
    const double* c = m.coord + 3 * std::size_t(t[2] - 1);
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    total += 0.5 * ln;
    // the fan round an apex and the rings next to it are coarser than the chord rule asks (their
    // edges reach 7 times the curvature bound): within 49 times the bound's sag, the fan wholly
    int near = 0;
    for (int k = 0; k < 3; ++k)
      if (const int rk = ring[std::size_t(t[k])]; rk > 0) near = near == 0 ? rk : std::min(near, rk);
    if (near == 1) apex += 0.5 * ln;
    else if (near > 1) apex += 0.5 * ln * std::min(1.0, 49.0 * tol);
    if (!(ln > 0.0)) continue;
    const double g[3] = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0};
    const int pb = m.lpoib[t[0] - 1];
    double uv[2] = {0.0, 0.0}, hit[3], ev[18];
    if (pb > 0) uv[0] = m.bconr[5 * std::size_t(pb - 1)], uv[1] = m.bconr[5 * std::size_t(pb - 1) + 1];
    if ((pb <= 0 || EG_invEvaluateGuess(tk.face, g, uv, hit) != eg::SUCCESS) &&
        EG_invEvaluate(tk.face, g, uv, hit) != eg::SUCCESS)
      continue;
    if (EG_evaluate(tk.face, uv, ev) != eg::SUCCESS) continue;
    double s[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
    double ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (!(ls > 1e-12)) {
      if (vardoa_correctCADDiff(tk.face, uv, tk.uvbox, ev, 0.001) != 0) continue;
      s[0] = ev[4] * ev[8] - ev[5] * ev[7], s[1] = ev[5] * ev[6] - ev[3] * ev[8], s[2] = ev[3] * ev[7] - ev[4] * ev[6];
      ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
      if (!(ls > 1e-12)) continue;
    }
    if ((n[0] * s[0] + n[1] * s[1] + n[2] * s[2]) / (ln * ls) <= 0.0) ++nagainst;
  }
  if (nagainst > 0) {
    std::printf("  -- face %d (reference %d): %d triangle(s) against the face's normal \n", tk.iface + 1, tk.ref,
                nagainst);
    return "ITS MESH IS FOLDED (TRIANGLES AGAINST THE FACE'S NORMAL)";
  }
  // an inscribed mesh that keeps the chord rule lies within tol of the face's area (the loops'
  // chords cut it or widen it by as much), the rings round an apex within their own bound
  if (area > 0.0 && !(std::fabs(total - area) <= tol * area + apex)) {
    std::printf("  -- face %d (reference %d): mesh area %lg, face area %lg (within %lg) \n", tk.iface + 1, tk.ref,
                total, area, tol * area + apex);
    return "ITS MESH DOES NOT COVER THE FACE";
  }
  return nullptr;
}

namespace {

template <class T>
T* exact_copy(const T* from, std::size_t n) {
  T* to = static_cast<T*>(std::malloc(std::max<std::size_t>(n, 1) * sizeof(T)));
  if (!to) vardoa_memoryexit_();
  if (n > 0) std::copy(from, from + n, to);
  return to;
}

// The face mesh of a finished task moved into a record of exactly its size, holding what the
// gluing reads (points, metric, point map, boundary rows, triangles): the task's record is sized
// for the room the face was given, with the work lists of a whole mesh, and every face's is kept
// until the gluing (a model of many small faces held a room of megabytes for each).
void compact_slot(CadFaceTask& tk) {
  msh* big = tk.slot->mesh;
  if (!big) return;
  const std::size_t np = std::size_t(std::max(big->npoin, 0)), nf = std::size_t(std::max(big->nface, 0));
  int nbp = std::max(big->nbpoi, 0);
  for (std::size_t p = 0; p < np; ++p) nbp = std::max(nbp, big->lpoib[p]);
  const std::size_t nb = std::size_t(nbp);
  msh* fit = new msh();
  struct Owned {  // freed with its arrays when a copy finds no memory
    msh*& p;
    ~Owned() {
      if (p) vardoa_FreeMesh(p), delete p;
    }
  } owned{fit};
  fit->dim = big->dim;
  fit->coord = exact_copy(big->coord, 3 * np);
  fit->usrmet1 = exact_copy(big->usrmet1, 6 * np);
  fit->colpoi = exact_copy(big->colpoi, np);
  fit->lpoib = exact_copy(big->lpoib, np);
  fit->bconr = exact_copy(big->bconr, 5 * nb);
  fit->bconi = exact_copy(big->bconi, 6 * nb);
  fit->bface = exact_copy(big->bface, 4 * nf);
  fit->lfasu = exact_copy(big->lfasu, nf);
  fit->npoin = fit->npmax = big->npoin, fit->nbpoi = fit->nbpmax = nbp, fit->nface = fit->nfamax = big->nface;
  vardoa_FreeMesh(big);
  delete big;
  tk.slot->mesh = fit;
  fit = nullptr;
}

// One try at the face mesh of the task in a room of `room` points: 0 meshed, 1 failed (recorded in
// the task), 2 out of room, 3 no memory for the room.
int mesh_face_in(const CadMeshShared& sh, CadFaceTask& tk, const std::vector<std::vector<LoopPoint>>& boundary,
                 std::size_t nb, bool missing, int room, double hloc, double area, double tol) {
  const ego face = tk.face;
  const double eps = sh.eps;
  double lim[4] = {tk.uvbox[0], tk.uvbox[1], tk.uvbox[2], tk.uvbox[3]};
  (void)nb;
  tk.failed = 0, tk.cause = nullptr;  // what an earlier try in a smaller room met is not this try's
  msh* fmp = new msh();
  tk.slot->mesh = fmp;
  msh& fm = *fmp;
  MeshCapacities c;
  c.npmax = room, c.nbpmax = room, c.nfamax = 6 * room + 64, c.nemax = 1, c.nwmax = 6 * room;
  vardoa_SetCapacities(fmp, c);
  try {
    vardoa_AllocMesh(fmp);
  } catch (const FatalExit& e) {
    if (e.code != 5) throw;
    return 3;  // the room itself cannot be had: a larger one cannot either
  }
  fm.dim = 3;
  am_setopt_(3, 0, fm.coord, fm.nopt, fm.iopt, fm.dopt, 0);
  // The surface operators of the face's adaptation (collapses, swaps, insertions, removals) keep
  // each triangle's normal within the run's geometric approximation bound ("-geoapp", a cosine) of
  // the face's normals at its vertices, as every surface adaptation of a run does. The kernel's own
  // default (0.01) let the coarsening of a cylinder whose interior was seeded far coarser than its
  // rims join the rims to points across the face (82 degrees off it), and the frontal stage could
  // not fill the fans it left.
  at(fm.dopt, Dopt::geoapp) = sh.opt->geoapp;
  at(fm.iopt, Iopt::verbosity) = 0;
  gloinihashefr_(fmp, std::max(1024, 4 * room), 10001);
  // Positions of the loops that stand for the same vertex of the model at the same (u,v) are one
  // point of the face mesh: where loops touch (the two lobes of a hole whose boundary crosses
  // itself on a seam, a hole touching the outer loop) the domain is pinched at that point, and two
  // points on one spot would leave the segments at it impossible to force. The same vertex at
  // other (u,v) (the two sides of a seam, the ends of a pole) stays apart.
  const double uvtol = 1e-9 * (1.0 + std::fabs(lim[1] - lim[0]) + std::fabs(lim[3] - lim[2]));
  std::multimap<int, int> atvertex;  // model vertex -> face point
  auto point_of = [&](const LoopPoint& q) {
    const auto [lo, hi] = atvertex.equal_range(q.vertex);
    for (auto it = lo; it != hi; ++it) {
      const double* x = fm.coord + 3 * std::size_t(it->second - 1);
      if (q.vertex > 0 && std::hypot(x[0] - q.uv[0], x[1] - q.uv[1]) <= uvtol) return it->second;
    }
    const double xyz[3] = {q.uv[0], q.uv[1], 0.0};
    if (!cad_addmshpoint(fmp, xyz, 1, q.ref)) return 0;
    fm.colpoi[fm.npoin - 1] = q.vertex;
    atvertex.emplace(q.vertex, fm.npoin);
    return fm.npoin;
  };
  std::vector<int> pts;  // the face points of a loop's positions
  for (const auto& loop : boundary) {
    pts.clear();
    for (const LoopPoint& q : loop) {
      const int p = point_of(q);
      if (p == 0) {
        return 2;  // no room for the boundary
      }
      pts.push_back(p);
    }
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const int a = pts[i], b = pts[(i + 1) % pts.size()];
      if (a == b) continue;
      const int rec[4] = {a, b, 1, loop[i].seg};
      int ierr = 0;
      glovaddhashefr_(fmp, rec, ierr);
      if (ierr == 1) return 3;  // no memory for the boundary's segment (2: it is there already)
    }
  }
  // generation in the parameter plane
  // the tessellation's points graded from a boundary finer than the face go in with the boundary:
  // meshed after them, the boundary alone would leave the face one fan of long triangles (a vertex
  // on more triangles than a ball holds)
  if (!missing) {
    const int nseed = vardoa_CadTessSeed(sh.opt->anisotropic, fmp, tk.tess, eps, sh.hmin, hloc, sh.rmax);
    if (nseed > 0) std::printf(" -- %d points graded from the boundary \n", nseed);
  }
  std::printf(" -- generate 2d tesselation \n");
  int status = 0, memflag = 0;
  if (!missing) am_mshgenfr_(fm, 2, status, memflag);
  if (!missing && (status == 3 || memflag != 0)) return 2;
  if (missing || status != 0 || fm.npoin < 1 || fm.nface < 1) {
    cad_saveEgoFace(face);
    std::printf("%s\n  ## ERROR : PATCH %5d FAILED ## \n%s ", vardoa_cadColour(true), tk.ref, vardoa_cadColour(false));
    tk.failed = 1;
    tk.cause = missing ? "AN EDGE OF ITS BOUNDARY IS MISSING" : "ITS PARAMETER PLANE COULD NOT BE MESHED";
    return 1;
  }
  // the face's area from its parameter plane: each triangle's (u,v) area times the surface's
  // stretch at its centre
  double facearea = 0.0;
  for (int f = 1; f <= fm.nface; ++f) {
    const int* t = fm.bface + 4 * std::size_t(f - 1);
    if (t[0] <= 0) continue;
    const double* a = fm.coord + 3 * std::size_t(t[0] - 1);
    const double* b = fm.coord + 3 * std::size_t(t[1] - 1);
    const double* c = fm.coord + 3 * std::size_t(t[2] - 1);
    const double uva = 0.5 * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    const double g[2] = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0};
    double ev[18];
    if (EG_evaluate(face, g, ev) != eg::SUCCESS) continue;
    const double n[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
    facearea += uva * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  // the model's own area of the face (OpenCASCADE's), else the parameter plane's
  if (!(area > 0.0)) area = facearea;
  vardoa_CadTessUVFilter(1, sh.opt->anisotropic, fmp, tk.tess, eps, sh.hmin, hloc, sh.rmax);
  std::printf(" -- compress mesh \n");
  vardoa_swapSurfMesh(const_cast<CadMeshShared*>(&sh), &tk);
  // a stage that stopped for lack of room (the frontal creation, a cavity) left the face short of its
  // points, whatever it holds now
  if (fm.incomplete != 0 || 2 * fm.npoin > fm.npmax || 2 * fm.nface > fm.nfamax || 2 * fm.nbpoi > fm.nbpmax)
    return 2;
  if (tk.failed != 0) {
    std::printf("%s\n  ## ERROR : PATCH %5d FAILED: %s ## \n%s ", vardoa_cadColour(true), tk.ref, tk.cause,
                vardoa_cadColour(false));
    return 1;
  }
  if (const char* fault = vardoa_cadFaceFault(&tk, &fm, area, tol)) {
    std::printf("%s\n  ## ERROR : PATCH %5d FAILED: %s ## \n%s ", vardoa_cadColour(true), tk.ref, fault,
                vardoa_cadColour(false));
    tk.failed = 1;
    tk.cause = fault;
    return 1;
  }
  return 0;
}

}  // namespace

int32_t vardoa_GenCadFaceMesh(CadMeshShared* shared, CadFaceTask* task) {
  const CadMeshShared& sh = *shared;
  CadFaceTask& tk = *task;
  const ego face = tk.face;
  std::printf("\n  --------------------------- \n");
  std::printf(" %p Meshing face %6d/%d reference %d geoTol %lg geoDev  %lg deg %d typ  %d  memory used %3.3lf Gb peak "
              "%3.3lf \n",
              static_cast<void*>(face), tk.iface + 1, sh.nface, tk.ref, sh.eps, sh.deviation, sh.k, sh.fullpk,
              double(getCurrentRSS()) / kGiB, double(getPeakRSS()) / kGiB);
  std::printf("  --------------------------- \n");
  const double eps = sh.eps;
  // the tessellation
  double fbox[6] = {0, 0, 0, 1, 1, 1};
  EG_getBoundingBox(face, fbox);
  const double diag = std::sqrt((fbox[3] - fbox[0]) * (fbox[3] - fbox[0]) + (fbox[4] - fbox[1]) * (fbox[4] - fbox[1]) +
                                (fbox[5] - fbox[2]) * (fbox[5] - fbox[2]));
  const double ext = std::max({fbox[3] - fbox[0], fbox[4] - fbox[1], fbox[5] - fbox[2]});
  const double hloc = std::min(ext / 10.0, sh.hmax);
  const int aniso = sh.opt->anisotropic;
  // the face's loops in (u,v)
  double lim[4] = {0, 0, 0, 0};
  int mtype = 1, nloop = 0;
  ego* loops = nullptr;
  EG_getTopology(face, nullptr, nullptr, &mtype, lim, &nloop, &loops, nullptr);
  std::printf(" -- getting topology : loops/edges nloops = %d  \n", nloop);
  std::copy(lim, lim + 4, tk.uvbox);
  tk.orient = mtype == eg::SFORWARD ? 1 : -1;
  std::vector<std::vector<LoopPoint>> boundary;
  bool missing = false;
  for (int l = 0; l < nloop; ++l) {
    int ne = 0;
    ego* le = nullptr;
    int* senses = nullptr;
    if (EG_getTopology(loops[l], nullptr, nullptr, nullptr, nullptr, &ne, &le, &senses) != eg::SUCCESS) continue;
    // each edge's positions along the edge, under its sense in the loop and, for a seam, under the
    // other sense (its other side); the chaining below picks the side and the direction that
    // continue the loop in (u,v)
    std::vector<std::vector<std::vector<LoopPoint>>> cand;
    std::vector<std::vector<int>> candside;  // the sense whose (u,v) curve each candidate follows
    for (int j = 0; j < ne; ++j) {
      const ego edge = le[j];
      const int sense = senses ? senses[j] : 1;
      int etype = 0, nn = 0;
      double range[2] = {0, 0};
      ego* en = nullptr;
      if (EG_getTopology(edge, nullptr, nullptr, &etype, range, &nn, &en, nullptr) != eg::SUCCESS) {
        std::printf(" cad_getedgenodes : EG_getTopology failed for edge  %p \n", static_cast<void*>(edge));
        continue;
      }
      double len = 0.0;
      const bool degenerate = etype == eg::DEGENERATE;
      if (!degenerate && nn <= 1 && (EG_arcLength(edge, range[0], range[1], &len) != eg::SUCCESS || !(len > 0.0)))
        continue;  // a zero-length edge: dropped from the loop
      const CadHashItem* it = vardoa_findAllHashCadTable(sh.edgetable, face_key(edge));
      if (!it) {
        std::printf(" ## ERROR : MISSING AN EDGE \n");
        missing = true;
        continue;
      }
      const int e = it->v[0];
      // a degenerate edge (a pole): its two ends, both the vertex of its node
      CadEdgeMesh pole;
      int polev[2] = {0, 0};
      double polet[2] = {range[0], range[1]};
      if (degenerate) {
        const int32_t* val = nn >= 1 ? vardoa_findHashCadTable(sh.nodetable, face_key(en[0])) : nullptr;
        if (!val) {
          std::printf("  ## ERROR: cad_getuedge: degenerate edge\n");
          continue;
        }
        polev[0] = polev[1] = val[0] + 1;
        pole.np = 2, pole.samp = polev, pole.t = polet;
      }
      const CadEdgeMesh& r = degenerate ? pole : sh.edgemeshes[e];
      const int np = r.np;
      if (np < 2) {
        std::printf("   ## WARNING: cad_getuedge: no points in line, nlinp = %d \n", np);
        continue;
      }
      std::vector<std::vector<LoopPoint>> sides;
      std::vector<int> sideid;
      for (const int s1 : {sense, -sense}) {
        std::vector<LoopPoint> pts(static_cast<std::size_t>(np));
        bool ok = true;
        for (int i = 0; i < np; ++i) {
          LoopPoint& q = pts[std::size_t(i)];
          q.vertex = r.samp[i];
          q.ref = q.seg = e + 1;
          ok = ok && EG_getEdgeUV(face, edge, s1, r.t[i], q.uv) == eg::SUCCESS;
        }
        if (!ok) continue;
        if (!sides.empty()) {  // the other side only when it is another curve (a seam)
          double d = 0.0;
          for (int i = 0; i < np; ++i)
            d = std::max(d, std::hypot(pts[std::size_t(i)].uv[0] - sides[0][std::size_t(i)].uv[0],
                                       pts[std::size_t(i)].uv[1] - sides[0][std::size_t(i)].uv[1]));
          if (d <= 1e-9 * (1.0 + std::fabs(lim[1] - lim[0]) + std::fabs(lim[3] - lim[2]))) continue;
        }
        const double tf = r.t[0], tl = r.t[np - 1];
        if ((tl > tf && s1 == -1) || (tl < tf && s1 == 1)) std::reverse(pts.begin(), pts.end());
        sides.push_back(pts);
        std::reverse(pts.begin(), pts.end());
        sides.push_back(std::move(pts));
        sideid.insert(sideid.end(), {s1, s1});
      }
      if (!sides.empty()) cand.push_back(std::move(sides)), candside.push_back(std::move(sideid));
    }
    // chaining: each edge continues from where the previous one ended (the first as listed, or
    // turned when that closes the loop better)
    auto gap = [](const LoopPoint& a, const LoopPoint& b) { return std::hypot(a.uv[0] - b.uv[0], a.uv[1] - b.uv[1]); };
    std::vector<LoopPoint> loop;
    double best = 1e300;
    for (std::size_t c0 = 0; !cand.empty() && c0 < std::min<std::size_t>(2, cand[0].size()); ++c0) {
      std::vector<LoopPoint> trial(cand[0][c0]);
      std::map<int, int> used;  // edge -> side taken (a seam's second pass takes its other side)
      used[trial.front().ref] = candside[0][c0];
      double total = 0.0;
      for (std::size_t j = 1; j < cand.size(); ++j) {
        std::size_t pick = 0;
        double d = 1e300;
        const int ref = cand[j][0].front().ref;
        const auto u = used.find(ref);
        const bool seam = cand[j].size() > 2;
        for (std::size_t c = 0; c < cand[j].size(); ++c) {
          if (seam && u != used.end() && candside[j][c] == u->second) continue;
          if (gap(trial.back(), cand[j][c].front()) < d) d = gap(trial.back(), cand[j][c].front()), pick = c;
        }
        used[ref] = candside[j][pick];
        total += d;
        trial.back().seg = ref;  // the edge starts where the previous one ended
        trial.insert(trial.end(), cand[j][pick].begin() + 1, cand[j][pick].end());
      }
      total += gap(trial.back(), trial.front());
      if (total < best) best = total, loop.assign(trial.begin(), trial.end() - 1);
    }
    if (!loop.empty()) boundary.push_back(std::move(loop));
  }
  std::size_t nb = 0;
  for (const auto& l : boundary) nb += l.size();
  if (nb == 0) return 0;
  // the tessellation, graded from the positions of the boundary cut finer than a quarter of the
  // face's own size there (each with the mean of its two segments' lengths in space)
  std::vector<double> fine;
  {
    const msh& mm = *sh.mesh;
    auto at_vertex = [&](int v) { return v >= 1 && v <= mm.npoin ? mm.coord + 3 * std::size_t(v - 1) : nullptr; };
    auto length = [](const double* a, const double* b) {
      return a && b ? std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) : 0.0;
    };
    for (const auto& loop : boundary)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const double* x = at_vertex(loop[i].vertex);
        const double a = length(at_vertex(loop[(i + loop.size() - 1) % loop.size()].vertex), x);
        const double b = length(x, at_vertex(loop[(i + 1) % loop.size()].vertex));
        const double spacing = a > 0.0 && b > 0.0 ? 0.5 * (a + b) : std::max(a, b);
        if (!(spacing > 0.0) || 4.0 * spacing >= hloc) continue;
        // the face's own finest size there, under the chord rule (a curved face cut as finely as its
        // boundary needs no grading from it)
        double c[8], own = hloc;
        if (EG_curvature(face, loop[i].uv, c) == eg::SUCCESS) {
          const double k = std::max(std::fabs(c[0]), std::fabs(c[4]));
          if (std::isfinite(k) && k > 1e-300) own = std::min(own, std::sqrt(4.0 * eps * (2.0 - eps)) / k);
        }
        if (4.0 * spacing < own) fine.insert(fine.end(), {loop[i].uv[0], loop[i].uv[1], spacing});
      }
  }
  tk.tess->fine = fine.empty() ? nullptr : fine.data();
  tk.tess->nfine = int(fine.size() / 3);
  tk.tess->maxvert = int(std::clamp(8.0 * double(tk.tess->nfine) + double(1 << 19), double(1 << 19), double(1 << 21)));
  // The tessellation seeds the face mesh and gives it the curvature it must follow; its quads split
  // alike along u and v, so a chord tolerance finer than the curvature bound's own would cut every
  // quad of a curved face to the finest size of either direction (millions of quads on a cylinder
  // at -geotol 1e-3, without end towards an apex): it stops at the curvature bound's tolerance, and
  // the adaptation brings the face mesh to the chord tolerance.
  if (vardoa_CadTess(1, face, aniso, tk.tess, 2e-4 * diag, std::max(eps, kCurvatureEps), sh.hmin, hloc, sh.rmax) != 0 ||
      !std::isfinite(diag)) {
    std::printf("%s\n  ## ERROR : PATCH %5d: ITS GEOMETRY CANNOT BE TESSELLATED ## \n%s ", vardoa_cadColour(true),
                tk.ref, vardoa_cadColour(false));
    tk.failed = 2;
    tk.cause = "ITS GEOMETRY CANNOT BE TESSELLATED";
    return 1;
  }
  tk.tess->fine = nullptr, tk.tess->nfine = 0;
  if (vardoa_GenTessMesh(tk.tess) != 0) {
    std::printf("%s\n  ## ERROR : PATCH %5d: NO MEMORY FOR ITS TESSELLATION'S TRIANGLES ## \n%s ",
                vardoa_cadColour(true), tk.ref, vardoa_cadColour(false));
    tk.failed = 3;
    tk.cause = "NOT ENOUGH MEMORY FOR ITS TESSELLATION";
    return 1;
  }
  std::printf(" Size of local tesselation %d \n", tk.tess->nvert);
  // The face mesh's room follows the size asked on the face (its area over the square of the
  // local size, each tessellation triangle at the size its curvature allows), with the boundary
  // and the tessellation's points; a mesh that fills half of it is made again in twice the room.
  // The face's area may depart from the model's by what the chord rule lets an inscribed mesh cut off
  // (eight times its relative sag: the middle of a triangle sags 4/3 of its edges', the area twice
  // that, its edges up to one and a half of their unit): the finer of the chord tolerance and the
  // curvature bound's, or, where -hmin floors the size, three times the sag of edges of one and a
  // half hmin.
  const double ek = std::min(sh.k == 1 ? eps : std::pow(eps, 2.0 / (sh.k + 1)), kCurvatureEps);
  const double hchord = std::sqrt(4.0 * ek * (2.0 - ek));
  double estimate = 0.0, area = 0.0, allowed = 0.0;
  {
    const CadTess& ts = *tk.tess;
    for (int t = 0; t < ts.ntri; ++t) {
      const int* tv = ts.tris + 4 * std::size_t(t);  // vertices from 1
      if (std::min({tv[0], tv[1], tv[2]}) < 1 || std::max({tv[0], tv[1], tv[2]}) > ts.nvert) continue;
      const double* a = ts.xyz + 3 * std::size_t(tv[0] - 1);
      const double* b = ts.xyz + 3 * std::size_t(tv[1] - 1);
      const double* c = ts.xyz + 3 * std::size_t(tv[2] - 1);
      const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const double ta = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      double h = hloc, kmax = 0.0;
      for (int j = 0; j < 3; ++j) {
        const double k = ts.curv ? std::fabs(ts.curv[tv[j] - 1]) : 0.0;
        if (std::isfinite(k) && k > 1e-300) h = std::min(h, kCurvatureSpan / k), kmax = std::max(kmax, k);
      }
      if (sh.hmin > 0.0) h = std::max(h, sh.hmin);
      double sag = 8.0 * ek;
      if (sh.hmin > 0.0 && sh.hmin * kmax > hchord)
        sag = std::max(sag, std::min(1.0, 3.0 * (1.5 * sh.hmin * kmax) * (1.5 * sh.hmin * kmax) / 8.0));
      if (std::isfinite(ta) && h > 0.0) area += ta, estimate += ta / (0.866 * h * h), allowed += ta * sag;
    }
  }
  // the tessellation covers the whole (u,v) box of the surface: the face takes the part its loops
  // enclose (their signed areas added up: holes run the other way)
  {
    double enclosed = 0.0;
    for (const auto& loop : boundary)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const double* a = loop[i].uv;
        const double* b = loop[(i + 1) % loop.size()].uv;
        enclosed += 0.5 * (a[0] * b[1] - a[1] * b[0]);
      }
    const double box = (tk.tess->umax - tk.tess->umin) * (tk.tess->vmax - tk.tess->vmin);
    if (box > 0.0 && std::isfinite(enclosed)) estimate *= std::clamp(std::fabs(enclosed) / box, 0.01, 1.0);
  }
  // A boundary cut finer than the face's size grades into it at the face metric's gradation: the
  // frontal generation lays rows of points behind each boundary position, each row's spacing the
  // gradation times the last, up to the face's size, at most 1 / (1 - 1 / gradation) rows for a
  // position, and for each row places a point on either side of the front along both directions
  // of the metric in the tangent plane before it filters them (a tight chord tolerance on a flat
  // face bounded by a circle: a boundary many times finer than the face).
  double band = 0.0;
  {
    const msh& mm = *sh.mesh;
    auto at_vertex = [&](int v) { return v >= 1 && v <= mm.npoin ? mm.coord + 3 * std::size_t(v - 1) : nullptr; };
    for (const auto& loop : boundary)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const double* a = at_vertex(loop[i].vertex);
        const double* b = at_vertex(loop[(i + 1) % loop.size()].vertex);
        if (!a || !b) continue;
        const double s = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                   (b[2] - a[2]) * (b[2] - a[2]));
        if (s < hloc) band += 4.0 * (1.0 - s / hloc) / (1.0 - 1.0 / kFaceGradation);
      }
  }
  // the room is never below what the chord rule and the sizes ask of the face (the model's count)
  const double asked = vardoa_cadFaceVertexEstimate(face, eps, sh.hmin, sh.hmax);
  const double want = double(nb) + band + double(tk.tess->nvert) + 2.0 * std::max(estimate, asked) + 1024.0;
  double modelarea = 0.0;
  if (EG_getArea(face, &modelarea) != eg::SUCCESS || !std::isfinite(modelarea)) modelarea = 0.0;
  // The loops' chords cut the face (or widen it round a hole) by two thirds of each segment's length
  // times its sag, on every edge that bounds the face once (a seam's two sides are inside it).
  double rim = 0.0;
  {
    std::map<int, int> runs;  // CAD edge -> the runs of the loops along it
    for (const auto& loop : boundary) {
      bool turned = false;
      for (std::size_t i = 0; i < loop.size(); ++i)
        if (loop[i].seg != loop[(i + loop.size() - 1) % loop.size()].seg) ++runs[loop[i].seg], turned = true;
      if (!turned && !loop.empty()) ++runs[loop[0].seg];
    }
    for (const auto& [e, n] : runs) {
      if (n != 1 || e < 1 || e > sh.nedge) continue;
      const CadEdgeMesh& r = sh.edgemeshes[e - 1];
      for (int j = 0; j + 1 < r.np && r.xyz && r.t; ++j) {
        const double* a = r.xyz + 3 * std::size_t(j);
        const double* b = a + 3;
        const double tm = 0.5 * (r.t[j] + r.t[j + 1]);
        double ev[9];
        if (EG_evaluate(sh.edges[e - 1], &tm, ev) != eg::SUCCESS) continue;
        const double l = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        const double sag =
            std::hypot(ev[0] - 0.5 * (a[0] + b[0]), ev[1] - 0.5 * (a[1] + b[1]), ev[2] - 0.5 * (a[2] + b[2]));
        if (std::isfinite(l) && std::isfinite(sag)) rim += 2.0 / 3.0 * l * sag;
      }
    }
  }
  const double tol = area > 0.0 && modelarea > 0.0
                         ? std::min(1.0, allowed / area + 1.5 * rim / modelarea)
                         : area > 0.0 ? std::min(1.0, allowed / area) : 1.0;
  int room = int(std::min(want, 2.0e8));
  std::printf(" -- face mesh room %d points \n", room);
  // The tries end at a room the memory cannot give, or past eight times the final mesh's own room
  // (its points must all be glued there).
  int outcome = 2, tried = room;
  constexpr int kTries = 6;
  const double roomcap = std::max(double(room), 8.0 * double(std::min(sh.mesh->npmax, sh.mesh->nbpmax)));
  for (int attempt = 0; attempt < kTries && outcome == 2 && double(room) <= std::min(roomcap, 2.0e8);
       ++attempt, room = 2 * room) {
    tried = room;
    if (tk.slot->mesh) {
      vardoa_FreeMesh(tk.slot->mesh);
      delete tk.slot->mesh;
      tk.slot->mesh = nullptr;
    }
    try {
      outcome = mesh_face_in(sh, tk, boundary, nb, missing, room, hloc, modelarea, tol);
    } catch (const FatalExit& e) {
      // out of room inside the kernel: its memory stop, or any stop of a mesh past half its room
      // (a kernel routine that finds its lists full may stop as an internal error)
      const msh* fm = tk.slot->mesh;
      const bool full = fm && (2 * fm->npoin > fm->npmax || 2 * fm->nface > fm->nfamax || 2 * fm->nbpoi > fm->nbpmax);
      if (e.code != 5 && !full) throw;
      outcome = 2;
    }
    if (outcome == 2 && attempt + 1 < kTries && 2.0 * room <= std::min(roomcap, 2.0e8))
      std::printf("  -- face %d (reference %d): its mesh fills its room of %d points: meshed again in twice the room \n",
                  tk.iface + 1, tk.ref, room);
  }
  vardoa_FreeCadTess(tk.tess);
  if (outcome == 2 || outcome == 3) {
    if (outcome == 2)
      std::printf("%s\n  ## ERROR : PATCH %5d: ITS MESH OUTGREW A ROOM OF %d POINTS ## \n%s ", vardoa_cadColour(true),
                  tk.ref, tried, vardoa_cadColour(false));
    else
      std::printf("%s\n  ## ERROR : PATCH %5d: NO MEMORY FOR A ROOM OF %d POINTS ## \n%s ", vardoa_cadColour(true),
                  tk.ref, tried, vardoa_cadColour(false));
    tk.failed = 3;
    tk.cause = "NOT ENOUGH MEMORY FOR ITS MESH";
    return 1;
  }
  if (outcome == 1) return 1;
  if (sh.k >= 2 && !curve_face(sh, tk)) {
    std::printf("%s\n  ## ERROR : PATCH %5d FAILED (HIGH-ORDER NODES) ## \n%s ", vardoa_cadColour(true), tk.ref,
                vardoa_cadColour(false));
    tk.failed = 1;
    tk.cause = "ITS HIGH-ORDER NODES COULD NOT BE PLACED";
  }
  if (tk.failed == 0) compact_slot(tk);
  return 1;
}

int cad_getedgenodes(ego edge, int& type, int& nnode, double* range, ego** nodes, double* nodexyz) {
  nnode = 0;
  ego* en = nullptr;
  int st = EG_getTopology(edge, nullptr, nullptr, &type, range, &nnode, &en, nullptr);
  if (st != eg::SUCCESS) {
    std::printf(" cad_getedgenodes : EG_getTopology failed for edge  %p \n", static_cast<void*>(edge));
    return st;
  }
  if (nodes) *nodes = en;
  for (int i = 0; i < nnode && i < 2; ++i) {
    double xyz[4] = {0, 0, 0, 0};
    st = EG_getTopology(en[i], nullptr, nullptr, nullptr, xyz, nullptr, nullptr, nullptr);
    if (st != eg::SUCCESS) {
      std::printf(" cad_getedgenodes : EG_getTopology failed for nodes %d edge %p \n", i, static_cast<void*>(edge));
      return st;
    }
    std::copy(xyz, xyz + 3, nodexyz + 3 * i);
  }
  return 0;
}

int vardoa_getValidEdgesInLoop(int n, const ego* edges, int** list) {
  *list = static_cast<int*>(std::malloc(sizeof(int) * std::size_t(std::max(n, 1))));
  if (!*list) return 0;
  int count = 0;
  for (int j = 0; j < n; ++j) {
    int type = 0, nn = 0;
    double range[2] = {0, 0}, len = 0.0;
    if (EG_getTopology(edges[j], nullptr, nullptr, &type, range, &nn, nullptr, nullptr) != eg::SUCCESS) continue;
    // a pole stays: it brings its vertex into the face's boundary
    const bool valid = type == eg::DEGENERATE || nn > 1 ||
                       (EG_arcLength(edges[j], range[0], range[1], &len) == eg::SUCCESS && len > 0.0);
    if (valid) (*list)[count++] = j;
  }
  return count;
}

int cad_getuedge(const double* range, int, int, int type, const CadEdgeMesh* rec, int nlinp, double* t) {
  if (nlinp < 1) {
    std::printf("   ## WARNING: cad_getuedge: no points in line, nlinp = %d \n", nlinp);
    t[0] = range[0], t[1] = range[1];
    return 1;
  }
  if (type == eg::TWONODE && (!rec || nlinp != rec->np)) {
    std::printf(".  BIG ERROR \n");
    return 0;
  }
  if (type != eg::TWONODE && type != eg::ONENODE) {
    std::printf("  ## ERROR: cad_getuedge: degenerate edge\n");
    return 0;
  }
  for (int i = 0; i < nlinp && rec && i < rec->np; ++i) t[i] = rec->t[i];
  return 1;
}

int cad_getuvedge(ego edge, ego face, int sense, int n, const double* t, double* uv) {
  for (int i = 0; i < n; ++i) EG_getEdgeUV(face, edge, sense, t[i], uv + 2 * i);
  return 1;
}

int cad_reorderline(int n, int* vertices, double* t, double* uv, int sense) {
  if (n < 2) return 0;
  if (!((t[n - 1] > t[0] && sense == -1) || (t[n - 1] < t[0] && sense == 1))) return 0;
  std::reverse(vertices, vertices + n);
  std::reverse(t, t + n);
  for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(uv[2 * i], uv[2 * j]), std::swap(uv[2 * i + 1], uv[2 * j + 1]);
  return 1;
}

int cad_getuendnodes(const double* range, ego edge, int type, const double* xyz1, double& t1, const double* xyz2,
                     double& t2, const double* tdir) {
  if (type == eg::TWONODE) {
    double e0[18], e1[18];
    EG_evaluate(edge, &range[0], e0);
    EG_evaluate(edge, &range[1], e1);
    auto d = [](const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); };
    // the pair of the smallest point-to-end distance decides
    const double best = std::min({d(xyz1, e0), d(xyz1, e1), d(xyz2, e0), d(xyz2, e1)});
    const bool straight = best == d(xyz1, e0) || best == d(xyz2, e1);
    t1 = straight ? range[0] : range[1];
    t2 = straight ? range[1] : range[0];
    return 1;
  }
  if (type == eg::ONENODE) {
    const bool forward = (range[1] - range[0]) * (tdir[1] - tdir[0]) >= 0.0;
    t1 = forward ? range[0] : range[1];
    t2 = forward ? range[1] : range[0];
    return 1;
  }
  std::printf("  ## ERROR: cad_getuedge: degenerate edge\n");
  return 0;
}

int vardoa_checkuuvxyz(int, ego, double, ego face, double* uv, const double* xyz) {
  double hit[3];
  return EG_invEvaluateGuess(face, xyz, uv, hit);
}

int vardoa_setMetric(ego face, int k, int aniso, msh* mesh, double eps, double hmin, double hmax, double rmax) {
  if (!face || !mesh) return 0;
  msh& m = *mesh;
  for (int p = 1; p <= m.npoin; ++p) {
    const double uv[2] = {m.coord[3 * (p - 1)], m.coord[3 * (p - 1) + 1]};
    double ev[18], curv[8], met[6], nor[3];
    if (EG_evaluate(face, uv, ev) != eg::SUCCESS || EG_curvaturePk(k, face, uv, curv) != eg::SUCCESS) continue;
    int32_t ierr = 0;
    am_surfmetcurv_(p, eps, hmin, hmax, aniso, rmax, ev, curv, met, nor, ierr);
    if (ierr == 0) std::copy(met, met + 6, m.usrmet1 + 6 * (p - 1));
  }
  return m.npoin;
}
