#include "kernel/cavity/am_loccav.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"

namespace {

// The whole-mesh sweep against chkvoi_ run on every tetrahedron in turn: the same lines in the same
// order and the same number of faulty tetrahedra, on a sound cube (nothing printed) and on cubes
// with broken links (a neighbour not linking back, one swapped with a boundary face, a face pointer
// to a deleted triangle, a deleted tetrahedron among them).
TEST(Loccav, SweepMatchesEachCheck) {
  struct Case {
    const char* what;
    void (*spoil)(cavfix::Cube&);
  };
  const Case cases[] = {
      {"sound", [](cavfix::Cube&) {}},
      {"neighbour not linking back",
       [](cavfix::Cube& c) {
         const int e = cavfix::inner_tet(c);
         c.esuel[std::size_t(e - 1) * 4] = e == 1 ? 2 : 1;
       }},
      {"links broken in several places",
       [](cavfix::Cube& c) {
         for (int e = 1; e <= c.ne; ++e)
           if (c.esuel[std::size_t(e - 1) * 4 + 1] < 0) {
             std::swap(c.esuel[std::size_t(e - 1) * 4], c.esuel[std::size_t(e - 1) * 4 + 1]);
             break;
           }
         c.bface[0] = 0;                            // triangle 1 deleted under its tetrahedron
         c.intmat[std::size_t(c.ne - 1) * 4] = 0;  // the last tetrahedron deleted, its neighbours not told
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    readers::InDir dir("loccav_sweep");
    auto c = cavfix::make_cube(3, 0, 0, 0);
    k.spoil(*c);
    const Cols<const double> xyz(c->coord.data(), 3);
    const Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4), bf(c->bface.data(), 4),
        fs(c->fsufa.data(), 4);
    const Vec1<const int> ref(c->lfasu.data());
    int each = 0, swept = -1;
    const auto [one, code1] = capture::captured([&] {
      for (int t = 1; t <= c->ne; ++t) {
        int ierr = 0;
        chkvoi_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, t, ierr);
        each += ierr;
      }
    });
    const auto [all, code2] = capture::captured(
        [&] { swept = chkvoi_all_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref); });
    // a check that stops on a fault: the first faulty tetrahedron's lines only
    int first = -1;
    const auto [head, code3] = capture::captured(
        [&] { first = chkvoi_all_("SWEEP", c->np, c->ne, c->nf, xyz, tm, vs, bf, fs, ref, true); });
    EXPECT_EQ(code1, -1);
    EXPECT_EQ(code2, -1);
    EXPECT_EQ(code3, -1);
    EXPECT_EQ(all, one);
    EXPECT_EQ(swept, each);
    EXPECT_EQ(first, each > 0 ? 1 : 0);
    EXPECT_EQ(one.compare(0, head.size(), head), 0) << head;
    if (each > 1) {
      EXPECT_LT(head.size(), one.size());
    }
    EXPECT_EQ(each == 0, k.spoil == cases[0].spoil) << one;
  }
}

}  // namespace
