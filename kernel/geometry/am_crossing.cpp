/*
 * Decides whether segments and triangles cross, and splits surface edges at their crossings.
 * csd_sidcros_ compares two segments with a tolerance that grows with their size; segment_triangle
 * calls it when a segment lies almost in the triangle's plane, and csd_volcros_, csd_volcrosstri_
 * and facecross_ build on segment_triangle. am_sidcros_ solves for the meeting point of two
 * segments with fixed tolerances, and am_crossedge_ repeats it over the edge list until a pass
 * splits nothing. The tests keep no state between calls and hand their results back through icross
 * and a parameter.
 */
#include "kernel/geometry/am_crossing.hpp"

#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <cmath>

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
  V3() = default;
  V3(double a, double b, double c) : x(a), y(b), z(c) {}
  explicit V3(const double* p) : x(p[0]), y(p[1]), z(p[2]) {}
};
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm2(V3 a) { return dot(a, a); }

inline bool in_range(double t) { return t >= -1e-6 && t <= 1.000001; }
inline double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// Parameter along P + t d of the projection of e, clamped to [0, 1], and the squared distance.
inline double project(V3 e, V3 p, V3 d, double dd, double& dist2) {
  const double t = dd > 0.0 ? clamp01(dot(e - p, d) / dd) : 0.0;
  dist2 = norm2(e - (p + t * d));
  return t;
}

// Parallel segments: overlapping ones within the tolerance cross, with a parameter along B.
void parallel_segments(V3 p1, V3 p2, V3 q1, V3 q2, double tol, int& icross, double& tcross) {
  const V3 da = p2 - p1, db = q2 - q1;
  const double kk = norm2(da), jj = norm2(db);
  const double u1 = jj > 0.0 ? dot(p1 - q1, db) / jj : 0.0, u2 = jj > 0.0 ? dot(p2 - q1, db) / jj : 0.0;
  icross = 0;
  tcross = 0.0;
  // u1 and u2 place the ends of A as fractions of B, so A is dismissed when both lie before or
  // both beyond B: with B from 0 to 10 and A from 12 to 15 they are 1.2 and 1.5.
  if (std::max(u1, u2) <= -1e-6 || std::min(u1, u2) >= 1.000001) return;
  double d2 = 0.0;
  for (V3 e : {p1, p2}) {
    const double s = project(e, q1, db, jj, d2);
    if (d2 < tol) {
      icross = 1, tcross = s;
      return;
    }
  }
  // Needed when A reaches past B at both ends: with A from 0 to 10 and B from 4 to 6, no end of A
  // is near B, but q1 lies on A. The parameter along A is dropped and k, the parameter of that end
  // on B, is returned.
  const V3 qs[2] = {q1, q2};
  for (int k = 0; k < 2; ++k) {
    project(qs[k], p1, da, kk, d2);
    if (d2 < tol) {
      icross = 1, tcross = double(k);
      return;
    }
  }
}

// In-plane barycentric test of q in triangle (t1, t2, t3) with normal n: the smallest coordinate
// at least 0 and the largest below 1.
bool inside_in_plane(V3 t1, V3 t2, V3 t3, V3 n, V3 q) {
  const V3 e1 = t2 - t1, e2 = t3 - t1;
  const V3 m = (1.0 / std::max(1e-14, std::sqrt(norm2(n)))) * n;
  // c1 is perpendicular to e2 and to the normal, so a dot product with it leaves the e1 share
  // alone; c2 does the same for e2. Any height of q above the plane drops out too.
  const V3 c1 = cross(e2, m), c2 = cross(m, e1);
  const double d1 = dot(e1, c1), d2 = dot(e2, c2);
  if (d1 == 0.0 || d2 == 0.0) return false;
  const double a = dot(q - t1, c1) / d1, b = dot(q - t1, c2) / d2, c = 1.0 - a - b;
  return std::min({a, b, c}) >= 0.0 && std::max({a, b, c}) < 1.0;
}

void segment_triangle(const double* pt1, const double* pt2, const double* pt3, const double* pq1, const double* pq2,
                      double rel, int& icross, double& tcross) {
  const V3 t1(pt1), t2(pt2), t3(pt3), q1(pq1), q2(pq2);
  icross = 0;
  tcross = 0.0;
  const V3 n = cross(t2 - t1, t3 - t1);
  const double nn = std::sqrt(norm2(n));
  const double longer = std::max(std::sqrt(norm2(t2 - t1)), std::sqrt(norm2(t3 - t1)));
  if (std::sqrt(nn) / std::max(1e-14, longer) < 1e-14) return;
  const double g = dot(n, q1 - t1), m = dot(n, q2 - t1);
  // g and m are volumes, so the threshold is one as well: nn = 1 and a segment of length 2 give v
  // = 1 and e = 0.01.
  const double jj = norm2(q2 - q1), v = std::min(nn, jj), e = 0.01 * std::sqrt(v) * v;
  const double ag = std::fabs(g), am = std::fabs(m);
  if (ag < e && am < e) {
    const double* sides[3][2] = {{pt1, pt2}, {pt2, pt3}, {pt1, pt3}};
    for (const auto& s : sides) {
      csd_sidcros_(s[0], s[1], pq1, pq2, icross, tcross);
      if (icross == 1) return;
    }
    icross = 0, tcross = 0.0;
    // A segment wholly inside the triangle meets none of the sides, so its ends are tested last.
    if (inside_in_plane(t1, t2, t3, n, q1) || inside_in_plane(t1, t2, t3, n, q2)) icross = 1, tcross = 0.5;
    return;
  }
  if (g * m >= 0.0) {
    // With both ends on one side, the nearer one must be almost on the plane. For g = 1 and m =
    // 200 the share is 1/201, accepted for rel = 0.01 but not for 1e-12, where the first threshold
    // decides. A zero-length segment gives 1/2 or NaN and returns.
    const double mn = std::min(ag, am);
    if (!(mn < 1e-4 * std::sqrt(v) * v || mn / (ag + am) <= rel)) return;
  }
  const V3 d = q2 - q1, a1 = t1 - q1, a2 = t2 - q1, a3 = t3 - q1;
  // Each product belongs to one side of the triangle; the three sum to m - g and share its sign
  // when the line passes through the triangle.
  double vol[3] = {dot(cross(d, a3), a1), dot(cross(d, a2), a3), dot(cross(d, a1), a2)};
  // Makes that sum positive, taking the sign from the end farther from the plane because the
  // nearer height may be rounding noise.
  if ((ag > am && g >= 0.0) || (ag <= am && m < 0.0))
    for (double& w : vol) w = -w;
  const double spread = (std::fabs(vol[0]) + std::fabs(vol[1]) + std::fabs(vol[2])) / 3.0;
  // One percent of the mean size is forgiven: 5, 5 and -0.02 still cross. With g = -1 and m = 3,
  // tcross is 0.25.
  if (std::min({vol[0], vol[1], vol[2]}) + 0.01 * spread >= 0.0) icross = 1, tcross = ag / (ag + am);
}

}  // namespace

void csd_sidcros_(const double* pp1, const double* pp2, const double* pq1, const double* pq2, int& icross,
                  double& tcross) {
  const V3 p1(pp1), p2(pp2), q1(pq1), q2(pq2);
  const V3 da = p2 - p1, db = q2 - q1, f = q1 - p1;
  // tol is compared with squared distances: lengths 1 and 10 give 1e-4, a gap of 0.01. A
  // zero-length segment gives tol 0, which the strict comparisons cannot meet.
  const double kk = norm2(da), jj = norm2(db), tol = 1e-4 * std::min(kk, jj);
  icross = 0;
  tcross = 0.0;
  const V3 n = cross(da, db);
  const double nn = std::sqrt(norm2(n));
  if (nn < 1e-14) return parallel_segments(p1, p2, q1, q2, tol, icross, tcross);
  const V3 m = (1.0 / nn) * n;
  // The component of f along the unit common normal is the gap between the two infinite lines, so
  // no pair of points can be closer.
  if (dot(f, m) * dot(f, m) >= tol) return;
  // am is perpendicular to da and bm to db, so each dot product removes one unknown and yields the
  // other parameter directly.
  const V3 am = cross(da, m), bm = cross(db, m);
  const double den_b = dot(db, am), den_a = dot(da, bm);
  if (std::fabs(den_b) < 1e-14 || std::fabs(den_a) < 1e-14) return;
  const double sb = -dot(f, am) / den_b, ta = dot(f, bm) / den_a;
  const double tc = clamp01(ta), sc = clamp01(sb);
  // Clamping each parameter on its own need not give the closest points, so this result is kept
  // for the end, when the branches below find nothing.
  const int fb_cross = norm2((p1 + tc * da) - (q1 + sc * db)) < tol ? 1 : 0;
  const double fb_t = fb_cross == 1 ? sc : 0.0;
  const bool a_in = in_range(ta), b_in = in_range(sb);
  double d2 = 0.0;
  if (a_in && b_in) {
    icross = 1, tcross = sb;
    return;
  }
  if (a_in) {
    const double t = project(sb < -1e-6 ? q1 : q2, p1, da, kk, d2);
    if (d2 < tol) {
      icross = 1, tcross = t;
      return;
    }
  } else if (b_in) {
    const double s = project(ta < -1e-6 ? p1 : p2, q1, db, jj, d2);
    if (d2 < tol) {
      icross = 1, tcross = s;
      return;
    }
  } else if (norm2((ta < -1e-6 ? p1 : p2) - (sb < -1e-6 ? q1 : q2)) < tol) {
    icross = 1, tcross = 1.0;
    return;
  }
  icross = fb_cross, tcross = fb_t;
}

void csd_volcros_(const double* t1, const double* t2, const double* t3, const double* q1, const double* q2, int,
                  int& icross, double& tcross) {
  segment_triangle(t1, t2, t3, q1, q2, 0.01, icross, tcross);
}

void csd_volcrosstri_(const double* t1, const double* t2, const double* t3, const double* q1, const double* q2, int,
                      int& icross, double& tcross) {
  segment_triangle(t1, t2, t3, q1, q2, 1e-12, icross, tcross);
}

void csd_sidinfac_(const double* t1, const double* t2, const double* t3, const double* q1, const double* q2,
                   int& icross, double& tcross) {
  const V3 a(t1), b(t2), c(t3);
  const V3 n = cross(b - a, c - a);
  const bool in = inside_in_plane(a, b, c, n, V3(q1)) || inside_in_plane(a, b, c, n, V3(q2));
  icross = in ? 1 : 0;
  tcross = in ? 0.5 : 0.0;
}

void facecross_(int ndimn, int ld, int, int, int it1, int it2, const int* tris, const double* coord, int& icross) {
  static constexpr int kEdge[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  const Cols<const int> tr(tris, ld);
  const Cols<const double> x(coord, ndimn);
  icross = 0;
  // Both directions are needed, since a small triangle can pierce a large one whose own edges all
  // miss it. Each call overwrites icross, hence the return at the first hit. A shared vertex is
  // not excluded, so neighbouring triangles can count as crossing there.
  for (int pass = 0; pass < 2; ++pass) {
    const int tri = pass == 0 ? it1 : it2, other = pass == 0 ? it2 : it1;
    for (const auto& e : kEdge) {
      double t = 0.0;
      csd_volcros_(x.col(tr(1, tri)), x.col(tr(2, tri)), x.col(tr(3, tri)), x.col(tr(e[0], other)),
                   x.col(tr(e[1], other)), 0, icross, t);
      if (icross == 1) return;
    }
  }
}

void am_sidcros_(const double* pa1, const double* pa2, const double* pb1, const double* pb2, int& icross, double& s,
                 double& t, int& ierro) {
  const V3 a1(pa1), a2(pa2), b1(pb1), b2(pb2);
  const V3 da = a2 - a1, db = b2 - b1, f = b1 - a1;
  const double kk = norm2(da), jj = norm2(db);
  ierro = 0;
  icross = 0;
  if (kk <= 1e-15 || jj <= 1e-15) {
    ierro = 1;
    kprint(" degenerated edge on input ", std::min(kk, jj));
    return;
  }
  const double c = dot(da, db), d = kk * jj - c * c, e = dot(da, f), g = -dot(f, db);
  // d is the squared area spanned by the two edges and the bound is absolute: perpendicular edges
  // of length 0.001 give d = 1e-12 and are handled as degenerate.
  if (std::fabs(d) > 1e-10) {
    s = (jj * e + c * g) / d;
    t = (c * e + kk * g) / d;
    const bool in = s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0;
    icross = in && norm2((a1 + s * da) - (b1 + t * db)) <= 1e-10 ? 1 : 0;
    return;
  }
  ierro = 1;
  kprint(" todo : am_sidcros: degenrated case ! ", d);
  kprint(" dot123 ", dot(b1 - a1, da) / kk);
  kprint(" dot123 ", dot(b2 - a1, da) / kk);
  kprint(" dot123 ", dot(a1 - b1, db) / jj);
  kprint(" dot123 ", dot(a2 - b1, db) / jj);
}

void am_validedge_(int ndimn, int, const double* coord, int i, int j, double& len2, int& flag) {
  if (i == j) {
    len2 = 0.0, flag = 1;
    return;
  }
  const Cols<const double> x(coord, ndimn);
  flag = 0;
  len2 = norm2(V3(x.col(i)) - V3(x.col(j)));
}

void am_crossedge_(double tol, int ndimn, int ld, int, int, int mpoin, int& npoin, int ntri, double* coord,
                   const int* tris, int, const int* lfasu, int medge, int& nedge, int* ledge, int* lemark, int* pmark,
                   int& ierro) {
  const Cols<double> x(coord, ndimn);
  const Cols<const int> tr(tris, ld);
  const Cols<int> ed(ledge, 2);
  ierro = 0;
  getedge3_elf_(npoin, ntri, 0, medge, nedge, tr, Cols<const int>(tris, ld), ed, Vec1<int>(lemark), Vec1<int>(pmark),
                ierro);
  if (ierro != 0) return;
  const double tol2 = tol * tol;
  for (;;) {
    // Halves appended in this pass are met as edge B at once but become edge A only in the next
    // pass, since the outer loop stops at nstart.
    const int nstart = nedge;
    for (int ia = 1; ia <= nstart; ++ia) {
      if (ed(1, ia) < 1) continue;
      for (int ib = 1; ib <= nedge; ++ib) {
        if (ib == ia || ed(1, ib) < 1) continue;
        const int a1 = ed(1, ia), a2 = ed(2, ia), b1 = ed(1, ib), b2 = ed(2, ib);
        // Edges with a common vertex already meet there; the test also keeps the halves of one
        // split, which share the new point, from being paired.
        if (a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2) continue;
        int icross = 0, jerr = 0;
        double s = 0.0, t = 0.0;
        am_sidcros_(x.col(a1), x.col(a2), x.col(b1), x.col(b2), icross, s, t, jerr);
        if (jerr != 0) {
          kprint(" intersecting edge ", a1, a2, b1, b2);
          kprint(" iedge ", ia, ib);
          continue;
        }
        if (icross != 1) continue;
        const V3 p = (1.0 - t) * V3(x.col(b1)) + t * V3(x.col(b2));
        bool far = true;
        for (int v : {a1, a2, b1, b2}) far = far && norm2(p - V3(x.col(v))) > tol2;
        if (!far) continue;
        // Room for the point and the four halves is checked before anything is written.
        if (npoin + 1 > mpoin || nedge + 4 > medge) {
          kprint("  ## ERROR: AM_CROSSEDGE: INCREASE MPOIN OR MEDGE ", mpoin, medge);
          ierro = 1;
          return;
        }
        const int ip = ++npoin;
        x(1, ip) = p.x, x(2, ip) = p.y, x(3, ip) = p.z;
        // A split row keeps its place so that edge numbers stay valid; one crossing raises nedge
        // by 4 and the edges in use by 2.
        ed(1, ia) = 0;
        ed(1, ib) = 0;
        const int halves[4][2] = {{a1, ip}, {ip, a2}, {b1, ip}, {ip, b2}};
        for (const auto& h : halves) {
          ++nedge;
          ed(1, nedge) = h[0], ed(2, nedge) = h[1];
        }
        break;  // edge A is split: it is not tested further in this pass
      }
    }
    if (nedge == nstart) break;
    kprint(" nedge ", nedge, nstart);
    gmfwrtmshsurfref_("debug.meshb", 3, npoin, ntri, Cols<const double>(coord, ndimn), tr, Vec1<const int>(lfasu));
    ifilvc_(nedge, lemark, 0);
    gmfwrtedgint2_("debug-edge.meshb", 3, npoin, nedge, Cols<const double>(coord, ndimn), Cols<const int>(ledge, 2),
                   Vec1<const int>(lemark));
    bystep_();
  }
  kprint(" nedge ", nedge, nedge);
  kprint(" npoin ", npoin);
}
