/*
 * Sums up one layer on the console and in blstats.dat. One loop over the front faces measures the
 * angles across shared sides, one over the mesh points sorts the layer's base points into inserted
 * and rejected, and one over the tetrahedra takes the height range. Their results meet in the
 * printout and the file line at the end. Layer 1 has to come first, because it starts the file
 * anew.
 */
#include "kernel/layers/am_blstats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// Side u of a face: its two vertices; the third is vertex u.
constexpr int kSide[3][2] = {{2, 3}, {1, 3}, {1, 2}};

[[noreturn]] void invalid_itf() {
  kline("## ERROR am_bllaystats : invalid bfabo.");
  vardoa_internalexit_();
}

}  // namespace

void am_bllaystats_(const msh& m, BlTables& t, Vec1<const int> reflay, int il, int, int, int) {
  const Cols<const int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
  const Cols<const double> x(m.coord, 3);
  Vec1<int> fs = t.bstamp.v();
  // Two stamp values: s0 for a face not yet visited, s for one whose turn has come. Filling the
  // faces with s0 first keeps a left-over value from passing for s.
  const int s0 = t.counter.take(2), s = s0 + 1;
  for (int f = 1; f <= t.nfabo; ++f) fs[f] = s0;
  long long hist[12] = {};
  long long nang = 0;
  double sum = 0, amin = 1e30, amax = -1;
  constexpr double kPi = 3.14159265358979;
  for (int f = 1; f <= t.nfabo; ++f) {
    if (bf(1, f) <= 0) continue;
    fs[f] = s;
    for (int u = 1; u <= 3; ++u) {
      const int g = lv(u, f);
      // A side with no neighbour, or with a deleted one, has no angle. A neighbour stamped s had
      // its turn earlier and measured this side then, so the side counts once.
      if (g <= 0 || bf(1, g) <= 0 || fs[g] == s) continue;
      const int a = bf(kSide[u - 1][0], f), b = bf(kSide[u - 1][1], f), c = bf(u, f);
      int d = 0;
      for (int k = 1; k <= 3; ++k)
        if (bf(k, g) != a && bf(k, g) != b) d = bf(k, g);
      if (d == 0) invalid_itf();
      const int tf[3] = {bf(1, f), bf(2, f), bf(3, f)}, tg[3] = {bf(1, g), bf(2, g), bf(3, g)};
      double uf[3], ug[3];
      gnorfa_(0, x, tf, uf), gnorfa_(0, x, tg, ug);
      // Rounding can push the product of two unit normals just past 1, where acos gives NaN. A NaN
      // from the normals themselves passes through clamp and is caught below.
      const double dot = std::clamp(dot3(ug, uf), -1.0, 1.0), ac = std::acos(dot);
      double e[3];
      for (int k = 0; k < 3; ++k) e[k] = x(k + 1, d) - x(k + 1, c);
      const double len = std::sqrt(dot3(e, e));
      // Also true for a NaN length; equal points c and d end the run here, before the division.
      if (!(len > 0)) invalid_itf();
      for (double& v : e) v /= len;
      const double dotpos = dot3(e, uf);
      // The side of f on which d lies picks the half. With perpendicular normals ac is 90 degrees,
      // which gives 90 for d behind the normal of f and 270 for d in front of it; coplanar faces
      // give 180.
      double angle = dotpos < 0 ? 180.0 - ac * 180.0 / kPi : 180.0 + ac * 180.0 / kPi;
      if (std::isnan(angle)) {
        kline("## ERROR : NaN!");
        const int pair[2] = {bf(4, f), bf(4, g)};
        if (pair[0] > 0 && pair[1] > 0 &&
            !gmfwrtmshball3_("ball.meshb", 3, m.npoin, a, x, Cols<const int>(m.intmat, 4), 2, Vec1<const int>(pair)))
          gmf_debug_unwritten("ball.meshb");
        kprint("Edge ", a, b);
        kprint("Angle ", angle);
        kprint("dot", dot);
        kprint("dotpos", dotpos);
        kprint("ac ", ac);
        vardoa_internalexit_();
      }
      // kPi is cut just below pi, so acos(-1) becomes about 180 + 2e-13 degrees and a folded pair
      // can miss 0 or 360 by that much.
      if (angle < -1e-9 || angle > 360.0 + 1e-9) {
        kline("## ERROR : null angle");
        vardoa_internalexit_();
      }
      // two faces folded onto each other: 0 or 360 degrees, within the rounding of pi
      angle = std::clamp(angle, 0.0, 360.0);
      sum += angle, amin = std::min(amin, angle), amax = std::max(amax, angle), ++nang;
      // A bin includes its lower bound, so 180 falls in 180-200. The last one takes its upper
      // bound too, or 360 would be lost.
      for (int k = 0; k < 12; ++k)
        if (angle >= kBlAngleBins[k] && (angle < kBlAngleBins[k + 1] || k == 11)) ++hist[k];
    }
  }
  // The base points of the layer.
  int nin = 0, nout = 0;
  const Cols<const int> lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size);
  for (int i = 1; i <= m.npoin; ++i) {
    if (t.laypoi.v()[i] != il) continue;
    // The chain runs from mesh point to record, to normal, to new point; a 0 ends it, and the
    // lookups behind a missing link are skipped.
    const int r = t.iplay.v()[i];
    const int n = r >= 1 ? lp(lplayw::normal, r) : 0;
    const int p = n > 0 ? ln(lnorw::point, n) : 0;
    const bool refused = p > 0 && t.inscode.v()[p] != 0;
    ++(r < 1 || n == 0 || refused ? nout : nin);
  }
  double hmin = 1e30, hmax = 0;
  int ntet = 0;
  const Cols<const int> tm(m.intmat, 4);
  for (int e = 1; e <= m.nelem; ++e)
    if (tm(1, e) > 0 && m.coltet[e - 1] == reflay[il]) {
      const double h = m.helem[e - 1];
      hmin = std::min(hmin, h), hmax = std::max(hmax, h), ++ntet;
    }
  kprintf("-- Layer %3d : Histogram of angles of BL interface : \n", il);
  for (int k = 0; k < 12; ++k)
    if (hist[k] > 0)
      kprintf("    %5.0f. < A < %5.0f. %15lld       %6.2f %%\n", kBlAngleBins[k], kBlAngleBins[k + 1], hist[k],
              double(float(hist[k]) / float(nang)) * 100.0);
  if (nang > 0)
    kprintf("      Min:%6.1f  Max:%6.1f  Avg.:%6.1f\n", amin, amax, sum / double(nang));
  else
    kline("      Min, Max, Avg.: no interior interface edge, no angle measured");
  kprintf("      Inserted :%5d  Rejected:%5d\n", nin, nout);
  if (ntet > 0)
    kprintf("      he_min  :%6.1E   he_max:%6.1E\n", hmin, hmax);
  else
    kline("      he_min, he_max: no tetrahedron of the layer, no height measured");
  // Replaces the start values 1e30 and 0, so that a layer without tetrahedra gets two zeros in the
  // file line.
  if (ntet == 0) hmin = hmax = 0;
  // the run's own file: never written through a link or over a file the user has there
  std::unique_ptr<std::FILE, decltype(&std::fclose)> f(
      run_files_open_own("blstats.dat", "AM_BLLAYSTATS", il == 1 ? "w" : "a", true), &std::fclose);
  if (!f) {
    kprint("  ## WARNING: AM_BLLAYSTATS: CANNOT WRITE blstats.dat ");
    return;
  }
  if (il == 1) std::fprintf(f.get(), "# ilayer n_inserted n_rejected helem_min helem_max n_angles histo_angles(x12)\n");
  std::fprintf(f.get(), "%3d %3d %3d %6.3f %6.3f %3lld", il, nin, nout, hmin, hmax, nang);
  for (long long h : hist) std::fprintf(f.get(), " %3lld", h);
  std::fprintf(f.get(), "\n");
}
