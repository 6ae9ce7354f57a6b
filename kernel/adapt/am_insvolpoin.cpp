#include "kernel/adapt/am_insvolpoin.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/adapt/am_remvol.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/cavity/zub_hilbert.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

constexpr double kBoundaryGap = 0.7;  // metric distance below which a vertex is not inserted

// Metric distance from p (metric mp) to the closest point of the triangle tri (3 vertices).
double face_distance(const CavMesh& c, const int* tri, const double* p, const double* mp) {
  const Cols<const double> xyz(c.coord, c.ndimn), met(c.met, 6);
  double nor[3], bary[3], x[3], dist = 0.0;
  int ans = 0, icase = 0;
  gnorfa_(c.npoin, xyz, tri, nor);
  isinface2loc_(0, 0, c.coord, tri, nor, p, dist, bary, x, ans, icase);
  double s = bary[0] + bary[1] + bary[2];
  double wgt[3];
  if (s != 0.0 && std::isfinite(s)) {
    for (int i = 0; i < 3; ++i) wgt[i] = bary[i] / s;
  } else {
    wgt[0] = wgt[1] = wgt[2] = 1.0 / 3.0;
  }
  double mx[6];
  interpmet_(3, tri, met, wgt, mx);
  return getlenedg3_(x, mx, p, mp, 1);
}

// The germ of vertex p through its chain of sources; 0 when the chain ends without a live germ.
int find_germ(const VolMesh& m, const int* srcpoi, int p) {
  const Cols<const int> tets(m.cav.intmat, 4);
  int ig = 0, germ = 0;
  findvolgerm_(m.cav.nelem, p, Vec1<const int>(srcpoi), Vec1<const int>(m.base), tets, ig, germ);
  return ig != 0 && germ >= 1 && germ <= m.cav.nelem && tets(1, germ) > 0 ? germ : 0;
}

// Appends t to the list, which must have room ("INCREASE LIST CAPACITY" ends the run otherwise).
void append_tet(TetList& l, int t) {
  if (l.n >= l.cap) {
    kprint("  ## ERROR: INSVOLPOIN0: INCREASE LIST CAPACITY ", l.cap);
    vardoa_internalexit_();
  }
  l.list[l.n++] = t;
}

// The cavity of the new vertex p located in h: the initial cavity, grown by the metric Delaunay
// criterion, then reduced to the tetrahedra the new ball may replace (the first one protected) with
// the insertion's quality bound and height target. The reduction keeps the measures of the new
// tetrahedra it passed in `measures`, and the cavity is handed them for the operator. False when
// nothing is left.
bool select_cavity(VolMesh& m, int* insiopt, double* insropt, int p, int h, double qemax, VolBook& book,
                   CavLists& cav, CavWork& w, int* ipos, ApexMeasures& measures, double& htar2) {
  CavMesh& c = m.cav;
  int ierr = 0;
  cav.nesup = 0;
  cav.nfsup = 0;
  inivolcav_(Cols<const double>(c.coord, c.ndimn), Cols<const int>(c.intmat, 4), Cols<const int>(c.esuel, 4),
             Vec1<int>(c.lelem), c.imark, cav.mesup, cav.nesup, Vec1<int>(cav.elsup), Vec1<int>(ipos), h, p, 0, ierr);
  book.mode = 1;
  delselvoseen_(0, insiopt, insropt, c, p, Vec1<const int>(book.fixpoi), Vec1<const int>(book.work), book.mode, cav,
                w, ierr);
  htar2 = -1.0;
  if (book.htar > 0.0) {
    double hmin = methtar2_(c.met + std::size_t(p - 1) * 6);
    for (int i = 0; i < cav.nesup; ++i) hmin = std::min(hmin, c.helem[cav.elsup[i] - 1]);
    htar2 = std::min(book.htar, hmin);
    inssethtar2_(0, insiopt, insropt, htar2);
  }
  inssetqemax_(0, insiopt, insropt, qemax);
  int ierro = 0;
  am_vredcav_(0, insiopt, insropt, c, Vec1<const int>(m.colpoi), p, htar2, 1, cav.nesup, Vec1<int>(cav.elsup), ierro,
              &measures, &w.tetlogs);
  if (cav.nesup == 0 || ierro != 0) return false;
  // The operator measures its new tetrahedra on the same coordinates and metric.
  cav.measured = &measures;
  return true;
}

// The free slots a batch lets pile up before it compacts: half the slots (at least 4096) while that
// is at most kFreeSlack, then kFreeSlack or a fifth of the slots, whichever is more. A written slot
// stays resident for the rest of the run (64 bytes of the record's per-tetrahedron arrays), and a
// compaction moves one tetrahedron per free slot. Beyond the slack the cavities make their
// tetrahedra in the slots the earlier ones freed before they append any (lent_slots), so that a
// refinement keeps about the slots of the tetrahedra it keeps and seldom compacts. Below it they
// append after the last slot: the numbering, and with it the result, is the one of the half-mesh
// budget the removal passes keep.
constexpr long long kFreeSlack = 32768;  // 2 MiB of tetrahedron slots
long long insertion_free_slot_budget(const CavMesh& c) {
  const long long half = rem_free_slot_budget(c);
  return half <= kFreeSlack ? half : std::max(kFreeSlack, (long long)c.nelem / 5);
}
bool lent_slots(const CavMesh& c) { return rem_free_slot_budget(c) > kFreeSlack; }

// Fills the freed slots with the last tetrahedra; lefro and the free list follow.
void compact_tets(VolMesh& m, VolBook& book) {
  int ndum = 0;
  cmprestetfast_(m.cav, Vec1<int>(m.base), book.lefro.n, Vec1<int>(book.lefro.list), ndum, Vec1<int>(nullptr),
                 book.work != nullptr ? 1 : 0, Vec1<int>(book.work), book.freed.n, Vec1<int>(book.freed.list),
                 book.memspace);
}

}  // namespace

int insvolstride_(int pass) {
  switch (pass) {
    case 1:
      return 37;
    case 2:
      return 13;
    case 3:
      return 7;
    default:
      return 1;
  }
}

void insvolpoin0_(const int* iopt, VolMesh& m, int* insiopt, double* insropt, int np0, int np,
                  const int* srcpoi, VolBook& book, CavWork& w, InsCounts& counts) {
  CavMesh& c = m.cav;
  counts = InsCounts{};
  counts.entered = 1;
  const int n = np - np0;
  kprint(" nfree ", book.freed.n);
  if (at(iopt, Iopt::verbosity) >= 1) kprint(" points to be inserted ", n);
  if (n < 1) return;

  for (int p = np0 + 1; p <= np; ++p) m.base[p - 1] = 0;
  std::unique_ptr<int[]> order(new int[std::size_t(n)]);
  zub_insertorder_(n, np0, c.coord + std::size_t(np0) * 3, order.get());
  const double qemax = insgetqemax_(0, insiopt, insropt);

  std::unique_ptr<int[]> elsup(new int[kInsCavCap]), fasup(new int[kInsCavFaceCap]);
  std::unique_ptr<int[]> ipos(new int[kInsCavCap]), made(new int[kInsCavCap]);
  // The operator lists the tetrahedra it makes, in the slots lent (lent_slots) or appended.
  TetSlots slots;
  slots.made = made.get();
  slots.mmade = kInsCavCap;
  struct Lent {
    CavMesh& c;
    ~Lent() { c.slots = nullptr; }
  } lent{c};
  c.slots = &slots;
  ApexMeasures measures;  // of the reduced cavity's new tetrahedra, for the operator
  CavLists cav;
  cav.mesup = kInsCavCap;
  cav.elsup = elsup.get();
  cav.mfsup = kInsCavFaceCap;
  cav.fasup = fasup.get();

  WalkRandom rng(1);
  StampCounter stamps(c.imark);
  stamps.attach(c.lelem, &c.nelem);
  const Cols<int> tets = c.tets(), vois = c.vois();
  const Cols<const int> tris(c.bface, c.nnode);
  const Cols<double> xyz = c.xyz(), met(c.met, 6);

  // A slot freed and filled again in this call stands in lefro once for each tetrahedron it held:
  // the list keeps each live tetrahedron once, where it was made last, in the order of making.
  bool reused = false;  // a slot lent in this call
  auto settle_lefro = [&]() {
    if (!reused) return;
    TetList& l = book.lefro;
    std::reverse(l.list, l.list + l.n);
    stamps.value = c.imark;
    cmparrayidx_(c.nelem, 0, l.n, Cols<const int>(c.intmat, 4), stamps, Vec1<int>(c.lelem), Vec1<int>(l.list));
    c.imark = stamps.value;
    std::reverse(l.list, l.list + l.n);
  };
  auto compact = [&]() {
    compact_tets(m, book);
    kprintf("       %12d inserted %12d vertices %12d tetrahedra \n", counts.inserted, np0 + counts.inserted,
            c.nelem);
  };

  for (int pass = 1;; ++pass) {
    const int stride = insvolstride_(pass);
    int nins = 0, nfail = 0;
    for (int pos = 1; pos <= n; pos += stride) {
      const int p = order[pos - 1];
      if (m.base[p - 1] != 0) continue;
      // germ and host
      const int k = find_germ(m, srcpoi, p);
      if (k == 0) {
        ++nfail;
        continue;
      }
      WalkMesh wm;
      wm.npoin = c.npoin;
      wm.nface = c.nface;
      wm.nelem = c.nelem;
      wm.coord = Cols<const double>(c.coord, c.ndimn);
      wm.intmat = Cols<const int>(c.intmat, 4);
      wm.esuel = Cols<const int>(c.esuel, 4);
      wm.bface = tris;
      wm.fsufa = Cols<const int>(c.fsufa, 4);
      stamps.value = c.imark;
      int h = 0, iface = 0, ierr = 0;
      double wgt[4];
      am_search2_(1, xyz.col(p), k, wm, Vec1<int>(c.lelem), stamps, rng, h, wgt, iface, ierr);
      c.imark = stamps.value;
      if (ierr != 0) {
        ++nfail;
        if (ierr >= 1 && ierr <= kInsStats) ++book.stats[ierr - 1];
        continue;
      }
      const int dom = c.coltet[h - 1];
      if (m.tagvol[dom - 1] == 0) continue;
      // too close to a boundary or interface face of the host: dropped for good
      bool close = false;
      for (int f = 1; f <= 4 && !close; ++f) {
        const int v = vois(f, h);
        int tri[3];
        if (v <= 0) {
          if (v == 0) continue;
          for (int i = 0; i < 3; ++i) tri[i] = tris(i + 1, -v);
        } else if (c.coltet[v - 1] != dom) {
          for (int i = 0; i < 3; ++i) tri[i] = tets(kLnofa[f - 1][i], h);
        } else {
          continue;
        }
        close = face_distance(c, tri, xyz.col(p), met.col(p)) <= kBoundaryGap;
      }
      if (close) {
        m.base[p - 1] = -1;
        continue;
      }
      // cavity: initial, selected by the metric Delaunay criterion, height target, reduced
      double htar2 = -1.0;
      if (!select_cavity(m, insiopt, insropt, p, h, qemax, book, cav, w, ipos.get(), measures, htar2)) {
        ++nfail;
        continue;
      }
      inssetqemax_(0, insiopt, insropt, -1.0);
      inssethtar2_(0, insiopt, insropt, -1.0);
      int ierro = 0, iinfo[7] = {};
      double rinfo[3] = {};
      book.ifull = 0;
      const bool lend = lent_slots(c);
      slots.free = book.freed.list;
      slots.nfree = lend ? book.freed.n : 0;
      insmetgen_(c, insiopt, insropt, p, 0, nullptr, cav, w, book.ifull, iinfo, rinfo, ierro);
      if (lend) {
        reused = reused || slots.nfree < book.freed.n;
        book.freed.n = slots.nfree;
      }
      if (book.ifull == 1) {
        if (book.freed.n > 0 && book.freed.n >= iinfo[4]) {
          compact();
          pos -= stride;  // the same vertex again
          continue;
        }
        kline("   ");
        kline("  ## ERROR: ADAPVOLGLO: INSVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE ");
        kline("   ");
        counts.nospace = true;
        settle_lefro();
        return;
      }
      if (ierro != 0) {
        ++nfail;
        if (ierro >= 1 && ierro <= kInsStats) ++book.stats[ierro - 1];
      } else {
        ++nins;
        ++counts.inserted;
        m.lpoin[p - 1] = p;
        c.pmark[p - 1] = 0;
        for (int i = 0; i < cav.nesup; ++i) append_tet(book.freed, cav.elsup[i]);
        counts.created += slots.nmade;
        for (int i = 0; i < slots.nmade; ++i) {
          const int t = slots.made[i];
          if (book.work != nullptr) book.work[t - 1] = 0;
          for (int v = 1; v <= 4; ++v) m.base[tets(v, t) - 1] = t;
          if (book.lefro.n >= book.lefro.cap) {
            kline(" compressing lefro ");
            if (reused) {
              settle_lefro();
            } else {
              cmparray_(c.nelem, book.lefro.n, Cols<const int>(c.intmat, 4), Vec1<int>(book.lefro.list));
            }
          }
          append_tet(book.lefro, t);
        }
      }
      // Compacted by the budget above (a departure from the fixed budget of max(6,000,000, 4n) freed
      // slots, which let a refinement touch four times the memory of its result).
      if (book.freed.n > insertion_free_slot_budget(c)) {
        compact();
        if (p > c.npoin) {
          counts.failures = nfail;
          settle_lefro();
          return;
        }
        pos -= stride;
      }
    }
    if (stride != 1 || (nfail > 0 && nins > 0)) {
      counts.failures = nfail;
      continue;
    }
    counts.failures = nfail;
    break;
  }
  settle_lefro();
}
