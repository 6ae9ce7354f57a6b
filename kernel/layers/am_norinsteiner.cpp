/*
 * Rebuilds a cavity around one of its own vertices instead of a new point. The boundary faces of
 * the cavity are extracted first, the vertices of its tetrahedra that are not on the mesh boundary
 * are then scored against them, and the best one goes to insmetgen_ as the point to insert. The
 * mesh counters are copied into c.cav before both stages and the stamp is taken back after each,
 * so marks stay fresh from one stage to the next.
 */
#include "kernel/layers/am_norinsteiner.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_steiner.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/vardoa_msh.hpp"

void am_norinsteiner0_(BlInsCtx& c, CavLists& cav, int& ierr) {
  msh& m = *c.mesh;
  constexpr int insdum = 500;
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(insdum, iopt, ropt);
  inssetiblsrf_(insdum, iopt, ropt, 1);
  insseticol_(insdum, iopt, ropt, 1);
  inssetgeoapp_(insdum, iopt, ropt, 0.1);
  const Cols<const double> coord(m.coord, 3);
  const Cols<const int> intmat(m.intmat, 4), esuel(m.esuel, 4);
  std::vector<int> recs(4 * std::size_t(kNorSteinerMfac) + 4, 0);
  std::vector<double> nors(3 * std::size_t(kNorSteinerMfac) + 3, 0.0);
  int nfac = 0, best = 0, ps = 0;
  double score = 0.0;
  c.cav.npoin = m.npoin, c.cav.nbpoi = m.nbpoi, c.cav.nelem = m.nelem, c.cav.nface = m.nface, c.cav.imark = m.stamp;
  volmark::with_counter(c.cav, [&](StampCounter& sc) {
    extfacav_(coord, cav.nesup, Vec1<const int>(cav.elsup), intmat, esuel, sc, Vec1<int>(m.lelem), kNorSteinerMfac,
              nfac, Cols<int>(recs.data(), 4), Cols<double>(nors.data(), 3), ierr);
    // A fresh value lets a vertex shared by several tetrahedra be scored once, without clearing
    // pmark.
    ps = sc.fresh();
  });
  m.stamp = c.cav.imark;
  if (ierr != 0) return;
  const Cols<const int> fr(recs.data(), 4);
  const Vec1<int> pmark(m.pmark);
  for (int i = 0; i < cav.nesup; ++i) {
    const int e = cav.elsup[i];
    for (int k = 1; k <= 4; ++k) {
      const int v = intmat(k, e);
      if (m.lpoib[v - 1] != 0 || pmark[v] == ps) continue;
      pmark[v] = ps;
      double s = 1e15;
      bool seen = true;
      for (int f = 1; f <= nfac && seen; ++f) {
        // A face that has v as a corner forms a flat tetrahedron with it; testing it would reject
        // v for its zero volume.
        if (fr(1, f) == v || fr(2, f) == v || fr(3, f) == v) continue;
        double vol = 0.0, hgt = 0.0;
        int flag = 0;
        voltetloc0_(fr(1, f), fr(2, f), fr(3, f), v, coord, vol, hgt, flag);
        if (!(vol > 0)) seen = false;
        s = std::min(s, hgt);
      }
      if (seen && s > score) score = s, best = v;
    }
  }
  if (best == 0) {
    ierr = 1;
    return;
  }
  // Heights 9.0, 4.0 and 6.0 give a score of 4.0 and a height control of 3.6, just below what the
  // chosen vertex already offers.
  inssethtar2_(insdum, iopt, ropt, 0.9 * score);
  int ifull = 0, iinfo[7] = {};
  double rinfo[3] = {};
  c.cav.npoin = m.npoin, c.cav.nbpoi = m.nbpoi, c.cav.nelem = m.nelem, c.cav.nface = m.nface, c.cav.imark = m.stamp;
  cav.nfsup = 0;
  insmetgen_(c.cav, iopt, ropt, best, 0, nullptr, cav, *c.work, ifull, iinfo, rinfo, ierr);
  m.nelem = c.cav.nelem, m.nface = c.cav.nface, m.stamp = c.cav.imark;
}

void oct_box_debug_() {}
