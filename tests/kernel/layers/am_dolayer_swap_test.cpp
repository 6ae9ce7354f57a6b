// The swaps between layers on a real mesh and interface: each re-connection goes through the
// layer cavity insertion.
#include "kernel/layers/am_dolayer_swap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "blbox.hpp"
#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

using blmesh::LayeredBox;

TEST(LayerSwapWiring, LongDiagonalsAreReconnectedThroughTheLayerCavity) {
  readers::InDir dir("layer_swap_wiring");  // a failing check writes its debug mesh
  LayeredBox q(0.6);
  const double v0 = q.volume(), h0 = q.layer_hmin();
  const int nelem0 = q.m.nelem, nfabo0 = q.t.nfabo;
  ASSERT_NEAR(v0, 6.0, 1e-12);
  const auto [out, code] = capture::captured([&] { am_dolayerswap_(q.c, q.run, 1); });
  ASSERT_EQ(code, -1) << out;
  // each diagonal re-connected (the insertion accepted it) gives way to the other diagonal of its
  // quadrilateral; a refused one stays
  const std::string key = "am_swapbllay : this edge is a candidate : ";
  int nswap = 0;
  for (std::size_t p = out.find(key); p != std::string::npos;) {
    const std::size_t next = out.find(key, p + 1);
    const std::string block = out.substr(p, next == std::string::npos ? std::string::npos : next - p);
    p = next;
    if (!capture::has(block, "insblcavity done. ierro           0")) continue;
    std::istringstream in(block.substr(key.size()));
    int a = 0, b = 0;
    in >> a >> b;
    const int w = std::min(a, b), top = std::max(a, b);  // a wall point and a point of the layer's top
    EXPECT_FALSE(q.edge(a, b)) << a << " " << b;
    EXPECT_TRUE(q.edge(w + 9, top - 9)) << a << " " << b;
    ++nswap;
  }
  EXPECT_GT(nswap, 0) << out;
  EXPECT_EQ(nswap, capture::count_of(out, "insblcavity done. ierro")) << out;  // none refused
  EXPECT_FALSE(capture::has(out, "inconsistent colpoi")) << out;
  EXPECT_FALSE(capture::has(out, "does not belong to same BL layer")) << out;
  EXPECT_GT(q.m.nelem, nelem0);
  EXPECT_NEAR(q.volume(), v0, 1e-12);
  EXPECT_GE(q.layer_hmin(), h0);  // every swap thickens its shell, the others are untouched
  for (int e = 1; e <= q.m.nelem; ++e) {  // new tetrahedra of the layer's colour, neighbours alive and pointing back
    if (q.tet(e)[0] <= 0) continue;
    if (e > nelem0) {
      EXPECT_EQ(q.m.coltet[e - 1], 2) << e;
    }
    for (int j = 0; j < 4; ++j) {
      const int g = q.m.esuel[4 * std::size_t(e - 1) + std::size_t(j)];
      if (g <= 0) continue;
      EXPECT_GT(q.tet(g)[0], 0) << e << " " << g;
      EXPECT_EQ(std::count(q.m.esuel + 4 * std::size_t(g - 1), q.m.esuel + 4 * std::size_t(g), e), 1) << e << " " << g;
    }
  }
  // the interface keeps its faces, each on a live layer tetrahedron facing the volume above
  EXPECT_EQ(q.t.nfabo, nfabo0);
  const Cols<const int> bf = q.t.bfabo.c(4), lv = q.t.levoi.c(4);
  const BlItfMesh view = itfmesh_(q.m, Vec1<const int>(q.run.coltyp.data() + 1));
  for (int f = 1; f <= q.t.nfabo; ++f) {
    int ierr = -1;
    chkitffa_("test", view, q.c.itf, f, ierr);
    EXPECT_EQ(ierr, 0) << f;
    const int e = bf(4, f);
    ASSERT_GT(e, 0) << f;
    EXPECT_EQ(lv(4, f), q.face_of(e, f)) << f;
    const int across = q.m.esuel[4 * std::size_t(e - 1) + std::size_t(lv(4, f) - 1)];
    ASSERT_GT(across, 0) << f;
    EXPECT_EQ(q.m.coltet[across - 1], 3) << f;
  }
}
