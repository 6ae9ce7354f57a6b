/*
 * Builds the points of one layer in a fixed order: frozen marks are cleared, two freezing passes
 * negate the counts of point records, and the creation loop then passes over those records. Each
 * new point takes the next slot at the end of the mesh, gets its boundary record, background
 * tetrahedron and metric from crenewpvolu_, and only then its reference normal and wall distance
 * from am_itpbakblno_, which needs that tetrahedron. cmpprism_coo_ works apart from this path and
 * turns prisms with merged top vertices into tetrahedra or pyramids.
 */
#include "kernel/layers/am_extrudelay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/surface/am_srfnewpt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// Freezes the point record of x: its count negated, its mark of this layer set, no child.
bool freeze(BlTables& t, int x) {
  const int r = t.iplay.v()[x];
  if (r <= 0) return false;
  int& count = t.lplay.c(kBlPlayLd)(lplayw::count, r);
  if (count <= 0) return false;
  // The magnitude still holds the number of normals. A second call on the same point stops at the
  // test above, so a point shared by several edges is counted once. extrudelay_ clears the frozen
  // mark when it starts but leaves the sign.
  count = -count;
  t.lplay.c(kBlPlayLd)(lplayw::frozen, r) = 1;
  t.ichild.v()[x] = 0;
  return true;
}

void write_stats(int il, const ExtrudeCounts& c) {
  // the run's own file: never written through a link or over a file the user has there
  std::FILE* f = run_files_open_own("stats-extrudelay.dat", "EXTRUDELAY", il == 1 ? "w" : "a", true);
  // A missing statistics file costs only the statistics; the layer itself goes on.
  if (f == nullptr) {
    kprint("  ## WARNING: EXTRUDELAY: CANNOT WRITE stats-extrudelay.dat ");
    return;
  }
  if (il == 1) std::fprintf(f, "#ilayer, created, onbdry, metsiz, laysiz, frzcol, frzmet\n");
  std::fprintf(f, " %6d, %7d, %6d, %6d, %6d, %6d, %6d\n", il, c.created, c.onbdry, c.metsiz, c.laysiz, c.frzcol,
               c.frzmet);
  std::fclose(f);
}

}  // namespace

void am_itpbakblno_(int, int, Cols<const double> bcoord, Vec1<const double> field, const int* tet, const double* x,
                    double* nor, double& value, int& flag) {
  double edg[18], nrm[12], u[4], g[3];
  for (int k = 0; k < 4; ++k) u[k] = field[tet[k]];
  gettetedg_(edg, tet, bcoord);
  gettetnrm_(nrm, edg);
  getelmgra_(g, u, nrm);
  const double len = std::sqrt(dot3(g, g));
  flag = len > 0 ? 0 : 1;
  for (int k = 0; k < 3; ++k) nor[k] = len > 0 ? g[k] / len : 0.0;
  double w[4];
  int nneg = 0, neg[4];
  isinbaktet_(x, bcoord, tet, w, nneg, neg);
  double s = 0;
  // Clipping keeps the value between those of the four vertices even when x lies outside: weights
  // 0.6, 0.6, -0.2, 0 become 0.5, 0.5, 0, 0.
  for (double& wk : w) s += (wk = std::max(wk, 0.0));
  value = 0;
  if (s > 0) {
    for (int k = 0; k < 4; ++k) value += w[k] / s * u[k];
    return;
  }
  // Every weight clipped: the value of the nearest vertex.
  double best = 1e300;
  for (int k = 0; k < 4; ++k) {
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = bcoord(c + 1, tet[k]) - x[c];
    if (dot3(d, d) < best) best = dot3(d, d), value = u[k];
  }
}

void crenewpvolu_(msh& m, const SrfPlaceBack* place, BlTables& t, int n, int ib, int kind, int isurf, int s,
                  int& ierr) {
  ierr = 0;
  m.lpoib[n - 1] = 0;
  m.base[n - 1] = 0;  // not in the mesh until inserted (the slot may have held a removed point)
  // Slots are reused after a failed creation, so whatever the previous holder left in these tables
  // must go first. The caller therefore sets its own links for n after this call.
  t.iplay.v()[n] = t.laypoi.v()[n] = t.iparent.v()[n] = t.ichild.v()[n] = t.inorpt.v()[n] = t.held.v()[n] = 0;
  if (ib > 0) {
    const Cols<int> bi(m.bconi, kBconiLd);
    const Cols<double> br(m.bconr, kBconrLd);
    const int bs = m.lpoib[s - 1];
    if (bs > 0) {
      // Word 1 is left out of the copy because it names the point itself and is set to n below.
      for (int k = 2; k <= kBconiLd; ++k) bi(k, ib) = bi(k, bs);
      for (int k = 1; k <= kBconrLd; ++k) br(k, ib) = br(k, bs);
    }
    bi(1, ib) = n;
    if (place != nullptr && bs > 0) {
      int status = 0;
      crenewpsurf_(&m, 0, m.npmax, m.nbpmax, Cols<double>(m.coord, 3), Vec1<int>(m.lpoib), bi, br, *place, s, s, kind,
                   isurf, isurf, -1, br.col(bs) + 2, n, ib, status);
      if (status != 0) {
        if (bl_traces(bl_verbosity(m.iopt))) kprint("  ** internal : failure extrudelay crenewpsurf ", n);
        ierr = status;
        return;
      }
    }
  }
  // Set only after the surface step has passed: a failure there returns before the point is tied
  // to its boundary record.
  m.lpoib[n - 1] = ib;
  if (m.nelbk < 1 || m.gerbk == nullptr || m.metbk == nullptr) {
    // No background volume: the metric of the base point.
    for (int k = 0; k < 6; ++k) m.usrmet1[6 * std::size_t(n - 1) + std::size_t(k)] = m.usrmet1[6 * std::size_t(s - 1) + std::size_t(k)];
    // Zero tells extrudelay_ that there is no background tetrahedron, so it skips the reference
    // normal and wall distance.
    t.bakelm.v()[n] = 0;
    return;
  }
  // The stamps need one entry per background tetrahedron and face. When either size differs both
  // arrays are reset, and the counter is attached again because it was given the address of the
  // tetrahedron stamps.
  if (t.bkstamp.size() != std::size_t(m.nelbk) || t.bkfstamp.size() != std::size_t(m.nfabk)) {
    t.bkstamp.reset(std::size_t(m.nelbk)), t.bkfstamp.reset(std::size_t(m.nfabk));
    t.nbkstamp = m.nelbk, t.nbkfstamp = m.nfabk;
    t.counter.attach(t.bkstamp.data(), &t.nbkstamp);
  }
  const WalkMesh w = background_walk(m);
  // Seeding with the point number ties the random choices of the walk to this point, not to the
  // searches made before it.
  WalkRandom rng(static_cast<std::uint64_t>(n));
  int tet = 0, iface = 0;
  double bw[4];
  // The walk starts from the tetrahedron of the base point, which is normally close by; a germ of
  // 0 is raised to 1, the first valid number.
  am_search0_(1, Cols<const double>(m.coord, 3).col(n), std::max(m.gerbk[s - 1], 1), w, t.bkstamp.v(), t.counter, rng,
              tet, bw, iface, ierr);
  if (ierr != 0 || tet < 1) {
    // A walk that ends without a tetrahedron and without a code still has to count as a failure,
    // or the caller would keep a point with no metric.
    if (ierr == 0) ierr = 1;
    return;
  }
  double sum = 0;
  for (double x : bw) sum += std::fabs(x);
  // Here a negative weight counts with its magnitude instead of being clipped: 0.5, 0.5, 0.25,
  // -0.25 sum to 1.5 and become 1/3, 1/3, 1/6, 1/6. Four zero weights give equal shares.
  for (double& x : bw) x = sum > 0 ? std::fabs(x) / sum : 0.25;
  const int verts[4] = {w.intmat(1, tet), w.intmat(2, tet), w.intmat(3, tet), w.intmat(4, tet)};
  interpmetlog_(4, verts, Cols<const double>(m.metbk, 6), bw, m.usrmet1 + 6 * std::size_t(n - 1));
  // The germ is kept so that a point later made from n starts its own walk here.
  m.gerbk[n - 1] = tet;
  t.bakelm.v()[n] = tet;
}

ExtrudeCounts extrudelay_(msh& m, Vec1<const int> iopt, BlTables& t, int il, int nl, Vec1<const double> hlay,
                          Vec1<const double> dwallbak, Vec1<const int> coltyp, const SrfPlaceBack* place) {
  ExtrudeCounts c;
  const int npoin0 = m.npoin, npoib0 = m.nbpoi;
  const Cols<int> lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size), bf = t.bfabo.c(4);
  const Cols<double> x(m.coord, 3), vn = t.vnor.c(3), v0 = t.vnor0.c(3);
  const Cols<const double> met(m.usrmet1, 6);
  for (int p = 1; p <= m.npoin; ++p) t.inorpt.v()[p] = 0;
  blsetbase_(m.npoin, coltyp, m.nelem, Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
             Vec1<const int>(m.coltet), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib), Vec1<int>(m.base),
             t.fbase.v());
  for (int i = 1; i <= t.nplay; ++i) lp(lplayw::frozen, i) = 0;
  const int dlay = at(iopt, Iopt::bl_freeze), metfrom = at(iopt, Iopt::bl_metric_freeze);
  if (dlay > 0)
    for (int f = 1; f <= t.nfabo; ++f) {
      if (bf(1, f) <= 0) continue;
      for (int k = 0; k < 3; ++k) {
        const int p = bf(kTriEdge[k][0], f), q = bf(kTriEdge[k][1], f);
        // With dlay = 2, end points of layers 3 and 5 differ by 2 and are both frozen, while
        // layers 3 and 4 pass.
        if (std::abs(t.laypoi.v()[p] - t.laypoi.v()[q]) < dlay) continue;
        for (int y : {p, q})
          if (freeze(t, y)) {
            ++c.frzcol;
            kprint(y, " frozen (color diffentiation) ");
          }
      }
    }
  if (metfrom != 0 && metfrom <= il)
    for (int f = 1; f <= t.nfabo; ++f) {
      if (bf(1, f) <= 0) continue;
      for (int k = 0; k < 3; ++k) {
        const int p = bf(kTriEdge[k][0], f), q = bf(kTriEdge[k][1], f);
        const double len = getlenedg3_(x.col(p), met.col(p), x.col(q), met.col(q), 1);
        // An edge passes while its metric length lies strictly between 0.4 and 1.6; at 1.7 both
        // its ends are frozen, except those the first pass has already taken.
        if (len > 0.4 && len < 1.6) continue;
        for (int y : {p, q})
          if (freeze(t, y)) {
            ++c.frzmet;
            kprint(y, " frozen (metric length) ", len);
          }
      }
    }
  kprint(" ilayer ", il, " bl-met-freeze ", metfrom, "bl-freeze ", dlay);
  for (int i = 1; i <= t.nplay && !c.overflow; ++i) {
    const int n = lp(lplayw::count, i), ip = lp(lplayw::point, i);
    if (n <= 0) continue;
    for (int k = 1; k <= n && !c.overflow; ++k) {
      const int inor = lp(lplayw::count + k, i);
      if (inor <= 0) continue;
      // The heights are numbered 1 to nl, so a point of layer 0 takes the first height and one
      // beyond the last layer takes the last.
      const int layer = std::clamp(t.laypoi.v()[ip], 1, nl);
      double& h = t.hnor.v()[inor];
      double& wn = t.wnor.v()[inor];
      // h and wn refer to the table entries, so the size is stored with the normal: a height of
      // 0.02 and a factor of 1.5 store 0.03.
      h = hlay[layer] * wn;
      if (wn <= 0 || h <= 0) {
        kprint("  ## ERROR: EXTRUDELAY: NORMAL WITH WRONG SIZE ");
        kprint("  NORMAL ", inor);
        kprint("  NORMAL SIZE ", h, " NORMAL FACTOR ", wn);
        vardoa_internalexit_();
      }
      if (m.npoin >= m.npmax) {
        kprint("  ## ERROR: EXTRUDELAY: INCREASE MPOIN ", m.npmax);
        c.overflow = 1;
        break;
      }
      // The slot is taken before the boundary capacity is checked, so each later branch that gives
      // up on the point and goes on has to give it back.
      const int np = ++m.npoin;
      const int kind = ln(lnorw::kind, inor);
      int ib = 0;
      if (kind == 1 || kind == 2) {
        if (m.nbpoi + 1 > m.nbpmax) {
          kprint("  ## ERROR: EXTRUDELAY NEEDED ");
          kprint("  INCREASE MBOUN ", m.nbpmax);
          kprint("  RE-COMPILATION NEEDED ");
          --m.npoin;  // the point slot is given back
          c.ierrpt = 1, c.overflow = 1;
          break;
        }
        ib = ++m.nbpoi;
      } else if (kind != 0) {
        kprint("  ## ERROR: EXTRUDELAY : UNKNOWN NORMAL BDRY CONDITION ", kind);
        kprint("  NORMAL ", inor);
        vardoa_internalexit_();
      }
      const double* nv = vn.col(inor);
      // The step along the normal that measures 1 in the metric of the base point: a squared
      // metric length of 100 for the unit normal gives 0.1.
      const double hmet = 1.0 / std::sqrt(tumu3_(nv, met.col(ip)));
      const int parent = t.iparent.v()[ip];
      // Without a parent there is no earlier thickness to reuse, so such a point keeps its full
      // layer height even above the metric size.
      const bool held = h > hmet && parent != 0;
      if (held) {
        double d[3];
        for (int q = 0; q < 3; ++q) d[q] = x(q + 1, ip) - x(q + 1, parent);
        h = std::sqrt(dot3(d, d));
      }
      // Compared after the holding step, so a held point counts as a layer size when the earlier
      // thickness is below hmet. Normals whose creation then fails are included.
      ++(h >= hmet ? c.metsiz : c.laysiz);
      for (int q = 1; q <= 3; ++q) x(q, np) = x(q, ip) + h * nv[q - 1];
      wn = 1.0;
      crenewpvolu_(m, place, t, np, ib, kind, ln(lnorw::imprint, inor), ip, c.ierrpt);
      if (c.ierrpt != 0) {
        // Both slots were the last ones taken, so stepping the counters back frees exactly them.
        // The zero written into the record makes the loop pass over this normal from now on.
        --m.npoin;
        if (ib > 0) --m.nbpoi;
        ln(lnorw::base, inor) = 0;
        lp(lplayw::count + k, i) = 0;
        continue;
      }
      t.inorpt.v()[np] = inor;
      // Holding is inherited: once a point is held, the points grown from it are marked too,
      // whatever their own height test gives.
      t.held.v()[np] = held || t.held.v()[ip] != 0 ? 1 : 0;
      ln(lnorw::point, inor) = np;
      // When a record has several active normals, the child that remains is the last one created.
      t.ichild.v()[ip] = np;
      const int T = t.bakelm.v()[np];
      if (T > 0) {
        const Cols<const int> bk(m.intbk, 4);
        const int tet[4] = {bk(1, T), bk(2, T), bk(3, T), bk(4, T)};
        int flag = 0;
        am_itpbakblno_(0, 0, Cols<const double>(m.coobk, 3), dwallbak, tet, x.col(np), v0.col(np), t.dwall.v()[np],
                       flag);
        if (flag != 0) {
          kprint(" ** internal info : check here ==> zero interpolated normal ");
          c.ierrpt = 1;
        }
      }
      if (kind == 1) ++c.onlines;
      if (kind == 2) ++c.onsurf;
    }
  }
  // Taken as differences, so points whose slot was given back are not counted.
  c.created = m.npoin - npoin0, c.onbdry = m.nbpoi - npoib0;
  kprintf("%10d points created %10d on boundary%10d normal(s) deactivated%10d on surface%10d on lines\n", c.created,
          c.onbdry, 0, c.onsurf, c.onlines);
  kprint(c.metsiz, " metric sizes ", c.laysiz, " layer sizes");
  for (int n = 1; n <= t.nlnor; ++n) ln(lnorw::prev, n) = ln(lnorw::next, n) = 0;
  if (il == 1) kprint(" ## WARNING extrudelay: normal merging skipped.");  // the same at every layer: said once
  write_stats(il, c);
  return c;
}

void cmpprism_coo_(int, int, Cols<const double> coord, int* prism, int& code) {
  int* p = prism;
  const int p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3], p5 = p[4], p6 = p[5];
  if (p4 == p5 && p5 == p6) {
    code = 1;
    p[4] = p[5] = 0;
    return;
  }
  int cand[5], alt[5];
  auto set = [](int* d, std::initializer_list<int> v) { std::copy(v.begin(), v.end(), d); };
  // When two top vertices merge, two of the three quadrilateral sides survive. Either can serve as
  // the base, with the bottom vertex not on it as apex; cand holds one choice and alt the other.
  if (p4 == p5) {
    set(cand, {p1, p3, p6, p4, p2}), set(alt, {p2, p4, p6, p3, p1});
  } else if (p4 == p6) {
    set(cand, {p2, p5, p4, p3, p1}), set(alt, {p1, p4, p5, p2, p3});
  } else if (p5 == p6) {
    set(cand, {p1, p4, p5, p2, p3}), set(alt, {p1, p3, p6, p4, p2});
  } else {
    code = 3;
    return;
  }
  code = 2;
  // The base (c0, c1, c2, c3) split along the diagonal through its smallest vertex, each half with
  // the apex c4.
  int lo = 0;
  for (int k = 1; k < 4; ++k)
    if (cand[k] < cand[lo]) lo = k;
  // For a base (7, 3, 9, 5) the smallest vertex is 3, so the halves are (3, 9, 5) and (3, 5, 7).
  // The diagonal depends on the vertex numbers alone, so another element splitting the same
  // quadrilateral by this rule gets the same one.
  const int a = cand[lo], b = cand[(lo + 1) % 4], c = cand[(lo + 2) % 4], d = cand[(lo + 3) % 4];
  const int tets[8] = {a, b, c, cand[4], a, c, d, cand[4]};
  std::vector<double> vol(3, 0.0);
  int ierr = 0;
  voltetloc_(1, 2, Cols<const int>(tets, 4), coord, Vec1<double>(vol.data()), 0, ierr);
  const bool good = ierr == 0 && vol[0] > 0 && vol[1] > 0;
  const int* use = good ? cand : alt;
  for (int k = 0; k < 5; ++k) p[k] = use[k];
  p[5] = 0;
}
