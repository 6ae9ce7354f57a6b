/*
 * Adapts the surface triangulation in two stages, first removing points and then remeshing the
 * selected surfaces one at a time. The first stage repeats rounds of candidate selection, point
 * collapses and face swaps, and the faces changed in one round are where the next one looks for
 * candidates. A collapse is screened by comparing the normals of the triangles it would make with
 * those of the background surface before the cavity operator is run. The second stage builds the
 * front lists of the surfaces and passes shared work arrays to the frontal remeshing of each
 * surface. Both stages use the same option arrays, refilled in between, and rely on the vertex
 * germs m.base leading to live triangles.
 */
#include "kernel/surface/am_srfglo.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/surface/am_srffront.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "support/am_bbox.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The worst agreement of the live triangles fball(1..nfac) with the background normals at their
// vertices (1 for none).
double ball_agreement(const SrfEdgeMesh& m, int nfac, const int* fball) {
  const Cols<const int> tri(m.cav.bface, 4);
  const Cols<const double> xyz(m.cav.coord, 3);
  const SrfBoundary bnd = m.boundary();
  double a = 1.0;
  for (int i = 0; i < nfac; ++i) {
    const int t = fball[i];
    // A dead triangle has a first vertex of 0 or less. Triangle numbers count from 1, as Cols
    // columns do, while the raw arrays of m.cav count from 0, hence the t - 1 below.
    if (t < 1 || tri(1, t) <= 0) continue;
    double n[3] = {0, 0, 0}, n1[3], n2[3], n3[3];
    int flag = 0, ierr = 0;
    gnorfaeps_(0, xyz, tri.col(t), n, flag);
    getfacenormalp3_(m.cav.lfasu[t - 1], tri.col(t), n, bnd, *m.place.srf, n1, n2, n3, ierr);
    // A triangle without background normals does not count, so a ball where none can be measured
    // gives 1.
    if (ierr != 0) continue;
    a = std::min({a, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
  }
  return a;
}

// The worst agreement of the fan that collapsing v onto w makes over the ball fball(1..nfac) (its
// triangles stamped `stamp` in lface); code 0, 2 (a fan triangle without normal), 4 (no
// background normal, agreement -1) or 5 (a fan triangle turned over).
double fan_agreement(SrfEdgeMesh& m, int v, int w, int nfac, const int* fball, int stamp, int& code) {
  const Cols<const int> tri(m.cav.bface, 4), fsu(m.cav.fsufa, 4);
  const Cols<const double> xyz(m.cav.coord, 3);
  const SrfBoundary bnd = m.boundary();
  double anew = 1.0;
  code = 0;
  for (int i = 0; i < nfac; ++i) {
    const int t = fball[i];
    if (t < 1 || tri(1, t) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      // Edge k lies opposite vertex k: k = 1 gives vertices 2 and 3, k = 2 gives 3 and 1, k = 3
      // gives 1 and 2. An edge whose neighbour carries the stamp is inside the ball and makes no
      // fan triangle.
      const int g = fsu(k, t);
      if (g > 0 && m.cav.lface[g - 1] == stamp) continue;
      const int a = tri(k % 3 + 1, t), b = tri((k + 1) % 3 + 1, t);
      // The two edges of the ball's border that end at w would give triangles of zero area with w
      // as apex.
      if (a == w || b == w) continue;
      const int vt[3] = {w, a, b};
      double n[3] = {0, 0, 0};
      int flag = 0;
      // The order (w, a, b) keeps the direction of the edge in the old triangle: (v, a, b) becomes
      // (w, a, b). A negative product with the background normal therefore means that the triangle
      // has turned over.
      gnorfapeps_(xyz.col(w), xyz.col(a), xyz.col(b), n, flag);
      if (flag != 0) {
        code = 2;
        return anew;
      }
      bool bad = false;
      for (const int u : vt) {
        const int ib = m.cav.lpoib[u - 1];
        if (ib < 1) {
          bad = true;
          continue;
        }
        // A boundary point of type 2 also has its own normal, stored from the third double of its
        // bconr record, and the fan must agree with that one too.
        if (bnd.bconi(4, ib) == 2) anew = std::min(anew, dot3(n, bnd.bconr.col(ib) + 2));
      }
      if (bad) {
        kprint(" ## internal : geoapp1 : inserting ", w, " cavity ", nfac, " nline ", 0);
        kprint(" ## internal : invalid triangle ", w, a, b);
        kprint(" ## internal : lpoib ", m.cav.lpoib[w - 1], m.cav.lpoib[a - 1], m.cav.lpoib[b - 1]);
      }
      double n1[3], n2[3], n3[3];
      int ierr = 0;
      getfacenormalp3_(m.cav.lfasu[t - 1], vt, n, bnd, *m.place.srf, n1, n2, n3, ierr);
      if (ierr != 0) {
        code = 4;
        return -1.0;
      }
      anew = std::min({anew, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
      // A cosine of 0 or less is a turn of 90 degrees or more. Since anew can only fall, the
      // remaining triangles cannot repair it and the loop stops here.
      if (anew <= 0.0) {
        code = 5;
        return anew;
      }
    }
  }
  (void)v;
  return anew;
}

}  // namespace

// Tries to remove each candidate by collapsing it onto one of its surface neighbours. The ball of
// the point is gathered once, then the neighbours are tried in turn: the fan is screened by its
// normals and insmetgen_ does the collapse, the first success ending the search. On return list
// holds the triangles made here, not those the caller had in it.
void remsrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, double htar, int ncand, const int* cand, int mlist,
                  int& nlist, int* list, SrfCollapseCounts& cnt, SrfEdgeWork& w, int imem) {
  CavMesh& c = m.cav;
  const Cols<const int> tri(c.bface, 4);
  nlist = 0;
  // Without a background surface the screening is passed over: both agreements stay at 1 and the
  // code at 0.
  const bool background = m.place.srf != nullptr && m.place.srf->nfacb > 0;
  // the ball of a candidate: tetrahedra, triangles and the surface neighbours
  std::vector<int> fpos(kSrfOpList + 1), ipos(kSrfOpList + 1), lnei(kSrfOpList + 1), lfacedg(kSrfOpList + 1);
  int* fball = w.fball.get();
  int* tball = w.tball.get();
  for (int i = 0; i < ncand; ++i) {
    const int v = cand[i];
    const int ib = c.lpoib[v - 1];
    if (ib == 0 || m.type_of(v) <= 1) continue;
    const int f = m.base[v];
    if (f <= 0) continue;
    // An earlier change can leave a germ that is dead or no longer holds v. The ball cannot be
    // walked from such a triangle, so the germ is cleared and the point left for now.
    if (tri(1, f) <= 0 || (tri(1, f) != v && tri(2, f) != v && tri(3, f) != v)) {
      m.base[v] = 0;
      continue;
    }
    int nfac = 0, nesup = 0, nedg2 = 0, nedg = 0, ierr = 0;
    {
      srfop::Marks marks(m);
      edgefr2nm_(tri, Cols<const int>(c.fsufa, 4), Cols<const int>(c.intmat, 4), Cols<const int>(c.esuel, 4),
                 Vec1<int>(c.pmark), Vec1<int>(c.lface), Vec1<int>(c.lelem), marks.counter(), v, f, kSrfOpList, nfac,
                 Vec1<int>(fball), Vec1<int>(fpos.data()), nedg2, kSrfOpList, nesup, Vec1<int>(tball),
                 Vec1<int>(ipos.data()), kSrfOpList, nedg, Vec1<int>(lnei.data()), Vec1<int>(lfacedg.data()), ierr);
    }
    if (ierr != 0) {
      kprint("  ## ERROR: EDGEFR2NM: EDGE3/BALL3/EDGE2FR FAILS ");
      kprint("  POINT ", v, " IFACE ", f);
      continue;
    }
    bool frozen = false;
    // One tetrahedron in a volume whose tag is not 1 is enough to keep the point, because the
    // collapse would change that volume.
    if (m.tagvol.data() != nullptr && c.coltet != nullptr)
      for (int e = 0; e < nesup && !frozen; ++e) frozen = m.tagvol[c.coltet[tball[e] - 1]] != 1;
    if (frozen) continue;
    if (htar > 0.0) {
      // The height target is lowered to the smallest height in the ball, so that a collapse is not
      // held to more than the ball offers already.
      double h = htar;
      for (int e = 0; e < nesup; ++e) h = std::min(h, c.helem[tball[e] - 1]);
      inssethtar2_(0, insiopt, insropt, h);
    }
    const double aold = background && nfac > 0 ? ball_agreement(m, nfac, fball) : 1.0;
    const int step = srfcollapse_step(nedg);
    int last_code = 0;
    bool done = false, tried = false;
    // Neighbours are visited with a stride: with step 2 and 7 neighbours, numbers 1, 3, 5 and 7
    // are tried.
    for (int j = 1; j <= nedg && !done; j += step) {
      const int target = lnei[std::size_t(j - 1)];
      double anew = 1.0;
      int code = 0;
      if (background) {
        srfop::Marks marks(m);
        // A fresh stamp tells this ball's triangles from earlier marks in lface without clearing
        // the array.
        const int stamp = marks.counter().fresh();
        for (int t = 0; t < nfac; ++t)
          if (tri(1, fball[t]) > 0) c.lface[fball[t] - 1] = stamp;
        anew = fan_agreement(m, v, target, nfac, fball, stamp, code);
      }
      // Neighbours refused here do not set tried, so a point that fails on normals alone is not
      // counted in nrej.
      if (code != 0 || !srfcollapse_agrees(aold, anew)) continue;
      tried = true;
      const int nface0 = c.nface;
      // The cavity operator works on copies, since tball and fball must still describe the
      // original ball if the next neighbour has to be tried.
      std::copy(tball, tball + nesup, w.elsup.get());
      std::copy(fball, fball + nfac, w.fasup.get());
      CavLists cl{kSrfOpList, nesup, w.elsup.get(), kSrfOpList, nfac, w.fasup.get()};
      int ifull = 0, ierro = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, insiopt, insropt, target, nfac, fball, cl, w.cav, ifull, iinfo, rinfo, ierro);
      if (ifull != 0) ++cnt.full;
      if (ierro != 0) {
        kprint(v, " ierro ", ierro, imem);
        last_code = ierro;
        continue;
      }
      done = true;
      ++cnt.nrem;
      cnt.removed += iinfo[0] + iinfo[1];
      if (m.lpoin.data() != nullptr) m.lpoin[target] = target;
      // The list is compacted only when the new triangles would overflow it: with mlist 1000 and
      // nlist 995, 8 new triangles call for it. Triangles that still do not fit are left out of
      // the list, but their vertices get their germs all the same.
      if (c.nface - nface0 + nlist > mlist) cmparray_(4, c.nface, nlist, c.bface, list);
      for (int g = nface0 + 1; g <= c.nface; ++g) {
        if (nlist < mlist) list[nlist++] = g;
        if (tri(1, g) > 0)
          for (int k = 1; k <= 3; ++k) m.base[tri(k, g)] = g;
      }
      // With germ 0 the removed point is skipped should it come up again as a candidate.
      m.base[v] = 0;
    }
    if (!done && tried) {
      ++cnt.nrej;
      cnt.errs.add(last_code);
    }
  }
  kprint(" nrem ,nrej ", cnt.removed, cnt.nrej);
}

namespace {

// A block of n entries of the heap, not touched until used.
template <class T>
std::unique_ptr<T[]> block(std::size_t n) {
  // A plain new[] leaves numbers uninitialised, where std::make_unique would write zeros through
  // the whole block. An entry must therefore be written before it is read.
  return std::unique_ptr<T[]>(new T[std::max<std::size_t>(n, 1)]);
}

// The defaults come first and the single settings after them. No cosine is below the -1 given to
// geoapp; the normals of a collapse are checked beforehand in remsrfpoin0_.
void collapse_options(int* io, double* ro) {
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  insseticol_(0, io, ro, 1);
  inssetiblkfa_(0, io, ro, 1);
  inssetgeoapp_(0, io, ro, -1.0);
  inssetisrfonly_(0, io, ro, 1);
  inssetngwstp_(0, io, ro, 50);
}

// Refills the arrays that collapse_options filled. The isrfonly and geoapp settings are not
// repeated here, so they stand as inssetopt_ leaves them.
void refine_options(int* io, double* ro) {
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  insseticol_(0, io, ro, 1);
  inssetngwstp_(0, io, ro, 50);
  inssetnoremconspts_(0, io, ro, 1);
  inssetmrestart_(0, io, ro, 2);
  inssetiblkfa_(0, io, ro, 1);
  inssetangm_(0, io, ro, 180.0);
}

}  // namespace

void am_adapsrfglo_(SrfEdgeMesh& m, int nsurf, Vec1<const int> tagsurf, Vec1<const int> blref, Vec1<int> srfskip,
                    int medge, int& imem, int& status) {
  CavMesh& c = m.cav;
  const Vec1<const int> iopt(m.iopt);
  const int verbosity = at(m.iopt, Iopt::verbosity);
  imem = 0;
  if (at(m.iopt, Iopt::surface_adaptation) < 1 || c.nface < 1) {
    kline("  Surface Mesh adaptation skipped ");
    return;
  }
  kline("  Surface Mesh adaptation (NEW) ");
  kline(" ******* debug aligned ");
  // 0 means remesh, 1 leave alone: tagsurf 1 with blref 0 gives 0, while tagsurf 1 with blref 1,
  // or any other tag, gives 1.
  for (int s = 1; s <= nsurf; ++s) srfskip[s] = tagsurf[s] == 1 && blref[s] != 1 ? 0 : 1;
  // periodic surface pairs are left as they are
  int nper = 0;
  getnumberofperiodiccdt_(c.mesh, 1, nper);
  std::vector<int> perrec(std::size_t(std::max(nsurf, 1)) * 4, 0), condi(std::size_t(std::max(nper, 1)) * 3, 0);
  std::vector<double> condr(std::size_t(std::max(nper, 1)) * 6, 0.0);
  if (nper > 0 && nsurf > 0) {
    kprint(nper, " periodic condition(s) on surfaces ");
    getperiodiccdt_(c.mesh, 1, nsurf, Cols<int>(perrec.data(), 4), nper, Cols<int>(condi.data(), 3),
                    Cols<double>(condr.data(), 6));
    const Cols<const int> ci(condi.data(), 3);
    for (int k = 1; k <= nper; ++k) {
      kprint("  periodic surfaces ", ci(1, k), ci(2, k), " are left as they are ");
      for (int j = 1; j <= 2; ++j)
        if (ci(j, k) >= 1 && ci(j, k) <= nsurf) srfskip[ci(j, k)] = 1;
    }
  }
  int* const srfflag0 = c.srfflag;
  c.srfflag = srfskip.data();
  int memspace[8] = {};
  inimemspace_(c.nbpoi, c.npoin, c.nelem, c.nface, memspace);
  int* const memspace0 = m.memspace;
  m.memspace = memspace;

  // height target of the collapses
  double htar = at(m.dopt, Dopt::height_target2);
  // The target starts no higher than the worst tetrahedron present: a requested 0.2 with a
  // smallest height of 0.03 becomes 0.03.
  for (int e = 1; e <= c.nelem; ++e) htar = std::min(htar, c.helem[e - 1]);
  int insiopt[kInsIoptLen] = {};
  double insropt[kInsRoptLen] = {};
  collapse_options(insiopt, insropt);

  // the face list: the triangles of the surfaces remeshed
  const Cols<const int> tri(c.bface, 4);
  const int mlist = c.mface;
  auto faces = block<int>(std::size_t(mlist));
  int nlist = 0;
  for (int f = 1; f <= c.nface; ++f)
    if (srfskip[c.lfasu[f - 1]] == 0) faces[std::size_t(nlist++)] = f;
  // Germs are set on all surfaces, not just the selected ones, and the last live triangle of a
  // vertex wins. The collapses start their ball search from them.
  for (int f = 1; f <= c.nface; ++f)
    if (tri(1, f) > 0)
      for (int k = 1; k <= 3; ++k) m.base[tri(k, f)] = f;

  const bool all_points = at(m.iopt, Iopt::coarsening_only) == 1;
  const int medge1 = std::max(medge, 1);
  auto head = block<int>(std::size_t(m.mpoin) + 1);
  auto valence = block<int>(std::size_t(m.mpoin) + 1);
  auto recs = block<int>(2 * std::size_t(medge1)), pairs = block<int>(2 * std::size_t(medge1));
  auto lens = block<double>(std::size_t(medge1));
  auto cand = block<int>(std::size_t(m.mpoin) + 1);
  std::vector<int> codes(1100, 0);
  SrfCollapseCounts total;
  total.errs = SrfErrTable{1100, codes.data()};
  auto swapwork = std::make_unique<FaceSwapWork>();
  auto w = std::make_unique<SrfEdgeWork>();
  const double tol = at(m.dopt, Dopt::geoapp);
  int total_removed = 0;
  bool full = false;  // a collapse, a list or a swap ran out of room
  // Each round that goes on has removed something, so the loop ends. The first round looks at all
  // faces of the selected surfaces, later ones at the list left by the round before.
  for (;;) {
    int ncand = 0;
    if (!all_points) {
      kprint(" nefro ", nlist);
      // The candidates are the ends of edges shorter than 0.71 in the metric: an edge of length
      // 0.6 offers both its surface ends, one of 0.8 neither.
      int nshort = 0, serr = 0;
      shodge3_fa_(m, nlist, faces.get(), 0.71, medge1, Vec1<int>(head.get()), Cols<int>(recs.get(), 2),
                  Vec1<int>(valence.get()), nshort, Cols<int>(pairs.get(), 2), lens.get(), serr);
      if (serr != 0) full = true;  // the short edges past the list's capacity are not collapsed
      kprint(" nesho ", nshort);
      if (nshort > 1) qsortrii_(nshort, lens.get(), pairs.get());
      edge2prem_fa_(m, nshort, Cols<const int>(pairs.get(), 2), ncand, cand.get());
    } else {
      lffro2prem_(m, nlist, faces.get(), ncand, cand.get());
    }
    kprint(" number of points to collapse ", ncand);
    SrfCollapseCounts cyc;
    // The copied table still refers to the same codes array, so error counts add up over the
    // rounds while the other counters start from zero.
    cyc.errs = total.errs;
    remsrfpoin0_(m, insiopt, insropt, htar, ncand, cand.get(), mlist, nlist, faces.get(), cyc, *w, imem);
    total.removed += cyc.removed, total.nrem += cyc.nrem, total.nrej += cyc.nrej;
    if (cyc.full > 0) full = true;
    // face swaps over the faces the collapses made (all faces when they made none)
    if (m.place.srf != nullptr) {
      int nswap = 0;
      // The swaps receive the same option arrays, so the geoapp value of the collapses is saved
      // and put back for the next round.
      const double geo0 = insgetgeoapp_(0, insiopt, insropt);
      if (optsrfgapp_(c, verbosity, insiopt, insropt, *m.place.srf, m.tagvol, *swapwork, mlist, nlist, faces.get(), 1,
                      Vec1<const int>(srfskip.data()), GappMode::quality, tol, at(m.dopt, Dopt::height_target2),
                      m.base, nswap) != 0)
        full = true;
      inssetgeoapp_(0, insiopt, insropt, geo0);
    }
    // Either count shows that the round did something; the loop stops when both are zero.
    const int progress = std::max(cyc.removed, cyc.nrem);
    total_removed += progress;
    if (progress <= 0) break;
  }
  if (verbosity > 3) {
    kprint("revoledge0 icomp = ", 0);
    kprint("  --- collaspe error ");
    for (int e = 1; e <= 1100; ++e)
      if (codes[std::size_t(e - 1)] > 0) kprint("    error ", e, ": ", codes[std::size_t(e - 1)]);
    kprint(total_removed, " points removed ");
  }
  {
    srfop::Marks marks(m);
    fastmsh3_(c.mesh != nullptr ? c.mesh->efr : nullptr, c.npoin, c.nbpoi, c.nelem, c.nface, m.comp, marks.counter());
  }
  kprint(" surface points ", c.nbpoi);
  kprint(" volume  points ", c.npoin - c.nbpoi);
  kline(" *** debug align goto 999 commented ");
  const SrfBoundary bnd = m.boundary();
  // Surfaces are selected by tagsurf, not srfskip, so a periodic surface with a positive tag is
  // measured although it is not remeshed.
  if (verbosity >= 1 && m.place.srf != nullptr)
    am_rprtgeoapp_(c.nface, tri, Vec1<const int>(c.lfasu), nsurf, tagsurf, bnd, *m.place.srf);
  if (verbosity >= 2) {
    const Cols<const double> xyz(c.coord, 3), met(c.met, 6);
    for (const char* stem : {"surf-coarse", "surf-coarse-met"}) {
      const std::string s(stem);
      gmfwrtmet_(s + ".solb", 3, c.npoin, met);
      gmfwrtmshgeo2col_(c.mesh, s + ".meshb", 3, c.npoin, c.nelem, c.nface, xyz, Cols<const int>(c.intmat, 4), tri,
                        Vec1<const int>(c.lfasu), c.nbpoi, Cols<const int>(c.bconi, 6), Vec1<const int>(m.colpoi),
                        Vec1<const int>(c.coltet));
    }
  }

  // refinement, surface by surface
  SrfFrontWork fw;
  fw.place = srfplace_of(m);
  const std::size_t mp = std::size_t(m.mpoin) + 1;
  auto locta = block<int>(11 * (mp + 8));
  auto bocta = block<double>(6 * (mp + 8));
  fw.filter.mocta = m.mpoin + 8;
  fw.filter.locta = locta.get(), fw.filter.bocta = bocta.get();
  getbb_(c.npoin, Cols<const double>(c.coord, 3), fw.filter.box);
  fw.filter.empty();
  std::vector<int> srfinfo(std::size_t(std::max(nsurf, 1)) * 4, 0);
  const Cols<int> info(srfinfo.data(), 4);
  for (int s = 1; s <= nsurf; ++s) info(3, s) = perrec[std::size_t(s - 1) * 4];  // the periodic condition
  // the generations are zero beyond the points the front made: zeroed lazily, not cleared
  LazyArray<int> gen(mp);
  auto origin = block<int>(mp), work = block<int>(mp);
  auto bakmet = block<double>(6 * mp);
  // This also changes srfskip: a surface left without a live triangle goes from 0 to 1, and the
  // loop below then passes over it.
  am_inicartsrf_(c.npoin, nsurf, tri, c.nface, Vec1<const int>(c.lfasu), srfskip, Vec1<int>(gen.data()), m.base,
                 Vec1<int>(work.get()));
  // A point takes one entry for each surface around it, so the room is three entries per boundary
  // point on average. A cube corner uses 3, a point on a cube edge 2 and a point inside a face
  // none.
  const int mfront3 = 3 * std::max(c.nbpoi, 1);
  auto lfront = block<int>(2 * std::size_t(mfront3));
  int nfront = 0, ferr = 0;
  am_inifropoin_(m, nsurf, info, mfront3, nfront, Cols<int>(lfront.get(), 2), ferr);
  // The collapsed mesh is kept in this case, and the output and the restoring of the pointers
  // below still take place.
  if (ferr != 0) {
    kline("  ## ERROR: THE SURFACE FRONT LISTS ARE FULL: THE SURFACES ARE NOT REMESHED ");
    status = 1;
  } else {
    refine_options(insiopt, insropt);
    fw.gen = Vec1<int>(gen.data());
    fw.origin = Vec1<int>(origin.get());
    fw.bakmet = bakmet.get();
    // fw keeps raw pointers to these blocks and to the heap arrays, which are freed at the end of
    // this branch; fw must not be used for remeshing after it.
    auto front = block<int>(mp), flist = block<int>(std::size_t(c.mface));
    fw.mfront = m.mpoin, fw.front = front.get();
    fw.mface = c.mface, fw.faces = flist.get();
    // Three records per point match the most that one call of adddirlist_ pushes, in its mode 0.
    fw.mheap = 3 * m.mpoin;
    auto heap = block<double>(std::size_t(kDirRec) * std::size_t(fw.mheap));
    auto hpts = block<int>(std::size_t(fw.mheap));
    fw.heap = heap.get(), fw.hpts = hpts.get();
    fw.srfskip = Vec1<const int>(srfskip.data());
    fw.swaps = swapwork.get();
    std::vector<int> rcodes(1100, 0);
    for (int s = 1; s <= nsurf; ++s) {
      if (info(1, s) == 1) continue;
      if (srfskip[s] == 1) {
        info(1, s) = 1;
        continue;
      }
      kprint(" ###### REMESHING SURFACE ", s);
      std::fill(rcodes.begin(), rcodes.end(), 0);
      // Points accepted on the previous surface must not cause candidates of this one to be
      // refused.
      fw.filter.empty();
      kprint(" imem ", imem);
      SrfFrontCounts fc;
      fc.errs = SrfErrTable{1100, rcodes.data()};
      am_cartsrf_(m, insiopt, insropt, fw, s, fc, *w);
      // Lack of room on one surface does not stop the others; it is remembered and reported once
      // after the loop.
      if (fc.full) full = true;
      info(1, s) = 1;
    }
  }
  if (verbosity >= 2) {
    gmfwrtmet_("surf.solb", 3, c.npoin, Cols<const double>(c.met, 6));
    gmfwrtmshgeo2col_(c.mesh, "surf.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                      Cols<const int>(c.intmat, 4), tri, Vec1<const int>(c.lfasu), c.nbpoi, Cols<const int>(c.bconi, 6),
                      Vec1<const int>(m.colpoi), Vec1<const int>(c.coltet));
  }
  // a stage that ran out of room leaves the surfaces unfinished: the caller's stop
  if (full) {
    kline("  ## ERROR: THE SURFACE REMESHING RAN OUT OF ROOM: THE SURFACES ARE NOT FINISHED ");
    status = 1;
  }
  // memspace is a local array, so m must not keep its address after the return.
  c.srfflag = srfflag0;
  m.memspace = memspace0;
}
