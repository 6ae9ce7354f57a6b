// Curved triangles per second of the curved adaptation run (am_lpadap_p2_) on a planar square of
// straight-sided quadratic triangles, about 100,000 of them by default, adapted to its own size:
// the whole run, then the share of its metric stage and of its curved output (validity check and
// "curved.meshb"/"curved.solb"), each timed through its own entry on a fresh copy of the input;
// the remeshing stage (background copy, curved loop passes, statistics) is the rest.
// Run: build/bench/bench_curved_driver [cells per side, default 224]
// The files go to a scratch folder under /tmp, removed at the end.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "driver/am_main.hpp"
#include "tests/driver/p2plate.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_lpadap_p2.hpp"
#include "kernel/curved/p2_validity.hpp"
#include "kernel/curved/pk_toposubs.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

// The plate read as a run reads it, its straight mid-edge nodes made, then `stage` timed on it
// (its output sent to /dev/null); returns the seconds, or -1 when the stage ended the run.
double timed(const std::vector<std::string>& args,
             const std::function<void(msh&, const Parser&, BackMsh&, std::vector<int>&)>& stage, int& nface) {
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  double seconds = -1.0;
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* sink = std::freopen("/dev/null", "w", stdout);
  const int code = vardoa_guarded([&] {
    Parser record{}, opt{};
    BackMsh bak;
    PointOctree octree;
    const p2plate::RunGuard guard{&opt, &bak, &octree};
    vardoa_Parser(int(words.size()), argv.data(), &record, nullptr);
    vardoa_CloneParser(&opt, &record);
    vardoa_FreeParser(&record);
    auto mesh = std::make_unique<msh>();
    msh& m = *mesh;
    vardoa_sizeAndRead(opt, m, 0, nullptr);
    vardoa_IniBackMsh(&bak);
    vardoa_ReadBackMsh(&opt, &bak, &m);
    std::vector<int> bfaho(3 * std::size_t(m.nfamax), 0), fstamp(std::size_t(m.nfamax), 0), lshell(64, 0);
    StampCounter counter(1);
    counter.attach(fstamp.data(), &m.nface);
    int ierr = 0;
    c2d_inihonodes_(m.npmax, m.nbpmax, m.npoin, m.nbpoi, m.nface, Cols<double>(m.coord, 3),
                    Cols<double>(m.usrmet1, 6), Cols<const int>(m.bface, 4), Cols<int>(bfaho.data(), 3),
                    Cols<const int>(m.fsufa, 4), Cols<int>(m.bconi, 6), Cols<double>(m.bconr, 5),
                    Vec1<int>(m.lpoib), Vec1<int>(fstamp.data()), counter, 64, Vec1<int>(lshell.data()), ierr);
    if (ierr != 0) return;
    vardoa_iniBakVol(&opt, &m, nullptr);  // the background volume sized for the mesh with its nodes
    vardoa_locateBak(0, &opt, &octree, &m, &bak);
    const auto t0 = std::chrono::steady_clock::now();
    stage(m, opt, bak, bfaho);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    nface = m.nface;
  });
  std::fflush(stdout);
  std::cout.flush();
  if (sink) dup2(saved, 1);
  close(saved);
  if (code != 0) std::fprintf(stderr, "the stage ended with code %d\n", code);
  return code == 0 ? seconds : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 224;
  if (argc > 1) {
    char* end = nullptr;
    const long v = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || v < 2 || v > 2000) {
      std::fprintf(stderr, "bench_curved_driver: cells per side must be an integer in 2..2000, got \"%s\"\n", argv[1]);
      return 2;
    }
    n = int(v);
  }
  const bench::Scratch scratch;
  p2plate::write_plate(n);
  const std::string h = std::to_string(1.0 / n);
  const std::vector<std::string> args{"vardo.a", "-in", "plate", "-hmax", h, "-pk", "2", "-gmem", "4"};

  int nin = 0, nout = 0, nmet = 0, nwrt = 0;
  const double whole = timed(
      args,
      [](msh& m, const Parser& opt, BackMsh& bak, std::vector<int>& bfaho) {
        int nhoface = 1;
        am_mainp2_(m, opt, 1, nhoface, opt.in, bak, bfaho.data());
      },
      nout);
  const double metric = timed(
      args,
      [](msh& m, const Parser&, BackMsh&, std::vector<int>&) {
        am_lpadapmet_(m, "", m.usrmet2, 0, nullptr, nullptr, MetForm::curved);
      },
      nmet);
  const double output = timed(
      args,
      [](msh& m, const Parser&, BackMsh&, std::vector<int>& bfaho) {
        CurvedBoundary p2{bfaho.data(), 3, 0, 0};
        am_p2trivalidity_(m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4),
                          Cols<const int>(bfaho.data(), 3));
        am_wrtcurved_(m, p2);
      },
      nwrt);
  nin = nmet;
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);

  std::printf("curved adaptation run on the unit square, %d x %d cells, hmax %s\n", n, n, h.c_str());
  std::printf("%-28s %12s %12s %14s %10s\n", "stage", "triangles", "seconds", "triangles/s", "share");
  if (whole <= 0.0) {
    std::printf("the run did not complete\n");
    return 1;
  }
  const double rest = whole - std::max(metric, 0.0) - std::max(output, 0.0);
  std::printf("%-28s %12d %12.3f %14.0f %9.1f%%\n", "whole run (am_mainp2_)", nout, whole, nout / whole, 100.0);
  std::printf("%-28s %12d %12.3f %14.0f %9.1f%%\n", "metric stage", nin, metric, nin / metric, 100.0 * metric / whole);
  std::printf("%-28s %12d %12.3f %14s %9.1f%%\n", "remeshing stage (the rest)", nout, rest, "", 100.0 * rest / whole);
  std::printf("%-28s %12d %12.3f %14.0f %9.1f%%\n", "check and curved output", nwrt, output, nwrt / output,
              100.0 * output / whole);
  std::printf("peak resident bytes per output triangle: %.0f\n", double(ru.ru_maxrss) * 1024.0 / std::max(nout, 1));
  return 0;
}
