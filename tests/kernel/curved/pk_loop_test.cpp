// The curved surface remeshing loop on a mesh record made here over a planar curved fixture: the
// result is a valid curved mesh nearer unit length, and the gates of the loop (surface adaptation
// off, optimisation only, an invalid surface reference, the edge modes) print what they do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/curved/pk_edges.hpp"
#include "kernel/curved/pk_mesh.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "pkfix.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace pkloop_test {

using pkfix::Fix;

// A mesh record over the arrays of a curved fixture: no tetrahedra, one surface, no background
// volume (the metric is not scaled), the curved operators' background the fixture's straight copy.
struct LoopRec {
  // The record and the fixture share these arrays, so the fixture must outlive the record and none
  // of its vectors may be resized while the record is in use.
  Fix& fx;
  pkfix::Placement pl;
  msh r;
  // Options are reached by enum through at(), so both option arrays are allocated whole and start
  // at zero; the constructor then sets the few entries that the tests rely on.
  std::vector<int> iopt = std::vector<int>(400, 0), lpoin, lelem = std::vector<int>(2, 0), colpoi, ledge, ledg1,
                   ledg2, ledg3;
  std::vector<double> dopt = std::vector<double>(400, 0.0), vedge;
  P2LoopEnv env;
  explicit LoopRec(Fix& f) : fx(f), pl(f) {
    // The record points to itself, and its views point into sibling members, so a LoopRec must
    // stay where it was built and not be copied.
    r.self = &r;
    r.npmax = fx.mpoin, r.nbpmax = fx.mboun, r.nfamax = fx.mface, r.nemax = 1, r.nwmax = 6 * fx.mface;
    r.npoin = fx.m.npoin, r.nbpoi = fx.m.nboun, r.nface = fx.m.nface, r.nsurf = 1;
    r.coord = fx.coord.data(), r.usrmet1 = fx.met.data();
    r.bface = fx.bface.data(), r.fsufa = fx.fsufa.data(), r.lfasu = fx.lfasu.data();
    r.lpoib = fx.lpoib.data(), r.bconi = pl.bconi6.data(), r.bconr = pl.bconr5.data();
    r.hface1 = fx.farea.data(), r.hface2 = fx.fqual.data();
    r.lface = fx.fmark.data(), r.pmark = fx.pmark.data(), r.stamp = fx.mark.value, r.base = fx.germ.data();
    // The vectors get their final size before data() is taken below; a later assign could
    // reallocate them and leave the record with dangling pointers.
    lpoin.assign(fx.mpoin, 0), colpoi.assign(fx.mpoin, 0);
    ledge.assign(r.nwmax, 0), ledg1.assign(r.nwmax, 0), ledg2.assign(r.nwmax, 0), ledg3.assign(r.nwmax, 0);
    vedge.assign(r.nwmax, 0.0);
    r.lpoin = lpoin.data(), r.lelem = lelem.data(), r.colpoi = colpoi.data();
    r.ledge = ledge.data(), r.ledg1 = ledg1.data(), r.ledg2 = ledg2.data(), r.ledg3 = ledg3.data();
    r.vedge = vedge.data();
    r.efr = fx.edges;
    r.iopt = iopt.data(), r.dopt = dopt.data();
    at(iopt.data(), Iopt::surface_adaptation) = 1;
    at(iopt.data(), Iopt::line_adaptation) = 1;
    at(iopt.data(), Iopt::verbosity) = 1;
    at(dopt.data(), Dopt::geoapp) = 0.8;
    at(dopt.data(), Dopt::height_target2) = -1.0;
    env.bfaho = Cols<int>(fx.bfaho.data(), 3);
    env.srf = &pl.sb;
    env.place = pl.place;
  }
  // This body runs before the members are destroyed, and the arrays belong to the fixture and to
  // the vectors above, not to the record.
  ~LoopRec() { vardoa_NullifyMesh(&r); }
  // The fixture's views follow the record after a call.
  void back_to_fixture() {
    // Only the counts need copying: the arrays are shared, but the fixture's view holds its own
    // counts, which go stale when the loop adds points or faces.
    fx.m.npoin = r.npoin, fx.m.nface = r.nface, fx.m.nboun = r.nbpoi;
  }
  // Runs the loop with its output captured and returns the text with the capture's code. Both
  // istra and istop are the caller's variables, so they can be checked afterwards.
  std::pair<std::string, int> unitmsh(int& istra, int& istop) {
    auto res = capture::captured([&] { p2_unitmsh2d_(r, istra, env, 0, istop); });
    back_to_fixture();
    return res;
  }
};

// The share of curved edges of the fixture in (0.71, 1.41).
double unit_share(Fix& fx) {
  // Each edge record takes two integers, so 6 * mface entries hold the 3 * mface edges allowed by
  // el.medge.
  std::vector<int> coltet(1, 1), tagvol(1, 1), srfadap(4, 1), list(fx.mface, 0), lrec(6 * fx.mface), srec(6 * fx.mface);
  std::vector<double> llen(3 * fx.mface), slen(3 * fx.mface);
  SrfEdgeLists el;
  el.medge = 3 * fx.mface, el.lrec = lrec.data(), el.srec = srec.data(), el.llen = llen.data(), el.slen = slen.data();
  // With nlist at zero the lister measures the whole mesh instead of a given set of faces.
  int irep[4], nlist = 0, nedge = 0, nquad = 0, istop = 0;
  double rrep[4];
  lonedgfrp2_(nullptr, kP2EdgeAll, fx.m.coord, fx.m.met, fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.fsufa, fx.m.lfasu,
              Vec1<const int>(coltet.data()), Vec1<const int>(tagvol.data()), Vec1<const int>(srfadap.data()), irep,
              rrep, nlist, Vec1<int>(list.data()), fx.mark, fx.m.fmark, kP2LongEdge, kP2ShortEdge, el, nedge, nquad,
              istop);
  // The result is a percentage: 21 edges in range out of 84 give 25. The max keeps an empty mesh
  // from dividing by zero.
  return 100.0 * irep[3] / std::max(nedge, 1);
}

// The six entries are the upper triangle of a symmetric tensor, row by row. With 1 / h^2 on the
// diagonal a segment of length h measures 1, so for h = 0.12 a side of 1/3 measures about 2.78.
void iso(double h, double* m) {
  const double v[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1};
  std::copy(v, v + 6, m);
}

// An n x n square in a size h, inner vertices surface points, open edges line edges.
void square(Fix& fx, int n, double h) {
  fx.square(n, 1.0, [h](double, double, double* m) { iso(h, m); }, 20000);
  // Vertex 1 + i + (n + 1) j keeps its type in the fourth entry of its record: for n = 3 and i = j
  // = 1 that is vertex 6, index 23. The loops stop short of 0 and n, so vertices on the sides keep
  // their type.
  for (int j = 1; j < n; ++j)
    for (int i = 1; i < n; ++i) fx.bconi[4 * (i + (n + 1) * j) + 3] = 2;
  for (int f = 1; f <= fx.m.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      // A zero neighbour marks an open edge; edges shared by two triangles are passed over.
      if (fx.m.fsufa(k, f) != 0) continue;
      // Edge k lies opposite vertex k: k = 1 gives vertices 2 and 3, k = 3 gives vertices 1 and 2.
      const int a = fx.tri(k % 3 + 1, f), b = fx.tri((k + 1) % 3 + 1, f);
      int found = 0;
      hashefr_typ(fx.edges, std::min(a, b), std::max(a, b), found, 1);
    }
}

TEST(P2Unitmsh2d, RemeshesToUnitLengthKeepingAValidCurvedMesh) {
  Fix fx;
  square(fx, 3, 0.12);
  // Both values are taken before the call because the loop rewrites the fixture's arrays in place.
  const double area = fx.p2area_total(), before = unit_share(fx);
  LoopRec lr(fx);
  at(lr.iopt.data(), Iopt::line_adaptation) = 0;  // the fixture's background has no lines
  int istra = 0, istop = 0;
  const auto [out, code] = lr.unitmsh(istra, istop);
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(istop, 0);
  EXPECT_EQ(istra, 1);
  EXPECT_TRUE(capture::has(out, " DEBUG ISTRA SET TO 1 (REMOVE VOLUME ADAPTATION)"));
  EXPECT_TRUE(capture::has(out, "   surface remeshing cpu time "));
  EXPECT_EQ(capture::count_of(out, " number of correction(s) "), 1) << "no size source: one cycle";
  // The 3 x 3 square starts with 2 * 9 = 18 triangles.
  EXPECT_GT(fx.m.nface, 18);
  pkfix::check_mesh(fx);
  EXPECT_NEAR(fx.p2area_total(), area, 1e-10);
  for (int f = 1; f <= fx.m.nface; ++f) EXPECT_GT(fx.m.bface(1, f), 0) << "compacted";
  EXPECT_GT(unit_share(fx), before);
}

TEST(P2Unitmsh2d, GatesOfTheLoop) {
  struct Case {
    const char* what;
    int nosurf, qvol, noline, lineonly, badref;
    const char* line;      // printed
    bool remeshes;
  };
  for (const Case& cs :
       {Case{"-nosurf", 1, 0, 0, 0, 0, "   surface remeshing cpu time ", false},
        Case{"-q-vol-optim", 0, 1, 0, 0, 0, " this here compression (1)", false},
        Case{"-noline", 0, 0, 1, 0, 0, " on surface edges only.", true},
        Case{"-line-only", 0, 0, 0, 1, 0, " on line edges only.", false},
        Case{"a face of reference 0", 0, 0, 0, 0, 1, "  ## ERROR: AM_ADAPSURF: INVALID SURFACE INDICATOR ", false}}) {
    Fix fx;
    square(fx, 3, 0.12);
    // Index 4 is triangle 5; one face without a valid reference is enough to have surface
    // adaptation refused.
    if (cs.badref) fx.lfasu[4] = 0;
    LoopRec lr(fx);
    // This view covers the same memory as the record's option pointer, so changes made here reach
    // the loop, and values written by the loop can be read back below.
    const Vec1<int> iopt(lr.iopt.data());
    if (cs.nosurf) at(iopt, Iopt::surface_adaptation) = -1;
    if (cs.qvol) at(iopt, Iopt::optimisation_only) = 1;
    if (cs.noline) at(iopt, Iopt::line_adaptation) = -1;
    if (cs.lineonly) at(iopt, Iopt::lines_only) = 1;
    const int nface0 = fx.m.nface;
    int istra = 0, istop = 0;
    const auto [out, code] = lr.unitmsh(istra, istop);
    ASSERT_EQ(code, -1) << cs.what << "\n" << out;
    EXPECT_TRUE(capture::has(out, cs.line)) << cs.what << "\n" << out;
    EXPECT_TRUE(capture::has(out, " DEBUG ISTRA SET TO 1 (REMOVE VOLUME ADAPTATION)")) << cs.what;
    EXPECT_EQ(capture::has(out, " Call to p2_adapsurf2d doing:"), !cs.nosurf) << cs.what;
    if (cs.remeshes) {
      EXPECT_GT(fx.m.nface, nface0) << cs.what;
    } else if (!cs.lineonly) {
      EXPECT_EQ(fx.m.nface, nface0) << cs.what;
    }
    if (cs.badref) {
      // The loop itself switches the option from 1 to -1, the value that the first case sets by
      // hand.
      EXPECT_EQ(at(iopt, Iopt::surface_adaptation), -1) << cs.what;
      EXPECT_TRUE(capture::has(out, "  SURFACE MESH ADAPTATION SKIPPED ")) << cs.what;
    }
    pkfix::check_mesh(fx);
  }
}

TEST(P2Unitmsh2d, ToleranceFactorOfThePasses) {
  double q = kP2FirstTolerance;
  const double want[3] = {2.5, 2.35, 2.215};
  for (double w : want) {
    EXPECT_NEAR(q, w, 1e-15);
    q = p2_next_tolerance(q);
  }
}

}  // namespace pkloop_test
