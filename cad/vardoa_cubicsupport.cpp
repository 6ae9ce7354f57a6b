#include "cad/vardoa_cubicsupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_support_local.hpp"
#include "kernel/geometry/am_circlerim.hpp"
#include "kernel/geometry/am_linqm.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/uti_vec3.hpp"

namespace {

using namespace support_local;

constexpr int kSectorCap = 2056;  // triangles around one point for its sector normal
constexpr double kFlatCos = 0.8;  // a patch normal this far from the reference flattens the patch


// The control point of a curve end P along its unit tangent T, d the chord: P moved along T, on the
// side of d, by the handle of the circular arc that leaves P along T, 2 |d| / (3 (1 + cos b)) for
// the angle b between T and d (taken at most 45 degrees). The third of the chord's projection on T,
// (T.d)/3, falls short of it by a part that grows with the turn, and the middle of the
// curve lies inside the arc by about 4 % of its sag for an edge that turns by 26 degrees (a circle
// of 7 edges per half turn). A tangent that is not a number is reported; it, and a zero tangent
// (two coincident line points, already reported by the fit), give the straight point instead, as
// does a result that is not a number.
void tangent_point(const double* P, const double* T, const double* d, double s, const double* straight, double* c) {
  if (!finite3(T)) {
    kprint("  ## INTERNAL ERROR : INVALID TANGENT ");
    for (int i = 0; i < 3; ++i) c[i] = straight[i];
    return;
  }
  if (dot3(T, T) == 0.0) {
    for (int i = 0; i < 3; ++i) c[i] = straight[i];
    return;
  }
  const double td = dot3(T, d), dd = dot3(d, d);
  double k = 0.0;
  if (td != 0.0 && dd > 0.0) {
    const double len = std::sqrt(dd), cb = std::fmax(std::sqrt(0.5), std::fmin(1.0, std::fabs(td) / len));
    k = s * std::copysign(arc_handle(len, cb), td);
  }
  for (int i = 0; i < 3; ++i) c[i] = P[i] + k * T[i];
  if (!finite3(c)) {
    kprint("  ## INTERNAL ERROR : INVALID EDGE MID POINT ");
    for (int i = 0; i < 3; ++i) c[i] = straight[i];
  }
}

// Unit tangents T(1..n) of the line L(1..n): at an inner point that of the circle through it and
// its two neighbours, (|w| u / |u| + |u| w / |w|) for the edges u into it and w out of it (the mean
// of the two unit directions leans towards the shorter edge's chord on unequal edges); at an open
// end that of the circle through the end and the next two points, the inner tangent mirrored
// across the end's chord (the parabola fit there is off a circle of 7 edges per half turn by 1.4
// degrees, outwards), that fit standing in when the mirror has no direction; the start of a closed
// line (listed again at its end, no corner) as an inner point between its two edges. Not a number
// at a cusp.
void line_tangents(Cols<const double> coord, Vec1<const int> L, int n, double* T) {
  auto t = [&](int i) { return T + 3 * (i - 1); };
  int jerr = 0;
  linqm2_(coord, L[1], L[2], L[3], t(1), t(2), t(3), jerr);
  linqm2_(coord, L[n], L[n - 1], L[n - 2], t(n), t(n - 1), t(n - 2), jerr);
  // the line turning back on itself has no tangent there
  auto circle_tangent = [&](int p, int v, int q, double* out) {
    if (!am_circletangent_(coord, p, v, q, out))
      for (int c = 0; c < 3; ++c) out[c] = std::nan("");
  };
  for (int i = 2; i <= n - 1; ++i) circle_tangent(L[i - 1], L[i], L[i + 1], t(i));
  if (n >= 4 && L[1] == L[n]) {
    circle_tangent(L[n - 1], L[1], L[2], t(1));
    for (int c = 0; c < 3; ++c) t(n)[c] = t(1)[c];
    return;
  }
  // the end e next to the inner point i
  for (const auto& [e, i] : {std::pair<int, int>{1, 2}, std::pair<int, int>{n, n - 1}}) {
    double u[3];
    for (int c = 0; c < 3; ++c) u[c] = coord(c + 1, L[i]) - coord(c + 1, L[e]);
    const double lu = std::sqrt(dot3(u, u));
    if (!(lu > 0.0) || !finite3(t(i))) continue;
    for (double& v : u) v /= lu;
    const double k = 2.0 * dot3(t(i), u);
    double m[3];
    for (int c = 0; c < 3; ++c) m[c] = k * u[c] - t(i)[c];
    const double l = std::sqrt(dot3(m, m));
    if (l > 0.0 && std::isfinite(l))
      for (int c = 0; c < 3; ++c) t(e)[c] = m[c] / l;
  }
}

// Control points of every edge of the line L(1..n) (n >= 3) along its tangents T(1..n).
bool tangent_line_points(SupportBuild& cb, int& np, Vec1<const int> L, int n, const double* T) {
  for (int i = 1; i < n; ++i) {
    const int e = line_edge_between(cb, L[i], L[i + 1]);
    const int a = cb.ledge(1, e), b = cb.ledge(2, e);
    // The position of a vertex in the list: i + 1 when it is L(i + 1) (this picks, at the start of a
    // closed line, the tangent of the end it is reached from).
    const int ka = a == L[i + 1] ? i + 1 : i, kb = b == L[i + 1] ? i + 1 : i;
    const double* pa = cb.coord.col(a);
    const double* pb = cb.coord.col(b);
    double d[3], s1[3], s2[3], c1[3], c2[3];
    for (int c = 0; c < 3; ++c) d[c] = pb[c] - pa[c];
    mix(pa, pb, 2.0 / 3.0, 1.0 / 3.0, s1);
    mix(pa, pb, 1.0 / 3.0, 2.0 / 3.0, s2);
    tangent_point(pa, T + 3 * (ka - 1), d, 1.0, s1, c1);
    tangent_point(pb, T + 3 * (kb - 1), d, -1.0, s2, c2);
    if (!add_line_points(cb, np, e, c1, c2)) return false;
  }
  return true;
}

// At the end v of line edge e that is a corner of a coarsely faceted circle (am_circleturn_), the
// unit tangent t of the circle through v and its two neighbours along that circle (where two lines
// cross at v, the edge that goes on from e); false, t unchanged, at any other end.
bool circle_end_tangent(const RimView& rim, int e, int v, double* t) {
  if (rim.germ.data() == nullptr || !am_circleturn_(rim, e, v)) return false;
  const Cols<const int> ledge = rim.ledge;
  const int j = am_circlebeyond_(rim, e, v);
  const int q = ledge(1, e) == v ? ledge(2, e) : ledge(1, e), p = ledge(1, j) == v ? ledge(2, j) : ledge(1, j);
  return am_circletangent_(rim.coord, p, v, q, t);
}

// Control points of every edge of one line. An end of the line at a corner of a coarsely faceted
// circle takes the circle's tangent there (`rim`; without its surface none), as the placement of
// new line points does, so that a rim cut into single edges at its every vertex, and the patches
// of the wall along it, follow the circle rather than its chords.
bool line_points(CubicSupportBuild& cb, int& np, Vec1<const int> L, int n, std::vector<double>& tan,
                 const RimView& rim = RimView{}) {
  if (n <= 2) {
    const int e = line_edge_between(cb, L[1], L[2]);
    const int a = cb.ledge(1, e), b = cb.ledge(2, e);
    const double* pa = cb.coord.col(a);
    const double* pb = cb.coord.col(b);
    double c1[3], c2[3];
    mix(pa, pb, 2.0 / 3.0, 1.0 / 3.0, c1);
    mix(pa, pb, 1.0 / 3.0, 2.0 / 3.0, c2);
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = pb[c] - pa[c];
    const double l = std::sqrt(dot3(d, d));
    // the chord's direction at an end that is not such a corner gives the straight point
    const double inv = l > 0.0 ? 1.0 / l : 0.0;
    double ta[3] = {d[0] * inv, d[1] * inv, d[2] * inv}, tb[3] = {ta[0], ta[1], ta[2]};
    const bool ra = l > 0.0 && circle_end_tangent(rim, e, a, ta), rb = l > 0.0 && circle_end_tangent(rim, e, b, tb);
    if (ra || rb) {
      const double s1[3] = {c1[0], c1[1], c1[2]}, s2[3] = {c2[0], c2[1], c2[2]};
      tangent_point(pa, ta, d, 1.0, s1, c1);
      tangent_point(pb, tb, d, -1.0, s2, c2);
    }
    return add_line_points(cb, np, e, c1, c2);
  }
  double* T = tan.data();
  line_tangents(cb.coord, L, n, T);
  if (L[1] != L[n]) {
    circle_end_tangent(rim, line_edge_between(cb, L[1], L[2]), L[1], T);
    circle_end_tangent(rim, line_edge_between(cb, L[n - 1], L[n]), L[n], T + 3 * (n - 1));
  }
  return tangent_line_points(cb, np, L, n, T);
}

// The length factor of a curve end's handle, the third of its chord d projected onto the end's
// tangent plane (k = n.d for the unit normal n), that makes the cubic follow a circular arc: the
// chord leaves the tangent plane by the half turn b of the arc, and the arc's handle is
// (4/3) R tan(b/2) = arc_handle(|d|, cos b) where the projected third is |d| cos b / 3. Without it
// the middle of the curve falls inside the arc by a part of its sag that grows with the turn (a
// thirtieth of the sag for an arc of 23 degrees, a fifth at 60). The half turn b is taken at most
// 45 degrees.
double arc_factor(const double* d, double k) {
  const double dd = dot3(d, d);
  if (!(dd > 0.0)) return 1.0;
  const double sb = std::fmin(std::sqrt(0.5), std::fabs(k) / std::sqrt(dd)), cb = std::sqrt(1.0 - sb * sb);
  if (sb < 1e-8) return 1.0;
  return 2.0 * (sb / (1.0 + cb)) / (sb * cb);  // arc_handle(|d|, cos b) / (|d| cos b / 3)
}

// Surface edges: each control point at a third of the edge, moved along the normal of its end into
// that end's tangent plane, its distance to the end scaled to follow a circular arc (arc_factor).
class CubicEdges final : public EdgeRule {
 public:
  CubicEdges(CubicSupportBuild& cb, StampCounter& counter, int s1)
      : cb_(cb), counter_(counter), s1_(s1), ball_(kSectorCap + 1), sector_(kSectorCap + 1) {}

  void edge_points(int a, int b, int f0, LineEdgeTable& table, double* ca, double* cb) override {
    double na[3], nb[3];
    normal_at(a, f0, table, na);
    normal_at(b, f0, table, nb);
    const double* pa = cb_.coord.col(a);
    const double* pb = cb_.coord.col(b);
    double d[3], md[3];
    for (int c = 0; c < 3; ++c) {
      d[c] = pb[c] - pa[c];
      md[c] = -d[c];
    }
    const double ka = dot3(na, d), kb = dot3(nb, md);
    const double sa = arc_factor(d, ka), sb = arc_factor(d, kb);
    for (int c = 0; c < 3; ++c) {
      ca[c] = pa[c] + sa * (d[c] - ka * na[c]) / 3.0;
      cb[c] = pb[c] + sb * (md[c] - kb * nb[c]) / 3.0;
    }
    for (double* p : {ca, cb})
      if (!finite3(p)) {
        kprint("  ## INTERNAL ERROR : INVALID EDGE MID POINT ");
        if (p == ca)
          mix(pa, pb, 2.0 / 3.0, 1.0 / 3.0, ca);
        else
          mix(pa, pb, 1.0 / 3.0, 2.0 / 3.0, cb);
      }
  }

 private:
  // The stored normal of a surface point; at a corner, a line point or a point on a line edge, the
  // normal of the sector of f0 around it bounded by the line edges.
  void normal_at(int p, int f0, LineEdgeTable& table, double* n) {
    const int ib = cb_.lpoib[p];
    const double* stored = ib >= 1 ? cb_.bconr.col(ib) + 2 : (f0 > 0 ? cb_.norfa.col(f0) : nullptr);
    for (int c = 0; c < 3; ++c) n[c] = stored != nullptr ? stored[c] : 0.0;
    const bool surface = ib >= 1 && cb_.bconi(4, ib) >= 2 && cb_.pmark[p] != s1_;
    if (surface || f0 < 1) return;
    int jerr = 0;
    srfpoinormalhsh_(table.handle(), cb_.coord, cb_.bface, cb_.lfasu, cb_.fsufa, cb_.fmark, counter_, p, f0,
                     cb_.lfasu[f0], kSectorCap, Vec1<int>(ball_.data()), Vec1<int>(sector_.data()), n, jerr);
  }

  CubicSupportBuild& cb_;
  StampCounter& counter_;
  int s1_;
  std::vector<int> ball_, sector_;
};

// The patches whose normal at a vertex turns by arccos(0.8) or more from the reference normal
// become flat triangles. At a corner or a line point, whose reference is the triangle's own normal,
// the turn is taken beyond the lean of that normal from the surface normals at the triangle's
// surface points: a large triangle of a smooth wall leans from the surface by half its turn at
// every vertex, and the triangles around the pole of a coarse sphere (a corner where its seam
// ends), whose chords sag by a tenth of the radius, were flattened.
void flatten_faulty_patches(CubicSupportBuild& cb) {
  int nflat = 0;
  const Cols<const double> coord(cb.coord.data(), 3);
  auto angle = [](double d) { return std::acos(std::fmin(1.0, std::fmax(-1.0, d))); };
  for (int f = 1; f <= cb.nfa; ++f) {
    if (cb.bface(1, f) <= 0) continue;
    const int* tri = cb.bface.col(f);
    const int* cp = cb.bfap3.col(f);
    const double* facet = cb.norfa.col(f);
    auto surface_point = [&](int v) { return cb.lpoib[v] >= 1 && cb.bconi(4, cb.lpoib[v]) == 2; };
    double lean = 0.0;
    for (int k = 0; k < 3; ++k)
      if (surface_point(tri[k])) lean = std::fmax(lean, angle(dot3(facet, cb.bconr.col(cb.lpoib[tri[k]]) + 2)));
    double c = 1.0;
    for (int k = 0; k < 3; ++k) {
      double w[3] = {0.0, 0.0, 0.0}, xyz[3], nor[3];
      w[k] = 3.0;
      am_p3eval_(w[0], w[1], w[2], coord, tri, cp, xyz, nor);
      const double d = surface_point(tri[k]) ? dot3(nor, cb.bconr.col(cb.lpoib[tri[k]]) + 2)
                                             : std::cos(std::fmax(0.0, angle(dot3(nor, facet)) - lean));
      if (!(d >= c)) c = d;
    }
    if (c > kFlatCos) continue;
    ++nflat;
    const double* v[3] = {coord.col(tri[0]), coord.col(tri[1]), coord.col(tri[2])};
    for (int k = 0; k < 3; ++k) {
      const double* p = v[k];
      const double* q = v[(k + 1) % 3];
      mix(p, q, 2.0 / 3.0, 1.0 / 3.0, cb.coord.col(cp[2 * k]));
      mix(p, q, 1.0 / 3.0, 2.0 / 3.0, cb.coord.col(cp[2 * k + 1]));
    }
    double* b7 = cb.coord.col(cp[6]);
    for (int i = 0; i < 3; ++i) b7[i] = (v[0][i] + v[1][i] + v[2][i]) / 3.0;
  }
  // The edge points of a flattened patch are those of its neighbours across its edges too: their
  // interior points, (b1 + ... + b6)/4 - (V1 + V2 + V3)/6, are set again from the edges they now
  // have. Left as the curved edges gave them, a neighbour on a flat wall bulged off it (by up to a
  // hundredth of its size beside the faces between the pieces of a domain split, whose patches are
  // flattened in scores) and the points put on it left the wall.
  if (nflat > 0)
    for (int f = 1; f <= cb.nfa; ++f) {
      if (cb.bface(1, f) <= 0) continue;
      const int* cp = cb.bfap3.col(f);
      bool set = true;
      for (int k = 0; k < 6; ++k) set = set && cp[k] > 0;
      if (!set || cp[6] < 1) continue;
      double* b7 = cb.coord.col(cp[6]);
      for (int i = 1; i <= 3; ++i) {
        double e = 0.0, c = 0.0;
        for (int k = 0; k < 6; ++k) e += coord(i, cp[k]);
        for (int k = 1; k <= 3; ++k) c += coord(i, cb.bface(k, f));
        b7[i - 1] = 0.25 * e - c / 6.0;
      }
    }
  if (nflat > 0) {
    kprint(" ## INVALID P3 MESH : NEGATIVE GEOMETRIC APPROXIMATION FOUND ");
    kprint("  ", nflat, "  FAULTY P3 - FACES CORRECTED ");
  }
}

// The steps of a cubic build: the control points of every line by `lines`, then those of the
// surface edges by the rule `make_rule` gives, the patches and the checks; name: the routine in the
// messages. True when patches were built.
template <class Lines, class MakeRule>
bool cubic_build(CubicSupportBuild& cb, int& np, int& stamp, const char* name, const Lines& lines,
                 const MakeRule& make_rule, int& ierr) {
  ierr = 0;
  StampCounter counter(stamp);
  counter.attach(cb.pmark.data(), &np);
  if (cb.fmark.data() != nullptr) counter.attach(cb.fmark.data(), &cb.nfa);
  const int np0 = np;
  const int s1 = counter.fresh();
  const int s2 = counter.fresh();
  std::vector<int> list;
  std::vector<double> tan(3 * (std::size_t(cb.mpoib) + 2));
  const bool room = walk_lines(cb, s2, list, [&](Vec1<int> line, int n) { return lines(np, line, n, tan); });
  bool built = false;
  if (!room) {
    capacity_error(name, cb.mpoin, np0 + 2LL * cb.nedg, ierr);
  } else {
    auto rule = make_rule(counter, s1);
    built = finish_build(cb, np, counter, s1, name, rule, ierr);
  }
  stamp = counter.value;
  return built;
}

}  // namespace

void am_edgeinline_(int a, int b, Cols<const int> ledge, int& e, int& ierr) {
  auto joins = [&](int g) { return (ledge(1, g) == a && ledge(2, g) == b) || (ledge(1, g) == b && ledge(2, g) == a); };
  ierr = 0;
  if (joins(e)) return;
  for (int k = 3; k <= 4; ++k) {
    const int g = ledge(k, e);
    if (g > 0 && joins(g)) {
      e = g;
      return;
    }
  }
  ierr = 1;
}

void am_cadp3_(CubicSupportBuild& cb, int& np, int& stamp, int& ierr) {
  // The lines and the surface as the rule of a coarse circle's corners reads them: the triangles'
  // unit normals (set again once the lines are built) and a triangle of each vertex.
  std::vector<int> germ(std::size_t(std::max(np, 1)), 0);
  for (int f = 1; f <= cb.nfa; ++f) {
    if (cb.bface(1, f) <= 0) continue;
    gnorfa_(0, cb.coord, cb.bface.col(f), cb.norfa.col(f));
    for (int k = 1; k <= 3; ++k)
      if (cb.bface(k, f) >= 1 && cb.bface(k, f) <= np) germ[std::size_t(cb.bface(k, f) - 1)] = f;
  }
  RimView rim;
  rim.nedge = cb.nedg, rim.coord = cb.coord, rim.ledge = cb.ledge;
  rim.npoin = np, rim.nface = cb.nfa;
  rim.bface = cb.bface, rim.fsufa = cb.fsufa, rim.norfa = cb.norfa, rim.germ = Vec1<const int>(germ.data());
  const auto lines = [&](int& n1, Vec1<int> line, int n, std::vector<double>& tan) {
    return line_points(cb, n1, line, n, tan, rim);
  };
  const auto rule = [&](StampCounter& counter, int s1) { return CubicEdges(cb, counter, s1); };
  if (cubic_build(cb, np, stamp, "AM_CADP3", lines, rule, ierr)) flatten_faulty_patches(cb);
}

// ---- The cubic support from the CAD model ---------------------------------------------------------

namespace {

constexpr double kVanishing = 1e-12;  // squared length of a tangent or normal taken as none

// Whether end parameter `tnew` of CAD edge E puts point p on the edge at least as well as the stored
// `told`: the end parameters of an edge are those of a line's ends only where the line ends at the
// edge's nodes (a closed line ends wherever its walk began).
bool end_fits(msh* mesh, int E, const double* p, double tnew, double told) {
  double a[3], b[3];
  int32_t ea = 1, eb = 1;
  am_getxyzfromcadu_(mesh, E, a, tnew, ea);
  if (ea != 0) return false;
  am_getxyzfromcadu_(mesh, E, b, told, eb);
  if (eb != 0) return true;
  auto d2 = [&](const double* q) { return (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]); };
  return d2(a) <= d2(b);
}

// Control points of every edge of one line, the tangents from the line's CAD edge.
bool cad_line_points(CadSupportBuild& cb, int& np, Vec1<const int> L, int n, std::vector<double>& tan) {
  if (n <= 2) return line_points(cb, np, L, n, tan);
  const int e0 = line_edge_between(cb, L[1], L[2]);
  const int E = cb.ledgcad.data() != nullptr ? cb.ledgcad[e0] : 0;
  auto bp = [&](int i) { return cb.lpoib[L[i]]; };
  auto t_of = [&](int i) { return bp(i) >= 1 ? cb.wbconr(1, bp(i)) : 0.0; };
  // 1. The end parameters on E.
  const double tdir[2] = {n >= 4 ? t_of(2) : t_of(1), n >= 4 ? t_of(3) : t_of(n)};
  double t1 = t_of(1), t2 = t_of(n);
  int jerr = 0;
  cad_uendpoints_(cb.mesh, E, cb.coord.col(L[1]), t1, cb.coord.col(L[n]), t2, tdir, jerr);
  for (const auto& [i, t] : {std::pair<int, double>{1, t1}, std::pair<int, double>{n, t2}})
    if (jerr == 0 && bp(i) >= 1 && end_fits(cb.mesh, E, cb.coord.col(L[i]), t, t_of(i))) {
      cb.wbconr(1, bp(i)) = t;
      cb.wbconi(5, bp(i)) = E;
    }
  // 2. CAD tangents (zero where refused).
  double* T = tan.data();
  for (int i = 1; i <= n; ++i) {
    double* t = T + 3 * (i - 1);
    t[0] = t[1] = t[2] = 0.0;
    cad_getedgetangent_(cb.mesh, E, t_of(i), t, jerr);
  }
  // 3. Discrete stand-ins for the tangents that vanish.
  std::vector<double> fit(3 * std::size_t(n));
  line_tangents(cb.coord, L, n, fit.data());
  for (int i = 1; i <= n; ++i) {
    double* t = T + 3 * (i - 1);
    if (dot3(t, t) <= kVanishing)
      for (int c = 0; c < 3; ++c) t[c] = fit[3 * std::size_t(i - 1) + std::size_t(c)];
  }
  // 4. Control points along the tangents (a tangent that is not a number gives the straight point).
  return tangent_line_points(cb, np, L, n, T);
}

// Surface edges: each control point in the tangent plane of the CAD face at its end.
class CadEdges final : public EdgeRule {
 public:
  CadEdges(CadSupportBuild& cb, StampCounter& counter) : cb_(cb), counter_(counter), ball_(kSectorCap + 1), pos_(kSectorCap + 1) {}

  void edges_listed(int nse) override {
    kprint(" number of edges ", nse, " npcad ", cb_.nfa + 2 * nse);
  }

  void edge_points(int a, int b, int f0, LineEdgeTable& table, double* ca, double* cb) override {
    double na[3] = {0, 0, 0}, nb[3] = {0, 0, 0};
    if (f0 > 0) {
      cad_normal(a, f0, table, na);
      cad_normal(b, f0, table, nb);
    }
    if (dot3(na, na) <= kVanishing || dot3(nb, nb) <= kVanishing) {
      stored_normal(a, na);
      stored_normal(b, nb);
    }
    const double* pa = cb_.coord.col(a);
    const double* pb = cb_.coord.col(b);
    double d[3], md[3];
    for (int c = 0; c < 3; ++c) d[c] = pb[c] - pa[c], md[c] = -d[c];
    const double ka = dot3(na, d), kb = dot3(nb, md);
    for (int c = 0; c < 3; ++c) {
      ca[c] = (2.0 * pa[c] + pb[c] - ka * na[c]) / 3.0;
      cb[c] = (2.0 * pb[c] + pa[c] - kb * nb[c]) / 3.0;
    }
  }

 private:
  void stored_normal(int p, double* n) {
    const int ib = cb_.lpoib[p];
    for (int c = 0; c < 3; ++c) n[c] = ib >= 1 ? cb_.wbconr(3 + c, ib) : 0.0;
  }

  // (u,v) on face F of a point of CAD edge `edge` at t, from the forward side first.
  bool uv_on_edge(int edge, int F, double t, double* uv) {
    int jerr = 1;
    for (int sense : {1, -1}) {
      cad_uvedge_(cb_.mesh, edge, F, sense, t, uv, jerr);
      if (jerr == 0) return true;
    }
    return false;
  }

  // The CAD normal of face F = lfasu(f0) at p, on the side of the triangle's normal; zero when the
  // model gives none.
  void cad_normal(int p, int f0, LineEdgeTable& table, double* n) {
    n[0] = n[1] = n[2] = 0.0;
    const int ib = cb_.lpoib[p];
    if (ib < 1) return;
    const int F = cb_.lfasu[f0];
    const int type = cb_.wbconi(4, ib);
    double uv[2] = {0.0, 0.0};
    bool have = false;
    if (type == 2) {
      uv[0] = cb_.wbconr(1, ib), uv[1] = cb_.wbconr(2, ib);
      have = true;
    } else {
      if (type == 0) corner_edge(p, ib, f0, F, table);
      have = uv_on_edge(cb_.wbconi(5, ib), F, cb_.wbconr(1, ib), uv);
    }
    if (!have) return;
    int jerr = 1;
    cad_getfacenormal_(cb_.mesh, F, uv, n, jerr);
    if (jerr != 0) {
      n[0] = n[1] = n[2] = 0.0;
      return;
    }
    if (dot3(n, cb_.norfa.col(f0)) <= 0.0)
      for (int c = 0; c < 3; ++c) n[c] = -n[c];
  }

  // A corner takes the CAD edge and parameter of the first line edge through it met in its ball on
  // face F.
  void corner_edge(int p, int ib, int f0, int F, LineEdgeTable& table) {
    int nfsup = 0, jerr = 0;
    ballfr_(cb_.bface, cb_.fsufa, cb_.fmark, counter_, p, f0, kSectorCap, nfsup, Vec1<int>(ball_.data()),
            Vec1<int>(pos_.data()), jerr);
    if (jerr != 0) return;
    for (int i = 1; i <= nfsup; ++i) {
      const int f = ball_[std::size_t(i - 1)];
      if (f < 1 || cb_.lfasu[f] != F) continue;
      for (int k = 1; k <= 3; ++k) {
        const int q = cb_.bface(k, f);
        if (q == p) continue;
        const int e = table.find(p, q);
        if (e == 0 || cb_.ledgcad.data() == nullptr) continue;
        const int E = cb_.ledgcad[e];
        const int v1 = cb_.ledge(1, e), v2 = cb_.ledge(2, e);
        const int b1 = cb_.lpoib[v1], b2 = cb_.lpoib[v2];
        double t1 = b1 >= 1 ? cb_.wbconr(1, b1) : 0.0, t2 = b2 >= 1 ? cb_.wbconr(1, b2) : 0.0;
        const double tdir[2] = {t1, t2};
        int uerr = 1;
        cad_uendpoints_(cb_.mesh, E, cb_.coord.col(v1), t1, cb_.coord.col(v2), t2, tdir, uerr);
        const double t = v1 == p ? t1 : t2;
        if (uerr != 0 || !end_fits(cb_.mesh, E, cb_.coord.col(p), t, cb_.wbconr(1, ib))) return;
        cb_.wbconi(5, ib) = E;
        cb_.wbconr(1, ib) = t;
        return;
      }
    }
  }

  CadSupportBuild& cb_;
  StampCounter& counter_;
  std::vector<int> ball_, pos_;
};

}  // namespace

void am_egadscadp3_(CadSupportBuild& cb, int& np, int& stamp, int& ierr) {
  cb.bconi = Cols<const int>(cb.wbconi.data(), 6);
  cb.bconr = Cols<const double>(cb.wbconr.data(), 5);
  const auto lines = [&](int& n1, Vec1<int> line, int n, std::vector<double>& tan) {
    return cad_line_points(cb, n1, line, n, tan);
  };
  const auto rule = [&](StampCounter& counter, int) { return CadEdges(cb, counter); };
  cubic_build(cb, np, stamp, "AM_EGADSCADP3", lines, rule, ierr);
}
