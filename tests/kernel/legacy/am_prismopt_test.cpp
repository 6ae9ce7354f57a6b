/*
 * Checks the step that lowers prism heights where a grown boundary layer holds bad tetrahedra. The
 * first block calls the solver for one volume polynomial on a prism made by hand; the later ones
 * grow a layer with Walls, wrap it in Opt and run the whole step or its diagnostics. Opt holds
 * views and not copies, so a run changes the arrays of Walls in place, and the blocks copy what
 * they compare with beforehand. Points, triangles and elements are numbered from 1, hence the
 * index shifts by one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/legacy/am_prismcfg.hpp"
#include "kernel/legacy/am_prismopt.hpp"
#include "kernel/quality/am_qual.hpp"
#include "tests/kernel/legacy/sublayer_walls.hpp"

namespace pot {

using slw::Walls;

// The height-correction view of a grown layer, with the triangles around each point.
struct Opt {
  Walls& w;
  // The triangles around point p are the esup1 entries from esup2[p-1] up to, but not including,
  // esup2[p], positions counted from 1. m keeps pointers into both vectors, so they must not be
  // resized after the constructor.
  std::vector<int> esup1, esup2;
  // One height factor per wall triangle. It starts at -1, outside the range (0, 1] the tests
  // accept, so a triangle that the run leaves out shows up.
  std::vector<double> tface;
  PrismOptMesh m;
  explicit Opt(Walls& wl) : w(wl) {
    const int np = w.m.npoin, nf = w.m.nface;
    w.around([](int) { return true; }, esup2, esup1);
    tface.assign(std::size_t(nf), -1.0);
    m.mpoin = w.m.mpoin, m.npoin = np, m.npoin0 = w.npoin0, m.nelem = w.m.nelem, m.nele0 = w.nelem0, m.nface = nf;
    m.coord = w.m.coord, m.intmat = w.m.intmat, m.esuel = w.m.esuel, m.bface = w.m.bface, m.velem = w.m.vol;
    m.lfasu = w.m.lfasu, m.fanor = w.m.fanor, m.srfflag = w.m.srfflag, m.nref = w.m.nsrf, m.refoff = 10000;
    m.blprv = w.m.blprv, m.blnxt = w.m.blnxt, m.blcol = w.m.blcol, m.lprism = w.m.lprism;
    m.bldat = w.m.bldat, m.nbp = w.m.nbp, m.norlen = Vec1<double>(w.norlen.data());
    m.esup1 = Vec1<const int>(esup1.data()), m.esup2 = Vec1<const int>(esup2.data());
  }
  // Gives the printed text and the exit code. The tests take -1 as a normal return and 13 as a
  // stop.
  std::pair<std::string, int> run() {
    return capture::captured([&] { optlayer_min_(m, Vec1<double>(tface.data())); });
  }
};

// Reads the number behind the first occurrence of label. A missing label gives -1e300, which fails
// the comparison in the test instead of throwing.
double after(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  if (at == std::string::npos) return -1e300;
  return std::stod(out.substr(at + label.size()));
}

double dist(const Walls& w, int a, int b) {
  double s = 0;
  for (int d = 1; d <= 3; ++d) s += (w.X(d, a) - w.X(d, b)) * (w.X(d, a) - w.X(d, b));
  return std::sqrt(s);
}

}  // namespace pot

TEST(PrismOpt, Cases) {
  // the parameter of a volume polynomial, on a prism made by hand
  {
    // Points 1 to 3 lie at z = 0 and points 4 to 6 straight above them at z = 1; blprv leads from
    // 4, 5, 6 back to 1, 2, 3.
    std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    std::vector<int> blcol = {1, 1, 1, 2, 2, 2}, blprv = {0, 0, 0, 1, 2, 3};
    const int prism[6] = {1, 2, 3, 4, 5, 6};
    const Cols<const double> x(coord.data(), 3);
    struct Case {
      int npoly;
      // Coefficients from the constant term upwards: {0, 1, -1} has the derivative 1 - 2t, so tmax
      // = 0.5 and vmax = 0.5 - 0.25 = 0.25.
      std::vector<double> poly;
      double tmax, vmax;
      int ierr;
    } cases[] = {
        {3, {0, 1, -1}, 0.5, 0.25, 0},          // t - t^2
        {4, {0.1, 1, -1, 5e-13}, 0.5, 0.35, 0},  // a cubic term below the threshold is dropped
        {4, {0, 3, -3, 1}, 1.0, 1.0, 0},         // a double root of V'
        {3, {1, 1, 1}, 1.0, 3.0, 1},             // convex: no correction
        {4, {1, 1, 0, 1}, 1.0, 3.0, 1},          // V' without a root: no correction
        {4, {0, 6, -5, 1}, 0.7847, 2.1126, 0},   // two positive roots: the local maximum
    };
    for (const auto& c : cases) {
      // Each upper point moves linearly in t, so two of them give a quadratic with three
      // coefficients and three of them a cubic with four. Hence npoly picks the tetrahedron, and
      // npoly - 1 is the number of factors in use.
      const int tetp3[4] = {1, 2, 5, 6}, tetp4[4] = {1, 4, 5, 6};
      const int* tetp = c.npoly == 3 ? tetp3 : tetp4;
      const double cfac[3] = {1.0, 2.0, 1.0};
      double xyz4[12] = {}, tmax = 0, vmax = 0;
      int ierr = -1;
      const auto [out, code] = capture::captured([&] {
        getoptco_(6, x, Vec1<const int>(blprv.data()), Vec1<const int>(blcol.data()), tetp, c.npoly, c.poly.data(),
                  c.npoly - 1, cfac, prism, xyz4, tmax, vmax, 0, ierr);
      });
      ASSERT_EQ(code, -1) << out;
      EXPECT_NEAR(tmax, c.tmax, 1e-4) << c.npoly << " " << c.poly[1];
      EXPECT_NEAR(vmax, c.vmax, 1e-4) << c.npoly << " " << c.poly[1];
      EXPECT_EQ(ierr, c.ierr);
      if (ierr != 0) continue;
      // the lower points stay, each upper one at tmax times its factor along its extrusion
      const int nfix = c.npoly == 3 ? 2 : 1;
      for (int i = 0; i < 4; ++i) {
        const int q = tetp[i];
        for (int d = 0; d < 3; ++d) {
          // With tmax = 0.5 and the factors 1 and 2, point 5 ends at z = 0.5 and point 6 at z = 1.
          const double want = i < nfix ? x(d + 1, q)
                                       : x(d + 1, blprv[std::size_t(q - 1)]) +
                                             tmax * cfac[i - nfix] * (x(d + 1, q) - x(d + 1, blprv[std::size_t(q - 1)]));
          EXPECT_NEAR(xyz4[3 * i + d], want, 1e-12);
        }
      }
    }
    // a convex quadratic not positive at 1 ends the run
    const int tetp[4] = {1, 2, 5, 6};
    // -1 + t^2 is 0 at t = 1, which stops the run, whereas 1 + t + t^2 above gives 3 there and
    // returns with ierr 1.
    const double poly[3] = {-1, 0, 1}, cfac[2] = {1, 1};
    double xyz4[12], tmax, vmax;
    int ierr;
    const auto [out, code] = capture::captured([&] {
      getoptco_(6, x, Vec1<const int>(blprv.data()), Vec1<const int>(blcol.data()), tetp, 3, poly, 2, cfac, prism,
                xyz4, tmax, vmax, 0, ierr);
    });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: GETOPTOCO: INVALID CONFIG  2 ")) << out;
    // the debug copy of a tetrahedron
    std::filesystem::remove("optprism.mesh");
    const int tet[4] = {1, 4, 5, 6};
    capture::output_of([&] { dbgcoop_(0, x, tet, xyz4, prism); });
    for (int i = 0; i < 4; ++i)
      for (int d = 0; d < 3; ++d) EXPECT_EQ(xyz4[3 * i + d], x(d + 1, tet[i]));
    EXPECT_TRUE(std::filesystem::exists("optprism.mesh"));
  }
  // a layer without bad tetrahedra keeps its heights
  {
    pot::Walls w(2, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    pot::Opt o(w);
    const auto coord0 = w.coord;
    const auto norlen0 = w.norlen;
    std::filesystem::remove("blpart.cut.meshb");
    const auto [out, code] = o.run();
    ASSERT_EQ(code, -1) << out;
    for (double t : o.tface) EXPECT_EQ(t, 1.0);
    EXPECT_EQ(pot::after(out, " tmax_glo faces   "), 1e27) << out;
    EXPECT_EQ(pot::after(out, "  Number of negative tetraehdra "), 0) << out;
    for (std::size_t i = 0; i < coord0.size(); ++i) EXPECT_NEAR(w.coord[i], coord0[i], 1e-15);
    EXPECT_EQ(w.norlen, norlen0);
    EXPECT_TRUE(std::filesystem::exists("blpart.cut.meshb"));
  }
  // a top pushed sideways: the prisms holding a bad tetrahedron get a factor below 1, and every
  // top comes down its segment to the smallest factor around its wall point
  {
    pot::Walls w(2, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    // bldat has four entries per wall point, the first being its mesh point; blnxt leads from
    // there to the point above.
    const int b = 5, p = w.bldat[std::size_t(4 * (b - 1))], q = w.blnxt[std::size_t(p - 1)];
    w.coord[std::size_t(3 * (q - 1))] += 1.4;
    w.coord[std::size_t(3 * (q - 1) + 1)] += 1.4;
    pot::Opt o(w);
    int ierr = 0;
    // The stored volumes date from before the push. They must be renewed before the run, which
    // gets them through m.velem.
    voltetloc_(w.nelem0 + 1, w.m.nelem, w.m.intmat, w.m.coord, w.m.vol, 0, ierr);
    std::vector<double> len0(std::size_t(w.m.nbp) + 1);
    std::vector<int> top(std::size_t(w.m.nbp) + 1);
    for (int i = 1; i <= w.m.nbp; ++i) {
      const int pi = w.bldat[std::size_t(4 * (i - 1))];
      top[std::size_t(i)] = w.blnxt[std::size_t(pi - 1)];
      // Measured after the push, so the displaced top counts with its longer, slanted segment.
      len0[std::size_t(i)] = pot::dist(w, pi, top[std::size_t(i)]);
    }
    const auto norlen0 = w.norlen;
    const auto [out, code] = o.run();
    ASSERT_EQ(code, -1) << out;
    int nbad = 0;
    for (double t : o.tface) {
      EXPECT_GT(t, 0.0);
      EXPECT_LE(t, 1.0);
      nbad += t < 1.0;
    }
    // Without a factor below 1, the checks that follow would hold for an unchanged layer too.
    EXPECT_GT(nbad, 0) << out;
    for (int i = 1; i <= w.m.nbp; ++i) {
      const int pi = w.bldat[std::size_t(4 * (i - 1))];
      // With the factors 1, 0.6 and 0.8 around a wall point, d is 0.6 and a segment of 0.3 must
      // shrink to 0.18. A wall point without triangles would keep 1e27 and fail.
      double d = 1e27;
      for (int j = o.esup2[std::size_t(pi - 1)]; j < o.esup2[std::size_t(pi)]; ++j)
        d = std::min(d, o.tface[std::size_t(o.esup1[std::size_t(j - 1)] - 1)]);
      EXPECT_NEAR(pot::dist(w, pi, top[std::size_t(i)]), d * len0[std::size_t(i)], 1e-12) << i;
      EXPECT_NEAR(w.norlen[std::size_t(i - 1)], d * norlen0[std::size_t(i - 1)], 1e-15) << i;
    }
  }
  // the diagnostics change nothing and print one block per wall triangle; fourteen samples
  {
    pot::Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    pot::Opt o(w);
    const auto coord0 = w.coord;
    const auto intmat0 = w.intmat;
    const auto vol0 = w.vol;
    // Number 15 is removed too: a file left by an earlier run would fail the check that it is not
    // written.
    for (int l = 1; l <= 15; ++l) std::filesystem::remove("teth." + std::to_string(l) + ".mesh");
    const auto [out, code] = capture::captured([&] { histprism_(o.m); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(w.coord, coord0);
    EXPECT_EQ(w.intmat, intmat0);
    EXPECT_EQ(w.vol, vol0);
    EXPECT_EQ(capture::count_of(out, " velem "), 2) << out;
    EXPECT_EQ(capture::count_of(out, " t = ["), 4) << out;
    for (int l = 1; l <= 14; ++l) EXPECT_TRUE(std::filesystem::exists("teth." + std::to_string(l) + ".mesh")) << l;
    EXPECT_FALSE(std::filesystem::exists("teth.15.mesh"));
    // the sample line holds 0.6 then 0.8
    const auto at = out.find(" t = [");
    // The label is six characters long, so the samples start at at + 6 and end before the closing
    // bracket.
    std::istringstream line(out.substr(at + 6, out.find(']', at) - at - 6));
    std::vector<double> t;
    for (double v; line >> v;) t.push_back(v);
    ASSERT_EQ(t.size(), 14u);
    for (double v : t) EXPECT_NE(v, 0.7);
    EXPECT_EQ(t[10], 0.6);
    EXPECT_EQ(t[11], 0.8);
  }
}
