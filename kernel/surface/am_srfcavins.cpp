/*
 * Inserts a point into a surface triangulation: an inisrfcav routine picks the triangles to
 * remove, then srfcavins_ lists their border sides, tests the fan from the point to those sides,
 * writes it and deletes the old triangles. The steps share the neighbour table fsufa and the visit
 * stamps, and border records name a triangle by its position in lcav, so that list must not be
 * reordered between them. Room and geometry are tested before the first write to the
 * triangulation; a topology error found later ends the run, since nothing is rolled back.
 */
#include "kernel/surface/am_srfcavins.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/topo/am_hashefr.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Compared with a squared length, so it stands for a distance of 1e-6, the same tolerance as
// kOnEdge, which is compared with a plain distance.
constexpr double kCoincident2 = 1e-12;
constexpr double kOnEdge = 1e-6;
// Lets a new triangle turn by up to about 84 degrees from the one it replaces.
constexpr double kMinCosine = 0.1;
constexpr int kChainWalkMax = 1024;  // triangles walked around one non-manifold edge

// The local edge (1..3) of triangle f joining vertices a and b (either order), 0 when none.
int local_edge(Cols<const int> bface, int f, int a, int b) {
  for (int k = 1; k <= 3; ++k) {
    const int u = bface(kTriEdge[k - 1][0], f), v = bface(kTriEdge[k - 1][1], f);
    if ((u == a && v == b) || (u == b && v == a)) return k;
  }
  return 0;
}

[[noreturn]] void chain_topology_stop() {
  kprint("  ## ERROR: REPLACESRFHE: INVALID TOPOLOGY ");
  vardoa_internalexit_();
}

struct EdgeRec {
  int a, b, pos, k;
};

}  // namespace

void inisrfcav_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, int ipins, int iface,
                int mcav, int& ncav, int* lcav, int& iopen, int* open_edge, int& icoin, int& status) {
  ncav = 0;
  iopen = 0;
  icoin = 0;
  if (iface < 1 || bface(1, iface) <= 0) {
    status = 1;
    return;
  }
  status = 0;
  const double* p = coord.col(ipins);
  const int* tri = bface.col(iface);
  double nor[3];
  gnorfa_(0, coord, tri, nor);
  {
    double d = 0.0, bary[3] = {0, 0, 0}, copro[3] = {p[0], p[1], p[2]};
    int ans = 0, icase = 0;
    isinface2loc_(3, 0, coord.data(), tri, nor, p, d, bary, copro, ans, icase);
    if (std::isnan(d)) {
      kprint(" distance face ", d, " ipins ", ipins);
      bystep_();
    }
  }
  // Vertices are tested before edges: a point on a vertex is also within tolerance of the two
  // edges meeting there, and would otherwise be taken for an edge point.
  for (int i = 0; i < 3; ++i) {
    const double* v = coord.col(tri[i]);
    const double d[3] = {p[0] - v[0], p[1] - v[1], p[2] - v[2]};
    if (dot3(d, d) <= kCoincident2) {
      icoin = tri[i];
      status = 2;
      return;
    }
  }
  for (int k = 1; k <= 3; ++k) {
    const int edge[2] = {tri[kTriEdge[k - 1][0] - 1], tri[kTriEdge[k - 1][1] - 1]};
    double d = 0.0, w[2] = {0, 0}, copro[3] = {0, 0, 0};
    int ans = 0, iend = 0;
    isinedge2loc_(3, 0, coord.data(), edge, p, d, w, copro, ans, iend);
    // The first edge in the order 1, 2, 3 that is near enough decides, and the function returns
    // from inside the loop; a point near none of them falls through to the single-triangle cavity.
    if (d > kOnEdge) continue;
    inisrfcav1_(bface, fsufa, iface, k, mcav, ncav, lcav, status);
    if (status != 0) return;
    // The point splits this open edge, so the pair has to reach srfcavins_ through excl. Otherwise
    // the edge counts as a border side and gives a flat triangle (ipins, a, b), refused with
    // status 2.
    if (fsufa(k, iface) == 0) {
      iopen = 1;
      open_edge[0] = edge[0];
      open_edge[1] = edge[1];
    }
    return;
  }
  if (mcav < 1) {
    status = 2;
    return;
  }
  inisrfcav2_(iface, ncav, lcav, status);
}

void inisrfcav0_(Cols<const int> bface, Cols<const int> fsufa, int ipins, int germ, StampCounter& counter,
                 Vec1<int> stamp, int mcav, int& ncav, int* lcav, int* lpos, int& status) {
  ncav = 0;
  status = 0;
  ballfr_(bface, fsufa, stamp, counter, ipins, germ, mcav, ncav, Vec1<int>(lcav), Vec1<int>(lpos), status);
  if (status != 0) kprint("  ## ERROR: INISRFCAV0: BALLFR FAILS ", status);
}

void inisrfcav1_(Cols<const int> bface, Cols<const int> fsufa, int iface, int k, int mcav, int& ncav, int* lcav,
                 int& status) {
  status = 0;
  shellhe_(bface, fsufa, iface, k, mcav, ncav, Vec1<int>(lcav), status);
  if (status != 0) kprint("  ## ERROR: INISRFCAV1: SHELLHE FAILS ", status);
}

void inisrfcav2_(int iface, int& ncav, int* lcav, int& status) {
  ncav = 1;
  lcav[0] = iface;
  status = 0;
}

void srfcavedg_(Cols<const int> bface, Cols<const int> fsufa, int ipins, int nexcl, const int* excl, int ncav,
                const int* lcav, StampCounter& counter, Vec1<int> stamp, int medge, int& nedge, Cols<int> edges,
                int& status) {
  // The whole cavity is stamped before any side is examined, because a side may lead to a triangle
  // that comes later in lcav.
  const int st = counter.fresh();
  for (int c = 0; c < ncav; ++c)
    if (lcav[c] >= 1) stamp[lcav[c]] = st;
  auto excluded = [&](int a, int b) {
    for (int e = 0; e < nexcl; ++e)
      if ((excl[2 * e] == a && excl[2 * e + 1] == b) || (excl[2 * e] == b && excl[2 * e + 1] == a)) return true;
    return false;
  };
  nedge = 0;
  for (int c = 0; c < ncav; ++c) {
    const int K = lcav[c];
    if (K < 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int a = bface(kTriEdge[k - 1][0], K), b = bface(kTriEdge[k - 1][1], K);
      // When the cavity is the ball of ipins, this leaves only the sides opposite to it.
      if (a == ipins || b == ipins) continue;
      const int v = fsufa(k, K);
      // Two triangles sharing one edge have 6 sides; the shared one is dropped from both, which
      // leaves 4 records. A zero or negative link is a border side unless its vertex pair is
      // excluded, whatever triangle lies behind it.
      if (v > 0 ? stamp[v] == st : excluded(a, b)) continue;
      if (nedge >= medge) {
        // the records 1..medge are written; the count never names a record past the capacity
        status = 1;
        return;
      }
      ++nedge;
      edges(1, nedge) = a;
      edges(2, nedge) = b;
      // The position counts the ignored entries of lcav too, so it can index lcav directly.
      edges(3, nedge) = c + 1;
      edges(4, nedge) = k;
    }
  }
}

void srfcavgeo_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi, Cols<const double> bconr,
                Cols<const int> bface, int ipins, int nedge, const int* lcav, Cols<const int> edges, double* cosrec,
                double& cosmin) {
  cosmin = 1.0;
  for (int r = 1; r <= nedge; ++r) {
    if (edges(1, r) <= 0) continue;
    const int K = lcav[edges(3, r) - 1], k = edges(4, r);
    const int a = bface(kTriEdge[k - 1][0], K), b = bface(kTriEdge[k - 1][1], K);
    if (a == ipins || b == ipins) continue;
    double nk[3], n[3];
    int flag = 0;
    gnorfa_(0, coord, bface.col(K), nk);
    // A cyclic shift of the (ipins, a, b) that srfcavins_ writes, so the normal points the same
    // way.
    const int tri[3] = {a, b, ipins};
    gnorfaeps_(0, coord, tri, n, flag);
    if (flag != 0) {
      // The lowest possible cosine, so a flat triangle ranks below every triangle that has a
      // normal.
      cosrec[r - 1] = -1.0;
      cosmin = -1.0;
      continue;
    }
    double c = 1.0;
    for (int v : tri) {
      const int ib = lpoib[v];
      const double* rv = nk;
      double own[3];
      // Only type 2 points are compared with a normal of their own; interior vertices (ib 0),
      // corners, line and interface points fall back to the normal of the replaced triangle.
      if (ib > 0 && bconi(4, ib) == 2) {
        own[0] = bconr(3, ib);
        own[1] = bconr(4, ib);
        own[2] = bconr(5, ib);
        rv = own;
      }
      c = std::min(c, dot3(n, rv));
    }
    cosrec[r - 1] = c;
    cosmin = std::min(cosmin, c);
  }
}

int srfcav_hash_buckets(int nrec) {
  int p = 0;
  // For 5 records ln 10 / ln 2 is 3.32, so p is 3 and there are 8 buckets. For 4 records the
  // slightly large divisor gives just under 3, so p is 2 and there are 4.
  if (nrec > 0) p = int(std::log(2.0 * nrec) / 0.6931471824645996);
  int nhash = 1;
  for (int i = 0; i < p && nhash < kSrfCavEdges; ++i) nhash *= 2;
  return nhash;
}

// Walks the cycle from iface to the entry that names iold. With the cycle 5, 9, 12 and iface =
// iold = 5, inew = 20, the walk passes 9 and finds -5 at 12, which becomes -20.
void replacesrfhe_(Cols<const int> bface, Cols<int> fsufa, int iface, int iedge, int iold, int inew, int& status) {
  const int e = fsufa(iedge, iface);
  if (e >= 0) {
    status = 1;
    return;
  }
  if (-e == iold) {
    fsufa(iedge, iface) = -inew;
    status = 0;
    return;
  }
  const int a = bface(kTriEdge[iedge - 1][0], iface), b = bface(kTriEdge[iedge - 1][1], iface);
  int g = -e;
  for (int step = 0; step < kChainWalkMax; ++step) {
    // Being back at the start means iold is not in the cycle. When iold is iface itself, the test
    // on x below catches it one step earlier.
    if (g == iface) chain_topology_stop();
    // The same edge can have a different local number in each triangle, so it is looked up by its
    // vertices.
    const int k = local_edge(Cols<const int>(bface.data(), bface.ld()), g, a, b);
    if (k == 0) chain_topology_stop();
    const int x = fsufa(k, g);
    if (x >= 0) {
      status = 1;
      return;
    }
    if (-x == iold) {
      fsufa(k, g) = -inew;
      status = 0;
      return;
    }
    g = -x;
  }
  // Reached when the links loop without ever coming back to iface; the step limit ends such a
  // walk.
  chain_topology_stop();
}

void srfcavins_(int npoin, int mface, int& nface, int ipins, Cols<const double> coord, Cols<int> bface,
                Cols<int> fsufa, Vec1<int> lfasu, StampCounter& counter, Vec1<int> stamp, int nexcl, const int* excl,
                int ncav, const int* lcav, int& icap, int& status) {
  const Cols<const int> cbface(bface.data(), bface.ld());
  // 1.-2. The cavity stamped, its boundary edges.
  int edg[4 * kSrfCavEdges];
  // srfcavedg_ writes its status only on overflow, so est has to start at 0.
  int nrec = 0, est = 0;
  srfcavedg_(cbface, Cols<const int>(fsufa.data(), fsufa.ld()), ipins, nexcl, excl, ncav, lcav, counter, stamp,
             kSrfCavEdges, nrec, Cols<int>(edg, 4), est);
  if (est != 0) {
    status = 1;
    icap = 0;
    return;
  }
  EdgeRec rec[kSrfCavEdges];
  for (int r = 0; r < nrec; ++r) rec[r] = {edg[4 * r], edg[4 * r + 1], edg[4 * r + 2], edg[4 * r + 3]};
  // 3. Room for the fan.
  if (nface + nrec > mface) {
    status = 100;
    icap = 1;
    return;
  }
  status = 0;
  icap = 0;
  // 4. Every new triangle formed and close to the one it replaces.
  for (int r = 0; r < nrec; ++r) {
    // The whole fan is tested before any of it is written, so a refusal at the last record still
    // leaves the triangles and links untouched.
    const int K = lcav[rec[r].pos - 1];
    double nold[3], nnew[3];
    int flag = 0;
    gnorfa_(0, coord, cbface.col(K), nold);
    const int tri[3] = {ipins, rec[r].a, rec[r].b};
    gnorfaeps_(0, coord, tri, nnew, flag);
    if (flag != 0) {
      status = 2;
      return;
    }
    if (dot3(nold, nnew) < kMinCosine) {
      status = 3;
      return;
    }
  }
  // 5. The hash of the new interior edges.
  const int nhash = srfcav_hash_buckets(nrec);
  int heads[kSrfCavEdges], records[6 * kSrfCavEdges], occ[3 * kSrfCavEdges];
  int nlist = 0, nocc = 0;
  am_inihshefr2_(nhash, nlist, nocc, Vec1<int>(heads));
  bool hash_failed = false;
  // Kept because nface grows with each new triangle; the final check starts here.
  const int first_new = nface + 1;
  // 6.-8. The fan, linked to the outside.
  for (int r = 0; r < nrec; ++r) {
    // K is still intact here: its link across edge k and its reference are read now, and its
    // deletion waits until the whole fan is linked.
    const int K = lcav[rec[r].pos - 1];
    const int a = rec[r].a, b = rec[r].b, k = rec[r].k;
    const int L = nface + 1;
    bface(1, L) = ipins;
    bface(2, L) = a;
    bface(3, L) = b;
    bface(4, L) = 0;
    for (int i = 1; i <= 4; ++i) fsufa(i, L) = 0;
    stamp[L] = 0;
    lfasu[L] = lfasu[K];
    nface = L;
    const int v = fsufa(k, K);
    if (v > 0) {
      const int j = local_edge(cbface, v, a, b);
      // The outer neighbour must point back to K, or redirecting its link to L would overwrite an
      // unrelated one.
      if (j == 0 || fsufa(j, v) != K) {
        kprint("  ## ERROR : SRFCAVINS : INVALID TOPOLOGY ");
        vardoa_internalexit_();
      }
      fsufa(1, L) = v;
      fsufa(j, v) = L;
    } else if (v < 0) {
      // L takes over K's successor in the cycle, then the entry that named K is redirected to L.
      // The walk starts from K, whose own link must therefore still be there.
      fsufa(1, L) = v;
      int rs = 0;
      replacesrfhe_(cbface, fsufa, K, k, K, L, rs);
    }
    // Edges 2 and 3 of L are (b, ipins) and (ipins, a). Sorting the pair gives both triangles on
    // such an edge the same hash key.
    for (int j = 2; j <= 3; ++j) {
      int u = bface(kTriEdge[j - 1][0], L), w = bface(kTriEdge[j - 1][1], L);
      hshsort2_(u, w);
      int irec = 0, ierr = 0;
      am_addhshefr2_(u, w, L, j, 0, nhash, kSrfCavEdges, nlist, nocc, Vec1<int>(heads), Cols<int>(records, 6),
                     Cols<int>(occ, 3), irec, ierr);
      if (ierr != 0) hash_failed = true;
    }
  }
  // 9. The interior edges: two owners see each other, more form a cyclic list.
  const Cols<int> recs(records, 6), occs(occ, 3);
  for (int r = 1; r <= nlist && !hash_failed; ++r) {
    const int n = recs(4, r);
    // An edge with a single owner keeps the 0 set at creation and is open, as are the two halves
    // of a split open edge.
    if (n < 2) continue;
    const int o1 = recs(5, r);
    if (n == 2) {
      const int o2 = occs(3, o1);
      fsufa(occs(2, o1), occs(1, o1)) = occs(1, o2);
      fsufa(occs(2, o2), occs(1, o2)) = occs(1, o1);
      continue;
    }
    // Each owner points to the next and the last to the first: owners 20, 21, 22 get -21, -22,
    // -20.
    for (int o = o1; o != 0; o = occs(3, o)) {
      const int next = occs(3, o) != 0 ? occs(3, o) : o1;
      fsufa(occs(2, o), occs(1, o)) = -occs(1, next);
    }
  }
  // 10. The cavity deleted, the fan checked.
  for (int c = 0; c < ncav; ++c)
    if (lcav[c] >= 1) bface(1, lcav[c]) = 0;
  // A hash failure is fatal here, since the fan is already written and the cavity deleted.
  bool bad = hash_failed;
  for (int L = first_new; L <= nface && !bad; ++L) {
    if (bface(1, L) <= 0) continue;
    int ierr = 0;
    chkfavoi_(cbface, Cols<const int>(fsufa.data(), fsufa.ld()), Vec1<const int>(lfasu.data()), L, ierr);
    if (ierr != 0) bad = true;
  }
  if (bad) {
    kprint("  ## FATAL ERROR : SRFCAVINS : INVALID TOPOLOGY ", ipins);
    if (!gmfwrtmshgeo_(nullptr, "srfcav-topo-error.meshb", 3, npoin, 0, nface, coord, Cols<const int>(), cbface,
                       Vec1<const int>(lfasu.data()), 0, Cols<const int>()))
      gmf_debug_unwritten("srfcav-topo-error.meshb");
    vardoa_internalexit_();
  }
}
