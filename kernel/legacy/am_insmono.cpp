/*
 * Grows one layer of points from the candidates of a front and keeps germs, vertical links and
 * layer colours in step with the mesh. Each attempt obtains a starting cavity from the ball
 * routines, hands it to the cavity operator and, on success, refreshes the germs from the element
 * counts taken just before. The links between a base point and its new point must be set before
 * the ball is coloured, because the colouring recognises prisms by them. Two passes share the
 * candidate marks, so a point settled in the first is skipped by the second.
 */
#include "kernel/legacy/am_insmono.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {

constexpr int kOptDum = 0;  // the first argument of the option setters

// Colour 0 means outside the layers and must not count as lower, hence the test above 0. Deeper
// layers do count: with ilay 3, colours 1 to 3 are lower and only 4 is upper.
bool is_lower(const BlColour& c, int v, int ilay) { return c.blcol[v] > 0 && c.blcol[v] <= ilay; }
bool is_upper(const BlColour& c, int v, int ilay) { return c.blcol[v] == ilay + 1; }
bool above_one_of(const BlColour& c, int v, int ip1, int ip2, int ip3) {
  return c.blnxt[ip1] == v || c.blnxt[ip2] == v || c.blnxt[ip3] == v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Germs and colours after an insertion

void updatebasemono_(int ilay, int mode, const BlColour& c, int nelem0, int nelem, int nface0, int nface, int ip,
                     Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase, Cols<const int> bface, Vec1<int> colfac,
                     StampCounter& counter, Vec1<int> tstamp, int mball, int& nball, Vec1<int> ball, Vec1<int> pos) {
  // the germs, with the check of the new triangles' boundary points
  updatebase_(c, ilay, 1, nelem0, nelem, nface0, nface, ip, lpoib, base, fbase, bface, colfac, tstamp, counter, mball,
              nball, ball, pos);
  // Other modes want the germs only; this suits a created point that has no layer colour or links
  // yet. The ball walk below starts from base[ip], so it has to follow the germ update.
  if (mode != 0) return;
  int ierr = 0;
  ball3_(c.intmat, c.esuel, tstamp, counter, ip, base[ip], mball, nball, ball, pos, ierr);
  if (ierr != 0) {
    kline(" ## ERROR: BALL3 FAIL IN BLUPDATEBASE");
    kprint(" IP ", ip);
    stop_gen_();
  }
  const Cols<const int> tm = c.intmat;
  // This loop must finish before the next one, which accepts a tetrahedron by the colours of its
  // neighbours.
  for (int j = 1; j <= nball; ++j) {  // bottoms of the prisms
    const int t = ball[j];
    int nlo = 0, nup = 0, iup = 0;
    for (int k = 1; k <= 4; ++k) {
      const int v = tm(k, t);
      if (is_lower(c, v, ilay)) ++nlo;
      if (is_upper(c, v, ilay)) ++nup, iup = k;
    }
    if (nlo != 3 || nup != 1) continue;
    c.coltet[t] = ilay;
    const int top = tm(iup, t);
    // Either link proves that the tetrahedron stands on its column: the point below the top is one
    // of its vertices, or a vertex of layer ilay names the top as its successor. Without a link it
    // keeps its colour but does not spread it to the rest of the prism.
    bool column = false;
    for (int k = 1; k <= 4 && !column; ++k) column = tm(k, t) == c.blprv[top];
    for (int k = 1; k <= 4 && !column; ++k) {
      const int v = tm(k, t);
      column = c.blcol[v] == ilay && c.blnxt[v] == top;
    }
    if (column) blcolortet_(c, ilay, t, iup);
  }
  for (int j = 1; j <= nball; ++j) {  // tops of the prisms
    const int t = ball[j];
    int nlo = 0, nup = 0, l0 = 0;
    for (int k = 1; k <= 4; ++k) {
      const int v = tm(k, t);
      if (is_lower(c, v, ilay)) ++nlo, l0 = k;
      if (is_upper(c, v, ilay)) ++nup;
    }
    if (nlo != 1 || nup != 3) continue;
    // The face opposite the single lower vertex holds the three upper ones and looks out of the
    // layer, so it is skipped. The three remaining faces must each lead to a tetrahedron of this
    // layer; a boundary triangle (esuel 0 or below) leaves the top uncoloured.
    bool closed = true;
    for (int k = 1; k <= 4 && closed; ++k) {
      if (k == l0) continue;
      const int nb = c.esuel(k, t);
      closed = nb > 0 && c.coltet[nb] == ilay;
    }
    if (closed) c.coltet[t] = ilay;
  }
  // Runs last so that the colours given by both loops above reach the boundary; a negative esuel
  // is minus the triangle number.
  for (int j = 1; j <= nball; ++j) {  // the triangles behind the layer tetrahedra
    const int t = ball[j];
    if (c.coltet[t] == 0) continue;
    for (int k = 1; k <= 4; ++k)
      if (c.esuel(k, t) < 0) colfac[-c.esuel(k, t)] = c.coltet[t];
  }
}

// ---------------------------------------------------------------------------------------------
// Colouring of the layer tetrahedra

void blcolortetnxt_(const BlColour& c, int ilay, int t1, int iup) {
  // Example for the whole chain: base points 1, 2, 3 with 11, 12, 13 above them, and t1 = (1, 2,
  // 3, 11). Only 1 leads to 11, so the next tetrahedron lies across the face opposite 1, say (2,
  // 3, 11, 12). There 12 stands above 2, and the face opposite 2 leads to the last one, (3, 11,
  // 12, 13).
  const Cols<const int> tm = c.intmat;
  const int ipu = tm(iup, t1);
  const int ip1 = tm(kTetFace[iup - 1][0], t1), ip2 = tm(kTetFace[iup - 1][1], t1), ip3 = tm(kTetFace[iup - 1][2], t1);
  if (c.debug == 1) {
    const int v[4] = {tm(1, t1), tm(2, t1), tm(3, t1), tm(4, t1)};
    kprint(" tet1 ", v[0], v[1], v[2], v[3]);
    kprint(" col1 ", c.blcol[v[0]], c.blcol[v[1]], c.blcol[v[2]], c.blcol[v[3]]);
    kprint(" prv1 ", c.blprv[v[0]], c.blprv[v[1]], c.blprv[v[2]], c.blprv[v[3]]);
    kprint(" nxt1 ", c.blnxt[v[0]], c.blnxt[v[1]], c.blnxt[v[2]], c.blnxt[v[3]]);
    kprint(" ip1-3,ipu ", ip1, ip2, ip3, ipu);
  }
  const int n = (c.blnxt[ip1] == ipu) + (c.blnxt[ip2] == ipu) + (c.blnxt[ip3] == ipu);
  // With 0 the top does not belong to these base points; with 3 all columns meet in one top and t1
  // alone fills the space. With 2 the first matching base point is used.
  if (n == 0 || n == 3) return;
  const int named = c.blnxt[ip1] == ipu ? ip1 : c.blnxt[ip2] == ipu ? ip2 : ip3;
  int t2 = 0;
  for (int k = 1; k <= 4; ++k)
    if (tm(k, t1) == named) t2 = c.esuel(k, t1);
  // A boundary triangle or no neighbour: the prism has no second tetrahedron on this side.
  if (t2 <= 0) return;
  blcolortet2nxt_(c, t2, ip1, ip2, ip3, ilay);
}

// t2 is both input and output. It is unchanged when the second tetrahedron is refused or gives no
// way on; otherwise it becomes the neighbour reached, even if that one is 0, negative or left
// uncoloured. The copy t keeps the starting number for the work in between.
void blcolortet2nxt_(const BlColour& c, int& t2, int ip1, int ip2, int ip3, int ilay) {
  const Cols<const int> tm = c.intmat;
  if (c.debug == 1) kline("  calling blcolortet2 ");
  const int t = t2;
  int lk[4], nlo = 0, nup = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = tm(k, t);
    // lk keeps local indices, not vertex numbers, because the step to the third tetrahedron needs
    // the face opposite such a vertex.
    if (c.blcol[v] == ilay) lk[nlo++] = k;
    if (c.blcol[v] == ilay + 1) ++nup;
  }
  if (c.debug == 1) {
    const int v[4] = {tm(1, t), tm(2, t), tm(3, t), tm(4, t)};
    kprint(" tet2 ", v[0], v[1], v[2], v[3]);
    kprint(" col2 ", c.blcol[v[0]], c.blcol[v[1]], c.blcol[v[2]], c.blcol[v[3]]);
    kprint(" blp2 ", c.blprv[v[0]], c.blprv[v[1]], c.blprv[v[2]], c.blprv[v[3]]);
  }
  if (nlo != 2 || nup != 2) return;
  const int l1 = tm(lk[0], t), l2 = tm(lk[1], t);
  int voy[4], nvoy = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = tm(k, t);
    if (c.blcol[v] != ilay + 1) continue;
    // An upper vertex above none of the three base points belongs to another prism, so the
    // tetrahedron is refused before any colour is written.
    if (!above_one_of(c, v, ip1, ip2, ip3)) return;
    // An upper vertex above neither lower vertex here stands on the base point already left
    // behind, and adds no entry.
    if (c.blnxt[l1] == v)
      voy[nvoy++] = lk[0];
    else if (c.blnxt[l2] == v)
      voy[nvoy++] = lk[1];
  }
  c.coltet[t] = ilay;
  if (c.debug == 1) {
    kprint(" tet  ", t, "=", tm(1, t), tm(2, t), tm(3, t), tm(4, t));
    KLine line;
    line.text(" ivoy ");
    line.integer(nvoy > 0 ? voy[nvoy - 1] : 0);
    line.text(" nvoy ");
    line.integer(nvoy);
    line.text(" voyt ");
    for (int i = 0; i < nvoy; ++i) line.integer(voy[i]);
    line.flush_line();
    bystep_();
    kline(" tet2 colored");
  }
  if (nvoy == 0) return;
  // The last entry found chooses the face to cross. The colour given to t stays whatever happens
  // to t3.
  const int t3 = c.esuel(voy[nvoy - 1], t);
  t2 = t3;
  if (t3 <= 0) return;
  // A first vertex of 0 or less marks a deleted tetrahedron, which a live one must not have as
  // neighbour.
  if (tm(1, t3) <= 0) {
    kprint("  ## ERROR: BLCOLORTET: WRONG DATA BASE ", t3);
    kline("  INVALID NEIGBHOR ");
    return;
  }
  if (c.debug == 1) {
    const int v[4] = {tm(1, t3), tm(2, t3), tm(3, t3), tm(4, t3)};
    kprint(" tet3 ", v[0], v[1], v[2], v[3]);
    kprint(" col3 ", c.blcol[v[0]], c.blcol[v[1]], c.blcol[v[2]], c.blcol[v[3]]);
    kprint(" blp3 ", c.blprv[v[0]], c.blprv[v[1]], c.blprv[v[2]], c.blprv[v[3]]);
  }
  int n3lo = 0, n3up = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = tm(k, t3);
    if (c.blcol[v] == ilay) ++n3lo;
    if (c.blcol[v] == ilay + 1) {
      if (!above_one_of(c, v, ip1, ip2, ip3)) return;
      ++n3up;
    }
  }
  // The checks match those on the second tetrahedron, but the shape is now one vertex at the
  // bottom and three on top.
  if (n3lo != 1 || n3up != 3) return;
  c.coltet[t3] = ilay;
  if (c.debug == 1) kline(" tet3 colored ");
}

void blcoloredgtet_(const BlColour& c, int ilay, int t) {
  const Cols<const int> tm = c.intmat;
  kprint(" edge coloring ", tm(1, t), tm(2, t), tm(3, t), tm(4, t));
  // Room for four since all vertices may share a layer, and zeroed because a[0] and a[1] are
  // printed before the counts are checked.
  int a[4] = {}, b[4] = {}, na = 0, nb = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = tm(k, t);
    if (c.blcol[v] == ilay) a[na++] = v;
    if (c.blcol[v] == ilay + 1) b[nb++] = v;
  }
  kprint(" edge ", na, nb);
  kprint(" edge coloring ", a[0], a[1]);
  if (na != 2 || nb != 2) return;
  kline(" here ");
  // Membership is tested through blprv alone; both upper vertices may stand on the same lower one.
  auto under = [&](int v) { return c.blprv[v] == a[0] || c.blprv[v] == a[1]; };
  if (under(b[0]) && under(b[1])) {
    kline(" here ");
    c.coltet[t] = ilay;
  }
}

void blcoloredgtet2_(const BlColour& c, int ilay, int t, int e1, int e2) {
  // The colour is written only after all four vertices have passed, so a refusal leaves coltet as
  // it was.
  for (int k = 1; k <= 4; ++k) {
    const int v = c.intmat(k, t), col = c.blcol[v];
    if (col == 0) return;
    if (col == ilay + 1 && c.blprv[v] != e1 && c.blprv[v] != e2) return;
    if (col == ilay && v != e1 && v != e2) return;
  }
  c.coltet[t] = ilay;
}

// ---------------------------------------------------------------------------------------------
// The insertion

void am_insmono_(InsMonoMesh& m, InsMonoLayer& l) {
  CavMesh& cv = *m.cav;
  const Cols<int> tm(cv.intmat, 4), ev(cv.esuel, 4), bf(cv.bface, 4);
  const Vec1<int> lpoib(cv.lpoib), coltet(cv.coltet);
  const Vec1<const int> lfasu(cv.lfasu);
  const Cols<double> xyz(cv.coord, 3), met(cv.met, 6);
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  // The bounds are set on local copies so that the caller's options keep their values.
  std::copy(m.insiopt, m.insiopt + kInsIoptLen, iopt);
  std::copy(m.insropt, m.insropt + kInsRoptLen, ropt);
  inssetangm_(kOptDum, iopt, ropt, 180.0);
  inssetqdotm_(kOptDum, iopt, ropt, -1.0);
  inssetmrestart_(kOptDum, iopt, ropt, 10);

  BlGermMesh g;
  g.mpoin = m.mpoin, g.npoin = cv.npoin, g.mboun = m.mboun, g.nboun = cv.nbpoi;
  g.nelem = cv.nelem, g.nface = cv.nface, g.lfasu = lfasu;
  g.coord = xyz, g.intmat = tm, g.esuel = ev, g.bface = bf, g.fsufa = Cols<const int>(cv.fsufa, 4);
  g.coltet = coltet, g.blcol = l.colpoi, g.lpoib = lpoib, g.lpoin = m.lpoin;
  g.bconi = Cols<int>(cv.bconi, cv.nbcoi), g.bconr = Cols<double>(cv.bconr, cv.nbcor);
  g.tmark = m.tstamp, g.fmark = m.fstamp, g.counter = m.counter;
  BlColour c;
  c.blprv = l.blprv, c.blnxt = l.blnxt, c.blcol = l.colpoi, c.intmat = tm, c.esuel = ev, c.coltet = coltet;

  // 1. germs
  blsetbase_(cv.npoin, Vec1<const int>(m.colflag + 1), cv.nelem, tm, ev, coltet, bf, lpoib, m.base, m.fbase);

  std::vector<int> tets(std::size_t(kMonoMesup) + 1, 0), germfa(4 * std::size_t(kBlGermBall) + 1, 0);
  std::vector<int> cavfa(std::size_t(kMonoMfsup) + 1, 0), opfa(std::size_t(kMonoMfsup) + 1, 0);
  std::vector<int> ball(std::size_t(m.mball) + 1, 0), pos(std::size_t(m.mball) + 1, 0);
  // A number counts as alive only when its germ is within the current tetrahedra and not deleted;
  // a point numbered but not yet inserted fails this.
  auto alive = [&](int p) { return p > 0 && m.base[p] > 0 && m.base[p] <= cv.nelem && tm(1, m.base[p]) > 0; };
  auto insert = [&](int p, int ncav, int nfa, const int* fa) {
    CavLists L;
    L.mesup = kMonoMesup, L.nesup = ncav, L.elsup = tets.data();
    L.mfsup = kMonoMfsup, L.nfsup = 0, L.fasup = opfa.data();
    // Two records hold the counts: g owns those of points and boundary points, the operator's view
    // those of tetrahedra and triangles. They are exchanged around each call, and the work
    // counters cleared, so that neither side works with stale values.
    cv.npoin = g.npoin, cv.nbpoi = g.nboun;
    m.work->nrem = m.work->ntyp = m.work->nadd = 0;
    int ifull = 0, iinfo[7] = {}, ierro = 0;
    double rinfo[3] = {};
    insmetgen_(cv, iopt, ropt, p, nfa, fa, L, *m.work, ifull, iinfo, rinfo, ierro);
    g.nelem = cv.nelem, g.nface = cv.nface;
    return ierro;
  };
  auto colour = [&](int ip, int mode, int nelem0, int nface0) {
    int nball = 0;
    updatebasemono_(l.ilay, mode, c, nelem0, cv.nelem, nface0, cv.nface, ip, lpoib, m.base, m.fbase, bf, l.colfac,
                    *m.counter, m.tstamp, m.mball, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()));
  };
  auto record = [&](int k, int ip, int npoi1, int inor, int nelem0, int nface0) {
    l.ptnor[npoi1] = inor;
    // The mark, links and colour come before the colouring call, which would otherwise find no
    // upper vertex. The ball coloured is that of the base point ip, where the new prisms stand.
    l.cand(l.ldc, k) = 2;
    l.blnxt[ip] = npoi1;
    l.blprv[npoi1] = ip;
    l.colpoi[npoi1] = l.ilay + 1;
    colour(ip, 0, nelem0, nface0);
  };
  auto excluded = [&](int inor) { return l.nortab(4, inor) != 0 || l.nortab(5, inor) != 0; };

  // 2. the points already numbered
  for (;;) {
    int nins = 0, nrej = 0;
    for (int k = 1; k <= l.ncand; ++k) {
      if (l.cand(l.ldc, k) != 0) continue;
      const int ip = l.cand(1, k), inor = l.cand(4, k);
      if (inor < 1) {  // reported once, skipped by both passes
        kprint("  ## WARNING: AM_INSMONO: NO NORMAL FOR POINT ", ip);
        continue;
      }
      const int npoi1 = l.nortab(2, inor);
      // This pass needs a number already reserved for the normal and not yet in the mesh, and
      // takes single-normal points whatever the mode.
      if (npoi1 <= 0 || alive(npoi1) || excluded(inor) || l.cand(3, k) > 1) continue;
      int ncav = 0, nfg = 0, ierr = 0;
      redublgerm0_(g, 1, ip, m.base[ip], npoi1, ncav, Vec1<int>(tets.data()), nfg, Vec1<int>(germfa.data()), ierr);
      if (ierr != 0) {
        ++nrej;
        continue;
      }
      int nfa = 0;
      bool full = false;
      // Only a boundary point opens boundary triangles, and those on surfaces that carry layers
      // are left out. The limit is tested before storing: 300 retained faces are accepted, a 301st
      // sets full.
      if (lpoib[npoi1] > 0)
        for (int j = 0; j < nfg && !full; ++j) {
          const int f = germfa[std::size_t(j)];
          if (m.wall[lfasu[f]] == 1) continue;
          full = nfa >= kMonoMfsup;
          if (!full) cavfa[std::size_t(nfa++)] = f;
        }
      if (full) {  // no cavity from a truncated face list
        kprint("  ## WARNING: AM_INSMONO: MORE CAVITY FACES THAN ", kMonoMfsup, " POINT ", npoi1);
        ++nrej;
        continue;
      }
      // Taken before the insertion, so that the new elements are those numbered nelem0 + 1 and
      // nface0 + 1 upwards.
      const int nelem0 = cv.nelem, nface0 = cv.nface;
      const int ierro = insert(npoi1, ncav, nfa, cavfa.data());
      if (ierro != 0) {
        kprint(" ierro(2) ", ierro, " ip ", ip, " npoi1 ", npoi1, " inor ", inor);
        ++nrej;
        continue;
      }
      ++nins;
      record(k, ip, npoi1, inor, nelem0, nface0);
    }
    kprint(nins, " inserted ", nrej, " rejected ");
    // A refused point may succeed once others have changed the mesh, so the sweep is repeated
    // while something went in. Each repetition has closed at least one candidate, which bounds the
    // loop.
    if (nrej == 0 || nins == 0) break;
  }

  // 3. the points created here
  for (;;) {
    int nins = 0, nrej = 0;
    for (int k = 1; k <= l.ncand; ++k) {
      const int ip = l.cand(1, k), inor = l.cand(4, k);
      if (inor < 1) continue;
      // Computed before the done mark is looked at, so the height is also written for candidates
      // already inserted. A factor of 0.5 on a layer height of 0.2 gives 0.1, and the creation
      // attempt then aims at 0.12.
      if (l.colpoi[ip] >= 1) l.hnor[inor] = l.hnorfac[inor] * l.hlay[l.colpoi[ip]];
      if (l.cand(l.ldc, k) != 0) continue;
      if (excluded(inor) || (l.mode == 1 && l.cand(3, k) > 1)) continue;
      const double* nrm = &l.blnor(1, inor);
      const int ibdry = l.nortab(1, inor);
      // the creation attempt, at 1.2 times the height
      int npoi1 = 0, newb = 0, ncav = 0, nfg = 0;
      const int np0 = g.npoin, nb0 = g.nboun;
      creablgerm_(g, 1, 1, ip, lpoib[ip] > 0 ? m.fbase[lpoib[ip]] : 0, m.base[ip], l.ilay, l.hnor[inor], nrm, ibdry,
                  npoi1, newb, ncav, Vec1<int>(tets.data()), nfg, Vec1<int>(germfa.data()));
      // The new number takes the metric of its base point, and its mark, colour and links are
      // cleared because a number given back by a refused attempt may be issued again with old
      // values.
      for (int q = 1; q <= 6; ++q) met(q, npoi1) = met(q, ip);
      cv.pmark[npoi1 - 1] = 0;
      l.colpoi[npoi1] = 0, l.blprv[npoi1] = l.blnxt[npoi1] = 0;
      int nelem0 = cv.nelem, nface0 = cv.nface;
      // A face list above the operator's limit is refused with -1 without calling it, rather than
      // being cut short.
      int ierro = nfg > kMonoMfsup ? -1 : insert(npoi1, ncav, nfg, germfa.data());
      if (ierro != 0) {  // the number goes back
        ++nrej;
        lpoib[npoi1] = 0;
        // Both records must go back together, since insert may already have copied the raised
        // counts into the operator's view.
        g.npoin = np0, g.nboun = nb0;
        cv.npoin = np0, cv.nbpoi = nb0;
        continue;
      }
      // Mode 1, because the point has no links yet and may still move; the germs are needed at
      // once, as the final attempt starts from m.base[ip].
      colour(ip, 1, nelem0, nface0);
      // the final attempt, at the height
      if (alive(l.nortab(2, inor))) continue;
      // Saved before the next call places the point at its final height; the point is already
      // connected, so a refusal must restore these coordinates and leave the counts alone.
      const double made[3] = {xyz(1, npoi1), xyz(2, npoi1), xyz(3, npoi1)};
      creablgerm_(g, 0, 1, ip, lpoib[ip] > 0 ? m.fbase[lpoib[ip]] : 0, m.base[ip], l.ilay, l.hnor[inor], nrm, ibdry,
                  npoi1, newb, ncav, Vec1<int>(tets.data()), nfg, Vec1<int>(germfa.data()));
      // Counted afresh, because the creation attempt has itself added elements.
      nelem0 = cv.nelem, nface0 = cv.nface;
      ierro = nfg > kMonoMfsup ? -1 : insert(npoi1, ncav, nfg, germfa.data());
      if (ierro != 0) {  // back where the creation attempt connected it
        kprint(" ierro(3) ", ierro, " ip ", ip, " npoi1 ", npoi1, " inor ", inor);
        ++nrej;
        for (int q = 1; q <= 3; ++q) xyz(q, npoi1) = made[q - 1];
        continue;
      }
      ++nins;
      record(k, ip, npoi1, inor, nelem0, nface0);
    }
    kprint(nins, " inserted ", nrej, " rejected ");
    // Refusals alone do not call for another sweep; only a completed placement does.
    if (nins == 0) break;
  }
  cv.npoin = g.npoin, cv.nbpoi = g.nboun;
}
