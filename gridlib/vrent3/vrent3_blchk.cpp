// The checks of a new layer, in the order the growth step runs them: candidates on intersecting
// surfaces, edge growth of the BL faces, element quality and element volume. A rejected candidate
// keeps its previous position and its column stops.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/vrent3/vrent3_fan.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

namespace {

// Turns the limits, which arrive in degrees, into radians for std::cos.
constexpr double deg = 3.14159265358979323846 / 180;

using V = ug3::V3;
using ug3::node;
using ug3::norm2;

// The angle between u and v is larger than the angle whose cosine is c (no square roots).
bool wider(V u, V v, double c) {
  const double d = dot(u, v);
  // Multiplying each side by its own absolute value keeps the sign, so the comparison also holds
  // for cosines below zero. For perpendicular unit vectors and c = 0.5 it reads 0 < 0.25, so 90
  // degrees is wider than 60. A zero vector gives 0 < 0 and is never wider.
  return d * std::fabs(d) < c * std::fabs(c) * norm2(u) * norm2(v);
}

// A candidate of a level carries -(level + 1); this sets it back to -level, for example from -4 to
// -3 at level 3. The old coordinates are copied back as well, so that later tests reading xbl_new
// see the column where it stood.
void reject(int b, int level, int* iblstat, const double* xbl, double* xbl_new) {
  iblstat[b] = -level;
  for (int c = 0; c < 3; ++c) xbl_new[3 * b + c] = xbl[3 * b + c];
}

// The position of a column at a sub-level of the level being grown: on the segment from xbl (at
// sub-level lo) to xbl_new (at sub-level hi) at the law's height.
struct Column {
  const int* iblsl;
  int level;
  double cblmnr, cblsmax;
  const double *delbl, *dfbl, *dstep, *ds0bl, *dbl, *xbl, *xbl_new;
  V operator()(int x, int s) const {
    // Both ends are returned directly, without evaluating the law, so neighbouring levels meet at
    // exactly the same stored points.
    if (s <= iblsl[level]) return node(xbl, x);
    if (s >= iblsl[level + 1]) return node(xbl_new, x);
    double sp = 0, d = 0;
    bl1_ds(s, 0, &sp, &d, nullptr, delbl[x], ds0bl[x], cblmnr * dfbl[x], cblsmax * delbl[x]);
    // The fraction of the step reached at s: with dbl = 0.2, dstep = 0.4 and a height of 0.3, t is
    // 0.25. A zero step would divide by zero, so it yields the lower point.
    const double t = dstep[x] != 0 ? (d - dbl[x]) / dstep[x] : 0.0;
    return node(xbl, x) + t * (node(xbl_new, x) - node(xbl, x));
  }
};

// Calls visit(face) for the boundary faces around node m from face f0 (through ibfibf), both ways
// when the fan is open, at most max_steps faces.
template <class F>
void boundary_fan(int m, int f0, int nbface, int max_steps, const int* ibfibf, const int* inibf, F visit) {
  auto pos = [&](int f) {
    for (int k = 0; k < 3; ++k)
      if (inibf[3 * f + k] == m) return k;
    return -1;
  };
  // A start face that is out of range or does not contain m visits nothing, which callers see as
  // an empty fan.
  if (f0 <= 0 || f0 > nbface || pos(f0) < 0) return;
  int steps = 0;
  visit(f0);
  // Entry j of ibfibf is the neighbour across the edge opposite corner j. With m at corner k,
  // entries k + 1 and k + 2 therefore cross the two edges that contain m, one for each direction
  // of the walk.
  for (int dir = 1; dir <= 2; ++dir) {
    int f = f0;
    while (steps < max_steps) {
      const int k = pos(f);
      if (k < 0) return;
      const int g = ibfibf[3 * f + (k + dir) % 3];
      if (g <= 0 || g > nbface || g == f0) break;
      visit(g);
      ++steps;
      f = g;
    }
    if (steps >= max_steps) return;
    // When the next face would be f0 the ring is complete, and walking the other way would visit
    // the same faces twice. At an open edge the neighbour is out of range instead, and the second
    // direction starts again from f0.
    const int k = pos(f);
    if (k >= 0 && ibfibf[3 * f + (k + dir) % 3] == f0) return;  // closed
  }
}

}  // namespace

// Looks at candidates whose origin node m has a positive idefbn, in two passes. Where mprojbn is
// zero, the new position is located on the starting surface mesh xbn0 and must lie on a permitted
// surface, away from its border. Where mprojbn is positive, only the neighbours on the same
// surface decide.
void vrent3_blchkis(double cdfnbl, int level, int mmsg, int nbface0, int* count, int niblis, int nblnb,
                    const int* ibfibf, const int* ibfiblf, int* ibfiblnb, const int* iblfiblnb, int* iblstat,
                    const int* iblisibf, const int* idefbn, const int* iblnbinb, const int* inbiblnb,
                    const int* inibf0, const int* mprojbn, int* ibfwk, const double* bvbl, const double* df0bl,
                    const double* dfb, const double* dsbl, const double* cdsbl, const double* xbn0, const double* xbl,
                    double* xbl_new) {
  if (niblis <= 0) return;
  // At level 2 a candidate carries -3 and one turned back in this layer -2; a value above -2
  // belongs to a column that did not take part in this layer.
  const int k = level, c = -(k + 1);
  int mglobal = 0;
  double smin = 0, smin2 = 0;
  dgeom_get_search_tol(&mglobal, &smin, &smin2);
  for (int f = 0; f <= nbface0; ++f) ibfwk[f] = 0;
  int mark = 0;
  int checked = 0, too_close = 0, not_on = 0, not_found = 0, curve = 0;
  // Goes from the BL node through one of its BL faces to the matching boundary face, or gives 0
  // when there is none.
  auto start_face = [&](int n) { return iblfiblnb[n] > 0 ? ibfiblf[iblfiblnb[n]] : 0; };
  for (int n = 1; n <= nblnb; ++n) {
    if (iblstat[n] != c) continue;
    const int m = inbiblnb[n], u = idefbn[m];
    if (u <= 0 || mprojbn[m] != 0) continue;
    ++checked;
    const V p = node(xbl_new, n), q = node(xbl, n);
    const double r = std::min(cdsbl[n] * dsbl[n], df0bl[n]);
    auto around_m = [&](int s) {
      bool found = false;
      boundary_fan(m, start_face(n), nbface0, nblnb, ibfibf, inibf0, [&](int f) { found |= iblisibf[f] == s; });
      return found;
    };
    // The search starts at the face remembered from an earlier layer, which is likely to be close,
    // and falls back to a face at the origin node.
    int face = ibfiblnb[n] > 0 ? ibfiblnb[n] : start_face(n);
    double s[3] = {0, 0, 0};
    ++mark;
    const int res = face > 0 ? ug3_srchbf(&face, 0, &mark, 1, nbface0, ibfibf, smin, smin, p.x, p.y, p.z, nullptr,
                                          inibf0, ibfwk, &s[0], &s[1], &s[2], xbn0)
                             : 1;
    bool bad = res == 1;
    if (!bad)
      for (int j = 0; j < 3; ++j) {
        // A negative s[j] puts the point beyond the edge opposite corner j. That is accepted only
        // if the face across that edge lies on the node's own surface u; at a free edge or another
        // surface the point has left u.
        const int g = ibfibf[3 * face + j];
        if (s[j] < 0 && (g <= 0 || iblisibf[g] != u)) bad = true;
      }
    if (bad) {
      ++not_found;
      reject(n, k, iblstat, xbl, xbl_new);
      continue;
    }
    // Landing on another surface v is allowed only if v also touches the origin node m.
    const int v = iblisibf[face];
    if (v <= 0 || (v != u && !around_m(v))) {
      ++not_on;
      reject(n, k, iblstat, xbl, xbl_new);
      continue;
    }
    // Kept as the start for the next layer's search, even if the distance test below still rejects
    // the node.
    ibfiblnb[n] = face;
    bool holds_m = false;
    for (int j = 0; j < 3; ++j) holds_m |= inibf0[3 * face + j] == m;
    // Near its origin the column is bound to be close to corners of the face it started from, so
    // the distance test is left out there.
    if (holds_m) continue;
    const double big_r = std::max(r, dfb[m]);
    const V dir = node(bvbl, n);
    bool close = false;
    for (int j = 0; j < 3 && !close; ++j) {
      const int z = inibf0[3 * face + j];
      bool border = false;
      // A corner counts as border when some face around it has no surface, or one that is neither
      // u nor v and does not touch m.
      boundary_fan(z, face, nbface0, nbface0, ibfibf, inibf0, [&](int f) {
        const int t = iblisibf[f];
        if (!border && (t <= 0 || (t != u && t != v && !around_m(t)))) border = true;
      });
      if (!border) continue;
      const V zc = node(xbn0, z);
      // Only corners ahead of the old position along the growth direction matter. With cdfnbl =
      // 0.5 and big_r = 2 the node is rejected when such a corner is nearer than 1; the comparison
      // uses squares.
      if (dot(zc - q, dir) > 0 && norm2(zc - p) < cdfnbl * big_r * cdfnbl * big_r) close = true;
    }
    if (close) {
      ++too_close;
      reject(n, k, iblstat, xbl, xbl_new);
    }
  }
  // Curve terminations: a node on a junction or a free edge stops with a neighbour on its surface
  // that does not advance.
  for (int n = 1; n <= nblnb; ++n) {
    if (iblstat[n] != c) continue;
    const int m = inbiblnb[n], u = idefbn[m];
    if (u <= 0 || mprojbn[m] <= 0) continue;
    bool stop = false;
    boundary_fan(m, start_face(n) > 0 ? start_face(n) : ibfiblnb[n], nbface0, nbface0, ibfibf, inibf0, [&](int f) {
      for (int j = 0; j < 3 && !stop; ++j) {
        const int wn = inibf0[3 * f + j];
        if (wn == m || idefbn[wn] != u) continue;
        const int bw = iblnbinb[wn];
        // A neighbour rejected in this same layer holds -k and does not trigger the stop, so the
        // outcome does not depend on the order in which nodes are visited.
        if (bw > 0 && iblstat[bw] > -k) stop = true;
      }
    });
    if (stop) {
      ++curve;
      reject(n, k, iblstat, xbl, xbl_new);
    }
  }
  const int rejected = too_close + not_on + not_found + curve;
  *count -= rejected;
  if (mmsg == 2) {
    if (checked > 0) ugl::message("Checking BLIS Nodes: Checked Nodes     =%10i", checked);
    if (too_close > 0) ugl::message("Checking BLIS Nodes: Too Close To Edge =%10i", too_close);
    if (not_on > 0) ugl::message("Checking BLIS Nodes: Not Found On BLIS =%10i", not_on);
    if (not_found > 0) ugl::message("Checking BLIS Nodes: Not Found         =%10i", not_found);
    if (curve > 0) ugl::message("Checking BLIS Nodes: Curve Terminations=%10i", curve);
    if (rejected > 0) ugl::message("Checking BLIS Nodes: Rejected Nodes    =%10i", rejected);
  }
}

// Compares squared edge lengths with two sets of three kept per face in bfdbl: first those of the
// base, then those of the last layer in which all three corners were candidates. The call at level
// 1 only fills both sets, so it has to precede the calls for higher levels.
void vrent3_blchkbf(double cblnrchkbf, double cdffblm1, double cdffblm2, int level, int mmsg, int* count, int nblf,
                    int* iblstat, const int* iniblf, const double* df0bl, const double* dsbl, double* bfdbl,
                    const double* xbl, double* xbl_new) {
  const int k = level, c = -(k + 1);
  static constexpr int ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  auto lengths = [&](const int* n, const double* x, double* l) {
    for (int e = 0; e < 3; ++e) l[e] = norm2(node(x, n[ends[e][1]]) - node(x, n[ends[e][0]]));
  };
  if (k == 1) {
    for (int f = 1; f <= nblf; ++f) {
      lengths(iniblf + 3 * f, xbl, bfdbl + 6 * f);
      for (int e = 0; e < 3; ++e) bfdbl[6 * f + 3 + e] = bfdbl[6 * f + e];
    }
    return;
  }
  int side = 0, top = 0;
  for (int f = 1; f <= nblf; ++f) {
    const int* n = iniblf + 3 * f;
    const int smin = std::min({iblstat[n[0]], iblstat[n[1]], iblstat[n[2]]});
    const int smax = std::max({iblstat[n[0]], iblstat[n[1]], iblstat[n[2]]});
    // A face takes part when all corners are candidates, or when some are and the highest status
    // belongs to a column stopped before this layer. At level 3, (-4, -4, -4) is a top face and
    // (-4, -4, -1) a side face, while (-4, -4, -3) is skipped.
    if (smin != c || !(smax == c || smax > -k)) continue;
    double l[3];
    lengths(n, xbl_new, l);
    double* d = bfdbl + 6 * f;
    bool fail = false;
    int* counter = &top;
    if (smax == c) {
      for (int e = 0; e < 3; ++e) d[3 + e] = l[e];
      if (cdffblm2 > 1) {
        double r = cblnrchkbf;
        for (int j = 0; j < 3; ++j) r = std::min(r, df0bl[n[j]] > 0 ? dsbl[n[j]] / df0bl[n[j]] : cblnrchkbf);
        // The permitted growth rises from cdffblm2 towards twice that as the smallest step ratio r
        // falls to zero. With cdffblm2 = 1.5, cblnrchkbf = 1 and r = 0.5, g is 2.25. The stored
        // lengths are squared, hence g * g.
        const double g = cblnrchkbf > 0 ? cdffblm2 * (2 - r / cblnrchkbf) : cdffblm2;
        for (int e = 0; e < 3 && !fail; ++e) fail = l[e] > g * g * d[e];
      }
    } else if (k >= 3) {
      counter = &side;
      for (int e = 0; e < 3 && !fail; ++e) {
        const int s1 = iblstat[n[ends[e][0]]], s2 = iblstat[n[ends[e][1]]];
        // Only edges between an advancing and a stopped corner are measured, against the second
        // stored set.
        if ((s1 == c && s2 > -k) || (s2 == c && s1 > -k)) fail = l[e] > cdffblm1 * cdffblm1 * d[3 + e];
      }
    }
    if (!fail) continue;
    // All candidate corners of the face go back together, and faces handled later already see
    // their new status.
    for (int j = 0; j < 3; ++j)
      if (iblstat[n[j]] == c) {
        reject(n[j], k, iblstat, xbl, xbl_new);
        ++*counter;
        --*count;
      }
  }
  if (mmsg == 2) {
    if (side > 0) ugl::message("Checking BL Face   : Large Side Edge   =%10i", side);
    if (top > 0) ugl::message("Checking BL Face   : Large Top Edge    =%10i", top);
    if (side > 0 || top > 0) ugl::message("Checking BL Face   : Accepted Nodes    =%10i", *count);
  }
}

// Tests every candidate against each BL face around it, using the topmost slice of the new layer
// between Q and P. A rejection takes effect at once, so nodes handled later see that neighbour at
// its old position. Passes over the neighbour counts follow, and *count is computed afresh at the
// end.
void vrent3_blchkq(double angblqfmax, double angblqfmax2, double angblqmax, double angblqmaxd, double angblqmaxd2,
                   double angblsd, double angrbfsd, double cblcncv, int level, int mblelc, int mblqfchk, int mmsg,
                   int* count, int nbldd, int nblf, int nblnb, int nblpnmin, const int* iblsl, const int* iblfiblf,
                   const int* iblfiblnb, int* iblstat, const int* iniblf, const int* iblord, const int* inbiblnb,
                   const int* iblmap2, const int* iblsd, double cblcncvmnr, double cblmnr, double cblsmax,
                   const double* delbl, const double* dfbl, const double* dstep, const double* ds0bl,
                   const double* dbl, const double* xbn0, const double* xbl, double* xbl_new) {
  const int k = level, c = -(k + 1), sl = iblsl[k + 1] - 1;
  const bool tet_mode = mblelc == 0 && mblqfchk != 0;
  const Column col{iblsl, k, cblmnr, cblsmax, delbl, dfbl, dstep, ds0bl, dbl, xbl, xbl_new};
  const double cq = std::cos(angblqfmax * deg), cq2 = std::cos(angblqfmax2 * deg);
  // Divisor for spreading the angle limits over nbldd steps; it is held at 1 for small nbldd to
  // avoid dividing by zero.
  const double ddiv = nbldd > 1 ? nbldd - 1 : 1;
  enum { aspect, angle, inverted, face_angle, included, corner, adjacent, ntests };
  int counts[ntests] = {};
  int candidates = 0, dmax = std::max(nbldd, 0);
  for (int n = 1; n <= nblnb; ++n) {
    candidates += iblstat[n] == c;
    // Raises the start of the loop below to the largest iblsd magnitude, as nodes beyond nbldd
    // would otherwise never be tested.
    dmax = std::max(dmax, std::abs(iblsd[n]));
  }
  // The corner angles of a triangle: true when one is above the angle of cosine cmax.
  auto wide_corner = [](V a, V b, V cc, double cmax) {
    return wider(b - a, cc - a, cmax) || wider(cc - b, a - b, cmax) || wider(a - cc, b - cc, cmax);
  };
  for (int d = dmax; d >= 0; --d)
    for (int pos = 1; pos <= nblnb; ++pos) {
      const int n = iblord[pos];
      if (n <= 0 || iblstat[n] != c || std::abs(iblsd[n]) != d) continue;
      const int pn = iblmap2[n];
      const V P = node(xbl_new, n);
      const V Q = iblsl[k + 1] - iblsl[k] == 1 ? node(xbl, n) : col(n, sl);
      const V D = P - Q;
      int failed = -1;
      vrent3l::walk_around(n, iblfiblnb[n], nblf, iblfiblf, iniblf, [&](int f, int a, int b) {
        // Once a test has failed the remaining faces are passed over, so a node is counted under
        // its first reason only.
        if (failed >= 0) return;
        const bool ca = iblstat[a] == c, cb = iblstat[b] == c;
        auto lower = [&](int x, bool cand) {
          if (!cand) return node(xbl, x);
          // Tetrahedra are built column by column in iblmap2 order: a neighbour that comes earlier
          // is already at its new position, a later one still at the slice's lower sub-level.
          if (tet_mode && iblmap2[x] < pn) return node(xbl_new, x);
          return col(x, sl);
        };
        const V La = lower(a, ca), Lb = lower(b, cb);
        const V Ua = ca ? node(xbl_new, a) : node(xbl, a), Ub = cb ? node(xbl_new, b) : node(xbl, b);
        // limits of the face
        const int lmax = std::max({std::abs(iblsd[n]), std::abs(iblsd[a]), std::abs(iblsd[b])});
        const int smax = std::max({iblsd[n], iblsd[a], iblsd[b]});
        // The limit moves linearly from angblqmax to the second limit as lmax goes from 1 to
        // nbldd. With 140, 160 and nbldd = 3, lmax = 2 gives 150 and lmax = 3 gives 160. A
        // positive iblsd on any corner selects angblqmaxd2.
        const double amax = lmax < 2 ? angblqmax
                                     : angblqmax + (lmax - 1) * ((smax > 0 ? angblqmaxd2 : angblqmaxd) - angblqmax) / ddiv;
        const double ca_max = std::cos(amax * deg);
        // Max Aspect Ratio
        {
          const V ea = node(xbl, a) - node(xbl, n), eb = node(xbl, b) - node(xbl, n);
          const V sa = node(xbn0, inbiblnb[a]) - node(xbn0, inbiblnb[n]), sb = node(xbn0, inbiblnb[b]) - node(xbn0, inbiblnb[n]);
          const bool sha = norm2(ea) < cblcncv * cblcncv * norm2(sa), shb = norm2(eb) < cblcncv * cblcncv * norm2(sb);
          const double r2 = cblcncvmnr * cblcncvmnr;
          // The height limit applies only where a base edge has shrunk below cblcncv times its
          // starting length. If both edges have, the longer one sets the limit.
          if ((sha && shb && norm2(D) > r2 * std::max(norm2(ea), norm2(eb))) || (sha && !shb && norm2(D) > r2 * norm2(ea)) ||
              (shb && !sha && norm2(D) > r2 * norm2(eb))) {
            failed = aspect;
            return;
          }
        }
        const bool tet = tet_mode || (!ca && !cb);
        if (tet) {
          // dihedral angles at the five edges of (Q, La, Lb, P) other than QP
          const V pts[4] = {Q, La, Lb, P};
          // Each row names the two ends of an edge, then the two remaining points, which span the
          // faces meeting there.
          static constexpr int edges[5][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
          for (const auto& e : edges) {
            const V axis = pts[e[1]] - pts[e[0]];
            // Both normals are formed from the same axis, so the angle between them is the
            // dihedral angle itself.
            if (wider(cross(axis, pts[e[2]] - pts[e[0]]), cross(axis, pts[e[3]] - pts[e[0]]), ca_max)) {
              failed = angle;
              return;
            }
          }
        } else {
          // outward normals: the two triangles, then the three quadrilaterals by their diagonals
          const V lo = -1.0 * cross(La - Q, Lb - Q), up = cross(Ua - P, Ub - P);
          const V quads[3] = {cross(Ua - Q, P - La), cross(Ub - La, Ua - Lb), cross(P - Lb, Ub - Q)};
          // Outward normals turn by 180 degrees minus the dihedral angle. For a limit of 150 the
          // normals must therefore be at least 30 degrees apart.
          const double cflat = -ca_max;  // dihedral above the limit: normals closer than 180 - limit
          for (const V& qn : quads)
            for (const V& tn : {lo, up}) {
              const double dd = dot(tn, qn);
              if (dd * std::fabs(dd) > cflat * std::fabs(cflat) * norm2(tn) * norm2(qn)) {
                failed = angle;
                return;
              }
            }
          // For each quadrilateral beside the column, the normal from its diagonals must not
          // oppose the normal of the half that contains the edge from Q to P. A negative product
          // means the side has folded over.
          if (dot(cross(Ua - Q, P - La), cross(Ua - Q, D)) < 0 || dot(cross(P - Lb, Ub - Q), cross(D, Ub - Q)) < 0) {
            failed = inverted;
            return;
          }
          if (wider(Q - P, Ua - P, ca_max) || wider(Q - P, Ub - P, ca_max)) {
            failed = face_angle;
            return;
          }
        }
        // Included Angle with the BL face across (a, b)
        {
          const int* t = iniblf + 3 * f;
          const int kn = t[0] == n ? 0 : t[1] == n ? 1 : 2;
          const int g = iblfiblf[3 * f + kn];
          if (g > 0) {
            int e = 0;
            for (int j = 0; j < 3; ++j)
              if (iniblf[3 * g + j] != a && iniblf[3 * g + j] != b) e = iniblf[3 * g + j];
            if (e > 0) {
              // As above, the far node is taken at its new position only if it is a candidate
              // placed earlier in iblmap2.
              const V E = iblstat[e] == c && iblmap2[e] < pn ? node(xbl_new, e) : node(xbl, e);
              const V n1 = cross(Ua - P, Ub - P), n2 = cross(E - Ua, Ub - Ua);
              if (dot(cross(n1, n2), Ub - Ua) < 0) {
                const int mn = std::min(iblsd[a], iblsd[b]);
                // For negative iblsd the limit moves from angblsd towards angrbfsd. With 30, 60,
                // nbldd = 4 and mn = -2 it is 30 + 1 * 30 / 3 = 40 degrees.
                const double sang = mn < 0 ? angblsd + (-mn - 1) * (angrbfsd - angblsd) / ddiv : angblsd;
                // 180 - angle(n1, n2) < sang: angle wider than 180 - sang
                if (wider(n1, n2, -std::cos(sang * deg))) {
                  failed = included;
                  return;
                }
              }
            }
          }
        }
        // Face Angle
        if (mblqfchk != 0 && wide_corner(P, Ua, Ub, cq)) {
          const bool within2 = !wide_corner(P, Ua, Ub, cq2);
          const V A0 = node(xbl, n), A1 = node(xbl, a), A2 = node(xbl, b);
          const bool base_wide = wide_corner(A0, A1, A2, cq);
          // A corner above angblqfmax is tolerated only if it stays within angblqfmax2 and the
          // triangle below already exceeded the first limit.
          if (!(within2 && base_wide)) failed = corner;
        }
      });
      if (failed >= 0) {
        ++counts[failed];
        reject(n, k, iblstat, xbl, xbl_new);
      }
    }
  // neighbour count passes
  for (int passes = 0; passes <= nblf; ++passes) {
    int rejected = 0;
    for (int n = 1; n <= nblnb; ++n) {
      if (iblstat[n] != c) continue;
      int total = 0, cand = 0;
      vrent3l::fan_nodes(n, iblfiblnb[n], nblf, iblfiblf, iniblf, [&](int x) {
        ++total;
        cand += iblstat[x] == c;
      });
      // A node with no advancing neighbour is rejected outright. With nblpnmin = 2, one advancing
      // neighbour out of 5 is too few, while one out of 3 is accepted because the fan is small.
      if (cand == 0 || (cand < nblpnmin && cand < total && total > nblpnmin + 1)) {
        reject(n, k, iblstat, xbl, xbl_new);
        ++rejected;
      }
    }
    counts[adjacent] += rejected;
    if (rejected == 0) break;
  }
  *count = 0;
  for (int n = 1; n <= nblnb; ++n) *count += iblstat[n] == c;
  if (mmsg == 2) {
    ugl::message("Checking BL Quality: Candidate Nodes   =%10i", candidates);
    static constexpr const char* lines[ntests] = {
        "Checking BL Quality: Max Aspect Ratio  =%10i", "Checking BL Quality: Max Angle         =%10i",
        "Checking BL Quality: Inverted Corner   =%10i", "Checking BL Quality: Max Face Angle    =%10i",
        "Checking BL Quality: Included Angle    =%10i", "Checking BL Quality: Face Angle        =%10i",
        "Checking BL Quality: Number Adjacent   =%10i"};
    for (int t = 0; t < ntests; ++t)
      if (counts[t] > 0) ugl::message(lines[t], counts[t]);
    if (candidates - *count > 0) ugl::message("Checking BL Quality: Rejected Nodes    =%10i", candidates - *count);
    ugl::message("Checking BL Quality: Accepted Nodes    =%10i", *count);
  }
}

// Walks the candidates in iblord order and tests the tetrahedra around each column, slice by
// slice. *count must hold the current number of candidates on entry, since rejections are
// subtracted from it.
void vrent3_blchkv(double cblmnr, double cblsmax, double tolerance, int level, int mblchkv, int mmsg, int* count,
                   int nblf, int nblnb, const int* iblsl, const int* iblfiblf, const int* iblfiblnb, int* iblstat,
                   const int* iblord, const int* iniblf, const int* iblmap2, const double* delbl, const double* dfbl,
                   const double* dstep, const double* ds0bl, const double* dbl, const double* xbl, double* xbl_new) {
  const int k = level, c = -(k + 1);
  const Column col{iblsl, k, cblmnr, cblsmax, delbl, dfbl, dstep, ds0bl, dbl, xbl, xbl_new};
  int rejected = 0;
  for (int pos = 1; pos <= nblnb; ++pos) {
    const int n = iblord[pos];
    if (n <= 0 || iblstat[n] != c) continue;
    const int pn = iblmap2[n];
    bool fail = false;
    // Every sub-level of the layer is a slice of its own: with iblsl[k] = 4 and iblsl[k + 1] = 7
    // the slices are 4-5, 5-6 and 6-7.
    for (int s = iblsl[k]; s < iblsl[k + 1] && !fail; ++s) {
      const V ls = col(n, s), us = col(n, s + 1), h = us - ls;
      vrent3l::walk_around(n, iblfiblnb[n], nblf, iblfiblf, iniblf, [&](int, int a, int b) {
        if (fail) return;
        V pa[2], pb[2];
        int na = 1, nb = 1;
        auto points = [&](int x, V* p, int& np) {
          if (iblstat[x] != c) {
            p[0] = node(xbl, x);
          } else if (mblchkv == 1) {
            // With mblchkv at 1 both ends of the neighbour's slice are tried, giving up to four
            // tetrahedra per face. Otherwise the iblmap2 order picks one end, and a stopped
            // neighbour offers only its fixed point.
            p[0] = col(x, s);
            p[1] = col(x, s + 1);
            np = 2;
          } else {
            p[0] = iblmap2[x] < pn ? col(x, s + 1) : col(x, s);
          }
        };
        points(a, pa, na);
        points(b, pb, nb);
        V lo = ls, hi = ls;
        auto grow = [&](V p) {
          lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
          hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        };
        grow(us);
        for (int i = 0; i < na; ++i) grow(pa[i]);
        for (int i = 0; i < nb; ++i) grow(pb[i]);
        const double e = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        double vmin = 0;
        bool first = true;
        for (int i = 0; i < na; ++i)
          for (int j = 0; j < nb; ++j) {
            // The triple product is six times the signed volume and turns negative when the
            // element is inverted.
            const double v = dot(cross(pa[i] - ls, pb[j] - ls), h);
            vmin = first ? v : std::min(vmin, v);
            first = false;
          }
        // The cube of the longest bounding-box side makes the tolerance independent of model size.
        // For unit edges along the three axes v and e are both 1, so 1 is compared with tolerance.
        if (vmin < tolerance * e * e * e) fail = true;
      });
    }
    if (fail) {
      reject(n, k, iblstat, xbl, xbl_new);
      ++rejected;
    }
  }
  *count -= rejected;
  if (mmsg == 2 && rejected > 0) {
    ugl::message("Checking BL Volumes: Rejected Nodes    =%10i", rejected);
    ugl::message("Checking BL Volumes: Accepted Nodes    =%10i", *count);
  }
}
