/*
 * Runs the volume generator on small point sets and then its follow-up stages, checking the cavity
 * mesh as they go. One test calls stages 1, 2 and 3 singly and in that order on the state left by
 * am_mshgen_, because each goes on with the tetrahedra in st.g->cav. Another makes the same
 * journey through one call, and the last hands stage 3 a single hand-made tetrahedron without
 * running the generator. Results are judged from counts, from the captured log and from mesh files
 * written to the current directory, so each test enters its own InDir first.
 */
#include "kernel/generate/am_mshgen_stages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/kernel/generate/gen_record.hpp"

namespace {

// A mesh record holding the given points (no boundary, no tetrahedra), with room for more, at the
// verbosity that writes the stage dumps the tests read.
std::unique_ptr<msh> stage_record(const std::vector<std::array<double, 3>>& pts, int room = 4000) {
  auto m = genfix::point_record(pts, room);
  if (m->iopt != nullptr) at(m->iopt, Iopt::verbosity) = 3;
  return m;
}

// Triple product of the three edges leaving a, six times the signed volume. The corner tetrahedron
// (0,0,0), (1,0,0), (0,1,0), (0,0,1) gives 1, and exchanging two vertices flips the sign.
double stage_vol6(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]},
               w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Positive live tetrahedra with symmetric neighbours; returns their volume.
double stage_valid(const CavMesh& c) {
  double sum = 0.0;
  for (int e = 1; e <= c.nelem; ++e) {
    const int* t = c.intmat + 4 * (e - 1);
    // A non-positive first vertex marks a dead slot, so nelem bounds the table and is not the
    // number of live tetrahedra.
    if (t[0] <= 0) continue;
    const double v = stage_vol6(c.coord + 3 * (t[0] - 1), c.coord + 3 * (t[1] - 1), c.coord + 3 * (t[2] - 1),
                          c.coord + 3 * (t[3] - 1));
    EXPECT_GT(v, 0.0) << e;
    sum += v / 6.0;
    for (int k = 0; k < 4; ++k) {
      const int nb = c.esuel[4 * (e - 1) + k];
      if (nb <= 0) continue;
      const int* u = c.esuel + 4 * (nb - 1);
      // The neighbour must name e exactly once: 0 would be a one-sided link, 2 a pair glued along
      // two faces.
      EXPECT_EQ(std::count(u, u + 4, e), 1) << e << " " << nb;
    }
  }
  return sum;
}

TEST(GeneratorStages, StagesContinueAGeneratorRun) {
  readers::InDir dir("genstages_run");
  ASSERT_TRUE(dir.ok());
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < 120; ++i) pts.push_back({u(rng), u(rng), u(rng)});
  auto m = stage_record(pts);
  GenState st;
  int code = -1;
  (void)capture::output_of([&] { code = am_mshgen_(*m, st); });
  ASSERT_EQ(code, 0);
  CavMesh& c = st.g->cav;
  ASSERT_EQ(st.box_last - st.box_first, 7);
  ASSERT_EQ(st.box_first, int(pts.size()) + 1);  // the box follows the input points
  const double boxvol = stage_valid(c);
  int missing = 0;
  // The list is read from slot 1. A base entry still at 0 means that the point did not get into
  // the mesh, and the stage 1 expectations below need none of those.
  for (int k = 1; k <= st.nlist; ++k) missing += m->base[st.list[std::size_t(k)] - 1] == 0;
  ASSERT_EQ(missing, 0) << "the generator left listed points out";

  GenStageCounts out;
  // With no point missing, stage 1 must make one pass and change nothing, so the whole
  // connectivity is compared entry by entry.
  const std::vector<int> before(c.intmat, c.intmat + 4 * c.nelem);
  std::string log = capture::output_of([&] { am_genstage1_(*m, st, out); });
  EXPECT_EQ(out.passes, 1) << log;
  EXPECT_EQ(out.inserted + out.rejected, 0);
  EXPECT_EQ(std::vector<int>(c.intmat, c.intmat + 4 * c.nelem), before);
  EXPECT_TRUE(capture::has(log, " nelem ")) << log;

  log = capture::output_of([&] { am_genstage2_(*m, st, out); });
  EXPECT_TRUE(capture::has(log, "           Anisotropic insertion            ")) << log;
  // Reinsertion may reconnect tetrahedra but must fill the same box, hence a tolerance relative to
  // the volume measured before the stages.
  EXPECT_NEAR(stage_valid(c), boxvol, 1e-9 * boxvol);
  // the sweeps stopped at one that reconnected nothing: a second run finds every cavity its ball
  log = capture::output_of([&] { am_genstage2_(*m, st, out); });
  EXPECT_EQ(capture::count_of(log, " ite "), 1) << log;
  EXPECT_TRUE(capture::has(log, " ite            1           0 reinserted ")) << log;
  EXPECT_EQ(out.reconnected, 0);

  log = capture::output_of([&] { am_genstage3_(m.get(), c, st.g->io, st.g->ro, out); });
  EXPECT_TRUE(capture::has(log, "  3-3 sliver ")) << log;
  const readers::Kwd v = readers::read_kwd("box.meshb", GmfVertices);
  const readers::Kwd t = readers::read_kwd("box.meshb", GmfTetrahedra);
  ASSERT_GT(t.count, 0);
  valid::expect_valid("box.meshb");
  // the box's points, by their numbers, are the eight corners of the written points' extent
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (const auto& r : v.reals)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], r[std::size_t(a)]), hi[a] = std::max(hi[a], r[std::size_t(a)]);
  std::set<int> corners;
  for (int p = st.box_first; p <= st.box_last; ++p) {
    // Written vertices keep their record numbers, so box point p is row p - 1 of the file.
    const auto& r = v.reals[std::size_t(p - 1)];
    int key = 0;
    for (int a = 0; a < 3; ++a) {
      // Exact comparison is sound here because lo and hi were picked from these same values.
      const bool atlo = r[std::size_t(a)] == lo[a], athi = r[std::size_t(a)] == hi[a];
      EXPECT_TRUE(atlo || athi) << p;
      // One bit for each axis, x highest: high x, low y, high z gives binary 101 = 5. Eight
      // different keys prove that no corner is taken twice.
      key = 2 * key + athi;
    }
    corners.insert(key);
  }
  EXPECT_EQ(corners.size(), 8u);
  // the host goes on with the mesh
  am_mshgen_finish_(*m, st);
  EXPECT_GT(m->nelem, 0);
}

TEST(GeneratorStages, AllStagesReturnToTheCaller) {
  readers::InDir dir("genstages_all");
  ASSERT_TRUE(dir.ok());
  std::vector<std::array<double, 3>> pts;
  // A 4x4x4 grid sheared along each axis by another index; i=1, j=2, k=3 gives about (0.353,
  // 0.706, 1.007).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) pts.push_back({i / 3.0 + 0.01 * j, j / 3.0 + 0.013 * k, k / 3.0 + 0.007 * i});
  auto m = stage_record(pts);
  GenState st;
  GenStageCounts out;
  // Starting at -1 lets a skipped stage call show up as a failure of the staged check.
  int code = -1, staged = -1;
  const std::string log = capture::output_of([&] {
    code = am_mshgen_(*m, st);
    if (code == 0) staged = am_mshgen_stages_(*m, st, out);
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(staged, 0);
  EXPECT_GT(stage_valid(st.g->cav), 0.0);
  EXPECT_TRUE(capture::has(log, " ite ")) << log;
  EXPECT_GT(readers::read_kwd("box.meshb", GmfTetrahedra).count, 0);
  EXPECT_GT(readers::read_kwd("box-std.meshb", GmfTetrahedra).count, 0);
  valid::expect_valid("box.meshb");
  valid::expect_valid("box-std.meshb");
}

TEST(GeneratorStages, FlatTetrahedronCountsOneFourTwoSliver) {
  readers::InDir dir("genstages_flat");
  ASSERT_TRUE(dir.ok());
  // The two diagonals of the unit square, one at z = 0 and one at z = 0.01. In this order six
  // times the volume is -0.02, so the swap below is taken and the tetrahedron becomes positive.
  auto m = stage_record({{0, 0, 0}, {1, 1, 0}, {1, 0, 0.01}, {0, 1, 0.01}});
  GenMesh g(*m);
  CavMesh& c = g.cav;
  int t[4] = {1, 2, 3, 4};
  if (stage_vol6(m->coord, m->coord + 3, m->coord + 6, m->coord + 9) < 0) std::swap(t[2], t[3]);
  std::copy(t, t + 4, c.intmat);
  // The mesh is written by hand into the cavity arrays, so its counts have to be set by hand too.
  c.nelem = 1, c.nface = 0;
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  GenStageCounts out;
  const std::string log = capture::output_of([&] { am_genstage3_(m.get(), c, io, ro, out); });
  EXPECT_EQ(out.n33, 0);
  EXPECT_EQ(out.n42, 1);
  EXPECT_TRUE(capture::has(log, "            0  3-3 sliver ")) << log;
  EXPECT_TRUE(capture::has(log, "            1  4-2 sliver  ")) << log;
  EXPECT_EQ(readers::read_kwd("box.meshb", GmfTetrahedra).count, 1);
}

}  // namespace
