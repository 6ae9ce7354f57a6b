/*
 * Offers three separate routines for placing points by metric edge length. genpoedg_ visits each
 * interior edge of the listed tetrahedra, appending a vertex for a long edge and a record for a
 * short one, while the tetrahedra themselves stay unchanged. It relies on walk_shell and on stamps
 * in lelem to take an edge only once. filpoin_ decides which of the vertices numbered above np0 to
 * keep, without moving or renumbering them. smopoin_ shifts a single vertex towards unit distance
 * from its neighbours.
 */
#include "kernel/adapt/am_genpoedg.hpp"

#include <cmath>
#include <vector>

#include "kernel/locate/am_octree.hpp"
#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

constexpr int kShellSteps = 100;
// The bounds keep their single-precision values, about 0.70999998 and 1.40999997, so an edge of
// length exactly 1.41 is not counted as good.
constexpr double kGoodLo = double(0.71f), kGoodHi = double(1.41f);

// Local index (1..4) of vertex v in tetrahedron t, 0 when t does not hold it.
int local(Cols<const int> tets, int t, int v) {
  for (int i = 1; i <= 4; ++i)
    if (tets(i, t) == v) return i;
  return 0;
}

// Walks around edge (a, b) of tetrahedron t (other vertices c, d). 0: the shell closes without
// meeting a done tetrahedron or the boundary; 1: skip the edge; -1: a tetrahedron of the walk lacks
// the face (a, b, d) it was entered through (jelem, the tetrahedron).
int walk_shell(const CavMesh& cm, int t, int a, int b, int c, int d, int done, int& jelem) {
  const Cols<const int> tets(cm.intmat, 4), vois(cm.esuel, 4);
  int cur = t;
  for (int step = 0; step < kShellSteps; ++step) {
    // c is always found in cur: after the first step it is the former d, whose presence in the new
    // tetrahedron was checked before moving on.
    const int n = vois(local(tets, cur, c), cur);  // across the face (a, b, d)
    if (n <= 0) return 1;
    if (n == t) return 0;
    // A done neighbour has already had all six of its edges handled, this one included. The
    // tetrahedron t is stamped only after its own six edges, so it cannot block its own walk.
    if (cm.lelem[n - 1] == done) return 1;
    if (local(tets, n, a) == 0 || local(tets, n, b) == 0 || local(tets, n, d) == 0) {
      jelem = n;
      return -1;
    }
    // Finds the vertex of n outside the shared face, then turns the pair (c, d) on. From (1, 2, 3,
    // 4) with edge (1, 2) into a neighbour (1, 2, 4, 5), e is 5, and the next face crossed is (1,
    // 2, 5).
    int e = 0;
    for (int i = 1; i <= 4; ++i) {
      const int v = tets(i, n);
      if (v != a && v != b && v != d) e = v;
    }
    c = d;
    d = e;
    cur = n;
  }
  // A shell still open after the step limit is treated like a boundary edge and skipped without an
  // error.
  return 1;
}

}  // namespace

void genpoedg_(VolMesh& m, int nlist, const int* list, double tlong, double tshort, LongEdges& le,
               GenEdgeCounts& counts, int& ierr) {
  CavMesh& c = m.cav;
  const Cols<const int> tets(c.intmat, 4);
  const Cols<double> xyz(c.coord, 3), met(c.met, 6);
  ierr = 0;
  counts = GenEdgeCounts{};
  le.nlong = 0;
  // Raising imark makes the older stamps stale without clearing lelem, provided none of them
  // exceeds the previous value.
  const int done = ++c.imark;
  for (int i = 0; i < nlist && ierr == 0; ++i) {
    const int t = list[i];
    // The stamp test also drops a tetrahedron that is listed twice.
    if (t <= 0 || tets(1, t) <= 0 || c.lelem[t - 1] == done) continue;
    for (int j = 0; j < 6; ++j) {
      const int a = tets(kLnoed3[j][0], t), b = tets(kLnoed3[j][1], t);
      const int p3 = tets(kLnoed3[j][2], t), p4 = tets(kLnoed3[j][3], t);
      int jelem = 0;
      const int w = walk_shell(c, t, a, b, p3, p4, done, jelem);
      if (w < 0) {
        kline(" error in shell3nm:");
        kprint(" face not found in jelem= ", jelem);
        kline(" ==> exited (should stop)");
        ierr = 1;
        // This leaves only the loop over the six edges; ierr then stops the outer loop, and the
        // totals reached so far are still printed.
        break;
      }
      if (w > 0) continue;
      const double e[3] = {xyz(1, b) - xyz(1, a), xyz(2, b) - xyz(2, a), xyz(3, b) - xyz(3, a)};
      const double d2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
      if (d2 < 1e-20) {
        kline("  ## ERROR: LONEDGVO: INVALID TETS ");
        kprint("  NULL LENGHTH EDGE ", d2);
        kline("  REPORT CASE ");
        continue;
      }
      ++counts.nedge;
      const double len = getlenedg_(e, met.col(a), met.col(b), 1);
      if (len >= kGoodLo && len <= kGoodHi) ++counts.good;
      // A long edge gets a single vertex whatever its length. The vertex is numbered right after
      // the existing ones and belongs to no tetrahedron yet; base gives the one it was found in.
      if (len > tlong && c.npoin + 1 <= m.mpoin) {
        const int np = ++c.npoin;
        for (int q = 1; q <= 3; ++q) xyz(q, np) = 0.5 * (xyz(q, a) + xyz(q, b));
        const int ends[2] = {a, b};
        const double wgt[2] = {0.5, 0.5};
        interpmet_(2, ends, Cols<const double>(c.met, 6), wgt, met.col(np));
        c.lpoib[np - 1] = 0;
        c.pmark[np - 1] = 0;
        m.base[np - 1] = t;
        ++counts.created;
      } else if (len < tshort && le.nlong < le.mlong) {
        // Each record takes two integers, with the local edge counted from 1: the third record
        // fills recs[4] and recs[5], and its length goes to len[2].
        le.recs[2 * le.nlong] = t;
        le.recs[2 * le.nlong + 1] = j + 1;
        le.len[le.nlong] = len;
        ++le.nlong;
      }
    }
    c.lelem[t - 1] = done;
  }
  kprint(" number of created points ", counts.created);
  kprint(" edges-length ", counts.good);
}

void filpoin_(int np0, int npoin, Cols<const double> coord, Cols<const double> met, const double* shift,
              double scale, const int* locta, const double* bocta, Vec1<int> keep, int& nkept) {
  // New vertices not yet judged count as kept, so an early one can lose to a later one. With 11,
  // 12 and 13 in a row at metric spacing 0.5, and all returned by the octree, 11 falls to 12, 12
  // falls to 13, and 13 stays because 12 no longer counts.
  for (int p = 1; p <= npoin; ++p) keep[p] = 1;
  nkept = 0;
  const int nnew = npoin - np0;
  if (nnew <= 0) {
    kprint(" number of discarded ", 0, 0);
    kprint(" remaining ", 0);
    return;
  }
  std::vector<int> lclop(std::size_t(npoin) + 1);
  OctPointQueryWork work;
  int ndisc = 0;
  for (int p = np0 + 1; p <= npoin; ++p) {
    double lam[3], vec[9];
    eigen3_(met.col(p), lam, vec);
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      double h = 0.0;
      // Summing the absolute components of the three semi-axes gives a box that encloses the
      // ellipsoid, possibly with some excess. An axis-aligned metric with eigenvalues 4, 1, 1
      // gives half-widths 0.5, 1, 1. The eigenvalues must be positive.
      for (int k = 0; k < 3; ++k) h += std::fabs(vec[3 * k + i]) / std::sqrt(lam[k]);
      const double x = (coord(i + 1, p) - shift[i]) / scale;
      // The half-width is divided by scale but not shifted, as it is a length: position 5, shift
      // 1, scale 2 and h 0.5 give the range 1.75 to 2.25.
      lo[i] = x - h / scale;
      hi[i] = x + h / scale;
    }
    int nclop = 0, ierro = 0;
    closp30_(0, kLdPointOct, kLdOctBox, npoin, nclop, 0, lclop.data(), locta, bocta, lo, hi, ierro, 0, &work);
    if (ierro != 0) continue;
    for (int i = 0; i < nclop; ++i) {
      const int q = lclop[std::size_t(i)];
      if (q == p || q < 1 || q > npoin || keep[q] != 1) continue;
      const double e[3] = {coord(1, q) - coord(1, p), coord(2, q) - coord(2, p), coord(3, q) - coord(3, p)};
      if (getlenedg_(e, met.col(p), met.col(q), 1) < 0.7) {
        keep[p] = 0;
        ++ndisc;
        break;
      }
    }
  }
  nkept = nnew - ndisc;
  kprint(" number of discarded ", ndisc, nnew);
  kprint(" remaining ", nkept);
}

int smopoin_(int ip, int nnei, const int* nei, Cols<double> coord, Cols<const double> met) {
  int moves = 0;
  for (int it = 1; it <= 10; ++it) {
    // All proposals of an iteration start from the same position of ip, which moves only after the
    // last neighbour, so the order of the neighbours matters only for rounding.
    double sum[3] = {0.0, 0.0, 0.0};
    int ntar = 0;
    for (int i = 0; i < nnei; ++i) {
      const int q = nei[i];
      const int ends[2] = {ip, q};
      const double wgt[2] = {0.5, 0.5};
      double mh[6];
      interpmet_(2, ends, met, wgt, mh);
      const double e[3] = {coord(1, q) - coord(1, ip), coord(2, q) - coord(2, ip), coord(3, q) - coord(3, ip)};
      const double w = std::sqrt(tumu3_(e, mh));
      if (w >= double(1e-10f)) {
        // s is the parameter from ip towards q. For w = 2 it is 0.5, which moves ip closer; for w
        // = 0.5 it is -1, which moves it away; both end at length 1 from q.
        const double s1 = 1.0 - 1.0 / w, s2 = 1.0 + 1.0 / w;
        const double s = std::fabs(s1) <= std::fabs(s2) ? s1 : s2;
        double x[3], f[3];
        for (int k = 0; k < 3; ++k) {
          x[k] = coord(k + 1, ip) + s * e[k];
          sum[k] += x[k];
          f[k] = x[k] - coord(k + 1, q);
        }
        ++ntar;
        double tunit = 0.0;
        int flag = 0;
        const double len = getlenedg2_(Cols<const double>(coord.data(), 3), met, ip, q, tunit, flag);
        kprint(" ite ", it, " is ", q, " len ", len, " lennew ", std::sqrt(tumu3_(f, mh)));
      }
      bystep_();
    }
    if (ntar == 0) break;
    // The damping covers 40 percent of the way to the mean: from 0 with mean 1 the vertex goes to
    // 0.4. No convergence test follows, so the moves go on to the iteration limit while there are
    // proposals.
    for (int k = 0; k < 3; ++k) coord(k + 1, ip) = 0.6 * coord(k + 1, ip) + 0.4 * sum[k] / ntar;
    ++moves;
  }
  return moves;
}

void am_countcoltet_() {}
