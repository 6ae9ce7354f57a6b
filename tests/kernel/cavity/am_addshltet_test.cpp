// The shell of an edge appended to a list of tetrahedra.
#include "kernel/cavity/am_addshltet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/topo/am_toponm.hpp"

TEST(ShellList, AppendsTheMissingShellTetrahedraOnce) {
  const fixtures::patch::PatchMesh c = fixtures::patch::three_tet_shell();
  const Cols<const int> tm(c.intmat.data(), 4), ev(c.esuel.data(), 4);
  std::vector<int> stamp(std::size_t(c.ne) + 1, 0), list(8, 0);
  StampCounter counter;
  int n = 1, germ = 1, ierr = -1;
  list[0] = 2;  // already listed
  addshltet2_(1, 2, germ, tm, ev, counter, Vec1<int>(stamp.data()), 8, n, Vec1<int>(list.data()), ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(n, 3);
  std::vector<int> got(list.begin(), list.begin() + n);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_GE(germ, 1);
  // a list holding the whole shell keeps its count
  addshltet2_(1, 2, germ, tm, ev, counter, Vec1<int>(stamp.data()), 8, n, Vec1<int>(list.data()), ierr);
  EXPECT_EQ(n, 3);
  // a germ without the edge: the shell's code and the list unchanged
  int bad = 0;
  const std::string out = capture::output_of([&] {
    addshltet2_(1, 2, bad, tm, ev, counter, Vec1<int>(stamp.data()), 8, n, Vec1<int>(list.data()), ierr);
  });
  EXPECT_NE(ierr, 0);
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: SHELL3 FAILS IN ADDSHLTET ")) << out;
}
