// The surface cavity's boundary against its caller's capacity: past the capacity the status says
// so, the count stays within the capacity and no record beyond it is written.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/surface/am_srfcavins.hpp"
#include "srfcav_fixture.hpp"

using srfcav::Srf;

TEST(EntriesHold, SurfaceCavityBoundaryKeepsItsCountWithinTheCapacity) {
  // two triangles of the grid forming a square: four boundary edges
  Srf s = srfcav::grid(2, 4, 16);
  const int lcav[2] = {1, 2};
  constexpr int kSentinel = -12345;
  for (int medge : {0, 1, 2, 3, 4, 5}) {
    std::vector<int> edges(4 * 8, kSentinel);
    int nedge = -1, st = 0;
    srfcavedg_(s.faces(), s.links(), 99, 0, nullptr, 2, lcav, s.counter, s.stamps(), medge, nedge,
               Cols<int>(edges.data(), 4), st);
    const bool over = medge < 4;
    EXPECT_EQ(st, over ? 1 : 0) << medge;
    EXPECT_EQ(nedge, over ? medge : 4) << medge;
    EXPECT_LE(nedge, medge) << medge;
    // the records written are boundary edges of the cavity; nothing past the capacity
    for (int r = 0; r < nedge; ++r) {
      const int K = lcav[edges[4 * r + 2] - 1], k = edges[4 * r + 3];
      EXPECT_EQ(edges[4 * r], s.v(K, kTriEdge[k - 1][0])) << medge;
      EXPECT_EQ(edges[4 * r + 1], s.v(K, kTriEdge[k - 1][1])) << medge;
    }
    for (std::size_t i = 4 * static_cast<std::size_t>(medge); i < edges.size(); ++i)
      EXPECT_EQ(edges[i], kSentinel) << medge << " wrote past its capacity at " << i;
  }
}
