// The local swap pass that raises the approximation value of a list of triangles, on the box with a
// spherical hole, whose coarse sphere has diagonals that follow it better one way than the other.
#include "kernel/surface/am_geoappswp.hpp"

#include <gtest/gtest.h>

#include "tests/kernel/surface/srfharness_fixture.hpp"
#include "tests/kernel/surface/srfops_fixture.hpp"

namespace {

using cavfix::Opts;

std::unique_ptr<srfharness::Harness> sphere() {
  auto h = std::make_unique<srfharness::Harness>();
  h->c = srfharness::sphere_in_box(8, 2, 6, 400);
  h->prepare();
  return h;
}

// The approximation value of the live triangles of the list.
double value_of(srfharness::Harness& h, int n, const std::vector<int>& list) {
  double g = 0.0;
  am_chkgeoapp0_(n, Vec1<const int>(list.data()), Cols<const int>(h.c->bface.data(), 4),
                 Vec1<const int>(h.c->lfasu.data()), h.boundary(), h.back.b, g);
  return g;
}

}  // namespace

// Runs the pass on list(1..nlist) of capacity mlist from position `start`.
struct Pass {
  int nswap = -1, ierr = -1;
};
Pass run(srfharness::Harness& h, int mode, int mlist, int& nlist, std::vector<int>& list, int start = 1) {
  Pass r;
  Opts o;
  FaceSwapWork w;
  const std::vector<int> tagvol(2, 1);
  list.resize(std::size_t(mlist) + 1, 0);
  CavMesh m = h.c->view();
  optsrfgapploc_(m, o.iopt, o.ropt, Vec1<const int>(nullptr), Vec1<const int>(tagvol.data()), h.back.b, w, mode, 0.8,
                 mlist, nlist, Vec1<int>(list.data()), start, Vec1<int>(h.base.data()), r.nswap, r.ierr);
  h.c->sync(m);
  EXPECT_EQ(insgetgeoapp_(0, o.iopt, o.ropt), 0.8);  // the operator's own check as it was
  return r;
}

std::vector<int> sphere_triangles(const cavfix::Cube& c) {
  std::vector<int> list;
  for (int f = 1; f <= c.nf; ++f)
    if (srfops::tri_alive(c, f) && c.lfasu[std::size_t(f - 1)] == 7) list.push_back(f);
  return list;
}

TEST(GeoappSwaps, TheSphereFollowsItsBackgroundAtLeastAsWell) {
  const double qbound = 0.8;
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    auto h = sphere();
    cavfix::Cube& c = *h->c;
    std::vector<int> list = sphere_triangles(c);
    const int n0 = int(list.size());
    int nlist = n0;
    const double before = value_of(*h, nlist, list), vol0 = h->volume();
    const Pass r = run(*h, mode, 4 * n0, nlist, list);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_GT(r.nswap, 0);
    EXPECT_EQ(nlist, n0 + 2 * r.nswap);  // the new triangles appended
    const double after = value_of(*h, nlist, list);
    EXPECT_GE(after, mode == 3 ? std::min(before, qbound) : before);
    EXPECT_EQ(int(sphere_triangles(c).size()), n0);
    for (int i = n0 + 1; i <= nlist; ++i) {
      const int g = list[std::size_t(i - 1)];
      ASSERT_TRUE(srfops::tri_alive(c, g));
      for (int k = 1; k <= 3; ++k) {
        const int v = srfops::fv(c, g, k), germ = h->base[std::size_t(v - 1)];
        ASSERT_TRUE(srfops::tri_alive(c, germ));
        EXPECT_TRUE(srfops::fv(c, germ, 1) == v || srfops::fv(c, germ, 2) == v || srfops::fv(c, germ, 3) == v);
      }
    }
    EXPECT_NEAR(h->volume(), vol0, 1e-2 * vol0);
    EXPECT_EQ(srfharness::faults(c), "");
    srfops::expect_valid(c);
  }
}

TEST(GeoappSwaps, AFullListIsCompactedAndNeverTruncated) {
  // The first sphere triangle that the pass swaps alone, then lists too short for its new triangles.
  auto probe = sphere();
  int f = 0;
  for (int g : sphere_triangles(*probe->c)) {
    auto h = sphere();
    std::vector<int> one = {g};
    int nlist = 1;
    if (run(*h, 2, 3, nlist, one).nswap == 1) {
      f = g;
      break;
    }
  }
  ASSERT_GT(f, 0);
  struct Case {
    int mlist;
    bool all;  // every sphere triangle listed, else f alone
    int ierr;
  };
  for (const Case k : {Case{1, false, 1}, Case{2, false, 0}, Case{3, false, 0}, Case{0, true, 0}}) {
    SCOPED_TRACE("capacity " + std::to_string(k.mlist) + (k.all ? " all" : ""));
    auto h = sphere();
    std::vector<int> list = k.all ? sphere_triangles(*h->c) : std::vector<int>{f};
    int nlist = int(list.size());
    const int mlist = k.all ? nlist : k.mlist;
    const Pass r = run(*h, 2, mlist, nlist, list);
    EXPECT_EQ(r.ierr, k.ierr);
    EXPECT_GE(r.nswap, 1);
    EXPECT_LE(nlist, mlist);
    if (k.ierr == 0) {
      // every triangle created (numbered after the others) is listed
      int listed_new = 0;
      for (int i = 1; i <= nlist; ++i) listed_new += list[std::size_t(i - 1)] > h->c->nf - 2 * r.nswap;
      EXPECT_EQ(listed_new, 2 * r.nswap);
    }
    EXPECT_EQ(srfharness::faults(*h->c), "");
  }
}
