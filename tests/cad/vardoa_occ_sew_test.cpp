// Sewing the faces of several bodies into one: the edges and nodes they share become one, the faces
// keep their order and area, a closed result is a solid; faces apart stay apart.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <cmath>
#include <string>
#include <vector>

#include "cad/vardoa_occ.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"

namespace {

std::vector<ego> topos(ego body, int oclass) {
  int n = 0;
  ego* list = nullptr;
  std::vector<ego> out;
  if (EG_getBodyTopos(body, nullptr, oclass, &n, &list) != eg::SUCCESS) return out;
  out.assign(list, list + n);
  EG_free(list);
  return out;
}

double area(ego face) {
  double a = 0.0;
  return EG_getArea(face, &a) == eg::SUCCESS ? a : -1.0;
}

struct Sewn {
  int status = -99, nbody = 0, kind = 0;
  std::vector<double> before, after;  // face areas in order
  int edges_before = 0, edges_after = 0;
};

Sewn sew(const std::string& file) {
  Sewn s;
  ego ctx = nullptr, model = nullptr;
  if (EG_open(&ctx) != eg::SUCCESS || EG_loadModel(ctx, 0, file.c_str(), &model) != eg::SUCCESS) return s;
  int nb = 0;
  ego* bodies = nullptr;
  EG_getTopology(model, nullptr, nullptr, nullptr, nullptr, &nb, &bodies, nullptr);
  s.nbody = nb;
  for (int b = 0; b < nb; ++b) {
    for (ego f : topos(bodies[b], eg::FACE)) s.before.push_back(area(f));
    s.edges_before += int(topos(bodies[b], eg::EDGE).size());
  }
  ego sewn = nullptr;
  s.status = EG_sewFaces(nb, bodies, 0.0, 0, &sewn);
  int ns = 0;
  ego* sb = nullptr;
  if (s.status == eg::SUCCESS && EG_getTopology(sewn, nullptr, nullptr, nullptr, nullptr, &ns, &sb, nullptr) ==
                                     eg::SUCCESS && ns == 1) {
    EG_getTopology(sb[0], nullptr, nullptr, &s.kind, nullptr, nullptr, nullptr, nullptr);
    for (ego f : topos(sb[0], eg::FACE)) s.after.push_back(area(f));
    s.edges_after = int(topos(sb[0], eg::EDGE).size());
  }
  EG_close(ctx);
  return s;
}

}  // namespace

TEST(CadSewing, SharedEdgesBecomeOneAndFacesKeepTheirOrder) {
  readers::InDir dir("cad_sewing");
  ASSERT_TRUE(dir.ok());
  // a lemon of two revolved arcs, each face a body of its own (STEP: each in a shell of its own)
  ASSERT_TRUE(fixtures::gmsh_step("lemon.step",
                                  "Point(1) = {0, 0, -1}; Point(2) = {0.6, 0, 0}; Point(3) = {0, 0, 1};\n"
                                  "Point(4) = {-0.5333333333333333, 0, 0};\n"
                                  "Circle(1) = {1, 4, 2};\nCircle(2) = {3, 4, 2};\n"
                                  "Extrude {{0, 0, 1}, {0, 0, 0}, 2*Pi} { Curve{1, 2}; }\n"));
  const Sewn lemon = sew("lemon.step");
  ASSERT_EQ(lemon.status, eg::SUCCESS);
  EXPECT_EQ(lemon.nbody, 2);
  EXPECT_EQ(lemon.kind, eg::SOLIDBODY) << "a closed result is a solid";
  ASSERT_EQ(lemon.after.size(), lemon.before.size());
  for (std::size_t i = 0; i < lemon.before.size(); ++i) EXPECT_NEAR(lemon.after[i], lemon.before[i], 1e-6) << i;
  EXPECT_EQ(lemon.edges_after, lemon.edges_before - 1) << "the equator once";
  // two sheets five apart: nothing to share, every face kept, in order
  ASSERT_TRUE(cadmodels::two_bodies("apart.brep"));
  const Sewn apart = sew("apart.brep");
  ASSERT_EQ(apart.status, eg::SUCCESS);
  EXPECT_EQ(apart.kind, eg::SHEETBODY);
  ASSERT_EQ(apart.after.size(), 7u);
  for (std::size_t i = 0; i < apart.before.size(); ++i) EXPECT_NEAR(apart.after[i], apart.before[i], 1e-9) << i;
  EXPECT_EQ(apart.edges_after, apart.edges_before);
  // refusals
  ego none = nullptr;
  EXPECT_EQ(EG_sewFaces(0, nullptr, 0.0, 0, &none), eg::NULLOBJ);
  ego ctx = nullptr;
  ASSERT_EQ(EG_open(&ctx), eg::SUCCESS);
  EXPECT_EQ(EG_sewFaces(1, &ctx, 0.0, 0, &none), eg::NOTOBJ);
  EG_close(ctx);
}

#endif  // VARDO_HAS_OCCT
