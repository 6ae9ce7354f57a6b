// Corner points of the layer walls on surfaces made here: the inside of the unit box (all six
// faces walls, so its corners are inner corners where three walls meet at 90 degrees through the
// volume), a flat fan of triangles around one point, and single prisms.
#include "kernel/layers/am_corner5.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_blcad.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace corner5_test {

// Builds small triangulated walls in memory and runs the prism volumes, the corner marking and the
// corner correction on them. A Wall is filled through point() and tri(), then finish() derives
// neighbours, normals, layer records and edge tables, and only after that may markcor5_ or norcor_
// run. Both work on the wall's own arrays: the marking changes the vertex tags in bldat, the
// correction leaves its result in flags. These widths are the strides of bldat and blcob and must
// agree with the records that finish() writes.
constexpr int kC5Ld = 9, kCobLd = 4;

// A surface with its neighbours, normals, edge tables, one layer point and one normal per vertex.
struct Wall {
  std::vector<double> coord, fanor, nor, hgt;
  std::vector<int> bface, fsufa, lfasu, lcode = {1}, bldat, blprv, blcob, germ, vstamp, fstamp;
  std::vector<int> edgvx, edgtg, faedg, flags;
  std::vector<double> edgan;
  std::map<std::tuple<long, long, long>, int> ids;
  StampCounter counter;
  int np = 0, nf = 0, nedge = 0;
  // Returns the 1-based number of the vertex at a position, making it on first use. Positions are
  // compared after rounding to 1e-6, so the box faces share the vertices on their common edges.
  // After finish() it may only look up vertices that exist: the coordinates then end with the
  // scratch tops, and a new vertex would be stored behind them under a number that points at one
  // of them.
  int point(double x, double y, double z) {
    const auto key = std::make_tuple(std::lround(x * 1e6), std::lround(y * 1e6), std::lround(z * 1e6));
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    coord.insert(coord.end(), {x, y, z});
    return ids[key] = ++np;
  }
  void tri(int a, int b, int c) {
    bface.insert(bface.end(), {a, b, c, 0});
    lfasu.push_back(1);
    ++nf;
  }
  // Neighbours, normals, records (normal towards `centre`, size h), edge tables through blcad_.
  void finish(const double* centre, double h, bool tag = true) {
    // Holds each directed edge with the triangle and side that first ran along it. Two neighbours
    // of like orientation run along their shared edge in opposite directions, so the partner is
    // found under the reversed pair. An edge that finds no partner keeps neighbour 0, as on the
    // rim of the fan.
    std::map<std::pair<int, int>, std::pair<int, int>> open;
    fsufa.assign(4 * std::size_t(nf), 0);
    germ.assign(std::size_t(np), 0);
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) {
        // Side k lies opposite vertex k: side 1 joins the second and third vertices, side 3 the
        // first and second.
        const int a = bface[4 * std::size_t(f - 1) + std::size_t(k % 3)], b = bface[4 * std::size_t(f - 1) + std::size_t((k + 1) % 3)];
        // Later triangles overwrite earlier ones, so each vertex ends with the last triangle that
        // holds it as a starting point for walking its ball.
        germ[std::size_t(a - 1)] = f;
        auto it = open.find({b, a});
        if (it == open.end()) {
          open[{a, b}] = {f, k};
          continue;
        }
        fsufa[4 * std::size_t(f - 1) + std::size_t(k - 1)] = it->second.first;
        fsufa[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second - 1)] = f;
      }
    for (int f = 1; f <= nf; ++f) {
      const double* a = &coord[3 * std::size_t(bface[4 * std::size_t(f - 1)] - 1)];
      const double* b = &coord[3 * std::size_t(bface[4 * std::size_t(f - 1) + 1] - 1)];
      const double* c = &coord[3 * std::size_t(bface[4 * std::size_t(f - 1) + 2] - 1)];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      // The cross product points to the side from which the vertices run counter-clockwise. A
      // triangle of zero area would give a division by zero below.
      double m[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      fanor.insert(fanor.end(), {m[0] / l, m[1] / l, m[2] / l});
    }
    for (int v = 1; v <= np; ++v) {
      // The second word is the tag, 0 until the edge tables are made or a test sets it. The third
      // says whether the vertex has a normal; a test clears it to take the normal away.
      bldat.insert(bldat.end(), {v, 0, 1, v, 0, 0, 0, 0, 0});
      blprv.push_back(v);
      double d[3];
      // The direction runs from the vertex to the given centre, which therefore must not be a
      // vertex itself.
      for (int k = 0; k < 3; ++k) d[k] = centre[k] - coord[3 * std::size_t(v - 1) + std::size_t(k)];
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      nor.insert(nor.end(), {d[0] / l, d[1] / l, d[2] / l});
      hgt.push_back(h);
    }
    coord.resize(coord.size() + 9, 0.0);  // the three scratch tops
    blcob.assign(kCobLd * std::size_t(np), 0);
    vstamp.assign(std::size_t(np) + 3, 0);
    fstamp.assign(std::size_t(nf), 0);
    // A triangle adds at most three edges, so 3 * nf bounds their number; the edge tables are
    // sized for that before the count is known.
    edgvx.assign(6 * std::size_t(nf), 0);
    edgtg.assign(3 * std::size_t(nf), 0);
    faedg.assign(4 * std::size_t(nf), 0);
    edgan.assign(3 * std::size_t(nf), 0.0);
    flags.assign(std::size_t(std::max(np, 3 * nf)), 0);
    // Without tagging the edge count stays 0 and the caller must number and tag the edges itself,
    // as fan() does.
    if (!tag) return;
    capture::output_of([&] {
      blcad_(np, nf, Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4),
             Cols<const int>(fsufa.data(), 4), Vec1<const int>(lfasu.data()), 1, Vec1<int>(lcode.data()), kC5Ld, np,
             Vec1<int>(bldat.data()), Vec1<const int>(blprv.data()), Cols<const double>(fanor.data(), 3), 3 * nf,
             nedge, Cols<int>(edgvx.data(), 2), Vec1<int>(edgtg.data()), Cols<int>(faedg.data(), 4),
             Vec1<double>(edgan.data()));
    });
  }
  int tag(int v) const { return bldat[kC5Ld * std::size_t(v - 1) + 1]; }
  // Returns the printed text with the exit code, which is -1 when the correction comes back
  // normally and 13 when it stops the run.
  std::pair<std::string, int> norcor() {
    return capture::captured([&] {
      norcor_(Cols<double>(coord.data(), 3), np + 3, np, nf, int(flags.size()), Cols<const int>(bface.data(), 4),
              Vec1<const int>(lfasu.data()), Cols<const int>(fsufa.data(), 4), Cols<const int>(faedg.data(), 4),
              counter, Vec1<int>(vstamp.data()), Vec1<int>(fstamp.data()), Vec1<int>(germ.data()),
              Cols<const int>(edgvx.data(), 2), Vec1<const int>(edgtg.data()), kC5Ld, kCobLd, np,
              Vec1<int>(bldat.data()), Vec1<const int>(blprv.data()), Cols<const double>(nor.data(), 3),
              Vec1<const double>(hgt.data()), Vec1<int>(blcob.data()), Vec1<const int>(lcode.data()),
              Vec1<int>(flags.data()));
    });
  }
};

// The inside of the unit box, n x n cells a face, triangles oriented outwards.
void box(Wall& w, int n, double h) {
  for (int ax = 0; ax < 3; ++ax)
    for (int side = 0; side < 2; ++side) {
      // The axes ax, u, v follow each other cyclically, so corners 0, 1, 2, 3 of a cell run
      // counter-clockwise seen from the positive side of ax. The far face can use that order as it
      // is; the near face needs it reversed to point outwards.
      const int u = (ax + 1) % 3, v = (ax + 2) % 3;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          int p[4];
          const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
          for (int k = 0; k < 4; ++k) {
            double x[3];
            x[ax] = side, x[u] = double(i + di[k]) / n, x[v] = double(j + dj[k]) / n;
            p[k] = w.point(x[0], x[1], x[2]);
          }
          if (side == 1)
            w.tri(p[0], p[1], p[2]), w.tri(p[0], p[2], p[3]);
          else
            w.tri(p[0], p[2], p[1]), w.tri(p[0], p[3], p[2]);
        }
    }
  const double c[3] = {0.5, 0.5, 0.5};
  // The triangles face outwards but the layer normals point to the centre of the box, into the
  // volume.
  w.finish(c, h);
}

// Points 1 to 3 are the bottom triangle and 4 to 6 the tops above them. Repeated tops make a
// smaller element, whose vertices are reordered in place: with 4, 4, 6 the quadrilateral 1, 3, 6,
// 4 comes first, then the apex 2 and a 0 as filler.
TEST(Corner5, PrismVolumes) {
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0.2, 0.2, 0, 0.5, 0.2, 0, 0.2, 0.5, 0};
  const Cols<const double> c(x.data(), 3);
  struct Case {
    std::vector<int> in, out;
    int type, invalid;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 1, 0},
      {{1, 2, 3, 4, 4, 4}, {1, 2, 3, 4, 0, 0}, 3, 0},
      {{1, 2, 3, 4, 4, 6}, {1, 3, 6, 4, 2, 0}, 2, 0},
      {{1, 2, 3, 7, 8, 9}, {1, 2, 3, 7, 8, 9}, 1, 1},  // tops in the bottom plane
  };
  for (const Case& k : cases) {
    // A copy, because genvol_ rewrites the list it is given.
    std::vector<int> el = k.in;
    int type = 0, inv = -1;
    double vol[3] = {-1, -1, -1};
    genvol_(c, el.data(), type, vol, inv);
    EXPECT_EQ(el, k.out);
    EXPECT_EQ(type, k.type);
    EXPECT_EQ(inv, k.invalid);
    if (type == 3) {
      EXPECT_EQ(vol[1], 0.0);
    }
    if (type == 1 && inv == 0) {
      for (double v : vol) EXPECT_GT(v, 0.0);
    }
  }
}

TEST(Corner5, InnerBoxCornersAreMarked) {
  readers::InDir dir("corner5_box_dir");  // the corner marking writes "bcpoint2.meshb"
  Wall w;
  box(w, 2, 0.05);
  // All three vertices exist already with two cells a side, so these calls only look up their
  // numbers.
  const int corner = w.point(0, 0, 0), ridge = w.point(0.5, 0, 0), face = w.point(0.5, 0.5, 0);
  ASSERT_EQ(w.tag(ridge), 5);  // 90 degrees through the volume
  int found = 0;
  std::string out = capture::output_of([&] {
    found = markcor5_(Cols<const int>(w.bface.data(), 4), Cols<const int>(w.fsufa.data(), 4),
                      Cols<const int>(w.faedg.data(), 4), w.counter, Vec1<int>(w.vstamp.data()),
                      Vec1<int>(w.fstamp.data()), Vec1<const int>(w.germ.data()), Vec1<const int>(w.edgtg.data()), kC5Ld,
                      w.np, Vec1<int>(w.bldat.data()));
  });
  EXPECT_EQ(found, 8);
  EXPECT_EQ(w.tag(corner), 6);
  EXPECT_EQ(w.tag(ridge), 5);
  EXPECT_EQ(w.tag(face), 0);
  EXPECT_TRUE(capture::has(out, "  number of corner-5 detected  "));
  // four tag-5 edges at the middle of a face count 4
  for (int e = 1; e <= w.nedge; ++e) {
    const int a = w.edgvx[2 * std::size_t(e - 1)], b = w.edgvx[2 * std::size_t(e - 1) + 1];
    const double* pa = &w.coord[3 * std::size_t(a - 1)];
    const double* pb = &w.coord[3 * std::size_t(b - 1)];
    // Two equal coordinates mean an edge along an axis. This leaves out the cell diagonals that
    // also meet at the face centre, so exactly four of its edges get the tag.
    const bool axis = (pa[0] == pb[0]) + (pa[1] == pb[1]) + (pa[2] == pb[2]) == 2;
    if ((a == face || b == face) && axis) w.edgtg[std::size_t(e - 1)] = 5;
  }
  // The vertex gets the tag of a ridge point too, in line with its edges, before the marking runs
  // again.
  w.bldat[kC5Ld * std::size_t(face - 1) + 1] = 5;
  out = capture::output_of([&] {
    markcor5_(Cols<const int>(w.bface.data(), 4), Cols<const int>(w.fsufa.data(), 4),
              Cols<const int>(w.faedg.data(), 4), w.counter, Vec1<int>(w.vstamp.data()), Vec1<int>(w.fstamp.data()),
              Vec1<const int>(w.germ.data()), Vec1<const int>(w.edgtg.data()), kC5Ld, w.np, Vec1<int>(w.bldat.data()));
  });
  EXPECT_TRUE(capture::has(out, " is a corner-5            4"));
  EXPECT_EQ(w.tag(face), 6);
}

TEST(Corner5, CorrectionAndPrismFlags) {
  readers::InDir dir("corner5_test_dir");
  // small converging normals: every corner's prisms are valid, only the local mesh is written
  Wall w;
  // A height of 0.05 is small against the cell size of 0.5, so neighbouring tops keep their order.
  box(w, 2, 0.05);
  auto [out, code] = w.norcor();
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(capture::count_of(out, " no problemo "), 8);
  EXPECT_TRUE(std::filesystem::exists("corner.meshb"));
  // This must be checked before the long normals run, since they write that file into the same
  // directory.
  EXPECT_FALSE(std::filesystem::exists("corner2.meshb"));
  EXPECT_FALSE(std::filesystem::exists("prism.mesh"));
  EXPECT_TRUE(capture::has(out, "  starting line "));
  for (int f = 0; f < w.nf; ++f) EXPECT_EQ(w.flags[std::size_t(f)], 0);
  for (int c : w.blcob) EXPECT_EQ(c, 0);
  // long normals: the prisms turn inside out, the corners repair their local meshes, the wall
  // triangles are flagged
  Wall l;
  // The vertices lie at most 0.866 from the centre, at the box corners, so a height of 0.9 carries
  // each top past it and to the other side.
  box(l, 2, 0.9);
  std::tie(out, code) = l.norcor();
  ASSERT_EQ(code, -1) << out;
  EXPECT_TRUE(std::filesystem::exists("corner2.meshb"));
  int flagged = 0;
  for (int f = 0; f < l.nf; ++f) flagged += l.flags[std::size_t(f)];
  EXPECT_GT(flagged, 0);
  // a vertex without a normal: its triangles are neither tested nor flagged
  Wall s;
  box(s, 2, 0.9);
  // The height is again 0.9, which flagged triangles just above, so clear flags can only come from
  // the missing normals.
  for (int v = 1; v <= s.np; ++v) s.bldat[kC5Ld * std::size_t(v - 1) + 2] = 0;
  std::tie(out, code) = s.norcor();
  ASSERT_EQ(code, -1) << out;
  for (int f = 0; f < s.nf; ++f) EXPECT_EQ(s.flags[std::size_t(f)], 0);
}

// A flat fan of n triangles around point 1, three of its spokes sharp: the centre is a corner.
std::pair<std::string, int> fan(int n) {
  Wall w;
  // The centre must be made first: it gets number 1, which the triangles, the search for spokes
  // and the tag below rely on.
  w.point(0, 0, 0);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < n; ++i) w.point(std::cos(2 * pi * i / n), std::sin(2 * pi * i / n), 0);
  // The modulo closes the fan: the last triangle returns to vertex 2, the first one on the rim.
  for (int i = 0; i < n; ++i) w.tri(1, 2 + i, 2 + (i + 1) % n);
  // The point is so far below that the normals are almost parallel, a rim vertex leaning by only 1
  // in 1000. They leave on the side opposite to the triangle normals, as in the box.
  const double below[3] = {0, 0, -1e3};
  w.finish(below, 0.01, false);
  std::vector<int> list(static_cast<std::size_t>(w.nf));
  for (int f = 1; f <= w.nf; ++f) list[std::size_t(f - 1)] = f;
  capture::output_of([&] {
    bledg_(w.nf, Cols<const int>(w.bface.data(), 4), Cols<const int>(w.fsufa.data(), 4), 3 * w.nf, w.nedge,
           Cols<int>(w.edgvx.data(), 2), Cols<int>(w.faedg.data(), 4), w.nf, Vec1<const int>(list.data()));
  });
  int sharp = 0;
  // A flat fan has no sharp edge of its own, so the first three edges that touch the centre are
  // tagged by hand; the loop ends once it has three.
  for (int e = 1; e <= w.nedge && sharp < 3; ++e)
    if (w.edgvx[2 * std::size_t(e - 1)] == 1 || w.edgvx[2 * std::size_t(e - 1) + 1] == 1) w.edgtg[std::size_t(e - 1)] = 5, ++sharp;
  w.bldat[1] = 5;
  return w.norcor();
}

// All n triangles meet at the centre, so n is the size of its ball. Fifty still fit; with 51 the
// correction stops the run with code 13 and names the limit to raise.
TEST(Corner5, BallCapacity) {
  readers::InDir dir("corner5_fan_dir");
  auto [out, code] = fan(50);
  EXPECT_EQ(code, -1) << out;
  EXPECT_TRUE(capture::has(out, " nfsup "));
  std::tie(out, code) = fan(51);
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: CORRECT_COR5: INCREASE mfacl "));
}

}  // namespace corner5_test
