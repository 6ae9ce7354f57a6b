// The CAD layer's projections on a sphere made with OpenCASCADE: the search from a guess gives the
// nearest point whatever side of a pole or of the seam the guess lies on.
#include "cad/vardoa_occ.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#ifdef VARDO_HAS_OCCT
#include "fixtures/cadmodels.hpp"

TEST(CadProjection, GuessedProjectionsNearPolesAndSeamEqualTheNearestPoint) {
  constexpr double kR = 1.5;
  ASSERT_TRUE(cadmodels::sphere("proj_sphere.brep", kR));
  ego ctx = nullptr, model = nullptr;
  ASSERT_EQ(EG_open(&ctx), eg::SUCCESS);
  ASSERT_EQ(EG_loadModel(ctx, 0, "proj_sphere.brep", &model), eg::SUCCESS);
  int nbody = 0;
  ego* bodies = nullptr;
  ASSERT_EQ(EG_getTopology(model, nullptr, nullptr, nullptr, nullptr, &nbody, &bodies, nullptr), eg::SUCCESS);
  ASSERT_EQ(nbody, 1);
  int nface = 0;
  ego* faces = nullptr;
  ASSERT_EQ(EG_getBodyTopos(bodies[0], nullptr, eg::FACE, &nface, &faces), eg::SUCCESS);
  ASSERT_EQ(nface, 1);
  const ego face = faces[0];
  double box[4];
  EG_getTopology(face, nullptr, nullptr, nullptr, box, nullptr, nullptr, nullptr);

  // Points as (longitude, latitude, radius) near both poles and on either side of the seam at
  // longitude 0; guesses at both sides of the pole and of the seam, and on the far side.
  const double pi = std::acos(-1.0), e = 2e-3;
  const struct {
    double lon, lat, rad;
  } points[] = {{0.3, 0.5 * pi - e, 1.02}, {2.0, 0.5 * pi - 3 * e, 0.97}, {4.0, -0.5 * pi + e, 1.05},
                {5.5, -0.5 * pi + 4 * e, 0.9}, {e, 0.2, 1.01},          {2 * pi - e, -0.4, 0.98},
                {0.5 * e, 0.0, 1.1},           {2 * pi - 0.5 * e, 1.2, 0.95}};
  const double guesses[][2] = {{0.05, 0.5 * pi - 0.05}, {pi + 0.05, 0.5 * pi - 0.05}, {0.05, -0.5 * pi + 0.05},
                               {pi, -0.5 * pi + 0.05},  {0.02, 0.1},                  {2 * pi - 0.02, 0.1},
                               {2 * pi - 0.02, -0.3},   {pi, 0.0},                    {0.5 * pi, 1.0}};
  double worst = 0.0;
  for (const auto& p : points) {
    const double x[3] = {kR * p.rad * std::cos(p.lat) * std::cos(p.lon), kR * p.rad * std::cos(p.lat) * std::sin(p.lon),
                         kR * p.rad * std::sin(p.lat)};
    double uv[2], near[3];
    ASSERT_EQ(EG_invEvaluate(face, x, uv, near), eg::SUCCESS);
    // The nearest point of a sphere is the radial one.
    const double n = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(near[i], kR * x[i] / n, 1e-9);
    for (const auto& g : guesses) {
      double guv[2] = {g[0], g[1]}, hit[3];
      ASSERT_EQ(EG_invEvaluateGuess(face, x, guv, hit), eg::SUCCESS);
      const double d = std::hypot(hit[0] - near[0], hit[1] - near[1], hit[2] - near[2]);
      worst = std::max(worst, d);
      EXPECT_LE(d, 1e-9) << "point " << p.lon << " " << p.lat << " guess " << g[0] << " " << g[1];
      // The parameters are the face's own and give the point returned.
      EXPECT_TRUE(guv[0] >= box[0] && guv[0] <= box[1] && guv[1] >= box[2] && guv[1] <= box[3]);
      double ev[18];
      ASSERT_EQ(EG_evaluate(face, guv, ev), eg::SUCCESS);
      EXPECT_LE(std::hypot(ev[0] - hit[0], ev[1] - hit[1], ev[2] - hit[2]), 1e-12);
    }
  }
  RecordProperty("worst", std::to_string(worst));
  EG_free(faces);
  EG_close(ctx);
}
#endif
