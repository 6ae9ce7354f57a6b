#include "metric/am_implmet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

using capture::output_of;

// Appends a regular tetrahedron of edge h with its first vertex at o (positive orientation) and
// returns its four vertex numbers; with `first` > 0 that existing vertex is its first vertex;
// `mirror` exchanges two vertices (an inverted tetrahedron).
std::vector<int> add_regular(std::vector<double>& coord, const double* o, double h, bool mirror = false, int first = 0) {
  const double p[4][3] = {{0, 0, 0}, {h, 0, 0}, {h / 2, h * std::sqrt(3.0) / 2, 0},
                          {h / 2, h * std::sqrt(3.0) / 6, h * std::sqrt(2.0 / 3.0)}};
  std::vector<int> v;
  for (int j = 0; j < 4; ++j) {
    if (j == 0 && first > 0) {
      v.push_back(first);
      continue;
    }
    for (int c = 0; c < 3; ++c) coord.push_back(o[c] + p[j][c]);
    v.push_back(int(coord.size() / 3));
  }
  if (mirror) std::swap(v[1], v[2]);
  return v;
}

void expect_iso(const double* m, double value, const std::string& what) {
  const double want[6] = {value, 0, 0, value, 0, value};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], want[k], 1e-12 * value) << what << " component " << k + 1;
}

TEST(ImpliedMetric, VolumeMeanOfTheTetrahedra) {
  const double dflt = 1.0 / 49.0;  // 1/hmax^2 with hmax = 7
  struct Case {
    const char* name;
    double h1, h2;   // edges of the two tetrahedra (h2 = 0: one tetrahedron)
    bool inverted;   // the tetrahedra are inverted
  };
  for (const Case c : {Case{"one", 0.5, 0, false}, Case{"two", 0.5, 2.0, false}, Case{"inverted", 0.5, 2.0, true}}) {
    std::vector<double> coord;
    std::vector<int> tets;
    const double o[3] = {1, 2, 3};
    const std::vector<int> a = add_regular(coord, o, c.h1, c.inverted);
    tets.insert(tets.end(), a.begin(), a.end());
    const int shared = a[0];
    if (c.h2 > 0) {
      // The second tetrahedron shares the first vertex of the first.
      const std::vector<int> b = add_regular(coord, o, c.h2, c.inverted, shared);
      tets.insert(tets.end(), b.begin(), b.end());
    }
    coord.insert(coord.end(), {9, 9, 9});  // a vertex on no tetrahedron
    const int np = int(coord.size() / 3), ne = int(tets.size() / 4);
    std::vector<double> met(std::size_t(6 * np), -3.0), work(static_cast<std::size_t>(np));
    int ierr = -1;
    const std::string out = output_of([&] {
      am_tetmet0_(np, ne, {coord.data(), 3}, {tets.data(), 4}, {met.data(), 6}, dflt, Vec1<double>(work.data()), ierr);
    });
    EXPECT_EQ(out, "") << c.name;
    EXPECT_EQ(ierr, 0);
    expect_iso(&met[std::size_t(6 * (np - 1))], dflt, std::string(c.name) + " free vertex");
    if (c.inverted) {
      for (int p = 1; p <= np; ++p) expect_iso(&met[std::size_t(6 * (p - 1))], dflt, std::string(c.name));
      continue;
    }
    for (int j = 1; j < 4; ++j) expect_iso(&met[std::size_t(6 * (tets[std::size_t(j)] - 1))], 1 / (c.h1 * c.h1), c.name);
    if (c.h2 > 0) {
      // The shared vertex: the log-mean with the weights w = 6V = h^3 / sqrt(2).
      const double w1 = std::pow(c.h1, 3), w2 = std::pow(c.h2, 3);
      const double h = std::pow(c.h1, w1 / (w1 + w2)) * std::pow(c.h2, w2 / (w1 + w2));
      expect_iso(&met[std::size_t(6 * (shared - 1))], 1 / (h * h), "shared");
      for (int j = 5; j < 8; ++j) expect_iso(&met[std::size_t(6 * (tets[std::size_t(j)] - 1))], 1 / (c.h2 * c.h2), "second");
    } else {
      expect_iso(&met[std::size_t(6 * (shared - 1))], 1 / (c.h1 * c.h1), c.name);
    }
  }
}

TEST(ImpliedMetric, CallerWeightsAndBoundingBoxDefault) {
  std::vector<double> coord;
  const double o[3] = {0, 0, 0};
  std::vector<int> tets = add_regular(coord, o, 1.0);
  coord.insert(coord.end(), {4, 0, 0});  // extents 4, sqrt(3)/2, sqrt(2/3): default 1/16
  const std::vector<double> weight = {2.5};
  std::vector<double> met(30), work(5);
  int ierr = -1;
  am_tetmet_(5, 1, {coord.data(), 3}, {tets.data(), 4}, Vec1<const double>(weight.data()), {met.data(), 6},
             Vec1<double>(work.data()), ierr);
  for (int p = 1; p <= 4; ++p) expect_iso(&met[std::size_t(6 * (p - 1))], 1.0, "tet");
  expect_iso(&met[24], 1.0 / 16, "free");
}

TEST(ImpliedMetric, BackgroundRegionByThreshold) {
  // Two separate tetrahedra; the scalar is 5 on the first, 1 on one vertex of the second.
  std::vector<double> coord;
  const double o1[3] = {0, 0, 0}, o2[3] = {5, 0, 0};
  std::vector<int> tets = add_regular(coord, o1, 1.0);
  const std::vector<int> b = add_regular(coord, o2, 0.5);
  tets.insert(tets.end(), b.begin(), b.end());
  const std::vector<double> scalar = {5, 5, 5, 5, 5, 5, 1, 5}, weight = {1, 1};
  const double def[6] = {0.01, 0, 0, 0.02, 0, 0.03};
  std::vector<double> met(48), work(8);
  int ierr = -1;
  const std::string out = output_of([&] {
    am_backmet_(8, 2, {coord.data(), 3}, {tets.data(), 4}, Vec1<const double>(weight.data()),
                Vec1<const double>(scalar.data()), 1.0, {met.data(), 6}, def, Vec1<double>(work.data()), ierr);
  });
  EXPECT_EQ(out, "");
  for (int p = 1; p <= 4; ++p)
    for (int k = 0; k < 6; ++k) EXPECT_EQ(met[std::size_t(6 * (p - 1) + k)], def[k]);
  for (int p = 5; p <= 8; ++p) expect_iso(&met[std::size_t(6 * (p - 1))], 4.0, "near");
}

TEST(ImpliedMetric, SurfaceMeanWeighsTwiceTheSquaredArea) {
  // Equilateral triangles of sides 1 and 2 sharing vertex 1, in the plane z = 0, and a free vertex.
  const double r3 = std::sqrt(3.0);
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0.5, r3 / 2, 0, -2, 0, 0, -1, -r3, 0, 8, 8, 8};
  const std::vector<int> faces = {1, 2, 3, 0, 1, 4, 5, 0, 0, 1, 2, 0};  // the last one deleted
  std::vector<double> met(36), work(6);
  int ierr = -1;
  EXPECT_EQ(output_of([&] {
              am_facmet0_(6, 3, {coord.data(), 3}, {faces.data(), 4}, {met.data(), 6}, 0.5, Vec1<double>(work.data()), ierr);
            }),
            "");
  for (int p : {2, 3}) expect_iso(&met[std::size_t(6 * (p - 1))], 1.0, "side 1");
  for (int p : {4, 5}) expect_iso(&met[std::size_t(6 * (p - 1))], 0.25, "side 2");
  // Weights 0.5 |n|^2: 3/8 and 6 (sixteen times): log h = (1/17) log 1 + (16/17) log 2.
  const double h = std::pow(2.0, 16.0 / 17.0);
  expect_iso(&met[0], 1 / (h * h), "shared");
  expect_iso(&met[30], 0.5, "free");
  // A collinear triangle writes its warning and contributes nothing.
  const std::vector<double> line = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  const std::vector<int> bad = {1, 2, 3, 0};
  std::vector<double> m3(18), w3(3);
  const std::string out = output_of([&] {
    am_facmet0_(3, 1, {line.data(), 3}, {bad.data(), 4}, {m3.data(), 6}, 0.5, Vec1<double>(w3.data()), ierr);
  });
  EXPECT_EQ(capture::count_of(out, "INVALID/SLIVER FACES IN SURFACE METRIC"), 1);
  for (int p = 1; p <= 3; ++p) expect_iso(&m3[std::size_t(6 * (p - 1))], 0.5, "collinear");
}

TEST(ImpliedMetric, LineMeanLengths) {
  // Line edges 1-2 (length 1) and 2-3 (length 3); vertex 4 on no line edge.
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 1, 3, 0, 5, 5, 5};
  msh mesh;
  mesh.self = &mesh;
  gloinihashefr_(&mesh, 100, 0);
  int ierr = -1;
  gloaddhashefr_(&mesh, 1, 2, 1, ierr);
  gloaddhashefr_(&mesh, 2, 3, 1, ierr);
  gloaddhashefr_(&mesh, 3, 4, 0, ierr);  // not a line edge (type 0)
  std::vector<int> list(4 * 2), iwork(4);
  std::vector<double> met(24, -1.0), work(4);
  int nlist = -1;
  am_edgmet0_(&mesh, 4, 2, nlist, {coord.data(), 3}, {list.data(), 4}, {met.data(), 6}, 0.01,
              Vec1<double>(work.data()), Vec1<int>(iwork.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nlist, 2);
  expect_iso(&met[0], 1.0, "end 1");
  expect_iso(&met[6], 0.25, "middle");  // h = (1 + 3) / 2
  expect_iso(&met[12], 1.0 / 9, "end 3");
  expect_iso(&met[18], 0.01, "off the lines");
  // A list one row short: flag 2 and met unchanged.
  std::vector<double> keep(24, -1.0);
  am_edgmet0_(&mesh, 4, 1, nlist, {coord.data(), 3}, {list.data(), 4}, {keep.data(), 6}, 0.01,
              Vec1<double>(work.data()), Vec1<int>(iwork.data()), ierr);
  EXPECT_EQ(ierr, 2);
  for (double v : keep) EXPECT_EQ(v, -1.0);
  glofreehashefr_(&mesh);
}

}  // namespace
