// Wall-distance measurements on the structured unit cube (4^3 cells) with its bottom z = 0 as the
// wall, and layer stacks made here.
#include "kernel/layers/am_bldist.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "fixtures/readers.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace bldist_test {

using fixtures::patch::PatchMesh;

// Builds a 4x4x4 unit cube whose point field and wall distances both equal slope times height, and
// feeds it to the layer routines under test. The walk mesh and the calls take pointers into the
// vectors held here, so those vectors must keep their storage while a test runs. run makes one
// measurement for a single wall point and leaves its results in fac and hnor. The stack test works
// on hand-made link tables instead, and the last test walks the triangles around two bottom
// points.
struct Field {
  PatchMesh m = fixtures::patch::structured_cube(4);
  WalkMesh wm;
  std::vector<int> tst, vst, vref, front, bldat;
  std::vector<double> field, wdist, hdes, nor = {0, 0, 1}, hnor = {0}, fac = {0};
  StampCounter counter;
  WalkRandom rng;
  int nfront = 0;
  explicit Field(double slope) {
    wm.npoin = m.np, wm.nface = m.nf, wm.nelem = m.ne;
    wm.coord = Cols<const double>(m.coord.data(), 3);
    wm.intmat = m.tets();
    wm.esuel = m.neigh();
    wm.bface = m.tris();
    wm.fsufa = m.links();
    tst.assign(std::size_t(m.ne), 0);
    vst.assign(std::size_t(m.np), 0);
    vref.assign(std::size_t(m.np), 1);
    for (int v = 0; v < m.np; ++v) {
      field.push_back(slope * m.coord[3 * std::size_t(v) + 2]);
      wdist.push_back(field.back());
    }
    // The triangles of reference 5 lie on z = 0. All four words of each are copied, giving 2 x 4 x
    // 4 = 32 front records.
    for (int f = 0; f < m.nf; ++f)
      if (m.lfasu[std::size_t(f)] == 5) {
        front.insert(front.end(), m.bface.begin() + 4 * f, m.bface.begin() + 4 * f + 4);
        ++nfront;
      }
    // One record of nine words, matching the 9 and 1 passed in run; its first word is the vertex
    // at (0.5, 0.5, 0), the centre of the wall.
    bldat = {PatchMesh::node(4, 2, 2, 0), 0, 1, 1, 0, 0, 0, 0, 0};
  }
  std::string run(double L, int& ierr) {
    hdes = {L};
    int ierr2 = -1;
    return capture::output_of([&] {
      am_blsmonordis_(wm, Vec1<int>(tst.data()), counter, rng, nfront, Cols<const int>(front.data(), 4),
                      Vec1<int>(vst.data()), Vec1<const int>(vref.data()), Vec1<const double>(hdes.data()), 9, 1,
                      Vec1<const int>(bldat.data()), Cols<const double>(nor.data(), 3), Vec1<double>(hnor.data()),
                      Vec1<double>(fac.data()), Vec1<const double>(wdist.data()), Vec1<const int>(m.base.data()),
                      Vec1<const double>(field.data()), ierr, ierr2);
    });
  }
};

TEST(BlDist, StretchFactorsByWallDistance) {
  Field f(1.0);  // the field grows exactly with the distance travelled
  int ierr = -1;
  std::string out = f.run(0.25, ierr);
  EXPECT_EQ(ierr, 0);
  // Here field and height agree, so the factor stays close to one: 1.0078125 is 1 + 1/128. Both
  // expected values are exact in binary, which allows EXPECT_EQ.
  EXPECT_EQ(f.fac[0], 1.0078125);
  EXPECT_EQ(f.hnor[0], 0.25);
  // a field too flat to reach the height
  Field g(0.001);
  out = g.run(0.01, ierr);
  // The factor is exactly 1.5 to the tenth power. The probe is then at 0.01 x 57.665 = 0.577,
  // still inside the cube, where the field is only about 0.00058 against the 0.01 wanted.
  EXPECT_EQ(g.fac[0], 57.6650390625);
  EXPECT_TRUE(capture::has(out, "## WARNING am_blsmonordis : Cannot achieve desired wall distance for point "));
  // a probe that leaves the mesh
  Field h(0.001);
  out = h.run(0.5, ierr);
  // Reaching 0.5 at slope 0.001 would need a height of 500, but any factor above 2 already takes
  // the 0.5 step out of the cube. The factor must come back as 1, not as the last one tried.
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(h.fac[0], 1.0);
  EXPECT_TRUE(capture::has(out, "## WARNING am_blsmonordis : Cannot project point."));
}

TEST(BlDist, InterpolationClipsOutside) {
  Field f(1.0);
  int tet = f.m.base[0], ierr = -1;
  double value = -1;
  const double p[3] = {0.3, 0.6, 0.7};
  am_blbakdis_(p, tet, value, f.wm, Vec1<int>(f.tst.data()), f.counter, f.rng, Vec1<const double>(f.field.data()),
               ierr);
  EXPECT_EQ(ierr, 0);
  // The field is linear in z, so interpolation inside a tetrahedron gives the height itself up to
  // rounding.
  EXPECT_NEAR(value, 0.7, 1e-12);
  const double out[3] = {0.3, 0.6, 1.5};
  // The seed is set again so that the second search starts from the same tetrahedron, whatever the
  // first call left in tet.
  tet = f.m.base[0];
  am_blbakdis_(out, tet, value, f.wm, Vec1<int>(f.tst.data()), f.counter, f.rng, Vec1<const double>(f.field.data()),
               ierr);
  EXPECT_EQ(ierr, 1);
  // value still held about 0.7 from the first call, so zero shows that a failed search overwrites
  // it.
  EXPECT_EQ(value, 0.0);
}

TEST(BlDist, StackLinks) {
  // vertex 1 wall (record 2, link -2), 2 above it (layer 2), 3 above 2 (layer 3), 4 outside
  const std::vector<int> colour = {1, 2, 3, 0, 2, 3}, bldat = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 7, 0, 0, 0, 0, 0};
  // Entry x - 1 is the link of vertex x. From 3 the chain runs 3, 2, 1, then -2 selects the second
  // nine-word record, which gives wall 1 and normal 7.
  std::vector<int> blprv = {-2, 1, 2, 0, 6, 5};
  struct Case {
    int x, wall, nrm;
  } cases[] = {{1, 1, 7}, {2, 1, 7}, {3, 1, 7}, {4, 0, 0}};
  for (const Case& c : cases) {
    // Starting from -1 makes the zeros expected for vertex 4 prove that both outputs are written.
    int w = -1, n = -1;
    gbnorlink_(9, 2, Vec1<const int>(colour.data()), Vec1<const int>(bldat.data()), Vec1<const int>(blprv.data()), c.x,
               w, n);
    EXPECT_EQ(w, c.wall) << c.x;
    EXPECT_EQ(n, c.nrm) << c.x;
  }
  // a cycle of links 5 <-> 6 ends after the bound; a wall link out of range stops too
  int w = 0, n = 0;
  auto [out, code] = capture::captured([&] {
    gbnorlink_(9, 2, Vec1<const int>(colour.data()), Vec1<const int>(bldat.data()), Vec1<const int>(blprv.data()), 6,
               w, n);
  });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: GNORLINK: CYCLE OF BLPRV LINKS FROM "));
  // There are two records and a wall vertex names its own by a negative link, as -2 did; 3 names
  // neither.
  blprv[0] = 3;
  std::tie(out, code) = capture::captured([&] {
    gbnorlink_(9, 2, Vec1<const int>(colour.data()), Vec1<const int>(bldat.data()), Vec1<const int>(blprv.data()), 1,
               w, n);
  });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: GNORLINK: WRONG LINK TO BLDAT "));
}

TEST(BlDist, FrontBallWalk) {
  readers::InDir dir("bldist_front_dir");
  Field f(1.0);
  const int np = f.m.np, nf = f.m.nf;
  // two layer points on the bottom; the second is skipped by its table record (word 4 = 2)
  const std::vector<int> bldat = {PatchMesh::node(4, 2, 2, 0), 0, 1, 1, 0, 0, 0, 0, 0,
                                  PatchMesh::node(4, 1, 1, 0), 0, 1, 2, 0, 0, 0, 0, 0};
  std::vector<int> ivrec(std::size_t(np), 0), tab = {0, 0, 0, 2}, fgerm(std::size_t(np), 0), fst(std::size_t(nf), 0),
                   vmap(std::size_t(np), 0);
  // ivrec is indexed by vertex, hence the - 1, and its 1 selects the only four-word record of tab.
  // The centre point keeps 0 and so has no record.
  ivrec[std::size_t(PatchMesh::node(4, 1, 1, 0) - 1)] = 1;
  std::vector<double> vnor(3 * std::size_t(np), 0.0);
  int ierr = -1, ierr2 = -1, treated = 0;
  const std::string out = capture::output_of([&] {
    treated = am_blsmonorbfabo_(f.wm.coord, np, nf, f.m.tris(), f.m.links(), Vec1<const int>(f.m.lfasu.data()),
                                Vec1<const int>(f.vref.data()), Vec1<const int>(ivrec.data()), 4,
                                Vec1<const int>(tab.data()), Vec1<int>(fgerm.data()), f.counter, Vec1<int>(f.vst.data()),
                                Vec1<int>(fst.data()), 9, 2, Vec1<const int>(bldat.data()), Vec1<const int>(vmap.data()),
                                Cols<const double>(vnor.data(), 3), ierr, ierr2);
  });
  // Two records go in and one is counted: the centre point is treated, the other is held back by
  // its 2.
  EXPECT_EQ(treated, 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(capture::has(out, "Normals updated : "));
  EXPECT_TRUE(std::filesystem::exists("intsurf-dissmo.meshb"));
  EXPECT_TRUE(std::filesystem::exists("intsurf-dissmo.solb"));
}

}  // namespace bldist_test
