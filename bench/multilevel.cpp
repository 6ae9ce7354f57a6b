// The levels of the multilevel generator on a coarse cube: about N candidates (first argument,
// default 100000) on a jittered grid of [0,2]^3 with an isotropic metric of their spacing are
// selected level by level (the generator's settings: istrad 5, fac from -1, target density 1, step
// 2) and inserted. Prints one line per level: its factor, the candidates tested, kept, keep tests
// per second (selection time over the candidates tested, with the filter insertions), points
// inserted and insertions per second. Run: build/bench/bench_multilevel 100000
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/uti_liblapack.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

// Kernel lines go to /dev/null while a stage runs; the table goes to the terminal.
class Quiet {
 public:
  Quiet() {
    // Empties the buffer while descriptor 1 is still the terminal, so that table rows already
    // printed are not lost.
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    // Whatever the kernel left in the buffer must go to /dev/null before the terminal comes back.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

int main(int argc, char** argv) {
  const int want = argc > 1 ? bench::int_arg(argv[1], "candidates") : 100000;
  // The count is rounded to a full cube: 100000 gives per = 46 and 97336 candidates.
  const int per = std::max(2, int(std::lround(std::cbrt(double(want)))));
  const int ncand = per * per * per, n = 2;
  // The grid keeps a margin of 0.02 from each side of the cube. Jitter is at most 0.2 step about a
  // cell centre, so a candidate stays at least 0.3 step inside its own cell and cannot meet
  // another one.
  const double step = (n - 0.04) / per, h = step;
  auto c = cavfix::make_cube(n, ncand + 16, 8 * ncand + 10000, 64);
  // Vertices 1 to np0 belong to the cube; those added next, np0 + 1 to np, are candidates that no
  // tetrahedron uses yet.
  const int np0 = c->np;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jit(-0.2 * step, 0.2 * step);
  for (int a = 0; a < per; ++a)
    for (int b = 0; b < per; ++b)
      for (int d = 0; d < per; ++d)
        c->add_point(0.02 + (a + 0.5) * step + jit(rng), 0.02 + (b + 0.5) * step + jit(rng),
                     0.02 + (d + 0.5) * step + jit(rng));
  const int np = c->np;
  // Germ links as a generator keeps them: each candidate to one of a coarser lattice (its lowest
  // common bit cleared), the first candidate to vertex 1.
  std::vector<int> link(std::size_t(c->mpoin), 1);
  for (int a = 0; a < per; ++a)
    for (int b = 0; b < per; ++b)
      for (int d = 0; d < per; ++d) {
        const unsigned any = unsigned(a | b | d);
        if (any == 0) continue;
        // Keeps the lowest set bit of the three indices together: for (2, 3, 0), any is 3 and bit
        // is 1, which leads to (2, 2, 0); from there bit is 2 and leads to (0, 0, 0).
        const unsigned bit = any & (~any + 1u);
        const int pa = a & ~int(bit), pb = b & ~int(bit), pd = d & ~int(bit);
        link[std::size_t(np0 + (a * per + b) * per + d - 1)] = np0 + (pa * per + pb) * per + pd;
      }
  for (int v = 1; v <= np; ++v) {
    double* m = &c->met[6 * std::size_t(v - 1)];
    // An edge of one grid spacing gets metric length 1. Candidates need their metric as well, so
    // the loop runs to np.
    m[0] = m[3] = m[5] = 1.0 / (h * h);
    m[1] = m[2] = m[4] = 0.0;
  }
  int iflag = 0;
  // Volumes and qualities of the starting tetrahedra are measured in the metric, so it has to be
  // set first.
  qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
           Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
           Vec1<double>(c->helem.data()), iflag, 1, -1.0);
  // Arrays take the mesh's capacity, not its present size, because the insertion adds tetrahedra
  // while raw pointers to them are held.
  const std::size_t mp = std::size_t(c->mpoin), me = std::size_t(c->melem);
  std::vector<int> base(mp, 0), vmark(mp, 0), own(mp, 0), lefro(me), lfree(me), failtab(kFailTab, 0),
      tmark(me, 0);
  // Only cube vertices get a base. Candidates keep 0, and the level loop relies on that to tell
  // who is still outside the mesh.
  setbase_(np0, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data()));
  const int mesup = 4000;
  std::vector<int> elsup(mesup), fasup(2000), ipos(mesup), work(16 + 2 * mesup);
  auto loc = std::make_unique<LocWork>();
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  cavfix::volume_insertion_options(io, ro);
  // Works on the options filled in just above, so the order of the two calls matters.
  inssetnorempts_(0, io, ro, 1);
  // l and w hold pointers into the vectors above, which must not be resized or destroyed while the
  // levels run.
  LevelLists l;
  l.base = Vec1<int>(base.data()), l.vmark = Vec1<int>(vmark.data()), l.own = Vec1<int>(own.data());
  l.link = Vec1<const int>(link.data()), l.tmark = Vec1<int>(tmark.data());
  l.mfront = int(me), l.lefro = Vec1<int>(lefro.data()), l.mfree = int(me), l.lfree = Vec1<int>(lfree.data());
  l.failtab = Vec1<int>(failtab.data());
  LevelWork w;
  w.cav = CavLists{mesup, 0, elsup.data(), 2000, 0, fasup.data()};
  w.ipos = Vec1<int>(ipos.data()), w.lwork = int(work.size()), w.work = Vec1<int>(work.data()), w.loc = loc.get();

  // the selection's arrays and the filter holding the mesh vertices
  std::vector<double> val(3 * std::size_t(np)), vec(9 * std::size_t(np)), refmet(6 * std::size_t(np)),
      refval(3 * std::size_t(np));
  // All zero, as the metric is isotropic everywhere.
  std::vector<int> aniso(std::size_t(np), 0), state(std::size_t(np), 0), sel(std::size_t(ncand), 0);
  for (int v = 0; v < np; ++v) {
    eigen3_(&c->met[6 * std::size_t(v)], &val[3 * std::size_t(v)], &vec[9 * std::size_t(v)]);
    // The reference sizes start equal to each vertex's own; they are a separate array because the
    // selection receives both.
    std::copy(&val[3 * std::size_t(v)], &val[3 * std::size_t(v)] + 3, &refval[3 * std::size_t(v)]);
  }
  const int mocta = np + 64;
  // The row lengths 11 and 9 go together (9 = 11 - 2) and have to match the 11 passed to the
  // filter calls.
  std::vector<int> locta(11 * std::size_t(mocta)), anisoct(9 * std::size_t(mocta)), fwork(2 * std::size_t(mocta));
  std::vector<double> octbox(6 * std::size_t(mocta)), eqmet(kLdEqMet * std::size_t(mocta));
  LevelFilter f;
  f.mocta = mocta, f.locta = locta.data(), f.octbox = octbox.data(), f.eqmet = eqmet.data();
  f.anisoct = anisoct.data(), f.lwork = int(fwork.size()), f.work = fwork.data();
  // The box reaches 0.01 beyond the cube, so vertices on its surface lie strictly inside the root
  // octant.
  const double box[6] = {-0.01, n + 0.01, -0.01, n + 0.01, -0.01, n + 0.01};
  int ierr = 0;
  emptypoifilter_(3, 11, 6, mocta, f.nocta, f.locta, f.octbox, box, ierr);
  // The filter starts with the cube's vertices alone, so the first level is already kept clear of
  // them; candidates are left to the selection.
  for (int v = 1; v <= np0 && ierr == 0; ++v) {
    int irebuild = 0;
    inspoifileqmet_(3, 11, 6, mocta, f.nocta, 0, v, c->coord.data(), refval.data(), vec.data(), f.locta, f.octbox,
                    f.eqmet, aniso.data(), f.anisoct, 1, 1, 1, ierr, irebuild);
  }
  std::printf("multilevel: %d candidates (%d^3, spacing %.4f) into a cube of %d tetrahedra\n", ncand, per, step,
              c->ne);
  std::printf("%5s %10s %10s %10s %14s %10s %14s %11s\n", "level", "fac", "tested", "kept", "keep tests/s",
              "inserted", "insertions/s", "tetrahedra");
  // These values and the counters below live outside the loop because each level continues from
  // where the previous one stopped.
  double fac = -1.0, dens = 0.0;
  int istamp = 0, ninserted = 0, done = 0;
  const auto t_all = std::chrono::steady_clock::now();
  // The selection ends the loop through done; 40 levels is the upper limit. The level that sets
  // done still runs through the insertion and prints a last row, with 0 tested and a dash for the
  // rate.
  for (int level = 1; done == 0 && level <= 40; ++level) {
    int tested = 0;
    for (int v = 0; v < np; ++v) {
      // Rebuilt at every level, since an insertion gives a candidate its base. Candidates selected
      // earlier but not inserted are back at 0 and are counted as tested again.
      state[std::size_t(v)] = base[std::size_t(v)] > 0 ? 1 : 0;
      if (v >= np0 && state[std::size_t(v)] <= 0) ++tested;
    }
    // Made anew for each level because the number of tetrahedra has changed since the last one.
    LevelDensityMesh d{np, c->ne, 0, c->coord.data(), c->intmat.data(), c->bface.data()};
    int nsel = 0;
    auto t0 = std::chrono::steady_clock::now();
    {
      Quiet q;
      enmetfil_(d, istamp, state.data(), vec.data(), val.data(), 100000.0, 2.0, dens, 1.0, fac, refmet.data(),
                refval.data(), np0, ninserted, ncand, nsel, sel.data(), f, aniso.data(), 0, done, 1, 5, ierr);
    }
    const double tsel = bench::seconds_since(t0);
    if (ierr != 0) {
      std::printf("selection stopped with code %d\n", ierr);
      return 1;
    }
    LevelCounts out;
    int status = 0;
    t0 = std::chrono::steady_clock::now();
    {
      Quiet q;
      CavMesh m = c->view();
      insvolpoin1_(m, io, ro, l, w, np0, -1.0, nsel, Vec1<const int>(sel.data()), 0, 0, out, status);
      // Brings the counts changed in the view back to c; the next level's density mesh and the row
      // printed below read c->ne.
      c->sync(m);
    }
    const double tins = bench::seconds_since(t0);
    // The running total is also an input to the next selection.
    ninserted += out.inserted;
    char rate[32];
    if (done == 0)
      std::snprintf(rate, sizeof rate, "%.0f", tested / std::max(tsel, 1e-9));
    else
      std::snprintf(rate, sizeof rate, "-");
    std::printf("%5d %10.1f %10d %10d %14s %10d %14.0f %11d\n", level, fac, done == 0 ? tested : 0, nsel, rate,
                out.inserted, out.inserted / std::max(tins, 1e-9), c->ne);
    // Tested after the row is printed, so the figures of a level that stopped are still shown.
    if (status != kInsOk) {
      std::printf("insertion stopped with status %d\n", status);
      return 1;
    }
  }
  // The time covers all levels with their printing, but not the setup. Memory is the peak of the
  // whole process over the final mesh: 102400 KiB and 600000 tetrahedra give 174.8 bytes.
  std::printf("total: %d of %d inserted in %.3f s, peak %.1f bytes per tetrahedron\n", ninserted, ncand,
              bench::seconds_since(t_all), 1024.0 * double(bench::peak_kib()) / std::max(c->ne, 1));
  return 0;
}
