/*
 * Chooses where the new mid-edge nodes between an inserted point and the vertices around it go,
 * and writes their positions and metrics. Candidates are built per edge record, then scored per
 * new triangle as pairs (a, b), one candidate for each of its two inner nodes. The flags and
 * scores live in the work arrays of P2MoveWork, reached through Mover, and flags are only ever
 * cleared after the initial fill. Elimination alternates between making the two triangles of an
 * edge agree and dropping the worst remaining pair. The mesh is written only in the final step, so
 * an earlier return with ierro set leaves its nodes in place.
 */
#include "kernel/curved/pk_optimalgos.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/curved/aux_matexp.hpp"
#include "kernel/curved/optim_newton.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

// The rank says which index of the pair (a, b) belongs to this node in each triangle. It must
// follow the same order as Mover::nodes, which lists the vertices other than ipins in local order;
// otherwise flags of the wrong node would be cleared.
void aux_get_movehonode_rank_(int n, const int* tri1, const int* tri2, int ipoin, int ipins, int* rank) {
  auto one = [&](const int* t) {
    int pa = 0, pb = 0;
    for (int v = 0; v < 3; ++v) {
      if (t[v] == ipoin) pa = v + 1;
      if (t[v] == ipins) pb = v + 1;
    }
    // With the triangle (ipins, A, B), A is at 2 and ipins at 1, so A has rank 1 and B rank 2;
    // with (A, ipins, B) the ranks are the same.
    return (pa == 1 || (pa == 2 && pb == 1)) ? 1 : 2;
  };
  rank[0] = one(tri1);
  if (n > 1) rank[1] = one(tri2);
}

namespace pkoptim {

constexpr double kInvalidQ = 1e30;
// A configuration that moves a node off its straight midpoint keeps the corner Jacobian ratio
// Jmin/Jmax of its triangle at least this: the curved length of an edge falls as its node slides
// along the chord towards the singular quarter point, where the triangle degenerates.
constexpr double kMovedJacobianFloor = 0.2;

// View of the star and its work arrays with indices from 1: k is an edge record, c a candidate, t
// a new triangle, and (a, b) the candidates of its rank 1 and rank 2 nodes. It holds references
// only, so the star and the arrays must outlive it.
struct Mover {
  P2CavMesh& m;
  const P2Back& back;
  P2Star& s;
  P2MoveWork& w;
  int ipins;
  // Each record takes 6 doubles, two per candidate: record 2, candidate 3 starts at 6 + 4 = 10.
  double* cx(int k, int c) { return w.cx + 6 * (k - 1) + 2 * (c - 1); }
  double* cm(int k, int c) { return w.cm + 9 * (k - 1) + 3 * (c - 1); }
  double& cl(int k, int c) { return w.cl[3 * (k - 1) + (c - 1)]; }
  // The rank 1 candidate varies fastest: (a, b) = (3, 2) of triangle 1 is at 3 + 2 = 5. The scores
  // use the same layout.
  signed char& vp(int a, int b, int t) { return w.valipos[9 * (t - 1) + 3 * (b - 1) + (a - 1)]; }
  double& q(int a, int b, int t) { return w.qual[9 * (t - 1) + 3 * (b - 1) + (a - 1)]; }
  const int* tri(int t) const { return s.bfacl + 3 * (t - 1); }
  // Records (rank 1, rank 2) of the two nodes of new triangle t.
  void nodes(int t, int& r1, int& r2) const {
    // Needs ipins to be a vertex of t and the other two to carry the mark marp plus their record
    // number; with marp 40, a mark of 43 means record 3.
    int rr[2], n = 0;
    for (int v = 0; v < 3; ++v)
      if (tri(t)[v] != ipins && n < 2) rr[n++] = m.pmark[tri(t)[v]] - s.marp;
    r1 = rr[0];
    r2 = rr[1];
  }
  // Removes candidate c of one node with whatever the other node takes: c = 1 at rank 1 clears
  // (1,1), (1,2) and (1,3).
  void invalidate(int c, int t, int rank) {
    for (int i = 1; i <= 3; ++i) {
      if (rank == 1) {
        vp(c, i, t) = 0;
        q(c, i, t) = kInvalidQ;
      } else {
        vp(i, c, t) = 0;
        q(i, c, t) = kInvalidQ;
      }
    }
  }
  // True while at least one pair of triangle t still uses candidate c for the node of that rank.
  bool possible(int c, int t, int rank) {
    for (int i = 1; i <= 3; ++i)
      if ((rank == 1 ? vp(c, i, t) : vp(i, c, t)) != 0) return true;
    return false;
  }
  int count(int t) {
    int n = 0;
    for (int i = 0; i < 9; ++i) n += w.valipos[9 * (t - 1) + i];
    return n;
  }
  // The reused nodes stand at the odd entries of wipo, and nwipo tells how many of the two are
  // set.
  bool is_wipo(int node) const {
    return (s.nwipo >= 1 && s.wipo[1] == node) || (s.nwipo >= 2 && s.wipo[3] == node);
  }
};

// Log-metric (m11, m12, m22) at barycentric weights of background triangle f.
void back_logmet(const P2Back& back, int f, const double* bary, double* L) {
  // The weights are divided by their sum, so they need not add up to 1; a zero sum falls back to
  // the plain mean of the three vertices. Averaging logarithms keeps the metric positive definite
  // once it is exponentiated.
  const double sum = bary[0] + bary[1] + bary[2];
  L[0] = L[1] = L[2] = 0.0;
  for (int v = 0; v < 3; ++v) {
    const double* lm = back.logmet.col(back.surf.faces(v + 1, f));
    const double wv = sum != 0.0 ? bary[v] / sum : 1.0 / 3.0;
    L[0] += wv * lm[0];
    L[1] += wv * lm[1];
    // The stored logarithm has its m22 term at index 3, not 2, as the background metric is kept in
    // three-dimensional layout.
    L[2] += wv * lm[3];
  }
}

}  // namespace pkoptim
using namespace pkoptim;

void proto_movehonodes_(P2CavMesh& m, const P2Back& back, P2CavWork& wk, int ipins, int iverb, double jmin,
                        int& itermax, int mode, const double* qpar, int& ierro) {
  P2Star& s = wk.star;
  Mover mv{m, back, s, wk.move, ipins};
  if (iverb >= 1) kprint("---- Start proto_movehonodes");
  ierro = 0;
  std::fill(wk.move.valipos, wk.move.valipos + 9 * s.nfopt, static_cast<signed char>(1));
  // Unscored pairs hold the invalid value, so a score means something only where its flag is still
  // set after the evaluation.
  std::fill(wk.move.qual, wk.move.qual + 9 * s.nfopt, kInvalidQ);
  int bgerm = 0;
  // Any live face will do to start the first walk. Its reference and normal are then used for
  // every localisation below.
  for (int f = 1; f <= back.surf.nface && bgerm == 0; ++f)
    if (back.surf.faces(1, f) > 0) bgerm = f;
  if (bgerm == 0) {
    kprint(" emtpy back caught by moveho nodes");
    vardoa_internalexit_();
  }
  const int iref = back.surf.lfasu[bgerm];
  double nor[3];
  gnorfa_(back.surf.npoin, back.surf.coord, back.surf.faces.col(bgerm), nor);
  itermax = 100;
  // Mode 1 scores by quality alone, so the curved lengths are neither computed nor read there.
  const bool lengths = mode >= 2;
  Cols<int> ext = s.ext();
  for (int k = 1; k <= s.npopt; ++k) {
    const int ipoin = ext(1, k), node = ext(2, k), t1 = ext(3, k), t2 = ext(4, k);
    if (t1 < 1 && t2 < 1) {
      kprint(" dangling ho edge (no neighbour faces) ???");
      vardoa_internalexit_();
    }
    // ta is a face that exists, and tb may be 0 on an open edge. With two faces ta is t1, so
    // rank[0] belongs to t1 and rank[1] to t2.
    const int ta = t1 >= 1 ? t1 : t2, tb = t1 >= 1 ? t2 : t1;
    int rank[2];
    aux_get_movehonode_rank_(2, mv.tri(ta), mv.tri(tb >= 1 ? tb : ta), ipoin, ipins, rank);
    for (int t : {ta, tb}) {
      if (t < 1) continue;
      const int* h = s.bfahl + 3 * (t - 1);
      if (h[0] != node && h[1] != node && h[2] != node) {
        kprint(" ### IEDG WASNT FILLED !!!", node);
        vardoa_internalexit_();
      }
    }
    // Candidate 3: the straight midpoint (a reused node: where it is).
    const double* pa = m.coord.col(ipoin);
    const double* pb = m.coord.col(ipins);
    double* x3 = mv.cx(k, 3);
    const bool reused = mv.is_wipo(node);
    // A reused node keeps its own position and metric, so no walk in the background is needed for
    // this candidate.
    if (reused) {
      x3[0] = m.coord(1, node);
      x3[1] = m.coord(2, node);
      cpymet3d2d_(m.met.col(node), mv.cm(k, 3));
    } else {
      x3[0] = 0.5 * (pa[0] + pb[0]);
      x3[1] = 0.5 * (pa[1] + pb[1]);
      const double p3[3] = {x3[0], x3[1], 0.0};
      int ifclo = 0, lerr = 0;
      double bary[3], copro[3], dist = 0.0;
      am_surloc1_(back.surf, *back.counter, back.stamp, p3, nor, iref, bgerm, ifclo, bary, copro, dist, 0, lerr);
      if (lerr != 0 || ifclo < 1) {
        ierro = lerr != 0 ? lerr : 1;
        if (iverb >= 1) kprint(" ## midpoint cannot be localised ierro = ", ierro);
        return;
      }
      // The next midpoint is searched from the face just found, which keeps the walks short as the
      // records go round the point.
      bgerm = ifclo;
      double L[3];
      back_logmet(back, ifclo, bary, L);
      am_matexp_2d_(L, mv.cm(k, 3));
    }
    double Ma[3], Mb[3], La[3], Lb[3], L3[3];
    cpymet3d2d_(m.met.col(ipoin), Ma);
    cpymet3d2d_(m.met.col(ipins), Mb);
    logmet2d_(Ma, La);
    logmet2d_(Mb, Lb);
    logmet2d_(mv.cm(k, 3), L3);
    if (lengths) mv.cl(k, 3) = quadra_lenp2_lag_(pa, x3, pb, La, L3, Lb, 5);
    // Only an edge between two new triangles may bend. An open edge keeps candidate 3 alone, so
    // its node stays on the straight midpoint or, when reused, where it is.
    if (t1 >= 1 && t2 >= 1) {
      if (iverb >= 2) kprint(" --- Get shortest edge (Newton optim)");
      double x[2] = {x3[0], x3[1]}, xopt[2] = {x3[0], x3[1]}, fopt = 1e30, f = 0.0, g[2] = {0, 0},
             hs[3] = {0, 0, 0}, Lm[3] = {0, 0, 0}, Lopt[3] = {L3[0], L3[1], L3[2]}, dist = 0.0;
      double rwrk[33];
      int iwrk[33], iter = 0, iflag = 0, ihess = 1, oerr = 0;
      P2NodeHost cache;
      cache.host = s.ifclbk[k - 1];
      bool valid1 = true;
      bool first = true;
      double fbest = 1e30, gopt = 1e30;
      // The driver works by return: it hands back a point x, the loop evaluates cost, gradient and
      // Hessian there, and calls again until iflag drops below 1.
      for (;;) {
        optim_newton_drivertype_searchdir_(2, x, f, g, hs, kCurvedEps, 1e-12, 0, 1e-4, 0.99, 1.0, iter, itermax,
                                           iverb - 1, iflag, ihess, 33, rwrk, 33, iwrk, xopt, fopt, oerr);
        if (oerr > 0) {
          // A singular Hessian. At a stationary point (a straight edge in a uniform metric, where the
          // length is flat along the chord) the best point is the minimum; elsewhere this node keeps
          // its other candidates.
          if (!(fopt < 1e29 && gopt <= 1e-10 * (1.0 + fopt))) {
            if (iverb >= 1) kprint(" ## edge cannot be curved ierro = ", oerr);
            valid1 = false;
          }
          break;
        }
        if (iflag < 1) break;
        int ec = 0;
        fgh_p2len2d_(back.surf, *back.counter, back.stamp, back.logmet, pa, x, pb, La, Lm, Lb, cache, 1.0, 5, 1,
                     ihess, iverb - 2, f, g, hs, dist, ec);
        if (first) {
          if (iverb >= 1) kprint(" init f0 = ", f);
          first = false;
        }
        // The trial point of a line search left the background. The step is cut back from the base
        // point x0 along d until the cost can be evaluated; the cuts count as iterations, so the
        // loop ends.
        while (ec == 3 && iflag == 2) {
          const double* x0 = rwrk + 3;
          const double* d = rwrk + 7;
          const double nd = std::hypot(d[0], d[1]);
          if (nd < kCurvedEps) {
            if (iverb >= 2) kprint(" descent direction = 0");
            ierro = 6;
            return;
          }
          double& st = rwrk[1];
          // dist is turned into units of the step. With |d| = 0.5, dist = 0.1 and step 1, r is 0.2
          // and the step becomes 0.8; with r = 0.6 it becomes 0.4. An overshoot longer than the
          // whole step gives up candidate 1 only.
          const double r = dist / nd;
          if (r > st) {
            if (iverb >= 1) kprint(" delta step would yield step < 0", st, r);
            valid1 = false;
            break;
          }
          // The cap at 0.8 forces a real reduction even when the overshoot is tiny.
          const double factor = std::min((st - r) / st, 0.8);
          if (iverb >= 2) kprint(" reducing step by factor ", factor);
          st *= factor;
          if (st < 1e-12) {
            ierro = 5;
            return;
          }
          x[0] = x0[0] + st * d[0];
          x[1] = x0[1] + st * d[1];
          if (++iter > itermax) {
            valid1 = false;
            break;
          }
          fgh_p2len2d_(back.surf, *back.counter, back.stamp, back.logmet, pa, x, pb, La, Lm, Lb, cache, 1.0, 5, 1,
                       ihess, iverb - 2, f, g, hs, dist, ec);
        }
        if (!valid1) break;
        if (ec != 0) {
          kprint(" fgh_p2len2d ierro, newton flag", ec, iflag);
          ierro = ec;
          return;
        }
        // Tested at the first evaluation only, while fbest still has its starting value. Candidate
        // 1 then coincides with the starting point.
        if (fbest >= 1e30 && std::hypot(g[0], g[1]) <= 1e-10 * (1.0 + f)) {
          // Already stationary at the start (a straight edge in a locally uniform metric).
          xopt[0] = x[0];
          xopt[1] = x[1];
          fopt = f;
          std::copy(Lm, Lm + 3, Lopt);
          break;
        }
        // The metric logarithm and the gradient norm are kept for the lowest cost seen: the first
        // becomes the metric of candidate 1, the second decides whether a singular Hessian is
        // acceptable.
        if (f < fbest) {
          fbest = f;
          gopt = std::hypot(g[0], g[1]);
          std::copy(Lm, Lm + 3, Lopt);
        }
      }
      if (valid1 && fopt < 1e29) {
        double* x1 = mv.cx(k, 1);
        x1[0] = xopt[0];
        x1[1] = xopt[1];
        am_matexp_2d_(Lopt, mv.cm(k, 1));
        if (lengths) mv.cl(k, 1) = fopt;
      } else {
        if (iverb >= 1 && valid1) kprint(" ## edge cannot be curved ierro = ", 1);
        mv.invalidate(1, t1, rank[0]);
        mv.invalidate(1, t2, rank[1]);
      }
      if (iverb >= 1) kprint(" couldnt curve bissec, set to 0");
      // Candidate 2 is cleared on every edge, which leaves at most four pairs per triangle: 1 or 3
      // for each node.
      mv.invalidate(2, t1, rank[0]);
      mv.invalidate(2, t2, rank[1]);
    } else {
      if (iverb >= 2) kprint("  edge only has one face (", t1 >= 1 ? 1 : 2, "->", ta);
      mv.invalidate(1, ta, rank[0]);
      mv.invalidate(2, ta, rank[0]);
    }
  }
  if (iverb >= 1) {
    kprint("--- Done iterating over nodes.");
    kprint("--- Compute qualities and eliminate invalid configurations.");
  }
  // Configuration qualities, each on a private copy of the triangle (points 1-3 vertices, 4-6 nodes).
  int neval = 0, nelim = 0;
  for (int t = 1; t <= s.nfopt; ++t) {
    int r1 = 0, r2 = 0;
    mv.nodes(t, r1, r2);
    const int* tv = mv.tri(t);
    const int* th = s.bfahl + 3 * (t - 1);
    double lc[18], lm[36];
    for (int i = 0; i < 3; ++i) {
      for (int r = 0; r < 3; ++r) {
        lc[3 * i + r] = m.coord(r + 1, tv[i]);
        lc[3 * (i + 3) + r] = m.coord(r + 1, th[i]);
      }
      for (int r = 0; r < 6; ++r) {
        lm[6 * i + r] = m.met(r + 1, tv[i]);
        lm[6 * (i + 3) + r] = m.met(r + 1, th[i]);
      }
    }
    // Finds which local edges carry the two inner nodes. The third node, opposite ipins, keeps its
    // mesh position in all pairs.
    int slot1 = -1, slot2 = -1;
    for (int i = 0; i < 3; ++i) {
      if (th[i] == ext(2, r1)) slot1 = i;
      if (th[i] == ext(2, r2)) slot2 = i;
    }
    const int ltri[3] = {1, 2, 3}, lho[3] = {4, 5, 6};
    const Cols<const double> LC(lc, 3), LM(lm, 6);
    const Cols<const int> LT(ltri, 3), LH(lho, 3);
    const double A2 = p2_dblarea_(m.coord, Cols<const int>(s.bfacl, 3), t);
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        if (mv.vp(a, b, t) == 0) {
          mv.q(a, b, t) = kInvalidQ;
          continue;
        }
        ++neval;
        for (int side = 0; side < 2; ++side) {
          const int slot = side == 0 ? slot1 : slot2, rec = side == 0 ? r1 : r2, c = side == 0 ? a : b;
          if (slot < 0) continue;
          lc[3 * (slot + 3)] = mv.cx(rec, c)[0];
          lc[3 * (slot + 3) + 1] = mv.cx(rec, c)[1];
          lc[3 * (slot + 3) + 2] = 0.0;
          cpymet2d3d_(mv.cm(rec, c), lm + 6 * (slot + 3));
        }
        double N[6];
        p2_jacob_coefs2d_(LC, LT, LH, 1, 1, N);
        bool ok = true;
        // All six coefficients must exceed the bound, strictly; one at or below it rejects the
        // pair.
        for (double c : N) ok = ok && c > jmin * A2;
        // The stricter ratio test applies only when a node takes candidate 1, so it cannot remove
        // the pair of two straight midpoints.
        const bool moved = (a == 1 && slot1 >= 0) || (b == 1 && slot2 >= 0);
        if (ok && moved) ok = p2_jacobian_ratio(N) >= kMovedJacobianFloor;
        double qv = kInvalidQ;
        if (ok) {
          double Q = 0.0;
          if (mode % 2 == 1) Q = p2_triqualaniso_(1, LT, LH, LC, LM, 1, 1, 0, 0, 0, 2);
          const double la = lengths ? mv.cl(r1, a) : 1.0, lb = lengths ? mv.cl(r2, b) : 1.0;
          // The small term breaks ties between equal longest edges in favour of the shorter other
          // edge: lengths 1.2 and 0.8 score 1.2 - 0.00000125, lengths 1.2 and 0.5 score 1.2 -
          // 0.000002, which is lower and so better.
          const double mx = std::max(la, lb) - 1e-6 / std::min(la, lb);
          const double pw = mode >= 4 ? std::pow(la, qpar[0]) + std::pow(lb, qpar[0]) : 0.0;
          switch (mode) {
            case 1: qv = Q; break;
            case 2: qv = mx; break;
            case 3: qv = Q * qpar[1] + mx * qpar[2]; break;
            case 4: qv = pw; break;
            default: qv = Q * qpar[1] + pw * qpar[2]; break;
          }
          // Written so that a NaN score fails as well, along with negative and huge ones.
          ok = qv >= 0.0 && qv <= 1e10;
        }
        if (!ok) {
          mv.vp(a, b, t) = 0;
          qv = kInvalidQ;
          ++nelim;
        }
        mv.q(a, b, t) = qv;
      }
  }
  if (iverb >= 1) kprint(" --- Done computing qualities. Eliminated ", nelim, " left valid = ", neval - nelim);
  // A node shared by two triangles can take a candidate only if both still allow it. Clearing it
  // on one side can make a candidate of the next edge impossible, so the pass is repeated until it
  // changes nothing; it returns the number of candidates cleared.
  auto edge_pass = [&]() {
    int n = 0;
    for (int k = 1; k <= s.npopt; ++k) {
      const int t1 = ext(3, k), t2 = ext(4, k);
      if (t1 < 1 || t2 < 1) continue;
      int rank[2];
      aux_get_movehonode_rank_(2, mv.tri(t1), mv.tri(t2), ext(1, k), ipins, rank);
      for (int c = 1; c <= 3; ++c) {
        const bool p1 = mv.possible(c, t1, rank[0]), p2 = mv.possible(c, t2, rank[1]);
        if (p1 != p2) {
          mv.invalidate(c, t1, rank[0]);
          mv.invalidate(c, t2, rank[1]);
          ++n;
        }
      }
    }
    return n;
  };
  // Each round restores agreement across the edges, then drops the worst pairs. It ends because
  // every repeat has cleared at least one flag.
  for (;;) {
    while (edge_pass() > 0) {
      if (iverb >= 1) kprint(" cycle back ");
    }
    for (int t = 1; t <= s.nfopt; ++t)
      if (mv.count(t) == 0) {
        if (iverb >= 1) kprint(" ### Triangle has no valid configuration ! ", t);
        ierro = 7;
        return;
      }
    bool recheck = false;
    for (;;) {
      double worst = -1e30;
      int wa = 0, wb = 0, wt = 0;
      for (int t = 1; t <= s.nfopt; ++t) {
        // A triangle down to its last pair is left out, so the greedy step never empties one
        // itself; only the edge pass can, and that gives ierro 7.
        if (mv.count(t) < 2) continue;
        for (int a = 1; a <= 3; ++a)
          for (int b = 1; b <= 3; ++b)
            if (mv.vp(a, b, t) != 0 && mv.q(a, b, t) > worst) {
              worst = mv.q(a, b, t);
              wa = a;
              wb = b;
              wt = t;
            }
      }
      if (wt == 0) break;
      mv.vp(wa, wb, wt) = 0;
      mv.q(wa, wb, wt) = kInvalidQ;
      // Dropping a pair matters to the neighbours only when it was the last one using a candidate;
      // then the edges must agree again before anything else is dropped.
      if (!mv.possible(wa, wt, 1) || !mv.possible(wb, wt, 2)) {
        recheck = true;
        break;
      }
    }
    if (!recheck) break;
  }
  if (iverb >= 1) kprint("--- Finalize: set coordinates");
  for (int t = 1; t <= s.nfopt; ++t) {
    int r1 = 0, r2 = 0;
    mv.nodes(t, r1, r2);
    if (mv.count(t) != 1) kprint(" ERROR ! nvali ne 1", mv.count(t));
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        if (mv.vp(a, b, t) == 0) continue;
        // A node between two triangles is written twice, with the same values, because the edge
        // passes left both triangles on the same candidate.
        for (int side = 0; side < 2; ++side) {
          const int rec = side == 0 ? r1 : r2, c = side == 0 ? a : b;
          const int node = ext(2, rec);
          if (mv.is_wipo(node)) continue;
          m.coord(1, node) = mv.cx(rec, c)[0];
          m.coord(2, node) = mv.cx(rec, c)[1];
          m.coord(3, node) = 0.0;
          cpymet2d3d_(mv.cm(rec, c), m.met.col(node));
        }
      }
  }
}
