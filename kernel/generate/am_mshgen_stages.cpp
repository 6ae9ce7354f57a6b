/*
 * Continues the generation on the state left by am_mshgen_. The first stage retries listed points
 * that are still outside the mesh, the second re-inserts points already in it when their Delaunay
 * cavity differs in size from their ball, and the third counts slivers and reports quality. The
 * first two share one path: a starting cavity, growth by delselvo_, reduction by am_vredcav_,
 * re-meshing by insmetgen_, then StageWork::inserted to repair the germs. Germs in m.base and
 * stamps in c.imark carry over from one insertion to the next, so both must be kept up to date
 * after each step.
 */
#include "kernel/generate/am_mshgen_stages.hpp"

#include <algorithm>
#include <array>

#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/generate/am_gentessel.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mshgen.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kStageFsup = 5096;  // boundary faces of one cavity

// The cavity list, the created and freed tetrahedra and the compaction of one stage.
struct StageWork {
  // One instance serves one stage and works directly on the state's view and on the record's
  // germs. The lists have one extra entry in front, so that el()[1] is the first tetrahedron of
  // the cavity.
  GenState& st;
  CavMesh& c;
  Vec1<int> base;
  int mesul;
  LazyArray<int> elsup, ipos;
  std::vector<int> fasup = std::vector<int>(kStageFsup + 1);
  // Holds raw pointers into elsup and fasup, so it has to be declared after them: members are
  // initialised in declaration order. A copied StageWork would still point into the lists of the
  // first one.
  CavLists cav;
  std::vector<int> created, freed;
  // Compaction threshold on the number of created tetrahedra: one million points give 6000000, two
  // million give 8000000.
  int nmax;
  StageWork(msh& m, GenState& s)
      : st(s), c(s.g->cav), base(m.base), mesul(std::max(c.melem, 1)), elsup(std::size_t(mesul) + 1),
        ipos(std::size_t(mesul) + 1), cav{mesul, 0, elsup.data() + 1, kStageFsup, 0, fasup.data() + 1},
        nmax(std::max(4 * c.npoin, 6000000)) {}
  Vec1<int> el() { return Vec1<int>(elsup.data() + 1); }
  Cols<const int> tets() const { return {c.intmat, 4}; }
  // The ball of ip from its germ in elsup(1..n); false when the germ fails.
  bool ball(int ip, int& n) {
    // A germ can be 0 for a point outside the mesh, or name a deleted tetrahedron, whose first
    // vertex is not positive. Both are turned down here, with n left at 0, before the ball is
    // walked.
    const int germ = base[ip];
    n = 0;
    if (germ < 1 || germ > c.nelem || tets()(1, germ) <= 0) return false;
    // ball3_ marks c.lelem with a counter started from c.imark; writing the larger value back
    // keeps the next user of that array from reusing these stamps.
    StampCounter sc(c.imark);
    int ierr = 0;
    ball3_(tets(), Cols<const int>(c.esuel, 4), Vec1<int>(c.lelem), sc, ip, germ, mesul, n, el(),
           Vec1<int>(ipos.data() + 1), ierr);
    c.imark = std::max(c.imark, sc.value);
    return ierr == 0 && n >= 1;
  }
  // After a successful insertion: the germs, the created and freed lists, the compaction beyond nmax.
  void inserted(int nelem0, int nold) {
    // Relies on el() still holding the cavity given to the operator: its first nold entries that
    // are now deleted are the freed tetrahedra.
    for (int i = 1; i <= nold; ++i) {
      const int e = el()[i];
      if (e >= 1 && tets()(1, e) <= 0) freed.push_back(e);
    }
    // New tetrahedra are those numbered above nelem0: 50 before and 62 after means 51..62.
    // Pointing the germ of each of their vertices at them replaces germs that may have been
    // deleted with the cavity.
    for (int t = nelem0 + 1; t <= c.nelem; ++t) {
      for (int i = 1; i <= 4; ++i) base[tets()(i, t)] = t;
      created.push_back(t);
    }
    if (int(created.size()) > nmax) {
      kline(" compression ");
      int ncreated = int(created.size()), nfree = int(freed.size()), ndum = 0;
      // Compaction moves tetrahedra, so the germs, the sliver flags and both lists are passed
      // along. A tetrahedron number held by a caller may be out of date afterwards.
      cmprestetfast_(c, base, ncreated, Vec1<int>(created.data()), ndum, Vec1<int>(nullptr), 1,
                     Vec1<int>(st.sliver.data()), nfree, Vec1<int>(freed.data()), nullptr);
      created.clear();  // only its length matters here: kept, it would compact after every insertion
      freed.clear();
      kprint(c.npoin, " vertices ", c.nelem, " tetrahedra ");
    }
  }
};

void print_failures(const std::vector<int>& bycode) {
  for (int code = 1; code <= int(bycode.size()); ++code)
    if (bycode[std::size_t(code - 1)] > 0) kprint("    error ", code, ": ", bycode[std::size_t(code - 1)]);
}

// The metric and the mesh of c with its live tetrahedra only (a deleted one would name vertex 0).
void write_live(msh* mesh, const CavMesh& c, const char* meshname, const char* solname) {
  // A null mesh means no output at all, which lets the last stage run on a cavity view alone.
  if (mesh == nullptr || !stage_dumps(mesh->iopt)) return;
  if (!gmfwrtmet_(solname, 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten(solname);
  std::vector<int> live;
  live.reserve(4 * std::size_t(std::max(c.nelem, 0)));
  for (int e = 1; e <= c.nelem; ++e)
    if (c.intmat[4 * std::size_t(e - 1)] > 0) live.insert(live.end(), c.intmat + 4 * std::size_t(e - 1), c.intmat + 4 * std::size_t(e));
  if (!gmfwrtmshgeo_(mesh, meshname, 3, c.npoin, int(live.size() / 4), c.nface, Cols<const double>(c.coord, 3),
                     Cols<const int>(live.data(), 4), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi,
                     Cols<const int>(c.bconi, 6)))
    gmf_debug_unwritten(meshname);
}

// Without a box box_first is 0 and the answer is false for each point.
bool box_point(const GenState& st, int p) { return st.box_first > 0 && p >= st.box_first && p <= st.box_last; }

}  // namespace

// Inserts the listed points that have no germ, pass after pass. Each failure leaves the point for
// the next pass, and the code filed tells the step: 75 for the starting cavity, 76 for its growth,
// 79 for its reduction, otherwise the operator's own code, or 1 when it was only full.
void am_genstage1_(msh& m, GenState& st, GenStageCounts& out) {
  GenMesh& g = *st.g;
  CavMesh& c = g.cav;
  StageWork w(m, st);
  // Germs are reset and rebuilt from the live mesh, so that afterwards 0 reliably means that the
  // point still has to be inserted.
  ifilvc_(c.npoin, m.base, 0);
  setbase_(c.npoin, c.nelem, w.tets(), w.base);
  const Cols<const int> vois(c.esuel, 4);
  am_delchk_(c.nelem, Cols<const double>(c.coord, 3), w.tets(), vois);
  std::fill(out.bycode.begin(), out.bycode.end(), 0);
  out.inserted = out.rejected = out.passes = 0;
  c.poiflag = st.mark.data();  // no listed or boundary point is taken out
  WalkRandom rng;
  int start = 1;
  // Counts attempts, not points: one point refused in three passes adds 3 to out.rejected. A code
  // outside 1..1024 is counted but not filed.
  auto fail = [&](int code, int& nrej) {
    ++nrej, ++out.rejected;
    if (code >= 1 && code <= 1024) ++out.bycode[std::size_t(code - 1)];
  };
  for (;;) {
    ++out.passes;
    int nins = 0, nrej = 0;
    for (int k = 1; k <= st.nlist; ++k) {
      const int ip = st.list[std::size_t(k)];
      if (ip < 1 || ip > c.npoin) continue;
      if (w.base[ip] != 0) {
        int n = 0;
        w.ball(ip, n);
        continue;
      }
      // The start can be out of date, because the compaction in inserted() renumbers tetrahedra,
      // so its range and liveness are tested before each walk. A stale number that still names a
      // live tetrahedron is good enough to start from.
      if (start < 1 || start > c.nelem || w.tets()(1, start) <= 0) {
        // the walk starts at the germ of a box point, else at the first live tetrahedron
        start = st.box_first > 0 ? w.base[st.box_first] : 0;
        for (int e = 1; e <= c.nelem && (start < 1 || w.tets()(1, start) <= 0); ++e) start = e;
      }
      WalkMesh wm;
      wm.npoin = c.npoin, wm.nface = c.nface, wm.nelem = c.nelem;
      wm.coord = Cols<const double>(c.coord, 3), wm.intmat = w.tets(), wm.esuel = vois;
      wm.bface = Cols<const int>(c.bface, 4), wm.fsufa = Cols<const int>(c.fsufa, 4);
      const double* x = c.coord + std::size_t(ip - 1) * 3;
      int host = 0, iface = 0, ierr = 0;
      double bary[4] = {0, 0, 0, 0};
      // The search draws stamps from g.counter while the operator uses c.imark on the same array;
      // each is raised to the other so that neither repeats a used stamp.
      g.counter.value = std::max(g.counter.value, c.imark);
      am_search2_(1, x, start, wm, Vec1<int>(c.lelem), g.counter, rng, host, bary, iface, ierr);
      c.imark = std::max(c.imark, g.counter.value);
      if (ierr != 0 || host <= 0) {
        kprint(" ## localization failed ", ip, "inear ", 0, "bary ", bary[0], bary[1], bary[2], bary[3]);
        ++nrej, ++out.rejected;
        continue;
      }
      // cavbase_ expects the host already in first place and appends to it. A point inside keeps
      // one tetrahedron, one on a face adds the neighbour, one on an edge adds the shell.
      w.cav.nesup = 1, w.cav.nfsup = 0;
      w.el()[1] = host;
      cavbase_(w.tets(), vois, host, bary, g.counter, Vec1<int>(c.lelem), w.mesul, w.cav.nesup, w.el(), ierr);
      c.imark = std::max(c.imark, g.counter.value);
      if (ierr != 0) {
        fail(75, nrej);
        continue;
      }
      delselvo_(0, g.io, g.ro, c, ip, Vec1<const int>(nullptr), Vec1<const int>(st.sliver.data()), 0, w.cav, g.work,
                ierr);
      if (ierr != 0) {
        fail(76, nrej);
        continue;
      }
      int ierro = 0;
      am_vredcav_(0, g.io, g.ro, c, Vec1<const int>(nullptr), ip, -1.0, 1,
                  w.cav.nesup, w.el(), ierro);
      if (ierro != 0 || w.cav.nesup < 1) {
        fail(79, nrej);
        continue;
      }
      // Taken before the operator runs, since the new tetrahedra are recognised by numbers above
      // it.
      const int nelem0 = c.nelem;
      int ifull = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, g.io, g.ro, ip, 0, nullptr, w.cav, g.work, ifull, iinfo, rinfo, ierro);
      g.counter.value = std::max(g.counter.value, c.imark);
      if (ierro != 0 || ifull != 0) {
        fail(ierro != 0 ? ierro : 1, nrej);
        continue;
      }
      ++nins, ++out.inserted;
      // The next walk starts from a tetrahedron just created around this point, which is short
      // when the next listed point lies near.
      start = nelem0 + 1;
      w.inserted(nelem0, w.cav.nesup);
      if (out.inserted % 100000 == 0) {
        kprint(out.inserted, " inserted  ", out.rejected, " rejected ", nrej, out.passes);
        print_failures(out.bycode);
      }
    }
    kprint(out.inserted, " inserted  ", out.rejected, " rejected ", nrej, out.passes);
    print_failures(out.bycode);
    // Another pass is worthwhile only if the mesh changed and something is left: 90 inserted and
    // 10 rejected leads to a new pass, 0 inserted and 10 rejected ends the loop, as does a pass
    // without rejections.
    if (!(nrej > 0 && nins > 0)) break;
  }
  c.poiflag = nullptr;
  histelmqua_(c.nelem, Vec1<const double>(c.vele1), w.tets());
  am_delchk_(c.nelem, Cols<const double>(c.coord, 3), w.tets(), vois);
  kprint(" nelem ", c.nelem);
  write_live(&m, c, "box-std.meshb", "box-std.solb");
}

void am_genstage2_(msh& m, GenState& st, GenStageCounts& out) {
  GenMesh& g = *st.g;
  CavMesh& c = g.cav;
  StageWork w(m, st);
  kline(" ------------------------------------------ ");
  kline("           Anisotropic insertion            ");
  kline(" ------------------------------------------ ");
  std::fill(out.bycode.begin(), out.bycode.end(), 0);
  out.reconnected = out.sweeps = out.unchanged = 0;
  c.poiflag = st.mark.data();
  for (int sweep = 1; sweep <= 20; ++sweep) {
    int nrec = 0, nsame = 0;
    for (int ip = 1; ip <= c.npoin; ++ip) {
      if (box_point(st, ip) || w.base[ip] == 0) continue;
      int nball = 0;
      if (!w.ball(ip, nball)) continue;
      int ierr = 0;
      // The ball itself is the starting cavity, so no search is needed, and its size is passed to
      // am_vredcav_ where the first stage passes 1.
      w.cav.nesup = nball, w.cav.nfsup = 0;
      delselvo_(0, g.io, g.ro, c, ip, Vec1<const int>(nullptr), Vec1<const int>(st.sliver.data()), 0, w.cav, g.work,
                ierr);
      if (ierr != 0) {  // no Delaunay cavity (a full list, a ball over two domains): the ball stays
        ++out.bycode[76 - 1];
        continue;
      }
      int ierro = 0;
      am_vredcav_(0, g.io, g.ro, c, Vec1<const int>(nullptr), ip, -1.0, nball, w.cav.nesup, w.el(), ierro);
      if (ierro != 0) {
        ++out.bycode[79 - 1];
        continue;
      }
      // Equal size is taken to mean that the cavity is still the ball, so re-meshing would change
      // nothing: a ball of 24 that stays at 24 is counted as unchanged, one that grows to 27 is
      // re-meshed.
      if (w.cav.nesup == nball) {
        ++nsame;
        continue;
      }
      const int nelem0 = c.nelem;
      int ifull = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, g.io, g.ro, ip, 0, nullptr, w.cav, g.work, ifull, iinfo, rinfo, ierro);
      g.counter.value = std::max(g.counter.value, c.imark);
      if (ierro != 0 || ifull != 0) {
        const int code = ierro != 0 ? ierro : 1;
        if (code >= 1 && code <= 1024) ++out.bycode[std::size_t(code - 1)];
        continue;
      }
      ++nrec, ++out.reconnected;
      w.inserted(nelem0, w.cav.nesup);
      if (out.reconnected % 100000 == 0) kprint(out.reconnected, " reinserted ");
    }
    // Overwritten in each sweep, so unchanged describes the last sweep, whereas reconnected adds
    // up over all of them. A sweep without a reconnection ends the stage before the limit of 20.
    out.sweeps = sweep, out.unchanged = nsame;
    kprint(" ite ", sweep, nrec, " reinserted ", nsame);
    if (nrec == 0) break;
  }
  c.poiflag = nullptr;
}

// Changes no connectivity. The options are copied because the census needs its own sliver
// threshold of 0.98, which must not reach the caller's settings; the histogram uses the vele1
// values as the earlier insertions left them.
void am_genstage3_(msh* mesh, CavMesh& c, const int* insiopt, const double* insropt, GenStageCounts& out) {
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  std::copy(insiopt, insiopt + kInsIoptLen, io);
  std::copy(insropt, insropt + kInsRoptLen, ro);
  inssetangsliver_(0, io, ro, 0.98);
  LazyArray<int> flags(std::size_t(std::max(c.nelem, 1)));  // a scratch: the census keeps no flag
  am_flagsliver_(0, io, ro, 3, 4, c.npoin, c.nelem, c.coord, c.intmat, flags.data(), out.n33, out.n42, 1, c.nelem);
  const Cols<const int> tets(c.intmat, 4);
  histelmqua_(c.nelem, Vec1<const double>(c.vele1), tets);
  kprint(out.n33, "  3-3 sliver ");
  kprint(out.n42, "  4-2 sliver  ");
  kprint(" nelem ", c.nelem);
  write_live(mesh, c, "box.meshb", "box.solb");
}

// Needs the state of a successful am_mshgen_, with its list, marks and filled view. The order
// matters, as the second stage reconnects points that the first has brought in. Failures show up
// in out rather than in the result, which is 0 in each case, and am_mshgen_finish_ is left to the
// caller.
int am_mshgen_stages_(msh& m, GenState& st, GenStageCounts& out) {
  am_genstage1_(m, st, out);
  am_genstage2_(m, st, out);
  am_genstage3_(&m, st.g->cav, st.g->io, st.g->ro, out);
  return 0;
}
