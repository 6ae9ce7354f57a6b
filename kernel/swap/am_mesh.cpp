/*
 * Improves a tetrahedral mesh by local swaps, driven by lists of bad tetrahedra. am_swapvol_
 * gathers the first list, then alternates am_swaplist_ sweeps between two buffers: the bad
 * tetrahedra made by one sweep, joined by their worse neighbours in grow, are the input of the
 * next. The sweeps share one CavMesh, whose counts and stamp counter change as they go, and one
 * hole list of deleted slots. When room runs out, a sweep compacts the arrays; this renumbers
 * tetrahedra, so the lists still in use have to be renumbered at the same moment.
 */
#include "kernel/swap/am_mesh.hpp"

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/zub_swap1.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kInsDum = 500;
constexpr int kRetries = 2;  // compactions tried for one tetrahedron

bool adapted(const int* tagvol, int dom) { return dom >= 1 && tagvol[dom - 1] == 1; }

[[noreturn]] void list_full(const char* what, int cap) {
  kprint("  ## ERROR: AM_SWAPLIST: FULL LIST OF ", what, " CAPACITY ", cap);
  vardoa_internalexit_();
}

void no_space() { kline("  ## ERROR: AM_SWAPLIST: AM_SWAPGEN: NO MORE AVAILABLE SPACE "); }

// Drops the front entries that are no longer live tetrahedra; the front mark (when given) becomes
// the number of entries kept before it.
void compact_front(const CavMesh& m, int& nfro, int* lfro, int* fmark) {
  // The mark is a position in the old list, so it is recounted before cmparray_ shortens that
  // list: with 5 entries, a mark of 3 and the second entry deleted, 2 entries survive ahead of it
  // and the mark becomes 2.
  if (fmark != nullptr) {
    int kept = 0;
    for (int i = 0; i < nfro && i < *fmark; ++i) {
      const int e = lfro[i];
      kept += e >= 1 && e <= m.nelem && m.intmat[std::size_t(e - 1) * std::size_t(m.nnode)] > 0;
    }
    *fmark = kept;
  }
  cmparray_(m.nnode, m.nelem, nfro, m.intmat, lfro);
}

}  // namespace

SwapWork::SwapWork(int n)
    : cav(4),
      elsup(new int[kSwapCav]),
      fasup(new int[kSwapCav]),
      best(new int[kSwapCav]),
      keys(new double[n > 0 ? std::size_t(n) : 1]),
      mkeys(n) {}

void am_swaplist_(int optctx, const int* iopt, int istra, CavMesh& m, int insdum, int* insiopt, double* insropt,
                  int* base, const int* tagvol, double dopt1, double thr, int* mark, int nin, int* lin, int& nout,
                  int* lout, int& nhole, int* lhole, int mlist, int* counters, int* memspace, int& ifull,
                  SwapWork& w, int* nfro, int* lfro, int* fmark) {
  nout = 0;
  for (int i = 0; i < 6; ++i) counters[i] = 0;
  if (nin < 1) return;
  if (nin > w.mkeys) list_full("SORT KEYS", w.mkeys);
  int verbosity = 0;
  am_getverbosity_(optctx, iopt, nullptr, verbosity);
  const double* quael = m.vele1;
  for (int i = 0; i < nin; ++i) {
    const int t = lin[i];
    // The keys are negated qualities, so the worst comes first: qualities 9, 4, 12 give -9, -4,
    // -12 and the order 12, 9, 4. A number out of range gets 0 and is skipped by the loop below.
    w.keys[i] = t >= 1 && t <= m.nelem ? -quael[t - 1] : 0.0;
  }
  qsortri_(nin, w.keys.get(), lin);

  CavLists cav;
  cav.mesup = kSwapCav;
  cav.elsup = w.elsup.get();
  cav.mfsup = kSwapCav;
  cav.fasup = w.fasup.get();
  cav.logs = &w.cav.tetlogs;
  int j = 1, retries = 0;
  while (j <= nin) {
    const int t = lin[j - 1];
    // These tests are made at each turn because an earlier swap of this sweep may have deleted t
    // as part of its cavity.
    if (!(t >= 1 && t <= m.nelem && m.intmat[std::size_t(t - 1) * 4] > 0 && quael[t - 1] > thr &&
          adapted(tagvol, m.coltet[t - 1]))) {
      ++j;
      continue;
    }
    // New tetrahedra are appended, so after a successful swap they are the numbers nold + 1 to
    // m.nelem.
    const int nold = m.nelem;
    int ierr = 1, full = 0;
    int ipair[2] = {0, 0};
    if (istra <= 0) {
      int iswap = 0;
      swapallbest2_(m, Vec1<const int>(mark), t, iswap, cav.mesup, cav.nesup, cav.elsup, 1, dopt1, full, ierr);
    } else {
      am_swapgen_(m, insdum, insiopt, insropt, dopt1, t, cav, w.best.get(), ipair, ierr, full, w.cav,
                  w.keeplen ? &w.lengths : nullptr, w.keeplen);
      counters[5] += ipair[1];
    }
    if (full != 0 || (memspace != nullptr && dotass_(memspace) != 0)) ifull = 1;
    if (ifull != 0) {
      if (verbosity >= 3) kprint(" compression swap ", m.nelem, m.melem);
      ifull = 0;
      const int h = nhole;
      // The visited head of the list is not read again: only the tail from t on is renumbered,
      // so that t keeps its position.
      int ntail = nin - j + 1;
      // This goes before cmprestetfast_ because the liveness test reads first vertices, and the
      // compaction leaves negative links in the slots of moved tetrahedra.
      if (nfro != nullptr) compact_front(m, *nfro, lfro, fmark);
      cmprestetfast_(m.mesh, m.ndimn, m.nnode, m.npoin, 0, 0, m.nelem, m.nface, m.coord, m.intmat, m.esuel, m.bface,
                     m.fsufa, m.lfasu, m.imark, m.lelem, m.coltet, base, m.velem, m.vele1, m.helem, ntail,
                     lin + (j - 1), nout, lout, 1, mark, nhole, lhole, memspace);
      nin = j - 1 + ntail;
      // the front entries of moved tetrahedra follow the links left in their former slots
      if (nfro != nullptr)
        for (int i = 0; i < *nfro; ++i) {
          // For example, an entry 950 whose slot now starts with -12 becomes 12; the loop goes on
          // while the slot reached is itself a link.
          int e = lfro[i];
          while (m.intmat[std::size_t(e - 1) * 4] < 0) e = -m.intmat[std::size_t(e - 1) * 4];
          lfro[i] = e;
        }
      // The conditions are tested in order, so retries grows only when the first two are false.
      // With kRetries 2, the third compaction in a row for one tetrahedron gives up; with melem
      // 1000000, so does a mesh that still has 980000 tetrahedra after compaction.
      if (100.0 * double(m.nelem) / double(m.melem) >= 98.0 || h == 0 || ++retries > kRetries) {
        no_space();
        if (m.mesh != nullptr) m.mesh->incomplete = 1;
        return;
      }
      continue;
    }
    retries = 0;
    if (ierr == 0) {
      ++counters[2];
      for (int n = nold + 1; n <= m.nelem; ++n) {
        if (quael[n - 1] > thr) {
          if (nout >= mlist) list_full("NEW ELEMENTS", mlist);
          lout[nout++] = n;
        }
        mark[n - 1] = 0;
        m.lelem[n - 1] = 0;
        // The germ of a vertex may have been one of the deleted tetrahedra. Pointing the vertices
        // of each new tetrahedron at it replaces such germs, and the last one wins when several
        // share a vertex.
        for (int k = 0; k < 4; ++k) base[m.intmat[std::size_t(n - 1) * 4 + std::size_t(k)] - 1] = n;
      }
      for (int i = 0; i < cav.nesup; ++i) {
        if (nhole >= mlist) list_full("HOLES", mlist);
        lhole[nhole++] = cav.elsup[i];
      }
    } else {
      ++counters[0];
    }
    ++j;
  }
}

namespace {

// Appends the tetrahedra of the list that are worse than their member, not yet listed, worse than
// thr and of the same domain; members appended here are not scanned.
void grow(CavMesh& m, double thr, int cap, int& n, int* list) {
  Cols<const int> vs = m.vois();
  Vec1<int> lelem(m.lelem);
  Vec1<const int> coltet(m.coltet);
  Vec1<const double> quael(m.vele1);
  // A fresh stamp on the members keeps a tetrahedron from being listed twice, whether it is a
  // member already or the neighbour of two members.
  const int mk = ++m.imark;
  for (int i = 0; i < n; ++i) lelem[list[i]] = mk;
  const int n0 = n;
  for (int i = 0; i < n0; ++i) {
    const int t = list[i];
    for (int k = 1; k <= 4; ++k) {
      const int nb = vs(k, t);
      if (nb <= 0 || !(quael[nb] > quael[t]) || lelem[nb] == mk || !(quael[nb] > thr) || coltet[nb] != coltet[t])
        continue;
      if (n >= cap) list_full("POOL", cap);
      list[n++] = nb;
      lelem[nb] = mk;
    }
  }
}

// A batch is stored whole or not at all: room is first sought by compacting the front, and if that
// falls short a message is printed and the passes go on without these entries in the front.
void to_front(const CavMesh& m, int ifro, int mfro, int& nfro, int* lfro, int* fmark, int n, const int* list) {
  if (ifro < 1) return;
  if (mfro - nfro < n) compact_front(m, nfro, lfro, fmark);
  if (mfro - nfro < n) {
    kline("  ## not enough space to store front of elements ");
    return;
  }
  for (int i = 0; i < n; ++i) lfro[nfro++] = list[i];
}

}  // namespace

void am_volswapinsopt_(int istra, int insdum, int* insiopt, double* insropt) {
  inssetopt_(insdum, insiopt, insropt);
  // With 1, cavity growth refuses a step across a face between tetrahedra of different coltet, so
  // a swap does not merge domains.
  insseticol_(insdum, insiopt, insropt, 1);
  inssetngwstp_(insdum, insiopt, insropt, 10);
  // With 1, am_swapgen_ drops a candidate whose cavity would lose a vertex (am_vredcavswp_); the 0
  // written below for istra >= 2 skips that test.
  inssetnorempts_(insdum, insiopt, insropt, 1);
  if (istra >= 2) {
    inssetngwstp_(insdum, insiopt, insropt, 30);
    inssetnorempts_(insdum, insiopt, insropt, 0);
  }
  inssetgeoapp_(insdum, insiopt, insropt, -1.0);
  inssetivolonly_(insdum, insiopt, insropt, 1);
}

void am_swapvol_(msh* mesh, int optctx, const int* iopt, const double* dopt, int ndimn, int nnode, int nbcoi,
                 int nbcor, int, int melem, int mface, int, int& npoin, int& nelem, int& nface, int& nbpoi,
                 double* coord, int* intmat, int* esuel, int* bface, int* lfasu, int* fsufa, int* bconi,
                 double* bconr, int* srfflag, int*, int* poiflag, int*, const int* tagvol, int* lpoib, int* base,
                 int*, int* pmark, int* lelem, int* lface, int& imark, double* met, double* velem, double* vele1,
                 double* helem, double* facare, double* facqua, int*, int* coltet, int, int* lhole, int* mark,
                 int* pool1, int* pool2, int ifro, int mfro, int& nfro, int* lfro, int, int* counters, int keeplen, int* fmark) {
  for (int i = 0; i < 6; ++i) counters[i] = 0;
  int volswap = 0;
  am_getvolswap_(optctx, iopt, dopt, volswap);
  if (nelem < 1 || volswap < 1) return;
  int istra = 0, verbosity = 0;
  double qunchk = 0.0;
  am_getvolswapstra_(optctx, iopt, dopt, istra);
  am_getvolswapqunchk_(optctx, iopt, dopt, qunchk);
  am_getverbosity_(optctx, iopt, dopt, verbosity);
  Cols<const int> tm(intmat, nnode);
  if (verbosity >= 10) {
    histelmqua_(nelem, Vec1<const double>(vele1), tm);
    kline("  ");
  }
  const double thr = qunchk / kQualScale;
  const double dopt1 = at(dopt, Dopt::height_target2);

  int insiopt[kInsIoptLen];
  double insropt[kInsRoptLen];
  am_volswapinsopt_(istra, kInsDum, insiopt, insropt);
  int memspace[8];
  inimemspace_(nbpoi, npoin, nelem, nface, memspace);
  int nhole = 0;

  // m shares the caller's arrays but holds copies of the counts. The sweeps change the copies
  // alone, so from here on m.nelem is current and nelem is stale until the write-back at the end.
  CavMesh m;
  m.mesh = mesh;
  m.ndimn = ndimn;
  m.nnode = nnode;
  m.nbcoi = nbcoi;
  m.nbcor = nbcor;
  m.melem = melem;
  m.mface = mface;
  m.npoin = npoin;
  m.nbpoi = nbpoi;
  m.nelem = nelem;
  m.nface = nface;
  m.coord = coord;
  m.intmat = intmat;
  m.esuel = esuel;
  m.bface = bface;
  m.fsufa = fsufa;
  m.lfasu = lfasu;
  m.lpoib = lpoib;
  m.bconi = bconi;
  m.bconr = bconr;
  m.met = met;
  m.velem = velem;
  m.helem = helem;
  m.vele1 = vele1;
  m.facare = facare;
  m.facqua = facqua;
  m.pmark = pmark;
  m.lface = lface;
  m.lelem = lelem;
  m.imark = imark;
  m.srfflag = srfflag;
  m.poiflag = poiflag;
  m.coltet = coltet;

  // The first pool.
  int npool = 0;
  if (ifro < 1) {
    for (int k = 1; k <= nelem; ++k) mark[k - 1] = adapted(tagvol, coltet[k - 1]) ? 0 : -2;
    for (int k = 1; k <= nelem; ++k)
      if (tm(1, k) > 0 && adapted(tagvol, coltet[k - 1]) && vele1[k - 1] > thr) pool1[npool++] = k;
  } else {
    // a tetrahedron listed twice in the front enters the pool once
    const int mk = ++m.imark;
    for (int i = 0; i < nfro; ++i) {
      const int t = lfro[i];
      if (t < 1 || t > nelem) continue;
      if (!adapted(tagvol, coltet[t - 1])) {
        mark[t - 1] = -2;
        continue;
      }
      mark[t - 1] = 0;
      // A front 7, 3, 7 gives the pool 7, 3: the stamp left by the first 7 stops the second.
      if (tm(1, t) > 0 && vele1[t - 1] > thr && lelem[t - 1] != mk) {
        lelem[t - 1] = mk;
        pool1[npool++] = t;
      }
    }
  }

  if (npool > 0) {
    SwapWork w(melem);
    w.keeplen = keeplen != 0;
    int ifull = 0;
    int* front = ifro >= 1 ? &nfro : nullptr;
    int c1[6], c2[6];
    for (int ipass = 1;;) {
      if (verbosity >= 2) kprint(npool, " tets in pool ", " q-unchecked ", thr * kQualScale);
      int n2 = 0;
      am_swaplist_(optctx, iopt, istra, m, kInsDum, insiopt, insropt, base, tagvol, dopt1, thr, mark, npool, pool1,
                   n2, pool2, nhole, lhole, melem, c1, memspace, ifull, w, front, lfro, fmark);
      // A tetrahedron made early in the sweep may have been deleted by a later swap, and grow
      // reads the quality and neighbours of each member, so dead entries go first.
      cmparray_(nnode, m.nelem, n2, intmat, pool2);
      if (verbosity >= 3) kprint(" nesw1 ", n2, nhole);
      grow(m, thr, melem, n2, pool2);
      if (verbosity >= 3) kprint(" nesw1 ", n2, " ifro ", ifro, " nesw1 ", n2);
      to_front(m, ifro, mfro, nfro, lfro, fmark, n2, pool2);

      int n1 = 0;
      am_swaplist_(optctx, iopt, istra, m, kInsDum, insiopt, insropt, base, tagvol, dopt1, thr, mark, n2, pool2, n1,
                   pool1, nhole, lhole, melem, c2, memspace, ifull, w, front, lfro, fmark);
      cmparray_(nnode, m.nelem, n1, intmat, pool1);
      if (verbosity >= 3) kprint(" nesw0 ", n1);
      grow(m, thr, melem, n1, pool1);
      if (verbosity >= 3) kprint(" nesw0 ", n1, " ipass = ", ipass);
      to_front(m, ifro, mfro, nfro, lfro, fmark, n1, pool1);

      int sum[6];
      for (int i = 0; i < 6; ++i) {
        sum[i] = c1[i] + c2[i];
        counters[i] += sum[i];
      }
      if (verbosity >= 3)
        kprintf("%10d tested %10d face-swap %10d edge-swap%10d cavity-swap %10d rejected %10d removed \n", sum[4],
                sum[1], sum[2], sum[3], sum[0], sum[5]);
      ++ipass;
      // ipass is raised before the test, so it reaches 20 after the 19th pass. An empty pool2
      // makes the second sweep return at once with n1 = 0, which ends the loop as well.
      if (ipass >= 20 || n1 == 0) break;
      npool = n1;
    }
  }
  if (verbosity >= 10) {
    histelmqua_(m.nelem, Vec1<const double>(vele1), tm);
    kline("  ");
  }
  npoin = m.npoin;
  nbpoi = m.nbpoi;
  nelem = m.nelem;
  nface = m.nface;
  // Stamps up to this value remain in lelem and the other stamp arrays; a caller continuing from
  // an older value could take them for its own.
  imark = m.imark;
}
