/*
 * Numbers the layers of tetrahedra next to chosen boundary surfaces, and blends element metrics of
 * flagged domains into the vertex metric. For the layers, zub_colorblmesh_ builds the edge list,
 * turns it into vertex neighbour rings, and runs a breadth-first search from the tagged surfaces;
 * the vertex levels then decide the number written to coltet. The blending selects its tetrahedra
 * by their number in coltet and averages their metrics at the vertices in logarithmic form.
 * Vertices, triangles and tetrahedra count from 1, and an element whose first vertex is below 1 is
 * skipped.
 */
#include "metric/am_blcolor.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/quality/am_elmet.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/vardoa_intermet.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_metexp.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Breadth-first levels from the seed triangles that `seed` accepts.
template <class Seed>
void topo_levels(int npoin, int nface, Cols<const int> bface, Vec1<const int> rstart, Vec1<const int> rlist,
                 int& nlist, Vec1<int> level, Vec1<int> list, Seed seed) {
  // A level of -1 means not reached, and vertices with no path to a seed keep it.
  ifilvc_(npoin, level.data(), -1);
  nlist = 0;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) < 1 || !seed(f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, f);
      if (level[v] < 0) {
        level[v] = 0;
        list[++nlist] = v;
      }
    }
  }
  // The list doubles as the queue: first..last is the level just finished, and new vertices go
  // behind it. A vertex enters once, when its level leaves -1, so npoin entries are enough.
  int first = 1, last = nlist;
  for (int n = 1;; ++n) {
    const int start = nlist + 1;
    for (int i = first; i <= last; ++i) {
      const int v = list[i];
      // The ring of v ends where that of v + 1 starts, so rstart needs npoin + 1 entries.
      for (int r = rstart[v]; r < rstart[v + 1]; ++r) {
        const int w = rlist[r];
        if (level[w] < 0) {
          level[w] = n;
          list[++nlist] = w;
        }
      }
    }
    kprint(" level ", nlist - start + 1, start);
    // A level that adds no vertex ends the search; without any seed this happens on the first
    // pass.
    if (nlist < start) break;
    first = start, last = nlist;
  }
}

// The squared length of the shortest edge of a tetrahedron.
double shortest_edge2(Cols<const double> coord, const int* tet) {
  double l2 = 0.0;
  bool any = false;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      const double* p = coord.col(tet[a]);
      const double* q = coord.col(tet[b]);
      const double d = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
      if (!any || d < l2) l2 = d;
      any = true;
    }
  return l2;
}

// Six times the signed volume: 1 for the corner tetrahedron with unit edges along the axes.
double tet_det(Cols<const double> coord, const int* tet) {
  const double* p1 = coord.col(tet[0]);
  double e[3][3];
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) e[k][c] = coord.col(tet[k + 1])[c] - p1[c];
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

}  // namespace

void zub_votopolen_(int isurf, int npoin, int nface, Cols<const int> bface, Vec1<const int> lfasu,
                    Vec1<const int> rstart, Vec1<const int> rlist, int& nlist, Vec1<int> level, Vec1<int> list) {
  kprint(" isurf ", isurf);
  topo_levels(npoin, nface, bface, rstart, rlist, nlist, level, list, [&](int f) { return lfasu[f] == isurf; });
}

void zub_votopolentag_(int ntag, Vec1<const int> tag, int npoin, int nface, Cols<const int> bface, Vec1<const int> lfasu,
                       Vec1<const int> rstart, Vec1<const int> rlist, int& nlist, Vec1<int> level, Vec1<int> list) {
  topo_levels(npoin, nface, bface, rstart, rlist, nlist, level, list, [&](int f) {
    const int r = lfasu[f];
    // The range test comes first, so a reference outside 1..ntag never indexes tag.
    return r >= 1 && r <= ntag && tag[r] > 0;
  });
}

void zub_meshisosrf_() {}

void zub_tetmetric_(Cols<const double> coord, const int* tet, double* met, double& det, double& q, int& flag) {
  if (tet[0] < 1) {
    det = 0.0, q = 0.0, flag = 1;
    return;
  }
  det = tet_det(coord, tet);
  const double l2 = shortest_edge2(coord, tet);
  // A metric eigenvalue is one over a squared size, so q stands for the shortest edge: length 0.5
  // gives 4. With a zero edge q stays 0, which makes the blending drop the element.
  q = l2 > 0.0 ? 1.0 / l2 : l2;
  btetmet_(coord, tet, met, flag);
}

// Takes a mean of matrix logarithms weighted by element volume, then intersects it with the metric
// already at the vertex. With no flagged domain it returns before touching met, logsum or wsum.
void zub_blendbltetmet_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat,
                        Vec1<const int> coltet, Cols<double> met, Cols<double> logsum, Vec1<double> wsum, int ndom,
                        Vec1<const int> dflag, int& status) {
  status = 0;
  if (ndom < 1) return;
  bool any = false;
  for (int d = 1; d <= ndom && !any; ++d) any = dflag[d] == 1;
  if (!any) return;
  for (int i = 1; i <= npoin; ++i) {
    std::fill(logsum.col(i), logsum.col(i) + 6, 0.0);
    wsum[i] = 0.0;
  }
  auto blended = [&](int j) {
    const int d = coltet[j];
    return intmat(1, j) >= 1 && d >= 1 && d <= ndom && dflag[d] > 0;
  };
  for (int j = 1; j <= nelem; ++j) {
    if (!blended(j)) continue;
    status = 1;
    const int* tet = intmat.col(j);
    double m[6], det = 0.0, q = 0.0;
    zub_tetmetric_(coord, tet, m, det, q, status);
    if (status != 0) continue;
    double lam[3], vec[9];
    eigen3_(m, lam, vec);
    bool ok = true;
    for (double& l : lam) {
      // Capping at q keeps the size from falling below the shortest edge: with q = 4, an
      // eigenvalue of 100 (size 0.1) becomes 4 (size 0.5).
      l = std::min(std::fabs(l), q);
      // The logarithm needs a positive value; the negated test also catches NaN. One bad
      // eigenvalue drops the whole element.
      if (!(l > 0.0)) {
        ok = false;
        break;
      }
      l = std::log(l);
    }
    if (!ok) continue;
    double lg[6];
    getmet3_(lam, vec, lg);
    // The absolute value makes the weight independent of the vertex order.
    const double w = std::fabs(det);
    for (int k = 0; k < 4; ++k) {
      const int v = tet[k];
      for (int c = 1; c <= 6; ++c) logsum(c, v) += w * lg[c - 1];
      wsum[v] += w;
    }
  }
  int count = 0;
  for (int i = 1; i <= npoin; ++i) {
    const double s = wsum[i];
    // Vertices that no blended element reached keep their metric, and the division below never
    // meets a zero weight.
    if (!(s > 0.0)) continue;
    double* mean = logsum.col(i);
    // Done in place: logsum ends up holding the mean metric, not the sums.
    for (int c = 0; c < 6; ++c) mean[c] /= s;
    getexpmet_(1, Cols<double>(mean, 6));
    double res[6];
    vardoa_intermet_(mean, met.col(i), res, status);
    std::copy(res, res + 6, met.col(i));
    ++count;
  }
  kprint(count, " metric corrected in zub_blendbltetmet ");
}

void zub_colorblmesh_(int nlev, RefBook* book, int npoin, int nelem, int nface, Cols<const int> intmat,
                      Cols<const int> bface, Vec1<const int> lfasu, int nsurf, Cols<const int> bsurf, Vec1<int> stag,
                      int ndom, int medge, int* ledge, Vec1<int> work1, Vec1<int> work2, Vec1<int> coltet) {
  if (nlev <= 0) return;
  int nedge = 0, ierr = 0;
  getedge3_el_(npoin, nface, nelem, medge, nedge, bface, intmat, Cols<int>(ledge, 2), work1, work2, ierr);
  // An edge list that does not fit is built again, whole, in a list of its own: the rings are
  // never made from an unfinished list.
  std::vector<int> grown;
  int* edges = ledge;
  if (ierr != 0) {
    // Six edges per tetrahedron and three per triangle bound the list even if none is shared: 2
    // tetrahedra and 4 triangles give 25.
    const int cap = 6 * std::max(nelem, 0) + 3 * std::max(nface, 0) + 1;
    grown.assign(2 * std::size_t(cap), 0);
    ierr = 0;
    getedge3_el_(npoin, nface, nelem, cap, nedge, bface, intmat, Cols<int>(grown.data(), 2), work1, work2, ierr);
    edges = grown.data();
  }
  kprint(" nedge ", nedge, ndom);
  // Each edge puts a neighbour in the rings of both its ends.
  const int mlist = 2 * nedge + 1;
  const std::size_t nv = std::size_t(std::max(npoin, 1));
  std::vector<int> rstart(nv + 1), rlist(static_cast<std::size_t>(mlist)), level(nv), list(nv);
  int ntot = 0;
  am_psupoin_(npoin + 1, npoin, nedge, mlist, ntot, Cols<const int>(edges, 2), Vec1<int>(rstart.data()),
              Vec1<int>(rlist.data()), work1, ierr);
  for (int i = 1; i <= nsurf; ++i) {
    stag[i] = 0;
    if (bsurf(3, i) == 1) {
      kprint(" BL-Ref ", i);
      stag[i] = 1;
    }
  }
  int nlist = 0;
  zub_votopolentag_(nsurf, stag, npoin, nface, bface, lfasu, Vec1<const int>(rstart.data()), Vec1<const int>(rlist.data()),
                    nlist, Vec1<int>(level.data()), Vec1<int>(list.data()));
  for (int j = 1; j <= nelem; ++j) {
    if (intmat(1, j) < 1) continue;
    // Starts above any level accepted below, so the first vertex inside always lowers it.
    int lmin = nlev;
    bool inside = true;
    for (int k = 1; k <= 4 && inside; ++k) {
      const int l = level[std::size_t(intmat(k, j) - 1)];
      inside = l >= 0 && l <= nlev - 1;
      lmin = std::min(lmin, l);
    }
    // All four vertices must lie within the first nlev levels, and the lowest gives the layer.
    // With nlev = 3 and ndom = 5, levels 1 2 2 1 give 6; a vertex at level 3 or -1 leaves the old
    // number.
    if (inside) coltet[j] = ndom + lmin;
  }
  zub_updatedomn_(book);
}
