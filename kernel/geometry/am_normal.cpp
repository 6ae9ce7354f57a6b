#include "kernel/geometry/am_normal.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "kernel/geometry/am_mostnormal.hpp"
#include "kernel/geometry/am_quadfit.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_tool.hpp"

namespace {

constexpr double kEps14 = double(1e-14f);  // single-precision constants of the tests
constexpr double kEps6 = double(1e-6f);
constexpr double kEps12 = double(1e-12f);
constexpr double kPi = 3.14159265358979;

constexpr const auto& kLnofa = kTetFace;

inline void cross(const double* u, const double* w, double* c) {
  c[0] = u[1] * w[2] - u[2] * w[1];
  c[1] = u[2] * w[0] - u[0] * w[2];
  c[2] = u[0] * w[1] - u[1] * w[0];
}
inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void sub(const double* a, const double* b, double* c) {
  c[0] = a[0] - b[0];
  c[1] = a[1] - b[1];
  c[2] = a[2] - b[2];
}

inline void tri_cross(Cols<const double> coord, const int* tri, double* c) {
  const double* p1 = coord.col(tri[0]);
  double u[3], w[3];
  sub(coord.col(tri[1]), p1, u);
  sub(coord.col(tri[2]), p1, w);
  cross(u, w, c);
}

inline void sorted(int a, int b, int& i1, int& i2) {
  i1 = a < b ? a : b;
  i2 = a < b ? b : a;
}

inline int edge_type(SurfMesh& m, int a, int b) {
  int i1, i2, found = 0, type = 0;
  sorted(a, b, i1, i2);
  glofndhashefr_(&m, i1, i2, found, type);
  return found != 0 ? type : 0;
}

inline bool has_vertex(Cols<const int> bface, int f, int ip) {
  return bface(1, f) == ip || bface(2, f) == ip || bface(3, f) == ip;
}

// Grows the sector of start (on isurf, already marked m) breadth-first across the edges through ip
// that are not line edges; list holds the sector, its size is returned (at most mlist).
template <class IsLine>
int grow_sector(const IsLine& is_line, Cols<const int> bface, Vec1<const int> lfasu, Cols<const int> fsufa,
                Vec1<int> fmark, int m, int ip, int isurf, int start, int mlist, int* list) {
  int n = 0;
  list[n++] = start;
  for (int i = 0; i < n && n < mlist; ++i) {
    const int g = list[i];
    for (int j = 1; j <= 3 && n < mlist; ++j) {
      const int a = bface(kTriEdge[j - 1][0], g), b = bface(kTriEdge[j - 1][1], g);
      if (a != ip && b != ip) continue;
      if (is_line(a, b)) continue;
      const int h = fsufa(j, g);
      if (h > 0 && fmark[h] != m && lfasu[h] == isurf) {
        fmark[h] = m;
        list[n++] = h;
        if (!has_vertex(bface, h, ip)) kprint("  ## ERROR: TOPOLOGY: SURFQM0 ");
      }
    }
  }
  return n;
}

// Weight of triangle k (twice its area: area2) in the normal of its local vertex i: the area measure
// over the squared lengths of its two edges at the vertex. Summed around a vertex whose neighbours
// lie on a sphere through it, the weighted unit normals give the sphere's normal exactly, where
// plain area weights lean towards the large triangles by degrees on a coarse wall (and a curved
// support built on them lies off the surface by a good part of the facet sag). 0 when an edge at
// the vertex has no length.
double sphere_weight(Cols<const double> coord, Cols<const int> bface, int k, int i, double area2) {
  const double* pv = coord.col(bface(i, k));
  double e1[3], e2[3];
  sub(coord.col(bface(i % 3 + 1, k)), pv, e1);
  sub(coord.col(bface((i + 1) % 3 + 1, k)), pv, e2);
  const double l2 = dot(e1, e1) * dot(e2, e2);
  return l2 > 0.0 ? area2 / l2 : 0.0;
}

// Vertex normals of am_cheapnor2_ (weighted == false) and am_cheapnor3_ (weights of the area
// measure over the squared lengths of the edges at the vertex).
void cheapnor_impl(bool weighted, const char* name, const char* fname, int nbfac, int npoib,
                   Cols<const double> coord, Cols<const int> bface, Cols<double> norfa, Cols<const int> bconi,
                   Cols<double> bconr, int& ipmark, Vec1<int> pmark, Vec1<const int> lpoib) {
  for (int ib = 1; ib <= npoib; ++ib) bconr(3, ib) = bconr(4, ib) = bconr(5, ib) = 0.0;
  if (nbfac <= 0) {
    kprint("  ## WARNING: NO BOUNDARY FACE: NORMALS COMPUTATION SKIPPED ");
    return;
  }
  auto bpoint = [&](int v) {
    const int ib = v >= 1 ? lpoib[v] : 0;
    return (ib >= 1 && ib <= npoib) ? ib : 0;
  };
  std::vector<double> area;
  try {
    if (weighted) area.assign(std::size_t(nbfac), 0.0);
  } catch (const std::bad_alloc&) {
    kprint("  ## ERROR: ", name, ": CANNOT ALLOCATE AREA WORK ARRAY ", nbfac);
    vardoa_memoryexit_();
  }
  for (int k = 1; k <= nbfac; ++k) {
    if (bface(1, k) <= 0) continue;
    if (weighted) {
      double cen[3];
      gnorfa2_(0, coord, bface.col(k), norfa.col(k), cen, area[std::size_t(k - 1)]);
    } else {
      gnorfa_(0, coord, bface.col(k), norfa.col(k));
    }
  }
  for (int k = 1; k <= nbfac; ++k) {
    if (bface(1, k) <= 0) continue;
    for (int i = 1; i <= 3; ++i) {
      const int ib = bpoint(bface(i, k));
      if (ib == 0) continue;
      const double w = weighted ? sphere_weight(coord, bface, k, i, area[std::size_t(k - 1)]) : 1.0;
      for (int c = 1; c <= 3; ++c) bconr(2 + c, ib) += w * norfa(c, k);
    }
  }
  const int m = ++ipmark;
  int nfail = 0;
  for (int ib = 1; ib <= npoib; ++ib) {
    double* s = bconr.col(ib) + 2;
    const double n2 = dot(s, s);
    if (n2 > 0.0) {
      const double r = 1.0 / std::sqrt(n2);
      for (int c = 0; c < 3; ++c) s[c] *= r;
    } else if (bconi(4, ib) >= 0) {
      ++nfail;
      if (bconi(1, ib) >= 1) pmark[bconi(1, ib)] = m;
      if (nfail <= 5)
        kprintf("  ## WARNING: %s: FOR POINT %10d TYPE %4d CANNOT FIND A VALID NORMAL \n", name, bconi(1, ib),
                bconi(4, ib));
      if (nfail == 5) kprint(" --- NO MORE WARNINGS PRINTED ");
    }
  }
  if (nfail > 0) {
    kprint(weighted ? " ## ERROR: AM_CHEAPNOR3: " : " ## ERROR: AM_CHEAPNOR2: ", nfail, " WARNINGS DETECTED ");
    for (int k = 1; k <= nbfac; ++k) {
      if (bface(1, k) <= 0) continue;
      for (int i = 1; i <= 3; ++i) {
        const int v = bface(i, k);
        const int ib = bpoint(v);
        if (ib == 0 || pmark[v] != m) continue;
        for (int o = 1; o <= 3; ++o) {
          if (o == i) continue;
          const int io = bpoint(bface(o, k));
          if (io == 0) continue;
          for (int c = 3; c <= 5; ++c) bconr(c, ib) += bconr(c, io);
        }
      }
    }
    int ncorr = 0;
    for (int ib = 1; ib <= npoib; ++ib) {
      const int v = bconi(1, ib);
      if (v < 1 || pmark[v] != m) continue;
      double* s = bconr.col(ib) + 2;
      const double n2 = dot(s, s);
      if (n2 > 0.0) {
        const double r = 1.0 / std::sqrt(n2);
        for (int c = 0; c < 3; ++c) s[c] *= r;
        ++ncorr;
      }
    }
    kprint(ncorr, " normal(s) corrected ");
  }
  int nbad = 0;
  for (int k = 1; k <= nbfac; ++k) {
    if (bface(1, k) <= 0) continue;
    const double t = dot(norfa.col(k), norfa.col(k));
    if (std::fabs(1.0 - t) > 0.001) {
      ++nbad;
      if (nbad <= 10) kprint(fname, k, " NORMAL ", std::sqrt(t));
      if (nbad == 11) kprint("  -- NO MORE ERRORS PRINTED ");
    }
  }
  if (nbad > 0)
    kprint(weighted ? "  ## ERROR: AM_CHEAPNORM3: " : "  ## ERROR: AM_CHEAPNORM2: ", nbad, " INVALID FACES DETECTED ");
}

// The vertex q of k2 opposite the edge it shares with k; a link that does not come back stops the
// process with the routine's message.
int opposite_vertex(const char* who, Cols<const int> bface, Cols<const int> fsufa, int k, int k2) {
  for (int i = 1; i <= 3; ++i)
    if (fsufa(i, k2) == k) return bface(i, k2);
  kprint(who, k);
  for (int t : {k, k2}) {
    kprint(" FACE ", t, " = ", bface(1, t), bface(2, t), bface(3, t));
    kprint(" VOIS ", t, " = ", fsufa(1, t), fsufa(2, t), fsufa(3, t));
  }
  vardoa_internalexit_();
}

inline bool is_ridge_angle(double angle, double thr) { return angle <= thr || angle >= 360.0 - thr; }

// The normal at vertex v of triangle k from the triangles around v reached through the neighbour
// links (both ways from k when the fan is open), each weighted as in the background normals
// (sphere_weight): false when the walk meets a non-manifold edge or more than kFanCap triangles, or,
// with surface references lfasu, a triangle of another reference than isurf.
// The plain sum of the mesh's own vertex normals gives each thin triangle of an adapted curved wall,
// whose facet leans by tens of degrees, as much say as a large one, and so leans too.
// With `visible`, the walk also gives there the most visible direction of the fan's facets
// (mostnormal_) when every triangle of the fan is thin (height at most kThinFan of its longest side)
// and that direction sees every facet, else the normal n itself. The facets of such a fan on a
// curved wall lean by turns to either side of it, and the few with the largest weights can turn the
// weighted sum off the wall by tens of degrees, where the most visible direction stays between them.
constexpr double kThinFan = 0.25;

bool fan_normal(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, int k, int v, double* n,
                Vec1<const int> lfasu = Vec1<const int>(nullptr), int isurf = 0, double* visible = nullptr) {
  n[0] = n[1] = n[2] = 0.0;
  double facets[3 * kFanCap];
  int nfacet = 0;
  bool all_thin = true;
  auto local = [&](int t) { return bface(1, t) == v ? 1 : bface(2, t) == v ? 2 : bface(3, t) == v ? 3 : 0; };
  auto add = [&](int t) {
    const int i = local(t);
    if (i == 0 || (lfasu.data() != nullptr && lfasu[t] != isurf)) return false;
    double c[3];
    tri_cross(coord, &bface(1, t), c);
    const double area2 = std::sqrt(dot(c, c));
    if (area2 <= 0.0) return true;  // a degenerate triangle has no say
    const double w = sphere_weight(coord, bface, t, i, area2) / area2;
    for (int q = 0; q < 3; ++q) n[q] += w * c[q];
    if (visible != nullptr && all_thin) {
      double longest = 0.0;
      for (int j = 0; j < 3; ++j) {
        double d[3];
        sub(coord.col(bface(kTriEdge[j][1], t)), coord.col(bface(kTriEdge[j][0], t)), d);
        longest = std::fmax(longest, dot(d, d));
      }
      all_thin = area2 <= kThinFan * longest;
      for (int q = 0; q < 3; ++q) facets[3 * nfacet + q] = c[q] / area2;
      ++nfacet;
    }
    return true;
  };
  if (!add(k)) return false;
  if (walk_fan(bface, fsufa, k, v, [&](int t) { return add(t) ? FanStep::kGo : FanStep::kStop; }) != FanEnd::kWalked)
    return false;
  const double l2 = dot(n, n);
  if (!(l2 > 0.0)) return false;
  const double r = 1.0 / std::sqrt(l2);
  for (int q = 0; q < 3; ++q) n[q] *= r;
  if (visible != nullptr) {
    int unseen = 0, status = 1;
    if (all_thin && nfacet >= 2) mostnormal_(v, nfacet, Cols<const double>(facets, 3), visible, unseen, status);
    if (status != 0)
      for (int q = 0; q < 3; ++q) visible[q] = n[q];
  }
  return true;
}

// How far, in degrees, triangle k's normal can lean from the surface its vertices sample: the
// tilt that the largest deviation of its edges from the cubics of the vertex normals gives a
// triangle of its height (arcsin of deviation over height), and no more than the facet does lean
// from the normal of its apex (the vertex off the edge under test). The vertex normals are those of
// the fans (fan_normal); with seen_lean, the lean is the larger one from the apex's normal and from
// the most visible direction of a fan of thin triangles there, as a few thin facets can turn the
// first towards the facet itself. A thin triangle laid along a curved wall has a facet normal that the sag
// of its long sides tilts by tens of degrees away from all its vertex normals; a triangle of a
// flat face, thin or not, whose apex normal is its own keeps no slack, so the fold of two plain
// facets is judged as it stands. An edge whose end normal runs along it adds nothing, and a
// degenerate triangle or one whose fans cannot be walked no slack at all. With the surface
// references lfasu, a fan that reaches a triangle of another reference than k's cannot be walked.
double facet_slack(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, const double* facet, int k,
                   int apex, bool seen_lean = false, Vec1<const int> lfasu = Vec1<const int>(nullptr)) {
  double c[3];
  tri_cross(coord, &bface(1, k), c);
  const double twice_area = std::sqrt(dot(c, c));
  if (twice_area <= 0.0) return 0.0;
  // the three vertices and their fan normals in the layout of edgdev0_ (bconr entries 3-5)
  double pts[9], nrm[15] = {};
  const int self[3] = {1, 2, 3};
  double lean = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int v = bface(i + 1, k);
    for (int q = 0; q < 3; ++q) pts[3 * i + q] = coord(q + 1, v);
    double seen[3];
    if (!fan_normal(coord, bface, fsufa, k, v, nrm + 5 * i + 2, lfasu, lfasu.data() != nullptr ? lfasu[k] : 0,
                    seen_lean && v == apex ? seen : nullptr))
      return 0.0;
    if (v == apex)
      lean = std::acos(std::fmin(
          1.0, std::fmax(-1.0, std::fmin(dot(facet, nrm + 5 * i + 2), seen_lean ? dot(facet, seen) : 1.0))));
  }
  const Cols<const double> x(pts, 3), nr(nrm, 5);
  const Vec1<const int> at(self);
  double dev = 0.0, longest = 0.0;
  for (int j = 0; j < 3; ++j) {
    const int a = kTriEdge[j][0], b = kTriEdge[j][1];
    double d[3];
    sub(x.col(b), x.col(a), d);
    longest = std::fmax(longest, dot(d, d));
    bool along = false;
    for (const int v : {a, b}) {
      double dxn[3];
      cross(d, nr.col(v) + 2, dxn);
      along = along || dot(dxn, dxn) <= kEps12 * dot(d, d);
    }
    if (along) continue;
    double e = 0.0;
    edgdev0_(x, nr, at, a, b, e);
    dev = std::fmax(dev, e);
  }
  const double height = twice_area / std::sqrt(longest);
  return std::fmin(lean, std::asin(std::fmin(1.0, std::sqrt(dev) / height))) * 180.0 / kPi;
}

// A facet that leans this far or more (degrees) from the normal of its apex stands across the
// surface rather than along it, when its height is at most kAcrossHeight of its longest side.
constexpr double kAcrossLean = 45.0;
constexpr double kAcrossHeight = 0.25;

// The height over the longest side from which a triangle is fat: that of a right isosceles
// triangle (0.5) within a margin.
constexpr double kFatHeight = 0.4;

// Twice the area of triangle k and the square of its longest side.
void area_and_longest(Cols<const double> coord, Cols<const int> bface, int k, double& twice_area, double& longest) {
  double c[3];
  longest = 0.0;
  tri_cross(coord, &bface(1, k), c);
  for (int j = 0; j < 3; ++j) {
    double d[3];
    sub(coord.col(bface(kTriEdge[j][1], k)), coord.col(bface(kTriEdge[j][0], k)), d);
    longest = std::fmax(longest, dot(d, d));
  }
  twice_area = std::sqrt(dot(c, c));
}

// Whether triangle k is fat (kFatHeight).
bool fat_triangle(Cols<const double> coord, Cols<const int> bface, int k) {
  double twice_area, longest;
  area_and_longest(coord, bface, k, twice_area, longest);
  return longest > 0.0 && twice_area >= kFatHeight * longest;
}

// Whether triangle k (facet its unit normal, apex the vertex off the edge under test) stands across
// the surface its vertices sample: a thin triangle of an anisotropic layer that runs through a curved
// wall (fine across the wall's own direction), all of whose vertices lie on the wall while its facet
// turns towards the layer's normal. Its fold against a neighbour, up to a full turn, tells nothing
// of the wall. At a ridge the apex lies off the line and its normal is that of the triangle's own
// side, and a fat triangle (the faces of a coarse cube or tetrahedron, whose apex is a corner) never
// stands across. False when the apex's fan cannot be walked or the triangle is degenerate.
bool stands_across(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, const double* facet, int k,
                   int apex) {
  double twice_area, longest;
  area_and_longest(coord, bface, k, twice_area, longest);
  if (!(twice_area > 0.0) || twice_area > kAcrossHeight * longest) return false;
  double n[3];
  if (!fan_normal(coord, bface, fsufa, k, apex, n)) return false;
  return dot(facet, n) <= std::cos(kAcrossLean * kPi / 180.0);
}

// A line edge whose facets fold by less than this (degrees, beyond what their sag explains) runs
// inside a smooth surface for the sector normals and the quadric fits: the default ridge angle's.
constexpr double kSmoothLineFold = 20.0;

// Whether the edge triangles k and k2 share folds by at least `fold` degrees between their facet
// normals beyond the slack of the two triangles (facet_slack); q is the vertex of k2 and p the
// vertex of k off the edge. Degenerate triangles fold. With lfasu, the slacks take the fans
// within each triangle's surface only (facet_slack).
bool folds_beyond(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, int k, int p, int k2, int q,
                  double fold, Vec1<const int> lfasu = Vec1<const int>(nullptr)) {
  double nk[3], nk2[3];
  gnorfa_(0, coord, &bface(1, k), nk);
  gnorfa_(0, coord, &bface(1, k2), nk2);
  if (dot(nk, nk) <= 0.0 || dot(nk2, nk2) <= 0.0) return true;
  const double turn = std::acos(std::fmin(1.0, std::fmax(-1.0, dot(nk, nk2)))) * 180.0 / kPi;
  if (turn < fold) return false;
  return turn - facet_slack(coord, bface, fsufa, nk, k, p, false, lfasu) -
             facet_slack(coord, bface, fsufa, nk2, k2, q, false, lfasu) >=
         fold;
}

// Distinct vertices of an open fan off its line, at most, whose normals steer its one-sided normal.
constexpr int kAcrossCap = 16;

// The one-sided normal at ip of the open fan sector(1..ns) of open sum s, bounded by the line
// edges to `first` and `last`, fitted to the surface across the line. In the frame of the open
// sum's normal n0, the line's tangent t and u = n0 x t, the surface near ip is the height
// (a x^2 + 2 b x y + c y^2) / 2 + g y, with a the line's own normal curvature from first and
// last; g (the lean of n0 across the line), b and c are fitted in least squares to the heights of
// the fan's other vertices and to their own normals (their whole fans, fan_normal; a vertex whose
// fan reaches another surface is left out), which lean across the line by g - c y - b x. One ring
// on one side of a line cannot tell a lean from a bend (a sphere through the fan's vertices
// explains both, which is what the closed sum of the fan assumes, and tilts the normal at a
// cylinder's square rim by degrees towards the other side); the normals of the vertices across
// can. False, nor unchanged, when no such vertex has a normal within arccos(0.85) of n0, the fit
// is singular or it leans by more than arctan(0.5). A vertex for which `on_line(q, f)` holds (q on
// a line where the surface folds, seen from the sector triangle f) is left out too: its fan spans
// both sides of the fold, and its normal lies between them.
template <class OnLine>
bool across_fit(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                Vec1<int> sector, int ns, int ip, int first, int last, const double* s, const double* pa, double la,
                const double* pb, double lb, double* nor, const OnLine& on_line) {
  const double ls = std::sqrt(dot(s, s));
  if (!(ls > 0.0)) return false;
  const double n0[3] = {s[0] / ls, s[1] / ls, s[2] / ls};
  const double kline = dot(pa, n0) / la + dot(pb, n0) / lb;  // the mean of 2 (p.n0) / |p|^2 at the two ends
  double t[3], u[3];
  for (int k = 0; k < 3; ++k) t[k] = pa[k] / std::sqrt(la) - pb[k] / std::sqrt(lb);
  const double tn = dot(t, n0);
  for (int k = 0; k < 3; ++k) t[k] -= tn * n0[k];
  const double lt = std::sqrt(dot(t, t));
  if (!(lt > 0.0)) return false;
  for (double& v : t) v /= lt;
  cross(n0, t, u);
  int seen[kAcrossCap], nseen = 0;
  double m[3][3] = {}, r[3] = {};
  auto row = [&](const double a[3], double y) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += a[i] * a[j];
      r[i] += a[i] * y;
    }
  };
  const double* pv = coord.col(ip);
  for (int i = 1; i <= ns && nseen < kAcrossCap; ++i) {
    const int f = sector[i];
    for (int j = 1; j <= 3 && nseen < kAcrossCap; ++j) {
      const int q = bface(j, f);
      if (q == ip || q == first || q == last || std::find(seen, seen + nseen, q) != seen + nseen) continue;
      seen[nseen++] = q;
      double nq[3], d[3];
      if (on_line(q, f) || !fan_normal(coord, bface, fsufa, f, q, nq, lfasu, lfasu[f]) || dot(nq, n0) < 0.85) continue;
      sub(coord.col(q), pv, d);
      const double dl = std::sqrt(dot(d, d)), dn = dot(d, n0), du = dot(d, u), dx = dot(d, t);
      const double l = std::sqrt(du * du + dx * dx);
      if (!(dl > 0.0 && l > 0.0)) continue;
      const double co = dx / l, si = du / l;
      const double height[3] = {du / dl, -0.5 * dl * si * si, -dl * co * si};
      row(height, 0.5 * dl * kline * co * co - dn / dl);
      const double lean[3] = {1.0, -du, -dx};
      row(lean, dot(nq, u));
    }
  }
  if (!(m[0][0] > 0.0)) return false;
  auto det2 = [&]() { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; };
  const double d3 = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  double g = 0.0;
  if (std::fabs(d3) > 1e-9 * m[0][0] * m[1][1] * m[2][2] && d3 != 0.0)
    g = (r[0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (r[1] * m[2][2] - m[1][2] * r[2]) +
         m[0][2] * (r[1] * m[2][1] - m[1][1] * r[2])) / d3;
  else if (std::fabs(det2()) > 1e-9 * m[0][0] * m[1][1] && det2() != 0.0)
    g = (r[0] * m[1][1] - m[0][1] * r[1]) / det2();  // no twist b: the vertices across lie in one direction
  else
    return false;
  if (!(std::fabs(g) < 0.5)) return false;
  double n[3];
  for (int k = 0; k < 3; ++k) n[k] = n0[k] + g * u[k];
  const double l = std::sqrt(dot(n, n));
  for (int k = 0; k < 3; ++k) nor[k] = n[k] / l;
  return true;
}

inline bool surface_tagged(int nsurf, Vec1<const int> tagsurf, int ref) {
  if (nsurf < 1) return true;
  if (ref < 1 || ref > nsurf) return true;  // a reference the tags do not cover takes part
  return tagsurf[ref] > 0;
}

}  // namespace

bool line_inside_surface(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
                         Vec1<const int> lfasu, int k, int j) {
  const int k2 = fsufa(j, k);
  if (k2 <= 0 || lfasu[k2] != lfasu[k]) return false;
  const int a = bface(j % 3 + 1, k), b = bface((j + 1) % 3 + 1, k);
  int q = 0;
  for (int i = 1; i <= 3; ++i)
    if (bface(i, k2) != a && bface(i, k2) != b) q = bface(i, k2);
  // The fans of the slack stay in the line's surface: one that runs on over the faces of another
  // surface (the faces between the pieces of a domain split, beside which a listed ridge ends) gave
  // its vertex a normal between the two, the triangles at a cube's side a slack of 27 and 81 degrees
  // against their fold of 90, and the side's points a normal of the two faces, which curved the
  // support off both.
  return q != 0 && !folds_beyond(coord, bface, fsufa, k, bface(j, k), k2, q, kSmoothLineFold, lfasu);
}

// ---- face normals -------------------------------------------------------------------------------

void gnorfa_un_(int, Cols<const double> coord, const int* tri, double* nor) { tri_cross(coord, tri, nor); }

void gnorfa_(int, Cols<const double> coord, const int* tri, double* nor) {
  double c[3];
  tri_cross(coord, tri, c);
  const double n2 = dot(c, c);
  if (n2 <= 0.0) {
    nor[0] = nor[1] = nor[2] = 0.0;
    return;
  }
  const double r = 1.0 / std::sqrt(n2);
  nor[0] = c[0] * r;
  nor[1] = c[1] * r;
  nor[2] = c[2] * r;
}

void gnorfaeps_(int, Cols<const double> coord, const int* tri, double* nor, int& flag) {
  double c[3];
  tri_cross(coord, tri, c);
  const double n2 = dot(c, c);
  if (n2 <= 0.0) {
    nor[0] = nor[1] = nor[2] = 0.0;
    flag = 1;
    return;
  }
  flag = 0;
  const double r = 1.0 / std::sqrt(n2);
  nor[0] = c[0] * r;
  nor[1] = c[1] * r;
  nor[2] = c[2] * r;
}

void gnorfapeps_(const double* p1, const double* p2, const double* p3, double* nor, int& flag) {
  double u[3], w[3], c[3];
  sub(p2, p1, u);
  sub(p3, p2, w);
  cross(u, w, c);
  const double n2 = dot(c, c);
  if (n2 <= 0.0) {
    flag = 1;
    return;
  }
  flag = 0;
  const double r = 1.0 / std::sqrt(n2);
  nor[0] = c[0] * r;
  nor[1] = c[1] * r;
  nor[2] = c[2] * r;
}

void gnorfa2_(int, Cols<const double> coord, const int* tri, double* nor, double* cen, double& area) {
  const double *p1 = coord.col(tri[0]), *p2 = coord.col(tri[1]), *p3 = coord.col(tri[2]);
  for (int c = 0; c < 3; ++c) cen[c] = (p1[c] + p2[c] + p3[c]) * (1.0 / 3.0);
  double c[3];
  tri_cross(coord, tri, c);
  area = std::sqrt(dot(c, c));
  if (area > 0.0) {
    const double r = 1.0 / area;
    nor[0] = c[0] * r;
    nor[1] = c[1] * r;
    nor[2] = c[2] * r;
  } else {
    nor[0] = nor[1] = nor[2] = 0.0;
    area = 0.0;
  }
}

// ---- predicates ---------------------------------------------------------------------------------

void bafa_(int, Cols<const double> coord, const int* tri, const double* n, double area, const double* x,
           double* b) {
  const double *p1 = coord.col(tri[0]), *p2 = coord.col(tri[1]), *p3 = coord.col(tri[2]);
  const double* pts[3][2] = {{p2, p3}, {p3, p1}, {p1, p2}};
  for (int k = 0; k < 3; ++k) {
    double u[3], w[3], c[3];
    sub(pts[k][0], x, u);
    sub(pts[k][1], x, w);
    cross(u, w, c);
    b[k] = std::sqrt(dot(c, c)) / area;
    if (dot(n, c) < 0.0) b[k] = -b[k];
  }
}

void fiface_(int ia, int ib, const int* tet, int iskip, int& iface) {
  iface = 0;
  for (int k = 1; k <= 4; ++k) {
    if (k == iskip) continue;
    int hits = 0;
    for (int i = 0; i < 3; ++i) {
      const int v = tet[kLnofa[k - 1][i] - 1];
      if (v == ia || v == ib) ++hits;
    }
    if (hits == 2) {
      iface = k;
      return;
    }
  }
}

void isabinface_(int, Cols<const double> coord, const int* tri, const double* n, const double* q0,
                 const double* q1, int& inside) {
  inside = 0;
  double d[3];
  sub(q1, q0, d);
  const double d2 = dot(d, d);
  if (!(d2 > kEps14)) return;
  const double r = 1.0 / std::sqrt(d2);
  for (double& v : d) v *= r;
  const double dn = dot(n, d);
  if (std::fabs(dn) < kEps6) return;
  const double *p1 = coord.col(tri[0]), *p2 = coord.col(tri[1]), *p3 = coord.col(tri[2]);
  double e[3];
  sub(p1, q0, e);
  const double tau = dot(e, n) / dn;
  if (tau <= 0.0) return;
  const double x[3] = {q0[0] + tau * d[0], q0[1] + tau * d[1], q0[2] + tau * d[2]};
  const double* pts[3][2] = {{p2, p3}, {p3, p1}, {p1, p2}};
  double s[3];
  for (int k = 0; k < 3; ++k) {
    double u[3], w[3], c[3];
    sub(pts[k][0], x, u);
    sub(pts[k][1], x, w);
    cross(u, w, c);
    s[k] = dot(c, n);
  }
  const double tol = -1e-12 * (std::fabs(s[0]) + std::fabs(s[1]) + std::fabs(s[2]));
  inside = (s[0] > tol && s[1] > tol && s[2] > tol) ? 1 : 0;
}

void lineline2_(const double* a, const double* u, const double* b, const double* v, double& s, double& t,
                int& flag) {
  double r[3];
  sub(a, b, r);
  const double aa = dot(u, u), c = dot(v, v), e = dot(u, v);
  const double dd = e * e - aa * c;
  if (std::fabs(dd) < kEps12) {
    flag = 1;
    return;
  }
  flag = 0;
  const double ur = dot(u, r), vr = dot(v, r);
  s = (c * ur - e * vr) / dd;
  t = (e * ur - aa * vr) / dd;
}

void edgsort_(int order, int n, double* keys, int* items) {
  if (n < 2) return;
  const bool asc = order != 0;
  auto before = [asc](double x, double y) { return asc ? x < y : x > y; };
  auto swap_at = [&](int i, int j) {
    std::swap(keys[i], keys[j]);
    std::swap(items[i], items[j]);
  };
  // Segments [lo, hi] (0-based) still to sort; the smaller half is pushed so the stack stays short.
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  stack[top++] = n - 1;
  while (top > 0) {
    const int hi = stack[--top];
    const int lo = stack[--top];
    if (hi - lo + 1 <= 21) {
      for (int i = lo + 1; i <= hi; ++i) {
        const double k = keys[i];
        const int it = items[i];
        int j = i - 1;
        while (j >= lo && before(k, keys[j])) {
          keys[j + 1] = keys[j];
          items[j + 1] = items[j];
          --j;
        }
        keys[j + 1] = k;
        items[j + 1] = it;
      }
      continue;
    }
    const int mid = lo + (hi - lo) / 2;
    if (before(keys[mid], keys[lo])) swap_at(mid, lo);
    if (before(keys[hi], keys[lo])) swap_at(hi, lo);
    if (before(keys[hi], keys[mid])) swap_at(hi, mid);
    const double pivot = keys[mid];
    int i = lo, j = hi;
    while (i <= j) {
      while (before(keys[i], pivot)) ++i;
      while (before(pivot, keys[j])) --j;
      if (i <= j) {
        swap_at(i, j);
        ++i;
        --j;
      }
    }
    // [lo, j] and [i, hi]; push the larger first so the smaller is done next.
    if (j - lo > hi - i) {
      if (lo < j) { stack[top++] = lo; stack[top++] = j; }
      if (i < hi) { stack[top++] = i; stack[top++] = hi; }
    } else {
      if (i < hi) { stack[top++] = i; stack[top++] = hi; }
      if (lo < j) { stack[top++] = lo; stack[top++] = j; }
    }
  }
}

void gettet1_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> base,
              Vec1<int> stamp, MarkCounter& counter, int ip, int iq, const double* d, HalfLineExit& out) {
  out = HalfLineExit{};
  constexpr int kMball = 5000;
  std::vector<int> ball, pos;
  try {
    ball.resize(kMball);
    pos.resize(kMball);
  } catch (const std::bad_alloc&) {
    kprint("  ## ERROR: GETTET1: CANNOT ALLOCATE BALL ");
    vardoa_memoryexit_();
  }
  // Ball of ip (positions of ip in pos).
  const int germ = base[ip];
  int nball = 0, berr = 0;
  ball3_(intmat, esuel, stamp, counter, ip, germ, kMball, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), berr);
  const bool failed = berr != 0;
  if (failed) {
    kprint("  ## ERROR: GETTET1: BALL3 FAILS ");
    if (germ >= 1)
      kprint("  POINT ", ip, " TET ", intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
    else
      kprint("  POINT ", ip, " TET ", germ);
    out.ierr = 1;
    return;
  }
  const double* pip = coord.col(ip);
  for (int i = 0; i < nball; ++i) {
    const int t = ball[std::size_t(i)], l = pos[std::size_t(i)];
    const int f1 = intmat(kLnofa[l - 1][0], t), f2 = intmat(kLnofa[l - 1][1], t), f3 = intmat(kLnofa[l - 1][2], t);
    if (iq == f1 || iq == f2 || iq == f3) {
      out.code = 4;
      out.tet = t;
      return;
    }
    const double *p1 = coord.col(f1), *p2 = coord.col(f2), *p3 = coord.col(f3);
    double u[3], w[3], n[3];
    sub(p2, p1, u);
    sub(p3, p1, w);
    cross(u, w, n);
    const double n2 = dot(n, n);
    if (n2 <= 0.0) {
      out.ierr = 1;
      continue;
    }
    out.ierr = 0;
    const double area = std::sqrt(n2);
    for (double& v : n) v /= area;
    const double dn = dot(d, n);
    if (std::fabs(dn) < kEps6) {
      out.code = 0;
      continue;
    }
    double e[3];
    sub(p1, pip, e);
    out.t = dot(e, n) / dn;
    for (int c = 0; c < 3; ++c) out.x[c] = pip[c] + out.t * d[c];
    if (out.t <= 0.0) {
      out.code = 0;
      continue;
    }
    const int fv[3] = {f1, f2, f3};
    const double* pts[3][2] = {{p2, p3}, {p3, p1}, {p1, p2}};
    double* b = out.bary;
    for (int k = 0; k < 3; ++k) {
      double a1[3], a2[3], c[3];
      sub(pts[k][0], out.x, a1);
      sub(pts[k][1], out.x, a2);
      cross(a1, a2, c);
      b[k] = std::sqrt(dot(c, c)) / area;
      if (dot(n, c) < 0.0) b[k] = -b[k];
    }
    const double sum = std::fabs(b[0]) + std::fabs(b[1]) + std::fabs(b[2]);
    const double eps = kEps14 * sum, neg = -1e-12 * sum;
    bool hit = false;
    auto ret = [&]() {
      out.tet = t;
      out.pos = l;
    };
    if (std::fabs(1.0 - b[0]) < eps) { out.code = 3; out.vert = f1; hit = true; }
    if (std::fabs(b[0]) < eps) { out.code = 2; out.edge[0] = f2; out.edge[1] = f3; hit = true; }
    if (std::fabs(1.0 - b[1]) < eps) { out.code = 3; out.vert = f2; hit = true; }
    if (std::fabs(b[1]) < eps) { out.code = 2; out.edge[0] = f1; out.edge[1] = f3; hit = true; }
    if (std::fabs(1.0 - b[2]) < eps) {
      out.vert = f3;
      if (!(std::fabs(b[2]) < eps)) {
        out.code = 3;
        ret();
        return;
      }
    }
    if (std::fabs(b[2]) < eps) {
      out.code = 2;
      out.edge[0] = f1;
      out.edge[1] = f2;
      ret();
      return;
    }
    if (hit || b[0] < neg || b[1] < neg || b[2] < neg) {
      if (out.code != 0) {
        ret();
        return;
      }
      continue;
    }
    double key[3] = {b[0], b[1], b[2]};
    int item[3] = {fv[0], fv[1], fv[2]};
    edgsort_(0, 3, key, item);
    out.vert = item[0];
    out.edge[0] = item[0];
    out.edge[1] = item[1];
    out.code = (key[2] < 0.02 && !(key[1] < 0.02)) ? 2 : 1;
    ret();
    return;
  }
  out.code = 0;
  out.ierr = 1;
}

void gettet3_(int t2, int face, int* outputs5, int& ierr) {
  for (int i = 0; i < 5; ++i) outputs5[i] = 0;
  kprint("  getet3 : t2 ", t2, " face ", face);
  kprint("  *** GETETN3: UNKNOWN CONFIGURATION ");
  ierr = 1;
}

// ---- vertex normals -----------------------------------------------------------------------------

void am_cheapnor2_(int, int nbfac, int npoib, Cols<const double> coord, Cols<const int> bface, Vec1<const int>,
                   Cols<double> norfa, Cols<const int> bconi, Cols<double> bconr, int& ipmark, Vec1<int> pmark,
                   Vec1<const int> lpoib) {
  cheapnor_impl(false, "AM_CHEAPNOR2", "  ## ERROR: AM_CHEAPNORM2: INVALID/SLIVER FACE", nbfac, npoib, coord, bface,
                norfa, bconi, bconr, ipmark, pmark, lpoib);
}

void am_cheapnor3_(int, int nbfac, int npoib, Cols<const double> coord, Cols<const int> bface, Cols<double> norfa,
                   Cols<const int> bconi, Cols<double> bconr, int& ipmark, Vec1<int> pmark, Vec1<const int> lpoib) {
  cheapnor_impl(true, "AM_CHEAPNOR3", "  ## ERROR: AM_CHEAPNORM3: INVALID/SLIVER FACE", nbfac, npoib, coord, bface,
                norfa, bconi, bconr, ipmark, pmark, lpoib);
}

void am_cheapnor_(int, int nbfac, int npoib, Cols<const double> coord, Cols<const int> bface, Cols<const int> bconi,
                  Cols<double> bconr, Vec1<const int> lpoib) {
  for (int ib = 1; ib <= npoib; ++ib)
    for (int c = 1; c <= bconr.ld(); ++c) bconr(c, ib) = 0.0;
  if (nbfac <= 0) {
    kprint("  ## WARNING: NO BOUNDARY FACE: NORMALS COMPUTATION SKIPPED ");
    return;
  }
  for (int k = 1; k <= nbfac; ++k) {
    if (bface(1, k) <= 0) continue;
    double n[3];
    gnorfa_(0, coord, bface.col(k), n);
    for (int i = 1; i <= 3; ++i) {
      const int v = bface(i, k);
      const int ib = v >= 1 ? lpoib[v] : 0;
      if (ib < 1 || ib > npoib) continue;
      for (int c = 0; c < 3; ++c) bconr(3 + c, ib) += n[c];
    }
  }
  int nerr = 0;
  for (int ib = 1; ib <= npoib; ++ib) {
    double* s = bconr.col(ib) + 2;
    const double n2 = dot(s, s);
    if (n2 > 0.0) {
      const double r = 1.0 / std::sqrt(n2);
      for (int c = 0; c < 3; ++c) s[c] *= r;
      continue;
    }
    ++nerr;
    if (nerr <= 5) {
      kprint("  ## ERROR: AM_CHEAPNOR: UNCONNECTED BOUNDARY POINT ? ");
      kprint("  POINT ", bconi(1, ib), " LPOIB ", ib, " NRM =", n2);
    }
    if (nerr == 5) kprint("  --- NO MORE ERRORS PRINTED ");
  }
  if (nerr > 0) {
    kprint("  ## ERROR: AM_CHEAPNOR: ", nerr, " ERRORS DETECTED ");
    kprint("  => CHECK SURFACE MESH ? ");
  }
}

void am_norfa_(int, int nbfac, Cols<const double> coord, Cols<const int> bface, Cols<double> norfa) {
  for (int k = 1; k <= nbfac; ++k)
    if (bface(1, k) > 0) gnorfa_(0, coord, bface.col(k), norfa.col(k));
}

void am_finormal_(Vec1<const int> lpoib, Cols<const int> bconi, Cols<const double> bconr, const int* tri,
                  const double* w, const double* fn, double* n) {
  n[0] = n[1] = n[2] = 0.0;
  for (int k = 0; k < 3; ++k) {
    const int v = tri[k];
    const int ib = v >= 1 ? lpoib[v] : 0;
    const double* nk = (ib >= 1 && bconi(4, ib) == 2) ? bconr.col(ib) + 2 : fn;
    for (int c = 0; c < 3; ++c) n[c] += w[k] * nk[c];
  }
  const double n2 = dot(n, n);
  if (n2 > 0.0) {
    const double r = 1.0 / std::sqrt(n2);
    for (int c = 0; c < 3; ++c) n[c] *= r;
  }
}

void srfpoinormal_(SurfMesh& m, Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu,
                   Cols<const int> fsufa, Vec1<int> fmark, MarkCounter& counter, int ip, int germ, int isurf,
                   int mnor, int& nnor, double* nors, int& ierr) {
  constexpr int kMball = 2056;
  nnor = 0;
  ierr = 0;
  int ball[kMball], sector[kMball];
  int nball = 0;
  // The positions of ip that the surface ball returns are not used: the sector list holds them
  // until the sectors are grown.
  ballfr_(bface, fsufa, fmark, counter, ip, germ, kMball, nball, Vec1<int>(ball), Vec1<int>(sector), ierr);
  if (ierr != 0) return;
  const int mk = counter.fresh();
  auto is_line = [&](int a, int b) { return edge_type(m, a, b) != 0; };
  for (int i = 0; i < nball; ++i) {
    const int g = ball[i];
    if (lfasu[g] != isurf) {
      fmark[g] = mk;
      continue;
    }
    if (fmark[g] == mk) continue;
    fmark[g] = mk;
    const int ns = grow_sector(is_line, bface, lfasu, fsufa, fmark, mk, ip, isurf, g, kMball, sector);
    double fn[30];
    const int nf = ns < 10 ? ns : 10;
    for (int s = 0; s < nf; ++s) gnorfa_(0, coord, bface.col(sector[s]), fn + 3 * s);
    if (nnor >= mnor) {
      ierr = 1;
      return;
    }
    int unseen = 0, status = 0;  // a direction that misses a triangle of the sector is still the best one
    mostnormal_(ip, nf, Cols<const double>(fn, 3), nors + 3 * nnor, unseen, status);
    ++nnor;
  }
}

void srfsidepoinormal_(SurfMesh& m, Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
                       Vec1<int> fmark, MarkCounter& counter, int ip, int f, double* nor, int& ierr) {
  nor[0] = nor[1] = nor[2] = 0.0;
  if (f < 1) {
    ierr = 1;
    return;
  }
  const int mk = counter.fresh();
  fmark[f] = mk;
  int list[4] = {f, 0, 0, 0};  // f and its neighbours across the edges through ip (three when ip repeats in f)
  int n = 1;
  ierr = 0;
  for (int j = 1; j <= 3; ++j) {
    const int a = bface(kTriEdge[j - 1][0], f), b = bface(kTriEdge[j - 1][1], f);
    if (a != ip && b != ip) continue;
    if (edge_type(m, a, b) != 0) continue;
    const int h = fsufa(j, f);
    if (h > 0 && fmark[h] != mk) {
      fmark[h] = mk;
      list[n++] = h;
    }
  }
  for (int i = 0; i < n; ++i) {
    double u[3];
    gnorfa_(0, coord, bface.col(list[i]), u);
    for (int c = 0; c < 3; ++c) nor[c] += u[c];
  }
  const double n2 = dot(nor, nor);
  if (n2 > 0.0) {
    const double r = 1.0 / std::sqrt(n2);
    for (int c = 0; c < 3; ++c) nor[c] *= r;
  } else {
    nor[0] = nor[1] = nor[2] = 0.0;
    ierr = 2;
  }
}

void srfpoinormalhsh_(HybridHashTable** lines, Cols<const double> coord, Cols<const int> bface,
                      Vec1<const int> lfasu, Cols<const int> fsufa, Vec1<int> fmark, MarkCounter& counter, int ip,
                      int germ, int isurf, int mlist, Vec1<int> ball, Vec1<int> sector, double* nor, int& ierr) {
  ierr = 0;
  int nball = 0;
  // The sector list holds the positions of the ball walk until the sector is grown.
  ballfr_(bface, fsufa, fmark, counter, ip, germ, mlist, nball, ball, sector, ierr);
  if (ierr != 0) return;
  if (nball == 0 || lfasu[germ] != isurf) return;
  const int mk = counter.fresh();
  // An edge through ip is a line edge when it is a key of the table, whatever its payload, and the
  // surface folds there: a line that runs inside a smooth surface (a seam of the model, a line the
  // input mesh lists) bounds no sector, for the normal on one side of it leans to that side by half
  // the side's span (by degrees where the triangles along the line are thin).
  auto is_line = [&](int a, int b) {
    int key[2];
    sorted(a, b, key[0], key[1]);
    int found = 0, jerr = 0;
    utif_hybridhashtabfind_(lines, 0, 2, 2, key, found, nullptr, jerr);
    if (found == 0) return false;
    const int o = a == ip ? b : a;
    for (int i = 1; i <= nball; ++i) {
      const int k = ball[i];
      if (!has_vertex(bface, k, o) || lfasu[k] != isurf) continue;
      const int j = bface(1, k) != ip && bface(1, k) != o ? 1 : bface(2, k) != ip && bface(2, k) != o ? 2 : 3;
      return !line_inside_surface(coord, bface, fsufa, lfasu, k, j);
    }
    return true;
  };
  fmark[germ] = mk;
  const int ns = grow_sector(is_line, bface, lfasu, fsufa, fmark, mk, ip, isurf, germ, mlist, sector.data());
  double s[3] = {0, 0, 0};
  // A sector cut by line edges is an open fan, whose weighted normals lean to the fan's side: the
  // normal is fitted to the surface across the line (across_fit) or, when the fan gives too little
  // for that, the sum is closed by the term of the two neighbours along its bounding line edges
  // (the fan's first and last), which is exact on a sphere. The closed sum of a fan too narrow to span an area (one triangle) vanishes: the open sum
  // stands then, and whenever the closing turns the sum back or cancels most of it, and at the
  // open edges of a surface.
  int first = 0, last = 0, nfirst = 0, nlast = 0;
  const double* pv = coord.col(ip);
  for (int i = 1; i <= ns; ++i) {
    double u[3], cen[3], area;
    const int f = sector[i];
    gnorfa2_(0, coord, bface.col(f), u, cen, area);
    const int at = bface(1, f) == ip ? 1 : bface(2, f) == ip ? 2 : 3;
    const double w = sphere_weight(coord, bface, f, at, area);
    for (int c = 0; c < 3; ++c) s[c] += w * u[c];
    // Edge (ip, a) is opposite b, edge (ip, b) opposite a; an open edge ends the surface there,
    // and no closing is made for such a fan.
    const int ia = at % 3 + 1, ib = (at + 1) % 3 + 1, a = bface(ia, f), b = bface(ib, f);
    if (is_line(ip, a)) first = a, nfirst += fsufa(ib, f) > 0 ? 1 : 2;
    if (is_line(ip, b)) last = b, nlast += fsufa(ia, f) > 0 ? 1 : 2;
  }
  if (nfirst == 1 && nlast == 1 && first != last) {
    double pa[3], pb[3], c[3];
    sub(coord.col(first), pv, pa);
    sub(coord.col(last), pv, pb);
    const double la = dot(pa, pa), lb = dot(pb, pb);
    // A vertex of the fan off its bounding lines that lies on a fold of its own surface (a side of
    // a one-reference cube, where the sector is bounded by the faces between the pieces of a domain
    // split) gave the fit a normal between the two faces, and the sector a lean of a few degrees.
    auto on_line = [&](int q, int f) {
      bool hit = false;
      auto test = [&](int t) {
        for (int j = 1; j <= 3 && !hit; ++j) {
          const int a = bface(j % 3 + 1, t), b = bface((j + 1) % 3 + 1, t);
          if (a != q && b != q) continue;
          int key[2];
          sorted(a, b, key[0], key[1]);
          int found = 0, jerr = 0;
          utif_hybridhashtabfind_(lines, 0, 2, 2, key, found, nullptr, jerr);
          hit = found != 0 && lfasu[t] == isurf && !line_inside_surface(coord, bface, fsufa, lfasu, t, j);
        }
        return hit ? FanStep::kStop : FanStep::kGo;
      };
      test(f);
      if (!hit) walk_fan(bface, fsufa, f, q, test);
      return hit;
    };
    if (la > 0.0 && lb > 0.0 &&
        across_fit(coord, bface, fsufa, lfasu, sector, ns, ip, first, last, s, pa, la, pb, lb, nor, on_line))
      return;
    if (la > 0.0 && lb > 0.0) {
      cross(pb, pa, c);
      double t[3];
      for (int k = 0; k < 3; ++k) t[k] = s[k] + c[k] / (la * lb);
      if (dot(t, s) > 0.0 && dot(t, t) >= 0.01 * dot(s, s))
        for (int k = 0; k < 3; ++k) s[k] = t[k];
    }
  }
  const double n2 = dot(s, s);
  if (n2 > 0.0) {
    const double r = 1.0 / std::sqrt(n2);
    for (int c = 0; c < 3; ++c) nor[c] = s[c] * r;
  } else {
    nor[0] = nor[1] = nor[2] = 0.0;
    ierr = 2;
  }
}

void gettang_(const double* t, const double* n, double* out) {
  double txn[3], u[3];
  cross(t, n, txn);
  cross(n, txn, u);
  const double lt = std::sqrt(dot(t, t)), lu = std::sqrt(dot(u, u));
  for (int c = 0; c < 3; ++c) out[c] = lt * u[c] / lu;
}

// ---- ridges -------------------------------------------------------------------------------------

double am_dihedral(Cols<const double> coord, Cols<const int> bface, Cols<const double> norfa, int k, int k2, int q) {
  double c = dot(norfa.col(k), norfa.col(k2));
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  const double alpha = std::acos(c);
  const double *pa = coord.col(bface(1, k)), *pb = coord.col(bface(2, k)), *pd = coord.col(bface(3, k));
  double u[3], w[3], x[3], e[3];
  sub(pd, pa, u);
  sub(pb, pa, w);
  cross(u, w, x);
  sub(coord.col(q), pa, e);
  const double vol = dot(x, e);
  return vol >= 0.0 ? 180.0 - alpha * 180.0 / kPi : (alpha + kPi) * 180.0 / kPi;
}

void am_edgbconi_(int mpoib, int& npoib, int v, int r, Vec1<int> lpoib, Cols<int> bconi, int& ierr) {
  ierr = 0;
  if (v < 1) {
    ierr = 1;
    return;
  }
  int ib = lpoib[v];
  if (ib < 1) {
    if (npoib >= mpoib) {
      ierr = 1;
      return;
    }
    ib = ++npoib;
    lpoib[v] = ib;
    const int rec[6] = {v, 1, 0, 1, r, 0};
    for (int c = 1; c <= 6; ++c) bconi(c, ib) = rec[c - 1];
    return;
  }
  if (bconi(4, ib) == 2) {
    bconi(2, ib) = 1;
    bconi(4, ib) = 1;
    bconi(5, ib) = r;
  } else if (bconi(4, ib) == 1) {
    bconi(2, ib) += 1;
    if (bconi(5, ib) != r || bconi(2, ib) > 2) bconi(4, ib) = 0;
  }
}

namespace ridgefit {

// Whether the boundary around vertex v (a vertex of triangle k) samples one smooth surface: the
// implicit quadric fitted to the vertices of its two rings of triangles holds them, or at least v
// itself where the surface's curvature changes across them (quadfit_smooth_about), is tangent to
// every triangle of v's fan, has a normal at v, and that normal lies within 60 degrees of the
// facets' mean there. At a ridge between smooth sheets no quadric holds both sides, the one that
// rounds them off misses v on the ridge, or the one that holds them (a pair of planes) has no
// normal on the ridge; a wall faceted as coarsely as its curvature radius keeps its quadric, and a
// saddle faceted at a dozen facets round its tightest turn one that passes by v. `held`: whether
// the quadric holds all the vertices too (quadfit_smooth), not only v.
bool smooth_at(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Cols<const double> norfa, int k,
               int v, bool& held) {
  int fan[kQuadFanCap], nfan = 0;
  QuadFit fit;
  QuadFitQuality qual;
  held = false;
  if (!am_quadfitring_(coord, bface, fsufa, k, v, fan, nfan, fit, qual) || !quadfit_smooth_about(qual)) return false;
  held = quadfit_smooth(qual);
  double nmean[3] = {0, 0, 0};
  for (int i = 0; i < nfan; ++i)
    for (int q = 0; q < 3; ++q) nmean[q] += norfa(q + 1, fan[i]);
  for (int i = 0; i < nfan; ++i)
    if (!am_quadtangent_(fit, coord.col(bface(1, fan[i])), coord.col(bface(2, fan[i])), coord.col(bface(3, fan[i])),
                         norfa.col(fan[i])))
      return false;
  double F, g[3];
  am_quadeval_(fit, coord.col(v), F, g);
  const double gn = std::sqrt(dot(g, g)), nn = std::sqrt(dot(nmean, nmean));
  return gn > 0.0 && nn > 0.0 && std::fabs(dot(g, nmean)) >= 0.5 * gn * nn;
}

}  // namespace ridgefit

namespace {

// The largest fold (degrees) of a wall faceted too coarsely for the fits that the ridge detection
// says so of: a turn of six facets or more round the wall's tightest circle.
constexpr double kCoarseFold = 60.0;
// The share of an edge's fold by which an edge beside it folds alike.
constexpr double kAlikeShare = 0.5;
// The share of an edge's fold by which an edge near it folds the other way on a wall that bends
// both ways (a wave's crest next to its trough, a saddle).
constexpr double kOtherShare = 0.5;

// Whether local edge j of triangle t folds the way `convex` says by at least `least` degrees against
// the neighbour across it, a triangle of k's surface.
bool folds_across(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                  Cols<const double> norfa, int k, int t, int j, bool convex, double least) {
  const int t2 = fsufa(j, t);
  if (t2 <= 0 || lfasu[t2] != lfasu[k]) return false;
  int q = 0;
  for (int l = 1; l <= 3; ++l)
    if (fsufa(l, t2) == t) q = bface(l, t2);
  if (q == 0) return false;
  const double angle = am_dihedral(coord, bface, norfa, t, t2, q);
  return (angle < 180.0) == convex && std::fabs(180.0 - angle) >= least;
}

// Whether an edge through the vertex p of triangle k, other than the edges to a and b (the ends of
// the edge under test), folds the way `convex` says between two triangles of k's surface by at
// least `least` degrees: a walk round p's fan from k (walk_fan), each way up to another surface.
bool folds_beside(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                  Cols<const double> norfa, int k, int p, int a, int b, bool convex, double least) {
  auto local = [&](int t) { return bface(1, t) == p ? 1 : bface(2, t) == p ? 2 : bface(3, t) == p ? 3 : 0; };
  // the edges of t through p, each to the neighbour across it
  auto folds_at = [&](int t) {
    const int i = local(t);
    for (int j = 1; j <= 3; ++j) {
      if (j == i) continue;
      const int e0 = bface(kTriEdge[j - 1][0], t), e1 = bface(kTriEdge[j - 1][1], t), x = e0 == p ? e1 : e0;
      if (x != a && x != b && folds_across(coord, bface, fsufa, lfasu, norfa, k, t, j, convex, least)) return true;
    }
    return false;
  };
  if (local(k) == 0) return false;
  if (folds_at(k)) return true;
  return walk_fan(bface, fsufa, k, p, [&](int t) {
           return lfasu[t] != lfasu[k] ? FanStep::kSide : folds_at(t) ? FanStep::kStop : FanStep::kGo;
         }) == FanEnd::kStopped;
}

// Whether the fans of the vertices around[0..n) (each walked from the triangle from[i] that holds
// it) are closed and lie inside the surface of from[0]: no vertex on a line between surfaces or on
// an open edge.
bool fans_inside(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, const int* around,
                 const int* from, int n) {
  const int surf = lfasu[from[0]];
  for (int i = 0; i < n; ++i) {
    const int t0 = from[i], v = around[i];
    if (t0 < 1 || (bface(1, t0) != v && bface(2, t0) != v && bface(3, t0) != v) || lfasu[t0] != surf) return false;
    // each triangle of the fan of the surface, with neighbours across its two edges through v
    auto inside = [&](int t) {
      const int l = bface(1, t) == v ? 1 : bface(2, t) == v ? 2 : 3;
      return lfasu[t] == surf && fsufa(l % 3 + 1, t) > 0 && fsufa((l + 1) % 3 + 1, t) > 0;
    };
    if (!inside(t0) ||
        walk_fan(bface, fsufa, t0, v, [&](int t) { return inside(t) ? FanStep::kGo : FanStep::kStop; }) !=
            FanEnd::kWalked)
      return false;
  }
  return true;
}

// Whether the two rings of triangles round vertex v of triangle k (the fans of v and of its
// neighbours) are closed and lie inside k's surface (fans_inside).
bool rings_inside(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int v, int k) {
  bool inside = true;
  auto ring = [&](int t) {
    for (int l = 1; l <= 3 && inside; ++l) {
      const int w = bface(l, t), around[2] = {v, w}, from[2] = {k, t};
      inside = fans_inside(bface, fsufa, lfasu, around, from, w == v ? 1 : 2);
    }
    return inside ? FanStep::kGo : FanStep::kStop;
  };
  ring(k);
  return inside && walk_fan(bface, fsufa, k, v, ring) == FanEnd::kWalked;
}

// Whether an edge of the triangles round the vertices around[0..n) (the fan of each walked from the
// triangle from[i] that holds it, within k's surface), other than the edge (a, b), folds the way
// `convex` says between two triangles of k's surface by at least `least` degrees.
bool folds_around(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                  Cols<const double> norfa, int k, const int* around, const int* from, int n, int a, int b, bool convex,
                  double least) {
  auto folds_at = [&](int t) {
    for (int j = 1; j <= 3; ++j) {
      const int e0 = bface(kTriEdge[j - 1][0], t), e1 = bface(kTriEdge[j - 1][1], t);
      if (!((e0 == a && e1 == b) || (e0 == b && e1 == a)) &&
          folds_across(coord, bface, fsufa, lfasu, norfa, k, t, j, convex, least))
        return true;
    }
    return false;
  };
  for (int i = 0; i < n; ++i) {
    const int t0 = from[i], v = around[i];
    if (t0 < 1 || (bface(1, t0) != v && bface(2, t0) != v && bface(3, t0) != v)) continue;
    if (folds_at(t0)) return true;
    if (walk_fan(bface, fsufa, t0, v, [&](int t) {
          return lfasu[t] != lfasu[k] ? FanStep::kSide : folds_at(t) ? FanStep::kStop : FanStep::kGo;
        }) == FanEnd::kStopped)
      return true;
  }
  return false;
}

}  // namespace

namespace ridgefit {

// Whether a ridge edge (a, b) of one surface, between triangle k (vertex p off the edge) and k2
// (vertex q), folds by `fold` degrees (convex or not) as the facets of a wall too coarse for the
// fits do round its curvature, rather than as a crease: the fold is at most kCoarseFold, and on
// each side an edge through p, and one through q, folds the same way by at least kAlikeShare of
// it, or (with `other_way`) an edge of the fans of a, b, p and q folds the other way by at least
// kOtherShare of it.
// At a crease between two smooth sheets the fold stands alone: the edges beside it, inside the
// sheets, fold by the sheets' own curvature over a facet, well under half of it (unless the sheets
// are themselves that coarse); across a smooth wall of a few facets round its circle every facet
// turns by about as much as the next, and on a wall that bends both ways (a wave of three or four
// facets a period, an egg crate's saddles, a torus's inner half) the crest's fold has the
// trough's, or the saddle's other way, within a facet or two. A polygon's edges (a box's, a coarse
// cube's) fold by more than kCoarseFold; a groove or a step whose two creases stand within two
// facets of each other is told as a coarse wall's folds.
bool folds_as_facets(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                     Cols<const double> norfa, int k, int p, int k2, int q, int a, int b, bool convex, double fold,
                     bool other_way) {
  if (fold > kCoarseFold) return false;
  const double least = kAlikeShare * fold;
  if (folds_beside(coord, bface, fsufa, lfasu, norfa, k, p, a, b, convex, least) &&
      folds_beside(coord, bface, fsufa, lfasu, norfa, k2, q, a, b, convex, least))
    return true;
  if (!other_way) return false;
  const int around[4] = {a, b, p, q}, from[4] = {k, k, k, k2};
  return folds_around(coord, bface, fsufa, lfasu, norfa, k, around, from, 4, a, b, !convex, kOtherShare * fold);
}

}  // namespace ridgefit

void am_addridge_(SurfMesh& m, int mpoib, int& npoib, int nbfac, int nsurf, Cols<const double> coord,
                  Vec1<int> lpoib, Cols<int> bconi, Cols<const int> bface, Cols<const int> fsufa,
                  Vec1<const int> lfasu, Cols<const double> norfa, Vec1<const int> tagsurf, int& nadd, double thr,
                  CoarseWallFolds* coarse) {
  nadd = 0;
  if (coarse != nullptr)
    for (int r = 0; r <= std::max(nsurf, 0); ++r) coarse[r] = CoarseWallFolds{};
  for (int k = 1; k <= nbfac; ++k) {
    if (bface(1, k) <= 0 || !surface_tagged(nsurf, tagsurf, lfasu[k])) continue;
    for (int j = 1; j <= 3; ++j) {
      const int k2 = fsufa(j, k);
      if (k2 <= 0 || k2 < k) continue;
      const int q = opposite_vertex("  ## ERROR: ADDRIDGE: WRONG LINKK TO FACE ", bface, fsufa, k, k2);
      const double angle = am_dihedral(coord, bface, norfa, k, k2, q);
      if (!is_ridge_angle(angle, thr)) continue;
      // The fold between the facet normals must stand beyond what the sag of the two triangles
      // on the smooth surface of the vertex normals can tilt them: thin triangles of a curved
      // wall (a refined cylinder read back) fold by tens of degrees without any ridge there.
      const double fold = std::fabs(180.0 - angle);
      const int p = bface(j, k);
      const int ea = bface(kTriEdge[j - 1][0], k), eb = bface(kTriEdge[j - 1][1], k);
      const int r = lfasu[k] >= 1 && lfasu[k] <= nsurf ? lfasu[k] : 0;
      // An edge inside a surface kept smooth on the sag of its triangles alone, on a wall that bends
      // both ways too coarsely for the fits (an egg crate's facets, whose quadrics take in its other
      // crests and saddles), is told as kept smooth, the wall's points maybe off it: the fit at one
      // end at least does not follow the surface, its two rings of triangles (the fit's points) all
      // inside the surface, an edge near it folds the other way by kOtherShare of its fold, and the
      // fans of its ends and of the vertices off it lie inside the surface, and both its triangles
      // are fat. (A fit that reaches a rim takes in the other surface, an unstructured
      // triangulation of a cylinder folds the other way by half as much as its facets here and
      // there, and the thin triangles of a layer read back fold both ways by tens of degrees, their
      // fits on bands of points: none tells of the wall's own curvature.)
      auto kept_on_slack = [&]() {
        if (coarse == nullptr || lfasu[k] != lfasu[k2] || fold > kCoarseFold || !fat_triangle(coord, bface, k) ||
            !fat_triangle(coord, bface, k2))
          return;
        const int around[4] = {ea, eb, p, q}, from[4] = {k, k, k, k2};
        if (!fans_inside(bface, fsufa, lfasu, around, from, 4)) return;
        // an end whose fit fails on points of the surface alone
        auto fails_inside = [&](int v) {
          bool held = false;
          return !ridgefit::smooth_at(coord, bface, fsufa, norfa, k, v, held) && rings_inside(bface, fsufa, lfasu, v, k);
        };
        if (!fails_inside(ea) && !fails_inside(eb)) return;
        if (!folds_around(coord, bface, fsufa, lfasu, norfa, k, around, from, 4, ea, eb, angle >= 180.0,
                          kOtherShare * fold))
          return;
        ++coarse[r].kept;
        coarse[r].kept_fold = std::max(coarse[r].kept_fold, fold);
      };
      const double slack =
          facet_slack(coord, bface, fsufa, norfa.col(k), k, p) + facet_slack(coord, bface, fsufa, norfa.col(k2), k2, q);
      if (fold - slack < 180.0 - thr) {
        kept_on_slack();
        continue;
      }
      // the lean from the most visible direction of thin fans only adds slack; it costs a search
      // of its own, so it is asked for only by a fold that the plain slack leaves standing
      if (fold - facet_slack(coord, bface, fsufa, norfa.col(k), k, p, true) -
              facet_slack(coord, bface, fsufa, norfa.col(k2), k2, q, true) <
          180.0 - thr) {
        kept_on_slack();
        continue;
      }
      if (stands_across(coord, bface, fsufa, norfa.col(k), k, p) ||
          stands_across(coord, bface, fsufa, norfa.col(k2), k2, q))
        continue;
      // The fold of the facets of a wall faceted coarsely against its curvature: both ends of the
      // edge sit on one smooth surface that the vertices around them sample. (Between two surfaces
      // the edge is a line whatever its fold.)
      bool held_a = false, held_b = false;
      if (lfasu[k] == lfasu[k2] && ridgefit::smooth_at(coord, bface, fsufa, norfa, k, ea, held_a) &&
          ridgefit::smooth_at(coord, bface, fsufa, norfa, k, eb, held_b)) {
        // kept smooth on a fit that passes by its vertex but not by the others (a fit that follows
        // the surface at both ends tells a fold the other way near it from a crease: a torus's
        // saddle, an unstructured triangulation's diagonals, which on a cylinder can fold the
        // other way by half as much as the facets round it)
        if (coarse != nullptr && !(held_a && held_b) &&
            ridgefit::folds_as_facets(coord, bface, fsufa, lfasu, norfa, k, p, k2, q, ea, eb, angle < 180.0, fold,
                                      false)) {
          ++coarse[r].kept;
          coarse[r].kept_fold = std::max(coarse[r].kept_fold, fold);
        }
        continue;
      }
      int i1, i2;
      sorted(bface(kTriEdge[j - 1][0], k), bface(kTriEdge[j - 1][1], k), i1, i2);
      const int rec[4] = {i1, i2, 1, 0};
      int ierr = 0;
      glovaddhashefr_(&m, rec, ierr);
      if (ierr != 0) continue;
      ++nadd;
      if (coarse != nullptr && lfasu[k] == lfasu[k2] &&
          ridgefit::folds_as_facets(coord, bface, fsufa, lfasu, norfa, k, p, k2, q, ea, eb, angle < 180.0, fold,
                                    true)) {
        ++coarse[r].ridges;
        coarse[r].ridge_fold = std::max(coarse[r].ridge_fold, fold);
      }
      int e1 = 0;
      am_edgbconi_(mpoib, npoib, i1, 0, lpoib, bconi, e1);
      am_edgbconi_(mpoib, npoib, i2, 0, lpoib, bconi, e1);
    }
  }
}

void am_hshridge_(SurfMesh& m, Hash3Table** handle, int nbfac, int nsurf, Cols<const double> coord,
                  Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, Cols<const double> norfa,
                  Vec1<const int> tagsurf, int nedge, Cols<const int> edges, Vec1<int> emark, int& count, double thr) {
  count = 0;
  uti_inihashefr_(handle, nbfac, nbfac);
  int ncand = 0;
  for (int k = 1; k <= nbfac; ++k) {
    if (bface(1, k) <= 0 || !surface_tagged(nsurf, tagsurf, lfasu[k])) continue;
    for (int j = 1; j <= 3; ++j) {
      const int k2 = fsufa(j, k);
      if (k2 <= 0 || k2 < k) continue;
      int i1, i2;
      sorted(bface(kTriEdge[j - 1][0], k), bface(kTriEdge[j - 1][1], k), i1, i2);
      if (edge_type(m, i1, i2) == 0) continue;
      ++ncand;
      const int q = opposite_vertex("  ## ERROR: ADDRIDGE: WRONG LINKK TO FACE ", bface, fsufa, k, k2);
      if (!is_ridge_angle(am_dihedral(coord, bface, norfa, k, k2, q), thr)) continue;
      ++count;
      int ierr = 0;
      uti_addhashefr_(handle, i1, i2, 1, ierr);
    }
  }
  for (int e = 1; e <= nedge; ++e) emark[e] = 0;
  for (int e = 1; e <= nedge; ++e) {
    if (emark[e] == 1) continue;
    int i1, i2, found = 0, type = 0;
    sorted(edges(1, e), edges(2, e), i1, i2);
    uti_fndhashefr_(handle, i1, i2, found, type);
    if (found == 0) continue;
    // Walk the chain of input edges from e; a closed chain ends when it comes back to a walked edge.
    int cur = e, prev = 0;
    while (cur >= 1 && cur <= nedge && emark[cur] != 1) {
      emark[cur] = 1;
      ++count;
      sorted(edges(1, cur), edges(2, cur), i1, i2);
      int ierr = 0;
      uti_addhashefr_(handle, i1, i2, 1, ierr);
      int next;
      if (cur == e && prev == 0)
        next = edges(3, cur) > 0 ? edges(3, cur) : edges(4, cur);
      else
        next = edges(3, cur) != prev ? edges(3, cur) : edges(4, cur);
      prev = cur;
      cur = next;
    }
  }
  kprint(" nridge ", count, "  KEPT AMONG ", ncand);
}

int isridgeedge_(Cols<const double> coord, int k, int j, Cols<const int> bface, Cols<const int> fsufa,
                 Cols<const double> norfa) {
  const int k2 = fsufa(j, k);
  if (k2 < 1) return 1;
  const int q = opposite_vertex("  ## ERROR: ISRIDGEEDGE: WRONG LINKK TO FACE ", bface, fsufa, k, k2);
  const double angle = am_dihedral(coord, bface, norfa, k, k2, q);
  return (angle > 160.0 && angle < 240.0) ? 0 : 1;
}

void edgdev0_(Cols<const double> coord, Cols<const double> bconr, Vec1<const int> lpoib, int ip1, int ip2,
              double& dev) {
  const double *p1 = coord.col(ip1), *p2 = coord.col(ip2);
  double d[3];
  sub(p2, p1, d);
  double t1[3], t2[3];
  gettang_(d, bconr.col(lpoib[ip1]) + 2, t1);
  gettang_(d, bconr.col(lpoib[ip2]) + 2, t2);
  double dv[3][3];
  for (int c = 0; c < 3; ++c) {
    dv[0][c] = (3.0 / 32.0) * (p1[c] - p2[c]) + (9.0 / 64.0) * t1[c] - (3.0 / 64.0) * t2[c];
    dv[1][c] = (1.0 / 8.0) * (t1[c] - t2[c]);
    dv[2][c] = (3.0 / 32.0) * (p2[c] - p1[c]) + (3.0 / 64.0) * t1[c] - (9.0 / 64.0) * t2[c];
  }
  dev = 0.0;
  for (auto& v : dv) {
    const double s = dot(v, v);
    if (s > dev) dev = s;
  }
}
