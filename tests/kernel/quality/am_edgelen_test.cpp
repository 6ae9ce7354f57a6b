/*
 * Searches for short edges around one vertex of a structured cube under the identity metric, where
 * metric length is Euclidean length, and checks the counts that come back.
 */
#include "kernel/quality/am_edgelen.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/patches.hpp"
#include "fixtures/walker.hpp"

using fixtures::Walker;
using fixtures::patch::PatchMesh;

TEST(Edge3, ShortEdgesInTheMetric) {
  const PatchMesh m = fixtures::patch::structured_cube(2);
  Walker w(m);
  std::vector<double> met(std::size_t(m.np) * 6, 0.0);
  // Six values per vertex, ordered xx, xy, xz, yy, yz, zz: ones at offsets 0, 3 and 5 give the
  // identity.
  for (int v = 0; v < m.np; ++v) met[std::size_t(v) * 6] = met[std::size_t(v) * 6 + 3] = met[std::size_t(v) * 6 + 5] = 1.0;
  const int c = PatchMesh::node(2, 1, 1, 1);
  std::vector<int> esup(100), ipos(100), nei(100), flg(100), tet(100);
  int nesup = 0, nshort = 0, nb = 0, n = 0, inc = -1, ierr = -1;
  edge3incompletelen_(m.tets(), m.neigh(), w.ps(), w.ts(), w.counter, Cols<const double>(m.coord.data(), 3),
                      Cols<const double>(met.data(), 6), c, m.base[std::size_t(c - 1)], 100, nesup,
                      Vec1<int>(esup.data()), Vec1<int>(ipos.data()), nshort, nb, 100, n, Vec1<int>(nei.data()),
                      Vec1<int>(flg.data()), Vec1<int>(tet.data()), inc, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(inc, 0);
  // A face diagonal measures sqrt(0.5) = 0.7071, just over the bound, so it must not be counted.
  EXPECT_EQ(n, 6) << "only the six axis edges of length 0.5 are at most 0.7 long";
  EXPECT_EQ(nshort, 6);
}
