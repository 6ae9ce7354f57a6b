#include "cad/vardoa_cubicsupport.hpp"

#include <cmath>
#include <vector>

#include "cad/vardoa_support_local.hpp"
#include "kernel/geometry/am_linqm.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/uti_vec3.hpp"

namespace {

using namespace support_local;

constexpr int kSectorCap = 2056;  // triangles around one point for its sector normal
constexpr double kFlatCos = 0.8;  // a patch normal this far from the reference flattens the patch


// The control point of a curve end P along its tangent T: P + s ((T.d)/3) T, d the chord. A tangent
// that is not a number is reported; it, and a zero tangent (two coincident line points, already
// reported by the fit), give the straight point instead, as does a result that is not a number.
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
  const double k = s * dot3(T, d) / 3.0;
  for (int i = 0; i < 3; ++i) c[i] = P[i] + k * T[i];
  if (!finite3(c)) {
    kprint("  ## INTERNAL ERROR : INVALID EDGE MID POINT ");
    for (int i = 0; i < 3; ++i) c[i] = straight[i];
  }
}

// Unit tangents T(1..n) of the line L(1..n): the parabola fits at the first and the last three
// points, the mean of the two unit edge directions at the inner points (not a number at a cusp).
void line_tangents(Cols<const double> coord, Vec1<const int> L, int n, double* T) {
  auto t = [&](int i) { return T + 3 * (i - 1); };
  int jerr = 0;
  linqm2_(coord, L[1], L[2], L[3], t(1), t(2), t(3), jerr);
  linqm2_(coord, L[n], L[n - 1], L[n - 2], t(n), t(n - 1), t(n - 2), jerr);
  for (int i = 2; i <= n - 1; ++i) {
    double u[3], w[3];
    for (int c = 0; c < 3; ++c) {
      u[c] = coord(c + 1, L[i]) - coord(c + 1, L[i - 1]);
      w[c] = coord(c + 1, L[i + 1]) - coord(c + 1, L[i]);
    }
    const double lu = dot3(u, u), lw = dot3(w, w);
    if (lu > 0.0 && lw > 0.0) {
      for (int c = 0; c < 3; ++c) {
        u[c] /= std::sqrt(lu);
        w[c] /= std::sqrt(lw);
      }
    }
    double m[3];
    for (int c = 0; c < 3; ++c) m[c] = 0.5 * (u[c] + w[c]);
    const double l = std::sqrt(dot3(m, m));
    for (int c = 0; c < 3; ++c) t(i)[c] = m[c] / l;
  }
}

// Control points of every edge of one line.
bool line_points(CubicSupportBuild& cb, int& np, Vec1<const int> L, int n, std::vector<double>& tan) {
  if (n <= 2) {
    const int e = line_edge_between(cb, L[1], L[2]);
    const double* pa = cb.coord.col(cb.ledge(1, e));
    const double* pb = cb.coord.col(cb.ledge(2, e));
    double c1[3], c2[3];
    mix(pa, pb, 2.0 / 3.0, 1.0 / 3.0, c1);
    mix(pa, pb, 1.0 / 3.0, 2.0 / 3.0, c2);
    return add_line_points(cb, np, e, c1, c2);
  }
  double* T = tan.data();
  line_tangents(cb.coord, L, n, T);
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

// Surface edges: each control point at a third of the edge, moved along the normal of its end into
// that end's tangent plane.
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
    for (int c = 0; c < 3; ++c) {
      ca[c] = (2.0 * pa[c] + pb[c] - ka * na[c]) / 3.0;
      cb[c] = (2.0 * pb[c] + pa[c] - kb * nb[c]) / 3.0;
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
// become flat triangles.
void flatten_faulty_patches(CubicSupportBuild& cb) {
  int nflat = 0;
  const Cols<const double> coord(cb.coord.data(), 3);
  for (int f = 1; f <= cb.nfa; ++f) {
    if (cb.bface(1, f) <= 0) continue;
    const int* tri = cb.bface.col(f);
    const int* cp = cb.bfap3.col(f);
    double c = 1.0;
    for (int k = 0; k < 3; ++k) {
      double w[3] = {0.0, 0.0, 0.0}, xyz[3], nor[3];
      w[k] = 3.0;
      am_p3eval_(w[0], w[1], w[2], coord, tri, cp, xyz, nor);
      const int ib = cb.lpoib[tri[k]];
      const double* ref = ib >= 1 && cb.bconi(4, ib) == 2 ? cb.bconr.col(ib) + 2 : cb.norfa.col(f);
      const double d = dot3(nor, ref);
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
  if (nflat > 0) {
    kprint(" ## INVALID P3 MESH : NEGATIVE GEOMETRIC APPROXIMATION FOUND ");
    kprint("  ", nflat, "  FAULTY P3 - FACES CORRECTED ");
  }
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
  ierr = 0;
  StampCounter counter(stamp);
  counter.attach(cb.pmark.data(), &np);
  if (cb.fmark.data() != nullptr) counter.attach(cb.fmark.data(), &cb.nfa);
  const int np0 = np;
  const int s1 = counter.fresh();
  const int s2 = counter.fresh();
  std::vector<int> list;
  std::vector<double> tan(3 * (std::size_t(cb.mpoib) + 2));
  const bool room = walk_lines(cb, s2, list, [&](Vec1<int> line, int n) { return line_points(cb, np, line, n, tan); });
  if (!room) {
    capacity_error("AM_CADP3", cb.mpoin, np0 + 2LL * cb.nedg, ierr);
  } else {
    CubicEdges rule(cb, counter, s1);
    if (finish_build(cb, np, counter, s1, "AM_CADP3", rule, ierr)) flatten_faulty_patches(cb);
  }
  stamp = counter.value;
}
