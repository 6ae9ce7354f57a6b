// The collapse pass of the curved surface remesher.
#include "kernel/curved/pk_mesh.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/pk_edges.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/surface/am_srfsplit.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace pkmesh {

constexpr int kBall = 50000;
constexpr int kLines = 128;
constexpr int kTally = 200;

int point_type(const P2CavMesh& m, int v) {
  const int b = m.lpoib[v];
  return b >= 1 ? m.bconi(4, b) : 2;
}

// Appends the faces nface0+1..nface to both revisit lists, each compacted first when they would not
// fit; what still does not fit is left out.
void append_new(const P2CavMesh& m, P2Revisit& rv, int nface0) {
  const int nnew = m.nface - nface0;
  for (int which = 0; which < 2; ++which) {
    int& n = which == 0 ? rv.n1 : rv.n2;
    Vec1<int> l = which == 0 ? rv.l1 : rv.l2;
    if (n + nnew > rv.mlist) cmparray_(m.nface, n, Cols<const int>(m.bface.data(), m.bface.ld()), l);
    for (int g = nface0 + 1; g <= m.nface && n < rv.mlist; ++g) l[++n] = g;
  }
}

// The per-call work lists of the pass.
struct Work {
  std::vector<int> esup = std::vector<int>(kBall + 1), ipos = std::vector<int>(kBall + 1);
  std::vector<int> fasup = std::vector<int>(kBall + 1), fpos = std::vector<int>(kBall + 1);
  std::vector<int> cav = std::vector<int>(kBall);
  int lines[2 * (kLines + 1)] = {};
  int lho[kLines + 1] = {};
};

}  // namespace pkmesh
using namespace pkmesh;

void remsrfedgep2_(P2CavMesh& m, const P2Back& back, P2CavWork& w, const P2Vol& vol, P2PassCtl& ctl,
                   SrfEdgeLists& el, P2Revisit& rv, P2PassCounts& cnt, int& changed) {
  int tally[kTally] = {};
  const int iqchk = ctl.qtol > 0.0 ? 1 : 0;
  changed = 1;
  auto wk = std::make_unique<Work>();
  Cols<const int> bface(m.bface.data(), m.bface.ld()), fsufa(m.fsufa.data(), m.fsufa.ld());
  Cols<const int> bfaho(m.bfaho.data(), 3);
  int nfac = 0, nesup = 0;
  // The ball of ip from face f: its faces in wk->fasup(1..nfac), its elements in wk->esup(1..nesup).
  auto ball = [&](int ip, int f) {
    int ierr = 0;
    const int gtet = m.bface.ld() >= 4 ? m.bface(4, f) : 0;
    ball3mc_(bface, fsufa, vol.intmat, vol.esuel, m.fmark, vol.tstamp, *m.mark, ip, f, gtet, kBall, nesup,
             Vec1<int>(wk->esup.data() + 1), Vec1<int>(wk->ipos.data() + 1), kBall, nfac,
             Vec1<int>(wk->fasup.data() + 1), Vec1<int>(wk->fpos.data() + 1), ierr);
    return ierr == 0;
  };
  auto worst = [&]() {
    double q = 0.0;
    for (int i = 1; i <= nfac; ++i) q = std::max(q, m.fqual[wk->fasup[i]]);
    return q;
  };
  const Cols<int> srec = el.shorts();
  for (int c = 1; c <= el.nshort; ++c) {
    const int f = srec(1, c), k = srec(2, c);
    if (f < 1 || f > m.nface || m.bface(1, f) < 1) continue;
    const int ip1 = m.bface(kTriEdgeVerts[k - 1][0] + 1, f), ip2 = m.bface(kTriEdgeVerts[k - 1][1] + 1, f);
    const int t1 = point_type(m, ip1), t2 = point_type(m, ip2);
    if (t1 == 0 && t2 == 0) continue;
    int jerr = 0;
    int e = isridgedbg_(ctl.mesh, m.bconi.ld(), m.lpoib, m.bconi, ip1, ip2, jerr);
    if (jerr != 0) {
      kprint("  ## ERROR: ISRIDGEDBG : FAILS IN REMSRFEDGE  ", ip1, ip2);
      e = 0;
    }
    if (t1 <= 1 && t2 <= 1 && e == 0) continue;
    if (e != 0) {
      if (at(ctl.iopt, Iopt::line_adaptation) <= 0) continue;
      int reject = 0, missing = 0;
      am_rejectline_(ctl.mesh, ctl.nline, ctl.lineadap, ip1, ip2, reject, missing);
      if (reject == 1) continue;
    }
    int iprem = 0, ipins = 0;
    bool both = false;
    if (t1 < t2) {
      iprem = ip2, ipins = ip1;
    } else if (t2 < t1) {
      iprem = ip1, ipins = ip2;
    } else {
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
    for (;;) {
      bool retry = false;
      int ierr = -1;
      if (!ball(iprem, f)) break;
      bool blocked = false;
      for (int i = 1; i <= nesup && !blocked; ++i) blocked = !p2_domain_adapted(vol.coltet, vol.tagvol, wk->esup[i]);
      if (!blocked) {
        // Constrained line edges at iprem.
        int nline = 0, lerr = 0;
        if (e != 0) {
          lineedgep2_(ctl.mesh, bface, bfaho, m.lpoib, m.bconi, iprem, nfac,
                      Vec1<const int>(wk->fasup.data() + 1), kLines, nline, Cols<int>(wk->lines, 2),
                      Vec1<int>(wk->lho), lerr);
          if (nline > kLines) break;  // more line edges than the list holds: left alone
          if (!(e == 2 || (e == 1 && m.fsufa(k, f) == 0))) nline = 0;
        }
        bool frozen = false;
        if (ctl.srfflag.data() != nullptr)
          for (int i = 1; i <= nfac && !frozen; ++i) frozen = ctl.srfflag[m.lfasu[wk->fasup[i]]] != 0;
        if (frozen) break;
        std::copy(wk->fasup.begin() + 1, wk->fasup.begin() + 1 + nfac, wk->cav.begin());
        const int nface0 = m.nface;
        if (ctl.idebug > 1) kprint("Attempting to remove point ", iprem);
        ierr = 0;
        proto_p2inser2d_(m, back, w, ipins, nfac, wk->cav.data(), 0, nullptr, nline, wk->lines, wk->lho, 1,
                         ctl.idebug - 1, ctl.qref, ctl.qtol, iqchk, 1, ierr);
        if (ctl.istop == 1) {
          if (ierr > 0 && ierr <= kTally) ++tally[ierr - 1];
          return;
        }
        if (ierr == 0) {
          if (ctl.lpoin.data() != nullptr) ctl.lpoin[ipins] = ipins;
          append_new(m, rv, nface0);
          ++cnt.done;
          SurfMesh sm{ctl.mesh != nullptr ? ctl.mesh->self : nullptr, ctl.mesh != nullptr ? ctl.mesh->efr : nullptr};
          int herr = 0;
          checkhashefr2_(sm, 0, ipins, nface0, m.nface, bface, fsufa, Vec1<const int>(m.lfasu.data()), herr);
          if (herr != 0) {
            kprint("  ** internal: remsrfedge: re-inserting ipins succedded (2)", ipins);
            kprint("  removing iprem  ", iprem);
            vardoa_internalexit_();
          }
          if (ctl.memspace != nullptr) {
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
