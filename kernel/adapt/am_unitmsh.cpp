#include "kernel/adapt/am_unitmsh.hpp"

#include <cstdint>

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

// The volume remeshing loop on the mesh record, with its two quality variables.
void volume_loop(msh&, AdaptRun&, double&, double&) {
  kprint("  ## ERROR: VARDO.A: THE VOLUME REMESHING LOOP IS NOT AVAILABLE IN THIS BUILD ");
  vardoa_internalexit_();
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
  int64_t timer = 0;
  for (int code : {-2, 0, 1}) fchrono2_(&code, &timer);
  volume_loop(m, run, q1, q3);
  const int stop = 2, release = -1;
  fchrono2_(&stop, &timer);
  fprinttime2_("   volume remeshing cpu time ", &timer, 29);
  fchrono2_(&release, &timer);
}
