#include "kernel/adapt/am_unitmsh.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel/adapt/am_adapvolglo.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

void banner(const char* middle) {
  kline(" --------------------------------------- ");
  kline("|                                       |");
  kline(middle);
  kline("|                                       |");
  kline(" --------------------------------------- ");
}

// The volume remeshing loop on the mesh record: the loop's records are views of the record's
// arrays (its work lists hold the loop's edge store, lists and per-vertex work), the background
// the copy of the mesh made at the start of the run.
void volume_loop(msh& r, AdaptRun& run, double&, double&) {
  std::vector<int> srfflag(std::size_t(std::max(r.nsurf, 1)), 1);
  VolMesh vm;
  CavMesh& c = vm.cav;
  c.mesh = &r;
  c.melem = r.nemax, c.mface = r.nfamax;
  c.npoin = r.npoin, c.nbpoi = r.nbpoi, c.nelem = r.nelem, c.nface = r.nface;
  c.coord = r.coord, c.intmat = r.intmat, c.esuel = r.esuel, c.bface = r.bface, c.fsufa = r.fsufa;
  c.lfasu = r.lfasu, c.lpoib = r.lpoib, c.bconi = r.bconi, c.bconr = r.bconr, c.met = r.usrmet1;
  c.velem = r.velem, c.helem = r.helem, c.vele1 = r.vele1, c.facare = r.hface1, c.facqua = r.hface2;
  c.pmark = r.pmark, c.lface = r.lface, c.lelem = r.lelem, c.imark = r.stamp;
  c.srfflag = srfflag.data();
  c.coltet = r.coltet;
  vm.mpoin = r.npmax;
  vm.base = r.base, vm.colpoi = r.colpoi, vm.lpoin = r.lpoin, vm.gerbk = r.gerbk;
  vm.tagvol = run.tagvol.data();
  vm.nsurf = r.nsurf;

  StampCounter counter(r.bkcount);
  WalkRandom rng(1);
  VolBack bk;
  bk.walk.npoin = r.npobk, bk.walk.nface = r.nfabk, bk.walk.nelem = r.nelbk;
  bk.walk.coord = Cols<const double>(r.coobk, 3);
  bk.walk.intmat = Cols<const int>(r.intbk, 4);
  bk.walk.esuel = Cols<const int>(r.esubk, 4);
  bk.walk.bface = Cols<const int>(r.bfabk, 4);
  bk.walk.fsufa = Cols<const int>(r.fsubk, 4);
  bk.logmet = Cols<const double>(r.metbk, 6);
  bk.tstamp = Vec1<int>(r.tmrbk);
  bk.fstamp = Vec1<int>(r.fmrbk);
  if (r.tmrbk) counter.attach(r.tmrbk, &r.nelbk);
  if (r.fmrbk) counter.attach(r.fmrbk, &r.nfabk);
  bk.counter = &counter;
  bk.rng = &rng;

  // The free-slot list: one entry per tetrahedron of the capacity, mapped lazily.
  std::unique_ptr<int, void (*)(void*)> freed(static_cast<int*>(std::calloc(std::size_t(std::max(r.nemax, 1)), sizeof(int))),
                                              std::free);
  if (!freed) vardoa_memoryexit_();
  VolLoopWork wk;
  wk.medge2 = r.nwmax / 2;
  wk.edges = r.ledge;
  wk.elen = r.vedge;
  wk.vwork = r.ledg2;
  wk.srcpoi = r.ledg3;
  wk.lefro = TetList{0, r.nemax, r.ledg1};
  wk.freed = TetList{0, r.nemax, freed.get()};
  VolLoopResult res;
  am_adapvolglo_(&r, 0, r.iopt, r.dopt, vm, bk, wk, res);
  r.npoin = c.npoin, r.nbpoi = c.nbpoi, r.nelem = c.nelem, r.nface = c.nface;
  r.stamp = c.imark;
  r.bkcount = counter.value;
}

}  // namespace

void am_unitmsh_(msh& m, int mode, int, AdaptRun& run, int& status) {
  status = 0;
  double q1 = 1e6, q2 = 1e6, q3 = 20784609.690826528;
  (void)q2;
  const Vec1<int> iopt(m.iopt);
  const int vol = iopt[90], cur = iopt[95];
  const int v = iopt[71];
  if (mode != 2 && iopt[80] >= 1) {
    kprint("  ## ERROR: VARDO.A: THE SURFACE REMESHING IS NOT AVAILABLE IN THIS BUILD ");
    kprint("  pass -nosurf");
    vardoa_internalexit_();
  }
  if (mode == 1) return;
  if (vol <= 0 || m.nelem <= 0 || iopt[84] == 1) return;
  if (v > 0) banner("|         VOLUME MESH ADAPTATION        |");
  if (cur != 1) {
    kprint("  ## INFO: OLD VOLUME ADAPTATION ");
    kprint("  NO MORE MAINTAINED ");
    vardoa_invalidusage_();
  }
  if (int64_t(m.npmax) + int64_t(m.nemax) > int64_t(m.nwmax)) {
    kprint("  ## FATAL ERROR: WRONG ALLOCATION => REALLOCATE MEDGE ");
    kprint("  RE-COMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  // the timer is released on every way out, a fatal end of the loop included
  struct Timer {
    int64_t h = 0;
    Timer() {
      for (int code : {-2, 0, 1}) fchrono2_(&code, &h);
    }
    ~Timer() {
      const int code = -1;
      fchrono2_(&code, &h);
    }
  } timer;
  volume_loop(m, run, q1, q3);
  const int stop = 2;
  fchrono2_(&stop, &timer.h);
  fprinttime2_("   volume remeshing cpu time ", &timer.h, 29);
}
