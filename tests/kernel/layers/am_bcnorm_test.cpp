// Boundary conditions on layer normals on the surface of the unit box made here (a grid of n x n
// cells a face, outward triangles): its bottom z = 0 is the layer wall, x = 0 a symmetry plane,
// y = 0 and the others plain surfaces. The wall points start with the normal (0, 0, 1).
#include "kernel/layers/am_bcnorm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_blcad.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace bcnorm_test {

// Words per record in bldat and in nbcsta; they must match the nine values the constructor inserts
// and the stride used by status().
constexpr int kBcLd = 9, kStLd = 4;

// The constructor builds in a fixed order, since each step reads the one before: points and
// triangles, then neighbour links, unit normals, and one layer record for each point on the
// bottom. Vertices, triangles and records are numbered from 1, hence the many "- 1" offsets. The
// mesh is closed, so each triangle side finds a neighbour.
struct Box {
  std::vector<double> coord, fanor, nor, hgt;
  // lcode is indexed by surface reference: 1 marks the wall, -1 the symmetry plane and 0 a plain
  // surface.
  std::vector<int> bface, fsufa, lfasu, lcode = {1, -1, 0, 0, 0, 0}, bldat, blprv, nbcsta, germ, ivgerm, fstamp;
  std::vector<int> edgvx, edgtg, faedg;
  std::vector<double> edgan;
  std::map<std::tuple<long, long, long>, int> ids;
  std::map<int, int> rec_of;  // vertex -> record
  int np = 0, nf = 0, nbl = 0;
  // Points are welded by their coordinates rounded to 1e-6, so faces that meet share vertices. The
  // tests also use this to look up a vertex; after construction ask only for grid points, because
  // a new one would raise np without extending germ, blprv and the other arrays.
  int point(double x, double y, double z) {
    const auto key = std::make_tuple(std::lround(x * 1e6), std::lround(y * 1e6), std::lround(z * 1e6));
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    coord.insert(coord.end(), {x, y, z});
    return ids[key] = ++np;
  }
  void tri(int a, int b, int c, int ref) {
    bface.insert(bface.end(), {a, b, c, 0});
    lfasu.push_back(ref);
    ++nf;
  }
  explicit Box(int n) {
    // face (ref, axis, value, outward sign)
    const int faces[6][3] = {{1, 2, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 1}, {5, 1, 1}, {6, 2, 1}};
    for (const auto& f : faces) {
      // The other two axes follow ax cyclically, for example ax = 2 gives u = 0 and w = 1, which
      // keeps (u, w, ax) right-handed on all six faces.
      const int ax = f[1], u = (ax + 1) % 3, w = (ax + 2) % 3;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          int p[4];
          const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
          for (int k = 0; k < 4; ++k) {
            double x[3];
            x[ax] = f[2], x[u] = double(i + di[k]) / n, x[w] = double(j + dj[k]) / n;
            p[k] = point(x[0], x[1], x[2]);
          }
          // (u, w, ax) is right-handed: counter-clockwise in (u, w) points along +ax
          if (f[2] == 1) {
            tri(p[0], p[1], p[2], f[0]), tri(p[0], p[2], p[3], f[0]);
          } else {
            // Swapping the last two corners turns the triangle over. On the bottom, p0 (0, 0), p2
            // (1, 1), p1 (1, 0) in cell units has a cross product of -1 along z, so the normal
            // points out of the box.
            tri(p[0], p[2], p[1], f[0]), tri(p[0], p[3], p[2], f[0]);
          }
        }
    }
    // Two triangles of the same orientation run along their shared edge in opposite directions, so
    // a side (a, b) looks for an earlier (b, a) and links both triangles when it finds one.
    std::map<std::pair<int, int>, std::pair<int, int>> edges;  // (a, b) -> (face, local edge)
    fsufa.assign(4 * std::size_t(nf), 0);
    germ.assign(std::size_t(np), 0);
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) {
        // Local edge k lies opposite vertex k: k = 1 joins the second and third vertices, k = 3
        // the first and second.
        const int a = bface[4 * std::size_t(f - 1) + std::size_t(k % 3)], b = bface[4 * std::size_t(f - 1) + std::size_t((k + 1) % 3)];
        // Later triangles overwrite earlier ones, so germ ends up with the highest-numbered
        // triangle that holds the vertex.
        germ[std::size_t(bface[4 * std::size_t(f - 1) + std::size_t(k - 1)] - 1)] = f;
        auto it = edges.find({b, a});
        if (it != edges.end()) {
          fsufa[4 * std::size_t(f - 1) + std::size_t(k - 1)] = it->second.first;
          fsufa[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second - 1)] = f;
        } else {
          edges[{a, b}] = {f, k};
        }
      }
    for (int f = 1; f <= nf; ++f) {
      const double* a = &coord[3 * std::size_t(bface[4 * std::size_t(f - 1)] - 1)];
      const double* b = &coord[3 * std::size_t(bface[4 * std::size_t(f - 1) + 1] - 1)];
      const double* c = &coord[3 * std::size_t(bface[4 * std::size_t(f - 1) + 2] - 1)];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      double m[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      fanor.insert(fanor.end(), {m[0] / l, m[1] / l, m[2] / l});
    }
    blprv.assign(std::size_t(np), 0);
    // The exact comparison with 0 works because bottom points get z from the integer 0 or from 0 /
    // n, with no rounding. The rim of the bottom is included, so n = 4 gives 25 records.
    for (int v = 1; v <= np; ++v)
      if (coord[3 * std::size_t(v - 1) + 2] == 0.0) {
        ++nbl;
        // The first word is the vertex and the fourth the record's own number; blprv and rec_of
        // hold the way back from vertex to record.
        bldat.insert(bldat.end(), {v, 0, 1, nbl, 0, 0, 0, 0, 0});
        blprv[std::size_t(v - 1)] = nbl;
        rec_of[v] = nbl;
        nor.insert(nor.end(), {0.0, 0.0, 1.0});
        hgt.push_back(0.1);
      }
    // 7 is none of the states 0, 1 and 2 that the checks look for, so a record still holding it
    // was not treated.
    nbcsta.assign(kStLd * std::size_t(nbl), 7);
    ivgerm.resize(std::size_t(np));
    // The identity: each vertex stands for itself, so germ can be indexed by the plain vertex
    // number.
    for (int v = 1; v <= np; ++v) ivgerm[std::size_t(v - 1)] = v;
    fstamp.assign(std::size_t(nf), 0);
    // Room for three edges a triangle, the same limit that run() passes to blcad_; a closed
    // surface needs only half of that.
    edgvx.assign(6 * std::size_t(nf), 0);
    edgtg.assign(3 * std::size_t(nf), 0);
    faedg.assign(4 * std::size_t(nf), 0);
    edgan.assign(3 * std::size_t(nf), 0.0);
  }
  // The pointer goes straight into nor, so writing through it sets the starting normal. A vertex
  // off the bottom has no record, and at() then throws.
  double* normal(int v) { return &nor[3 * std::size_t(rec_of.at(v) - 1)]; }
  int* status(int v) { return &nbcsta[kStLd * std::size_t(rec_of.at(v) - 1)]; }
  const double* fn(int f) const { return &fanor[3 * std::size_t(f - 1)]; }
  // blcad_ must come first: it receives edgtg and faedg as writable arrays, and bcnorm_ then reads
  // them. The text printed by both calls is returned together.
  std::string run() {
    readers::InDir dir("bcnorm_test_dir");
    StampCounter counter;
    int nedge = 0;
    return capture::output_of([&] {
      blcad_(np, nf, Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4),
             Cols<const int>(fsufa.data(), 4), Vec1<const int>(lfasu.data()), 6, Vec1<int>(lcode.data()), kBcLd, nbl,
             Vec1<int>(bldat.data()), Vec1<const int>(blprv.data()), Cols<const double>(fanor.data(), 3), 3 * nf,
             nedge, Cols<int>(edgvx.data(), 2), Vec1<int>(edgtg.data()), Cols<int>(faedg.data(), 4),
             Vec1<double>(edgan.data()));
      bcnorm_(Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4), Vec1<const int>(lfasu.data()),
              Cols<const int>(fsufa.data(), 4), Vec1<const int>(ivgerm.data()), Vec1<const int>(germ.data()),
              Vec1<int>(fstamp.data()), counter, Vec1<const int>(edgtg.data()), Cols<const int>(faedg.data(), 4),
              kBcLd, kStLd, nbl, Vec1<const int>(bldat.data()), Cols<double>(nor.data(), 3),
              Vec1<int>(nbcsta.data()), Vec1<const double>(hgt.data()), Cols<const double>(fanor.data(), 3),
              Vec1<const int>(lcode.data()));
    });
  }
};

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Does not normalise; callers pass a unit vector.
void set(double* n, double x, double y, double z) { n[0] = x, n[1] = y, n[2] = z; }

TEST(BcNorm, NormalsHeldOnTheBoxBorders) {
  Box b(4);
  // sym leans out through x = 0 and plain through y = 0, both 44 degrees from the outward normal,
  // so the only difference between the two points is the kind of surface.
  const double c44 = std::cos(44.0 * std::acos(-1.0) / 180), s44 = std::sin(44.0 * std::acos(-1.0) / 180);
  const int corner = b.point(0, 0, 0), sym = b.point(0, 0.5, 0), insym = b.point(0, 0.25, 0),
            plain = b.point(0.5, 0, 0), far = b.point(1, 0.5, 0), inner = b.point(0.5, 0.5, 0);
  // The squares 0.09 + 0.09 + 0.81 add up to 0.99, so dividing by l makes the corner normal a unit
  // vector.
  const double l = std::sqrt(0.18 + 0.81);
  set(b.normal(corner), -0.3 / l, -0.3 / l, 0.9 / l);
  set(b.normal(sym), -c44, 0, s44);     // a symmetry plane is collected at any angle
  set(b.normal(plain), 0, -c44, s44);   // a plain surface at 44 degrees is not
  set(b.normal(far), 0.6, 0, 0.8);      // leans out through x = 1
  const std::string out = b.run();
  EXPECT_TRUE(capture::has(out, "  Applying normals boundary conditions "));
  EXPECT_TRUE(capture::has(out, " Normals projected on surfaces "));
  EXPECT_TRUE(capture::has(out, "   blbdry : ip "));
  // every condition holds: in the plane of its triangle, or along an edge of its triangle
  int n1 = 0, n2 = 0;
  for (const auto& [v, r] : b.rec_of) {
    // The first word is the state: 2 for a normal held in the plane of triangle st[2], 1 for one
    // held along an edge, 0 for a free one.
    const int* st = b.status(v);
    const double* n = b.normal(v);
    EXPECT_NEAR(dot(n, n), 1.0, 1e-12);
    if (st[0] == 2) {
      ++n2;
      EXPECT_NEAR(dot(n, b.fn(st[2])), 0.0, 1e-12) << v;
      EXPECT_NE(b.lcode[std::size_t(b.lfasu[std::size_t(st[2] - 1)] - 1)], 1);
    } else if (st[0] == 1) {
      ++n1;
      // along an edge of triangle st[2] leaving v, shared with st[3]
      bool along = false;
      for (int k = 0; k < 3; ++k) {
        const int w = b.bface[4 * std::size_t(st[2] - 1) + std::size_t(k)];
        if (w == v) continue;
        double e[3];
        for (int d = 0; d < 3; ++d) e[d] = b.coord[3 * std::size_t(w - 1) + d] - b.coord[3 * std::size_t(v - 1) + d];
        // For a unit normal the product with e equals the length of e only if both point the same
        // way, so an edge running opposite to the normal does not count.
        along = along || std::fabs(dot(e, n) - std::sqrt(dot(e, e))) < 1e-12;
      }
      EXPECT_TRUE(along) << v;
    }
  }
  // Without these two checks the loop would also pass if no normal had been held at all.
  EXPECT_GT(n1, 0);
  EXPECT_GT(n2, 0);
  // The corner lies on both x = 0 and y = 0, whose planes meet in the vertical box edge, so the
  // normal can only run along z.
  EXPECT_EQ(b.status(corner)[0], 1);
  EXPECT_NEAR(b.normal(corner)[2], 1.0, 1e-12);
  EXPECT_EQ(b.status(sym)[0], 2);
  EXPECT_NEAR(b.normal(sym)[2], 1.0, 1e-12);
  EXPECT_EQ(b.status(insym)[0], 2);  // already in the plane: kept
  // Compared exactly, since a normal that already fits must come back without any rounding from a
  // projection.
  EXPECT_EQ(b.normal(insym)[2], 1.0);
  EXPECT_EQ(b.status(plain)[0], 0);
  EXPECT_EQ(b.status(plain)[1], 0);  // cleared record
  EXPECT_EQ(b.normal(plain)[1], -c44);
  EXPECT_EQ(b.status(far)[0], 2);
  // Taking the x part from (0.6, 0, 0.8) leaves (0, 0, 0.8), which becomes (0, 0, 1) at unit
  // length.
  EXPECT_NEAR(b.normal(far)[0], 0.0, 1e-12);
  EXPECT_EQ(b.status(inner)[0], 7);  // an inner wall point is not treated
}

TEST(BcNorm, OneNormalAndSizeRule) {
  // vertex 1 with a wall triangle 1 and two triangles 2, 3 of surface 2 (plain): products 0.2, 0.1
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  std::vector<int> bface = {1, 2, 3, 0, 1, 3, 4, 0, 1, 4, 2, 0}, fsufa(12, 0), lfasu = {1, 2, 2}, lcode = {1, 0};
  // The face normals of triangles 2 and 3 are deliberately not of unit length: with the vertex
  // normal (1, 0, 0) their products are simply their x parts, 0.2 and 0.1.
  std::vector<double> fanor = {0, 0, -1, 0.2, 0, 0, 0.1, 0, 0}, nor = {1, 0, 0, 0, 0, 1}, hgt = {0.1, 0.1};
  // Two records of four words, filled with 5 so that anything the calls write shows up.
  std::vector<int> st(8, 5), ball = {1, 2, 3};
  int ns = 0, nr = 0, flag = -1;
  blbdry_(Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4),
          Vec1<const int>(lfasu.data()), Vec1<const int>(lcode.data()), 1, 1, 3, Vec1<const int>(ball.data()), 4,
          Vec1<const double>(hgt.data()), Cols<double>(nor.data(), 3), Vec1<int>(st.data()),
          Cols<const double>(fanor.data(), 3), ns, nr, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(ns, 1);
  EXPECT_EQ(st[0], 2);
  EXPECT_EQ(st[2], 3);  // the smaller product represents the surface
  // an empty ball frees the normal
  blbdry_(Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4),
          Vec1<const int>(lfasu.data()), Vec1<const int>(lcode.data()), 1, 2, 0, Vec1<const int>(ball.data()), 4,
          Vec1<const double>(hgt.data()), Cols<double>(nor.data(), 3), Vec1<int>(st.data()),
          Cols<const double>(fanor.data(), 3), ns, nr, flag);
  // Word 4 is the state of the second record, changed from 5 to 0.
  EXPECT_EQ(st[4], 0);

  double h = 0;
  int ierr = -1;
  // The wall triangle has the normal (0, 0, -1), so its product is 1 with down and -1 with up;
  // only the second direction makes the correction fail.
  const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1};
  corsiz_(Vec1<const int>(lfasu.data()), Cols<const double>(fanor.data(), 3), Vec1<const int>(lcode.data()), 1, 3,
          Vec1<const int>(ball.data()), down, 0.25, h, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(h, 0.25);
  const std::string out = capture::output_of([&] {
    corsiz_(Vec1<const int>(lfasu.data()), Cols<const double>(fanor.data(), 3), Vec1<const int>(lcode.data()), 1, 3,
            Vec1<const int>(ball.data()), up, 0.25, h, ierr);
  });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(h, 0.25);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: SIZCOR: A SIZE CORRECTION FAILED "));
}

}  // namespace bcnorm_test
