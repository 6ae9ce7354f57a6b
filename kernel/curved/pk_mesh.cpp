// The point passes of the curved surface remesher: collapse and split.
#include "kernel/curved/pk_mesh.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/curved/pk_compact.hpp"
#include "kernel/curved/pk_edges.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/locate/am_bakitp.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_scalesrfmet.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/surface/am_linecav.hpp"
#include "kernel/surface/am_srfsplit.hpp"
#include "kernel/surface/am_testbdry.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/vardoa_srfsrc.hpp"
#include "metric/vardoa_usrmet.hpp"
#include "support/am_chrono.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/vardoa_msh.hpp"

namespace pkmesh {

// Capacity for the faces and for the elements of one ball or shell. The line list holds 128 edges,
// and insertion codes above 200 are left out of the printed tally.
constexpr int kBall = 50000;
constexpr int kLines = 128;
constexpr int kTally = 200;
// Insertions of one split call between two progress lines.
constexpr int kProgressStep = 10000;

// A point without a boundary record counts as type 2, the freest kind here. The collapse compares
// these values: the end with the higher type is the one removed.
int point_type(const P2CavMesh& m, int v) {
  const int b = m.lpoib[v];
  return b >= 1 ? m.bconi(4, b) : 2;
}

// Appends the faces nface0+1..nface to both revisit lists, each compacted first when they would not
// fit; what still does not fit is left out.
void append_new(const P2CavMesh& m, P2Revisit& rv, int nface0) {
  // New faces are appended behind the old ones, so the count taken before an insertion is enough
  // to find them: with nface0 = 100 and nface = 104 they are 101 to 104.
  const int nnew = m.nface - nface0;
  for (int which = 0; which < 2; ++which) {
    int& n = which == 0 ? rv.n1 : rv.n2;
    Vec1<int> l = which == 0 ? rv.l1 : rv.l2;
    if (n + nnew > rv.mlist) cmparray_(m.nface, n, Cols<const int>(m.bface.data(), m.bface.ld()), l);
    for (int g = nface0 + 1; g <= m.nface && n < rv.mlist; ++g) l[++n] = g;
  }
}

// Where the new point ip of the split of edge (ip1, ip2) stands against the vertices of the cavity
// faces: kSplitClear, or closer than metric length 0.71 to an end of the edge (kSplitNearEnd) or to
// another vertex (kSplitNearOther).
enum SplitPlace { kSplitClear, kSplitNearEnd, kSplitNearOther };
// A near end is returned at once because it outranks a near other vertex; the latter is only
// remembered while the scan goes on. The caller considers a flip for kSplitNearOther alone, so the
// order decides what happens to the edge.
SplitPlace split_place(const P2CavMesh& m, int ip, int ip1, int ip2, int nfac, Vec1<const int> lfac) {
  SplitPlace place = kSplitClear;
  for (int j = 1; j <= nfac; ++j)
    for (int r = 1; r <= 3; ++r) {
      const int v = m.bface(r, lfac[j]);
      if (v == ip) continue;
      if (getlenedg3_(m.coord.col(v), m.met.col(v), m.coord.col(ip), m.met.col(ip), 1) >= kBdryNear) continue;
      if (v == ip1 || v == ip2) return kSplitNearEnd;
      place = kSplitNearOther;
    }
  return place;
}

// Whether the flip of local edge k of face f lowers the worse quality of f and its neighbour, as
// the flip pass measures it (the flipped pair valid and better than the stored qualities).
bool flip_improves(const P2CavMesh& m, int f, int k) {
  // A dry run of the flip on face f: the results for its three edges come back in arrays, and
  // entry k - 1 is read. An error, an edge not marked in tsted or an equal quality all give false.
  int tsted[3] = {0, 0, 0}, pairs[6] = {};
  double q0[3] = {}, q1[3] = {}, geo[3], newq[3], w1[3], w2[3];
  int ierro = 0;
  p2_try2dswp_(nullptr, m.npoin, m.nface, m.coord, m.met, m.bface, m.bfaho, m.fsufa, m.lfasu, m.fqual, f, tsted, q0,
               q1, geo, newq, w1, w2, Cols<int>(pairs, 2), 0, 0, ierro);
  return ierro == 0 && tsted[k - 1] == 1 && q1[k - 1] < q0[k - 1];
}

// The per-call work lists of the pass.
struct Work {
  // The vectors have one spare leading place: they are passed from data() + 1 and read from index
  // 1, so fasup[1] is the first face. `cav` has no spare place and is read from 0.
  std::vector<int> esup = std::vector<int>(kBall + 1), ipos = std::vector<int>(kBall + 1);
  std::vector<int> fasup = std::vector<int>(kBall + 1), fpos = std::vector<int>(kBall + 1);
  std::vector<int> cav = std::vector<int>(kBall);
  int lines[2 * (kLines + 1)] = {};
  int lho[kLines + 1] = {};
};

}  // namespace pkmesh
using namespace pkmesh;

// Writes the live faces with their mid-edge nodes but all points up to npoin, dead ones included,
// so that the vertex numbers in the file are those of the running mesh. A null or empty solution
// name skips the metric.
void p2_write_debug(const P2CavMesh& m, const char* meshname, const char* solname) {
  std::vector<int> tri, ho, ref;
  int n = 0;
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) < 1) continue;
    ++n;
    for (int k = 1; k <= 3; ++k) tri.push_back(m.bface(k, f)), ho.push_back(m.bfaho(k, f));
    ref.push_back(m.lfasu[f]);
  }
  // The extra entry keeps data() usable without a live face; n does not count it, so it is not
  // part of the mesh passed on.
  tri.push_back(0), ho.push_back(0), ref.push_back(0);  // never empty
  std::fflush(stdout);
  if (!gmfwrtmshho_(meshname, 2, 2, m.npoin, 0, n, Cols<const double>(m.coord.data(), 3), Cols<const int>(nullptr, 2),
                    Cols<const int>(nullptr, 1), Vec1<const int>(nullptr), Cols<const int>(tri.data(), 3),
                    Cols<const int>(ho.data(), 3), Vec1<const int>(ref.data())))
    gmf_debug_unwritten(meshname);
  if (solname != nullptr && solname[0] != '\0' &&
      !gmfwrtmet_(solname, 2, m.npoin, Cols<const double>(m.met.data(), 6)))
    gmf_debug_unwritten(solname);
}

// Collapses the edges of the short list one after another. Each candidate passes the type, line
// and domain filters, then one end is removed by re-inserting the other into the ball of the
// removed one. When both ends have the same type and the first choice does not work, the opposite
// choice is tried too.
void remsrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const P2Vol& vol, P2PassCtl& ctl,
                   SrfEdgeLists& el, P2Revisit& rv, P2PassCounts& cnt, int& changed) {
  int tally[kTally] = {};
  // A tolerance of 0 or less switches the quality check of the insertion off.
  const int iqchk = ctl.qtol > 0.0 ? 1 : 0;
  changed = 1;
  auto wk = std::make_unique<Work>();
  Cols<const int> bface(m.bface.data(), m.bface.ld()), fsufa(m.fsufa.data(), m.fsufa.ld());
  Cols<const int> bfaho(m.bfaho.data(), 3);
  int nfac = 0, nesup = 0;
  // The ball of ip from face f: its faces in wk->fasup(1..nfac), its elements in wk->esup(1..nesup).
  auto ball = [&](int ip, int f) {
    int ierr = 0;
    // The fourth row of bface is the element behind the face; a mesh stored with three rows has
    // none, and the ball is then started without an element.
    const int gtet = m.bface.ld() >= 4 ? m.bface(4, f) : 0;
    ball3mc_(bface, fsufa, vol.intmat, vol.esuel, m.fmark, vol.tstamp, *m.mark, ip, f, gtet, kBall, nesup,
             Vec1<int>(wk->esup.data() + 1), Vec1<int>(wk->ipos.data() + 1), kBall, nfac,
             Vec1<int>(wk->fasup.data() + 1), Vec1<int>(wk->fpos.data() + 1), ierr);
    return ierr == 0;
  };
  // Reads the ball found last, so it must follow its own `ball` call directly. A larger fqual is a
  // worse triangle, hence the maximum.
  auto worst = [&]() {
    double q = 0.0;
    for (int i = 1; i <= nfac; ++i) q = std::max(q, m.fqual[wk->fasup[i]]);
    return q;
  };
  // Whether p is a point the split of the previous pass made.
  auto fresh = [&](int p) {
    // Needs the mark array and a pass after the first: in pass 4 a point counts when its mark says
    // it was made in pass 3.
    return ctl.splitmark.data() != nullptr && ctl.pass > 1 && p2_split_pass(ctl.splitmark, p) == ctl.pass - 1;
  };
  const Cols<int> srec = el.shorts();
  for (int c = 1; c <= el.nshort; ++c) {
    const int f = srec(1, c), k = srec(2, c);
    // The list was made before this pass began, and earlier collapses have removed faces since. An
    // entry whose face is dead is dropped here; the faces that replaced it are on the revisit
    // lists and are measured again later.
    if (f < 1 || f > m.nface || m.bface(1, f) < 1) continue;
    const int ip1 = m.bface(kTriEdgeVerts[k - 1][0] + 1, f), ip2 = m.bface(kTriEdgeVerts[k - 1][1] + 1, f);
    const int t1 = point_type(m, ip1), t2 = point_type(m, ip2);
    if (t1 == 0 && t2 == 0) continue;
    int jerr = 0;
    int e = isridgedbg_(ctl.mesh, m.bconi.ld(), m.lpoib, m.bconi, ip1, ip2, jerr);
    if (jerr != 0) {
      kprint("  ## ERROR: ISRIDGEDBG : FAILS IN REMSRFEDGE  ", ip1, ip2);
      // A failed lookup is reported and then handled as an edge that is not a line edge.
      e = 0;
    }
    // Two points of type 1 or less that no line edge joins are left apart: the edge runs across
    // the surface between constrained points, and merging them would join places that the lines
    // keep separate.
    if (t1 <= 1 && t2 <= 1 && e == 0) continue;
    if (e != 0) {
      if (at(ctl.iopt, Iopt::line_adaptation) <= 0) continue;
      int reject = 0, missing = 0;
      am_rejectline_(ctl.mesh, ctl.nline, ctl.lineadap, ip1, ip2, reject, missing);
      if (reject == 1) continue;
    }
    int iprem = 0, ipins = 0;
    bool both = false;
    // The lower type stays. With t1 = 1 and t2 = 2, ip2 is removed and ip1 is inserted into its
    // ball, so a more constrained point is not given up for a freer one.
    if (t1 < t2) {
      iprem = ip2, ipins = ip1;
    } else if (t2 < t1) {
      iprem = ip1, ipins = ip2;
    } else {
      // With equal types the end with the worse ball goes: worst qualities of 5 for ip1 and 3 for
      // ip2 remove ip1, and a tie removes ip2. Both balls share the same buffers, so q1 has to be
      // taken before the second ball is built.
      both = true;
      if (!ball(ip1, f)) {
        kline("  ## ERROR: REMSRFEDGE: BALLFR3MC(1) FAILS ");
        kprint("  POINT ", ip1, "FACE ", f);
        continue;
      }
      const double q1 = worst();
      if (!ball(ip2, f)) {
        kline("  ## ERROR: REMSRFEDGE: BALLFR_NM(2) FAILS ");
        kprint("  POINT ", ip2, "FACE ", f);
        vardoa_internalexit_();
      }
      for (int i = 1; i <= nfac; ++i) {
        const int g = wk->fasup[i];
        // This reading of the ball also verifies it: a number out of range, a dead face or a
        // quality below 1 ends the run. It rests on fqual being filled for each live face, where a
        // value under 1 is taken as impossible.
        if (g < 1 || g > m.nface || m.bface(1, g) <= 0 || m.fqual[g] < 1.0 - 1e-12) {
          kprint(" SHITTY FASUP ", g);
          vardoa_internalexit_();
        }
      }
      const double q2 = worst();
      if (q2 < q1) {
        iprem = ip1, ipins = ip2;
      } else {
        iprem = ip2, ipins = ip1;
      }
    }
    bool tried_other = false;
    // Runs at most twice. The second turn swaps the roles of the ends and is reached only with
    // equal types, when the first end was blocked, had just been split in, or its insertion was
    // refused. The breaks for a failed ball, too many line edges or a frozen surface give the edge
    // up without that second turn.
    for (;;) {
      bool retry = false;
      // Stays -1 when no insertion is tried, which keeps a blocked edge out of the failure counts
      // below.
      int ierr = -1;
      // The ball is built again even after the quality comparison, since the buffers then hold the
      // ball of ip2, and on the second turn that of the other end.
      if (!ball(iprem, f)) break;
      bool blocked = false;
      // One element outside the adapted domains is enough to keep the point, because the removal
      // changes each triangle of the ball.
      for (int i = 1; i <= nesup && !blocked; ++i) blocked = !p2_domain_adapted(vol.coltet, vol.tagvol, wk->esup[i]);
      // A split point of the previous pass is not taken back a second time where a collapse took
      // one back already: the split, a flip that made its point a short edge and this collapse
      // went round till the loop's last pass.
      const bool again = fresh(iprem) && p2_split_undone(ctl.splitmark, ipins);
      if (!blocked && !again) {
        // Constrained line edges at iprem.
        int nline = 0, lerr = 0;
        if (e != 0) {
          lineedgep2_(ctl.mesh, bface, bfaho, m.lpoib, m.bconi, iprem, nfac,
                      Vec1<const int>(wk->fasup.data() + 1), kLines, nline, Cols<int>(wk->lines, 2),
                      Vec1<int>(wk->lho), lerr);
          if (nline > kLines) break;  // more line edges than the list holds: left alone
          // The line edges are passed as constraints only when the collapsed edge has type 2, or
          // type 1 with nothing across it. A type 1 edge with a triangle on its other side goes in
          // without them.
          if (!(e == 2 || (e == 1 && m.fsufa(k, f) == 0))) nline = 0;
        }
        bool frozen = false;
        // A single triangle on a frozen surface stops the collapse, since the whole ball would be
        // replaced.
        if (ctl.srfflag.data() != nullptr)
          for (int i = 1; i <= nfac && !frozen; ++i) frozen = ctl.srfflag[m.lfasu[wk->fasup[i]]] != 0;
        if (frozen) break;
        // The insertion gets a copy of the ball in `cav`, counted from 0, while fasup keeps the
        // list found by the walk.
        std::copy(wk->fasup.begin() + 1, wk->fasup.begin() + 1 + nfac, wk->cav.begin());
        const int nface0 = m.nface;
        if (ctl.idebug > 1) kprint("Attempting to remove point ", iprem);
        ierr = 0;
        // The collapse is an insertion of a point that already exists: the cavity is the ball of
        // iprem, and ipins is the point it is filled from. Faces made by it lie behind nface0.
        proto_p2inser2d_(m, back, w, ipins, nfac, wk->cav.data(), 0, nullptr, nline, wk->lines, wk->lho, 1,
                         ctl.idebug - 1, ctl.qref, ctl.qtol, iqchk, 1, ierr);
        if (ctl.istop == 1) {
          if (ierr > 0 && ierr <= kTally) ++tally[ierr - 1];
          return;
        }
        if (ierr == 0) {
          // A point the split of the previous pass made, taken away: the ring of its ball (the
          // vertices of the new triangles) is marked, where a flip may have moved the edge it cut.
          if (fresh(iprem))
            for (int g = nface0 + 1; g <= m.nface; ++g)
              for (int r = 1; r <= 3; ++r) p2_mark_split_undone(ctl.splitmark, m.bface(r, g));
          if (ctl.lpoin.data() != nullptr) ctl.lpoin[ipins] = ipins;
          append_new(m, rv, nface0);
          ++cnt.done;
          SurfMesh sm{ctl.mesh != nullptr ? ctl.mesh->self : nullptr, ctl.mesh != nullptr ? ctl.mesh->efr : nullptr};
          int herr = 0;
          // The edge table is checked against the new faces right after each success, so that a
          // table that no longer matches ends the run at the collapse concerned and not in some
          // later pass.
          checkhashefr2_(sm, 0, ipins, nface0, m.nface, bface, fsufa, Vec1<const int>(m.lfasu.data()), herr);
          if (herr != 0) {
            kprint("  ** internal: remsrfedge: re-inserting ipins succedded (2)", ipins);
            kprint("  removing iprem  ", iprem);
            vardoa_internalexit_();
          }
          if (ctl.memspace != nullptr) {
            // The new faces are charged to the budget. When it is used up the pass returns and
            // leaves the rest of the list untouched; the loop over the passes notices this,
            // compacts and measures the mesh again.
            addmemspace_(0, 0, 0, 0, m.nface - nface0, ctl.memspace);
            if (dotass_(ctl.memspace) != 0) return;
          }
          break;
        }
        if (ierr > 0 && ierr <= kTally) ++tally[ierr - 1];
      }
      if (both && !tried_other) {
        tried_other = true;
        std::swap(iprem, ipins);
        retry = true;
      }
      if (!retry) {
        // An edge counts as failed once, with the code of its last attempt. If the first end gives
        // code 12 and the second 30, the tally records both, while bycode gets 30 alone and
        // `failed` rises by one.
        if (ierr > 0) {
          if (cnt.bycode != nullptr && ierr <= cnt.ncode) ++cnt.bycode[ierr - 1];
          ++cnt.failed;
        }
        break;
      }
    }
  }
  if (ctl.idebug > 0) {
    kline(" remsrfedgep2 errors insertion errors: ");
    for (int i = 0; i < kTally; ++i)
      if (tally[i] != 0) kprintf(" -- error %d: %d\n", i + 1, tally[i]);
  }
}

// Splits the edges of the long list. For each one a point is placed under the next free numbers,
// projected, tested against its surroundings and inserted into the shell of the edge. The numbers
// become permanent only after the insertion succeeds, so a refused candidate leaves them to the
// next one.
void inssrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const P2Vol& vol, P2PassCtl& ctl,
                   const P2SplitGeo& geo, SrfEdgeLists& el, P2Revisit& rv, P2PassCounts& cnt) {
  int tally[kTally] = {};
  const int iqchk = ctl.qtol > 0.0 ? 1 : 0;
  auto wk = std::make_unique<Work>();
  Cols<const int> bface(m.bface.data(), m.bface.ld()), fsufa(m.fsufa.data(), m.fsufa.ld());
  SurfMesh sm{ctl.mesh != nullptr ? ctl.mesh->self : nullptr, ctl.mesh != nullptr ? ctl.mesh->efr : nullptr};
  const Cols<int> lrec = el.longs();
  int nprogress = 0;
  kprint(" nelon ", el.nlong);
  // Gives the surface normal at an end of the edge. A record of type 2 or more stores it in rows 3
  // to 5 of bconr; any other point gets the normal of the side on which face f lies, because a
  // line point can have a different one on each side. A failure gives the zero vector.
  auto end_normal = [&](int ip, int f, double* n) {
    const int b = geo.lpoib[ip];
    if (b >= 1 && geo.bconi(4, b) >= 2) {
      for (int c = 0; c < 3; ++c) n[c] = geo.bconr(3 + c, b);
      return;
    }
    int jerr = 0;
    srfsidepoinormal_(sm, m.coord, bface, fsufa, m.fmark, *m.mark, ip, f, n, jerr);
    if (jerr != 0) n[0] = n[1] = n[2] = 0.0;
  };
  for (int i = 1; i <= el.nlong; ++i) {
    kprint(" iedg, nelon ", i, el.nlong);
    const int f = lrec(1, i), k = lrec(2, i);
    // The same entry can be stale: a collapse or an earlier split may have removed the face. A
    // record set to 0 by `cancel` is also caught here.
    if (f < 1 || f > m.nface || m.bface(1, f) < 1 || k < 1 || k > 3) continue;
    const int ip1 = m.bface(kTriEdgeVerts[k - 1][0] + 1, f), ip2 = m.bface(kTriEdgeVerts[k - 1][1] + 1, f);
    const int g = m.fsufa(k, f);
    // Tentative numbers: with npoin = 100 the candidate is 101, and it remains 101 for the
    // following edge if this one is refused.
    const int npoi1 = m.npoin + 1, nbou1 = m.nboun + 1;
    if (npoi1 > m.mpoin || nbou1 > geo.mboun) {
      const int* ms = ctl.memspace;
      // With a budget in use a full array only ends the pass, since compaction can make room.
      // Without one nothing would free any places, so the stop flag is raised.
      if (ms != nullptr && ms[0] > 0 && ms[2] > 0) break;  // the loop compacts and comes back
      kline("  ## ERROR: AM_ADAPSURF: INSSRFEDGE: ");
      kprint("  CANNOT INSERT NEW POINT ", m.npoin);
      ctl.istop = 1;
      break;
    }
    int jerr = 0;
    const int e = isridgedbg_(ctl.mesh, m.bconi.ld(), m.lpoib, m.bconi, ip1, ip2, jerr);
    if (jerr != 0) kprint("  ## ERROR: INSSRFEDGE: ISRDIGEDBG FAILS ", ip1, ip2);
    const int isurf1 = m.lfasu[f];
    // iconi is 2 for a point inside a surface and 1 for one on a line. A line edge may border two
    // surfaces, so isurf2 then takes the reference of the neighbour if there is one; lineref stays
    // -1 when the edge has no line reference.
    int iconi = 2, isurf2 = isurf1, lineref = -1;
    if (e != 0) {
      if (at(ctl.iopt, Iopt::line_adaptation) <= 0) continue;
      int reject = 0, missing = 0;
      am_rejectline_(ctl.mesh, ctl.nline, ctl.lineadap, ip1, ip2, reject, missing);
      if (reject == 1) continue;
      iconi = 1;
      if (g > 0) isurf2 = m.lfasu[g];
      int found = 0;
      // The reference is looked up with the smaller end first, whichever way the face runs.
      glofndrefefr_(ctl.mesh, std::min(ip1, ip2), std::max(ip1, ip2), found, lineref);
      if (found == 0) lineref = -1;
    }

    // Place and project the new point.
    double n1[3], n2[3], nor[3];
    end_normal(ip1, f, n1);
    end_normal(ip2, f, n2);
    int perr = 0;
    edgnewpsurf_(ctl.iopt, geo.dopt, m.mpoin, geo.mboun, m.coord, m.lpoib, geo.bconi, m.met, ip1, ip2, isurf1,
                 isurf2, n1, n2, npoi1, nbou1, nor, *geo.place, geo.bakref, perr);
    if (perr != 0) {
      if (ctl.idebug > 0) kprint("  *** edge new psurf failed ! ", ip1, ip2);
      continue;
    }
    // Takes the boundary record away from the tentative number. The coordinates stay behind, which
    // is harmless because the next candidate writes over them; each refusal from here on has to
    // call this.
    auto drop_point = [&]() { geo.lpoib[npoi1] = 0; };
    int status = 0;
    crenewpsurf_(ctl.mesh, at(ctl.iopt, Iopt::projection_plugin), m.mpoin, geo.mboun, m.coord, geo.lpoib, geo.bconi,
                 geo.bconr, *geo.place, ip1, ip2, iconi, isurf1, isurf2, lineref, nor, npoi1, nbou1, status);
    if (status != 0) {
      if (ctl.idebug > 0) kprint("  Cannot project npoi1 ", npoi1, " ierro ", status, iconi, " geoap1 ", 1.0);
      drop_point();
      continue;
    }
    m.coord(3, npoi1) = 0.0;  // the curved road is planar
    // Beyond dropping the point this clears the face number in the list, so the range test at the
    // top of the loop would pass the entry over if it were read again.
    auto cancel = [&]() {
      lrec(1, i) = 0;
      drop_point();
    };
    // A cheap first test on the two triangles of the edge, before the shell is built. The same
    // test is made on the whole shell further down.
    if (iconi == 2) {
      const int two[2] = {f, g};
      bool ok = true;
      testonedbdrylst_(ctl.mesh, m.coord, m.met, bface, npoi1, 2, Vec1<const int>(two), ok);
      if (!ok) {
        cancel();
        continue;
      }
    }
    if (geo.lpoib[npoi1] < 1) {
      kprint(" ** ipins, ibins ", npoi1, geo.lpoib[npoi1], " istei ", 0);
      kprint(" npoi1,nbou1 ", npoi1, nbou1, iconi, geo.mboun);
      kline(" fatal error !! ");
    }

    // The cavity: the shell of the edge.
    int nesup = 0, nfac = 0, isurf = 0;
    jerr = 0;
    const int gtet = m.bface.ld() >= 4 ? m.bface(4, f) : 0;
    // The shell is the set of faces and elements around the edge, the smallest cavity that holds
    // it. The faces go to the revisit lists only through what the insertion makes of them.
    shell3mc_(bface, fsufa, vol.intmat, vol.esuel, m.fmark, vol.tstamp, *m.mark, ip1, ip2, f, gtet, kBall, nesup,
              Vec1<int>(wk->esup.data() + 1), Vec1<int>(wk->ipos.data() + 1), kBall, nfac,
              Vec1<int>(wk->fasup.data() + 1), jerr, isurf);
    if (jerr != 0) {
      kline("  ## ERROR: INSSRFEDGE: SHELLMC(3) FAILS ");
      kprint("  POINT ", npoi1, "FACE ", f);
      drop_point();
      continue;
    }
    // An edge without boundary faces cannot be split here, as the cavity would be empty.
    if (nfac < 1) {
      kprint("  ## ERROR: INSSRFEDGE: EDGE ", ip1, ip2, "  IS A VOLUME EDGE ");
      kprint(" face ", f, ":", m.bface(1, f), m.bface(2, f), m.bface(3, f));
      kprint(" edge ", ip1, ip2, " nfsup ", nfac);
      drop_point();
      continue;
    }
    // A view of fasup and not a copy: what am_linecav_ does to the cavity through lfac is what the
    // copy into `cav` picks up later.
    const Vec1<int> lfac(wk->fasup.data() + 1);
    bool frozen = false;
    if (ctl.srfflag.data() != nullptr)
      for (int j = 1; j <= nfac && !frozen; ++j) frozen = ctl.srfflag[m.lfasu[lfac[j]]] != 0;
    if (frozen) {
      drop_point();
      continue;
    }
    bool blocked = false;
    // The elements around the edge must all lie in adapted domains, as in the collapse.
    for (int j = 1; j <= nesup && !blocked; ++j) blocked = !p2_domain_adapted(vol.coltet, vol.tagvol, wk->esup[j]);
    if (blocked) {
      drop_point();
      continue;
    }
    const int lines[2] = {ip1, ip2};
    // A line point has its cavity prepared by am_linecav_, and a failure there counts as a failed
    // insertion. A surface point keeps the plain shell and is tested for distance instead; a
    // refusal for that reason is not counted as a failure.
    if (iconi == 1) {
      const SrfBoundary bnd{m.coord, m.lpoib, geo.bconi, geo.bconr};
      jerr = 0;
      am_linecav_(ctl.mesh, at(geo.dopt, Dopt::geoapp), bnd, bface, fsufa, m.lfasu, *m.mark, m.fmark,
                  *geo.place->srf, npoi1, 1, Cols<const int>(lines, 2), kBall, nfac, lfac, 0, jerr);
      if (jerr != 0) {
        if (ctl.idebug > 0) kprint(" linecav fails ", ip1, ip2);
        ++cnt.failed;
        drop_point();
        continue;
      }
    } else {
      bool ok = true;
      testonedbdrylst_(ctl.mesh, m.coord, m.met, bface, npoi1, nfac, lfac, ok);
      // When the list test already refuses the point the place is set to kSplitNearEnd, which
      // cancels the split and rules the flip out.
      const SplitPlace place = ok ? split_place(m, npoi1, ip1, ip2, nfac, lfac) : kSplitNearEnd;
      if (place != kSplitClear) {
        cancel();
        // A long edge whose opposite vertex lies near its midpoint (a flat triangle across a thin
        // layer) is flipped instead: left alone it stayed long for good. Only a flip that the flip
        // pass keeps, one that lowers the worse quality of the pair: a worse one was flipped back
        // by the next flip pass and made again by the next split pass, pass after pass.
        if (place == kSplitNearOther && g > 0 && flip_improves(m, f, k)) {
          const int nface0 = m.nface;
          int ferr = 0;
          // The flip replaces the split of this edge; bface(k, f) is the vertex opposite local
          // edge k. Its new faces go to the revisit lists and are charged to the budget like those
          // of an insertion, but the count goes to `flipped` and not to `done`.
          p2_do2dswp_(m, back, w, f, m.bface(k, f), k, ctl.idebug - 1, ferr);
          if (ferr == 0) {
            append_new(m, rv, nface0);
            ++cnt.flipped;
            if (ctl.memspace != nullptr) {
              addmemspace_(0, 0, 0, 0, m.nface - nface0, ctl.memspace);
              if (dotass_(ctl.memspace) != 0) break;
            }
          }
        }
        continue;
      }
    }
    for (int j = 1; j <= nfac; ++j)
      if (lfac[j] < 1) {
        kprint("   ######### insertion null face after filterlen ", npoi1, j, lfac[j]);
        break;
      }

    // The constrained line edge: a line edge of type 2, or one without a face across it.
    int lcopy[2] = {ip1, ip2};
    int lho[1] = {m.bfaho(kTriEdgeHo[k - 1] + 1, f)};
    // 1 for a line edge of type 2 and for one with no triangle across it; 0 for a type 1 edge with
    // a triangle on the other side and for surface edges. The mid-edge node of the split edge goes
    // along in lho.
    const int nline = iconi == 1 && !(g > 0 && e != 2) ? 1 : 0;
    std::copy(wk->fasup.begin() + 1, wk->fasup.begin() + 1 + nfac, wk->cav.begin());
    // Both counts are kept from before the insertion: np0 to go back to after a failure and to
    // charge the budget, nface0 to find the new faces.
    const int np0 = m.npoin, nface0 = m.nface;
    // The new point has to lie within npoin while the insertion works. With np0 = 100 the count is
    // 101 during the call and goes back to 100 if it fails.
    m.npoin = std::max(np0, npoi1);
    // Next to a point where a collapse took back a split point, no new edge that the next collapse
    // would take again: else the split, the collapse and a flip or a split went round till the
    // loop's last pass.
    bool undone = false;
    if (ctl.splitmark.data() != nullptr)
      for (int j = 1; j <= nfac && !undone; ++j)
        for (int r = 1; r <= 3; ++r) undone = undone || p2_split_undone(ctl.splitmark, m.bface(r, lfac[j]));
    // A setting in the work area shared with the collapse and flip passes, so it is set back to 0
    // after the attempts. Left in place it would restrict insertions that have nothing to do with
    // this edge.
    w.short_new_edge = undone ? kP2ShortEdge : 0.0;
    int ierr = 0;
    proto_p2inser2d_(m, back, w, npoi1, nfac, wk->cav.data(), 0, nullptr, nline, lcopy, lho, 1, ctl.idebug - 1,
                     ctl.qref, ctl.qtol, iqchk, 1, ierr);
    // A second attempt for line points, made when line_ball is on: the cavity grows by one layer
    // of triangles, which gives a point that could not see the whole shell other outer edges to
    // connect to.
    if (ierr != 0 && ctl.line_ball && iconi == 1) {
      // the shell and the triangles of its surface across its inner edges that are no line edges
      int ncav = nfac;
      // Only the first nfac entries are expanded, although ncav grows, so the layer is one
      // triangle deep. Neighbours on another surface, dead ones and those behind a line edge stay
      // out, as does one whose edge lookup fails.
      for (int j = 0; j < nfac; ++j) {
        const int h = wk->cav[std::size_t(j)];
        for (int i = 1; i <= 3 && ncav < kBall; ++i) {
          const int g2 = m.fsufa(i, h);
          if (g2 < 1 || m.bface(1, g2) < 1 || m.lfasu[g2] != m.lfasu[h]) continue;
          const int u = m.bface(kTriEdgeVerts[i - 1][0] + 1, h), v = m.bface(kTriEdgeVerts[i - 1][1] + 1, h);
          int terr = 0;
          if (isridgedbg_(ctl.mesh, m.bconi.ld(), m.lpoib, m.bconi, u, v, terr) != 0 || terr != 0) continue;
          bool in = false;
          // Two shell triangles can share a neighbour, and a triangle must appear in the cavity
          // once. The search is linear over what is collected so far.
          for (int l = 0; l < ncav && !in; ++l) in = wk->cav[std::size_t(l)] == g2;
          if (!in) wk->cav[std::size_t(ncav++)] = g2;
        }
      }
      // If no triangle was added the cavity is the one that has just failed, so it is not tried
      // again and the first error code stands.
      if (ncav > nfac) {
        m.npoin = std::max(np0, npoi1);
        ierr = 0;
        proto_p2inser2d_(m, back, w, npoi1, ncav, wk->cav.data(), 0, nullptr, nline, lcopy, lho, 1, ctl.idebug - 1,
                         ctl.qref, ctl.qtol, iqchk, 1, ierr);
      }
    }
    w.short_new_edge = 0.0;
    // Undoes what was set for the attempt: the point count goes back to np0 and the boundary
    // record is released. nboun was not raised yet, so it needs no correction.
    if (ierr != 0) {
      if (ierr > 0 && ierr <= kTally) ++tally[ierr - 1];
      if (cnt.bycode != nullptr && ierr >= 1 && ierr <= cnt.ncode) ++cnt.bycode[ierr - 1];
      ++cnt.failed;
      m.npoin = np0;
      drop_point();
      continue;
    }
    // From here the point is permanent. The maxima keep a larger count that the insertion may have
    // left, and nboun now covers the boundary record written by the projection.
    m.npoin = std::max(m.npoin, npoi1);
    m.nboun = std::max(m.nboun, nbou1);
    if (ctl.lpoin.data() != nullptr) ctl.lpoin[npoi1] = npoi1;
    // The mark holds the number of this pass, which lets the collapse of the next pass recognise
    // the point as freshly split.
    if (ctl.splitmark.data() != nullptr) p2_mark_split_point(ctl.splitmark, npoi1, ctl.pass);
    if (geo.colpoi.data() != nullptr) geo.colpoi[npoi1] = 0;
    // The slot may have been used by an earlier point, so its stamp is cleared to keep an old
    // value from looking like a current one.
    m.pmark[npoi1] = 0;
    append_new(m, rv, nface0);
    ++cnt.done;
    if (++nprogress >= kProgressStep) {
      kprint(kProgressStep, "  inserted .... compression ", 0);
      nprogress = 0;
    }
    if (geo.sizes && ctl.mesh != nullptr) vardoa_srcsrfmet_(ctl.mesh, isurf1, m.coord.col(npoi1), m.met.col(npoi1));
    if (ctl.mesh != nullptr) {
      int herr = 0;
      // Verifies the edge table on the new faces. On a mismatch the records of the new point and
      // of both ends are printed and the mesh is written before the run ends.
      checkhashefr2_(sm, 0, npoi1, nface0, m.nface, bface, fsufa, Vec1<const int>(m.lfasu.data()), herr);
      if (herr != 0) {
        auto rec = [&](int ip) {
          const int b = geo.lpoib[ip];
          if (b >= 1)
            kprint("  bconi ", geo.bconi(1, b), geo.bconi(2, b), geo.bconi(3, b), geo.bconi(4, b), geo.bconi(5, b),
                   geo.bconi(6, b));
        };
        kprint("  ** internal: inssrfedge: inserting ipins succedded ", npoi1);
        kprint("  iconi ", iconi, " isurf ", isurf1, isurf2);
        rec(npoi1);
        kprint(" from edges ", ip1, ip2);
        rec(ip1);
        rec(ip2);
        kprint("  isridge ", e);
        p2_write_debug(m, "surf-inssrf.meshb", "surf-inssrf.solb");
        vardoa_internalexit_();
      }
    }
    if (ctl.memspace != nullptr) {
      // Charges one boundary point, the whole growth of npoin and the new faces. The growth is
      // taken from the counts and not assumed to be 1. A used-up budget ends the list here, but
      // the closing report is still printed.
      addmemspace_(0, 1, m.npoin - np0, 0, m.nface - nface0, ctl.memspace);
      if (dotass_(ctl.memspace) != 0) break;
    }
  }
  if (ctl.idebug > 0) {
    kline(" inssrfedgep2 errors insertion errors: ");
    for (int i = 0; i < kTally; ++i)
      if (tally[i] != 0) kprintf(" -- error %d: %d\n", i + 1, tally[i]);
  }
}

// ---- the loop ------------------------------------------------------------------------------------

namespace pkmesh {

// Length of the failure tables by code. Codes above it still raise `failed` but have no place in a
// table.
constexpr int kCodes = 1100;
const char* const kDashes = " ------------------------------------------------------ ";

// The views of one cycle over the record: the cavity mesh, the background, the elements, the pass
// controls, the edge lists and the revisit lists.
struct Cycle {
  // Most members are views of the record's own arrays, so changes to the mesh are visible in both
  // at once. The counts and the stamp are copies: the record's values are out of date until `sync`
  // runs, which the destructor also does. Copying is forbidden, since two objects would write
  // different counts back.
  msh& r;
  const P2LoopEnv& env;
  StampCounter mark;
  std::vector<int> germ, srfadap, frozen, lineadap, room1, room2;
  // by the point capacity, touched as far as the points go
  LazyArray<int> splitmark;
  std::vector<int> insfail = std::vector<int>(kCodes, 0), colfail = std::vector<int>(kCodes, 0),
                   swpfail = std::vector<int>(kCodes, 0);
  int memspace[8] = {};
  P2CavMesh m;
  P2Back back;
  P2Vol vol;
  P2PassCtl ctl;
  P2SplitGeo geo;
  SrfEdgeLists el;
  P2Revisit rv;
  std::unique_ptr<P2CavWork> w = std::make_unique<P2CavWork>();

  // Wires the record's arrays to the views the passes expect. Nothing is measured here: the germs
  // start at 0 and the qualities are whatever the record holds, so the caller fills both before a
  // pass.
  Cycle(msh& rec, const P2LoopEnv& e, int nsurf) : r(rec), env(e), mark(rec.stamp) {
    germ.assign(std::size_t(std::max(r.npmax, 1)), 0);
    // Surfaces count as adapted unless the record has flags for them. The copy stops at the
    // smaller of the two counts, so a reference above r.nsurf keeps the value 1.
    srfadap.assign(std::size_t(nsurf) + 1, 1);
    frozen.assign(std::size_t(nsurf) + 1, 0);
    if (r.tagsurf)
      for (int s = 0; s < std::min(nsurf, std::max(r.nsurf, 0)); ++s) srfadap[std::size_t(s)] = r.tagsurf[s];
    lineadap.assign(std::size_t(std::max(r.nline, 0)) + 1, 1);
    m.mpoin = r.npmax, m.npoin = r.npoin, m.mface = r.nfamax, m.nface = r.nface;
    m.coord = Cols<double>(r.coord, 3);
    m.met = Cols<double>(r.usrmet1, 6);
    m.bface = Cols<int>(r.bface, 4);
    m.bfaho = env.bfaho;
    m.fsufa = Cols<int>(r.fsufa, 4);
    m.lfasu = Vec1<int>(r.lfasu);
    m.farea = Vec1<double>(r.hface1);
    m.fqual = Vec1<double>(r.hface2);
    m.mark = &mark;
    m.fmark = Vec1<int>(r.lface);
    m.pmark = Vec1<int>(r.pmark);
    m.germ = Vec1<int>(germ.data());
    m.nboun = r.nbpoi;
    m.lpoib = Vec1<const int>(r.lpoib);
    m.bconi = Cols<const int>(r.bconi, 6);
    m.edges = r.efr;
    back = p2_back_of(*env.srf, env.place.logmet);
    vol.nelem = r.nelem;
    vol.intmat = Cols<const int>(r.intmat, 4);
    vol.esuel = Cols<const int>(r.esuel, 4);
    vol.coltet = Vec1<const int>(r.coltet);
    vol.tagvol = env.tagvol;
    vol.tstamp = Vec1<int>(r.lelem);
    ctl.mesh = &r;
    ctl.iopt = r.iopt;
    ctl.nline = std::max(r.nline, 0);
    ctl.lineadap = Vec1<const int>(lineadap.data());
    ctl.srfflag = Vec1<const int>(frozen.data());
    ctl.lpoin = Vec1<int>(r.lpoin);
    ctl.memspace = memspace;
    splitmark.reset(std::size_t(std::max(r.npmax, 1)));
    ctl.splitmark = Vec1<int>(splitmark.data());
    geo.dopt = r.dopt;
    geo.mboun = r.nbpmax;
    geo.lpoib = Vec1<int>(r.lpoib);
    geo.bconi = Cols<int>(r.bconi, 6);
    geo.bconr = Cols<double>(r.bconr, 5);
    geo.place = &env.place;
    geo.colpoi = Vec1<int>(r.colpoi);
    // The edge lists in the record's work arrays: half of the work length each.
    el.medge = std::max(r.nwmax / 2, 0);
    el.lrec = r.ledge, el.srec = r.ledg1;
    el.llen = r.vedge, el.slen = r.vedge + el.medge;
    rv.mlist = r.nfamax;
    // Each revisit list may hold as many entries as there can be faces. The record's work arrays
    // serve when they are long enough; otherwise the object owns the room, which then has to live
    // as long as the views.
    if (r.nwmax >= r.nfamax) {
      rv.l1 = Vec1<int>(r.ledg2), rv.l2 = Vec1<int>(r.ledg3);
    } else {
      room1.assign(std::size_t(std::max(r.nfamax, 1)), 0), room2.assign(std::size_t(std::max(r.nfamax, 1)), 0);
      rv.l1 = Vec1<int>(room1.data()), rv.l2 = Vec1<int>(room2.data());
    }
  }
  ~Cycle() { sync(); }
  Cycle(const Cycle&) = delete;
  Cycle& operator=(const Cycle&) = delete;

  // The counts back into the record.
  void sync() {
    // Must run before anything reads the counts or the stamp through the record, as the compaction
    // does.
    r.npoin = m.npoin, r.nface = m.nface, r.nbpoi = m.nboun;
    r.stamp = mark.value;
  }
  // Both sides are tested: the element in row 4 of bface and the second one in row 4 of fsufa. A
  // side without an element counts as adapted.
  bool adapted_face(int f) const {
    return p2_domain_adapted(vol.coltet, vol.tagvol, m.bface(4, f)) &&
           p2_domain_adapted(vol.coltet, vol.tagvol, m.fsufa(4, f));
  }
  // The worst curved quality after refilling every live face's.
  double refill_quality() {
    // Returns 0 when there is no live face. The value serves as the reference quality of the next
    // pass, so it must be taken after the compaction and the flips that change the faces.
    double q = 0.0;
    for (int f = 1; f <= m.nface; ++f) {
      if (m.bface(1, f) < 1) continue;
      m.fqual[f] = p2_triqualaniso_(m.nface, m.bface, m.bfaho, m.coord, m.met, f, 1, 0, 0, 0, 2);
      q = std::max(q, m.fqual[f]);
    }
    return q;
  }
  // The edge lists over the touched faces (all when none), which are then forgotten.
  void edge_lists(int mode, int* irep, int& nedge) {
    double rrep[4];
    int nquad = 0, istop = 0;
    // Passing n1 = 0 means every face, not none. As the list is emptied afterwards, a second call
    // without new faces in between measures the whole mesh. The second revisit list is left for
    // the flip pass, and a full edge list raises the stop flag without ever clearing it.
    lonedgfrp2_(&r, mode, m.coord, m.met, m.nface, m.bface, m.bfaho, m.fsufa, m.lfasu, vol.coltet, vol.tagvol,
                Vec1<const int>(srfadap.data()), irep, rrep, rv.n1, rv.l1, mark, m.fmark, kP2LongEdge, kP2ShortEdge,
                el, nedge, nquad, istop);
    if (istop == 1) ctl.istop = 1;
    rv.n1 = 0;
  }
  // The full curved compaction; the revisit lists follow the new face numbers.
  void compact(int idebug) {
    sync();
    // The new numbers are worked out before the compaction, while the dead faces can still be
    // recognised. Survivors keep their order, so the rank is the new number: with faces 2 and 4 of
    // 5 dead the ranks are 1, 0, 2, 0, 3, and a list 5, 2, 3 becomes 3, 2.
    std::vector<int> rank(std::size_t(m.nface) + 1, 0);
    int n = 0;
    for (int f = 1; f <= m.nface; ++f) rank[std::size_t(f)] = m.bface(1, f) > 0 ? ++n : 0;
    auto renumber = [&](int& cnt, Vec1<int> l) {
      int k = 0;
      for (int i = 1; i <= cnt; ++i) {
        const int f = l[i];
        if (f >= 1 && f <= m.nface && rank[std::size_t(f)] > 0) l[++k] = rank[std::size_t(f)];
      }
      cnt = k;
    };
    renumber(rv.n1, rv.l1);
    renumber(rv.n2, rv.l2);
    r.stamp = mark.value;
    // The split marks travel as the extra point array, and the germs are passed along too. Without
    // that, the marks would belong to other points after the renumbering.
    p2_compact_record_(r, env.bfaho, Vec1<int>(germ.data()), idebug, ctl.splitmark);
    mark.value = r.stamp;
    // The compaction changes the counts in the record, so the copies are read back; the next
    // `sync` would otherwise restore the old ones.
    m.npoin = r.npoin, m.nface = r.nface, m.nboun = r.nbpoi;
  }
};

void print_failures(const char* title, const std::vector<int>& t) {
  kline(title);
  for (int c = 1; c <= kCodes; ++c)
    if (t[std::size_t(c - 1)] != 0) kprint("    error ", c, ": ", t[std::size_t(c - 1)]);
}

}  // namespace pkmesh

namespace pkmesh {

// One pass of the placement of p2_honodes_on_lines_ over every open line edge; the edges whose node
// could not go the whole way onto the boundary (their face and local edge) go to `stuck`.
int place_line_nodes(msh& r, Cols<int> bfaho, const SrfPlaceBack& place, std::vector<std::pair<int, int>>& stuck) {
  // Handles each open line edge by itself: the node starts at the chord midpoint, is projected
  // onto the boundary and is then pulled back as far as the validity of the triangle demands.
  // Whatever the outcome, records used only for the call are put back.
  const Cols<double> coord(r.coord, 3);
  const Cols<int> bface(r.bface, 4), fsufa(r.fsufa, 4), bconi(r.bconi, 6);
  const Cols<double> bconr(r.bconr, 5);
  const Vec1<int> lpoib(r.lpoib);
  const int plugin = at(Vec1<int>(r.iopt), Iopt::projection_plugin);
  int placed = 0;
  for (int f = 1; f <= r.nface; ++f) {
    if (bface(1, f) < 1) continue;
    for (int k = 1; k <= 3; ++k) {
      // An open edge belongs to a single face, so each is treated once.
      if (fsufa(k, f) > 0) continue;
      const int a = bface(kTriEdgeVerts[k - 1][0] + 1, f), b = bface(kTriEdgeVerts[k - 1][1] + 1, f);
      const int node = bfaho(kTriEdgeHo[k - 1] + 1, f);
      if (node < 1 || lpoib[a] < 1 || lpoib[b] < 1) continue;
      int jerr = 0;
      if (isridgedbg_(&r, 6, Vec1<const int>(r.lpoib), Cols<const int>(r.bconi, 6), a, b, jerr) == 0 || jerr != 0)
        continue;
      int found = 0, lineref = -1;
      glofndrefefr_(&r, std::min(a, b), std::max(a, b), found, lineref);
      if (found == 0) lineref = -1;
      // The node's own boundary-point record, or the first free one for the time of the call.
      const bool scratch = lpoib[node] < 1;
      const int ib = scratch ? r.nbpoi + 1 : lpoib[node];
      if (ib > r.nbpmax) continue;
      double x0[3], rr[5];
      int ri[6];
      // The old position and the old record are kept before anything is written, because both are
      // changed in place.
      for (int c = 1; c <= 3; ++c) x0[c - 1] = coord(c, node);
      for (int c = 1; c <= 6; ++c) ri[c - 1] = bconi(c, ib);
      for (int c = 1; c <= 5; ++c) rr[c - 1] = bconr(c, ib);
      for (int c = 1; c <= 2; ++c) coord(c, node) = 0.5 * (coord(c, a) + coord(c, b));
      coord(3, node) = 0.0;
      const double nor[3] = {0.0, 0.0, 1.0};
      int status = 0;
      crenewpsurf_(&r, plugin, r.npmax, r.nbpmax, coord, lpoib, bconi, bconr, place, a, b, 1, r.lfasu[f - 1],
                   r.lfasu[f - 1], lineref, nor, node, ib, status);
      // With the model, its edge's point nearest to the chord midpoint: the fit of the input that
      // crenewpsurf_ projects from lies off the short edges at a sharp tip, whose point nearest to
      // it can lie beside the edge.
      if (status == 0 && lineref != -1) {
        // The projection starts again from the chord midpoint, not from the point found above. On
        // success the position and the line parameter are both replaced; on failure the result of
        // crenewpsurf_ stays.
        double q[3] = {0.5 * (coord(1, a) + coord(1, b)), 0.5 * (coord(2, a) + coord(2, b)), 0.0}, tpar = 0.0;
        int cerr = 0;
        cad_projline_(&r, bconi(5, ib), tpar, q, cerr);
        if (cerr == 0) {
          coord(1, node) = q[0], coord(2, node) = q[1];
          bconr(1, ib) = tpar;
        }
      }
      coord(3, node) = 0.0;
      // Onto the boundary, or else a half or a quarter of the way from the midpoint when the
      // triangle is too thin for the whole way.
      bool ok = false;
      if (status == 0) {
        // Both points are copied now, since the trials below move the node and overwrite its
        // coordinates.
        const double on[2] = {coord(1, node), coord(2, node)};
        const double mid[2] = {0.5 * (coord(1, a) + coord(1, b)), 0.5 * (coord(2, a) + coord(2, b))};
        // Reads the coordinates as they are at the moment of the call, so each trial has to write
        // its nodes before it asks for the ratio.
        auto ratio = [&](int t) {
          return p2_jacobian_ratio_(Cols<const double>(r.coord, 3), Cols<const int>(r.bface, 4),
                                    Cols<const int>(bfaho), t);
        };
        auto valid = [&](int t) { return ratio(t) >= kP2JacobianFloor; };
        // The triangle's two inner edges bend with the node by a part of its move, when that keeps
        // the triangle and the neighbours across them valid; else they stay as they were. Both by
        // the same part first; else each by its own, up to one and a half times the move, the
        // pair that leaves the worst of the three triangles best: a sliver whose inner edge leaves
        // the line at an angle under the turn of the line's tangent there (a thin layer along a
        // coarse circle) needs that edge bent past the node's move and the other one kept.
        auto bend_inner_edges = [&]() {
          int inner[2] = {0, 0}, across[2] = {0, 0}, ni = 0;
          for (int j = 1; j <= 3 && ni < 2; ++j)
            if (j != k && fsufa(j, f) > 0) inner[ni] = bfaho(kTriEdgeHo[j - 1] + 1, f), across[ni++] = fsufa(j, f);
          // Needs both other edges to have a neighbour and a node. A triangle with a second open
          // edge is not helped this way, as that edge's node belongs to the boundary.
          if (ni < 2 || inner[0] < 1 || inner[1] < 1) return false;
          double kept[2][2];
          for (int i = 0; i < 2; ++i)
            for (int c = 1; c <= 2; ++c) kept[i][c - 1] = coord(c, inner[i]);
          auto bend = [&](double b0, double b1) {
            for (int c = 1; c <= 2; ++c) {
              // Each trial starts from the kept position, so moves do not add up: with kept 2.0, a
              // move of 0.4 and a part of 0.5 the node goes to 2.2, and the following part 0.25
              // gives 2.1.
              coord(c, inner[0]) = kept[0][c - 1] + b0 * (on[c - 1] - mid[c - 1]);
              coord(c, inner[1]) = kept[1][c - 1] + b1 * (on[c - 1] - mid[c - 1]);
            }
          };
          for (const double b : {0.5, 0.25, 0.75}) {
            bend(b, b);
            if (valid(f) && valid(across[0]) && valid(across[1])) return true;
          }
          // The 49 pairs are all tried and the one whose worst triangle is best wins. The search
          // starts at the floor with >=, so a pair that just reaches it is accepted, and of equal
          // pairs the last one stays.
          constexpr double kBends[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5};
          double best = kP2JacobianFloor, b0 = -1.0, b1 = -1.0;
          for (const double x : kBends)
            for (const double y : kBends) {
              bend(x, y);
              const double worst = std::min({ratio(f), ratio(across[0]), ratio(across[1])});
              if (worst >= best) best = worst, b0 = x, b1 = y;
            }
          // Part 0 is a valid choice, so -1 marks that no pair was found. The nodes are set once
          // more because they still hold the last pair tried.
          if (b0 >= 0.0) {
            bend(b0, b1);
            return true;
          }
          // Zero parts put both inner nodes back where they were.
          bend(0.0, 0.0);
          return false;
        };
        // Tries the full move first, with the help of the inner edges, then half and a quarter on
        // its own. With a midpoint of 1.0 and a boundary point of 1.4 the trials are 1.4, 1.2 and
        // 1.1.
        for (const double part : {1.0, 0.5, 0.25}) {
          for (int c = 1; c <= 2; ++c) coord(c, node) = mid[c - 1] + part * (on[c - 1] - mid[c - 1]);
          ok = valid(f) || (part == 1.0 && bend_inner_edges());
          if (ok) {
            // A partial move counts as placed and is reported as stuck as well: the node is kept
            // there in case the edge is not split.
            if (part < 1.0) stuck.emplace_back(f, k);
            break;
          }
        }
        if (!ok) stuck.emplace_back(f, k);
      }
      // A borrowed record is given back even after success, and lpoib returns to 0 so that the
      // node does not stay tied to a place that the next edge will use. A node with its own record
      // keeps the new one when it was placed.
      if (!ok || scratch) {
        for (int c = 1; c <= 6; ++c) bconi(c, ib) = ri[c - 1];
        for (int c = 1; c <= 5; ++c) bconr(c, ib) = rr[c - 1];
        if (scratch) lpoib[node] = 0;
      }
      if (!ok) {
        for (int c = 1; c <= 3; ++c) coord(c, node) = x0[c - 1];
        continue;
      }
      ++placed;
    }
  }
  return placed;
}

// Splits the boundary edges `stuck` (face, local edge) by the curved split pass, its new point on
// the boundary, without the quality-decrease check; the record compacted after. Returns the splits.
int split_stuck_edges(msh& r, const P2LoopEnv& env, const std::vector<std::pair<int, int>>& stuck) {
  // Raised to the largest reference found on a live face, because the flags are indexed by that
  // reference.
  int nsurf = std::max(r.nsurf, 0);
  for (int f = 1; f <= r.nface; ++f)
    if (r.bface[std::size_t(f - 1) * 4] > 0) nsurf = std::max(nsurf, r.lfasu[f - 1]);
  Cycle cy(r, env, nsurf);
  P2CavMesh& m = cy.m;
  // Checked before the list is filled, which happens without a bound of its own.
  if (cy.el.medge < int(stuck.size()) || cy.el.lrec == nullptr) return 0;
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) < 1) continue;
    // The last live face holding a vertex becomes its germ. The insertions start from these, so
    // they must be set before the first split.
    for (int k = 1; k <= 3; ++k) m.germ[m.bface(k, f)] = f;
  }
  // Kept surfaces stay as they are; a triangle already under the validity floor (a flat one on a
  // kept surface) is no cavity.
  for (int s = 1; s <= nsurf; ++s) cy.frozen[std::size_t(s - 1)] = cy.srfadap[std::size_t(s - 1)] == 1 ? 0 : 1;
  const Cols<int> lrec = cy.el.longs();
  cy.el.nlong = 0;
  for (const auto& [f, k] : stuck) {
    if (m.lfasu[f] < 1 || m.lfasu[f] > nsurf || cy.srfadap[std::size_t(m.lfasu[f] - 1)] != 1 ||
        p2_jacobian_ratio_(Cols<const double>(r.coord, 3), Cols<const int>(r.bface, 4), Cols<const int>(env.bfaho), f) <
            kP2JacobianFloor)
      continue;
    ++cy.el.nlong;
    lrec(1, cy.el.nlong) = f, lrec(2, cy.el.nlong) = k;
  }
  cy.el.nshort = 0;
  if (cy.el.nlong == 0) return 0;
  inimemspace_(m.nboun, m.npoin, r.nelem, m.nface, cy.memspace);
  // Fills the quality of each live face as well as giving the reference value. The tolerance of 0
  // then turns the quality check of the insertion off.
  cy.ctl.qref = cy.refill_quality();
  cy.ctl.qtol = 0.0;
  cy.ctl.idebug = -1;
  cy.ctl.pass = 1;
  // Allows the wider second cavity for line points, which this function alone switches on.
  cy.ctl.line_ball = true;
  P2PassCounts ins{0, 0, kCodes, cy.insfail.data()};
  inssrfedgep2_(m, cy.back, *cy.w, cy.vol, cy.ctl, cy.geo, cy.el, cy.rv, ins);
  // Compaction renumbers the faces, so the entries of `stuck` are no longer valid afterwards. With
  // no split the numbers stay, and the destructor writes the counts back.
  if (ins.done > 0) cy.compact(-1);
  return ins.done;
}

}  // namespace pkmesh

// Alternates placing and splitting: a split edge gives two shorter ones whose nodes have less far
// to go. After the last permitted split there is one more placing, so a limit of N allows N + 1
// placings. The result is the count of the last round and not a sum.
int p2_honodes_on_lines_(msh& r, Cols<int> bfaho, const P2LoopEnv& env) {
  std::vector<std::pair<int, int>> stuck;
  int placed = 0;
  for (int round = 1;; ++round) {
    // The face numbers of the previous round are void after a split and its compaction.
    stuck.clear();
    placed = pkmesh::place_line_nodes(r, bfaho, env.place, stuck);
    if (stuck.empty() || round > kP2LineNodeSplits || env.srf == nullptr) break;
    if (pkmesh::split_stuck_edges(r, env, stuck) == 0) break;
  }
  return placed;
}

P2Back p2_back_of(const SrfBackground& b, Cols<const double> logmet) {
  P2Back back;
  back.surf = LocSurface{b.npoib, b.nfacb, b.coorb, b.bfasb, b.lfasb, b.fsufb, b.rfacb};
  back.logmet = logmet;
  // The counter and the stamp array go together from the background: walks through either object
  // draw from the same counter, so one cannot mistake a stamp of the other for its own.
  back.counter = b.counter;
  back.stamp = b.fmark;
  return back;
}

void p2_compact_record_(msh& r, Cols<int> bfaho, Vec1<int> germ, int idebug, Vec1<int> pextra) {
  // A local counter starts at the record's stamp and its value is written back after the call. The
  // compaction clears the stamp arrays and restarts the counter, and the record has to follow
  // that.
  StampCounter mark(r.stamp);
  // The members are filled by position, so the order of this list matters; several neighbours have
  // the same type and an exchange would compile. The two null arrays at the end are not carried.
  const CompactArrays a{Cols<double>(r.coord, 3), Cols<int>(r.intmat, 4), Cols<int>(r.esuel, 4),
                        Cols<int>(r.bface, 4),    Cols<int>(r.fsufa, 4),  Vec1<int>(r.lfasu),
                        Vec1<int>(r.lpoib),       Cols<int>(r.bconi, 6),  Cols<double>(r.bconr, 5),
                        Vec1<int>(r.lpoin),       Vec1<int>(r.pmark),     Vec1<int>(r.lelem),
                        Vec1<int>(r.lface),       germ,                   Vec1<int>(r.colpoi),
                        Vec1<int>(r.coltet),      Cols<double>(r.usrmet1, 6), Vec1<double>(r.velem),
                        Vec1<double>(r.vele1),    Vec1<double>(r.helem),  Vec1<double>(r.hface1),
                        Vec1<double>(r.hface2),   Vec1<int>(nullptr),     Vec1<int>(nullptr)};
  cmpmsh4_p2_(Vec1<const int>(r.iopt), &r, idebug, TopoChecks{}, r.npoin, r.nbpoi, r.nelem, r.nface, a, bfaho, pextra,
              mark);
  r.stamp = mark.value;
}

// Repeats collapse, split and flip until a pass neither inserts nor removes a point or the limit
// is reached. The edge lists link the passes: changed faces go on the revisit lists, and the next
// lists are measured on those alone. Every way out goes through `finish`, which compacts the
// record.
void p2_adapsurf2d_(msh& r, const P2LoopEnv& env, double qtol, double qref, int idebug, int& istop) {
  const Vec1<int> iopt(r.iopt);
  const int v = at(iopt, Iopt::verbosity);
  int nsurf = std::max(r.nsurf, 0);
  for (int f = 1; f <= r.nface; ++f)
    if (r.bface[std::size_t(f - 1) * 4] > 0) nsurf = std::max(nsurf, r.lfasu[f - 1]);
  Cycle cy(r, env, nsurf);
  P2CavMesh& m = cy.m;
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) < 1) continue;
    for (int k = 1; k <= 3; ++k) m.germ[m.bface(k, f)] = f;
  }
  cy.refill_quality();
  istop = 0;
  cy.ctl.istop = 0;
  int mode = kP2EdgeAll;
  // With line adaptation off only edges inside one surface are measured, so lines stay as they
  // are; lines_only selects the opposite set.
  if (at(iopt, Iopt::line_adaptation) <= 0) {
    mode = kP2EdgeOneSurface;
  } else if (at(iopt, Iopt::lines_only) == 1) {
    mode = kP2EdgeBetween;
  }
  kline(kDashes);
  kline(" Call to p2_adapsurf2d doing:                           ");
  kline("   - insertion");
  kline("   - collapse");
  kline("   - swaps");
  kline(mode == kP2EdgeAll ? " on all edges." : mode == kP2EdgeBetween ? " on line edges only." : " on surface edges only.");
  kline(kDashes);
  // Compacts also when nothing was adapted, so the caller can rely on a record without dead faces.
  // The stop flag reaches the caller here alone.
  auto finish = [&]() {
    kline(" this here compression (1)");
    cy.compact(idebug - 1);
    kline(" post comp");
    if (idebug > 0) {
      kline(kDashes);
      kline(" p2_adapsurf2d end.                                     ");
      kline(kDashes);
    }
    istop = cy.ctl.istop;
  };
  const int sw = at(iopt, Iopt::surface_adaptation);
  // A switch of 0 or less skips the work, with -7 as the one exception that goes on.
  if (sw <= 0 && sw != -7) {
    kline("  Surface Mesh adaptation skipped ");
    return finish();
  }
  bool any = false;
  for (int s = 1; s <= nsurf && !any; ++s) any = cy.srfadap[std::size_t(s - 1)] == 1;
  if (!any) {
    // The switch is changed in the caller's own table, so later steps also see the adaptation as
    // off.
    at(iopt, Iopt::surface_adaptation) = -1;
    kline("  Surface Mesh adaptation skipped ");
    return finish();
  }
  if (v > 0) kline("  Surface Mesh adaptation ");
  for (int s = 1; s <= nsurf; ++s) cy.frozen[std::size_t(s - 1)] = cy.srfadap[std::size_t(s - 1)] == 1 ? 0 : 1;
  for (int f = 1; f <= m.nface; ++f) {
    // This has to come before the flags are indexed with the surface reference, where a 0 would
    // read in front of the array. One bad face stops the adaptation of the whole surface.
    if (m.bface(1, f) < 1 || m.lfasu[f] >= 1) continue;
    kline("  ## ERROR: AM_ADAPSURF: INVALID SURFACE INDICATOR ");
    kprint("  FACE ", f, "=", m.bface(1, f), m.bface(2, f), m.bface(3, f));
    kprint("  SURFACE INDICATOR ", m.lfasu[f]);
    kprint("  MUST BE IN ", 1, std::max(r.nsurf, 1));
    kline("  SURFACE MESH ADAPTATION SKIPPED ");
    at(iopt, Iopt::surface_adaptation) = -1;
    return finish();
  }
  inimemspace_(m.nboun, m.npoin, r.nelem, m.nface, cy.memspace);
  if (v >= 3) p2_write_debug(m, "surf0.meshb", "surf0.solb");
  {
    const SrfBoundary sb{m.coord, m.lpoib, cy.geo.bconi, cy.geo.bconr};
    am_rprtgeoapp_(m.nface, m.bface, m.lfasu, 0, Vec1<const int>(nullptr), sb,
                   env.place.srf != nullptr ? *env.place.srf : *env.srf);
  }
  if (at(iopt, Iopt::optimisation_only) == 1) {
    if (idebug > 0) {
      kline(" skipped to optim");
      kline(" skip 60000 section");
    }
    return finish();
  }

  // The faces that may change, then the first edge lists over them.
  cy.rv.n1 = cy.rv.n2 = 0;
  // If no face qualifies the list stays empty, which edge_lists reads as every face; the same
  // filters inside the measuring then reject them all.
  for (int f = 1; f <= m.nface; ++f)
    if (m.bface(1, f) > 0 && cy.srfadap[std::size_t(m.lfasu[f] - 1)] == 1 && cy.adapted_face(f)) cy.rv.l1[++cy.rv.n1] = f;
  int irep[4] = {}, nedge = 0;
  cy.edge_lists(mode, irep, nedge);
  if (idebug > 0) {
    kline(" ");
    kprintf(" ** %d edges analyzed of which %d long and %d short.\n", nedge, cy.el.nlong, cy.el.nshort);
  }
  cy.ctl.qtol = qtol, cy.ctl.qref = qref, cy.ctl.idebug = idebug - 1;
  // These counters run over all passes, so one pass is judged by the difference from done0.
  P2PassCounts ins{0, 0, kCodes, cy.insfail.data()}, col{0, 0, kCodes, cy.colfail.data()},
      swp{0, 0, kCodes, cy.swpfail.data()};
  int npass = 0;
  for (int pass = 1;; ++pass) {
    npass = cy.ctl.pass = pass;
    const int done0 = ins.done + col.done;
    if (cy.ctl.istop != 1) {
      int changed = 0;
      // Collapse comes before split and both work from the same measurement. The split therefore
      // meets entries whose faces the collapse has removed and passes them over.
      remsrfedgep2_(m, cy.back, *cy.w, cy.vol, cy.ctl, cy.el, cy.rv, col, changed);
    }
    if (idebug > 1) p2_write_debug(m, "dbgcollapsep2.meshb", "dbgcollapsep2.solb");
    if (cy.ctl.istop == 1) return finish();
    if (idebug > 1) kline("    ---------- p2_adapsurf2d inssrfedgep2 ");
    inssrfedgep2_(m, cy.back, *cy.w, cy.vol, cy.ctl, cy.geo, cy.el, cy.rv, ins);
    if (idebug > 1) {
      kline("    ---------- p2_adapsurf2d inssrfedgep2 (END)");
      p2_write_debug(m, "dbginserp2.meshb", "dbginserp2.solb");
    }
    if (cy.ctl.istop == 1) return finish();
    if (idebug > 1) p2_write_debug(m, "dbgswap0.meshb", "dbgswap0.solb");
    int flag = 0;
    // Flips follow the point changes and read the second revisit list, which the edge measuring
    // does not empty. They do not count as progress for the test below.
    swpsrfedgep2_(m, cy.back, *cy.w, r.dopt, r.iopt, idebug - 1, Vec1<const int>(cy.frozen.data()), cy.vol.tagvol,
                  cy.vol.coltet, 0, cy.rv, swp, flag);
    if (idebug > 1) p2_write_debug(m, "dbgswap1.meshb", "dbgswap1.solb");
    if (cy.ctl.istop == 1) return finish();
    // Only inserted and removed points keep the loop going: from done0 = 40 a total of 45 starts
    // another pass, while 40 ends it however many flips were made.
    if (ins.done + col.done - done0 < 1 || pass >= kP2MaxPasses) break;
    // A pass the budget or the capacities cut short left edges of faces it did not touch on its
    // lists: the mesh is compacted, the budget grown to the mesh and restarted, and every face
    // measured again.
    const bool cut = dotass_(cy.memspace) != 0 || m.npoin + 1 > m.mpoin || m.nboun + 1 > r.nbpmax;
    // Compacts ahead of need as well: with room for 10000 points, 8001 trigger it and 8000 do not.
    if (cut || double(m.npoin) > 0.8 * double(m.mpoin) || double(m.nface) > 0.8 * double(m.mface))
      cy.compact(idebug - 1);
    if (cut) {
      // After the compaction, so that the budget is sized from the live mesh. The budget is first
      // updated and then restarted, and the emptied list makes the next measuring cover all faces.
      uptmemspace_(m.nboun, m.npoin, r.nelem, m.nface, cy.memspace);
      rstmemspace_(cy.memspace);
      cy.rv.n1 = 0;
    }
    cy.edge_lists(mode, irep, nedge);
    cy.ctl.qtol = p2_next_tolerance(cy.ctl.qtol);
    if (idebug > 1) kprint(" qtol =  ", cy.ctl.qtol);
    // Taken again for each pass, because the insertions are judged against the worst triangle of
    // the present mesh.
    cy.ctl.qref = cy.refill_quality();
    if (idebug > 1) kprint(" qfmax = ", cy.ctl.qref);
  }

  // The final report.
  cy.rv.n1 = 0;
  // The list is emptied first so that the percentage covers the whole mesh and not only the faces
  // touched last.
  cy.edge_lists(mode, irep, nedge);
  if (idebug > 0 || v >= 3) {
    double m1min = 0, m1max = 0, m2min = 0, m2max = 0, m3min = 0, airmin = 0, airmax = 0, qfmin = 0, qfmax = 0;
    am_prtqua_(r.nelem, m.nface, Cols<const int>(r.intmat, 4), Cols<const int>(r.bface, 4), 0,
               Vec1<const int>(nullptr), Vec1<const double>(r.velem), Vec1<const double>(r.vele1),
               Vec1<const double>(r.helem), m1min, m1max, m2min, m2max, m3min, Vec1<const double>(r.hface1),
               Vec1<const double>(r.hface2), airmin, airmax, qfmin, qfmax);
    // The share of edges strictly between 0.71 and 1.41: 900 of 1200 gives 75 percent. The lower
    // bound of 1 avoids a division by zero when nothing was measured.
    const double unit = 100.0 * irep[3] / std::max(1, nedge);
    kprintf("%10d inserted %10d removed  %10d swapped  %10d moved  unit %6.2f%%   quality%12.1f%12.1f  height %12.4E\n",
            ins.done, col.done, swp.done + ins.flipped, 0, unit, qfmin, std::min(qfmax, 10000.0), std::sqrt(std::max(m3min, 0.0)));
    kprintf("%10d passes of at most %d\n", npass, kP2MaxPasses);
    print_failures("  --- insertion error ", cy.insfail);
    print_failures("  --- collaspe error ", cy.colfail);
    print_failures("  --- swaps error ", cy.swpfail);
    if (idebug > 0) kline(" skip 60000 section");
  }
  finish();
}

// Wraps the adaptation in a temporary scaling of the metric and repeats it while the surface
// sources still correct sizes. The scaling before and the unscaling after hang on the same
// condition, so neither happens alone.
void p2_unitmsh2d_(msh& r, int& istra, const P2LoopEnv& env, int idebug, int& istop) {
  const Vec1<int> iopt(r.iopt);
  const Vec1<double> dopt(r.dopt);
  const int v = at(iopt, Iopt::verbosity);
  istop = 0;
  // The surface metric scaled for the time of the call.
  const bool scaled = r.metbk && r.bcibk && r.bcrbk && r.nbpbk > 0 && r.nfabk > 0;
  std::vector<double> save;
  if (idebug > 0) kline(" ---------- p2_unitmsh2d SCALING METRIC");
  if (scaled) {
    // Six values for each boundary point of the background, filled while scaling and needed at the
    // end to undo it.
    save.assign(std::size_t(r.nbpbk) * 6, 0.0);
    am_doscalesrfmetric_(r.nbpoi, Cols<const int>(r.bconi, 6), Cols<const double>(r.bconr, 5),
                         Cols<double>(r.usrmet1, 6), r.nbpbk, Cols<const int>(r.bcibk, 6),
                         Cols<const double>(r.bcrbk, 5), Cols<double>(r.metbk, 6), Cols<double>(save.data(), 6));
  }
  int64_t timer = 0;
  for (int code : {-2, 0, 1}) fchrono2_(&code, &timer);
  if (at(iopt, Iopt::surface_road) != 0) {
    kline("  ## ERROR: P2_UNITMSH2D: THE GLOBAL SURFACE ROAD (-snew) DOES NOT KEEP MID-EDGE NODES: NOTHING REMESHED ");
  } else if (at(iopt, Iopt::surface_adaptation) > 0) {
    if (env.srf == nullptr || env.bfaho.data() == nullptr) {
      kline("  ## ERROR: P2_UNITMSH2D: NO BACKGROUND SURFACE OR NO MID-EDGE NODES: NOTHING REMESHED ");
    } else {
      for (int cycle = 1; cycle <= kP2MaxCycles; ++cycle) {
        double qref = 0.0;
        for (int f = 1; f <= r.nface; ++f) {
          if (r.bface[std::size_t(f - 1) * 4] < 1) continue;
          const double q = p2_triqualaniso_(r.nface, Cols<const int>(r.bface, 4), env.bfaho,
                                            Cols<const double>(r.coord, 3), Cols<const double>(r.usrmet1, 6), f, 1,
                                            0, 0, 0, 2);
          // The qualities are stored in hface2, the array the passes use as fqual, and their
          // maximum is the reference handed to the loop.
          r.hface2[f - 1] = q;
          qref = std::max(qref, q);
        }
        p2_adapsurf2d_(r, env, kP2FirstTolerance, qref, idebug, istop);
        if (idebug > 0) {
          char name[32];
          std::snprintf(name, sizeof name, "p2_adap%d.meshb", cycle);
          // Built only for its view of the mesh. Its destructor writes back the counts it was
          // given, which have not changed in between.
          Cycle view(r, env, 0);
          p2_write_debug(view.m, name, nullptr);
        }
        int flag = 0, count = 0;
        vardoa_applysurfsrc_(&r, flag, count);
        if (v > 0) kprint(" number of correction(s) ", count);
        // Without a correction the metric is the one the mesh was just adapted to, so another
        // cycle would have nothing new to follow. Otherwise the next one starts on the corrected
        // sizes, up to kP2MaxCycles.
        if (count == 0) break;
        if (at(iopt, Iopt::height_control) == 1) {
          double hmin = 0, htar = 0, hminb = 0, htarb = 0;
          statmetric2_(r.npoin, Vec1<const int>(r.lpoib), Cols<const double>(r.usrmet1, 6), hmin, htar, hminb, htarb);
          // The option holds the square of the height: a target of 0.5 is stored as 0.25.
          at(dopt, Dopt::height_target2) = htar * htar;
          if (v > 0) kprint("  correction of htar ", htar);
        }
      }
    }
  }
  {
    const int stop = 2;
    fchrono2_(&stop, &timer);
    fprinttime2_("   surface remeshing cpu time ", &timer, 30);
    const int release = -1;
    fchrono2_(&release, &timer);
  }
  if (scaled) {
    // The stamps of the background triangles are those the curved operators walked with.
    StampCounter own(r.bkcount);
    // If the curved operators had a counter their stamps are still in the background arrays, so
    // the same counter must go on; one starting lower could meet a stamp already in use. Without
    // it a counter is started from the record.
    StampCounter& counter = env.srf != nullptr && env.srf->counter != nullptr ? *env.srf->counter : own;
    BakVolume bk;
    bk.npoin = r.npobk, bk.nface = r.nfabk, bk.nelem = r.nelbk;
    bk.coobk = Cols<const double>(r.coobk, 3);
    bk.bfabk = Cols<const int>(r.bfabk, 4);
    bk.fsubk = Cols<const int>(r.fsubk, 4);
    bk.lfabk = Vec1<const int>(r.lfabk);
    // The names cross over here: bk.fmrbk views the three reals per triangle in r.rfabk, while
    // bk.rfabk, a few lines down, views the integer stamps in r.fmrbk.
    bk.fmrbk = Cols<const double>(r.rfabk, 3);
    bk.intbk = Cols<const int>(r.intbk, 4);
    bk.esubk = Cols<const int>(r.esubk, 4);
    bk.rfabk = Vec1<int>(r.fmrbk);
    bk.tmrbk = Vec1<int>(r.tmrbk);
    if (&counter == &own) {
      // A counter made here does not know the stamp arrays yet, so they are attached together with
      // their lengths; the shared counter is used as it comes.
      if (r.fmrbk) own.attach(r.fmrbk, &r.nfabk);
      if (r.tmrbk) own.attach(r.tmrbk, &r.nelbk);
    }
    bk.counter = &counter;
    am_unscalesrfmetric_(r.nbpoi, Cols<const double>(r.coord, 3), Cols<const int>(r.bconi, 6),
                         Cols<double>(r.usrmet1, 6), r.nbpbk, Cols<const int>(r.bcibk, 6), Cols<double>(r.metbk, 6),
                         Cols<const double>(save.data(), 6), bk);
    // Only the local counter is written back, so that the next walk over the background continues
    // from its value.
    if (&counter == &own) r.bkcount = own.value;
  }
  // A stopped run leaves istra as the caller set it.
  if (istop != 1) {
    kline(" DEBUG ISTRA SET TO 1 (REMOVE VOLUME ADAPTATION)");
    istra = 1;
  }
}
