/*
 * Supplies the steps that the surface edge operators share around one cavity operation: placing a
 * new point, setting the height target, calling insmetgen0_, recording the triangles it creates
 * and compacting the mesh. The state lives in SrfEdgeMesh, whose counts, marks and germ triangles
 * must stay in step with the arrays, while SrfEdgeWork lends the scratch lists. A split would
 * place its point first, then reconnect, then record the new triangles. Raw arrays of cav are
 * indexed from 0 although points, triangles and records are numbered from 1, hence the many "- 1"
 * offsets.
 */
#include "kernel/surface/am_srfedgeop.hpp"

#include <algorithm>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_msh.hpp"

// The arrays are left uninitialised, so only the entries an operation has written, up to its own
// count, may be read.
SrfEdgeWork::SrfEdgeWork()
    : tball(new int[kSrfOpList]),
      tpos(new int[kSrfOpList]),
      fball(new int[kSrfOpList]),
      fpos(new int[kSrfOpList]),
      elsup(new int[kSrfOpList]),
      fasup(new int[kSrfOpList]),
      work(new int[kSrfOpList]) {}

// The views copy nothing: they look into the arrays of cav and hold only as long as those arrays
// stay in place.
SrfBoundary SrfEdgeMesh::boundary() const {
  return SrfBoundary{Cols<const double>(cav.coord, 3), Vec1<const int>(cav.lpoib), Cols<const int>(cav.bconi, 6),
                     Cols<const double>(cav.bconr, 5)};
}

SrfFan SrfEdgeMesh::fan() const {
  return SrfFan{Cols<const int>(cav.bface, 4), Cols<const int>(cav.fsufa, 4), Vec1<const int>(cav.lfasu),
                Cols<const double>(cav.met, 6)};
}

// Record ib starts at (ib - 1) * 6 and its type is the fourth entry: for ib = 3 that is index 15.
int SrfEdgeMesh::type_of(int v) const {
  const int ib = cav.lpoib[v - 1];
  return ib >= 1 ? cav.bconi[std::size_t(ib - 1) * 6 + 3] : -1;
}

namespace srfop {

Marks::Marks(SrfEdgeMesh& m) : m_(m), sc_(m.cav.imark) {
  volmark::attach_marks(m.cav, sc_);
}

// Hands the advanced mark back, so that later stamps do not repeat values already in the mark
// arrays. Two Marks on one mesh should not overlap, as the last one destroyed overwrites the mark
// of the other.
Marks::~Marks() { m_.cav.imark = sc_.value; }

// Point and triangle numbers may change here, so a number the caller keeps outside the structures
// passed in is stale afterwards.
void compact(SrfEdgeMesh& m, SrfEdgeLists& el, SrfFront& front) {
  {
    Marks marks(m);
    fastmsh5_(m.cav.mesh, 1, m.cav.npoin, m.cav.nbpoi, m.cav.nelem, m.cav.nface, m.comp, marks.counter(), el.nshort,
              el.shorts(), el.nlong, el.longs(), front.n1, Vec1<int>(front.l1), front.n2, Vec1<int>(front.l2),
              m.memspace);
  }
  if (m.base.data() == nullptr) return;
  const Cols<const int> bface(m.cav.bface, 4);
  // Cleared first, so that a point no live triangle holds ends with 0 and not with an old number.
  // Of several triangles at a point the highest-numbered one stays.
  for (int p = 1; p <= m.cav.npoin; ++p) m.base[p] = 0;
  for (int f = 1; f <= m.cav.nface; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) m.base[bface(k, f)] = f;
}

bool record_new_triangles(SrfEdgeMesh& m, int nface0, SrfFront& front) {
  const Cols<const int> bface(m.cav.bface, 4);
  const int nnew = m.cav.nface - nface0;
  bool ok = true;
  for (int which = 0; which < 2; ++which) {
    int& n = which == 0 ? front.n1 : front.n2;
    int* l = which == 0 ? front.l1 : front.l2;
    if (l == nullptr) continue;
    // nnew also counts new triangles already deleted, so the test errs on the early side. With a
    // capacity of 100, n = 95 and nnew = 10, the list is compacted; if that leaves 80 entries, all
    // ten fit.
    if (n + nnew > m.cav.mface) cmparray_(m.cav.nface, n, bface, Vec1<int>(l));
    for (int f = nface0 + 1; f <= m.cav.nface; ++f) {
      if (bface(1, f) <= 0) continue;
      if (n >= m.cav.mface) {
        // Leaves this list only; the other one is still filled.
        ok = false;
        break;
      }
      l[n++] = f;
    }
  }
  // Done even when a list overflowed, because the former germ of a vertex may have been deleted by
  // the operation.
  if (m.base.data() != nullptr)
    for (int f = nface0 + 1; f <= m.cav.nface; ++f)
      if (bface(1, f) > 0)
        for (int k = 1; k <= 3; ++k) m.base[bface(k, f)] = f;
  if (!ok) {
    kprint("  ## ERROR: ADAPSURF: INCREASE MFACE ", m.cav.mface);
    kline("  RE-COMPILATION NEEDED");
  }
  return ok;
}

bool least_eigenvalue(const SrfEdgeMesh& m, int ip, double& lam) {
  double ev[3], vec[9];
  int jerr = 0;
  eigen3e_(m.cav.met + std::size_t(ip - 1) * 6, ev, vec, jerr);
  // The smallest is searched for, so no order of the eigenvalues is assumed. lam is written even
  // on failure and counts only when the result is true.
  lam = std::min({ev[0], ev[1], ev[2]});
  return jerr == 0;
}

bool long_at_largest_size(const SrfEdgeMesh& m, int a, int b) {
  double la = 0.0, lb = 0.0;
  if (!least_eigenvalue(m, a, la) || !least_eigenvalue(m, b, lb)) return false;
  const Cols<const double> x(m.cav.coord, 3);
  double e2 = 0.0;
  for (int c = 1; c <= 3; ++c) e2 += (x(c, a) - x(c, b)) * (x(c, a) - x(c, b));
  // Both sides are squared, so the bound is 8. With least eigenvalues 4 and 1, an edge of length 3
  // gives 1 * 9 = 9 and passes, while one of length 2.5 gives 6.25 and does not.
  return std::min(la, lb) * e2 > kWallLongEdge * kWallLongEdge;
}

double height_target(const SrfEdgeMesh& m, int ip, int n, const int* tets, double keep) {
  if (!(m.hbound > 0.0) || n < 1) return keep;
  double h = m.hbound;
  for (int i = 0; i < n; ++i) h = std::min(h, m.cav.helem[tets[i] - 1]);
  // With a bound of 0.04, squared heights 0.01 and 0.09 and a metric value of 0.02, the target is
  // 0.01: tetrahedra already flatter than the bound lower it.
  return std::min(h, methtar2_(m.cav.met + std::size_t(ip - 1) * 6));
}

void end_normal(SrfEdgeMesh& m, int ip, int f, double* n) {
  const int ib = m.cav.lpoib[ip - 1];
  // Only type 2 uses the stored normal, entries 3 to 5 of the record. Other points may have a
  // different normal on each side, and f then selects the side.
  if (ib >= 1 && m.cav.bconi[std::size_t(ib - 1) * 6 + 3] == 2) {
    for (int c = 0; c < 3; ++c) n[c] = m.cav.bconr[std::size_t(ib - 1) * 5 + 2 + std::size_t(c)];
    return;
  }
  n[0] = n[1] = n[2] = 0.0;
  if (m.cav.mesh == nullptr) return;
  SurfMesh sm = surf_mesh_of(*m.cav.mesh);
  Marks marks(m);
  int jerr = 0;
  srfsidepoinormal_(sm, Cols<const double>(m.cav.coord, 3), Cols<const int>(m.cav.bface, 4),
                    Cols<const int>(m.cav.fsufa, 4), Vec1<int>(m.cav.lface), marks.counter(), ip, f, n, jerr);
  // A failed call may have left partial values in n.
  if (jerr != 0) n[0] = n[1] = n[2] = 0.0;
}

bool place_edge_point(SrfEdgeMesh& m, int ip1, int ip2, int f, int iconi, int isurf1, int isurf2, int lineref,
                      int npoi1, int nbou1, double share) {
  double n1[3], n2[3], nor[3];
  end_normal(m, ip1, f, n1);
  end_normal(m, ip2, f, n2);
  Cols<double> xyz(m.cav.coord, 3), met(m.cav.met, 6);
  Cols<int> bconi(m.cav.bconi, 6);
  int perr = 0;
  edgnewpsurf_(m.iopt, m.dopt, m.mpoin, m.mboun, xyz, Vec1<const int>(m.cav.lpoib), bconi, met, ip1, ip2, isurf1, isurf2,
               n1, n2, npoi1, nbou1, nor, m.place, m.bakref, perr, share);
  int status = 0;
  if (perr == 0)
    crenewpsurf_(m.cav.mesh, at(m.iopt, Iopt::projection_plugin), m.mpoin, m.mboun, xyz, Vec1<int>(m.cav.lpoib), bconi,
                 Cols<double>(m.cav.bconr, 5), m.place, ip1, ip2, iconi, isurf1, isurf2, lineref, nor, npoi1, nbou1,
                 status);
  if (perr != 0 || status != 0) {
    // Unlinks the boundary record that the refused point may have been given; callers must not use
    // npoi1 after false.
    m.cav.lpoib[npoi1 - 1] = 0;
    return false;
  }
  m.cav.pmark[npoi1 - 1] = 0;
  if (m.colpoi.data() != nullptr) m.colpoi[npoi1] = 0;
  if (m.gerbk.data() != nullptr) m.gerbk[npoi1] = m.gerbk[ip1];
  // No live triangle holds the point yet; record_new_triangles sets its germ once the cavity has
  // been re-meshed.
  if (m.base.data() != nullptr) m.base[npoi1] = 0;
  return true;
}

// Both counts must stay within kSrfOpList, since the copies are not bounded here.
CavLists cavity_lists(SrfEdgeWork& w, int nesup, int nfac) {
  std::copy(w.tball.get(), w.tball.get() + nesup, w.elsup.get());
  std::copy(w.fball.get(), w.fball.get() + nfac, w.fasup.get());
  return CavLists{kSrfOpList, nesup, w.elsup.get(), kSrfOpList, nfac, w.fasup.get()};
}

SrfReconnect reconnect(SrfEdgeMesh& m, SrfEdgeWork& w, int* iopt, double* ropt, int ipins, int nesup, int nfac,
                       int iopen, int nedg, const int* edges, double hcap2) {
  // The option's present value is the fallback, so without a height bound the target stays as it
  // was.
  const double htar2 = height_target(m, ipins, nesup, w.tball.get(), insgethtar2_(0, iopt, ropt));
  inssethtar2_(0, iopt, ropt, hcap2 > 0.0 ? std::min(htar2, hcap2) : htar2);
  inssetdebug_(0, iopt, ropt, 0);
  SrfReconnect r;
  // The lists in r.cav point into w.elsup and w.fasup, so the next operation with the same w
  // overwrites them. The ball in w.fball is passed separately and is not the copy being grown.
  r.cav = cavity_lists(w, nesup, nfac);
  insmetgen0_(m.cav, iopt, ropt, ipins, nfac, w.fball.get(), iopen, kSrfOpLines, nedg, edges, r.cav, w.cav, r.ifull,
              r.iinfo, r.rinfo, r.code);
  // a lowered target holds for this operation alone
  if (hcap2 > 0.0) inssethtar2_(0, iopt, ropt, htar2);
  return r;
}

// A file that cannot be written is reported but does not prevent the exit.
void stop_with_dump(const SrfEdgeMesh& m, const char* solname, const char* meshname) {
  if (solname != nullptr && !gmfwrtmet_(solname, 3, m.cav.npoin, Cols<const double>(m.cav.met, 6)))
    gmf_debug_unwritten(solname);
  if (!gmfwrtmshgeo_(m.cav.mesh, meshname, 3, m.cav.npoin, m.cav.nelem, m.cav.nface, Cols<const double>(m.cav.coord, 3),
                     Cols<const int>(m.cav.intmat, 4), Cols<const int>(m.cav.bface, 4), Vec1<const int>(m.cav.lfasu),
                     m.cav.nbpoi, Cols<const int>(m.cav.bconi, 6)))
    gmf_debug_unwritten(meshname);
  vardoa_internalexit_();
}

void check_reinsertion(SrfEdgeMesh& m, int ipins, int iprem, int nface0) {
  if (m.cav.mesh == nullptr) return;
  SurfMesh sm = surf_mesh_of(*m.cav.mesh);
  int herr = 0;
  checkhashefr2_(sm, 1, ipins, nface0, m.cav.nface, Cols<const int>(m.cav.bface, 4), Cols<const int>(m.cav.fsufa, 4),
                 Vec1<const int>(m.cav.lfasu), herr);
  // The usual way out; everything below serves only to describe the failure before the run ends.
  if (herr == 0) return;
  kprint("  ** internal: remsrfedge: re-inserting ipins succedded ", ipins);
  kprint("  removing iprem  ", iprem);
  const int ib = m.cav.lpoib[ipins - 1];
  if (ib >= 1) {
    const int* r = m.cav.bconi + std::size_t(ib - 1) * 6;
    kprint("  bconi ", r[0], r[1], r[2], r[3], r[4], r[5]);
  }
  stop_with_dump(m, "surf-remsrf.solb", "surf-remsrf.meshb");
}

}  // namespace srfop
