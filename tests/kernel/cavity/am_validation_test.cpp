/*
 * Runs the validation driver on a small cube mesh with its output captured, then reads back the
 * two mesh files it leaves to confirm that a single point was inserted at the first boundary
 * triangle.
 */
#include "kernel/cavity/am_validation.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "meshio/am_inout.hpp"

TEST(Validation, InsertsAtTheFirstTriangleWritesBothMeshesAndEndsNormally) {
  readers::InDir dir("validation_cube");
  auto c = cavfix::make_cube(2, 10, 200, 40);
  const int np0 = c->np, ne0 = c->ne;
  const int* t1 = &c->bface[0];
  double want[3];
  // The factor is 0.3333 and not 1/3: the comparison with the file allows 1e-12, while for vertex
  // coordinates summing to 4 the two factors already differ by about 1.3e-4.
  for (int q = 0; q < 3; ++q)
    want[q] = 0.3333 * (c->coord[std::size_t(t1[0] - 1) * 3 + std::size_t(q)] +
                        c->coord[std::size_t(t1[1] - 1) * 3 + std::size_t(q)] +
                        c->coord[std::size_t(t1[2] - 1) * 3 + std::size_t(q)]);
  std::vector<int> base(std::size_t(c->mpoin), 0);
  CavWork w;
  CavMesh m = c->view();
  const auto [out, code] = capture::captured([&] { am_validation_(m, c->mpoin, c->mbpoi, Vec1<int>(base.data()), w); });
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(capture::has(out, " %%%%%%% AM_VALIDATION %%%%%%%%%% ")) << out.substr(0, 400);
  EXPECT_TRUE(capture::has(out, "  intmat          1 = ")) << out.substr(0, 400);
  EXPECT_TRUE(capture::has(out, " check face ")) << out;
  int nv = 0, nt = 0, nf = 0, st = 0;
  gmfmeshsize_("ite1.meshb", nv, nt, nf, st);
  ASSERT_EQ(nv, np0 + 1);
  // the point on a boundary face of one tetrahedron: three tetrahedra in place of one
  EXPECT_EQ(nt, ne0 + 2);
  std::vector<double> xyz(3 * std::size_t(nv));
  std::vector<int> tets(4 * std::size_t(nt)), tris(4 * std::size_t(nf)), refs(std::size_t(nf) + 1);
  gmfreadmesh_("ite1.meshb", 0, nv, nt, nf, Cols<double>(xyz.data(), 3), Cols<int>(tets.data(), 4),
               Cols<int>(tris.data(), 4), Vec1<int>(refs.data()), st);
  // Vertices are numbered from 1, so the new vertex np0 + 1 sits at zero-based index np0, after
  // the original ones.
  for (int q = 0; q < 3; ++q) EXPECT_NEAR(xyz[std::size_t(np0) * 3 + std::size_t(q)], want[q], 1e-12);
  gmfmeshsize_("ite2.meshb", nv, nt, nf, st);
  EXPECT_EQ(nv, np0 + 1);
  EXPECT_GT(nt, 0);
  // Nothing is compared after these two calls; they only have to return.
  am_vfrontal_();
  am_inifront_();
}
