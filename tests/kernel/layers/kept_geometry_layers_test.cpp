// Layer heights as built, measured from the layered mesh the run writes on models made with Gmsh:
// on a cone wall reaching its apex inside the domain (its tip pointing into the domain, or the
// domain inside the cone), every column follows the asked law from its first layer to its top
// (higher or lower only where the cut-short line names the high or low columns, the highest or
// lowest of them and by how much); and where the size "-hmax" allows holds a stack's steps (a fillet in a box), the
// cut-short line's heights are those of the points built.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/built_paths.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/layer_columns.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "gmsh_models.hpp"

namespace kept_layers {

using layer_columns::P3;

// What the line says of the low (or, with `above`, the high) columns of its walls: how many, the
// lowest share below (the highest above, in %) and the foot of that column; n = 0 when it names
// none.
struct LowWords {
  int n = 0;
  double lowest = 0;
  P3 at{0, 0, 0};
};
LowWords low_words(const std::string& line, bool above = false) {
  LowWords w;
  const char* side = above ? "ABOVE" : "BELOW";
  const std::size_t at = line.find(std::string(" STAND MORE THAN 5 % ") + side + " THE HEIGHT OF THEIR LAYERS");
  if (at == std::string::npos) return w;
  std::size_t b = at;
  while (b > 0 && std::isdigit(static_cast<unsigned char>(line[b - 1]))) --b;
  w.n = std::atoi(line.c_str() + b);
  const std::string most = above ? "THE HIGHEST " : "THE LOWEST ";
  const std::size_t low = line.find(most, at);
  if (low != std::string::npos)
    std::sscanf(line.c_str() + low + most.size(), above ? "%lf %% ABOVE AT (%lf, %lf, %lf)" : "%lf %% BELOW AT (%lf, %lf, %lf)",
                &w.lowest, &w.at[0], &w.at[1], &w.at[2]);
  return w;
}

// The one tetrahedron reference gmsh gives a single volume: the run numbers its domain 1 and its
// layers 2 and on.
constexpr int kDomains = 1;

// A cone wall in a box: the box [-1, 1]^3 less the cone of base centre b, axis v (base to apex)
// and base radius r (its tip pointing into the domain), or the half box [-1, 1]^2 x [-1, 0] with
// the cone standing on its top face (the domain inside the cone, its tip a concave corner).
struct Cone {
  const char* what;
  bool domain_inside;
  P3 b, v;
  double r, size;
  bool kept;  // every column keeps its height (else some may stand low, named in the line)
};

std::string cone_geo(const Cone& c) {
  char g[1024];
  if (c.domain_inside)
    std::snprintf(g, sizeof g,
                  "SetFactory(\"OpenCASCADE\");\nBox(1) = {-1,-1,-1, 2,2,1};\nCone(2) = {%g,%g,%g, %g,%g,%g, %g, 0};\n"
                  "BooleanUnion(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\nMesh.CharacteristicLengthMax = %g;\n",
                  c.b[0], c.b[1], c.b[2], c.v[0], c.v[1], c.v[2], c.r, c.size);
  else
    std::snprintf(g, sizeof g,
                  "SetFactory(\"OpenCASCADE\");\nBox(1) = {-1,-1,-1, 2,2,2};\nCone(2) = {%g,%g,%g, %g,%g,%g, %g, 0};\n"
                  "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\nMesh.CharacteristicLengthMax = %g;\n",
                  c.b[0], c.b[1], c.b[2], c.v[0], c.v[1], c.v[2], c.r, c.size);
  return g;
}

// Whether x lies on the cone's side.
bool on_cone(const Cone& c, const P3& x) {
  const double len = layer_columns::norm(c.v);
  const P3 u = {c.v[0] / len, c.v[1] / len, c.v[2] / len}, apex = {c.b[0] + c.v[0], c.b[1] + c.v[1], c.b[2] + c.v[2]};
  const P3 w = layer_columns::sub(x, apex);
  const double along = -layer_columns::dot(w, u);
  const P3 radial = {w[0] + along * u[0], w[1] + along * u[1], w[2] + along * u[2]};
  return along > -1e-9 && std::fabs(layer_columns::norm(radial) - along * c.r / len) < 1e-6;
}

// The reference whose triangles all lie on the cone's side (0 for none).
int cone_wall(const Cone& c, const valid::Mesh& m) {
  std::set<int> off, refs;
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    refs.insert(m.face_ref[f]);
    for (const int v : m.faces[f])
      if (!on_cone(c, m.X(v))) off.insert(m.face_ref[f]);
  }
  for (const int r : refs)
    if (off.count(r) == 0) return r;
  return 0;
}

// The layer run on the mesh "<name>.mesh": `layers` layers from `first` growing by `growth` off the
// wall `wall`, refined to `hmax`; its layered mesh "<name>.bl.mesh" checked valid.
fixtures::RunResult run_layers(const std::string& name, double hmax, int wall, double first, double growth, int layers) {
  char words[320];
  std::snprintf(words, sizeof words,
                "-in %s.mesh -out out.meshb -hmax %g -bl-surf-ids %d -bl-initial-spacing %g -bl-grow-factor %g "
                "-bl-max-layer %d",
                name.c_str(), hmax, wall, first, growth, layers);
  const fixtures::RunResult r = fixtures::run_vardo(words);
  EXPECT_EQ(r.status, 0) << r.out;
  if (r.status == 0) valid::expect_valid(name + ".bl.mesh");
  return r;
}

}  // namespace kept_layers

// Cones of 13 to 49 degrees, their tips pointing into the domain or the domain inside them, upright,
// leaning or lying off the axes. Within 0.4 of a cone's apex the first layer was up to 36 % thicker
// than asked and whole columns up to 50 % higher, unsaid: the first step's height counted wall
// faces the normal does not stand over, and the later layers kept that factor along normals the
// smoothing had turned. Each column now keeps the law, measured off the wall from the points
// written: more than 3 % above it only where the line names high columns, and below it by more than
// 6 % only where it names low ones (its lowest one is a wall vertex whose column here stands low
// too); on the tips pointing into the domain no column stands low or high. Inside a cone of 18
// degrees a column of two layers 0.15 from the apex stood 11 % above the law, and the line named
// only the low columns.
TEST(KeptGeometry, ConeWallLayersKeepTheirHeightsNearTheApexOrTheLineNamesTheLowColumns) {
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  using kept_layers::Cone;
  const Cone cones[] = {
      {"a cone standing on the floor, its tip inside the box", false, {0, 0, -1}, {0, 0, 1.2}, 0.5, 0.15, true},
      {"a sharper cone leaning off the axes, finer", false, {0.05, -0.05, -1.3}, {0.25, 0.15, 1.5}, 0.35, 0.12, true},
      {"the domain inside a cone: its tip a concave corner", true, {0, 0, 0}, {0, 0, 0.8}, 0.5, 0.15, false},
      {"a wide cone of 49 degrees, its tip inside the box", false, {0, 0, -1}, {0, 0, 0.7}, 0.8, 0.15, true},
      {"a small cone lying on its side off the axes", false, {-1, 0.1, 0.05}, {0.6, 0.1, 0.08}, 0.25, 0.06, true},
      {"the domain inside a cone of 18 degrees", true, {0, 0, 0}, {0, 0, 0.9}, 0.3, 0.1, false},
  };
  const double first = 0.01, growth = 1.2;
  const int layers = 8;
  const std::vector<double> asked = layer_columns::asked_heights(first, growth, layers);
  for (const Cone& c : cones) {
    // instrumented, the first three (each row takes several seconds there)
    if (vardo_test_sanitized() && &c - cones >= 3) continue;
    SCOPED_TRACE(c.what);
    readers::InDir dir("kept_geometry_cone_layers");
    std::ofstream("cone.geo") << kept_layers::cone_geo(c);
    ASSERT_EQ(std::system("gmsh -3 -format mesh cone.geo -o cone.mesh > gmsh.log 2>&1"), 0) << readers::slurp("gmsh.log");
    const int wall = kept_layers::cone_wall(c, valid::read("cone.mesh"));
    ASSERT_GT(wall, 0);
    const fixtures::RunResult r = kept_layers::run_layers("cone", c.size, wall, first, growth, layers);
    ASSERT_EQ(r.status, 0);
    const layer_columns::Layered m = layer_columns::read_layered("cone.bl.mesh", wall, kept_layers::kDomains, layers);
    const layer_columns::P3 apex = {c.b[0] + c.v[0], c.b[1] + c.v[1], c.b[2] + c.v[2]};
    const auto cols = layer_columns::columns(m);
    int grown = 0, near_apex = 0, low = 0, high = 0, over = 0;
    double lowest = 0, highest = 0;  // the largest shares a column stands below and above the law
    double over_at = 0;              // the highest a layer stands above the law, at any layer
    double first_lo = 1e300, first_hi = 0, top_lo = 1e300, top_hi = 0;
    std::vector<int> low_feet;
    for (const auto& col : cols) {
      if (col.layers() < 1) continue;
      ++grown;
      const layer_columns::P3& foot = m.X(col.foot());
      near_apex += layer_columns::norm(layer_columns::sub(foot, apex)) < 0.4;
      double share = 0, above = 0;
      for (int k = 1; k <= col.layers(); ++k) {
        const double h = layer_columns::wall_distance(m, m.X(col.points[std::size_t(k)])) / asked[std::size_t(k)];
        if (k == 1) first_lo = std::min(first_lo, h), first_hi = std::max(first_hi, h);
        if (k == col.layers()) top_lo = std::min(top_lo, h), top_hi = std::max(top_hi, h);
        if (h > 1.03) ++over, over_at = std::max(over_at, h);
        if (k == 1 || k == col.layers()) share = std::max(share, 1.0 - h), above = std::max(above, h - 1.0);
      }
      if (share > 0.06) ++low, low_feet.push_back(col.foot());
      high += above > 0.06;
      lowest = std::max(lowest, share), highest = std::max(highest, above);
    }
    std::printf("  %s: %d of %zu columns grown, %d within 0.4 of the apex, first layer %.3f to %.3f of the height "
                "asked, tops %.3f to %.3f, %d more than 6 %% low\n",
                c.what, grown, cols.size(), near_apex, first_lo, first_hi, top_lo, top_hi, low);
    EXPECT_GT(grown, int(cols.size()) / 2) << "columns with a layer, of " << cols.size();
    EXPECT_GE(near_apex, 5) << "columns within 0.4 of the apex";
    const std::string line = layer_columns::cut_short_line(r.out);
    const kept_layers::LowWords said = kept_layers::low_words(line), said_high = kept_layers::low_words(line, true);
    // no layer stands more than 3 % above the law but where the line names high columns (their
    // first points or tops more than 5 % above), at least as high as measured here
    if (said_high.n == 0) {
      EXPECT_EQ(over, 0) << over << " layers stand more than 3 % above the law, up to " << over_at << " times it: " << line;
    }
    if (high > 0) {
      EXPECT_GE(said_high.n, 1) << high << " columns stand more than 6 % high, the highest " << 100 * highest << " %: " << line;
      EXPECT_GE(said_high.lowest, 100 * highest - 15) << line;
    }
    if (c.kept) {
      EXPECT_EQ(low, 0) << "columns standing more than 6 % below the law, the lowest " << 100 * lowest << " %";
      EXPECT_EQ(said.n, 0) << line;
      EXPECT_EQ(said_high.n, 0) << line;
    }
    if (low > 0) {
      // the line names the wall and its low columns, at least as low as measured here
      EXPECT_NE(line.find("; WALL " + std::to_string(wall) + ": "), std::string::npos) << line;
      EXPECT_GE(said.n, 1) << low << " columns stand more than 6 % low, the lowest " << 100 * lowest << " %: " << line;
      EXPECT_GE(said.lowest, 100 * lowest - 15) << line;
    }
    if (said.n > 0) {
      // its lowest column stands on the wall, and stands low here too
      int foot = 0;
      for (const auto& col : cols)
        if (layer_columns::norm(layer_columns::sub(m.X(col.foot()), said.at)) < 1e-3) foot = col.foot();
      EXPECT_NE(foot, 0) << "the lowest column named is on no wall vertex: " << line;
      EXPECT_NE(std::find(low_feet.begin(), low_feet.end(), foot), low_feet.end()) << line;
    }
  }
}

// Layers capped where the size "-hmax" allows: on fillets in boxes 0.6 to 1 high, 20 layers from
// 0.01 growing by 1.4 or 1.5 (the law asks 21 or 66 in all) are held to the metric's size (0.06 to
// 0.1) within the box, the columns stop on the way, and the line says so. Its heights are those
// built: the wall's "k LAYER(S) BUILT, HEIGHT lo TO hi" holds every column's point of layer k,
// measured off the wall within 5 % (not the law's height of k layers, far above them), the head's
// height is the least, and the low columns it names are those held to the metric's size. A layer
// none of whose front points proposed a point was said to have placed "NONE OF ITS 0 POINTS: 0
// REFUSED WITH CODE 0" (the fillet growing by 1.4); it says its front is empty, or frozen.
TEST(KeptGeometry, CappedLayerStackLineGivesTheHeightsBuilt) {
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const struct {
    const char* what;
    double height, radius, hmax, growth;
  } fillets[] = {{"a fillet of radius 0.3 in a box 0.8 high", 0.8, 0.3, 0.1, 1.5},
                 {"a fillet of radius 0.2 in a box 0.6 high", 0.6, 0.2, 0.1, 1.5},
                 {"a fillet of radius 0.3 in a box 0.8 high, finer", 0.8, 0.3, 0.06, 1.5},
                 {"a fillet of radius 0.4 in a box 1 high, growing by 1.4", 1.0, 0.4, 0.08, 1.4}};
  const double first = 0.01;
  const int layers = 20;
  for (const auto& f : fillets) {
    if (vardo_test_sanitized() && &f - fillets >= 2) continue;  // instrumented, the first two
    SCOPED_TRACE(f.what);
    const double growth = f.growth;
    const std::vector<double> asked = layer_columns::asked_heights(first, growth, layers);
    readers::InDir dir("kept_geometry_capped_layers");
    std::ofstream("fillet.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0, 1,1," << f.height
                                << "};\nf() = Fillet{1}{1}{" << f.radius << "};\nMesh.CharacteristicLengthMax = 0.1;\n";
    ASSERT_EQ(std::system("gmsh -3 -format mesh fillet.geo -o fillet.mesh > gmsh.log 2>&1"), 0)
        << readers::slurp("gmsh.log");
    // the wall: the reference of the triangles off every plane of the box (the fillet)
    const valid::Mesh in = valid::read("fillet.mesh");
    std::set<int> planar, refs;
    for (std::size_t t = 0; t < in.faces.size(); ++t) {
      refs.insert(in.face_ref[t]);
      for (int axis = 0; axis < 3; ++axis) {
        bool flat = true;
        for (const int v : in.faces[t]) flat = flat && std::fabs(in.X(v)[std::size_t(axis)] - in.X(in.faces[t][0])[std::size_t(axis)]) < 1e-9;
        if (flat) planar.insert(in.face_ref[t]);
      }
    }
    int wall = 0;
    for (const int r : refs)
      if (planar.count(r) == 0) wall = r;
    ASSERT_GT(wall, 0);
    const fixtures::RunResult r = kept_layers::run_layers("fillet", f.hmax, wall, first, growth, layers);
    ASSERT_EQ(r.status, 0);
    const std::string line = layer_columns::cut_short_line(r.out);
    ASSERT_FALSE(line.empty()) << r.out;
    int built = -1, of = -1, k = -1;
    double head = -1, total = -1, lo = -1, hi = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "  ## WARNING: AM_BLPRISM: %d OF THE %d LAYERS ASKED BUILT, HEIGHT %lf OF %lf", &built,
                          &of, &head, &total),
              4)
        << line;
    EXPECT_EQ(of, layers);
    EXPECT_NEAR(total, asked[std::size_t(layers)], 1e-3 * total);
    const std::size_t at = line.find("; WALL " + std::to_string(wall) + ": ");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "; WALL %*d: %d LAYER(S) BUILT, HEIGHT %lf TO %lf", &k, &lo, &hi), 3) << line;
    EXPECT_EQ(built, k);
    ASSERT_GE(k, 1) << line;
    EXPECT_LE(lo, hi);
    EXPECT_NEAR(head, lo, 1e-3 * lo) << line;
    // the points of layer k, measured off the wall, within the line's range; the stack is held
    // below the law there
    const layer_columns::Layered m = layer_columns::read_layered("fillet.bl.mesh", wall, kept_layers::kDomains, layers);
    double least = 1e300, most = 0;
    int measured = 0, held = 0, outside = 0;
    for (const auto& col : layer_columns::columns(m)) {
      if (col.layers() < k) continue;
      const double h = layer_columns::wall_distance(m, m.X(col.points[std::size_t(k)]));
      least = std::min(least, h), most = std::max(most, h), ++measured;
      outside += h > hi * (1 + 0.05);
      held += layer_columns::wall_distance(m, m.X(col.points.back())) < 0.95 * asked[std::size_t(col.layers())];
    }
    std::printf("  %s: %d layers built, the line's heights %.4g to %.4g, measured %.4g to %.4g on %d columns\n", f.what, k, lo,
                hi, least, most, measured);
    ASSERT_GT(measured, 0);
    // (a point the layers' own remeshing placed between two columns may carry one on here: 5 %; and
    // where the steps held to the metric's size lean, the columns followed here from point to point
    // may step onto a neighbour's column or onto such a point, higher than the one the run built
    // on it: up to 4 in 94 columns of the fillet growing by 1.4, whose own points stand within the
    // line's heights)
    EXPECT_GE(least, lo * (1 - 0.05)) << line;
    EXPECT_LE(outside, std::max(1, measured / 20)) << outside << " of " << measured << " columns beyond the line's heights by "
                                                   << "more than 5 %, up to " << most << ": " << line;
    // and the line says no refusal where nothing was proposed
    EXPECT_EQ(line.find(" OF ITS 0 POINTS"), std::string::npos) << line;
    EXPECT_EQ(line.find("REFUSED WITH CODE 0,"), std::string::npos) << line;
    EXPECT_LT(hi, 0.95 * asked[std::size_t(k)]) << "the line gives the law's height, not the one built: " << line;
    const kept_layers::LowWords said = kept_layers::low_words(line);
    EXPECT_GE(said.n, held / 2) << held << " columns held low: " << line;
    EXPECT_NE(line.find("WITH STEPS HELD TO THE SIZE OF THE METRIC"), std::string::npos) << line;
  }
}
