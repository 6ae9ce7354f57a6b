/*
 * Transfers the boundary conditions of a surface definition to the boundary points of a
 * tetrahedral mesh and writes the mesh as a domain file. The conditions are first worked out per
 * line and per point of the definition, then handed on in passes that share bconi, whose entry 4
 * tells the kind of each point. Corners go first, because a feature line finds its definition line
 * from the definition points stored at its two corners. Surface points take theirs from a
 * triangle. Renumbering waits until the passes are done, since they index by the old vertex
 * numbers.
 */
#include "kernel/legacy/am_mainoutvardo.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_linqm.hpp"
#include "kernel/legacy/am_fecad.hpp"
#include "kernel/legacy/am_outvardo.hpp"
#include "kernel/legacy/am_restart.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

namespace {

constexpr int kOctCap = 3000002;   // octants of the end-point octree
constexpr int kOctLd = 11;         // integers per octant
constexpr int kClosCap = 60001;    // points of one search
constexpr int kTries = 1000;       // widenings of a corner's search box

// The elements start with indeterminate values, so an array must be filled before it is read. A
// count of zero or less still gives one element, which keeps the pointer non-null for an empty
// definition.
template <class T>
std::unique_ptr<T[]> raw(long long n) {
  return std::make_unique_for_overwrite<T[]>(std::size_t(std::max(n, 1LL)));
}

void case_not_treated() { kprint(" ## ERROR:  AM_MAINOUTVARDO: CASE NOT TREATED TODO  "); }

}  // namespace

void am_mainoutvardo_(msh* mesh, const int* iopt, int ndimn, int nnode, int ldbci, int ldbcr, int npoin, int nboun,
                      int nface, int nelem, double* coord, int* lpoib, int* bconi, double* bconr, int* intmat,
                      int* bface, const int* lfasu, int& stamp, int* vstamp, int* iwork, double* rwork) {
  // The corner search below uses fixed arrays of three and loops over three coordinates, so no
  // other dimension can pass this point.
  if (ndimn != 3) {
    kprint("  ## ERROR: AM_MAINOUTVARDO: THREE DIMENSIONS ONLY, NDIMN ", ndimn);
    stop_vardo_();
  }
  LegacyRoad road;
  road.mppinfo = mpp_info_(mesh);
  // These are views on the caller's arrays with indices from 1; a write through bci, bcr, tris or
  // lpb changes the caller's data at once.
  const Cols<int> bci(bconi, ldbci);
  const Cols<double> bcr(bconr, ldbcr);
  const Cols<double> xyz(coord, ndimn);
  const Cols<int> tris(bface, nnode);
  const Vec1<int> lpb(lpoib);

  // 1-2. Size and read the definition.
  int mpoli = 0, mline = 0, msurf = 0, mtrsf = 0, mfdsc = 0, irans = 0, nemsh = 0, mpoib = 0, msoub = 0;
  // The sizing pass opens the definition file and leaves it rewound, which is the state inbound_
  // expects when it reads the same unit again. The capacities must be copied into q before
  // allocate() uses them.
  arr_sizeqorm_(road, 0, mpoli, mline, msurf, mtrsf, mfdsc, irans, nemsh, 1, mpoib, msoub);
  QormDef q;
  q.ndimn = ndimn;
  q.nnodb = nnode;
  q.mpoli = mpoli;
  q.mline = mline;
  q.msurf = msurf;
  q.mfdsc = mfdsc;
  q.mpoib = mpoib;
  q.msoub = msoub;
  q.allocate();
  // inbound_ fills just the records present in the file, while the end-point log below reads this
  // table at positions up to npoli. The zeros keep that log from reading indeterminate values.
  ifilvc_(4 * mpoli, q.lbcop.get(), 0);
  inbound_(road, q);
  const int npoli = q.npoli, nline = q.nline, nsurf = q.nsurf;
  const CadStore lines{nline, Vec1<const int>(q.lplin.get()), Vec1<const int>(q.iplin.get())};
  const CadStore surfs{nsurf, Vec1<const int>(q.lpsur.get()), Vec1<const int>(q.ipsur.get())};
  const Cols<const int> ibcsu(q.ibcsu.get(), 4);

  // 3. Incidence of the definition.
  kprint(" calling caddastru");
  const int mlsup = 2 * mpoli, mssup = 2 * mpoli, mssul = 2 * mline;
  auto lactl = raw<int>(nline), lcomp = raw<int>(nline), lpfrm = raw<int>(npoli), lpinv = raw<int>(npoli);
  auto lsup1 = raw<int>(mlsup), lsup2 = raw<int>(npoli + 1), ssup1 = raw<int>(mssup), ssup2 = raw<int>(npoli + 1);
  auto ssul1 = raw<int>(mssul), ssul2 = raw<int>(nline + 1);
  int nlsup = 0, nssup = 0, nssul = 0;
  caddastru_(npoli, npoli + 1, nline, nline + 1, q.nstol, nsurf, nsurf + 1, q.nstos, q.lplin.get(), q.iplin.get(),
             lactl.get(), q.lpsur.get(), q.ipsur.get(), lpfrm.get(), lpinv.get(), lcomp.get(), mlsup, lsup1.get(),
             lsup2.get(), nlsup, mssup, ssup1.get(), ssup2.get(), nssup, mssul, ssul1.get(), ssul2.get(), nssul,
             q.msrev, q.nsrev, q.lsrev.get(), q.rsrev.get());

  // 4-5. Bodies and the condition records of lines and points.
  int nbody = 0;
  // The highest positive third condition entry gives the number of bodies, with surfaces of
  // condition 10 left out. First and third entries 4/2, 10/7 and 4/3 give nbody 3, not 7.
  for (int s = 1; s <= nsurf; ++s)
    if (ibcsu(1, s) != 10 && ibcsu(3, s) > 0) nbody = std::max(nbody, ibcsu(3, s));
  kprint(" nbody ", nbody);
  std::vector<int> lbody(std::size_t(std::max(nbody, 1)), 0), benpa(3 * std::size_t(std::max(npoli, 1))),
      blina(3 * std::size_t(std::max(nline, 1)));
  const Cols<int> bp(benpa.data(), 3), bl(blina.data(), 3);
  const Cols<const int> lbcol(q.lbcol.get(), 4), lbcop(q.lbcop.get(), 4);
  // The line conditions come before the point conditions because gtbenp_ is given bl. The body
  // passes repeat this order and are skipped when no surface names a body.
  gtblin_(lines, surfs, bl, q.nbcol, lbcol, ibcsu, 1);
  gtbenp_(npoli, lines, bp, q.nbcop, lbcop, bl, 1);
  if (nbody > 0) {
    gtbodylin_(lines, surfs, bl, q.nbcol, lbcol, ibcsu, Cols<const int>(lbody.data(), 1));
    gtbodyendp_(npoli, lines, bp, q.nbcop, lbcop, bl, Cols<const int>(lbody.data(), 1));
  }
  for (int p = 1; p <= npoli; ++p) kprint(" benpa ", bp(1, p), bp(2, p), bp(3, p));
  for (int l = 1; l <= nline; ++l) kprint(" blina ", bl(1, l), bl(2, l), bl(3, l));

  // 6-7. The end points of the lines, ranked in the order found.
  std::vector<int> emark(std::size_t(std::max(npoli, 1)), 0);
  int nendp = 0;
  for (int l = 1; l <= nline; ++l) {
    int e[2] = {0, 0};
    lineendpo_(lines, l, e[0], e[1]);
    for (const int p : e) {
      if (emark[std::size_t(p - 1)] != 0) continue;
      emark[std::size_t(p - 1)] = ++nendp;
      kprint(" bdy-end points ", p, "=", q.lbcop[std::size_t(p - 1) * 4], q.lbcop[std::size_t(p - 1) * 4 + 1],
             q.lbcop[std::size_t(p - 1) * 4 + 2]);
    }
  }
  kprint(nendp, " end-points found ");

  // 8. Octree of the end points over the unit box.
  const int ldbox = 2 * ndimn;
  // Both arrays are allocated at full octant capacity before the octant count is known: 11 *
  // 3000002 integers and 6 * 3000002 doubles.
  auto locta = raw<int>((long long)kOctLd * kOctCap);
  auto bocta = raw<double>((long long)ldbox * kOctCap);
  auto lpoct = raw<int>(npoli);
  double shift[3] = {0.0, 0.0, 0.0}, scale = 1.0, h[3] = {0.0, 0.0, 0.0};
  int nocta = 0, ierr = 0;
  scacof_(ndimn, npoli, q.cpoli.get(), shift, scale);
  ocpoprback_(ndimn, kOctLd, ldbox, kOctCap, 0, nocta, npoli, locta.get(), lpoct.get(), emark.data(), q.cpoli.get(),
              bocta.get(), shift, scale, ierr);
  if (ierr != 0) kprint("  ## ERROR: AM_MAINOUTVARDO: OCTREE OF END-LINE POINTS FAILS ", ierr);
  trabco_(ndimn, npoli, q.cpoli.get(), shift, scale);
  oct_box_(kOctLd, ldbox, nocta, locta.get(), bocta.get(), h);
  const Cols<const double> cpoli(q.cpoli.get(), ndimn);

  // 9. Corners: the nearest end point found in a box widening from the corner.
  const int mclop = std::max(1, std::min(kClosCap, npoli));
  std::vector<int> lclop(static_cast<std::size_t>(mclop));
  OctPointQueryWork qwork;
  for (int b = 1; b <= nboun; ++b) {
    // Kinds 1 and above are line and surface points, which the later passes handle.
    if (bci(4, b) >= 1) continue;
    const int v = bci(1, b);
    double qv[3], lo[3], hi[3];
    // The octree lives in scaled coordinates, so the corner is mapped with the same shift and
    // scale as the end points were.
    for (int d = 0; d < 3; ++d) qv[d] = (xyz(d + 1, v) - shift[d]) / scale;
    int nclop = 0;
    // The half width of the box is 4 * k * h, so the first search, with k = 0, tests the corner
    // itself, and k = 3 reaches 12 h to each side. The loop stops at the first box that holds an
    // end point and makes at most 1001 searches.
    for (int k = 0; k <= kTries; ++k) {
      for (int d = 0; d < 3; ++d) {
        lo[d] = qv[d] - 4.0 * k * h[d];
        hi[d] = qv[d] + 4.0 * k * h[d];
      }
      closp30_(0, kOctLd, ldbox, mclop, nclop, 0, lclop.data(), locta.get(), bocta.get(), lo, hi, ierr, 0, &qwork);
      if (ierr != 0) {
        kprint("  ## ERROR: AM_MAINOUTVARDO: CLOSP30 FAILS ", v);
        kprint("  COOP ", xyz(1, v), xyz(2, v), xyz(3, v));
        kprint("  itry ", k);
        stop_vardo_();
      }
      if (nclop > 0) break;
    }
    if (nclop == 0) {
      kprint("  ## ERROR: AM_MAINOUTVARDO:  CLOSP30 FAILS ", v);
      kprint("  TOO MANY TRIES ");
      kprint("  COOP ", xyz(1, v), xyz(2, v), xyz(3, v));
      stop_vardo_();
    }
    // The search returns definition point numbers, so they index cpoli and bp directly. Distances
    // are squared and taken in mesh units; an end point 0.1 away gives 0.01. The strict comparison
    // keeps the first of two equally near points.
    int best = 0;
    double dbest = 1.0e25;
    for (int i = 0; i < nclop; ++i) {
      const int e = lclop[std::size_t(i)];
      double d2 = 0.0;
      for (int d = 1; d <= 3; ++d) d2 += (cpoli(d, e) - xyz(d, v)) * (cpoli(d, e) - xyz(d, v));
      if (d2 < dbest) dbest = d2, best = e;
    }
    kprint(" point ", v, " assigned ", best, " dist ", dbest);
    // Entry 5 keeps the definition point for the line pass. Entry 4 is set to exactly 0 because
    // that pass tests for 0, and a corner may have come in with a negative kind.
    bci(5, b) = best;
    bci(4, b) = 0;
    bci(2, b) = bp(1, best);
    bci(3, b) = bp(2, best);
    bci(6, b) = bp(3, best);
  }

  // 10. The feature edges of the mesh.
  const int medge = 3 * nface;
  std::vector<int> ledge(4 * std::size_t(std::max(medge, 1))), emk(std::size_t(std::max(medge, 1))),
      etype(emk.size());
  int nedge = 0;
  glogetdlines_(mesh, npoin, medge, nedge, ledge.data(), emk.data(), etype.data(), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: AM_MAINOUTVARDO: MORE LINE EDGES THAN ", medge);
    stop_vardo_();
  }
  kprint(" nedge ", nedge);
  // The marks are compared with the stamp s below, so values left by the edge search must not
  // stay: one equal to s would make an edge look already walked.
  ifilvc_(nedge, emk.data(), 0);
  const Cols<const int> led(ledge.data(), 4);

  // 11. Each mesh line from an open end: its inner vertices take the condition of the definition
  // line joining the end points of its two ends.
  const int s = ++stamp;
  // A line that used every edge would have nedge + 1 vertices.
  std::vector<int> linp(std::size_t(nedge) + 1);
  const Vec1<int> lp(linp.data());
  // Gives the boundary point number of a mesh vertex. The vertex is checked before it indexes
  // lpoib and the result before it indexes bconi.
  auto bpoint = [&](int v, int n, int iclos) {
    const int b = (v >= 1 && v <= npoin) ? lpb[v] : 0;
    if (b >= 1 && b <= nboun) return b;
    case_not_treated();
    kprint(" vertex ", v, " of a line is no boundary point");
    kprint(" line ", lp[1], lp[n], " iclos ", iclos);
    stop_vardo_();
  };
  for (int i = 1; i <= nedge; ++i) {
    // An edge with both entries 3 and 4 positive is no open end and cannot start a line. The mark
    // test keeps a line from being walked again from its other end.
    if ((led(3, i) > 0 && led(4, i) > 0) || emk[std::size_t(i - 1)] == s) continue;
    int n = 0, iclos = 0;
    am_getline_(nedge, led, s, Vec1<int>(emk.data()), i, nedge + 1, n, lp, iclos);
    if (n < 1) continue;
    kprint(" line ", lp[1], lp[n], " iclos ", iclos);
    if (iclos != 0) kprint("  ## WARNING: AM_MAINOUTVARDO: OPEN-LINE IN CAD !!! ");
    const int b1 = bpoint(lp[1], n, iclos), bn = bpoint(lp[n], n, iclos);
    // Both ends must be corners, since entry 5 is a definition point only for kind 0. At a line
    // point it would be a line number, and the search for the joining line would mix the two.
    if (bci(4, b1) != 0 || bci(4, bn) != 0) {
      case_not_treated();
      kprint(" line ", lp[1], lp[n], " iclos ", iclos);
      stop_vardo_();
    }
    int m = 0;
    filippn_(lines, Vec1<const int>(lsup1.get()), Vec1<const int>(lsup2.get()), bci(5, b1), bci(5, bn), m, ierr);
    kprint(" ierro ", ierr);
    kprint(" iline ", m);
    if (ierr != 0) {
      case_not_treated();
      kprint(" CANNOT FIND LINE FROM END-POINTS ", ierr);
      kprint(" line ", lp[1], lp[n], " iclos ", iclos);
      stop_vardo_();
    }
    // The two ends keep the condition of their corners. A line of 5 vertices changes vertices 2, 3
    // and 4, and a line of 2 vertices changes none.
    for (int j = 2; j <= n - 1; ++j) {
      const int b = bpoint(lp[j], n, iclos);
      bci(2, b) = bl(1, m);
      bci(3, b) = bl(2, m);
      bci(6, b) = bl(3, m);
      bci(4, b) = 1;
      bci(5, b) = m;
      bcr(1, b) = 0.0;
      bcr(2, b) = 0.0;
      if (bl(1, m) == 2) kprint(" point ", j, " with tangent bdry cond ");
    }
    // A tangent needs a neighbouring vertex, hence the test on n. The offset leads to bcr(3, b):
    // with ldbcr = 5 and b1 = 4 it is 3 * 5 + 2 = 17. A later line that ends at the same corner
    // addresses the same slots.
    if (n >= 2 && bci(2, b1) == 2) linqm01_(xyz, lp[1], lp[2], bconr + std::size_t(b1 - 1) * ldbcr + 2, ierr);
    if (n >= 2 && bci(2, bn) == 2) linqm02_(xyz, lp[n - 1], lp[n], bconr + std::size_t(bn - 1) * ldbcr + 2, ierr);
  }

  // 12. Surface points: the surface of the first live triangle that holds them.
  const int t = ++stamp;
  for (int f = 1; f <= nface; ++f) {
    if (tris(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = tris(k, f);
      const int b = lpb[v];
      // The first live triangle decides: a vertex in triangle 4 of surface 2 and triangle 9 of
      // surface 3 gets surface 2. Corners and line points keep what the earlier passes gave them.
      if (b < 1 || bci(4, b) != 2 || vstamp[v - 1] == t) continue;
      const int sf = lfasu[f - 1];
      if (sf < 1 || sf > nsurf) {
        kprint("  ## ERROR: AM_MAINOUTVARDO: SURFACE ", sf, " OF TRIANGLE ", f, " IS NOT IN THE DEFINITION");
        kprint(" nsurf ", nsurf);
        stop_vardo_();
      }
      vstamp[v - 1] = t;
      bci(5, b) = sf;
      bcr(1, b) = 0.0;
      bcr(2, b) = 0.0;
      bci(2, b) = ibcsu(1, sf);
      bci(3, b) = ibcsu(2, sf);
      bci(6, b) = ibcsu(3, sf);
    }
  }

  // 13. Boundary points first; the live triangles and lpoib follow the new numbers.
  const Vec1<int> lpnew(iwork);
  renubou_(ndimn, nnode, nboun, npoin, nelem, 0, Cols<int>(intmat, nnode), tris, bci, lpnew, xyz, rwork, ierr);
  if (ierr != 0) stop_vardo_();
  // lpnew maps an old vertex number to its new one. Deleted triangles are skipped because their
  // first entry is no valid index.
  for (int f = 1; f <= nface; ++f)
    if (tris(1, f) > 0)
      for (int k = 1; k <= 3; ++k) tris(k, f) = lpnew[tris(k, f)];
  {
    // The copy is needed because lpoib is permuted onto itself; writing in place would overwrite
    // entries still to be moved.
    std::vector<int> old(lpoib, lpoib + npoin);
    for (int v = 1; v <= npoin; ++v) lpb[lpnew[v]] = old[std::size_t(v - 1)];
  }

  // 14. The domain file.
  std::vector<int> ielem(std::size_t(std::max(nelem, 1)), 1), iremv(ielem.size(), 0);
  // No flow solution exists at this stage, so the eight unknowns and two turbulence values per
  // point go out as zeros.
  std::vector<double> unkno(8 * std::size_t(std::max(npoin, 1)), 0.0), turb(2 * std::size_t(std::max(npoin, 1)), 0.0);
  const double diag = 0.0;
  oufielu_(road, at(iopt, Iopt::run_count), ndimn, nnode, 1, ldbci, ldbcr, 5, 8, 2, 2, 0, 1, 1, 0, 0, 0, 0, npoin,
           nelem, nboun, intmat, iremv.data(), ielem.data(), bconi, coord, unkno.data(), turb.data(), &diag, bconr, 0,
           0.0, 1, 0);
}
