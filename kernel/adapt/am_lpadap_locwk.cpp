// The unit-length step of the local-work adaptation run.
#include <algorithm>
#include <vector>

#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/locate/am_bakitp.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/surface/am_scalesrfmet.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The background volume of the record for the re-interpolation, its stamps on the record's
// background counter.
struct BackSurface {
  msh& r;
  StampCounter counter;
  BakVolume bk;
  explicit BackSurface(msh& rec) : r(rec), counter(rec.bkcount) {
    bk.npoin = r.npobk, bk.nface = r.nfabk, bk.nelem = r.nelbk;
    bk.coobk = Cols<const double>(r.coobk, 3);
    bk.bfabk = Cols<const int>(r.bfabk, 4);
    bk.fsubk = Cols<const int>(r.fsubk, 4);
    bk.lfabk = Vec1<const int>(r.lfabk);
    bk.fmrbk = Cols<const double>(r.rfabk, 3);  // the unit normals of the background triangles
    bk.intbk = Cols<const int>(r.intbk, 4);
    bk.esubk = Cols<const int>(r.esubk, 4);
    bk.rfabk = Vec1<int>(r.fmrbk);  // triangle stamps
    bk.tmrbk = Vec1<int>(r.tmrbk);  // tetrahedron stamps
    if (r.fmrbk) counter.attach(r.fmrbk, &r.nfabk);
    if (r.tmrbk) counter.attach(r.tmrbk, &r.nelbk);
    bk.counter = &counter;
  }
  ~BackSurface() { r.bkcount = counter.value; }
  BackSurface(const BackSurface&) = delete;
  BackSurface& operator=(const BackSurface&) = delete;
};

// The surface metric scaled for the time of the surface phase: the background's unscaled
// logarithms saved, one column per background boundary point. Without a background surface to
// re-interpolate from afterwards nothing is scaled.
struct ScaledSurface {
  msh& r;
  std::vector<double> save;
  bool background;
  explicit ScaledSurface(msh& rec)
      : r(rec), background(rec.metbk && rec.bcibk && rec.bcrbk && rec.nbpbk > 0 && rec.nfabk > 0) {
    if (!background) return;
    save.assign(std::size_t(r.nbpbk) * 6, 0.0);
    am_doscalesrfmetric_(r.nbpoi, Cols<const int>(r.bconi, 6), Cols<const double>(r.bconr, 5),
                         Cols<double>(r.usrmet1, 6), r.nbpbk, Cols<const int>(r.bcibk, 6),
                         Cols<const double>(r.bcrbk, 5), Cols<double>(r.metbk, 6), Cols<double>(save.data(), 6));
  }
  void restore() {
    if (!background) return;
    BackSurface back(r);
    am_unscalesrfmetric_(r.nbpoi, Cols<const double>(r.coord, 3), Cols<const int>(r.bconi, 6),
                         Cols<double>(r.usrmet1, 6), r.nbpbk, Cols<const int>(r.bcibk, 6), Cols<double>(r.metbk, 6),
                         Cols<const double>(save.data(), 6), back.bk);
  }
};

}  // namespace

void am_unitmsh_locwk_(msh& m, int& counter, int mode, int, AdaptRun& run, int& stop) {
  stop = 0;
  counter = 0;
  const Vec1<int> iopt(m.iopt);
  if (mode != 2 && at(iopt, Iopt::surface_adaptation) >= 1) {
    ScaledSurface scaled(m);
    {
      RunTimer timer;
      am_unitmshsrf_locwk_(m, run, stop);
      timer.print("   surface remeshing cpu time ", 30);
    }
    scaled.restore();
    if (stop == 1) return;
  }
  if (mode == 1) return;
  if (at(iopt, Iopt::volume_adaptation) < 1 || m.nelem < 1 || at(iopt, Iopt::optimisation_only) == 1) return;
  am_unitmshvol_(m, run, true);
}
