/*
 * Follows a straight segment through the tetrahedra face by face, and uses that walk to send rays
 * from an iso-surface of a distance field back to the wall, where their directions are summed into
 * the layer normals. distnorm_ first recovers the gradient and the edge list, then calls
 * am_pipevolsh_ for each edge that crosses the iso-surface, and normalises the sums at the end.
 * The stamps of the pipe and those of the ball searches come from two counters and must stay on
 * separate arrays, because a restart searches a ball while the pipe's stamps are still in use.
 */
#include "kernel/layers/am_distnorm.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kernel/locate/am_locsurf.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/am_gradrec.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Squared line-to-edge distance under which the line meets the edge (the single-precision 1e-12).
constexpr double kEdgeHit = 9.999999960041972e-13;

// The line against one tetrahedron: per edge and per face, as intertet_ gives them.
struct Cut {
  // tedge and tface are measured along the unit direction from p, so they are distances. areas
  // holds three weights per face, those of face k starting at 3 (k - 1), in the vertex order of
  // kTetFace.
  double tedge[6], sedge[6], d2edge[6], tface[4], areas[12];
  int inedge[6], erredge[6], inface[4], state[4];
};

}  // namespace

void am_pipevolsh_(PipeMesh& m, PipeWork& w, int a, int b, int tet, const double* p, const double* t, int& near,
                   double* bary, int mpipe, int& npipe, Vec1<int> pipe, Vec1<double> dpipe, StampCounter& pcounter,
                   Vec1<int> pstamp, int& ifabo, int& status) {
  status = kPipeInside;
  ifabo = 0;
  npipe = 0;
  // A stamp equal to s means that the tetrahedron is already in this pipe; a fresh value per walk
  // saves clearing pstamp between walks.
  const int s = pcounter.fresh();
  double dir[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
  const double len2 = dot3(dir, dir);
  // Written as a negation so that a NaN length also stops here. The pipe stays empty and the
  // status stays kPipeInside.
  if (!(len2 > 0.0)) {
    kprint("  ## WARNING: AM_PIPEVOLSH: POINT AND TARGET ");
    kprint("  ARE IDENTICAL ");
    near = tet;
    return;
  }
  const double len = std::sqrt(len2);
  // With a unit direction the crossing parameters are true distances, which can be compared with
  // len.
  for (double& c : dir) c /= len;
  // The target needs the slot npoin + 1: with npoin = mpoin = 100, slot 101 would lie outside
  // coord.
  if (m.npoin >= m.mpoin) {
    kprint("  ## ERROR: AM_PIPEVOLSH: INCREASE mpoin ", m.mpoin);
    vardoa_internalexit_();
  }
  // the target as the (uncounted) next vertex, for the dump of the pipe
  for (int i = 1; i <= 3; ++i) m.coord(i, m.npoin + 1) = t[i - 1];
  near = a;

  // The ball of vertex v from its germ into w.ball / w.pos; a failure ends the run.
  auto ball_of = [&](int v, int germ, int other) {
    // ierr starts at 1, so a germ out of range counts as a failed ball without ball3_ being
    // called.
    int n = 0, ierr = 1;
    if (germ >= 1 && germ <= m.nelem)
      ball3_(m.intmat, m.esuel, m.tstamp, *m.counter, v, germ, kPipeMball, n, Vec1<int>(w.ball.data()),
             Vec1<int>(w.pos.data()), ierr);
    if (ierr != 0) {
      kprint("  ## ERROR : AM_PIPEVOL: BALL3 FAILED ");
      kprint("  FOR POINTS ", v, other);
      if (germ >= 1 && germ <= m.nelem)
        kprint("  IELEM ", germ, " = ", m.intmat(1, germ), m.intmat(2, germ), m.intmat(3, germ), m.intmat(4, germ));
      else
        kprint("  IELEM ", germ);
      status = 100;
      vardoa_internalexit_();
    }
    return n;
  };
  auto holds_target = [&](int e) {
    int nneg = 0, neg[4];
    isintet2loc_(Cols<const double>(m.coord), t, m.intmat, e, bary, nneg, neg);
    return nneg == 0;
  };
  Cut c{};
  auto cut = [&](int e) {
    intertet_(m.coord.ld(), m.npoin, m.nelem, m.coord.data(), m.intmat.col(e), p, dir, c.tedge, c.inedge, c.sedge,
              c.d2edge, c.erredge, c.tface, c.inface, c.areas, c.state);
  };
  auto append = [&](int e, double d) {
    if (npipe >= mpipe) {
      kprint("  ## ERROR: AM_PIPEVOL : INCREASE MPIPE ", mpipe);
      kprint("  RE-COMPILATION NEEDED ");
      gmfwrtmshball3_("pipe.meshb", 3, m.npoin, a, Cols<const double>(m.coord), m.intmat, npipe,
                      Vec1<const int>(pipe.data()));
      vardoa_internalexit_();
    }
    ++npipe;
    pipe[npipe] = e;
    dpipe[npipe] = d;
    pstamp[e] = s;
  };
  // Tetrahedron e left by its face k: appended with the crossing's distance, the face's vertex of
  // the largest barycentric weight becoming the nearest. False when the walk ends here.
  int cur = 0;
  auto leave = [&](int e, int k) {
    // Appended before any test, so the tetrahedron is in the pipe even when the walk ends on this
    // face.
    append(e, c.tface[k - 1]);
    const double* g = c.areas + 3 * (k - 1);
    // Position of the largest weight, the lower one on a tie: weights 0.2, 0.3, 0.5 give 3, and
    // 0.4, 0.4, 0.2 give 1.
    const int j = g[2] > g[0] && g[2] > g[1] ? 3 : g[1] > g[0] ? 2 : 1;
    near = m.intmat(kTetFace[k - 1][j - 1], e);
    const double d = dpipe[npipe];
    // Tested before the boundary, so a wall face farther away than the target gives kPipeBeyond
    // and leaves ifabo at 0.
    if (d > len) {
      kprint("  ## WARNING: AM_PIPEVOL: LENGTH > ", len);
      kprint("  POINT ", a, " LEN ", d, " NPIPE  ", npipe);
      status = kPipeBeyond;
      return false;
    }
    const int nb = m.esuel(k, e);
    if (nb <= 0) {  // the boundary (an open face: no triangle known)
      status = kPipeBoundary;
      ifabo = -nb;
      return false;
    }
    cur = nb;
    return true;
  };

  // The first tetrahedron: one around a whose face opposite a the line crosses ahead of p.
  const int nball = ball_of(a, tet, b);
  int first = 0, face = 0;
  for (int i = 0; i < nball && first == 0; ++i) {
    // w.ball is read from index 0 here, while ball3_ fills the same storage through a 1-based
    // view.
    const int e = w.ball[std::size_t(i)];
    if (holds_target(e)) {
      append(e, len);
      return;
    }
    cut(e);
    // pos gives the local number of a in e, which is also the number of the face opposite a.
    const int k = w.pos[std::size_t(i)];
    // The loop stops at the first match, so c still holds the cut of that tetrahedron when leave
    // reads it below.
    if (c.state[k - 1] == 0 && c.inface[k - 1] == 1 && c.tface[k - 1] > 0.0 && pstamp[e] != s) first = e, face = k;
  }
  if (first == 0) {
    status = kPipeNoStart;
    return;
  }
  if (!leave(first, face)) return;

  // Tetrahedron after tetrahedron; a dead end restarts from the ball of the nearest vertex, and a
  // restart that follows one without any progress gives up (the same ball would come again).
  const int* list = &cur;
  int nlist = 1;
  bool gained = true;
  for (;;) {
    bool moved = false;
    int last = 0;
    for (int i = 0; i < nlist && !moved; ++i) {
      const int e = list[i];
      last = e;
      if (holds_target(e)) {
        append(e, len);
        status = kPipeInside;
        return;
      }
      cut(e);
      for (int k = 0; k < 6; ++k) {
        // A line that runs through a boundary edge ends the walk on that edge, before the faces
        // are tried. When the edge is interior or its test fails, the faces decide.
        if (c.inedge[k] != 1 || !(c.d2edge[k] < kEdgeHit)) continue;
        int bdry = 0, f = 0, ierr = 0;
        isbdryed_(m.intmat, m.esuel, m.tstamp, *m.counter, m.intmat(kTetEdge[k][0], e), m.intmat(kTetEdge[k][1], e), e,
                  bdry, f, ierr);
        if (ierr == 0 && bdry == 1) {
          append(e, c.tedge[k]);
          status = kPipeBoundary;
          ifabo = f;
          return;
        }
      }
      // An exit must lie strictly beyond the last recorded crossing, which keeps the walk from
      // going back through the face it entered by: after 0.4, a face at 0.4 is refused and one at
      // 0.7 accepted.
      const double dlast = dpipe[npipe];
      int pick = 0;
      bool boundary = false;
      double far = 0.0;
      for (int k = 1; k <= 4; ++k) {
        if (c.state[k - 1] != 0 || c.inface[k - 1] != 1 || !(c.tface[k - 1] > dlast)) continue;
        const int nb = m.esuel(k, e);
        // A neighbour already in the pipe is refused, so the walk cannot go round in a loop.
        if (nb > 0 && pstamp[nb] == s) continue;
        if (nb <= 0) {
          // The first boundary face found wins over all interior ones; among interior faces the
          // farthest is taken. Exits at 0.5 and 0.8 give 0.8, but a boundary face at 0.6 would be
          // chosen instead.
          if (!boundary) pick = k, boundary = true;
        } else if (!boundary && (pick == 0 || c.tface[k - 1] > far)) {
          pick = k, far = c.tface[k - 1];
        }
      }
      if (pick == 0) continue;
      gained = true;
      if (!leave(e, pick)) return;
      list = &cur, nlist = 1;
      moved = true;
    }
    if (moved) continue;
    kprint("  am_pipevol:  ip ", a, " no face inear ", near, " ilast ", last);
    if (!gained) {
      kprint("  ## WARNING: AM_PIPEVOL: NO EXIT AROUND POINT ", near, " NPIPE  ", npipe);
      status = kPipeNoExit;
      return;
    }
    gained = false;
    // A nearest vertex out of range gives germ 0, which ball_of treats as a failure that ends the
    // run.
    nlist = ball_of(near, near >= 1 && near <= m.npoin ? m.base[near] : 0, a);
    list = w.ball.data();
  }
}

void distnorm_(PipeMesh& m, Cols<const int> bface, Vec1<const int> lfasu, double x, Vec1<const double> field,
               Cols<double> grad, int ldbl, int nlayer, Vec1<const int> bldat, Vec1<const int> blprv,
               Cols<double> blnor, Vec1<const int> wall, Vec1<double> weight, int medge, Cols<int> ledge,
               Vec1<int> ltet, Vec1<int> tstamp, Vec1<int> count) {
  if (!(x > 0.0)) return;
  const Cols<const int> bl(bldat.data(), ldbl);
  // pcounter is new, so stamps left from earlier use could equal one of its values.
  for (int e = 1; e <= m.nelem; ++e) tstamp[e] = 0;
  for (int v = 1; v <= m.npoin; ++v) count[v] = 0;
  StampCounter pcounter;
  pcounter.attach(tstamp.data(), &m.nelem);
  gradrcvy_(3, m.nelem, m.npoin, 0, m.intmat, 0, Cols<const double>(m.coord), field, grad, weight);
  int nedge = 0, ierr = 0;
  getedg32_(m.npoin, medge, nedge, m.intmat, m.esuel, m.base, m.pstamp, m.tstamp, *m.counter, ledge, ltet, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: DISTNORM: GETEDG3 FAILS ");
    kprint("  IERROR ", ierr);
    kprint("  NEDGE  ", nedge, " MEDGE ", medge);
    vardoa_internalexit_();
  }
  PipeWork work;
  std::vector<int> pipe(kDistnormMpipe + 1);
  std::vector<double> dpipe(kDistnormMpipe + 1);
  int nerr = 0;
  for (int e = 1; e <= nedge; ++e) {
    int a = ledge(1, e), b = ledge(2, e);
    // a becomes the end with the smaller distance, so the walk starts on the wall's side of the
    // crossing.
    if (field[a] > field[b]) std::swap(a, b);
    if (!(field[a] <= x && x <= field[b])) continue;
    const double df = field[b] - field[a];
    // Values 0.2 and 0.6 with x = 0.3 give j = 0.25. On a nearly flat edge the division is avoided
    // and a itself is taken.
    const double j = df > 1e-6 ? (x - field[a]) / df : 0.0;
    double p[3], g[3], q[3];
    for (int i = 1; i <= 3; ++i) {
      p[i - 1] = m.coord(i, a) + j * (m.coord(i, b) - m.coord(i, a));
      g[i - 1] = grad(i, a) + j * (grad(i, b) - grad(i, a));
    }
    const double g2 = dot3(g, g);
    if (!(g2 > 1e-15)) continue;
    const double gl = std::sqrt(g2);
    // The gradient points away from the wall, so the ray goes against it; twice x leaves a margin
    // when the field is close to a true distance.
    for (int i = 0; i < 3; ++i) g[i] /= gl, q[i] = p[i] - 2.0 * x * g[i];
    int near = 0, npipe = 0, ifabo = 0, status = 0;
    double bary[4];
    am_pipevolsh_(m, work, a, b, ltet[e], p, q, near, bary, kDistnormMpipe, npipe, Vec1<int>(pipe.data()),
                  Vec1<double>(dpipe.data()), pcounter, tstamp, ifabo, status);
    // Every other ending counts as a projection error, as does a boundary reached without a known
    // triangle.
    if (status != kPipeBoundary || ifabo == 0) {
      ++nerr;
      continue;
    }
    const int ref = lfasu[ifabo];
    // A ray that lands on a surface not marked in wall is dropped without being counted as an
    // error.
    if (ref < 1 || wall[ref] != 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, ifabo), r = std::abs(blprv[v]);
      if (r < 1 || r > nlayer || bl(2, r) != 0) continue;  // no layer point here, or one left alone
      const int n = bl(4, r);
      if (n < 1) continue;
      // blnor is not cleared beforehand, so the value it had on entry remains part of the sum.
      for (int i = 1; i <= 3; ++i) blnor(i, n) += g[i - 1];
      ++count[v];
    }
  }
  int untouched = 0, uncorrected = 0, treated = 0;
  for (int i = 1; i <= nlayer; ++i) {
    const int v = bl(1, i);
    if (v < 1 || v > m.npoin) continue;
    if (count[v] == 0 && bl(2, i) != 0) {
      ++untouched;
      continue;
    }
    // A point that no ray reached keeps its entry normal, still normalised below, and counts in
    // both uncorrected and treated.
    if (count[v] == 0) ++uncorrected;
    ++treated;
    const int n = bl(4, i);
    if (n < 1) continue;
    const double l2 = blnor(1, n) * blnor(1, n) + blnor(2, n) * blnor(2, n) + blnor(3, n) * blnor(3, n);
    // Directions that nearly cancel leave a sum too short to give a direction; it is kept as it
    // is.
    if (l2 > 1e-6) {
      const double l = std::sqrt(l2);
      for (int k = 1; k <= 3; ++k) blnor(k, n) /= l;
    }
  }
  kprint("  number of untouched normals      ", untouched);
  kprint("  number of uncorrected/corrected  ", uncorrected, treated);
  kprint("  number of projection errors      ", nerr);
}
