/*
 * Tests the marking of mesh points that lie in the Mach cones of a body, together with the small
 * routines around it. box_body makes a cube mesh with a body surface inside, run_box calls
 * hrefbxssflow_ on it with arrays preset to telltale values, and brute_marks derives the expected
 * marks again by trying each point against the cones of the filled bins. Listings go under fixed
 * names into the current directory, so the tests that write them first enter a folder of their own
 * through InFolder and delete old listings before a run. A return with ierr set and a stop with
 * code 13 are checked as two separate kinds of failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/legacy/am_refbox.hpp"

namespace {

namespace fs = std::filesystem;
using capture::captured;
using capture::has;

// A file that cannot be opened gives an empty list, so a test should check the size before it
// indexes the lines.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Reading ends at the first token that is no integer, so a heading gives an empty list and not an
// error.
std::vector<int> ints_of(const std::string& line) {
  std::istringstream s(line);
  std::vector<int> v;
  for (int i; s >> i;) v.push_back(i);
  return v;
}

std::vector<double> reals_of(const std::string& line) {
  std::istringstream s(line);
  std::vector<double> v;
  for (double x; s >> x;) v.push_back(x);
  return v;
}

// A body in a box mesh: the mesh of the cube [0,n]^3 and, as body faces, the triangles of the grid
// squares on the sides of the inner box [i0,i1] x [j0,j1] x [k0,k1] (reference 9, a body surface);
// the hull triangles of the cube keep their references 1..6 (not body surfaces).
struct BodyCase {
  fixtures::TetMesh m;
  std::vector<int> lsurfat;  // 4 per reference 1..9
  int n = 0;
  // Point number from 1, with i running fastest, then j, then k. For n = 4, vid(2, 2, 3) = 1 + 2 +
  // 5 * (2 + 5 * 3) = 88. The body faces are right only as long as fixtures::cube numbers its
  // points the same way.
  int vid(int i, int j, int k) const { return 1 + i + (n + 1) * (j + (n + 1) * k); }
};

BodyCase box_body(int n, int i0, int i1, int j0, int j1, int k0, int k1) {
  BodyCase c;
  c.n = n;
  c.m = fixtures::cube(n);
  // Splits a grid square along its diagonal a-cc into two triangles. They use points the cube
  // already has, so body and tetrahedra share their vertices.
  auto quad = [&](int a, int b, int cc, int d) {
    c.m.add_tri(a, b, cc, 9);
    c.m.add_tri(a, cc, d, 9);
  };
  // The three loop pairs cover the sides normal to z, y and x. The box 1..3, 1..3, 2..3 gives 8 +
  // 4 + 4 = 16 squares, thus 32 triangles, all behind the hull triangles in the list.
  for (int i = i0; i < i1; ++i)
    for (int j = j0; j < j1; ++j) {
      quad(c.vid(i, j, k0), c.vid(i + 1, j, k0), c.vid(i + 1, j + 1, k0), c.vid(i, j + 1, k0));
      quad(c.vid(i, j, k1), c.vid(i + 1, j, k1), c.vid(i + 1, j + 1, k1), c.vid(i, j + 1, k1));
    }
  for (int i = i0; i < i1; ++i)
    for (int k = k0; k < k1; ++k) {
      quad(c.vid(i, j0, k), c.vid(i + 1, j0, k), c.vid(i + 1, j0, k + 1), c.vid(i, j0, k + 1));
      quad(c.vid(i, j1, k), c.vid(i + 1, j1, k), c.vid(i + 1, j1, k + 1), c.vid(i, j1, k + 1));
    }
  for (int j = j0; j < j1; ++j)
    for (int k = k0; k < k1; ++k) {
      quad(c.vid(i0, j, k), c.vid(i0, j + 1, k), c.vid(i0, j + 1, k + 1), c.vid(i0, j, k + 1));
      quad(c.vid(i1, j, k), c.vid(i1, j + 1, k), c.vid(i1, j + 1, k + 1), c.vid(i1, j, k + 1));
    }
  c.lsurfat.assign(4 * 9, 0);
  // The third of the four entries for reference 9 makes it a body surface; the references 1 to 8
  // keep zeros.
  c.lsurfat[4 * 8 + 2] = 1;
  return c;
}

// The arrays of one run of the refinement box.
struct BoxRun {
  std::vector<int> lpmark, lpbody, w1, w2, lfmark;
  std::vector<double> coortr, relem, plen;
  // Neither 0 nor an error number the tests expect, so a check of ierr also proves that the
  // routine has set it.
  int ierr = -7;
  std::string out;
  // Exit code from captured: -1 for a normal return, 13 for a stop.
  int code = 0;
};

BoxRun run_box(fixtures::TetMesh& m, const std::vector<int>& lsurfat, const double* chstate, double h,
            const int32_t* mpp = nullptr) {
  BoxRun r;
  // The sizes come from the mesh at this moment, so extra vertices and triangles must be added
  // before the call. The values -5, -9 and 2.5 let a test tell an entry that was never touched
  // from one that was set to 0 or 1.
  r.lpmark.assign(std::size_t(m.np), -5);
  r.lpbody.assign(std::size_t(m.np), 0);
  r.w1.assign(std::size_t(m.np), 0);
  r.w2.assign(std::size_t(m.np), 0);
  r.lfmark.assign(std::size_t(m.nf), -5);
  r.coortr.assign(std::size_t(3 * m.np), -9.0);
  r.relem.assign(std::size_t(m.ne), 2.5);
  // The same length at all points, which is why brute_marks can be handed the single number h.
  r.plen.assign(std::size_t(m.np), h);
  auto res = captured([&] {
    hrefbxssflow_(m.np, m.nf, m.ne, Cols<const int>(m.bface.data(), 4), Vec1<const int>(m.lfasu.data()),
                  Cols<const int>(m.intmat.data(), 4), Vec1<int>(r.lpmark.data()), Vec1<int>(r.lpbody.data()),
                  Vec1<int>(r.w1.data()), Vec1<int>(r.w2.data()), Vec1<int>(r.lfmark.data()), chstate,
                  Cols<const double>(m.coord.data(), 3), Vec1<const double>(r.plen.data()),
                  Cols<double>(r.coortr.data(), 3), Vec1<double>(r.relem.data()),
                  Cols<const int>(lsurfat.data(), 4), mpp, r.ierr);
  });
  r.out = res.first;
  r.code = res.second;
  return r;
}

// A name that does not exist is no error here. For a symbolic link, fs::remove takes away the link
// and leaves its target.
void remove_outputs() {
  for (const char* f : {"body.faces", "marked.points", "remaining.bins.0001", "remaining.bins.0002",
                        "remaining.bins.0003"})
    fs::remove(f);
}

// Free stream of density 1.4 and pressure 1 (sound speed 1) at speed U along dir.
std::vector<double> stream(double U, double dx, double dy, double dz) {
  // The direction need not have unit length, but it must not be zero, as l divides it. With sound
  // speed sqrt(1.4 * 1 / 1.4) = 1, the speed U is also the Mach number.
  const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
  return {1.4, U * dx / l, U * dy / l, U * dz / l, 1.0};
}

// The marks of a brute-force test: every point not above the body against the cones of every
// filled bin, shadowed or not, on the grid the routines size from the same data.
std::vector<int> brute_marks(const fixtures::TetMesh& m, const BoxRun& r, double alpha, double h) {
  // Uses two results of the run, the rotated coordinates and the face marks, and builds the grid
  // and the height range of each bin from them again. The marks are then found by a plain double
  // loop over points and bins, without the sorting and thinning of bins that the listings of the
  // run show.
  const Cols<const double> ctr(r.coortr.data(), 3);
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int p = 1; p <= m.np; ++p) {
    // A body point is a vertex of at least one marked face; only these span the rectangle of the
    // grid.
    bool body = false;
    for (int f = 1; f <= m.nf && !body; ++f)
      if (r.lfmark[std::size_t(f - 1)] == 1)
        for (int i = 0; i < 3; ++i) body = body || m.bface[std::size_t(4 * (f - 1) + i)] == p;
    if (!body) continue;
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], ctr(d + 1, p));
      hi[d] = std::max(hi[d], ctr(d + 1, p));
    }
  }
  BinGrid g;
  // makebin2dp_ moves the lower corner outwards by its margin, so it works on a copy. The moved
  // corner, not lo, is the origin that the bins are counted from.
  double mn[2] = {lo[0], lo[1]};
  const double mx[2] = {hi[0], hi[1]};
  capture::output_of([&] { makebin2dp_(kRefBoxBins, h, g.nbinx, g.nbiny, g.nbins, mn, mx, g.rdxy); });
  g.xy0[0] = mn[0];
  g.xy0[1] = mn[1];
  std::vector<int> fill(std::size_t(g.nbins));
  std::vector<double> zl(std::size_t(g.nbins)), zh(std::size_t(g.nbins));
  mimxzbins_(m.nf, g.nbinx, g.nbiny, g.nbins, g.xy0, g.rdxy, 0.1, Vec1<int>(fill.data()), Vec1<double>(zl.data()),
             Vec1<double>(zh.data()), Cols<const int>(m.bface.data(), 4), Vec1<const int>(r.lfmark.data()), ctr);
  // Greatest height over the filled bins; empty bins have no say, whatever stands in their zh.
  double ztop = -1e300;
  for (int b = 0; b < g.nbins; ++b)
    if (fill[std::size_t(b)]) ztop = std::max(ztop, zh[std::size_t(b)]);
  std::vector<int> marks(std::size_t(m.np), 0);
  // rdxy holds inverse widths, and the bins are square, so one entry gives the width for both
  // directions.
  const double d = 1.0 / g.rdxy[0];
  for (int p = 1; p <= m.np; ++p) {
    const double* t = &r.coortr[std::size_t(3 * (p - 1))];
    // Strictly above only: a point exactly at ztop is still tried against the cones.
    if (t[2] > ztop) continue;
    for (int b = 1; b <= g.nbins; ++b) {
      if (!fill[std::size_t(b - 1)]) continue;
      double cx, cy;
      refbox_bin_centre(b, g.nbinx, g.xy0, g.rdxy, cx, cy);
      // Radius of the cone at the height of the point, with the tip one bin width above the top of
      // the bin. For alpha = 1, zh = 3, d = 0.5 and a point at height 2 it is 1.5, so a point 1.2
      // from the centre is marked and one at exactly 1.5 is not.
      const double hh = alpha * std::max(0.0, zh[std::size_t(b - 1)] + d - t[2]);
      // Squaring makes a negative alpha act like its absolute value. An infinite alpha marks a
      // point wherever the height difference is positive; where that is 0 the product is not a
      // number, the comparison is false and the bin does not count.
      if (hh * hh > (t[0] - cx) * (t[0] - cx) + (t[1] - cy) * (t[1] - cy)) {
        marks[std::size_t(p - 1)] = 1;
        break;
      }
    }
  }
  return marks;
}

// Each test writes its fixed-name listings in a folder of its own.
struct InFolder {
  // Must be set before the constructor body changes the folder, as the destructor returns to it.
  // An InFolder belongs at the top of a test, so that it outlives whatever writes files there. The
  // folder stays on disk, so listings of an earlier run may still be in it.
  fs::path back;
  explicit InFolder(const char* name) : back(fs::current_path()) {
    fs::create_directories(name);
    fs::current_path(name);
  }
  ~InFolder() { fs::current_path(back); }
};

}  // namespace

TEST(RefBox, Frame) {
  // Auxiliary axis by the velocity's components; the frame is right-handed and orthonormal.
  struct Case {
    double v[3];
  } cases[] = {{{0, 0, 1}}, {{0.05, 0.02, -3}}, {{1, 0.05, 0}}, {{1, 1, 1}}, {{-2, 0.3, 0.7}}};
  for (const Case& c : cases) {
    const double chs[5] = {1.0, c.v[0], c.v[1], c.v[2], 1.0};
    double rb[3], e[9], ra[3];
    const std::string out = capture::output_of([&] { trrotinfi_(chs, rb, e, ra); });
    EXPECT_TRUE(has(out, " rmbef=   0.0000E+00  0.0000E+00  0.0000E+00\n")) << out;
    EXPECT_EQ(capture::count_of(out, " elocb= "), 3);
    // e holds three vectors one after the other, the last one along the velocity. e1 x e2 must
    // give v, which fails for a left-handed frame, and e1 and e2 must be normal to each other.
    const double* e1 = e;
    const double* e2 = e + 3;
    const double* v = e + 6;
    const double x[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], v[i], 1e-12);
    EXPECT_NEAR(e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2], 0.0, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ra[i], 0.0);
  }
  {
    // Flow along +z gives the identity, so rotated and mesh coordinates agree. The mark tests with
    // a stream along z rely on this when they reason with mesh heights.
    const double chs[5] = {1.0, 0, 0, 1, 1.0};
    double rb[3], e[9], ra[3];
    const std::string out = capture::output_of([&] { trrotinfi_(chs, rb, e, ra); });
    const double want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(e[i], want[i]) << i;
    EXPECT_TRUE(has(out, " elocb=    1.0000   0.0000   0.0000\n")) << out;
  }
  // No usable velocity: its lines and code 13.
  for (double s : {0.0, 1e-13, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // A speed of 1e-13 counts as none, just like 0. The loop also covers a component that is not a
    // number and an infinite one, for which no direction can be formed.
    const double chs[5] = {1.0, s, 0, 0, 1.0};
    double rb[3], e[9], ra[3];
    auto [out, code] = captured([&] { trrotinfi_(chs, rb, e, ra); });
    EXPECT_EQ(code, 13) << s;
    EXPECT_TRUE(has(out, " error in trrotinfi: g1l= ")) << out;
    EXPECT_TRUE(has(out, " ==> no proper velocity defined in char. state\n  ==> stopped\n")) << out;
  }
  // Grids: fewer than mbins bins, the rectangle covered with 5 % margin, at least one bin across.
  struct Grid {
    // mbins is a bound that the number of bins must stay below, and dxbin the smallest width
    // allowed, where 0 sets no limit.
    int mbins;
    double dxbin, lo[2], hi[2];
  } grids[] = {{1600, 0.0, {0, 0}, {1, 0}},       {1600, 0.0, {-3, 2}, {5, 2.5}},  {1600, 0.05, {0, 0}, {1, 1}},
               {1600, 50.0, {0, 0}, {1, 2}},      {10, 0.0, {0, 0}, {100, 1}},     {2, 0.0, {1, 1}, {2, 2}},
               {1600, 0.0, {-1e-3, 0}, {1e-3, 7}}, {37, 0.3, {0, -4}, {0, 4}},
               {1600, 0.0, {2, 3}, {2, 3}},        {1600, 0.5, {2, 3}, {2, 3}}};  // a point: one finite bin
  for (const Grid& gd : grids) {
    int nx = 0, ny = 0, nb = 0;
    double lo[2] = {gd.lo[0], gd.lo[1]}, rd[2] = {0, 0};
    auto [out, code] = captured([&] { makebin2dp_(gd.mbins, gd.dxbin, nx, ny, nb, lo, gd.hi, rd); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_GE(nx, 1);
    EXPECT_GE(ny, 1);
    EXPECT_EQ(nb, nx * ny);
    EXPECT_LT(nb, gd.mbins);
    // One inverse width for both directions, on which the cone test with its single bin width
    // depends.
    EXPECT_EQ(rd[0], rd[1]);
    // Matters for the rectangles that shrink to a point, where a width taken from the extent alone
    // would be 0 and its inverse infinite.
    EXPECT_TRUE(std::isfinite(rd[0]) && rd[0] > 0.0);
    for (int a = 0; a < 2; ++a) {
      // For x from -3 to 5 the extent is 8 and the margin 0.4: the origin moves to -3.4 and the
      // bins must reach at least 5.4.
      const double ext = gd.hi[a] - gd.lo[a];
      EXPECT_DOUBLE_EQ(lo[a], gd.lo[a] - 0.05 * ext);
      EXPECT_GE(lo[a] + (a == 0 ? nx : ny) / rd[0], gd.hi[a] + 0.05 * ext - 1e-12) << gd.mbins << " " << a;
    }
    // Bins may be wider than dxbin but not narrower. The condition also keeps dxbin = 0 out of the
    // division.
    if (gd.dxbin > 1e-14) {
      EXPECT_LE(rd[0], 1.0 / gd.dxbin * (1 + 1e-12));
    }
    EXPECT_TRUE(has(out, " in makebin2dp:\n nbinx,nbiny= ")) << out;
  }
  {
    int nx = 0, ny = 0, nb = 0;
    double lo[2] = {0, 0}, hi[2] = {1, 1}, rd[2];
    // At least one bin is needed and the number must be below mbins, so mbins = 1 cannot be met
    // and the search has to give up.
    auto [out, code] = captured([&] { makebin2dp_(1, 0.0, nx, ny, nb, lo, hi, rd); });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, " error in makebin2dp: could not converge\n  mbins,mbinc,dxbin= ")) << out;
    EXPECT_TRUE(has(out, " ==> stopped\n")) << out;
  }
  // A face whose vertices share x' and y' fills the one bin that holds them.
  {
    // Seen from above this triangle is a single point, so it has no area there to test bins
    // against, yet it must not be lost.
    const std::vector<double> xyz = {0.37, 0.61, 0.0, 0.37, 0.61, 1.0, 0.37, 0.61, 2.0};
    const std::vector<int> tri = {1, 2, 3, 0};
    const int mark = 1;
    const double xy0[2] = {0, 0}, rd[2] = {10, 10};
    std::vector<int> fill(100);
    std::vector<double> zl(100), zh(100);
    mimxzbins_(1, 10, 10, 100, xy0, rd, 0.1, Vec1<int>(fill.data()), Vec1<double>(zl.data()), Vec1<double>(zh.data()),
               Cols<const int>(tri.data(), 4), Vec1<const int>(&mark), Cols<const double>(xyz.data(), 3));
    int nfill = 0;
    for (int b = 0; b < 100; ++b) nfill += fill[std::size_t(b)];
    EXPECT_EQ(nfill, 1);
    // Bins are 0.1 wide: x = 0.37 falls in column 3 and y = 0.61 in row 6, both from 0, so the
    // index is 6 * 10 + 3 = 63. Its heights must span the whole face, 0 to 2.
    EXPECT_EQ(fill[6 * 10 + 3], 1);
    EXPECT_EQ(zl[63], 0.0);
    EXPECT_EQ(zh[63], 2.0);
  }
  // Best direction.
  {
    double c = 0, bx = 0, by = 0, bz = 0;
    // The score is the smallest scalar product of the direction with the normals as given, not
    // scaled to unit length, hence 0.5 here.
    const double one[3] = {0.5, 0, 0};
    bestnoco_(1, one, c, bx, by, bz);
    EXPECT_DOUBLE_EQ(c, 0.5);
    EXPECT_DOUBLE_EQ(bx, 1.0);
    EXPECT_EQ(by, 0.0);
    // The product would be 4, but the score is capped at 1.
    const double big[3] = {0, 0, 4};
    bestnoco_(1, big, c, bx, by, bz);
    EXPECT_DOUBLE_EQ(c, 1.0);
    EXPECT_DOUBLE_EQ(bz, 1.0);
    // Without normals the score stays at its cap and the direction is the zero vector, so a caller
    // cannot count on a unit vector here.
    bestnoco_(0, nullptr, c, bx, by, bz);
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(bx, 0.0);
    EXPECT_EQ(by, 0.0);
    EXPECT_EQ(bz, 0.0);
    // Two normals 90 degrees apart and a third one pulling the sum aside: the score only grows
    // and is the score of the returned direction.
    const double three[9] = {1, 0, 0, 0, 1, 0, 0.9, 0.1, 0.0};
    bestnoco_(3, three, c, bx, by, bz);
    // Score of the scaled sum of the normals, (1.9, 1.1, 0) / 2.195, which is about 0.50 and comes
    // from the second normal. The third normal gives about 0.83 and can be left out of the
    // minimum.
    const double s0 = std::min({1.0, 1.9 / std::sqrt(1.9 * 1.9 + 1.1 * 1.1), 1.1 / std::sqrt(1.9 * 1.9 + 1.1 * 1.1)});
    EXPECT_GE(c, s0);
    EXPECT_NEAR(c, std::min({bx, by, 0.9 * bx + 0.1 * by}), 1e-15);
    EXPECT_NEAR(bx * bx + by * by + bz * bz, 1.0, 1e-12);
  }
}

TEST(RefBox, Files) {
  InFolder here("refbox_files");
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5, 2, 2, 2};
  const Cols<const double> c(xyz.data(), 3);
  // Marked points: the face line names the first points of the file.
  struct Pts {
    // The listing needs one triangle even with fewer than three marked points, so its corners are
    // 1, min(2, n) and min(3, n): one point gives 1 1 1, two points give 1 2 2.
    std::vector<int> mark;
    const char* face;
  } pts[] = {{{0, 0, 1, 0, 0}, "         1         1         1         1"},
             {{1, 0, 0, 1, 0}, "         1         1         2         2"},
             {{1, 1, 0, 1, 1}, "         1         1         2         3"}};
  for (const Pts& t : pts) {
    fs::remove("marked.points");
    bool ok = false;
    const std::string out =
        capture::output_of([&] { ok = outmarkpts_(5, Vec1<const int>(t.mark.data()), c, nullptr); });
    ASSERT_TRUE(ok) << out;
    EXPECT_TRUE(has(out, " writing marked points into file marked.points\n"));
    const auto l = lines_of("marked.points");
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], " nface npoin (marked faces)");
    EXPECT_EQ(l[2], " bface");
    EXPECT_EQ(l[3], t.face);
    EXPECT_EQ(l[4], " coordinates of the points");
    int n = 0;
    for (int m : t.mark) n += m;
    EXPECT_EQ(ints_of(l[1]), (std::vector<int>{1, n}));
    // Five heading lines come before the points, which is also where the 5 + k below comes from.
    ASSERT_EQ(l.size(), std::size_t(5 + n));
    int k = 0;
    for (int p = 0; p < 5; ++p)
      if (t.mark[std::size_t(p)]) {
        const auto v = reals_of(l[std::size_t(5 + k)]);
        ASSERT_EQ(v.size(), 4u);
        // The file counts the marked points from 1 and does not give their mesh numbers. k is the
        // line offset above and is raised only here, so these two steps must keep their order.
        EXPECT_EQ(v[0], ++k);
        for (int d = 0; d < 3; ++d) EXPECT_DOUBLE_EQ(v[std::size_t(1 + d)], xyz[std::size_t(3 * p + d)]);
      }
  }
  // The point line layout: I8 then 3E20.10.
  {
    const int mark[5] = {0, 0, 0, 0, 1};
    // Only point 5 is marked, and its line still starts with 1. The mantissa begins with 0 and a
    // point, so -1234.5678 is printed as -0.1234567800E+04.
    const std::vector<double> odd = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1234.5678, 0.000123, 0};
    capture::output_of([&] { outmarkpts_(5, Vec1<const int>(mark), Cols<const double>(odd.data(), 3), nullptr); });
    const auto l = lines_of("marked.points");
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[5], "       1   -0.1234567800E+04    0.1230000000E-03    0.0000000000E+00");
  }
  // Bins: centres of bins 1, nbinx and nbinx + 1; the pass suffix.
  {
    const int lbin[3] = {1, 4, 5};
    // An inverse width of 0.5 means bins 2 wide. With four bins in a row, bin 4 ends the first row
    // with its centre at (17, 21) and bin 5 starts the second with its centre at (11, 23).
    const double zb[3] = {0.5, -1.0, 2.0}, xy0[2] = {10, 20}, rd[2] = {0.5, 0.5};
    fs::remove("remaining.bins.0003");
    bool ok = false;
    const std::string out = capture::output_of(
        [&] { ok = outrembinz_(3, 4, 3, Vec1<const int>(lbin), Vec1<const double>(zb), xy0, rd); });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(has(out, " writing remaining bins into file:\n remaining.bins.0003\n")) << out;
    const auto l = lines_of("remaining.bins.0003");
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], " nface nbins");
    EXPECT_EQ(ints_of(l[1]), (std::vector<int>{1, 3}));
    EXPECT_EQ(l[3], "         1         1         2         3");
    EXPECT_EQ(l[4], " coordinates of the bin centroids");
    const double d = 2.0;
    const double want[3][3] = {{10 + d / 2, 20 + d / 2, 0.5}, {10 + 3.5 * d, 20 + d / 2, -1.0}, {10 + d / 2, 20 + 1.5 * d, 2.0}};
    for (int k = 0; k < 3; ++k) {
      const auto v = reals_of(l[std::size_t(5 + k)]);
      ASSERT_EQ(v.size(), 4u);
      for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(v[std::size_t(1 + i)], want[k][i]) << k;
    }
    // With one bin left, the face repeats point 1, as in the listing of marked points.
    capture::output_of([&] { outrembinz_(1, 4, 1, Vec1<const int>(lbin), Vec1<const double>(zb), xy0, rd); });
    EXPECT_EQ(lines_of("remaining.bins.0001")[3], "         1         1         1         1");
  }
  // Body faces: points numbered in ascending mesh order; the process suffix; no marked face.
  const std::vector<int> tris = {5, 2, 4, 0, 1, 2, 3, 0, 4, 3, 2, 0};
  const Cols<const int> bf(tris.data(), 4);
  std::vector<int> ren(5), inv(5);
  {
    // Faces 1 and 3 are marked and use the points 2 to 5. Point 1 belongs to face 2 only, so it
    // gets no number and no line.
    const int mark[3] = {1, 0, 1};
    // The second entry gives the suffix: 12 becomes .p0012. The printed message still names the
    // file without it.
    const int32_t mpp[4] = {16, 12, 0, 1};
    fs::remove("body.faces.p0012");
    bool ok = false;
    const std::string out = capture::output_of(
        [&] { ok = outmarkfac_(5, 3, bf, Vec1<const int>(mark), Vec1<int>(ren.data()), Vec1<int>(inv.data()), c, mpp); });
    ASSERT_TRUE(ok) << out;
    EXPECT_TRUE(has(out, " writing body faces into file body.faces\n"));
    const auto l = lines_of("body.faces.p0012");
    ASSERT_EQ(l.size(), 2u + 1 + 2 + 1 + 4);
    EXPECT_EQ(ints_of(l[1]), (std::vector<int>{2, 4}));
    // Face 1 is (5, 2, 4) in the mesh. With 2, 3, 4, 5 renumbered to 1, 2, 3, 4 it reads (4, 1,
    // 3), in the same vertex order.
    EXPECT_EQ(ints_of(l[3]), (std::vector<int>{1, 4, 1, 3}));  // points 2, 3, 4, 5 become 1..4
    EXPECT_EQ(ints_of(l[4]), (std::vector<int>{2, 3, 2, 1}));
    EXPECT_EQ(ren, (std::vector<int>{0, 1, 2, 3, 4}));
    // inv leads from the new number back to the mesh point. Only as many entries as there are
    // points in the file are compared.
    EXPECT_EQ(std::vector<int>(inv.begin(), inv.begin() + 4), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_DOUBLE_EQ(reals_of(l[9])[3], 2.0);
  }
  {
    const int mark[3] = {0, 0, 0};
    fs::remove("body.faces");
    bool ok = false;
    const std::string out = capture::output_of(
        [&] { ok = outmarkfac_(5, 3, bf, Vec1<const int>(mark), Vec1<int>(ren.data()), Vec1<int>(inv.data()), c, nullptr); });
    // Nothing to write is a success with a warning, unlike a file that cannot be created.
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "  warning: no faces marked\n  ==> exited\n");
    EXPECT_FALSE(fs::exists("body.faces"));
  }
  // A file that cannot be created: the writers' line and false.
  {
    fs::remove_all("body.faces.p0077");
    // A folder under the name of the listing makes opening it for writing fail. It is removed
    // before and after, so that neither an earlier nor a later run trips over it.
    fs::create_directory("body.faces.p0077");
    const int mark[3] = {1, 1, 1};
    const int32_t mpp[4] = {2, 77, 0, 1};
    // Starts as true, so that false can only come from the writer.
    bool ok = true;
    const std::string out = capture::output_of(
        [&] { ok = outmarkfac_(5, 3, bf, Vec1<const int>(mark), Vec1<int>(ren.data()), Vec1<int>(inv.data()), c, mpp); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(has(out, "  ## ERROR: CANNOT CREATE FILE \n")) << out;
    EXPECT_TRUE(has(out, "body.faces.p0077")) << out;
    fs::remove_all("body.faces.p0077");
  }
}

TEST(RefBox, Marks) {
  InFolder here("refbox_marks");
  // No Mach cone: three lines, nothing changed.
  {
    BodyCase bc = box_body(4, 1, 3, 1, 3, 2, 3);
    remove_outputs();
    // Mach 0.9 ends the run early with ierr 0, while 0.97 further down is still treated as a cone,
    // so the limit lies between the two and not at 1.
    const auto chs = stream(0.9, 0, 0, 1);
    const BoxRun r = run_box(bc.m, bc.lsurfat, chs.data(), 0.5);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_TRUE(has(r.out, " velocity   = ")) << r.out;
    EXPECT_TRUE(has(r.out, " sound speed= "));
    EXPECT_TRUE(has(r.out, " ==> no Mach-cone ==> exited\n"));
    EXPECT_EQ(r.lpmark, std::vector<int>(std::size_t(bc.m.np), -5));
    EXPECT_EQ(r.lfmark, std::vector<int>(std::size_t(bc.m.nf), -5));
    EXPECT_EQ(r.relem, std::vector<double>(std::size_t(bc.m.ne), 2.5));
    EXPECT_EQ(r.coortr[0], -9.0);
    EXPECT_FALSE(fs::exists("body.faces"));
  }
  // No body point: frame and face marks written, no mark, no file.
  {
    BodyCase bc = box_body(3, 1, 2, 1, 2, 1, 2);
    // With all flags zero no reference is a body surface, although the triangles with reference 9
    // are still in the mesh.
    std::vector<int> none(bc.lsurfat.size(), 0);
    remove_outputs();
    const auto chs = stream(2, 0, 0, 1);
    const BoxRun r = run_box(bc.m, none, chs.data(), 0.5);
    EXPECT_TRUE(has(r.out, " no body points found ==> exited with error\n")) << r.out;
    EXPECT_EQ(r.lpmark, std::vector<int>(std::size_t(bc.m.np), 0));
    EXPECT_EQ(r.lfmark, std::vector<int>(std::size_t(bc.m.nf), 0));
    EXPECT_EQ(r.relem, std::vector<double>(std::size_t(bc.m.ne), 2.5));
    // The height of point 6, unchanged because the stream is along z. It shows that the rotation
    // is done before the search for body points gives up.
    EXPECT_DOUBLE_EQ(r.coortr[3 * 5 + 2], bc.m.coord[3 * 5 + 2]);
    EXPECT_FALSE(fs::exists("body.faces"));
  }
  // Box bodies in box meshes, against the brute-force marks; the stream along z at Mach 2, a
  // tilted stream, Mach 1 (infinite slope) and a Mach number just below 1 (negative slope).
  struct Case {
    double U, dir[3], h;
    int n, box[6];
  } cases[] = {{2.0, {0, 0, 1}, 0.5, 8, {3, 5, 3, 5, 5, 6}}, {2.0, {0.3, -0.2, 1}, 0.7, 7, {2, 4, 3, 5, 4, 6}},
               {1.0, {0, 0, 1}, 1.0, 6, {2, 4, 2, 4, 4, 5}}, {0.97, {0, 0, -1}, 0.4, 6, {2, 3, 2, 4, 1, 2}},
               {3.5, {1, 0.05, 0.1}, 0.25, 6, {3, 5, 1, 3, 2, 4}}};
  for (const Case& cs : cases) {
    BodyCase bc = box_body(cs.n, cs.box[0], cs.box[1], cs.box[2], cs.box[3], cs.box[4], cs.box[5]);
    remove_outputs();
    const auto chs = stream(cs.U, cs.dir[0], cs.dir[1], cs.dir[2]);
    const BoxRun r = run_box(bc.m, bc.lsurfat, chs.data(), cs.h);
    ASSERT_EQ(r.code, -1) << r.out;
    ASSERT_EQ(r.ierr, 0) << r.out;
    // Slope for sound speed 1: Mach 2 gives 1, Mach 3.5 gives 0.4, Mach 1 gives infinity and 0.97
    // gives about -33.3.
    const double alpha = 1.0 / (cs.U - 1.0);
    const auto want = brute_marks(bc.m, r, alpha, cs.h);
    int nmark = 0;
    for (int p = 0; p < bc.m.np; ++p) {
      EXPECT_EQ(r.lpmark[std::size_t(p)], want[std::size_t(p)]) << "U " << cs.U << " point " << p + 1;
      nmark += want[std::size_t(p)];
    }
    // Two runs that both mark nothing would agree as well, so at least one mark is asked for.
    EXPECT_GT(nmark, 0);
    EXPECT_TRUE(has(r.out, " in hrefbxssflow: npoin,nmarp= "));
    // The fixed-format lines of the report.
    EXPECT_TRUE(has(r.out, "\n bounding box of body faces in transformed coords:\n xmin,xmax= ")) << r.out;
    EXPECT_TRUE(has(r.out, "\n exiting rmimxleptslst: nplst= ")) << r.out;
    EXPECT_TRUE(has(r.out, "\n mbins,nbins=       1600")) << r.out;
    EXPECT_TRUE(has(r.out, "\n min/max extent of zbmax= ")) << r.out;
    for (const char* f : {"body.faces", "marked.points", "remaining.bins.0001", "remaining.bins.0002",
                          "remaining.bins.0003"})
      EXPECT_TRUE(fs::exists(f)) << f;
    // Pass 2 is pass 1 in descending zbmax; pass 3 a part of it starting at the top bin.
    const auto l1 = lines_of("remaining.bins.0001"), l2 = lines_of("remaining.bins.0002"),
               l3 = lines_of("remaining.bins.0003");
    EXPECT_EQ(l1.size(), l2.size());
    EXPECT_LE(l3.size(), l2.size());
    // The bins start at line index 5, so the first pair compared is 5 and 6. Equal heights may
    // follow each other.
    for (std::size_t i = 6; i < l2.size(); ++i) EXPECT_GE(reals_of(l2[i - 1])[3], reals_of(l2[i])[3]);
    EXPECT_EQ(reals_of(l3[5])[3], reals_of(l2[5])[3]);
    // Elements: relem kept exactly where all four vertices are marked.
    for (int e = 0; e < bc.m.ne; ++e) {
      bool all = true;
      // One vertex without a mark is enough to set relem of the element to 0.
      for (int i = 0; i < 4; ++i) all = all && want[std::size_t(bc.m.intmat[std::size_t(4 * e + i)] - 1)] == 1;
      EXPECT_EQ(r.relem[std::size_t(e)], all ? 2.5 : 0.0) << e;
    }
    // The infinite slope goes through the report as it is and must not stop the run.
    if (cs.U == 1.0) {
      EXPECT_TRUE(has(r.out, "inf")) << r.out;
    }
  }
  // A point at the top height is a candidate, one just above it never is, even inside a cone.
  {
    BodyCase bc = box_body(4, 1, 3, 1, 3, 2, 3);
    const int top = bc.vid(2, 2, 3);  // a point of the body's top face, at z' = ztop
    // The top face lies at height 3, so this point is out by 1e-9. By the cone test alone it would
    // be marked, as the tips sit a bin width higher; only the height limit keeps it out.
    const int above = bc.m.add_vertex(2.0, 2.0, 3.0 + 1e-9);
    // A point at height 2.5, below the limit and close to the axis, which must be marked. It is
    // the last point of the mesh, hence the index np - 1 below.
    bc.m.add_vertex(2.0, 2.0, 2.5);
    remove_outputs();
    const auto chs = stream(2, 0, 0, 1);
    const BoxRun r = run_box(bc.m, bc.lsurfat, chs.data(), 0.5);
    ASSERT_EQ(r.ierr, 0) << r.out;
    EXPECT_EQ(r.lpmark[std::size_t(top - 1)], 1);
    EXPECT_EQ(r.lpmark[std::size_t(above - 1)], 0);
    EXPECT_EQ(r.lpmark[std::size_t(bc.m.np - 1)], 1);
    // Mach 2 gives the slope 1 / (2 - 1) = 1.
    const auto want = brute_marks(bc.m, r, 1.0, 0.5);
    for (int p = 0; p < bc.m.np; ++p) EXPECT_EQ(r.lpmark[std::size_t(p)], want[std::size_t(p)]) << p + 1;
  }
  // An unstructured mesh with a tilted body of tetrahedron faces.
  {
    fixtures::TetMesh m = fixtures::irregular_cube(3, 1, 11);
    // Four entries for each of two references; index 4 + 2 is the body flag of reference 2.
    std::vector<int> ls(8, 0);
    ls[4 + 2] = 1;
    for (int e = 1; e <= m.ne; ++e) {
      const int* v = &m.intmat[std::size_t(4 * (e - 1))];
      bool in = true;
      for (int i = 0; i < 4; ++i) {
        const double* x = &m.coord[std::size_t(3 * (v[i] - 1))];
        in = in && std::hypot(x[0] - 0.5, x[1] - 0.4, x[2] - 0.35) < 0.2;
      }
      // Only tetrahedra with all four vertices within 0.2 of the centre give faces, two each. The
      // result need not be a closed surface, as the marks depend only on which bins the faces
      // fill.
      if (in) {
        m.add_tri(v[0], v[1], v[2], 2);
        m.add_tri(v[0], v[1], v[3], 2);
      }
    }
    ASSERT_GT(m.nf, 0);
    remove_outputs();
    const auto chs = stream(1.6, 0.2, 0.1, -1);
    const BoxRun r = run_box(m, ls, chs.data(), 0.05);
    ASSERT_EQ(r.ierr, 0) << r.out;
    const auto want = brute_marks(m, r, 1.0 / 0.6, 0.05);
    int n = 0;
    for (int p = 0; p < m.np; ++p) {
      EXPECT_EQ(r.lpmark[std::size_t(p)], want[std::size_t(p)]) << p + 1;
      n += want[std::size_t(p)];
    }
    EXPECT_GT(n, 0);
  }
}

TEST(RefBox, BadInput) {
  InFolder here("refbox_badinput");
  BodyCase bc = box_body(4, 1, 3, 1, 3, 2, 3);
  // A state that is not finite stops like a missing velocity, before any mark or file.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The velocity is hit in the first two states, the density in the third and the pressure in the
  // fourth. The last two have a usable velocity and fail through the sound speed.
  const double states[][5] = {{1.4, nan, 0, 2, 1}, {1.4, 0, inf, 2, 1}, {nan, 0, 0, 2, 1}, {1.4, 0, 0, 2, nan}};
  for (const auto& s : states) {
    remove_outputs();
    const BoxRun r = run_box(bc.m, bc.lsurfat, s, 0.5);
    EXPECT_EQ(r.code, 13) << r.out;
    EXPECT_TRUE(has(r.out, " error in hrefbxssflow: velocity or sound speed not finite")) << r.out;
    EXPECT_TRUE(has(r.out, " ==> stopped\n"));
    // The preset -5 is still there, so the state is checked before the marks are even cleared.
    EXPECT_EQ(r.lpmark, std::vector<int>(std::size_t(bc.m.np), -5));
    EXPECT_EQ(r.lfmark, std::vector<int>(std::size_t(bc.m.nf), -5));
    EXPECT_FALSE(fs::exists("body.faces"));
  }
  // A body face that is deleted or names a point outside the mesh.
  for (int bad : {0, -3, bc.m.np + 1}) {
    BodyCase b2 = box_body(4, 1, 3, 1, 3, 2, 3);
    // First vertex of the triangle before the last one. Body triangles are added after the hull,
    // so this one is part of the body.
    b2.m.bface[std::size_t(4 * (b2.m.nf - 2))] = bad;
    remove_outputs();
    const auto chs = stream(2, 0, 0, 1);
    const BoxRun r = run_box(b2.m, b2.lsurfat, chs.data(), 0.5);
    EXPECT_EQ(r.code, -1);
    // Bad mesh data comes back as ierr 1 with a normal return, while a bad free stream stops the
    // run with code 13.
    EXPECT_EQ(r.ierr, 1);
    EXPECT_TRUE(has(r.out, " error in hrefbxssflow: body face ")) << r.out;
    EXPECT_EQ(r.lpmark, std::vector<int>(std::size_t(b2.m.np), -5));
    EXPECT_EQ(r.relem, std::vector<double>(std::size_t(b2.m.ne), 2.5));
    EXPECT_FALSE(fs::exists("body.faces"));
  }
  // A bin count below 1.
  for (int mb : {0, -4}) {
    int nx = 0, ny = 0, nb = 0;
    double lo[2] = {0, 0}, hi[2] = {1, 1}, rd[2] = {0, 0};
    auto [out, code] = captured([&] { makebin2dp_(mb, 0.0, nx, ny, nb, lo, hi, rd); });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, " error in makebin2dp: no bins asked, mbins= ")) << out;
    // The grid size keeps the value from before the call, so the count is refused before any
    // sizing.
    EXPECT_EQ(nx, 0);
  }
  // A listing that cannot be written is an error of the run.
  {
    remove_outputs();
    fs::create_directory("body.faces");
    const auto chs = stream(2, 0, 0, 1);
    const BoxRun r = run_box(bc.m, bc.lsurfat, chs.data(), 0.5);
    // 2 stands for a listing that could not be written, against 1 for input that was refused.
    EXPECT_EQ(r.ierr, 2);
    EXPECT_TRUE(has(r.out, "  ## ERROR: CANNOT CREATE FILE ")) << r.out;
    fs::remove_all("body.faces");
  }
}

// The length at the body points sizes the bins: one that is no length (0, negative, not finite),
// at every body point or at one, is refused by name before anything is marked or written.
TEST(EntriesHold, RefinementBoxRefusesABodyLengthThatIsNoLength) {
  InFolder here("refbox_lengths");
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    bool everywhere;
  } cases[] = {{0.0, true}, {-1.0, true}, {nan, true}, {inf, true}, {0.0, false}, {-1.0, false}, {nan, false}};
  const auto chs = stream(2, 0, 0, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.everywhere ? " everywhere" : " at one body point"));
    BodyCase bc = box_body(4, 1, 3, 1, 3, 2, 3);
    remove_outputs();
    // Its first vertex gets the bad length in the cases with a single bad point. Taking a hull
    // point instead would miss the rule, which is about lengths on the body.
    const int p = bc.m.bface[std::size_t(4 * (bc.m.nf - 1))];  // a body point: the last triangle is the body's
    // Filled by hand, as run_box gives all points the same length and has no way to change one of
    // them. The preset values are the same as there.
    BoxRun r;
    r.lpmark.assign(std::size_t(bc.m.np), -5);
    r.lpbody.assign(std::size_t(bc.m.np), 0);
    r.w1.assign(std::size_t(bc.m.np), 0);
    r.w2.assign(std::size_t(bc.m.np), 0);
    r.lfmark.assign(std::size_t(bc.m.nf), -5);
    r.coortr.assign(std::size_t(3 * bc.m.np), -9.0);
    r.relem.assign(std::size_t(bc.m.ne), 2.5);
    r.plen.assign(std::size_t(bc.m.np), 0.5);
    if (c.everywhere)
      std::fill(r.plen.begin(), r.plen.end(), c.value);
    else
      r.plen[std::size_t(p - 1)] = c.value;
    auto res = captured([&] {
      hrefbxssflow_(bc.m.np, bc.m.nf, bc.m.ne, Cols<const int>(bc.m.bface.data(), 4), Vec1<const int>(bc.m.lfasu.data()),
                    Cols<const int>(bc.m.intmat.data(), 4), Vec1<int>(r.lpmark.data()), Vec1<int>(r.lpbody.data()),
                    Vec1<int>(r.w1.data()), Vec1<int>(r.w2.data()), Vec1<int>(r.lfmark.data()), chs.data(),
                    Cols<const double>(bc.m.coord.data(), 3), Vec1<const double>(r.plen.data()),
                    Cols<double>(r.coortr.data(), 3), Vec1<double>(r.relem.data()),
                    Cols<const int>(bc.lsurfat.data(), 4), nullptr, r.ierr);
    });
    EXPECT_EQ(res.second, -1) << res.first;
    EXPECT_EQ(r.ierr, 1) << res.first;
    EXPECT_TRUE(has(res.first, " error in hrefbxssflow: plen, the length at body point ")) << res.first;
    EXPECT_TRUE(has(res.first, ": a positive length expected")) << res.first;
    // The preset values show that the refusal comes before the points are marked and before relem
    // is changed.
    EXPECT_EQ(r.lpmark, std::vector<int>(std::size_t(bc.m.np), -5));
    EXPECT_EQ(r.relem, std::vector<double>(std::size_t(bc.m.ne), 2.5));
    EXPECT_FALSE(fs::exists("body.faces"));
  }
}

// The listings have names of their own: a link planted under one is refused and the file it leads
// to left as it was.
TEST(EntriesHold, RefinementBoxListingsRefuseAPlantedLink) {
  InFolder here("refbox_links");
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5, 2, 2, 2};
  const Cols<const double> c(xyz.data(), 3);
  const std::vector<int> mark = {1, 1, 0, 1, 1};
  for (const char* name : {"marked.points", "body.faces", "remaining.bins.0001"}) {
    SCOPED_TRACE(name);
    remove_outputs();
    { std::ofstream("victim.txt") << "keep me\n"; }
    // Fails if the name is already taken, which is why the old listings, links among them, are
    // removed at the start of each round.
    ASSERT_EQ(::symlink("victim.txt", name), 0);
    bool ok = true;
    const std::string out = capture::output_of([&] {
      // Each name is written by its own routine, so the rule is checked for all three and not only
      // for the first listing of a run.
      if (std::string(name) == "marked.points") {
        ok = outmarkpts_(5, Vec1<const int>(mark.data()), c, nullptr);
      } else if (std::string(name) == "body.faces") {
        const std::vector<int> tri = {1, 2, 3, 0}, lf = {1};
        std::vector<int> ren(5), inv(5);
        ok = outmarkfac_(5, 1, Cols<const int>(tri.data(), 4), Vec1<const int>(lf.data()), Vec1<int>(ren.data()),
                         Vec1<int>(inv.data()), c, nullptr);
      } else {
        const std::vector<int> bins = {1, 2};
        const std::vector<double> z = {0.5, 1.5};
        const double xy0[2] = {0, 0}, rd[2] = {1, 1};
        ok = outrembinz_(2, 2, 1, Vec1<const int>(bins.data()), Vec1<const double>(z.data()), xy0, rd);
      }
    });
    EXPECT_FALSE(ok) << out;
    EXPECT_TRUE(has(out, std::string("  ## ERROR: HREFBXSSFLOW: ") + name + " IS A SYMBOLIC LINK: NOT WRITTEN THROUGH "))
        << out;
    std::ifstream in("victim.txt");
    // Reads the bytes as they are, line end included, so text added behind the first line would
    // show as well. The extra parentheses keep this from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep me\n");
    // Takes away the link only; victim.txt stays and is written anew in the next round.
    fs::remove(name);
  }
}
