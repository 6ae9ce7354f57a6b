/*
 * Hand-made meshes and point lists go through four routines, and the values that come back are
 * compared with ones worked out by hand. The inputs are built in memory, in the flat arrays of a
 * mesh record with vertices numbered from 1, and options travel in a parser record. Results are
 * read from captured standard output, from a solution file, or from the arrays changed in place.
 * The tests that touch files first enter a directory of their own, because the names they use are
 * relative.
 */
#include "driver/vardoa_testfields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/vardoa_read.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

// Arrays of the mesh record come from the heap: the record frees them.
template <class T>
T* heap_copy(const std::vector<T>& v) {
  // The extra zeroed element keeps the request above zero bytes even for an empty vector.
  T* p = static_cast<T*>(std::calloc(v.size() + 1, sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

// Ties the parser's set-up and release to a scope, so a failed ASSERT, which returns early from
// the test, still releases it.
struct Options {
  Parser p;
  Options() { vardoa_IniParser(&p); }
  ~Options() { vardoa_FreeParser(&p); }
};

TEST(TestFields, CountBoundaryPointsByType) {
  const std::vector<int> types = {0, 1, 2, 3, -1};
  std::vector<int> bconi(6 * types.size(), 0);
  // Each point owns six integers and its type is the fourth, so point 2 has it at index 15. The
  // expected counts, 3 + 1 + 1, add up to the five points: the values 3 and -1 are counted too.
  for (std::size_t k = 0; k < types.size(); ++k) bconi[6 * k + 3] = types[k];
  const std::string out = capture::output_of([&] { countbdry(int(types.size()), bconi.data()); });
  EXPECT_EQ(out,
            "           3 Points inside surfaces \n"
            "           1 Points along  lines \n"
            "           1 Points corners  \n");
}

TEST(TestFields, PerTetrahedronFieldOfTheCornerTetrahedron) {
  readers::InDir dir("soltet");
  ASSERT_TRUE(dir.ok());
  auto m = std::make_unique<msh>();
  m->ldcoord = 3;
  m->npoin = 5;
  m->nelem = 2;
  m->coord = heap_copy<double>({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  m->intmat = heap_copy<int32_t>({1, 2, 3, 4, 2, 3, 4, 5});
  capture::output_of([&] { vardoa_createsolet(m.get()); });
  const readers::Kwd k = readers::read_kwd("soltet.sol", GmfSolAtTetrahedra);
  ASSERT_EQ(k.count, 2);
  ASSERT_EQ(k.types.size(), 1u);
  // The first centroid is (0.25, 0.25, 0.25), and 0.25 to the fourth power is 0.00390625.
  EXPECT_DOUBLE_EQ(k.reals[0][0], std::cos(0.00390625));  // cos(0.25^2 0.25 0.25)
  const double c = 0.5;                                      // the mean of the second one, (0.5, 0.5, 0.5)
  EXPECT_DOUBLE_EQ(k.reals[1][0], std::cos(c * c * c * c));
}

TEST(TestFields, DirectionFieldsAsTheReaderGivesThem) {
  Options o;
  auto m = std::make_unique<msh>();
  const std::vector<double> xy = {0.1, 0.2, 0, 0.9, 0.3, 0, 0.2, 0.9, 0, 0.8, 0.95, 0, 0.3, 0.3, 0, -0.5, 0.1, 0};
  const int n = int(xy.size() / 3);
  m->coord = heap_copy(xy);
  for (int fun : {1, 2, 3, 4, 0}) {
    o.p.dirFun = fun;
    // The filler 7 shows which entries a call leaves alone; `want` starts from it too, so an
    // untouched entry compares equal.
    std::vector<double> dir(6 * std::size_t(n), 7.0);
    vardoa_setdirection1(&o.p, m.get(), nullptr, n, dir.data());
    for (int p = 0; p < n; ++p) {
      double want[6] = {7, 7, 7, 7, 7, 7};
      direction_of(fun, xy[3 * std::size_t(p)], xy[3 * std::size_t(p) + 1], want);
      // Six values a point: two vectors of three components, one after the other.
      for (int k = 0; k < 6; ++k) EXPECT_EQ(dir[6 * std::size_t(p) + std::size_t(k)], want[k]) << fun << " " << p;
      if (fun == 2) {
        const double two[6] = {1, 1, 0, 0, 1, 0};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(dir[6 * std::size_t(p) + std::size_t(k)], two[k]);
      }
      if (fun == 4 || fun == 0) {
        for (int k = 0; k < 6; ++k) EXPECT_EQ(dir[6 * std::size_t(p) + std::size_t(k)], 7.0);
      }
    }
  }
  // the two fields of "-dirfun 1" by region, and the rotating field of 3 near the origin
  o.p.dirFun = 1;
  std::vector<double> d(6 * std::size_t(n));
  vardoa_setdirection1(&o.p, m.get(), nullptr, n, d.data());
  // (0.1, 0.2) lies in region 3 (y >= x, y < 1 - x), (0.9, 0.3) in region 2, (0.8, 0.95) in 4
  EXPECT_EQ(d[0], 0.0);
  EXPECT_EQ(d[1], 1.0);
  EXPECT_EQ(d[6 * 1 + 1], 1.0);
  EXPECT_EQ(d[6 * 3], 1.0);
  EXPECT_EQ(d[6 * 3 + 4], 1.0);
  o.p.dirFun = 3;
  vardoa_setdirection1(&o.p, m.get(), nullptr, n, d.data());
  // Point 4 is (0.3, 0.3), at an angle of pi/4, so the first vector is about (-0.707, 0.707), at
  // right angles to the radius.
  const double t = std::atan2(0.3, 0.3);
  EXPECT_DOUBLE_EQ(d[6 * 4], -std::sin(t));
  EXPECT_DOUBLE_EQ(d[6 * 4 + 1], std::cos(t));
}

TEST(TestFields, ReferenceOneTakesTheBackgroundReference) {
  readers::InDir dir("mapref");
  ASSERT_TRUE(dir.ok());
  // background: the rectangle [0,2]x[0,1] of the plane z = 0, reference 5 for x < 1, 7 beyond
  {
    const int64_t h = GmfOpenMesh("bk.meshb", GmfWrite, 2, 3);
    ASSERT_NE(h, 0);
    const double v[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    GmfSetKwd(h, GmfVertices, 6);
    for (const auto& p : v) GmfSetLin(h, GmfVertices, p[0], p[1], 0.0, 0);
    GmfSetKwd(h, GmfTriangles, 4);
    GmfSetLin(h, GmfTriangles, 1, 2, 5, 5);
    GmfSetLin(h, GmfTriangles, 1, 5, 4, 5);
    GmfSetLin(h, GmfTriangles, 2, 3, 6, 7);
    GmfSetLin(h, GmfTriangles, 2, 6, 5, 7);
    // The file must be closed before the mapping opens it by name.
    GmfCloseMesh(h);
  }
  Options o;
  o.p.back = strdup("bk.meshb");
  auto m = std::make_unique<msh>();
  m->ldcoord = 3;
  m->dim = 3;
  // four small triangles: left of reference 1, left of reference 3, right of reference 1 and one
  // of reference 1 far away from the background
  m->coord = heap_copy<double>({0.2, 0.2, 0, 0.4, 0.2, 0, 0.2, 0.4, 0.0, 1.5, 0.2, 0.01, 1.7, 0.2, 0.01, 1.5, 0.4, 0.01,
                                10, 10, 0, 10.2, 10, 0, 10, 10.2, 0});
  m->npoin = 9;
  m->nface = 4;
  // Four integers a triangle, three vertices and then the reference, so triangle i has its
  // reference at 4i + 3. The first two triangles share their vertices and differ only in
  // reference, which makes the reference alone decide between them; the third lies 0.01 above the
  // background plane and must still find it.
  m->bface = heap_copy<int32_t>({1, 2, 3, 1, 1, 2, 3, 3, 4, 5, 6, 1, 7, 8, 9, 1});
  const std::string out = capture::output_of([&] { EXPECT_EQ(vardoa_mapRef(&o.p, m.get(), nullptr), 1); });
  EXPECT_EQ(m->bface[3], 5) << out;
  EXPECT_EQ(m->bface[7], 3);  // another reference is left alone
  EXPECT_EQ(m->bface[11], 7) << out;
  EXPECT_EQ(m->bface[15], 1);  // projects into no background triangle
  // A null parser or a null mesh gives the same return value, 1, as the completed mapping.
  EXPECT_EQ(vardoa_mapRef(nullptr, m.get(), nullptr), 1);
  EXPECT_EQ(vardoa_mapRef(&o.p, nullptr, nullptr), 1);
}

}  // namespace
