/*
 * Checks how boundary faces are grouped into connected objects and how each object is then turned
 * to face the right way. A helper runs the chain in its fixed order: edge links, then object
 * numbers from the links, then orientation from both. The sign of the enclosed volume tells which
 * way an object faces, and the captured messages and errors tell what the routines reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

// Holds what one run of the chain leaves behind. iboibf gives the object number of each face from
// 1 on, and nbo the number of objects.
struct Objects {
  ug3test::Maps maps;
  std::vector<int> iboibf, list;
  int nbo = 0;
};

// Maps, objects and orientation as the check chain runs them; the result of ug3_ibor.
int orient(Objects& o, Grid& g, int mark, int mode = 0) {
  ug3_bv_ls_reset();
  // The links must exist before the grouping, which walks them, and a failure here returns before
  // the object arrays are sized.
  int code = ug3test::build(o.maps, g, 0, 0, 1);
  if (code) return code;
  o.iboibf.assign(g.nbface + 1, 0);
  o.list.assign(g.nbface + 1, 0);
  ug3_iboibf(2, g.nbface, &o.nbo, o.maps.ibfibf.data(), o.list.data(), o.iboibf.data());
  return ug3_ibor(1, mark, 2, mode, g.nbface, o.nbo, nullptr, o.maps.ibfibf.data(), o.iboibf.data(),
                  o.maps.ierribf.data(), g.inibf.data(), nullptr, g.x.data());
}

// Six times the volume the faces of object `o` enclose.
double volume_of(const Grid& g, const std::vector<int>& iboibf, int o) {
  // All coordinates are copied, so the faces keep their node numbers without any renumbering.
  Grid part;
  part.x = g.x;
  part.nnode = g.nnode;
  for (int f = 1; f <= g.nbface; ++f)
    if (iboibf[f] == o) part.add_face(g.node(f, 0), g.node(f, 1), g.node(f, 2));
  return ug3test::volume6(part);
}

// The cube becomes a box from -2 to 2 round the sphere. The sphere's faces come first in the list
// and so have the lower numbers.
Grid box_around_sphere() {
  Grid g = fixtures::sphere(1);
  Grid box = fixtures::cube(2);
  box.scale(4);
  box.shift(-2, -2, -2);
  g.append(box);
  return g;
}

}  // namespace

TEST(Ug3Objects, ExternalObjectsPointInwardsAndBodiesOutwards) {
  uglines::Capture capture;
  struct Case {
    const char* what;
    Grid g;
    bool sphere_inwards;
    std::vector<std::string> lines;
  };
  Grid inwards = fixtures::sphere(1);
  inwards.flip_all();
  // The outward sphere has to be turned, which adds the third line; the inward one already faces
  // the right way.
  const std::vector<Case> cases = {
      {"outward sphere", fixtures::sphere(1), false,
       {"Boundary Objects   : Objects           =         1", "Boundary Objects   : External Object   =         1",
        "Boundary Objects   : Re-Ordered Object =         1"}},
      {"inward sphere", inwards, true,
       {"Boundary Objects   : Objects           =         1", "Boundary Objects   : External Object   =         1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One capture spans both cases, so the lines of the first must go before the second is
    // compared.
    uglines::messages().clear();
    Grid g = c.g;
    Objects o;
    ASSERT_EQ(orient(o, g, 0), 0);
    EXPECT_EQ(o.nbo, 1);
    EXPECT_LT(ug3test::volume6(g), 0);  // the normals point into the sphere
    EXPECT_EQ(uglines::messages(), c.lines);
    // Turning a face swaps two of its nodes, and with them the edges that its links stand for, so
    // the links must have been swapped too.
    ug3test::expect_consistent(o.maps, g, true);
  }
  // the box round a sphere, both outwards: the box becomes object 1 and turns, the sphere stays
  Grid g = box_around_sphere();
  const int nsphere = fixtures::sphere(1).nbface;
  const std::vector<int> before = g.inibf;
  Objects o;
  ASSERT_EQ(orient(o, g, 0), 0);
  ASSERT_EQ(o.nbo, 2);
  for (int f = 1; f <= g.nbface; ++f) EXPECT_EQ(o.iboibf[f], f <= nsphere ? 2 : 1) << f;
  EXPECT_LT(volume_of(g, o.iboibf, 1), 0);
  EXPECT_GT(volume_of(g, o.iboibf, 2), 0);
  // The range starts at the padding and ends after the sphere's last face, 3 * (nsphere + 1)
  // entries in all.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3 * (nsphere + 1), g.inibf.begin()));
  // a second pass on its own output flips nothing and keeps the numbering
  const std::vector<int> oriented = g.inibf, numbers = o.iboibf;
  ug3_bv_ls_reset();
  EXPECT_EQ(ug3_ibor(1, 0, 0, 0, g.nbface, o.nbo, nullptr, o.maps.ibfibf.data(), o.iboibf.data(), nullptr,
                     g.inibf.data(), nullptr, g.x.data()),
            0);
  EXPECT_EQ(g.inibf, oriented);
  EXPECT_EQ(o.iboibf, numbers);
  // mode 2: every object a body, numbering kept
  Grid h = box_around_sphere();
  Objects p;
  ASSERT_EQ(orient(p, h, 0, 2), 0);
  EXPECT_GT(volume_of(h, p.iboibf, 1), 0);
  EXPECT_GT(volume_of(h, p.iboibf, 2), 0);
  // Face 1 belongs to the sphere, which was found first and here is not moved behind the box.
  EXPECT_EQ(p.iboibf[1], 1);
}

TEST(Ug3Objects, AnExternalObjectWithAHoleIsRefused) {
  uglines::Capture capture;
  Grid g = fixtures::box_with_hole(2);
  Objects o;
  // With mark 0 the refusal gives a single error line. With mark 1, below, the code differs, hints
  // follow and the faces at the hole are marked in ierribf.
  EXPECT_EQ(orient(o, g, 0), 327);
  EXPECT_EQ(uglines::errors(),
            std::vector<std::string>{"*** ERROR 327 : boundary surface for external object is not fully connected ***"});
  uglines::errors().clear();
  Grid h = fixtures::box_with_hole(2);
  Objects p;
  EXPECT_EQ(orient(p, h, 1), 200317);
  EXPECT_EQ(uglines::errors(),
            (std::vector<std::string>{"*** ERROR 200317 : boundary surface for external object is not fully connected ***",
                                      "*** boundary faces found without neighbor(s) ***",
                                      "*** there may be extra boundary faces unconnected ***",
                                      "*** or partially connected to surface ***",
                                      "*** there may be a hole in the boundary surface ***"}));
  int marked = 0;
  for (int f = 1; f <= h.nbface; ++f) {
    // A link below 1 means that no face was found across that edge; one such edge is enough for
    // the face to be marked.
    bool open = p.maps.link(f, 0) < 1 || p.maps.link(f, 1) < 1 || p.maps.link(f, 2) < 1;
    EXPECT_EQ(p.maps.ierribf[f], open ? -1 : 0) << f;
    marked += open;
  }
  EXPECT_EQ(marked, 3);
}

TEST(Ug3Objects, ObjectsByKindKeepBlIntersectingCapsApart) {
  uglines::Capture capture;
  Grid g = fixtures::cube(1);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  // faces 1 and 2 (one side) are a BL-intersecting cap, the rest far field
  std::vector<int> flags(g.nbface + 1, 0), renumber(g.nbface + 1), list(g.nbface + 1), iboibf(g.nbface + 1);
  // All faces of the cube are linked, so links alone would give one object; the difference in kind
  // is what must cut it in two.
  flags[1] = flags[2] = 2;
  int nobj = 0, nff = 0, nbli = 0, ntr = 0;
  ASSERT_EQ(ug3_iboibf2(2, g.nbface, &nobj, &nff, &nbli, &ntr, flags.data(), m.ibfibf.data(), renumber.data(),
                        list.data(), iboibf.data()),
            0);
  EXPECT_EQ(nobj, 2);
  EXPECT_EQ(nff, 1);
  EXPECT_EQ(nbli, 1);
  EXPECT_EQ(ntr, 0);
  // The far field takes number 1 although face 1 lies in the cap, so the numbers go by kind before
  // face order.
  EXPECT_EQ(iboibf[1], 2);
  EXPECT_EQ(iboibf[3], 1);
  EXPECT_EQ(uglines::messages().front(), "Boundary Objects   : Total Objects     =         2");
}
