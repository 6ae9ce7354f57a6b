#include "kernel/adapt/am_unitmsh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/srfback.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/pushed_cube.hpp"

namespace {

using optimfix::pushed_cube;

// The bound of the late mend, stored scale (3 printed).
constexpr double kBad = 3.0 / kQualScale;

struct Measure {
  double worst = 0.0, volume = 0.0, smallest = 1e30;
};

// The worst stored quality, the volume and the smallest volume of the live tetrahedra, measured again
// from the coordinates.
Measure measure(const msh& m) {
  Measure r;
  const Cols<const int> tm(m.intmat, 4);
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  std::vector<double> vol(std::size_t(m.nelem) + 1), q(std::size_t(m.nelem) + 1), h(std::size_t(m.nelem) + 1);
  int iflag = 0;
  qualtet_(1, m.nelem, tm, xyz, met, Vec1<double>(vol.data()), Vec1<double>(q.data()), Vec1<double>(h.data()), iflag,
           1, -1.0);
  for (int t = 1; t <= m.nelem; ++t) {
    if (tm(1, t) <= 0) continue;
    const double* a = &xyz(1, tm(1, t));
    double e[3][3];
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) e[k][d] = xyz(d + 1, tm(k + 2, t)) - a[d];
    const double v = (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                      e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0])) /
                     6.0;
    r.volume += v;
    r.smallest = std::min(r.smallest, v);
    r.worst = std::max(r.worst, q[std::size_t(t - 1)]);
  }
  return r;
}

std::vector<double> coords(const msh& m) { return {m.coord, m.coord + 3 * std::size_t(m.npoin)}; }

int live_triangles(const msh& m) {
  int n = 0;
  for (int f = 1; f <= m.nface; ++f) n += m.bface[4 * std::size_t(f - 1)] > 0;
  return n;
}

// The late mend alone on m over one domain with flags tagvol, with the run's background surface
// when `back` is given; its count of changes, the new points in nnew.
int late_mend(msh& m, const std::vector<int>& tagvol, int& nnew, const SrfBackground* back = nullptr) {
  AdaptRun run;
  run.ndom = 1;
  run.tagvol = Vec1<const int>(tagvol.data());
  if (back != nullptr) run.back = *back;
  int changed = -1;
  capture::output_of([&] { changed = am_unitmshworst_(m, run, nnew); });
  return changed;
}

struct Mend {
  int changed = -1, nnew = -1;
  Measure before, after;
};

// The road's end on the record: the volume optimisation of a run that keeps its surface (surface
// adaptation off: no wall point moves), then the late mend with the surface adaptation on.
Mend mend(msh& m) {
  const std::vector<int> tagvol(8, 1);
  Mend r;
  OptimStats stats;
  int& surface = at(Vec1<int>(m.iopt), Iopt::surface_adaptation);
  const int adapt = surface;
  surface = 0;
  capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
  surface = adapt;
  r.before = measure(m);
  r.changed = late_mend(m, tagvol, r.nnew);
  r.after = measure(m);
  return r;
}

// Lifts the inner points of the pushed side z = 0 to z = 0.05: the side becomes a tent whose
// triangles around those points are not in one plane (a curved wall as a slide in one of its
// triangles' planes would leave it).
void bend_side(msh& m) {
  for (int p = 1; p <= m.npoin; ++p) {
    double* x = m.coord + 3 * std::size_t(p - 1);
    if (m.lpoib[p - 1] != 0 && x[2] == 0.0 && x[0] > 0.0 && x[0] < 3.0 && x[1] > 0.0 && x[1] < 3.0) x[2] = 0.05;
  }
}

// The background surface of the run as a copy of the record's boundary, numbered by boundary point
// (each boundary point's background vertex is itself), with a germ triangle per vertex; points at
// z = `from` are at z = `to` in the copy (the geometry the mesh's chords approximate).
struct BoundaryBackground : fixtures::SrfBack {
  explicit BoundaryBackground(msh& m, double from = 0.0, double to = 0.0) {
    const int nb = m.nbpoi, nf = m.nface;
    const Cols<int> bconi(m.bconi, 6);
    coorb.resize(std::size_t(nb) * 3);
    lpobb.resize(std::size_t(nb));
    bboni.assign(m.bconi, m.bconi + std::size_t(nb) * 6);
    bbonr.assign(m.bconr, m.bconr + std::size_t(nb) * 5);
    for (int ib = 1; ib <= nb; ++ib) {
      const int v = bconi(1, ib);
      double* x = &coorb[std::size_t(ib - 1) * 3];
      for (int d = 0; d < 3; ++d) x[d] = m.coord[std::size_t(v - 1) * 3 + std::size_t(d)];
      if (x[2] == from) x[2] = to;
      lpobb[std::size_t(ib - 1)] = ib;
      bboni[std::size_t(ib - 1) * 6] = ib;
      bconi(2, ib) = ib;
    }
    bfasb.assign(m.bface, m.bface + std::size_t(nf) * 4);
    fsufb.assign(m.fsufa, m.fsufa + std::size_t(nf) * 4);
    lfasb.assign(m.lfasu, m.lfasu + nf);
    rfacb.assign(std::size_t(nf) * 3, 0.0);
    germ.assign(std::size_t(nb), 0);
    fmark.assign(std::size_t(nf), 0);
    for (int f = 1; f <= nf; ++f) {
      int* t = &bfasb[std::size_t(f - 1) * 4];
      for (int k = 0; k < 3; ++k) t[k] = m.lpoib[t[k] - 1];
      const double* a = &coorb[std::size_t(t[0] - 1) * 3];
      const double* b1 = &coorb[std::size_t(t[1] - 1) * 3];
      const double* c = &coorb[std::size_t(t[2] - 1) * 3];
      const double u[3] = {b1[0] - a[0], b1[1] - a[1], b1[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      double* n = &rfacb[std::size_t(f - 1) * 3];
      n[0] = u[1] * w[2] - u[2] * w[1], n[1] = u[2] * w[0] - u[0] * w[2], n[2] = u[0] * w[1] - u[1] * w[0];
      const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int d = 0; d < 3; ++d) n[d] /= l;
      for (int k = 0; k < 3; ++k) germ[std::size_t(t[k] - 1)] = f;
    }
    wire(nb, nf);
  }

  // The distance from x to the nearest background triangle of reference ref.
  double distance(const double* x, int ref) const {
    double best = 1e30;
    for (int f = 1; f <= b.nfacb; ++f) {
      if (lfasb[std::size_t(f - 1)] != ref) continue;
      const int* t = &bfasb[std::size_t(f - 1) * 4];
      const double* p[3] = {&coorb[std::size_t(t[0] - 1) * 3], &coorb[std::size_t(t[1] - 1) * 3],
                            &coorb[std::size_t(t[2] - 1) * 3]};
      const double* n = &rfacb[std::size_t(f - 1) * 3];
      const double h = (x[0] - p[0][0]) * n[0] + (x[1] - p[0][1]) * n[1] + (x[2] - p[0][2]) * n[2];
      const double q[3] = {x[0] - h * n[0], x[1] - h * n[1], x[2] - h * n[2]};
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        const double* a = p[k];
        const double* c = p[(k + 1) % 3];
        const double e[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]}, r[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
        const double s = (e[1] * r[2] - e[2] * r[1]) * n[0] + (e[2] * r[0] - e[0] * r[2]) * n[1] +
                         (e[0] * r[1] - e[1] * r[0]) * n[2];
        inside = inside && s >= -1e-12;
      }
      if (inside) best = std::min(best, std::fabs(h));
    }
    return best;
  }
};


// The late mend's seeds of the optimisation that follows, ledg1(1..nnew): some, all live tetrahedra.
void expect_live_seeds(const msh& m, int nnew) {
  ASSERT_GT(nnew, 0);
  for (int i = 0; i < nnew; ++i) {
    const int t = m.ledg1[i];
    ASSERT_GE(t, 1);
    ASSERT_LE(t, m.nelem);
    EXPECT_GT(m.intmat[std::size_t(t - 1) * 4], 0);
  }
}

}  // namespace

// The inner points of the side z = 0 of the pushed cube make flat tetrahedra on that side: the
// volume optimisation of a run that keeps its surface keeps them (it moves interior points only),
// the late mend slides those wall points in their side until the worst tetrahedron of each shell is
// better.
TEST(WorstWallPoints, TheVolumeOptimisationKeepsTheFlatWallTetrahedraTheWallMoveMendsThem) {
  auto r = pushed_cube();
  msh& m = *r;
  const int nface = m.nface;
  const Mend k = mend(m);
  ASSERT_GT(k.before.worst, kBad) << "the old road keeps a tetrahedron worse than the bound";
  EXPECT_GT(k.changed, 0);
  EXPECT_LT(k.after.worst, k.before.worst);
  EXPECT_GT(k.after.smallest, 0.0);
  EXPECT_NEAR(k.after.volume, 27.0, 1e-9);
  EXPECT_NEAR(k.before.volume, 27.0, 1e-9);
  EXPECT_EQ(m.nface, nface);
  // the boundary points stay on their sides, the side z = 0 in its plane
  for (int p = 1; p <= m.npoin; ++p) {
    if (m.lpoib[p - 1] == 0) continue;
    const double* x = m.coord + 3 * std::size_t(p - 1);
    int on = 0;
    for (int d = 0; d < 3; ++d) on += std::fabs(x[d]) <= 1e-12 || std::fabs(x[d] - 3.0) <= 1e-12;
    EXPECT_GE(on, 1) << "boundary point " << p << " left the cube's sides";
  }
  // the seeds of the optimisation that follows are live tetrahedra
  expect_live_seeds(m, k.nnew);
}

// Where the wall may not change, nothing moves: surface adaptation off, the pushed side frozen, the
// pushed side bent (its inner points lifted off the plane, so no point's triangles share one plane
// and a slide in one of them would leave the surface), or no tetrahedron worse than the bound.
TEST(WorstWallPoints, FrozenOrGoodWallsKeepTheirPoints) {
  enum class Kind { surface_off, side_frozen, side_bent, nothing_bad };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {{"surface adaptation off", Kind::surface_off},
                        {"side z = 0 frozen", Kind::side_frozen},
                        {"side z = 0 bent", Kind::side_bent},
                        {"nothing worse than the bound", Kind::nothing_bad}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = pushed_cube();
    msh& m = *r;
    if (c.kind == Kind::surface_off) at(Vec1<int>(m.iopt), Iopt::surface_adaptation) = 0;
    if (c.kind == Kind::side_frozen) {
      // every side adapted except the references of the triangles in z = 0
      if (!m.tagsurf) m.tagsurf = static_cast<int32_t*>(std::calloc(std::size_t(m.nsurf) + 1, sizeof(int32_t)));
      for (int s = 0; s < m.nsurf; ++s) m.tagsurf[s] = 1;
      for (int f = 1; f <= m.nface; ++f) {
        bool bottom = true;
        for (int k = 0; k < 3; ++k) bottom = bottom && m.coord[3 * std::size_t(m.bface[4 * (f - 1) + k] - 1) + 2] == 0.0;
        if (bottom) m.tagsurf[m.lfasu[f - 1] - 1] = 0;
      }
    }
    if (c.kind == Kind::side_bent)
      for (int p = 1; p <= m.npoin; ++p) {
        double* x = m.coord + 3 * std::size_t(p - 1);
        if (m.lpoib[p - 1] != 0 && x[2] == 0.0 && x[0] > 0.0 && x[0] < 3.0 && x[1] > 0.0 && x[1] < 3.0) x[2] = 0.05;
      }
    if (c.kind == Kind::nothing_bad) {
      // the bound above every tetrahedron: the worst is made just better than it
      const std::vector<int> tagvol(8, 1);
      OptimStats stats;
      capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
      for (int t = 1; t <= m.nelem; ++t) m.vele1[t - 1] = std::min(m.vele1[t - 1], 0.9 * kBad);
    }
    // the boundary points of the optimised mesh, before the mend
    const std::vector<int> tagvol(8, 1);
    if (c.kind != Kind::nothing_bad) {
      OptimStats stats;
      capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
    }
    const std::vector<double> x0 = coords(m);
    int nnew = -1;
    const int changed = late_mend(m, tagvol, nnew);
    EXPECT_EQ(changed, 0);
    for (int p = 1; p <= m.npoin; ++p) {
      if (m.lpoib[p - 1] == 0) continue;
      for (int d = 0; d < 3; ++d) EXPECT_EQ(m.coord[3 * std::size_t(p - 1) + d], x0[3 * std::size_t(p - 1) + d]);
    }
  }
}

// The pushed side bent into a tent is a curved wall: no point's triangles share one plane, so the
// plane slide leaves its flat tetrahedra as the volume optimisation does. With the run's background
// surface the mend moves those points to targets put back onto that surface, until the worst
// tetrahedron of each shell is better: the worst quality falls, every tetrahedron stays positive,
// the boundary keeps its triangles and every moved point lies on the background surface of its wall.
TEST(WorstWallPoints, CurvedWallPointsMoveOntoTheBackgroundSurface) {
  auto r = pushed_cube();
  msh& m = *r;
  bend_side(m);
  // a run without the chord tolerance, which keeps curved walls' points where they are
  at(Vec1<double>(m.dopt), Dopt::geometric_tolerance) = 0.0;
  // the geometry bulges a little further than the mesh's chords
  BoundaryBackground back(m, 0.05, 0.06);
  const std::vector<int> tagvol(8, 1);
  OptimStats stats;
  capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
  const Measure before = measure(m);
  ASSERT_GT(before.worst, kBad) << "the old road keeps a tetrahedron worse than the bound";
  const std::vector<double> x0 = coords(m);
  const int nface = live_triangles(m);
  int nnew = -1;
  const int changed = late_mend(m, tagvol, nnew, &back.b);
  const Measure after = measure(m);
  EXPECT_GT(changed, 0);
  EXPECT_LT(after.worst, before.worst);
  EXPECT_GT(after.smallest, 0.0);
  // a wall-edge swap replaces two triangles by two new ones
  EXPECT_EQ(live_triangles(m), nface);
  int moved = 0;
  for (int p = 1; p <= m.npoin; ++p) {
    if (m.lpoib[p - 1] == 0) continue;
    const double* x = m.coord + 3 * std::size_t(p - 1);
    if (x[0] == x0[3 * std::size_t(p - 1)] && x[1] == x0[3 * std::size_t(p - 1) + 1] &&
        x[2] == x0[3 * std::size_t(p - 1) + 2])
      continue;
    ++moved;
    // the moved point's own wall: the reference of a triangle around it
    int ref = 0;
    for (int f = 1; f <= m.nface && ref == 0; ++f)
      for (int k = 0; k < 3; ++k)
        if (m.bface[4 * std::size_t(f - 1) + std::size_t(k)] == p) ref = m.lfasu[f - 1];
    EXPECT_LE(back.distance(x, ref), 1e-12) << "boundary point " << p << " left its wall";
  }
  EXPECT_GT(moved, 0);
}

namespace {

// The prism over the kite A (0, 0), B (1, -0.05), C (2, 0), D (1, 1) from z = 0 to z = 1 (A' to D'
// above), every vertex a corner and every side a reference of its own: its bottom and top are split
// along the long diagonal AC (A'C'), so the triangle ABC is a needle of height 0.05 over its side 2
// and no tetrahedron on it is good. The two triangular prisms ABC and ACD are split into three
// tetrahedra each. The fan of needle wall triangles the surface stage leaves where a thin layer
// crosses a finely split line is of this kind: its points are line points, which no point move
// takes, and no volume move changes a wall triangle.
std::unique_ptr<msh> kite_prism() {
  const double yb = -0.05;
  const double xy[4][2] = {{0, 0}, {1, yb}, {2, 0}, {1, 1}};
  std::vector<cavfix::FixPoint> pts;
  for (int z = 0; z <= 1; ++z)
    for (const auto& q : xy) pts.push_back({q[0], q[1], double(z), 0, 0, 0, 0});
  // A B C D = 1 2 3 4, A' B' C' D' = 5 6 7 8
  std::vector<std::array<int, 4>> tets = {{1, 2, 3, 5}, {2, 3, 5, 6}, {3, 5, 6, 7},
                                          {1, 3, 4, 5}, {3, 4, 5, 7}, {4, 5, 7, 8}};
  for (auto& t : tets) {
    const auto x = [&](int v, int d) { return d == 2 ? pts[std::size_t(v - 1)].z : d == 1 ? pts[std::size_t(v - 1)].y : pts[std::size_t(v - 1)].x; };
    double u[3][3];
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) u[k][d] = x(t[std::size_t(k) + 1], d) - x(t[0], d);
    const double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                       u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    if (det < 0.0) std::swap(t[2], t[3]);
  }
  const std::vector<std::array<int, 4>> tris = {{1, 2, 3, 5}, {1, 3, 4, 5}, {5, 6, 7, 6}, {5, 7, 8, 6},
                                                {1, 2, 5, 1}, {2, 6, 5, 1}, {2, 3, 6, 2}, {3, 7, 6, 2},
                                                {3, 4, 7, 3}, {4, 8, 7, 3}, {4, 1, 5, 4}, {4, 5, 8, 4}};
  auto c = cavfix::make_mesh(pts, tets, tris, 16);
  return optimfix::record(optimfix::source_of(*c));
}

// Whether a live boundary triangle of m has the vertices a and b.
bool wall_edge(const msh& m, int a, int b) {
  for (int f = 1; f <= m.nface; ++f) {
    const int* t = m.bface + 4 * std::size_t(f - 1);
    if (t[0] <= 0) continue;
    const bool ha = t[0] == a || t[1] == a || t[2] == a, hb = t[0] == b || t[1] == b || t[2] == b;
    if (ha && hb) return true;
  }
  return false;
}

}  // namespace

// The kite prism's needle wall triangles ABC and A'B'C': the volume optimisation and the late
// mend's point moves and collapse leave the flat tetrahedra on them (every point is a corner); the
// late mend swaps the wall edges AC and A'C' to the short diagonals BD and B'D' through the cavity
// operator, which keeps every new tetrahedron better than the bad one: the worst quality falls, the
// volumes stay positive with the prism's volume, the walls keep their number of live triangles and
// no point moves. With the bottom and top frozen, or without the run's background surface (the
// normals the swap is judged by), nothing is swapped.
TEST(WorstWallEdges, TheNeedleWallTrianglesStayTheLateMendSwapsTheirLongEdge) {
  enum class Kind { adapted, frozen, no_background };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {{"walls adapted", Kind::adapted},
                        {"bottom and top frozen", Kind::frozen},
                        {"no background surface", Kind::no_background}};
  // the prism's volume: the kite's area (2 x 1.05 / 2) times 1
  const double volume = 1.05;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = kite_prism();
    msh& m = *r;
    if (c.kind == Kind::frozen) {
      if (!m.tagsurf) m.tagsurf = static_cast<int32_t*>(std::calloc(std::size_t(m.nsurf) + 1, sizeof(int32_t)));
      for (int s = 0; s < m.nsurf; ++s) m.tagsurf[s] = s + 1 == 5 || s + 1 == 6 ? 0 : 1;
    }
    BoundaryBackground back(m);
    const std::vector<int> tagvol(8, 1);
    OptimStats stats;
    capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
    const Measure before = measure(m);
    ASSERT_GT(before.worst, kBad) << "the old road keeps a tetrahedron worse than the bound";
    ASSERT_TRUE(wall_edge(m, 1, 3));
    ASSERT_TRUE(wall_edge(m, 5, 7));
    const std::vector<double> x0 = coords(m);
    const int nlive = live_triangles(m);
    int nnew = -1;
    const int changed = late_mend(m, tagvol, nnew, c.kind == Kind::no_background ? nullptr : &back.b);
    const Measure after = measure(m);
    EXPECT_GT(after.smallest, 0.0);
    EXPECT_NEAR(after.volume, volume, 1e-12);
    EXPECT_EQ(coords(m), x0);
    EXPECT_EQ(live_triangles(m), nlive);
    if (c.kind == Kind::adapted) {
      EXPECT_GT(changed, 0);
      EXPECT_LT(after.worst, before.worst);
      EXPECT_FALSE(wall_edge(m, 1, 3));
      EXPECT_TRUE(wall_edge(m, 2, 4));
      EXPECT_FALSE(wall_edge(m, 5, 7));
      EXPECT_TRUE(wall_edge(m, 6, 8));
      // the seeds of the optimisation that follows are live tetrahedra
      expect_live_seeds(m, nnew);
    } else {
      EXPECT_EQ(changed, 0);
      EXPECT_EQ(after.worst, before.worst);
      EXPECT_TRUE(wall_edge(m, 1, 3));
      EXPECT_TRUE(wall_edge(m, 5, 7));
    }
  }
}

namespace {

// The cube [0,3]^3 of the cavity tests with its inner vertex (1, 1, 1) pushed by d.
std::unique_ptr<msh> pushed_inner_cube(const double* d) {
  auto c = cavfix::make_cube(3, 0, 0, 0);
  double* x = &c->coord[std::size_t(c->vid(1, 1, 1) - 1) * 3];
  for (int k = 0; k < 3; ++k) x[k] += d[k];
  return optimfix::record(optimfix::source_of(*c));
}

// The pushed cube of (0.75, 0.9, 0.105) after the volume optimisation, with its worst tetrahedron
// (a sliver beyond the bound) and that sliver's inner point; worst and p are 0 when the set-up
// fails (the caller asserts them).
struct PushedSliver {
  std::unique_ptr<msh> mesh;
  int worst = 0, p = 0;
  // Whether tetrahedron t has the vertex v.
  bool holds(int t, int v) const {
    const int* e = mesh->intmat + 4 * std::size_t(t - 1);
    return e[0] == v || e[1] == v || e[2] == v || e[3] == v;
  }
};

PushedSliver optimised_pushed_sliver() {
  const double push[3] = {0.75, 0.9, 0.105};
  PushedSliver r{pushed_inner_cube(push)};
  msh& m = *r.mesh;
  const std::vector<int> all(8, 1);
  OptimStats stats;
  capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(all.data()), stats, nullptr); });
  const Cols<const int> tm(m.intmat, 4);
  int worst = 1;
  for (int t = 2; t <= m.nelem; ++t)
    if (m.vele1[t - 1] > m.vele1[worst - 1]) worst = t;
  if (!(m.vele1[worst - 1] > kBad)) return r;
  r.worst = worst;
  for (int k = 1; k <= 4; ++k)
    if (m.lpoib[tm(k, worst) - 1] == 0) r.p = tm(k, worst);
  return r;
}

}  // namespace

namespace {

// The late mend's bound of its interior moves (stored scale, 2.5 printed) and the widened unit range
// of the worst tetrahedra's moves.
constexpr double kInteriorBound = 2.5 / kQualScale;
constexpr double kWideShort = 0.7071067811865476 / 1.15, kWideLong = 1.4142135623730951 * 1.15;

// The cube [0,4]^3 of the cavity tests in the metric scale^2 I (its edges `scale` long), each inner
// vertex shaken by up to amp / 2 per axis (a fixed sequence from seed0, the same on every run) and
// the inner vertex `at` (default (2, 2, 2)) then pushed by d.
std::unique_ptr<msh> shaken_cube(const double* d, unsigned seed0, double amp, double scale,
                                 std::array<int, 3> at = {2, 2, 2}) {
  auto c = cavfix::make_cube(4, 0, 0, 0);
  for (double& v : c->met) v *= scale * scale;
  unsigned seed = seed0;
  auto shake = [&seed, amp] {
    seed = seed * 1103515245u + 12345u;
    return amp * (double((seed >> 8) & 0xffffu) / 65535.0 - 0.5);
  };
  for (int i = 1; i < 4; ++i)
    for (int j = 1; j < 4; ++j)
      for (int k = 1; k < 4; ++k) {
        double* x = &c->coord[std::size_t(c->vid(i, j, k) - 1) * 3];
        for (int q = 0; q < 3; ++q) x[q] += shake();
      }
  double* x = &c->coord[std::size_t(c->vid(at[0], at[1], at[2]) - 1) * 3];
  for (int q = 0; q < 3; ++q) x[q] += d[q];
  return optimfix::record(optimfix::source_of(*c));
}

// The record's live tetrahedra and boundary triangles written as an ASCII mesh file.
void write_record(const msh& m, const std::string& name) {
  std::ofstream f(name);
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << m.npoin << "\n";
  for (int p = 1; p <= m.npoin; ++p)
    f << m.coord[3 * std::size_t(p - 1)] << " " << m.coord[3 * std::size_t(p - 1) + 1] << " "
      << m.coord[3 * std::size_t(p - 1) + 2] << " 0\n";
  const Cols<const int> tm(m.intmat, 4), bf(m.bface, 4);
  int ne = 0, nf = 0;
  for (int t = 1; t <= m.nelem; ++t) ne += tm(1, t) > 0;
  for (int t = 1; t <= m.nface; ++t) nf += bf(1, t) > 0;
  f << "Tetrahedra\n" << ne << "\n";
  for (int t = 1; t <= m.nelem; ++t)
    if (tm(1, t) > 0) f << tm(1, t) << " " << tm(2, t) << " " << tm(3, t) << " " << tm(4, t) << " 1\n";
  f << "Triangles\n" << nf << "\n";
  for (int t = 1; t <= m.nface; ++t)
    if (bf(1, t) > 0) f << bf(1, t) << " " << bf(2, t) << " " << bf(3, t) << " " << m.lfasu[t - 1] << "\n";
  f << "End\n";
}

// The metric length of edge (a, b) (mean of the two ends' lengths).
double metric_length(const msh& m, int a, int b) {
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  const double d[3] = {xyz(1, b) - xyz(1, a), xyz(2, b) - xyz(2, a), xyz(3, b) - xyz(3, a)};
  return 0.5 * (std::sqrt(tumu3_(d, met.col(a))) + std::sqrt(tumu3_(d, met.col(b))));
}

// The edges of the live tetrahedra, each once (smaller end first).
std::set<std::pair<int, int>> edges_of(const msh& m) {
  const Cols<const int> tm(m.intmat, 4);
  std::set<std::pair<int, int>> e;
  for (int t = 1; t <= m.nelem; ++t) {
    if (tm(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k)
      for (int l = k + 1; l <= 4; ++l) e.insert({std::min(tm(k, t), tm(l, t)), std::max(tm(k, t), tm(l, t))});
  }
  return e;
}

// The metric lengths of the edges of the live tetrahedra.
using EdgeLengths = std::map<std::pair<int, int>, double>;
EdgeLengths lengths_of(const msh& m) {
  EdgeLengths l;
  for (const auto& e : edges_of(m)) l[e] = metric_length(m, e.first, e.second);
  return l;
}

// Whether every edge at v that was there with length l0 ends in the widened unit range or no
// farther from it than it was.
bool in_widened_range(const msh& m, const EdgeLengths& l0, int v) {
  for (const auto& e : edges_of(m)) {
    if (e.first != v && e.second != v) continue;
    const auto old = l0.find(e);
    if (old == l0.end()) continue;
    const double l = metric_length(m, e.first, e.second);
    if (l >= kWideShort && l <= kWideLong) continue;
    if (l < kWideShort ? l < old->second - 1e-12 : l > old->second + 1e-12) return false;
  }
  return true;
}

// The metric lengths of the edges at vertex v in the unit range (mean of the two ends' lengths).
int edges_in_range(const msh& m, int v) {
  const Cols<const int> tm(m.intmat, 4);
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  std::vector<int> nbr;
  for (int t = 1; t <= m.nelem; ++t) {
    if (tm(1, t) <= 0 || (tm(1, t) != v && tm(2, t) != v && tm(3, t) != v && tm(4, t) != v)) continue;
    for (int k = 1; k <= 4; ++k)
      if (tm(k, t) != v && std::find(nbr.begin(), nbr.end(), tm(k, t)) == nbr.end()) nbr.push_back(tm(k, t));
  }
  int n = 0;
  for (const int w : nbr) {
    const double d[3] = {xyz(1, w) - xyz(1, v), xyz(2, w) - xyz(2, v), xyz(3, w) - xyz(3, v)};
    const double l = 0.5 * (std::sqrt(tumu3_(d, met.col(v))) + std::sqrt(tumu3_(d, met.col(w))));
    n += l >= std::sqrt(0.5) && l <= std::sqrt(2.0);
  }
  return n;
}

}  // namespace

// The inner vertex (1, 1, 1) of the cube pushed towards a face of its ball makes a sliver that the
// volume optimisation keeps: its own moves keep the adapted edge lengths, and every better place of
// that vertex changes one. The late mend moves interior points towards the apex that makes the
// sliver regular: the worst quality falls, no vertex goes, every volume stays positive, the walls do
// not move and no edge leaves the widened unit range of the worst tetrahedra's moves.
TEST(WorstInteriorPoints, TheVolumeOptimisationKeepsTheSliverTheInteriorMoveMendsIt) {
  struct Case {
    const char* name;
    double push[3];
  };
  const Case cases[] = {{"pushed up", {0.75, 0.9, 0.105}}, {"pushed back", {-0.8, 0.15, -0.125}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = pushed_inner_cube(c.push);
    msh& m = *r;
    const int np = m.npoin;
    const std::vector<int> tagvol(8, 1);
    OptimStats stats;
    capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
    const Measure before = measure(m);
    ASSERT_GT(before.worst, kBad) << "the old road keeps a tetrahedron worse than the bound";
    const std::vector<double> x0 = coords(m);
    const EdgeLengths l0 = lengths_of(m);
    std::vector<int> nin(std::size_t(np) + 1);
    for (int p = 1; p <= np; ++p) nin[std::size_t(p)] = edges_in_range(m, p);
    int nnew = -1;
    const int changed = late_mend(m, tagvol, nnew);
    const Measure after = measure(m);
    EXPECT_GT(changed, 0);
    EXPECT_LT(after.worst, before.worst);
    EXPECT_GT(after.smallest, 0.0);
    EXPECT_NEAR(after.volume, 27.0, 1e-9);
    EXPECT_EQ(m.npoin, np);
    int moved = 0;
    for (int p = 1; p <= m.npoin; ++p) {
      bool same = true;
      for (int d = 0; d < 3; ++d) same = same && m.coord[3 * std::size_t(p - 1) + d] == x0[3 * std::size_t(p - 1) + d];
      if (same) continue;
      EXPECT_EQ(m.lpoib[p - 1], 0) << "boundary point " << p << " moved";
      EXPECT_TRUE(edges_in_range(m, p) >= nin[std::size_t(p)] || in_widened_range(m, l0, p))
          << "point " << p << " lost an edge in the unit range and took one out of the widened range";
      ++moved;
    }
    EXPECT_GT(moved, 0);
    expect_live_seeds(m, nnew);
  }
}


namespace {

// A sliver of a shaken cube (shaken_cube) that the volume optimisation keeps, with the walls kept
// (the interior moves alone on trial): the late mend lifts it under its interior bound (2.5); the
// mesh stays valid with its volume, no boundary point moves, and no edge of the unit range leaves
// the widened range [0.707 / 1.15, 1.414 x 1.15].
struct Sliver {
  const char* what;
  std::array<int, 3> at;  // the vertex pushed
  double push[3];
  unsigned seed;
  double amp, scale;
};

void expect_lifted_under_the_bound(const Sliver& c) {
  SCOPED_TRACE(c.what);
  auto r = shaken_cube(c.push, c.seed, c.amp, c.scale, c.at);
  msh& m = *r;
  at(Vec1<int>(m.iopt), Iopt::surface_adaptation) = 0;
  const std::vector<int> tagvol(8, 1);
  OptimStats stats;
  capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
  const Measure before = measure(m);
  ASSERT_GT(before.worst, kInteriorBound) << "the volume optimisation mends the sliver itself";
  const std::vector<double> x0 = coords(m);
  const EdgeLengths l0 = lengths_of(m);
  int nnew = -1;
  EXPECT_GT(late_mend(m, tagvol, nnew), 0);
  const Measure after = measure(m);
  EXPECT_LT(after.worst, kInteriorBound) << "from " << before.worst * kQualScale;
  EXPECT_GT(after.smallest, 0.0);
  EXPECT_NEAR(after.volume, 64.0, 1e-9);
  EXPECT_EQ(m.npoin, int(x0.size() / 3));
  for (int p = 1; p <= m.npoin; ++p) {
    bool same = true;
    for (int d = 0; d < 3; ++d) same = same && m.coord[3 * std::size_t(p - 1) + d] == x0[3 * std::size_t(p - 1) + d];
    EXPECT_TRUE(same || m.lpoib[p - 1] == 0) << "boundary point " << p << " moved";
  }
  // no edge of the unit range leaves the widened range
  for (const auto& e : edges_of(m)) {
    const auto old = l0.find(e);
    if (old == l0.end() || old->second < kWideShort * 1.15 || old->second > kWideLong / 1.15) continue;
    const double l = metric_length(m, e.first, e.second);
    EXPECT_TRUE(l >= kWideShort && l <= kWideLong)
        << "edge " << e.first << "-" << e.second << " left the widened range: " << old->second << " became " << l;
  }
  write_record(m, "sliver.mesh");
  EXPECT_NEAR(valid::expect_valid("sliver.mesh", true).volume, 64.0, 1e-9);
  expect_live_seeds(m, nnew);
}

}  // namespace

// Interior slivers of a shaken (unstructured) cube whose edges lie near the top of the unit range,
// which the volume optimisation keeps: the late mend, whose worst tetrahedra may move their points
// in the widened unit range, lifts them under its interior bound. On the second cube no move of
// the narrow range is taken (2.90 stays without the widened round; 1.97 with it).
TEST(WorstInteriorPoints, TheShakenCubesSliverIsLiftedUnderTheBoundInTheWidenedRange) {
  const Sliver cases[] = {
      {"edges 1.25 long, the middle vertex pushed up", {2, 2, 2}, {-0.3, -0.3, 0.8}, 1, 0.6, 1.25},
      {"edges of unit length, the middle vertex pushed aside and up", {2, 2, 2}, {0.17, -0.74, 0.62}, 2, 0.05, 1.0},
  };
  for (const Sliver& c : cases) expect_lifted_under_the_bound(c);
}

// A tetrahedron standing on a wall (three wall vertices): the vertex beside the wall x = 0 pushed
// towards it flattens the tetrahedra on the wall's triangles below it. The widened round moves
// such a tetrahedron's interior vertex as it moves an interior one's (2.70 stays without it; 2.13
// with it).
TEST(WorstInteriorPoints, TheSliverStandingOnAWallIsLiftedInTheWidenedRange) {
  expect_lifted_under_the_bound({"the vertex beside the wall x = 0 pushed towards it", {1, 2, 2}, {-0.66, 0.02, -0.01}, 2,
                                 0.3, 1.0});
}

// Nothing moves when no tetrahedron is worse than the bound or when the sliver's domain is not
// adapted.
TEST(WorstInteriorPoints, GoodOrFrozenDomainsKeepTheirPoints) {
  struct Case {
    const char* name;
    double push[3];
    int tag;
  };
  const Case cases[] = {{"the cube as made", {0.0, 0.0, 0.0}, 1}, {"the sliver's domain not adapted", {0.75, 0.9, 0.105}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = pushed_inner_cube(c.push);
    msh& m = *r;
    const std::vector<int> all(8, 1), tagvol(8, c.tag);
    OptimStats stats;
    capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(all.data()), stats, nullptr); });
    const std::vector<double> x0 = coords(m);
    int nnew = -1;
    const int changed = late_mend(m, tagvol, nnew);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(coords(m), x0);
  }
}

// In a subdomain run (an interface reference given) the tetrahedra touching the frozen interface
// are held in a domain above ndom while the run mends, and every tetrahedron sharing a vertex with
// a held one lies in the zone the run leaves for the next pass: the late mend passes those by. Held
// all round the ball of the sliver's inner point (every tetrahedron with a vertex of the ball but
// not the point itself), the sliver keeps its points, though no held tetrahedron is in the ball of
// the point; held away from the ball, the sliver is mended as without a hold.
TEST(WorstInteriorPoints, TetrahedraBesideTheHeldInterfaceZoneAreLeftToTheNextPass) {
  struct Case {
    const char* name;
    bool round_ball;
  };
  const Case cases[] = {{"held round the sliver's ball", true}, {"held away from the ball", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushedSliver r = optimised_pushed_sliver();
    ASSERT_GT(r.worst, 0) << "no tetrahedron beyond the bound";
    ASSERT_GT(r.p, 0) << "the sliver has no inner point";
    msh& m = *r.mesh;
    ASSERT_EQ(m.ndom, 1);
    const Cols<const int> tm(m.intmat, 4);
    const int worst = r.worst, p = r.p;
    auto holds = [&](int t, int v) { return r.holds(t, v); };
    std::vector<char> ball_vertex(std::size_t(m.npoin) + 1, 0);
    for (int t = 1; t <= m.nelem; ++t)
      if (holds(t, p))
        for (int k = 1; k <= 4; ++k) ball_vertex[std::size_t(tm(k, t))] = 1;
    int held = 0;
    for (int t = 1; t <= m.nelem; ++t) {
      if (tm(1, t) <= 0 || holds(t, p)) continue;
      bool touches = false;
      for (int k = 1; k <= 4; ++k) touches = touches || ball_vertex[std::size_t(tm(k, t))];
      if (touches != c.round_ball) continue;
      m.coltet[t - 1] = m.ndom + 1;
      ++held;
    }
    ASSERT_GT(held, 0);
    at(Vec1<int>(m.iopt), Iopt::interface_ref) = 7;
    std::vector<int> tagvol(8, 0);
    tagvol[0] = 1;  // domain 1 adapted, the held domain 2 not
    const std::vector<double> x0 = coords(m);
    const double q0 = m.vele1[worst - 1];
    int nnew = -1;
    const int changed = late_mend(m, tagvol, nnew);
    if (c.round_ball) {
      EXPECT_EQ(changed, 0);
      EXPECT_EQ(coords(m), x0);
    } else {
      EXPECT_GT(changed, 0);
      EXPECT_LT(measure(m).worst, q0);
    }
  }
}

namespace {

// Whether a live cell of n cells of nv vertices in columns of 4 (tetrahedra, or triangles with a
// fourth entry) holds both a and b.
bool cells_hold(const int* cells, int n, int nv, int a, int b) {
  for (int c = 1; c <= n; ++c) {
    const int* v = cells + 4 * std::size_t(c - 1);
    if (v[0] <= 0) continue;
    int k = 0;
    for (int i = 0; i < nv; ++i) k += v[i] == a || v[i] == b;
    if (k == 2) return true;
  }
  return false;
}

// Whether a live tetrahedron of m holds both a and b.
bool has_edge(const msh& m, int a, int b) { return cells_hold(m.intmat, m.nelem, 4, a, b); }

}  // namespace

// The inner vertex (1, 1, 1) of the cube moved close to an edge of its ball that it does not hold
// (here from (2, 1, 1) to (2, 2, 1), under sizes 0.5: the edge is 2 long) makes a cap: the
// tetrahedra on the vertex and the edge are flat, and the late mend's other steps keep the edge
// (its ends are not short, the moves of the vertex keep it beside the edge). The late mend moves the
// vertex onto the edge and re-meshes its ball with the edge's shell: the edge goes, the vertex
// stays, the worst quality falls, every volume stays positive and the cube keeps its volume. With
// the domain left alone nothing changes. (The volume optimisation is not run first: in this small
// cube its own moves already take the vertex away; in the adapted cubes such caps outlast it.)
TEST(WorstCaps, TheCapVertexBesideAnEdgeGoesOntoTheEdge) {
  struct Case {
    const char* name;
    double share;  // the vertex's distance from the edge, as a share of its first distance
    int tag;
  };
  const Case cases[] = {
      {"a tenth of the way", 0.1, 1}, {"a twentieth of the way", 0.05, 1}, {"the domain left alone", 0.1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = cavfix::make_cube(3, 0, 0, 0);
    const int v = cube->vid(1, 1, 1);
    // an edge (a, b) of a tetrahedron of v, opposite v, with an inner end
    int a = 0, b = 0;
    for (int t = 0; t < cube->ne && a == 0; ++t) {
      const int* tv = &cube->intmat[4 * std::size_t(t)];
      if (std::find(tv, tv + 4, v) == tv + 4) continue;
      for (int i = 0; i < 4 && a == 0; ++i)
        for (int j = i + 1; j < 4 && a == 0; ++j) {
          if (tv[i] == v || tv[j] == v) continue;
          const double* x = &cube->coord[3 * std::size_t(tv[i] - 1)];
          const bool inner = x[0] > 0.5 && x[0] < 2.5 && x[1] > 0.5 && x[1] < 2.5 && x[2] > 0.5 && x[2] < 2.5;
          if (inner) a = tv[i], b = tv[j];
        }
    }
    ASSERT_GT(a, 0);
    double* xv = &cube->coord[3 * std::size_t(v - 1)];
    const double* xa = &cube->coord[3 * std::size_t(a - 1)];
    const double* xb = &cube->coord[3 * std::size_t(b - 1)];
    for (int d = 0; d < 3; ++d) {
      const double mid = 0.45 * xa[d] + 0.55 * xb[d];
      xv[d] = mid + c.share * (xv[d] - mid);
    }
    auto r = optimfix::record(optimfix::source_of(*cube));
    msh& m = *r;
    // sizes 0.5: the edge is 2 long, its halves in the unit range
    for (int p = 0; p < m.npoin; ++p)
      for (int k = 0; k < 6; ++k) m.usrmet1[6 * std::size_t(p) + std::size_t(k)] *= 4.0;
    const std::vector<int> tagvol(8, c.tag);
    const Measure before = measure(m);
    ASSERT_GT(before.worst, kBad);
    ASSERT_TRUE(has_edge(m, a, b));
    const std::vector<double> x0 = coords(m);
    int nnew = -1;
    const int changed = late_mend(m, tagvol, nnew);
    const Measure after = measure(m);
    if (c.tag == 0) {
      EXPECT_EQ(changed, 0);
      EXPECT_EQ(coords(m), x0);
      EXPECT_TRUE(has_edge(m, a, b));
      continue;
    }
    EXPECT_GT(changed, 0);
    EXPECT_FALSE(has_edge(m, a, b)) << "the edge beside the cap vertex stays";
    // the vertex stays
    const Cols<const int> tm(m.intmat, 4);
    int around = 0;
    for (int t = 1; t <= m.nelem; ++t)
      if (tm(1, t) > 0)
        for (int k = 1; k <= 4; ++k) around += tm(k, t) == v;
    EXPECT_GT(around, 0);
    EXPECT_LT(after.worst, before.worst);
    EXPECT_GT(after.smallest, 0.0);
    EXPECT_NEAR(after.volume, 27.0, 1e-9);
    expect_live_seeds(m, nnew);
  }
}

namespace {

// Whether a live boundary triangle of m holds both a and b.
bool has_wall_edge(const msh& m, int a, int b) { return cells_hold(m.bface, m.nface, 3, a, b); }

}  // namespace

// The wall point (1, 2, 0) of the cube slid in its wall close to the opposite edge of its wall
// triangle with (1, 1, 0) and (2, 2, 0), inner points of that wall, under sizes 0.5 (the edge is
// 2.8 long), makes a flat wall triangle, and the tetrahedra on it are caps. The edge's swap from
// that point folds the wall, and the point's move in its wall (the wall move) leaves a tetrahedron
// worse than 5. The late mend puts a new point of the wall at the point's foot on the edge, in its
// place: the edge goes from the wall and the volume, the old point goes, the worst quality falls
// below the bound, every volume stays positive, the cube keeps its volume, the wall its area and its
// plane, and the number of wall triangles is unchanged.
TEST(WorstCaps, TheWallCapPointGivesWayToAPointOnTheWallEdge) {
  struct Case {
    const char* name;
    double foot;  // where the point goes along the edge from (1, 1, 0)
  };
  const Case cases[] = {{"beside the edge's middle", 0.45}, {"nearer (1, 1, 0)", 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cube = cavfix::make_cube(3, 0, 0, 0);
    const int v = cube->vid(1, 2, 0), a = cube->vid(1, 1, 0), b = cube->vid(2, 2, 0);
    double* xv = &cube->coord[3 * std::size_t(v - 1)];
    const double* xa = &cube->coord[3 * std::size_t(a - 1)];
    const double* xb = &cube->coord[3 * std::size_t(b - 1)];
    // a tenth of the way from the foot to the point's first place
    for (int d = 0; d < 3; ++d) {
      const double foot = (1.0 - c.foot) * xa[d] + c.foot * xb[d];
      xv[d] = foot + 0.1 * (xv[d] - foot);
    }
    auto r = optimfix::record(optimfix::source_of(*cube));
    msh& m = *r;
    for (int p = 0; p < m.npoin; ++p)
      for (int k = 0; k < 6; ++k) m.usrmet1[6 * std::size_t(p) + std::size_t(k)] *= 4.0;
    const std::vector<int> tagvol(8, 1);
    const Measure before = measure(m);
    ASSERT_GT(before.worst, kBad);
    ASSERT_TRUE(has_wall_edge(m, a, b));
    const int nwall = live_triangles(m);
    int nnew = -1;
    const int changed = late_mend(m, tagvol, nnew);
    const Measure after = measure(m);
    EXPECT_GT(changed, 0);
    EXPECT_FALSE(has_edge(m, a, b)) << "the edge beside the cap point stays";
    EXPECT_FALSE(has_wall_edge(m, a, b));
    const Cols<const int> tm(m.intmat, 4);
    int around = 0;
    for (int t = 1; t <= m.nelem; ++t)
      if (tm(1, t) > 0)
        for (int k = 1; k <= 4; ++k) around += tm(k, t) == v;
    EXPECT_EQ(around, 0) << "the cap point stays";
    EXPECT_LT(after.worst, kBad * 5.0 / 3.0);
    EXPECT_LT(after.worst, before.worst);
    EXPECT_GT(after.smallest, 0.0);
    EXPECT_NEAR(after.volume, 27.0, 1e-9);
    EXPECT_EQ(live_triangles(m), nwall);
    // the wall z = 0 keeps its plane and its area
    double area = 0.0;
    for (int f = 1; f <= m.nface; ++f) {
      const int* t = m.bface + 4 * std::size_t(f - 1);
      if (t[0] <= 0) continue;
      const double* p[3];
      for (int k = 0; k < 3; ++k) p[k] = m.coord + 3 * std::size_t(t[k] - 1);
      if (!(p[0][2] == 0.0 && p[1][2] == 0.0 && p[2][2] == 0.0)) {
        for (int k = 0; k < 3; ++k)
          EXPECT_TRUE(p[k][2] != 0.0 || p[k][0] == 0.0 || p[k][0] == 3.0 || p[k][1] == 0.0 || p[k][1] == 3.0)
              << "an inner point of the wall z = 0 left it";
        continue;
      }
      area += 0.5 * std::fabs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]));
    }
    EXPECT_NEAR(area, 9.0, 1e-9);
    expect_live_seeds(m, nnew);
  }
}

namespace {

// The cube face (0..5: x = 0, x = 1, y = 0, ...) holding all the given points, -1 when none does.
int cube_face(const std::vector<std::array<double, 3>>& p) {
  for (int f = 0; f < 6; ++f) {
    bool on = true;
    for (const auto& x : p) on = on && std::fabs(x[std::size_t(f / 2)] - double(f % 2)) < 1e-9;
    if (on) return f;
  }
  return -1;
}

}  // namespace

TEST(UnitMsh, SnewRecombination) {
  const std::string cube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";
  const std::string lines[] = {" nr. of triangles in orig. mesh:", " nr. of regular quads formed   :",
                               " nr. of degenerate quads left  :", " total nr. of quads formed     :"};
  {
    readers::InDir dir("snew_quad");
    const auto r = fixtures::run_vardo("-in " + cube + " -hmax 0.2 -snew -out cube.o");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& l : lines) EXPECT_EQ(capture::count_of(r.out, l), 1) << l;
    EXPECT_EQ(r.out.find("not part of this build"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("quad.meshb"));
    valid::expect_valid(readers::result_name("cube.o"));
  }
  {
    // "-v 2": the debug file holds the surface of the cube as quadrilaterals and triangles, each on
    // one face of the cube with that face's reference, a valid closed surface all turned the same way
    readers::InDir dir("snew_quad_v2");
    const auto r = fixtures::run_vardo("-in " + cube + " -hmax 0.2 -snew -out cube.o -v 2");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::array<double, 3>> xyz;
    for (const auto& v : readers::read_kwd("quad.meshb", GmfVertices).reals) xyz.push_back({v[0], v[1], v[2]});
    const readers::Kwd quads = readers::read_kwd("quad.meshb", GmfQuadrilaterals),
                       tris = readers::read_kwd("quad.meshb", GmfTriangles);
    ASSERT_GT(quads.count, 0);
    ASSERT_GE(tris.count, 0);
    // the counts of the log: pairs, then leftovers
    auto count_after = [&](const std::string& l) {
      const std::size_t at = r.out.find(l);
      return at == std::string::npos ? -1 : std::atoi(r.out.substr(at + l.size(), 10).c_str());
    };
    EXPECT_EQ(count_after(lines[1]), quads.count);
    EXPECT_EQ(count_after(lines[2]), tris.count);
    EXPECT_NEAR(valid::expect_valid("quad.meshb").area, 6.0, 1e-9);
    valid::expect_valid(readers::result_name("cube.o"));
    std::map<int, int> face_of_ref;
    auto check = [&](const std::vector<std::int64_t>& e, int nv) {
      std::vector<std::array<double, 3>> p;
      for (int k = 0; k < nv; ++k) {
        const int v = int(e[std::size_t(k)]);
        ASSERT_TRUE(v >= 1 && v <= int(xyz.size()));
        p.push_back(xyz[std::size_t(v - 1)]);
      }
      const int f = cube_face(p);
      ASSERT_GE(f, 0);
      const int ref = int(e[std::size_t(nv)]);
      if (!face_of_ref.count(ref)) face_of_ref[ref] = f;
      EXPECT_EQ(face_of_ref[ref], f) << "reference " << ref;
    };
    for (const auto& q : quads.ints) check(q, 4);
    for (const auto& t : tris.ints) check(t, 3);
  }
  {
    // a "quad.meshb" that cannot be created: the warning, and the run goes on to its end
    readers::InDir dir("snew_quad_ro");
    std::filesystem::create_directory("quad.meshb");
    const auto r = fixtures::run_vardo("-in " + cube + " -hmax 0.2 -snew -out cube.o -v 2");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  ## WARNING: VARDO.A: DEBUG FILE quad.meshb NOT WRITTEN, THE RUN GOES ON "),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(readers::result_name("cube.o")));
    valid::expect_valid(readers::result_name("cube.o"));
  }
}

namespace {

// The sphere of radius 0.25 about the centre of the unit box, cut out of it by Gmsh's OpenCASCADE
// kernel (facets 0.05 to 0.12), as "sphere.mesh"; false when gmsh fails.
bool write_sphere_in_box() {
  std::ofstream("sphere.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                                 "Sphere(2) = {0.5, 0.5, 0.5, 0.25};\n"
                                 "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                                 "Mesh.CharacteristicLengthMax = 0.12;\nMesh.CharacteristicLengthMin = 0.05;\n";
  return std::system("gmsh -3 sphere.geo -format mesh -o sphere.mesh > gmsh.log 2>&1") == 0 &&
         readers::read_kwd("sphere.mesh", GmfTriangles).count > 0;
}

struct SphereSag {
  int edges = 0, beyond = 0;  // the sphere's edges, those sagging more than the tolerance
  double worst = 0.0;         // the deepest sag, as a share of eps R
  int seam = 0;               // the points of the seam (the half circle y = 0.5, x > 0.5)
  double seam_depth = 0.0;    // the deepest of them inside the sphere, as a share of eps R
};

// The edges of the faces of `name` whose vertices lie near the sphere (within 0.1, where the box's
// sides lie 0.25 from it: a point astray from the sphere is counted, not dropped), each once, and
// their sag: how far the middle of the straight edge lies inside the sphere, as a share of eps R;
// and how far the points of its seam lie inside it.
SphereSag sphere_sag(const std::string& name, double eps) {
  constexpr double R = 0.25;
  const valid::Mesh m = valid::read(name);
  auto radius = [](const valid::P3& x) { return std::hypot(x[0] - 0.5, x[1] - 0.5, x[2] - 0.5); };
  std::set<std::pair<int, int>> edges;
  for (const auto& f : m.faces) {
    bool on = f.size() == 3;
    for (const int v : f) on = on && std::fabs(radius(m.X(v)) - R) < 0.1;
    if (!on) continue;
    for (int k = 0; k < 3; ++k) edges.insert(std::minmax(f[std::size_t(k)], f[std::size_t((k + 1) % 3)]));
  }
  SphereSag s;
  std::set<int> seam;
  for (const auto& [a, b] : edges)
    for (const int v : {a, b})
      if (std::fabs(m.X(v)[1] - 0.5) < 1e-9 && m.X(v)[0] > 0.5 && seam.insert(v).second)
        s.seam_depth = std::max(s.seam_depth, (R - radius(m.X(v))) / (eps * R));
  s.seam = int(seam.size());
  for (const auto& [a, b] : edges) {
    const valid::P3& p = m.X(a);
    const valid::P3& q = m.X(b);
    const double sag = (R - radius({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2})) / (eps * R);
    ++s.edges;
    s.beyond += sag > 1.0;
    s.worst = std::max(s.worst, sag);
  }
  return s;
}

}  // namespace

// A sphere cut out of a box, adapted with the chord tolerance alone ("-geoapp-allsurf-ids -geotol t",
// eps = t^2): the surface stage sizes the sphere's edges so that they sag by at most eps R, and the
// late mend of the worst tetrahedra after the volume stage must not take that back. It swapped the
// sphere's edges to the far diagonals of their quadrilaterals whenever the tetrahedra got better,
// and the written sphere had 16 % (t = 0.1) and 7 % (t = 0.05) of its edges beyond eps R, sagging up
// to 2.5 and 4.2 eps R, where the surface stage had left 5 and 4 edges beyond it, the deepest at
// 1.28 and 1.14 eps R. Those were long edges the split had refused because their middle came
// within 0.71 of a vertex of its cavity (the apex of a flat triangle). Then with t = 0.05 three of
// 4215 edges still sagged up to 1.08 eps R: edges a little past the long bound (1.46 to 1.56) that
// the surface smoothing and the geometric swaps after the last splits left, whose splits the
// filters of the new point refused (a middle near the pole or the seam), and edges of length 1.43
// where the metric interpolated over the coarse facets is loose. The closing splits of the edges
// sagging beyond the tolerance kept every edge within eps R at t = 0.1 and 0.05. With t = 0.07 one
// edge of the seam (a line between two sheets of the sphere) still sagged 1.25 eps R. The written
// sphere is also measured against the one the surface stage left ("surf.meshb", written from
// verbosity 3).
// The new points of the seam lay on the cubic the input's 7 seam edges support, 2.3e-4 inside the
// sphere whatever t (0.09, 0.19 and 0.37 eps R at t = 0.1, 0.07 and 0.05, 1.04 at 0.03, where 23
// edges touching them sagged beyond eps R, up to 1.75): its handles fell short of the arc's; they
// now lie on the sphere. At 0.07 the seam's edge next to the north pole (1.28 eps R) was still not
// split: its triangles, each with one surface point beside the seam and the pole, were not taken
// for a curved wall, and once they were, the cavity operator refused the new point for the
// triangle beside one of them whose tetrahedron its cavity took in: the point, lifted off the
// chord onto the sphere, lay within a hair of that triangle's plane. The split's line cavity now
// takes in such a triangle, and every edge is within eps R at 0.07 too.
// At 0.03 two edges still sagged, up to 1.69 eps R: the seam's edge next to the north pole, whose
// line cavity grew by 4, 12, 18 and 22 such triangles until it would have swallowed a line point,
// and a wall edge refused even with the wider cavity and a Steiner point. The point lay 3.8e-4
// off the chord, the height target of the local sizes was 2.1e-3: every tetrahedron the lift left
// nearly flat was refused. The last try of such a split takes a target of a tenth of the lift.
TEST(CoarseModels, GeotolSphereEdgesKeepTheChordSag) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("coarse_models_geotol_sphere");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_sphere_in_box());
  struct Case {
    double t;
    bool within;  // every sphere edge within eps R
  };
  std::vector<Case> cases{{0.1, true}, {0.07, true}, {0.05, true}};
  // the finest run takes some 3 s, many times that under the sanitizers
  if (!vardo_test_sanitized()) cases.push_back({0.03, true});
  for (const Case c : cases) {
    SCOPED_TRACE("-geotol " + std::to_string(c.t));
    const double eps = c.t * c.t;
    // the debug meshes of an earlier run would be kept
    std::filesystem::remove("surf.meshb");
    const auto r = fixtures::run_vardo("-in sphere.mesh -out sphere.o.mesh -geoapp-allsurf-ids -geotol " +
                                       std::to_string(c.t) + " -v 3");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    valid::expect_valid("sphere.o.mesh");
    const SphereSag stage = sphere_sag("surf.meshb", eps), out = sphere_sag("sphere.o.mesh", eps);
    std::printf("  sphere in a box, -geotol %.2f: %d sphere edges, %d beyond eps R (surface stage %d of %d), "
                "deepest %.2f eps R (surface stage %.2f); %d seam points, the deepest %.3f eps R inside\n",
                c.t, out.edges, out.beyond, stage.beyond, stage.edges, out.worst, stage.worst, out.seam,
                out.seam_depth);
    ASSERT_GT(stage.edges, 500);
    // the new points of the seam on the sphere, not on a curve inside it
    EXPECT_GT(out.seam, 8);
    EXPECT_LT(out.seam_depth, 0.01);
    EXPECT_LE(out.beyond, stage.beyond);
    EXPECT_LE(out.worst, std::max(1.0, stage.worst));
    if (c.within) {
      EXPECT_EQ(out.beyond, 0);
      EXPECT_LE(out.worst, 1.0);
    }
  }
}

// A chord of a circle between the radial normals of its ends sags as the arc does, R (1 - cos(a /
// 2)) for the arc's angle a, at any radius and angle and whichever end has the normal; on a flat
// wall it does not sag, and with no normal its sag is unknown.
TEST(WallSwapSag, ChordSagOfCircleArcsAndFlatWalls) {
  struct Arc {
    double radius, angle;
    bool normal_a, normal_b;
  };
  const Arc arcs[] = {{1.0, 0.1, true, true}, {0.1, 0.5, true, true}, {0.25, 1.2, true, false},
                      {3.0, 0.02, false, true}, {0.5, 2.5, true, true}};
  for (const Arc& c : arcs) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + ", angle " + std::to_string(c.angle));
    const double na[3] = {1.0, 0.0, 0.0}, nb[3] = {std::cos(c.angle), std::sin(c.angle), 0.0};
    const double xa[3] = {c.radius * na[0], c.radius * na[1], 0.7}, xb[3] = {c.radius * nb[0], c.radius * nb[1], 0.7};
    const double sag = am_chordsag_(xa, xb, c.normal_a ? na : nullptr, c.normal_b ? nb : nullptr);
    EXPECT_NEAR(sag, c.radius * (1.0 - std::cos(0.5 * c.angle)), 1e-12 * c.radius);
  }
  const double up[3] = {0.0, 0.0, 1.0}, p[3] = {0.1, 0.2, 0.5}, q[3] = {2.0, -1.0, 0.5};
  EXPECT_NEAR(am_chordsag_(p, q, up, up), 0.0, 1e-15);
  EXPECT_EQ(am_chordsag_(p, q, nullptr, nullptr), -1.0);
}

// The late mend's swap of a wall edge to the other diagonal of its two triangles' quadrilateral is
// taken, when the new edge is long in the metric, only if it sags no more than the triangles' edges:
// on a plane and along a cylinder the long diagonal is taken (refusing it left a sliver of mean ratio
// 0.07 on the wall of a cube less a cylinder), on a sphere the long diagonal is refused and the short
// one taken, and a new edge between points without the wall's normal (line points) is refused.
TEST(WallSwapSag, LongDiagonalTakenWhereItAddsNoSag) {
  using P = std::array<double, 3>;
  auto sphere = [](double u, double v) {
    const double l = std::sqrt(u * u + v * v + 1.0);
    return P{u / l, v / l, 1.0 / l};
  };
  auto cylinder = [](double phi, double z) { return P{0.1 * std::cos(phi), 0.1 * std::sin(phi), z}; };
  auto radial = [](const P& x) {
    const double l = std::hypot(x[0], x[1]);
    return P{x[0] / l, x[1] / l, 0.0};
  };
  struct Case {
    const char* name;
    P x[4], n[4];  // the edge's ends, then the vertices opposite it
    bool normals[4];
    bool taken;
  };
  const P up{0.0, 0.0, 1.0};
  const P s[4] = {sphere(0.1, 0.0), sphere(-0.1, 0.0), sphere(0.0, 0.4), sphere(0.0, -0.4)};
  const P c[4] = {cylinder(0.0, 0.0), cylinder(0.5, 0.3), cylinder(0.5, 0.0), cylinder(0.0, 0.3)};
  const Case cases[] = {
      {"plane", {{0, 0, 0}, {0.1, 0, 0}, {0.05, 0.4, 0}, {0.05, -0.4, 0}}, {up, up, up, up}, {true, true, true, true},
       true},
      {"cylinder", {c[0], c[1], c[2], c[3]}, {radial(c[0]), radial(c[1]), radial(c[2]), radial(c[3])},
       {true, true, true, true}, true},
      {"cylinder, line points on the edge", {c[0], c[1], c[2], c[3]},
       {radial(c[0]), radial(c[1]), radial(c[2]), radial(c[3])}, {false, false, true, true}, true},
      {"sphere, to the long diagonal", {s[0], s[1], s[2], s[3]}, {s[0], s[1], s[2], s[3]}, {true, true, true, true},
       false},
      {"sphere, to the short diagonal", {s[2], s[3], s[0], s[1]}, {s[2], s[3], s[0], s[1]}, {true, true, true, true},
       true},
      {"cylinder, line points on the new edge", {c[0], c[1], c[2], c[3]},
       {radial(c[0]), radial(c[1]), radial(c[2]), radial(c[3])}, {true, true, false, false}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double* x[4];
    const double* n[4];
    for (int i = 0; i < 4; ++i) {
      x[i] = k.x[i].data();
      n[i] = k.normals[i] ? k.n[i].data() : nullptr;
    }
    EXPECT_EQ(am_wallswapsag_(x, n), k.taken);
  }
}

TEST(WorstInteriorPoints, TheMendsStandingCountsTheTetrahedraItMayMend) {
  // The standing by which a subdomain run decides on another round of the late mend: the worst
  // stored quality and the count worse than the bound, over the tetrahedra the mend may list.
  // Tetrahedra beside the held interface zone, and those of a domain not adapted, do not count:
  // the mend leaves them, so a worst one among them would end the rounds at once however much
  // the others still gain.
  struct Case {
    const char* name;
    bool held;     // tetrahedra round the sliver's inner point held (an interface reference given)
    bool adapted;  // domain 1 adapted
  };
  const Case cases[] = {{"serial", false, true}, {"held round the sliver", true, true}, {"not adapted", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushedSliver r = optimised_pushed_sliver();
    ASSERT_GT(r.worst, 0) << "no tetrahedron beyond the bound";
    ASSERT_GT(r.p, 0) << "the sliver has no inner point";
    msh& m = *r.mesh;
    const Cols<const int> tm(m.intmat, 4);
    const int worst = r.worst, p = r.p;
    auto holds = [&](int t, int v) { return r.holds(t, v); };
    // The tetrahedra that count: in the held case none with a vertex of a held one (the held ones
    // are those round p but the sliver).
    std::vector<char> heldVertex(std::size_t(m.npoin) + 1, 0);
    if (c.held) {
      at(Vec1<int>(m.iopt), Iopt::interface_ref) = 7;
      for (int t = 1; t <= m.nelem; ++t) {
        if (tm(1, t) <= 0 || t == worst || !holds(t, p)) continue;
        m.coltet[t - 1] = m.ndom + 1;
        for (int k = 1; k <= 4; ++k) heldVertex[std::size_t(tm(k, t))] = 1;
      }
    }
    double expectWorst = 0;
    int expectBad = 0;
    for (int t = 1; t <= m.nelem && c.adapted; ++t) {
      if (tm(1, t) <= 0 || m.coltet[t - 1] != 1) continue;
      bool beside = false;
      for (int k = 1; k <= 4; ++k) beside = beside || heldVertex[std::size_t(tm(k, t))];
      if (beside) continue;
      expectWorst = std::max(expectWorst, m.vele1[t - 1]);
      expectBad += m.vele1[t - 1] > kBad;
    }
    std::vector<int> tagvol(8, 0);
    tagvol[0] = c.adapted ? 1 : 0;
    const MendStanding s = am_unitmshworststanding_(m, Vec1<const int>(tagvol.data()));
    EXPECT_EQ(s.worst, expectWorst);
    EXPECT_EQ(s.bad, expectBad);
    if (c.held) {
      EXPECT_LT(s.worst, m.vele1[worst - 1]) << "the sliver beside the held zone counted";
    } else if (c.adapted) {
      EXPECT_EQ(s.worst, m.vele1[worst - 1]);
      EXPECT_GE(s.bad, 1);
    } else {
      EXPECT_EQ(s.bad, 0);
    }
  }
}
