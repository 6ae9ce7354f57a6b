// The reinsertion pass of the volume optimisation.
#include "kernel/optim/am_reinsopt.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/swap/am_swap.hpp"
#include "kernel/swap/am_swap2.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kInsDum = 500;
constexpr int kMaxCav = 2056;   // tetrahedra (and boundary triangles) of one reinsertion cavity
constexpr int kSubPasses = 20;

// The arrays are shared by pointer but the counts are copied, so once the cavity operator has
// appended to the view, c.nelem and the other counts run ahead of those in m until the caller
// writes them back.
CavMesh view_of(msh& m, int* srfflags) {
  CavMesh c;
  c.mesh = &m;
  c.melem = m.nemax;
  c.mface = m.nfamax;
  c.npoin = m.npoin;
  c.nbpoi = m.nbpoi;
  c.nelem = m.nelem;
  c.nface = m.nface;
  c.coord = m.coord;
  c.intmat = m.intmat;
  c.esuel = m.esuel;
  c.bface = m.bface;
  c.fsufa = m.fsufa;
  c.lfasu = m.lfasu;
  c.lpoib = m.lpoib;
  c.bconi = m.bconi;
  c.bconr = m.bconr;
  c.met = m.usrmet1;
  c.velem = m.velem;
  c.helem = m.helem;
  c.vele1 = m.vele1;
  c.facare = m.hface1;
  c.facqua = m.hface2;
  c.pmark = m.pmark;
  c.lface = m.lface;
  c.lelem = m.lelem;
  c.imark = m.stamp;
  c.srfflag = srfflags;
  c.coltet = m.coltet;
  return c;
}

[[noreturn]] void stack_full(int cap) {
  kprint("  ## ERROR: AM_REINSOPT: INCREASE MSTACK ", cap);
  vardoa_internalexit_();
}

}  // namespace

void am_reinsopt_(msh& m, Vec1<const int> tagvol, int ifront, int mfront, int& nfront, int* front, int mstack,
                  int* stack, int* next, int* counts, int* fmark) {
  // Zeroed ahead of the early return, so a caller that gets nothing done still reads six zeros.
  std::fill(counts, counts + 6, 0);
  int swap = 0;
  am_getvolswap_(0, m.iopt, m.dopt, swap);
  if (m.nelem <= 0 || swap <= 0) return;
  int istra = 0, verb = 0;
  double qunchk = 0.0;
  am_getvolswapstra_(0, m.iopt, m.dopt, istra);
  am_getvolswapqunchk_(0, m.iopt, m.dopt, qunchk);
  am_getverbosity_(0, m.iopt, m.dopt, verb);
  if (verb >= 10) {
    histelmqua_(m.nelem, Vec1<const double>(m.vele1), Cols<const int>(m.intmat, 4));
    kline("  ");
  }
  // vele1 holds unnormalised quality, larger being worse; dividing the option by kQualScale once
  // lets the loops compare stored values directly.
  const double thr = qunchk / kQualScale;

  int insiopt[kInsIoptLen];
  double insropt[kInsRoptLen];
  am_volswapinsopt_(istra, kInsDum, insiopt, insropt);
  int memspace[8];
  inimemspace_(m.nbpoi, m.npoin, m.nelem, m.nface, memspace);

  std::vector<int> srfflags(std::size_t(std::max(m.nsurf, 1)), 1);
  CavMesh c = view_of(m, srfflags.data());
  Cols<const int> tm(m.intmat, 4), vs(m.esuel, 4);
  Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  Vec1<const int> coltet(m.coltet);
  Vec1<const double> quael(m.vele1);
  // Captures the view by reference and reads its current count, so tetrahedra appended during the
  // pass count as live too. A first vertex of 0 or below means deleted.
  auto live = [&](int t) { return t >= 1 && t <= c.nelem && tm(1, t) > 0; };
  auto selected = [&](int t) {
    const int d = coltet[t];
    return d >= 1 && d <= m.ndom && tagvol[d] == 1;
  };

  // The stack: the listed (or all) live tetrahedra of the selected domains worse than thr, once each.
  int nstack = 0;
  {
    // The mark drops repeated entries of the caller's front: a list 7, 9, 7 gives the stack 7, 9.
    // It must be a fresh value, as lelem keeps stamps from earlier searches.
    const int mk = volmark::fresh_mark(c);
    Vec1<int> lelem(m.lelem);
    const int n = ifront >= 1 ? nfront : c.nelem;
    for (int i = 1; i <= n; ++i) {
      const int t = ifront >= 1 ? front[i - 1] : i;
      if (!live(t) || !selected(t) || !(quael[t] > thr) || lelem[t] == mk) continue;
      lelem[t] = mk;
      if (nstack >= mstack) stack_full(mstack);
      stack[nstack++] = t;
    }
  }

  if (nstack > 0) {
    CavWork w(4);
    CavEdgeWork lw(kMaxCav);
    std::vector<int> elsup(kMaxCav), fasup(kMaxCav);
    CavLists cav;
    cav.mesup = kMaxCav;
    cav.elsup = elsup.data();
    cav.mfsup = kMaxCav;
    cav.fasup = fasup.data();
    const double dopt1 = at(m.dopt, Dopt::height_target2);
    bool room = true;
    for (int sub = 1; sub <= kSubPasses && nstack > 0 && room; ++sub) {
      int nreins = 0, nnext = 0;
      for (int i = 0; i < nstack && room; ++i) {
        const int e = stack[i];
        if (!live(e)) continue;
        for (int l = 1; l <= 4; ++l) {
          // The neighbour across the face opposite vertex l. Zero or less means there is none, and
          // a change of domain means the face is an interface that the cavity must not cross.
          const int nb = vs(l, e);
          if (nb <= 0 || coltet[nb] != coltet[e]) continue;
          int j = 0;
          // Finds the face of nb that looks back at e. The vertex of nb with that index is the one
          // facing e, which the Delaunay test below needs.
          for (int k = 1; k <= 4 && j == 0; ++k)
            if (vs(k, nb) == e) j = k;
          if (j == 0) {
            kline("  ## WRONG TOPOLOGY : REINSOPT ");
            continue;
          }
          const int q = tm(j, nb);
          int flag = 0;
          delcrit_(xyz, met, xyz.col(q), met.col(q), tm(1, e), tm(2, e), tm(3, e), tm(4, e), flag);
          if (flag != -1) continue;
          ++counts[4];
          const int p = tm(l, e);
          // The cavity starts from nb alone and grows in place in elsup; p is an existing vertex
          // of e, so no point is created.
          cav.nesup = 1;
          elsup[0] = nb;
          int iflag = 0, ierr = 0;
          delselvoswp_(c, p, 1, cav, iflag, ierr);  // a full list is used as gathered
          int ierro = 0;
          // Trims the list in place, and may leave it empty, which counts as a refusal.
          am_vredcav_(kInsDum, insiopt, insropt, c, Vec1<const int>(m.colpoi), p, dopt1, 0, cav.nesup,
                      Vec1<int>(elsup.data()), ierro);
          if (ierro != 0 || cav.nesup == 0) {
            ++counts[0];
            continue;
          }
          // The reconnection must make the worst tetrahedron of its cavity better, and may remove
          // vertices only where that creates no edge longer than the remesher's bound.
          double qnew = 0.0, hnew = 0.0, qold = 0.0;
          int qfail = 0;
          am_cavqmax0swp_(kInsDum, insiopt, insropt, c, p, cav.nesup, elsup.data(), qnew, hnew, qold, qfail);
          // The comparison is strict and written negated, so an equal quality or a NaN is refused
          // as well. Strict improvement keeps two configurations of equal quality from replacing
          // one another without end. The edge length check comes last and runs just for candidates
          // that passed the quality test.
          if (qfail != 0 || !(qnew < qold) || !am_cavkeeplen_(c, p, cav.nesup, elsup.data(), kSwapShortEdge, kSwapLongEdge, lw)) {
            ++counts[0];
            continue;
          }
          // New tetrahedra are appended, so the old count separates them: with nold = 1000 and
          // c.nelem = 1006 afterwards, 1001 to 1006 are the ones to examine.
          const int nold = c.nelem;
          int ifull = 0, iinfo[7] = {0, 0, 0, 0, 0, 0, 0};
          double rinfo[3] = {0.0, 0.0, 0.0};
          cav.nfsup = 0;
          const int nofaces[1] = {0};
          insmetgen_(c, insiopt, insropt, p, 0, nofaces, cav, w, ifull, iinfo, rinfo, ierro);
          // Lack of space ends the whole pass through room, but a reconnection that still reports
          // ierro 0 is first counted and its tetrahedra recorded.
          if (ifull != 0) {
            kline("  ## ERROR: AM_REINSOPT: NO MORE AVAILABLE SPACE ");
            room = false;
            m.incomplete = 1;
          }
          if (ierro != 0) {
            ++counts[0];
            if (!room) break;
            continue;
          }
          ++nreins;
          ++counts[3];
          counts[5] += iinfo[0] + iinfo[1];
          for (int t = nold + 1; t <= c.nelem; ++t) {
            if (quael[t] > thr) {
              if (nnext >= mstack) stack_full(mstack);
              next[nnext++] = t;
            }
            // Points the vertices at tetrahedra that exist now; their former entry may be one that
            // the reconnection deleted.
            for (int k = 1; k <= 4; ++k) m.base[tm(k, t) - 1] = t;
          }
          break;
        }
      }
      kprint(nreins, " number of elements in stack ", nnext);
      if (ifront >= 1 && nnext > 0) {
        if (nfront + nnext > mfront) {
          // the entries dropped before the front mark move it down with them
          if (fmark != nullptr) {
            // Must be counted before cmparray_ overwrites the list. With a mark of 3 and the
            // second entry dead, two live entries precede the mark, so it becomes 2.
            int kept = 0;
            for (int i = 0; i < nfront && i < *fmark; ++i) kept += live(front[i]);
            *fmark = kept;
          }
          cmparray_(4, c.nelem, nfront, m.intmat, front);
        }
        // Tested again because compaction may not have freed enough. The list then stays as it is,
        // while the new tetrahedra still go on to the next sub-pass through the stack.
        if (nfront + nnext > mfront) {
          kline("  ## not enough space to store front of elements ");
        } else {
          std::copy(next, next + nnext, front + nfront);
          nfront += nnext;
        }
      }
      std::copy(next, next + nnext, stack);
      nstack = nreins > 0 ? nnext : 0;
    }
  }
  // The face-swap and edge-swap columns print 0 here, since this pass does not touch counts[1] and
  // counts[2].
  if (verb >= 3)
    kprintf("%10d tested %10d face-swap %10d edge-swap%10d cavity-swap %10d rejected %10d removed \n", counts[4],
            counts[1], counts[2], counts[3], counts[0], counts[5]);
  if (verb >= 10) {
    histelmqua_(c.nelem, Vec1<const double>(m.vele1), Cols<const int>(m.intmat, 4));
    kline("  ");
  }
  // Hands the grown counts and the last stamp back to m. Without this the appended tetrahedra
  // would lie past m.nelem, and later marks could repeat values already present in the mark
  // arrays.
  m.npoin = c.npoin;
  m.nbpoi = c.nbpoi;
  m.nelem = c.nelem;
  m.nface = c.nface;
  m.stamp = c.imark;
}
