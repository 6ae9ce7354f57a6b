/*
 * Moves boundary points of a tetrahedral mesh onto the background geometry or the CAD model and
 * re-meshes around each of them. A point's visit runs from its ball to a target position, then to
 * a surface cavity, a volume cavity and the insertion operator. The slot just past the last vertex
 * holds the target as a temporary boundary point while the surface cavity is built. Success clears
 * the point's mark in `pmark`; a rejection leaves the mark set, puts the old position back if the
 * point had been moved, and leaves the point to the next pass. One mark counter serves all the
 * searches and has to be passed to the operators and taken back around each call.
 */
#include "kernel/adapt/am_projcad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_flatsupport.hpp"
#include "cad/vardoa_ucad.hpp"
#include "cad/vardoa_updatecad.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_linecav.hpp"
#include "kernel/surface/am_srfvolcav.hpp"
#include "kernel/surface/am_steiner.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/vardoa_msh.hpp"
#include "support/kprint.hpp"

namespace {

// Capacities of the local lists: the volume ball of a vertex, its surface ball (the surface
// cavity), the line edges through a line point, the volume cavity.
constexpr int kBall = 8192;
constexpr int kSrfBall = 2054;
constexpr int kLineEdges = 128;
constexpr int kVolCav = 50000;
constexpr int kInsDum = 0;
// Limits the printed degradation lines only; the closing message still counts all of them.
constexpr int kDegradationsShown = 15;

// The work lists of one call, on the heap.
struct Work {
  std::unique_ptr<int[]> esup{new int[kBall + 1]}, ipos{new int[kBall + 1]};
  std::unique_ptr<int[]> lfac{new int[kSrfBall + 1]}, fpos{new int[kSrfBall + 1]};
  std::unique_ptr<int[]> lline{new int[2 * (kLineEdges + 1)]};
  std::unique_ptr<int[]> volcav{new int[kVolCav + 1]};
  // These are the copies given to the operators, kept apart from volcav and lfac so that a second
  // attempt can start from the same cavity.
  std::unique_ptr<int[]> elsup{new int[kVolCav + 1]}, fasup{new int[kSrfBall + 1]}, fexc{new int[kSrfBall + 1]};
  CavWork cav;
  SteinerWork steiner;
};

double dist3(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A usable normal from the plug-in: finite and not zero, returned as a unit vector.
bool unit_normal(const double* n, double* out) {
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negation so that a NaN length is refused too. `out` is left untouched on failure;
  // (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  for (int i = 0; i < 3; ++i) out[i] = n[i] / l;
  return true;
}

bool finite3(const double* x) { return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]); }

// The running mark of the mesh as a stamp counter over its three mark arrays.
struct Marks {
  CavMesh& m;
  StampCounter sc;
  // The counts are attached by address, so the counter refers to the current npoin, nelem and
  // nface while insertions enlarge the mesh.
  explicit Marks(CavMesh& cm) : m(cm), sc(cm.imark) {
    sc.attach(m.pmark, &m.npoin);
    sc.attach(m.lelem, &m.nelem);
    sc.attach(m.lface, &m.nface);
  }
  // Hands the value to the operator and takes it back.
  void to_mesh() { m.imark = sc.value; }
  // Without this the counter would hand out values the operator has already written into the mark
  // arrays, and unvisited entities would look visited.
  void from_mesh() { sc.value = m.imark; }
  // Puts the value back on every way out of the owning scope, including the early return when the
  // spare slots run out.
  ~Marks() { m.imark = sc.value; }
};

// A file that cannot be written is only reported, so debug output never changes the outcome of the
// projection.
void write_debug(msh* mesh, const CavMesh& m, const char* meshname, const char* metname) {
  std::fflush(stdout);
  if (!gmfwrtmet_(metname, 3, m.npoin, Cols<const double>(m.met, 6))) gmf_debug_unwritten(metname);
  if (!gmfwrtmshgeo_(mesh, meshname, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                     Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten(meshname);
}

}  // namespace

// `ierr` becomes 1 only when there is no room for the spare point; rejected points are counted and
// printed but are not an error. On return from the passes, `pmark` is 0 at the moved vertices and
// at those of frozen surfaces.
void am_projcad_(msh* mesh, const int* iopt, const double* dopt, SrfStageMesh& s, const SrfPlaceBack& g,
                 Vec1<int> pmark, double&, double&, int& ierr) {
  ierr = 0;
  CavMesh& m = *s.cav;
  const Vec1<const int> io(iopt);
  const Vec1<const double> dop(dopt);
  const int verb = at(io, Iopt::verbosity);
  if (verb >= 1) kprint(" projcad: nboun = ", m.nbpoi);
  int pre = 0;
  am_getsrfprecadproj_(0, iopt, dopt, pre);
  if (pre < 1) {
    if (verb >= 1) kprint(" projcad: ignored  ");
    return;
  }
  // The CAD localisation of the boundary points present now; points added during the passes have
  // none. A point whose projection onto its face failed (distance 1e30) is not evaluated on the model:
  // its parameters are only a guess.
  const int ncad = m.nbpoi;
  std::vector<int32_t> cadid(std::size_t(std::max(ncad, 1)), 0), cadfail(cadid.size(), 0);
  std::vector<double> caddist(cadid.size(), 1e30);
  int cad = 0;
  {
    // Starts as a failure, so a null record or one with another number of boundary points leaves
    // the CAD unused. The failure flags are then cleared, since otherwise they could make the
    // passes skip points that the background can still project.
    int32_t cerr = 1;
    if (mesh != nullptr && mesh->nbpoi == ncad)
      vardoa_updatecad_(mesh, ncad, cadid.data(), cadfail.data(), caddist.data(), cerr);
    if (cerr == 0)
      cad = 1;
    else
      std::fill(cadfail.begin(), cadfail.end(), 0);
  }
  // The range test comes before the array access, so a point added during the passes (k above
  // ncad) never indexes past the end.
  auto cad_ready = [&](int k) { return cad == 1 && k <= ncad && cadfail[std::size_t(k - 1)] == 0; };
  kprint(" projcad: nboun = ", m.nbpoi, " perform cad projection ", cad);
  // A negative value switches the height bound off, which happens for a mesh without tetrahedra.
  const double hbound = m.nelem > 0 ? at(dop, Dopt::height_target2) : -1.0;
  if (at(io, Iopt::surface_adaptation) < 1 && at(io, Iopt::surface_adaptation) != -7) {
    kprint("  CAD projection  skipped ");
    return;
  }

  Cols<double> coord(m.coord, 3), met(m.met, 6), bconr(m.bconr, 5);
  Cols<int> bconi(m.bconi, 6);
  const Cols<const int> bface(m.bface, 4), fsufa(m.fsufa, 4), intmat(m.intmat, 4), esuel(m.esuel, 4);
  const Vec1<const int> lfasu(m.lfasu), coltet(m.coltet);
  Vec1<int> lpoib(m.lpoib);

  // Frozen surfaces, germs, projection marks.
  for (int r = 1; r <= s.nsurf; ++r) s.fxsurf[r] = s.tagsurf[r] == 0 ? 1 : 0;
  // The operators see the frozen flags through this pointer, so s.fxsurf must not be resized while
  // the mesh uses it.
  m.srfflag = s.fxsurf.data();
  // Mark 1 means still to be projected; the face loop below and each success turn it to 0.
  for (int v = 1; v <= m.npoin; ++v) s.base[v] = 0, pmark[v] = 1;
  setbase_(m.npoin, m.nelem, intmat, s.base);
  setbasefr_(m.npoin, m.nface, bface, s.fbase);
  for (int f = 1; f <= m.nface; ++f) {
    if (bface(1, f) <= 0) continue;
    // One frozen face is enough to fix a vertex: on the line between a free and a frozen surface
    // the vertex gets 0, whatever the order of the faces.
    const int r = lfasu[f];
    if (r >= 1 && r <= s.nsurf && s.fxsurf[r] == 1)
      for (int k = 1; k <= 3; ++k) pmark[bface(k, f)] = 0;
  }

  int insiopt[kInsIoptLen];
  double insropt[kInsRoptLen];
  // The defaults go in first and the setters then adjust them. The options are shared by all
  // insertions, and only the height target is set again for each point.
  inssetopt_(kInsDum, insiopt, insropt);
  inssetiblsrf_(kInsDum, insiopt, insropt, 1);
  insseticol_(kInsDum, insiopt, insropt, 1);
  inssetngwstp_(kInsDum, insiopt, insropt, 10);
  inssetiblkfa_(kInsDum, insiopt, insropt, 1);
  inssetmrestart_(kInsDum, insiopt, insropt, 100);
  inssetgeoapp_(kInsDum, insiopt, insropt, -1.0);
  double dmaxs = 0.0, dmaxl = 0.0;
  int pmaxs = 0, pmaxl = 0, total = 0, warnings = 0;
  if (verb >= 3) write_debug(mesh, m, "projcad0.meshb", "projcad0.solb");

  auto w = std::make_unique<Work>();
  Vec1<int> esup(w->esup.get()), ipos(w->ipos.get()), lfac(w->lfac.get()), fpos(w->fpos.get());
  Vec1<int> volcav(w->volcav.get());
  Cols<int> lline(w->lline.get(), 2);
  Marks marks(m);
  StampCounter& counter = marks.sc;
  // These are two of the arrays the counter is attached to, so values compared with them must come
  // from this same counter.
  Vec1<int> fstamp(m.lface), tstamp(m.lelem);
  const SrfBackground& b = *g.srf;
  const LocSurface surf{b.npoib, b.nfacb, b.coorb, b.bfasb, b.lfasb, b.fsufb, b.rfacb};
  const SupportSurface support{b.coorb, b.bfasb, b.fsufb, b.rfacb, b.bfap3};
  // The views cover the arrays and not just the points in use, so the spare point written past the
  // current counts is reachable through them.
  const SrfBoundary sb{coord, Vec1<const int>(m.lpoib), bconi, bconr};
  const bool plugin = at(io, Iopt::projection_plugin) == 1;

  // Declared outside the loop because the closing summary prints the count of the last pass.
  int rejected = 0;
  for (int pass = 1;; ++pass) {
    int projected = 0;
    rejected = 0;
    for (int k = 1; k <= m.nbpoi; ++k) {
      // The tests down to the face germ pass over a point without counting it as rejected, so such
      // points never cause another pass by themselves.
      const int type = bconi(4, k);
      if (type != 1 && type != 2) continue;
      const int v = bconi(1, k);
      if (v < 1 || v > m.npoin || pmark[v] != 1) continue;
      if (k <= ncad && cadfail[std::size_t(k - 1)] != 0) continue;
      // The frozen array is optional, hence the null test before it is read.
      if (s.frozen.data() != nullptr && s.frozen[v] != 0) continue;
      const int isurf = bconi(5, k);
      if (type == 2 && (isurf < 1 || isurf > s.nsurf || s.tagsurf[isurf] != 1)) continue;
      const int bv = bconi(2, k);
      if (bv < 1 || bv > b.npoib || b.lpobb[bv] <= 0) continue;
      const int gface = s.fbase[v];
      if (gface < 1 || bface(1, gface) <= 0) continue;
      const int gtet = bface(4, gface);

      // 1. Ball.
      int nesup = 0, nfac = 0, berr = 0;
      // Starts from the face germ and its tetrahedron and collects the tetrahedra and boundary
      // faces round v. The faces in lfac are the starting surface cavity, so a failed ball ends
      // the attempt.
      ball3mc_(bface, fsufa, intmat, esuel, fstamp, tstamp, counter, v, gface, gtet, kBall, nesup, esup, ipos,
               kSrfBall, nfac, lfac, fpos, berr);
      if (berr != 0) {
        kprint("  ## ERROR: AM_PROJCAD: BALL3MC FAILS ");
        kprint("  POINT ", v, "ELEM ", gtet);
        ++rejected;
        continue;
      }
      if (rejectbl_(s.tagvol, nesup, Vec1<const int>(esup.data()), coltet) == -1) continue;

      // 2. and 3. Target.
      double old[3] = {coord(1, v), coord(2, v), coord(3, v)};
      // The sources are tried in order: background surface or line, its curved form, the plug-in,
      // then the CAD model. Each usable answer replaces the one before, so if the plug-in answers
      // and the CAD evaluation fails, the plug-in's point stays.
      double target[3] = {old[0], old[1], old[2]};
      int ifclo = 0, iedge = 0;
      double sdist = 0.0, ldist = 0.0, bary[3] = {0, 0, 0};
      if (type == 2) {
        double copro[3], nor[3] = {bconr(3, k), bconr(4, k), bconr(5, k)};
        int lerr = 0;
        am_surloc0_(surf, *b.counter, b.fmark, old, nor, isurf, bconi(3, k), ifclo, bary, copro, sdist, 0, lerr);
        if (lerr != 0 || ifclo == 0) {
          kprint("  ## internal : am_projcad: surface projection fails for ip ", v, bconi(3, k));
          ++rejected;
          continue;
        }
        for (int i = 0; i < 3; ++i) target[i] = copro[i];
        if (b.ldp3 > 0) {
          // The evaluation works on copies of the triangle and weights, so the values found by the
          // localisation remain for the messages further down.
          int itri = ifclo, perr = 0;
          double w1 = bary[0], w2 = bary[1], w3 = bary[2], xyz[3], n[3] = {nor[0], nor[1], nor[2]};
          {
            SupportClock clock(b.support_seconds);
            am_ginvp3eval_(support, *b.counter, b.fmark, copro, itri, w1, w2, w3, xyz, n, perr);
          }
          // A failed or non-finite curved evaluation is reported, but the flat projection already
          // in `target` is kept and the point is not rejected.
          if (perr == 0 && finite3(xyz)) {
            for (int i = 0; i < 3; ++i) target[i] = xyz[i];
          } else {
            kprint("  ## internal : am_projcad: surface projection fails for ip ", v, bconi(3, k));
          }
        }
        if (plugin) {
          double x[3] = {old[0], old[1], old[2]}, xn[3] = {0, 0, 0}, nn[3] = {0, 0, 0}, un[3];
          // Starts at 1 so that a plug-in which never sets it counts as having failed.
          int perr = 1;
          am_ucadproj_(isurf, x, nor, xn, nn, perr);
          // Point and normal are taken together or not at all. The normal goes into bconr, where
          // the next localisation of this point reads it, hence the unit length.
          if (perr == 0 && finite3(xn) && unit_normal(nn, un)) {
            for (int i = 0; i < 3; ++i) target[i] = xn[i], bconr(3 + i, k) = un[i];
          }
        }
        if (cad_ready(k) && caddist[std::size_t(k - 1)] < 1e30) {
          // Entries 0 and 1 carry the surface parameters in, and entries 2 to 4 bring the normal
          // back.
          double uvn[5] = {bconr(1, k), bconr(2, k), 0, 0, 0}, xyz[3];
          int32_t cerr = 1;
          cad_evalsurf_(mesh, isurf, uvn, xyz, cerr);
          if (cerr == 0 && finite3(xyz))
            for (int i = 0; i < 3; ++i) target[i] = xyz[i], bconr(3 + i, k) = uvn[2 + i];
        }
      } else {
        double copro[3], wl[2] = {0.5, 0.5};
        int lerr = 0;
        // Without the line tables iedge stays 0, and the test below rejects the point.
        if (g.lines != nullptr && g.lcounter != nullptr)
          am_linloc_(*g.lines, *g.lcounter, g.lvstamp, g.lemark, old, bv, 0, 0, iedge, wl, copro, ldist, 0, lerr);
        if (g.lines == nullptr || lerr != 0 || iedge == 0) {
          kprint("  ## internal : line projection fails for ip ", v, bv);
          ++rejected;
          continue;
        }
        for (int i = 0; i < 3; ++i) target[i] = copro[i];
        if (g.ledgp3.data() != nullptr) {
          double wa = wl[0], wb = wl[1], xyz[3], tan[3];
          int perr = 0;
          am_ginvp3evallin_(b.coorb, g.lines->inpoeb, g.ledgp3, copro, iedge, wa, wb, xyz, tan, perr);
          if (perr == 0 && finite3(xyz))
            for (int i = 0; i < 3; ++i) target[i] = xyz[i];
        }
        if (plugin && isurf != -1) {
          double x[3] = {old[0], old[1], old[2]}, nor[3] = {bconr(3, k), bconr(4, k), bconr(5, k)};
          double xn[3] = {0, 0, 0}, nn[3] = {0, 0, 0};
          int perr = 1;
          am_ucadline_(isurf, x, nor, xn, nn, perr);
          if (perr == 0 && finite3(xn))
            for (int i = 0; i < 3; ++i) target[i] = xn[i];
        }
        // A curve number below 1 means that no CAD curve is known for the point, so the target
        // found so far stays.
        if (cad_ready(k) && cadid[std::size_t(k - 1)] >= 1) {
          double xyz[3];
          int32_t cerr = 1;
          cad_evalline_(mesh, cadid[std::size_t(k - 1)], bconr(1, k), xyz, cerr);
          if (cerr == 0 && finite3(xyz))
            for (int i = 0; i < 3; ++i) target[i] = xyz[i];
        }
      }

      // 4. Distance.
      const double d = dist3(old, target);
      // The maxima are taken before the attempt, so they also include points that are later
      // rejected.
      if (type == 2 && d > dmaxs) dmaxs = d, pmaxs = v;
      if (type == 1 && d > dmaxl) dmaxl = d, pmaxl = v;
      // The point is already in place. It counts neither as projected nor as rejected, and its
      // mark stays 1.
      if (d < 1e-12) continue;

      // 5. Spare slots.
      const int S = m.npoin + 1, B = m.nbpoi + 1;
      if (S > s.mpoin || B > s.mboun) {
        kprint("  ## ERROR: NOT ENOUGH MEMORY TO PERFORM CAD PROJECTION");
        ierr = 1;
        return;
      }
      for (int i = 1; i <= 3; ++i) coord(i, S) = target[i - 1];
      // The copied boundary row and metric make the spare a full stand-alone boundary point; its
      // row and lpoib then have to refer to each other through S and B.
      for (int i = 1; i <= 6; ++i) bconi(i, B) = bconi(i, k), met(i, S) = met(i, v);
      for (int i = 1; i <= 5; ++i) bconr(i, B) = bconr(i, k);
      bconi(1, B) = S;
      lpoib[S] = B;
      auto release_spare = [&]() { lpoib[S] = 0; };

      // 6. Surface cavity.
      int nline = 0, cerr = 0;
      if (type == 1) {
        lineedge_(mesh, bconi, Vec1<const int>(m.lpoib), bface, v, nfac, Vec1<const int>(lfac.data()), kLineEdges,
                  nline, lline, cerr);
        // Keeps the count within the columns that lline really has.
        if (nline > kLineEdges) nline = kLineEdges;
      }
      // The cavity is built for the spare point S while v is still at its old place. lfac goes in
      // as the surface ball and comes back as the cavity.
      if (cerr == 0)
        am_linecav_(mesh, at(dop, Dopt::geoapp), sb, bface, fsufa, lfasu, counter, fstamp, b, S, nline,
                    Cols<const int>(lline), kSrfBall, nfac, lfac, 0, cerr);
      if (cerr != 0) {
        kprint(" ierro ", cerr);
        kprint(" cannot find a valid cavity ", v, " bconi ", type);
        kprint(" ifclo ", ifclo, " ieclo ", iedge);
        kprint(" ifdst ", sdist, " iedst ", ldist);
        kprint(" ifbar ", bary[0], bary[1], bary[2]);
        release_spare();
        ++rejected;
        continue;
      }

      // 7. Volume cavity, with the vertex at its target.
      for (int i = 1; i <= 3; ++i) coord(i, v) = target[i - 1];
      int nvol = 0, verr = 0;
      // The cavity faces are stamped first, under the counter that srfvolcav_ then receives
      // together with the same face marks.
      am_marksrfcav_(counter, fstamp, nfac, Vec1<const int>(lfac.data()));
      srfvolcav_(v, m.nface, m.nelem, bface, fsufa, intmat, esuel, counter, fstamp, tstamp, nfac,
                 Vec1<const int>(lfac.data()), kVolCav, nvol, volcav, verr);
      // Adds the tetrahedra round v, which were built for its old position and have to be replaced
      // along with the rest.
      if (verr == 0)
        addball_(v, gtet, m.nface, m.nelem, bface, fsufa, intmat, esuel, counter, fstamp, tstamp, kVolCav, nvol, volcav,
                 verr);
      if (verr != 0) {
        for (int i = 1; i <= 3; ++i) coord(i, v) = old[i - 1];
        release_spare();
        ++rejected;
        continue;
      }

      // 8. and 9. Height bound and quality before.
      double htar2 = -1.0, qbefore = 1.0;
      if (hbound > 0.0 && nvol > 0) {
        htar2 = hbound;
        // Lowers the bound to the smallest height already in the cavity: with a bound of 0.1 and
        // heights 0.3 and 0.05 the target is 0.05, so the re-meshing is not asked for more than
        // was there.
        for (int i = 1; i <= nvol; ++i) htar2 = std::min(htar2, m.helem[volcav[i] - 1]);
      }
      inssethtar2_(kInsDum, insiopt, insropt, htar2);
      // The largest value is the worst one here, and starting at 1 keeps the later ratio test from
      // dividing the scale below 1.
      for (int i = 1; i <= nvol; ++i) qbefore = std::max(qbefore, m.vele1[volcav[i] - 1]);

      // 10. Re-meshing, then a Steiner point under the vertex.
      const int nelem0 = m.nelem, nface0 = m.nface;
      CavLists cav;
      auto load = [&]() {
        std::copy(volcav.data(), volcav.data() + nvol, w->elsup.get());
        std::copy(lfac.data(), lfac.data() + nfac, w->fasup.get());
        cav.mesup = kVolCav, cav.nesup = nvol, cav.elsup = w->elsup.get();
        cav.mfsup = kSrfBall, cav.nfsup = nfac, cav.fasup = w->fasup.get();
      };
      // Called again before the Steiner attempt, because the first operator receives the lists
      // writable and may leave them changed.
      load();
      std::copy(lfac.data(), lfac.data() + nfac, w->fexc.get());
      int ifull = 0, ierro = 0, iinfo[7] = {0, 0, 0, 0, 0, 0, 0};
      double rinfo[3] = {0, 0, 0};
      marks.to_mesh();
      insmetgen0_(m, insiopt, insropt, v, nfac, w->fexc.get(), 0, 0, 0, nullptr, cav, w->cav, ifull, iinfo, rinfo,
                  ierro);
      marks.from_mesh();
      // The second attempt runs only after a failure and overwrites `ierro`, so the test below
      // judges whichever operator ran last.
      if (ierro != 0 && m.nelem > 0) {
        load();
        marks.to_mesh();
        am_insteiner3_(m, insiopt, insropt, s.mpoin, s.fbase, *s.bk, s.gerbk, v, hbound, cav, w->cav, w->steiner,
                       ierro);
        marks.from_mesh();
      }
      if (ierro != 0) {
        for (int i = 1; i <= 3; ++i) coord(i, v) = old[i - 1];
        // If the operator added vertices, S is now a real one and its lpoib entry belongs to it;
        // clearing it would cut that vertex off from its boundary row. The same test guards the
        // successful path.
        if (S > m.npoin) release_spare();
        ++rejected;
        continue;
      }
      if (S > m.npoin) release_spare();

      // 11. Success.
      pmark[v] = 0;
      ++projected;
      ++total;
      double qafter = 1.0;
      for (int t = nelem0 + 1; t <= m.nelem; ++t) {
        if (intmat(1, t) <= 0) continue;
        // The cavity's old tetrahedra may have been removed, so the vertices of the new ones are
        // pointed at live ones. The same is done for the faces below, since a later ball starts
        // from fbase and a point with a dead germ face is skipped.
        for (int q = 1; q <= 4; ++q) s.base[intmat(q, t)] = t;
        qafter = std::max(qafter, m.vele1[t - 1]);
      }
      for (int f = nface0 + 1; f <= m.nface; ++f) {
        if (bface(1, f) <= 0) continue;
        for (int q = 1; q <= 3; ++q) s.fbase[bface(q, f)] = f;
      }
      // Only a warning, the new mesh is kept: a worst value going from 3 to 350 is reported, since
      // 350 exceeds 300.
      if (qafter > 100.0 * qbefore) {
        ++warnings;
        if (warnings <= kDegradationsShown) kprint("  ** internal warning Huge degradation ... ", v, qafter, qbefore);
      }
    }
    kprint(pass, " step ", projected, " projected ", rejected, " rejected ");
    // Another pass makes sense only if some points failed and others moved, as the moves may have
    // changed the surroundings of the failed ones. 20 projected and 3 rejected leads to a new
    // pass; 0 projected and 3 rejected ends the loop.
    if (rejected == 0 || projected == 0) break;
  }

  if (verb >= 1) {
    // The first number adds up all passes, the second covers the last pass only, so a point
    // rejected early and moved later is not reported as rejected.
    kprint(total, " points re-projected ", rejected, " rejected ");
    if (dmaxs > 0.0) kprint(" maximal distance  to surface ", dmaxs, " point ", pmaxs);
    if (dmaxl > 0.0) kprint(" maximal ditstance to line    ", dmaxl, " point ", pmaxl);
  }
  if (warnings >= 1) kprint("  ## ", warnings, " WARNINGS ISSUED ");
  if (verb >= 3) write_debug(mesh, m, "projcad.meshb", "projcad.solb");
}
