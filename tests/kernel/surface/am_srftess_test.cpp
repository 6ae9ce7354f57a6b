/*
 * Drives am_inssrftess_ on a small planar mesh and checks how many points enter, in which sweep,
 * and whether the triangles still cover the square. Square builds the mesh, its edge table and its
 * point filter by hand, run calls the insertion and returns the text it prints, and area measures
 * the triangles left in m. Counts per sweep are read from that text, totals from the
 * SrfTessInsertion record. A run changes the mesh, so each test builds its own Square.
 */
#include "kernel/surface/am_srftess.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The unit square of two triangles in the plane z = 0 (corners: line points with normal +z), and
// n points inside it appended with germ 0, all in the isotropic metric of size 0.05, with a point
// filter holding the corners.
struct Square {
  std::unique_ptr<msh> m = std::make_unique<msh>();
  std::vector<int> list, locta;
  std::vector<double> bocta;

  explicit Square(const std::vector<std::array<double, 2>>& inside) {
    MeshCapacities cap;
    cap.npmax = 200, cap.nbpmax = 200, cap.nfamax = 600, cap.nemax = 1, cap.nwmax = 800;
    vardoa_SetCapacities(m.get(), cap);
    vardoa_AllocMesh(m.get());
    msh& r = *m;
    r.dim = 3;
    am_setopt_(3, 0, r.coord, r.nopt, r.iopt, r.dopt, 0);
    at(r.iopt, Iopt::verbosity) = 1;
    gloinihashefr_(&r, 1000, 1000);
    const double c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) add(c[i][0], c[i][1], 1);
    for (const auto& p : inside) list.push_back(add(p[0], p[1], 2));
    const int t[2][3] = {{1, 2, 3}, {3, 4, 1}};
    for (int f = 0; f < 2; ++f) {
      for (int k = 0; k < 3; ++k) r.bface[4 * f + k] = t[f][k];
      r.lfasu[f] = 1;
    }
    // Entry k is the neighbour across the side facing vertex k. In (1, 2, 3) and (3, 4, 1) the
    // vertex facing the diagonal 1-3 stands second, so both links go in the second entry.
    r.fsufa[4 * 0 + 1] = 2, r.fsufa[4 * 1 + 1] = 1;
    r.nface = 2;
    // Names one triangle holding the vertex: 4 lies only in triangle 2, 2 only in triangle 1, and
    // the shared 1 and 3 take triangle 1.
    for (int v = 1; v <= 4; ++v) r.base[v - 1] = v == 2 ? 1 : v == 4 ? 2 : 1;
    // The third value is 1 on the four outer sides and 0 on the diagonal, which has a triangle on
    // both sides.
    const int edges[5][3] = {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {1, 4, 1}, {1, 3, 0}};
    for (const auto& e : edges) {
      const int rec[4] = {e[0], e[1], e[2], 1};
      int ierr = 0;
      glovaddhashefr_(&r, rec, ierr);
    }
    locta.assign(11 * 64, 0);
    bocta.assign(6 * 64, 0.0);
    const double box[6] = {-0.1, 1.1, -0.1, 1.1, -0.1, 0.1};
    int nocta = 0, ierr = 0;
    emptypoifilter_(3, 11, 6, 63, nocta, locta.data(), bocta.data(), box, ierr);
    for (int v = 1; v <= 4; ++v) inspoifilter_(3, 11, 6, 63, nocta, 0, v, r.coord, locta.data(), bocta.data(), ierr);
  }
  int add(double x, double y, int type) {
    msh& r = *m;
    const int v = ++r.npoin, b = ++r.nbpoi;
    r.coord[3 * (v - 1)] = x, r.coord[3 * (v - 1) + 1] = y, r.coord[3 * (v - 1) + 2] = 0;
    r.lpoib[v - 1] = b;
    int* bi = r.bconi + 6 * (b - 1);
    bi[0] = v, bi[3] = type, bi[4] = 1;
    r.bconr[5 * (b - 1) + 4] = 1.0;
    double* q = r.usrmet1 + 6 * (v - 1);
    // Diagonal of the symmetric metric: 1 / 0.05^2 = 400, so a length of 0.05 measures 1.
    q[0] = q[3] = q[5] = 1.0 / 0.0025;
    return v;
  }
  std::string run(SrfTessInsertion& ins) {
    int io[kInsIoptLen];
    double ro[kInsRoptLen];
    inssetopt_(0, io, ro);
    inssetgeoapp_(0, io, ro, -1.0);
    return capture::output_of([&] {
      am_inssrftess_(*m, io, ro, 4, int(list.size()), list.data(), locta.data(), bocta.data(), 0.0, ins);
    });
  }
  // Checks orientation as well: a flipped triangle fails here instead of quietly cancelling
  // against another area in the sum.
  double area() const {
    double s = 0.0;
    for (int f = 0; f < m->nface; ++f) {
      const int* t = m->bface + 4 * f;
      if (t[0] <= 0) continue;
      const double *a = m->coord + 3 * (t[0] - 1), *b = m->coord + 3 * (t[1] - 1), *c = m->coord + 3 * (t[2] - 1);
      const double ar = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
      EXPECT_GT(ar, 0.0);
      s += ar;
    }
    return s;
  }
};

std::vector<std::array<double, 2>> ten_points() {
  std::vector<std::array<double, 2>> p;
  // 3i mod 10 takes the values 0 to 9 once each, so no two points share an x or a y. The nearest
  // pairs are about 0.22 apart, over four times the metric size.
  for (int i = 0; i < 10; ++i) p.push_back({0.1 + 0.08 * i, 0.15 + 0.07 * ((3 * i) % 10)});
  return p;
}

TEST(TessellationInsertion, SweepsOfStridesSevenThreeOne) {
  Square s(ten_points());
  SrfTessInsertion ins;
  const std::string out = s.run(ins);
  // entries 1 and 8, then 4, 7 and 10, then the other five; the stride-1 sweep rejected none
  const std::size_t a = out.find(" nrej "), b = out.find(" nrej ", a + 1), c = out.find(" nrej ", b + 1);
  ASSERT_NE(c, std::string::npos) << out;
  EXPECT_EQ(out.find(" nrej ", c + 1), std::string::npos) << out;
  auto nins = [&](std::size_t at) { return std::stoi(out.substr(out.find(" nins ", at) + 6)); };
  EXPECT_EQ(nins(a), 2);
  EXPECT_EQ(nins(b), 3);
  EXPECT_EQ(nins(c), 5);
  EXPECT_EQ(ins.inserted, 10);
  EXPECT_EQ(ins.rejected, 0);
  // The points start with base 0, so a positive value shows that the insertion gave them a
  // triangle.
  for (int v : s.list) EXPECT_GT(s.m->base[v - 1], 0);
  EXPECT_NEAR(s.area(), 1.0, 1e-12);
}

TEST(TessellationInsertion, PointsSetAsideAreFiltered) {
  Square s(ten_points());
  // A germ of -1 instead of 0 sets the third point aside; 9 inserted and 1 filtered then account
  // for the ten.
  s.m->base[s.list[2] - 1] = -1;
  SrfTessInsertion ins;
  const std::string out = s.run(ins);
  EXPECT_EQ(ins.inserted, 9);
  EXPECT_EQ(ins.filtered, 1);
  EXPECT_NE(out.find("1 total filtered"), std::string::npos) << out;
  EXPECT_NEAR(s.area(), 1.0, 1e-12);
}

}  // namespace
