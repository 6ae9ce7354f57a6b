/*
 * Runs the boundary-surface checks one at a time and then as a full chain, spoiling small grids
 * and comparing return codes, mark lists and message lines. Faces and nodes are numbered from 1,
 * so lists carry an unused entry 0 and face f starts at inibf[3 * f]. With marking on, a fault
 * gives a code above 200000 and a list pointing at the culprits. Checks that look across edges
 * need the neighbour map from ug3test::build first. The hook variables of the last test keep their
 * values from one run to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_scratch.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

// The chain as the layer library runs it, with the given mark flag; the marks left in *marks.
int chain(Grid& g, int mark, int mmsg, std::vector<int>* marks = nullptr, double angqbf = 180, double angrbfsd = 0) {
  ug3_bv_ls_reset();
  // Starts null because the chain allocates the mark list itself. This function then owns it and
  // copies the nbface + 1 entries out before freeing it.
  int* ierribf = nullptr;
  int code = ug3_chkbsurf0(mmsg, 1, mark, 0, 0, 1, 0.0, angqbf, 0.0, angrbfsd, g.nbface, g.nnode, nullptr, &ierribf,
                           g.inibf.data(), nullptr, g.x.data());
  if (marks && ierribf) marks->assign(ierribf, ierribf + g.nbface + 1);
  if (code == 0) {
    EXPECT_EQ(ierribf, nullptr);
  }
  ug_free(ierribf);
  return code;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(Ug3SurfaceChecks, CleanSpherePassesWithItsProgressLines) {
  uglines::Capture capture;
  Grid g = fixtures::sphere(2);
  EXPECT_EQ(chain(g, 0, 2, nullptr, 170, 5), 0);
  for (const char* line : {"Checking B-Nodes   : All faces reference included nodes", "Checking B-Nodes   : All nodes on boundary",
                           "Checking B-Quality : B-Quality OK", "Checking           : Connectivity OK",
                           "Checking D-Angles  : Angles OK"})
    EXPECT_TRUE(has(uglines::messages(), line)) << line;
  EXPECT_TRUE(uglines::errors().empty());
}

TEST(Ug3SurfaceChecks, NodeFaults) {
  uglines::Capture capture;
  struct Case {
    const char* what;
    std::function<void(Grid&)> spoil;
    int mark, code;
  };
  // Entry 3 * 5 + 1 is the second corner of face 5, which now points at node 0, a number no node
  // has.
  auto zero_node = [](Grid& g) { g.inibf[3 * 5 + 1] = 0; };
  auto repeated = [](Grid& g) { g.inibf[3 * 5 + 1] = g.inibf[3 * 5]; };
  auto unused = [](Grid& g) { g.add_node(5, 5, 5); };
  // The mark flag picks the code: node 0 gives 331 unmarked and 200314 marked. At 2 an unused node
  // is accepted and the chain returns 0.
  const std::vector<Case> cases = {
      {"node 0", zero_node, 0, 331},          {"node 0, marked", zero_node, 1, 200314},
      {"(a, a, b)", repeated, 0, 326},        {"(a, a, b), marked", repeated, 1, 200319},
      {"unused node", unused, 0, 318},        {"unused node, marked", unused, 1, 200312},
      {"unused node, mark flag 2", unused, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Grid g = fixtures::sphere(1);
    c.spoil(g);
    std::vector<int> marks;
    EXPECT_EQ(chain(g, c.mark, 0, &marks), c.code);
    if (c.code == 200314) {
      EXPECT_EQ(marks[5], -1);
    } else if (c.code == 200319) {  // every face round the repeated node
      // The repeated node is still a corner of intact faces, and these are marked along with face
      // 5.
      int a = g.inibf[3 * 5];
      for (int f = 1; f <= g.nbface; ++f) {
        bool uses = g.node(f, 0) == a || g.node(f, 1) == a || g.node(f, 2) == a;
        EXPECT_EQ(marks[f], uses ? -1 : 0) << f;
      }
    } else if (c.code == 200312) {
      // For an unused node the list holds its node number instead of a -1 per face. The added node
      // is the last one, so that number is nnode.
      EXPECT_EQ(marks[1], g.nnode);
      EXPECT_EQ(marks[2], 0);
    }
  }
}

TEST(Ug3SurfaceChecks, CornerAndDihedralAngles) {
  uglines::Capture capture;
  // off: nothing printed
  Grid s = fixtures::sphere(1);
  // No corner can exceed 180 degrees or fall below 0, so these limits rule nothing out and the
  // check stays silent even at message level 2.
  EXPECT_EQ(ug3_chkbq(0, 2, s.nbface, s.inibf.data(), nullptr, s.x.data(), 180, 0), 0);
  EXPECT_TRUE(uglines::messages().empty());
  // a sliver with a 179 degree corner against 170
  Grid sliver;
  // The tangent of half a degree. With a base of length 2 and the apex t above its middle, both
  // base corners measure 0.5 degrees and the apex 180 - 2 * 0.5 = 179.
  const double t = std::tan(0.5 * std::acos(-1.0) / 180);
  sliver.add_node(0, 0, 0);
  sliver.add_node(2, 0, 0);
  sliver.add_node(1, t, 0);
  sliver.add_face(1, 2, 3);
  std::vector<int> marks(2, 0);
  // Without marking the result is a bare -1 and no error line, which the exact comparison of the
  // error list below relies on.
  EXPECT_EQ(ug3_chkbq(0, 0, 1, sliver.inibf.data(), nullptr, sliver.x.data(), 170, 0), -1);
  EXPECT_EQ(ug3_chkbq(1, 0, 1, sliver.inibf.data(), marks.data(), sliver.x.data(), 170, 0), 200302);
  EXPECT_EQ(marks[1], -1);
  EXPECT_EQ(uglines::errors(),
            (std::vector<std::string>{"*** ERROR 200302 : face angle is too large for at least one boundary face ***",
                                      "*** to disable this check use option angqbf=180 ***"}));
  // two faces folded together along an edge: refused on the normal side only
  for (auto [z, code, marked] : {std::tuple{0.05, 332, 200300}, std::tuple{-0.05, 0, 0}}) {
    SCOPED_TRACE(z);
    Grid g;
    g.add_node(0, 0, 0);
    g.add_node(1, 0, 0);
    g.add_node(0.5, 1, 0);
    g.add_node(0.5, 1, z);
    // Face (3, 1, 2) lies in the plane z = 0 with its normal along +z. Node 4 at z = 0.05 puts the
    // second face atan(0.05), about 2.9 degrees, away on that side, below the limit of 5. At z =
    // -0.05 the narrow gap is behind the faces and the angle in front is about 357 degrees.
    g.add_face(3, 1, 2);
    g.add_face(2, 1, 4);
    ug3test::Maps m;
    ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
    std::vector<int> work(3), fm(3, 0);
    EXPECT_EQ(ug3_chkbda(0, 0, 2, m.ibfibf.data(), g.inibf.data(), work.data(), 5, nullptr, g.x.data()), code);
    EXPECT_EQ(ug3_chkbda(1, 0, 2, m.ibfibf.data(), g.inibf.data(), work.data(), 5, fm.data(), g.x.data()), marked);
    EXPECT_EQ(fm[1] + fm[2], marked ? -2 : 0);
  }
  // the largest corner angle
  Grid eq;
  eq.add_node(0, 0, 0);
  eq.add_node(1, 0, 0);
  eq.add_node(0.5, std::sqrt(3.0) / 2, 0);
  eq.add_face(1, 2, 3);
  EXPECT_NEAR(ug3_angmaxb(1, eq.inibf.data(), eq.x.data()), 60, 1e-9);
  Grid right;
  right.add_node(0, 0, 0);
  right.add_node(2, 0, 0);
  right.add_node(0, 1, 0);
  right.add_face(1, 2, 3);
  EXPECT_NEAR(ug3_angmaxb(1, right.inibf.data(), right.x.data()), 90, 1e-9);
}

TEST(Ug3SurfaceChecks, OpenSheetOnTheClosedFlag) {
  uglines::Capture capture;
  Grid g = fixtures::sheet(3);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  // The first argument asks for a closed surface. The rim edges of a sheet have no neighbour, so
  // it fails with 305, or with 200308 when marking.
  EXPECT_EQ(ug3_chkb(1, 0, 0, g.nbface, nullptr, m.ibfibf.data(), g.inibf.data(), nullptr), 305);
  std::vector<int> marks(g.nbface + 1, 0);
  EXPECT_EQ(ug3_chkb(1, 1, 0, g.nbface, nullptr, m.ibfibf.data(), g.inibf.data(), marks.data()), 200308);
  for (int f = 1; f <= g.nbface; ++f) {
    bool border = m.link(f, 0) == 0 || m.link(f, 1) == 0 || m.link(f, 2) == 0;
    EXPECT_EQ(marks[f], border ? -1 : 0);
  }
  EXPECT_TRUE(capture.error_has("*** ERROR 305 : boundary faces found without neighbor(s) ***"));
  EXPECT_TRUE(capture.error_has("*** there may be a hole in the boundary surface ***"));
  // the same sheet made transparent passes, and so does any sheet without the closed flag
  std::vector<int> flags(g.nbface + 1, 5);
  EXPECT_EQ(ug3_chkb(1, 0, 0, g.nbface, flags.data(), m.ibfibf.data(), g.inibf.data(), nullptr), 0);
  EXPECT_EQ(ug3_chkb(0, 0, 0, g.nbface, nullptr, m.ibfibf.data(), g.inibf.data(), nullptr), 0);
}

namespace {

int hook_calls = 0;
int hook_result = 0;

// Plays the part of the hook that ug3_chkbsurf calls. The mode must arrive positive even from a
// run started with -1, and hook_result lets a test stage a failure.
int count_hook(int, int one, int, int mode, int, int, int, int nbface, int, int*, int*, int*, int*, void*, int*, void*,
               void*, void*, void*, double*, double, double, double, double) {
  ++hook_calls;
  EXPECT_EQ(one, 1);
  EXPECT_GT(mode, 0);
  EXPECT_GT(nbface, 0);
  return hook_result;
}

struct FullChain {
  // Must stay the first member: members are initialised in declaration order, and the list sizes
  // below are taken from g.
  Grid g = fixtures::cube(2);
  std::vector<int> flags, ids, bits, list, group, jbfin, work, ibfibf;
  // Allocated by the chain through its address. The destructor frees it, and copying is deleted so
  // that two objects cannot free the same list.
  int* ibfin = nullptr;
  int mbfin = 0, large = -1;
  FullChain()
      : flags(g.nbface + 1, 1), ids(g.nbface + 1, 0), bits(g.nbface + 1, 0), list(g.nbface + 1), group(g.nbface + 1),
        jbfin(g.nnode + 2), work(g.nbface + 1), ibfibf(3 * g.nbface + 3) {}
  FullChain(const FullChain&) = delete;
  FullChain& operator=(const FullChain&) = delete;
  ~FullChain() { ug_free(ibfin); }
  int run(int output, int hook_mode, double angqbf2) {
    ug3_bv_ls_reset();
    return ug3_chkbsurf(1, 0, 0, 0, 0, 0, 1, hook_mode, 1, 0, 0, 0, output, g.nbface, &mbfin, g.nnode, 1, &large,
                        flags.data(), ids.data(), g.inibf.data(), bits.data(), list.data(), &ibfin, group.data(),
                        jbfin.data(), work.data(), ibfibf.data(), nullptr, nullptr, nullptr, nullptr, g.x.data(),
                        count_hook, 0.0, 0.0, 120.0, 180.0, angqbf2, 0.0, 0.0, 120.0, 0.0, 0.0, 5.0, 0.0, 0.0);
  }
};

}  // namespace

TEST(Ug3SurfaceChecks, FullChainSetsIdsEdgeBitsAndWritesTheBcFile) {
  ugtest::Scratch scratch("Ug3SurfaceChecks.Full");
  uglines::Capture capture;
  ASSERT_EQ(ug_set_case_name("case"), 0);
  hook_calls = 0;
  hook_result = 0;
  FullChain c;
  ASSERT_EQ(c.run(1, 1, 80.0), 0);
  EXPECT_EQ(hook_calls, 1);  // some corner exceeds 80 degrees: the hook runs
  EXPECT_EQ(c.large, 1);
  EXPECT_EQ(*std::max_element(c.ids.begin() + 1, c.ids.end()), 6);
  EXPECT_TRUE(ugtest::exists("case.BC.surf"));
  for (int f = 1; f <= c.g.nbface; ++f)  // the cube's edges are kept
    for (int k = 0; k < 3; ++k)
      if (c.ids[c.ibfibf[3 * f + k]] != c.ids[f]) {
        // Bit k goes with slot k of ibfibf, so an edge between faces of different IDs must have
        // its bit set. The reverse is not tested.
        EXPECT_TRUE(c.bits[f] & (1 << k)) << f;
      }
  // no corner beyond 170: the hook is skipped; a hook that fails ends the chain with its code
  FullChain d;
  ASSERT_EQ(d.run(0, 1, 170.0), 0);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(d.large, 0);
  hook_result = 55;
  FullChain e;
  // Mode -1 calls the hook although no corner exceeds 170 degrees, unlike mode 1 in the run
  // before.
  EXPECT_EQ(e.run(0, -1, 170.0), 55);
  EXPECT_EQ(hook_calls, 2);
  // The variable outlives this test, so the staged failure is cleared.
  hook_result = 0;
}
