/*
 * Judges how closely surface triangles follow the surface, by dot products between a triangle's
 * normal and reference normals at its vertices; the smallest product is kept, starting from 1.
 * Some checks measure existing triangles, others the fan that would join a point c to the border
 * of a cavity. The fan checks stamp the cavity with a fresh counter value and then walk its border
 * through one shared helper. Reference normals come from the background surface or from those
 * stored with surface points. The other routines print a deviation report or run small consistency
 * checks.
 */
#include "kernel/surface/am_geoapp.hpp"

#include <algorithm>

#include "kernel/cavity/am_genloc.hpp"
#include "kernel/quality/am_qual.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Local edge k of a triangle joins its vertices (2,3), (3,1), (1,2).
constexpr int kEdgeEnds[3][2] = {{2, 3}, {3, 1}, {1, 2}};


// The stored normal of vertex w when it is a surface point, else null.
const double* stored_normal(const SrfBoundary& m, int w) {
  const int ip = m.lpoib[w];
  if (ip < 1 || m.bconi(4, ip) != 2) return nullptr;
  // The normal fills rows 3 to 5 of the column, so the first two values are stepped over.
  return m.bconr.col(ip) + 2;
}

// The range test comes first, so an entry of 0 is not used as an index. A first vertex of 0 or
// less marks a triangle that is no longer in use.
bool live(Cols<const int> bface, int f) { return f >= 1 && bface(1, f) > 0; }

// Stamps the live triangles of the cavity with a fresh value and returns it.
int stamp_cavity(Cols<const int> bface, StampCounter& counter, Vec1<int> fstamp, int ncav, Vec1<const int> lcav) {
  // A fresh value makes the stamps of earlier cavities stale, so fstamp needs no clearing.
  const int s = counter.fresh();
  for (int i = 1; i <= ncav; ++i)
    if (live(bface, lcav[i])) fstamp[lcav[i]] = s;
  return s;
}

// Calls fn(f, u, v) for every border edge (u, v) of the stamped cavity that does not contain c; fn
// returns false to stop. `skip(f, k, u, v)` removes open border edges the caller does not fan.
template <class Skip, class Fn>
void for_each_fan_edge(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> fstamp, int stamp, int c,
                       int ncav, Vec1<const int> lcav, Skip skip, Fn fn) {
  for (int i = 1; i <= ncav; ++i) {
    const int f = lcav[i];
    if (!live(bface, f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      // The ends follow the vertex order of the triangle. For (10, 20, 30) and k = 2 the edge is
      // (30, 10), so the fan triangle (c, 30, 10) turns the same way as the old one with c in
      // place of 20.
      const int u = bface(kEdgeEnds[k - 1][0], f), v = bface(kEdgeEnds[k - 1][1], f);
      // Dead triangles were not stamped, so an edge shared with one counts as border.
      if (g > 0 && fstamp[g] == stamp) continue;  // inner edge of the cavity
      if (g <= 0 && skip(u, v)) continue;
      // An edge through c would give a triangle with two equal vertices.
      if (u == c || v == c) continue;
      if (!fn(f, u, v)) return;
    }
  }
}

}  // namespace

// An empty list or a missing background leaves geoapp at 1, so 1 does not prove that anything was
// measured.
void am_chkgeoapp0_(int nlist, Vec1<const int> list, Cols<const int> bface, Vec1<const int> lfasu,
                    const SrfBoundary& m, const SrfBackground& b, double& geoapp) {
  geoapp = 1.0;
  if (b.nfacb <= 0) return;
  for (int i = 1; i <= nlist; ++i) {
    const int f = list[i];
    if (!live(bface, f)) continue;
    const int* v = bface.col(f);
    double n[3];
    int flag = 0;
    gnorfaeps_(0, m.coord, v, n, flag);
    double n1[3], n2[3], n3[3];
    int ierr = 0;
    getfacenormalp3_(lfasu[f], v, n, m, b, n1, n2, n3, ierr);
    // A vertex without a background normal leaves the triangle unmeasured.
    if (ierr != 0) continue;
    // The worst corner decides: products of 0.98, 0.91 and 0.95 bring geoapp down from 1 to 0.91.
    geoapp = std::min({geoapp, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
  }
}

namespace {

// am_chkgeoapp1_, given up at qstop when `bounded`.
void check_fan(const SrfFan& f, StampCounter& counter, Vec1<int> pmark, Vec1<int> fstamp, int c, int ctype, int ncav,
               Vec1<const int> lcav, int nline, Cols<const int> lline, const SrfBoundary& m, const SrfBackground& b,
               double& qworst, double& geoapp, int& ierr, bool bounded, double qstop) {
  // The results cover the whole fan only when ierr stays kGeoappOk. After an early stop they cover
  // the triangles seen so far, except that a missing normal forces geoapp to -1.
  ierr = kGeoappOk;
  // With no background there is nothing to compare with, so the fan is accepted without a visit
  // and without drawing a stamp.
  if (b.nfacb <= 0) {
    qworst = 1.0;
    geoapp = 1.0;
    return;
  }
  // Larger quality values are worse, so the running maximum starts at 0.
  qworst = 0.0;
  geoapp = 1.0;
  const int stamp = stamp_cavity(f.bface, counter, fstamp, ncav, lcav);
  // Vertices and triangles can share one stamp value because they are marked in separate arrays.
  for (int e = 1; e <= nline; ++e) pmark[lline(1, e)] = pmark[lline(2, e)] = stamp;
  if (ncav <= 0) return;
  // A line point or a corner makes no triangle with the line edges on the border of its cavity.
  auto line_edge = [&](int u, int v) {
    // The marks are a quick rejection; the loop is still needed. With line edges (1, 2) and (2,
    // 3), vertices 1 and 3 are both marked although (1, 3) is no line edge. A ctype above 1
    // switches the exclusion off.
    if (ctype > 1 || pmark[u] != stamp || pmark[v] != stamp) return false;
    for (int e = 1; e <= nline; ++e) {
      const int a = lline(1, e), z = lline(2, e);
      if ((a == u && z == v) || (a == v && z == u)) return true;
    }
    return false;
  };
  for_each_fan_edge(f.bface, f.fsufa, fstamp, stamp, c, ncav, lcav, line_edge, [&](int t, int u, int v) {
    double area = 0.0, q = 0.0;
    qualfa0_(c, u, v, m.coord, f.met, area, q, 1);
    qworst = std::max(qworst, q);
    // qworst can only grow, so once it reaches qstop the rest of the fan cannot bring it back
    // below.
    if (bounded && qworst >= qstop) {
      ierr = kGeoappWorse;
      return false;
    }
    const int tri[3] = {c, u, v};
    double n[3];
    int flag = 0;
    gnorfaeps_(0, m.coord, tri, n, flag);
    if (flag != 0) {
      ierr = kGeoappDegenerate;
      return false;
    }
    if (m.lpoib[c] < 1 || m.lpoib[u] < 1 || m.lpoib[v] < 1) {
      // No boundary point, hence no surface normal: the fan cannot be judged.
      kprint(" ## internal : geoapp1 : inserting ", c, " cavity ", ncav, " nline ", nline);
      kprint(" ## internal : invalid triangle ", c, u, v);
      kprint(" ## internal : lpoib ", m.lpoib[c], m.lpoib[u], m.lpoib[v]);
      ierr = kGeoappNoNormal;
      geoapp = -1.0;
      return false;
    }
    double n1[3], n2[3], n3[3];
    int err = 0;
    // The new triangle is judged on the surface of t, the cavity triangle whose border edge it
    // takes over.
    getfacenormalp3_(f.lfasu[t], tri, n, m, b, n1, n2, n3, err);
    if (err != 0) {
      ierr = kGeoappNoNormal;
      geoapp = -1.0;
      return false;
    }
    geoapp = std::min({geoapp, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
    // At zero or below, the triangle stands at a right angle to a reference normal or faces away
    // from it.
    if (geoapp <= 0.0) {
      ierr = kGeoappFolded;
      return false;
    }
    return true;
  });
}

}  // namespace

// Visits the fan whatever its quality. The 0.0 passed on is not compared, as bounded is false; if
// it were, the first triangle would already stop the check.
void am_chkgeoapp1_(const SrfFan& f, StampCounter& counter, Vec1<int> pmark, Vec1<int> fstamp, int c, int ctype,
                    int ncav, Vec1<const int> lcav, int nline, Cols<const int> lline, const SrfBoundary& m,
                    const SrfBackground& b, double& qworst, double& geoapp, int& ierr) {
  check_fan(f, counter, pmark, fstamp, c, ctype, ncav, lcav, nline, lline, m, b, qworst, geoapp, ierr, false, 0.0);
}

// For a caller with a quality to beat: a fan that reaches qstop ends with kGeoappWorse.
void am_chkgeoapp1_(const SrfFan& f, StampCounter& counter, Vec1<int> pmark, Vec1<int> fstamp, int c, int ctype,
                    int ncav, Vec1<const int> lcav, int nline, Cols<const int> lline, const SrfBoundary& m,
                    const SrfBackground& b, double& qworst, double& geoapp, int& ierr, double qstop) {
  check_fan(f, counter, pmark, fstamp, c, ctype, ncav, lcav, nline, lline, m, b, qworst, geoapp, ierr, true, qstop);
}

// Measures triangles nfold + 1 to nfnew, so 200 and 206 select the six from 201 to 206. It uses
// stored normals and needs no background; vertices without one are left out.
void am_chkgeoapp2_(int nfold, int nfnew, Cols<const int> bface, const SrfBoundary& m, double& geoapp) {
  geoapp = 1.0;
  for (int f = std::max(nfold, 0) + 1; f <= nfnew; ++f) {
    if (!live(bface, f)) continue;
    const int* v = bface.col(f);
    double n[3];
    int flag = 0;
    gnorfaeps_(0, m.coord, v, n, flag);
    for (int k = 0; k < 3; ++k)
      if (const double* nw = stored_normal(m, v[k])) geoapp = std::min(geoapp, dot3(n, nw));
  }
}

// Tries c at pos without moving it: only the coordinates of u and v are read from the mesh. The
// trial normal nor counts only when c is a surface point. Open border edges are fanned too, since
// none refuses nothing.
void am_chkgeoapp3_(Cols<const int> bface, Cols<const int> fsufa, StampCounter& counter, Vec1<int> fstamp, int c,
                    const double* pos, const double* nor, int ncav, Vec1<const int> lcav, const SrfBoundary& m,
                    double& geoapp) {
  geoapp = 1.0;
  const int stamp = stamp_cavity(bface, counter, fstamp, ncav, lcav);
  const bool csurf = stored_normal(m, c) != nullptr;
  auto none = [](int, int) { return false; };
  for_each_fan_edge(bface, fsufa, fstamp, stamp, c, ncav, lcav, none, [&](int, int u, int v) {
    double n[3] = {0.0, 0.0, 0.0};
    int flag = 0;
    gnorfapeps_(pos, m.coord.col(u), m.coord.col(v), n, flag);
    if (csurf) geoapp = std::min(geoapp, dot3(n, nor));
    if (const double* nu = stored_normal(m, u)) geoapp = std::min(geoapp, dot3(n, nu));
    if (const double* nv = stored_normal(m, v)) geoapp = std::min(geoapp, dot3(n, nv));
    return true;
  });
}

// Builds the same fan as am_chkgeoapp3_, but with c at its present coordinates and with its own
// stored normal.
void am_chkrdgapp1_(Cols<const int> bface, Cols<const int> fsufa, StampCounter& counter, Vec1<int> fstamp, int c,
                    int ncav, Vec1<const int> lcav, const SrfBoundary& m, double& geoapp) {
  geoapp = 1.0;
  const int stamp = stamp_cavity(bface, counter, fstamp, ncav, lcav);
  auto none = [](int, int) { return false; };
  for_each_fan_edge(bface, fsufa, fstamp, stamp, c, ncav, lcav, none, [&](int, int u, int v) {
    const int tri[3] = {c, u, v};
    double n[3];
    int flag = 0;
    gnorfaeps_(0, m.coord, tri, n, flag);
    for (int w : tri)
      if (const double* nw = stored_normal(m, w)) geoapp = std::min(geoapp, dot3(n, nw));
    return true;
  });
}

// Sets flag for a triangle that has a typed line edge and is degenerate or has an angle above 170.
// Angles of 172, 5 and 3 are therefore accepted when no edge is typed. An edge found with type 0
// does not count as a line edge.
void am_facelin_(SurfMesh& sm, Cols<const double> coord, const int* tri, int& flag) {
  flag = 0;
  for (int k = 0; k < 3; ++k) {
    const int a = tri[kEdgeEnds[k][0] - 1], z = tri[kEdgeEnds[k][1] - 1];
    int found = 0, type = 0;
    glofndhashefr_(&sm, std::min(a, z), std::max(a, z), found, type);
    if (found == 0 || type == 0) continue;
    double angles[3];
    int degenerate = 0;
    trisli_(coord, tri[0], tri[1], tri[2], angles, degenerate);
    if (degenerate != 0 || std::max({angles[0], angles[1], angles[2]}) > 170.0) {
      flag = 1;
      continue;
    }
    return;
  }
}

// An nlist of 0 means all nface triangles, not none. Both ppoint and worst may be null when the
// caller does not want them.
double am_rprtgeoappisurf_(int nbpoi, int nface, Cols<const int> bface, Vec1<const int> lfasu, int isurf, int nlist,
                           Vec1<const int> list, const SrfBoundary& m, Vec1<double> ppoint, int* worst) {
  const bool keep = ppoint.data() != nullptr;
  if (keep)
    for (int ip = 1; ip <= nbpoi; ++ip) ppoint[ip] = 1.0;
  double cmin = 1.0;
  int tworst = 0, unchecked = 0;
  const int n = nlist > 0 ? nlist : nface;
  for (int i = 1; i <= n; ++i) {
    const int f = nlist > 0 ? list[i] : i;
    if (!live(bface, f) || lfasu[f] != isurf) continue;
    const int* v = bface.col(f);
    double nf[3];
    int flag = 0;
    gnorfaeps_(0, m.coord, v, nf, flag);
    double value = 1.0;
    bool measured = false;
    for (int k = 0; k < 3; ++k) {
      const int w = v[k];
      if (m.lpoib[w] < 1) {
        kprint("  ## ERROR: AM_RPRTGEOAPP: A TRAINGLE POINT IS NOT A BOUNDARY POINT  ");
        kprint("  FACE ", f, "= ", v[0], v[1], v[2]);
        kprint(" LPOIB ", m.lpoib[v[0]], m.lpoib[v[1]], m.lpoib[v[2]]);
        continue;
      }
      const double* nw = stored_normal(m, w);
      if (!nw) continue;
      const double d = dot3(nf, nw);
      value = std::min(value, d);
      // ppoint is indexed by boundary point, not by vertex, and keeps the lowest product over the
      // triangles around the point.
      if (keep) ppoint[m.lpoib[w]] = std::min(ppoint[m.lpoib[w]], d);
      measured = true;
    }
    // Counted apart, so that the default value of 1 does not pass for a perfect fit.
    if (!measured) {
      ++unchecked;
      continue;
    }
    // The test is strict: if no triangle falls below 1, tworst stays 0 and no face is printed.
    if (value < cmin) {
      cmin = value;
      tworst = f;
    }
  }
  kprint("  ");
  kprint("  -- Geometric deviation  ", cmin);
  if (tworst > 0) kprint("     for face ", tworst, "=", bface(1, tworst), bface(2, tworst), bface(3, tworst));
  kprint(unchecked, " un-checked face ");
  kprint(" ");
  if (worst) *worst = tworst;
  return cmin;
}

// Reports boundary points that belong to an element but to no triangle. The work arrays need npoin
// entries and keep the last element and triangle seen at a vertex, with 0 for none; a point in no
// element is passed over.
void am_chksrf2_(int npoin, int nbpoi, int nface, int nelem, Cols<const int> bconi, Cols<const int> bface,
                 Cols<const int> intmat, Vec1<int> work1, Vec1<int> work2) {
  for (int v = 1; v <= npoin; ++v) work1[v] = work2[v] = 0;
  for (int f = 1; f <= nface; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) work2[bface(k, f)] = f;
  for (int e = 1; e <= nelem; ++e)
    if (intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k) work1[intmat(k, e)] = e;
  for (int ip = 1; ip <= nbpoi; ++ip) {
    const int v = bconi(1, ip);
    if (v < 1 || v > npoin || work1[v] == 0 || work2[v] != 0) continue;
    const int e = work1[v];
    kprintf("  ## internal check: boundary point disconnected  from surface %10d type %3d but in element %12d = "
            "%10d%10d%10d%10d\n",
            v, bconi(4, ip), e, intmat(1, e), intmat(2, e), intmat(3, e), intmat(4, e));
  }
}

// Looks at no elements, so unlike am_chksrf2_ it also reports a boundary point that nothing uses.
void am_chksrf_(int npoin, int nbpoi, int nface, Cols<const int> bconi, Cols<const int> bface, Vec1<int> work) {
  for (int v = 1; v <= npoin; ++v) work[v] = 0;
  for (int f = 1; f <= nface; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) work[bface(k, f)] = f;
  for (int ip = 1; ip <= nbpoi; ++ip) {
    const int v = bconi(1, ip);
    if (v < 1 || v > npoin || work[v] != 0) continue;
    kprintf("  ## internal check: boundary point disconnected  from surface %10d type %3d\n", v, bconi(4, ip));
  }
}

void am_chkbkge_(int ld, int n, const int* table) {
  const Cols<const int> t(table, ld);
  int count = 0;
  // Row 6 is read, so ld must be at least 6. The comparison adds 1 for an entry of 0 or less:
  // entries 4, 0 and -1 count as 2.
  for (int r = 1; r <= n; ++r) count += t(6, r) <= 0;
  kprint(" number of null germs ", count);
}
