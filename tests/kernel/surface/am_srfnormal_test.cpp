// Background-surface normals at the vertices of boundary triangles and the geometric deviation
// report, on the boundary of a cube that is its own background surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/srfback.hpp"
#include "fixtures/surf.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/surface/am_srfnormal.hpp"

namespace {

// The cube [0,n]^3 boundary, typed by the reading stage, with a background that is a copy of it:
// corners and line points know their background vertex (the same number), every vertex a germ.
struct CubeBack {
  fixtures::SurfDB db;
  std::vector<int> germ, fmark;
  StampCounter counter;
  SrfBoundary m;
  SrfBackground b;

  explicit CubeBack(int n) {
    fixtures::cube_surface(db, n);
    fixtures::read_stage(db, 1, 160.0, 1);
    germ.assign(std::size_t(db.np), 0);
    fmark.assign(std::size_t(db.nf), 0);
    for (int f = 1; f <= db.nf; ++f)
      for (int k = 1; k <= 3; ++k) germ[std::size_t(db.tris()(k, f) - 1)] = f;
    for (int p = 1; p <= db.npoib; ++p) {
      const int v = db.bci()(1, p);
      if (db.bci()(4, p) != 2) db.bci()(2, p) = v;
    }
    m = SrfBoundary{db.xyz(), db.lpb(), db.bci(), db.bcr()};
    b = fixtures::background_view(db, db.np, germ, fmark, counter);
  }
  std::string report(double* cmin = nullptr, int* worst = nullptr) {
    testing::internal::CaptureStdout();
    const double c = am_rprtgeoapp_(db.nf, db.tris(), db.refs(), 0, Vec1<const int>(nullptr), m, b, worst);
    if (cmin) *cmin = c;
    return testing::internal::GetCapturedStdout();
  }
};

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One normal search (getfacenormalp3_ or getfacenormal_) of triangle v of surface isurf under nref,
// on the plain background and on the memoised one: both give the same flag and the same normals to
// the bit. The plain answer is left in out (9 entries).
using NormalSearch = void (*)(int, const int*, const double*, const SrfBoundary&, const SrfBackground&, double*,
                              double*, double*, int&);
void expect_same_normals(NormalSearch search, int isurf, const int* v, const double* nref, const SrfBoundary& m,
                         const SrfBackground& plain, const SrfBackground& cached, double* out,
                         const std::string& where) {
  double b[9];
  int ea = -1, eb = -1;
  search(isurf, v, nref, m, plain, out, out + 3, out + 6, ea);
  search(isurf, v, nref, m, cached, b, b + 3, b + 6, eb);
  ASSERT_EQ(ea, eb) << where;
  for (int i = 0; i < 9; ++i) ASSERT_EQ(out[i], b[i]) << where;
}

// getfacenormalp3full_ at the vertices' own positions, in the shape of the other two searches.
void full_at_vertices(int isurf, const int* v, const double* nref, const SrfBoundary& m, const SrfBackground& b,
                      double* nor1, double* nor2, double* nor3, int& ierr) {
  getfacenormalp3full_(isurf, v, m.coord.col(v[0]), m.coord.col(v[1]), m.coord.col(v[2]), nref, m, b, nor1, nor2,
                       nor3, ierr);
}

}  // namespace

TEST(BackgroundNormal, EveryCubeTriangleAgreesWithTheBackground) {
  CubeBack c(2);
  int corners = 0;
  for (int f = 1; f <= c.db.nf; ++f) {
    const int* v = c.db.tris().col(f);
    const double* n = c.db.nrm().col(f);
    double n1[3], n2[3], n3[3];
    int ierr = -1;
    getfacenormalp3_(c.db.refs()[f], v, n, c.m, c.b, n1, n2, n3, ierr);
    ASSERT_EQ(ierr, 0) << "triangle " << f;
    // corners and line points take the normal of their own side, never of a neighbouring side
    EXPECT_NEAR(dot(n, n1), 1.0, 1e-12);
    EXPECT_NEAR(dot(n, n2), 1.0, 1e-12);
    EXPECT_NEAR(dot(n, n3), 1.0, 1e-12);
    for (int k = 0; k < 3; ++k) corners += c.db.type_of_vertex(v[k]) == 0;
  }
  EXPECT_GT(corners, 0);
}

TEST(BackgroundNormal, SurfacePointsBringTheirStoredNormals) {
  CubeBack c(2);
  // a triangle of three surface points answers from bconr alone: no background is read
  SrfBackground none;
  for (int f = 1; f <= c.db.nf; ++f) {
    const int* v = c.db.tris().col(f);
    if (c.db.type_of_vertex(v[0]) != 2 || c.db.type_of_vertex(v[1]) != 2 || c.db.type_of_vertex(v[2]) != 2)
      continue;
    double n1[3] = {}, n2[3] = {}, n3[3] = {};
    int ierr = -1;
    getfacenormalp3_(c.db.refs()[f], v, c.db.nrm().col(f), c.m, none, n1, n2, n3, ierr);
    EXPECT_EQ(ierr, 0);
    const double* s = c.db.bcr().col(c.db.lpb()[v[0]]) + 2;
    EXPECT_EQ(n1[0], s[0]);
    EXPECT_EQ(n1[1], s[1]);
    EXPECT_EQ(n1[2], s[2]);
  }
}

TEST(BackgroundNormal, CornerWithoutBackgroundVertexFails) {
  CubeBack c(1);
  for (int f = 1; f <= c.db.nf; ++f) {
    const int* v = c.db.tris().col(f);
    const int ip = c.db.lpb()[v[0]];
    c.db.bci()(2, ip) = 0;
    double n1[3], n2[3], n3[3];
    int ierr = 0;
    testing::internal::CaptureStdout();
    getfacenormalp3_(c.db.refs()[f], v, c.db.nrm().col(f), c.m, c.b, n1, n2, n3, ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(out.find("invalid background point for corner"), std::string::npos);
    break;
  }
}

TEST(GeometricDeviation, FlatCubeReportsOneAndNoFace) {
  CubeBack c(2);
  double cmin = 0.0;
  int worst = -1;
  const std::string out = c.report(&cmin, &worst);
  EXPECT_EQ(cmin, 1.0);
  EXPECT_EQ(worst, 0);
  EXPECT_NE(out.find("  -- Geometric deviation  "), std::string::npos);
  EXPECT_EQ(out.find("     for face "), std::string::npos) << out;
  EXPECT_NE(out.find(" un-checked face "), std::string::npos);
}

TEST(GeometricDeviation, TiltedNormalNamesItsWorstTriangle) {
  CubeBack c(2);
  // tilt the stored normal of the middle point of one side by 30 degrees
  int ip = 0;
  for (int p = 1; p <= c.db.npoib && ip == 0; ++p)
    if (c.db.bci()(4, p) == 2) ip = p;
  ASSERT_GT(ip, 0);
  double* n = c.db.bcr().col(ip) + 2;
  const double s = std::sin(M_PI / 6), co = std::cos(M_PI / 6);
  double t[3];
  // any unit vector at 30 degrees from n
  const double e[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
  double u[3] = {e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2], e[0] * n[1] - e[1] * n[0]};
  const double lu = std::sqrt(dot(u, u));
  for (int k = 0; k < 3; ++k) t[k] = co * n[k] + s * u[k] / lu;
  for (int k = 0; k < 3; ++k) n[k] = t[k];
  double cmin = 0.0;
  int worst = 0;
  const std::string out = c.report(&cmin, &worst);
  EXPECT_NEAR(cmin, co, 1e-12);
  ASSERT_GT(worst, 0);
  const int* v = c.db.tris().col(worst);
  const int vert = c.db.bci()(1, ip);
  EXPECT_TRUE(v[0] == vert || v[1] == vert || v[2] == vert);
  EXPECT_NE(out.find("     for face "), std::string::npos);
}

// The memo of the background searches answers exactly as the searches do, also after a point moves
// (each triangle asked twice: the second answer comes from the memo).
TEST(BackgroundNormal, MemoisedSearchesAnswerAsTheSearches) {
  CubeBack c(3);
  SrfNormalCache memo(c.b.npoib);
  SrfBackground cached = c.b;
  cached.normals = &memo;
  auto compare = [&](const char* when) {
    for (int f = 1; f <= c.db.nf; ++f) {
      const int* v = c.db.tris().col(f);
      const double* n = c.db.nrm().col(f);
      for (int ask = 0; ask < 2; ++ask) {
        const std::string at = (testing::Message() << when << " triangle " << f).GetString();
        double a[9];
        ASSERT_NO_FATAL_FAILURE(expect_same_normals(getfacenormalp3_, c.db.refs()[f], v, n, c.m, c.b, cached, a, at));
        ASSERT_NO_FATAL_FAILURE(expect_same_normals(getfacenormal_, c.db.refs()[f], v, n, c.m, c.b, cached, a, at));
      }
    }
  };
  compare("first");
  // move every point a little within its face plane or along its line: the memo must not answer
  // for the old places
  for (int p = 1; p <= c.db.np; ++p)
    for (int d = 1; d <= 3; ++d) {
      double& x = c.db.xyz()(d, p);
      if (x > 0.0 && x < 3.0) x += 0.01 * d;
    }
  compare("moved");
}

namespace {

// Every background triangle of c leans its own way: its stored unit normal tilted by up to ~0.3
// (the normals are returned; the background reads them).
std::vector<double> lean(CubeBack& c) {
  std::vector<double> leaning;
  for (int f = 1; f <= c.db.nf; ++f) {
    const double* n = c.db.nrm().col(f);
    double t[3] = {n[0] + 0.3 * std::sin(1.7 * f), n[1] + 0.3 * std::cos(2.3 * f), n[2] + 0.3 * std::sin(0.9 * f)};
    const double l = std::sqrt(dot(t, t));
    for (double x : t) leaning.push_back(x / l);
  }
  c.b.rfacb = Cols<const double>(leaning.data(), 3);
  return leaning;
}

}  // namespace

// The searches at corner and line points pick, among the triangles of their surface around their
// background vertex, the one that best agrees with the reference normal: on a background whose
// triangles lean different ways, other reference normals get other answers for the same point, and
// the memo tells them apart.
TEST(BackgroundNormal, MemoTellsReferenceNormalsApart) {
  CubeBack c(3);
  const std::vector<double> leaning = lean(c);
  SrfNormalCache memo(c.b.npoib);
  SrfBackground cached = c.b;
  cached.normals = &memo;
  int told_apart = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int f = 1; f <= c.db.nf; ++f) {
      const int* v = c.db.tris().col(f);
      const double* n = c.db.nrm().col(f);
      double first[9] = {};
      for (int r = 0; r < 6; ++r) {
        double nref[3] = {n[0] + 0.4 * std::sin(r + 0.5), n[1] + 0.4 * std::cos(2.0 * r), n[2] + 0.4 * std::sin(3.0 * r)};
        const double l = std::sqrt(dot(nref, nref));
        for (double& x : nref) x /= l;
        const std::string at = (testing::Message() << "triangle " << f << " reference " << r).GetString();
        double a[9];
        ASSERT_NO_FATAL_FAILURE(
            expect_same_normals(getfacenormalp3_, c.db.refs()[f], v, nref, c.m, c.b, cached, a, at));
        if (r == 0)
          std::copy(a, a + 9, first);
        else if (pass == 0 && !std::equal(a, a + 9, first))
          ++told_apart;
        ASSERT_NO_FATAL_FAILURE(expect_same_normals(getfacenormal_, c.db.refs()[f], v, nref, c.m, c.b, cached, a, at));
      }
    }
  EXPECT_GT(told_apart, 0) << "no answer depends on the reference normal: no case";
}

// The report asks each vertex once per triangle around it, through a memo of its own when the
// background has none: it measures as the plain searches do, triangle by triangle.
TEST(GeometricDeviation, ReportMeasuresAsThePlainSearches) {
  for (const bool leaning : {false, true}) {
    CubeBack c(3);
    std::vector<double> normals;
    if (leaning) normals = lean(c);
    // tilt the stored normals of a few surface points too
    for (int p = 1, k = 0; p <= c.db.npoib; ++p)
      if (c.db.bci()(4, p) == 2 && ++k % 3 == 0) {
        double* n = c.db.bcr().col(p) + 2;
        n[0] += 0.05 * k, n[1] -= 0.03 * k;
        const double l = std::sqrt(dot(n, n));
        for (int d = 0; d < 3; ++d) n[d] /= l;
      }
    double expect = 1.0;
    int tworst = 0;
    for (int f = 1; f <= c.db.nf; ++f) {
      const int* v = c.db.tris().col(f);
      double n[3], n1[3], n2[3], n3[3];
      int flag = 0, ierr = 0;
      gnorfaeps_(0, c.db.xyz(), v, n, flag);
      getfacenormalp3_(c.db.refs()[f], v, n, c.m, c.b, n1, n2, n3, ierr);
      ASSERT_EQ(ierr, 0);
      const double cf = std::min({1.0, dot(n, n1), dot(n, n2), dot(n, n3)});
      if (cf < expect) tworst = f;
      expect = std::min(expect, cf);
    }
    ASSERT_EQ(c.b.normals, nullptr);
    double cmin = 0.0;
    int worst = -1;
    c.report(&cmin, &worst);
    EXPECT_EQ(cmin, expect) << "leaning " << leaning;
    EXPECT_EQ(worst, tworst) << "leaning " << leaning;
    EXPECT_LT(cmin, 1.0);
    EXPECT_EQ(c.b.normals, nullptr);  // the report's memo is its own
  }
}

// The memo tables grow once they have missed many times: answers stay those of the searches while
// the tables grow, keeping what they held, and after.
TEST(BackgroundNormal, MemoAnswersAsTheSearchesWhileItGrows) {
  CubeBack c(6);
  SrfNormalCache memo(c.b.npoib);
  SrfBackground cached = c.b;
  cached.normals = &memo;
  std::vector<double> x0;
  for (int p = 1; p <= c.db.np; ++p)
    for (int d = 1; d <= 3; ++d) x0.push_back(c.db.xyz()(d, p));
  std::size_t slots0 = 0, located0 = 0;
  for (int round = 0;
       round < 4000 && (round == 0 || memo.slots.size() <= slots0 || memo.located.size() <= 2 * located0);
       ++round) {
    // every point off the cube's corners a little elsewhere in its face or along its line, back to
    // its first place every fourth round (asked again then, through the memo)
    for (int p = 1; p <= c.db.np; ++p)
      for (int d = 1; d <= 3; ++d) {
        const double x = x0[std::size_t(p - 1) * 3 + std::size_t(d - 1)];
        if (x > 0.0 && x < 6.0) c.db.xyz()(d, p) = x + (round % 4 == 3 ? 0.0 : 1e-6 * round * d);
      }
    for (int f = 1; f <= c.db.nf; ++f) {
      const int* v = c.db.tris().col(f);
      const double* n = c.db.nrm().col(f);
      const std::string at = (testing::Message() << "round " << round << " triangle " << f).GetString();
      double a[9];
      ASSERT_NO_FATAL_FAILURE(expect_same_normals(getfacenormalp3_, c.db.refs()[f], v, n, c.m, c.b, cached, a, at));
      ASSERT_NO_FATAL_FAILURE(expect_same_normals(full_at_vertices, c.db.refs()[f], v, n, c.m, c.b, cached, a, at));
      ASSERT_NO_FATAL_FAILURE(expect_same_normals(getfacenormal_, c.db.refs()[f], v, n, c.m, c.b, cached, a, at));
    }
    if (round == 0) slots0 = memo.slots.size(), located0 = memo.located.size();
  }
  EXPECT_GT(slots0, 0u);
  EXPECT_GT(memo.slots.size(), slots0);
  EXPECT_GT(memo.located.size(), 2 * located0);  // grown twice at least
}

// The searches at corner and line points keep their answers by boundary point, in a table that
// grows with the boundary numbers asked. On a boundary of more points than it first holds, asked
// from the last triangle to the first, with the stored normals of some surface points tilted (so
// that a background normal varies over its triangle) and every point moved off its background
// vertex, in its face or along its line, between the rounds, then back, the answers stay those of
// the searches.
TEST(BackgroundNormal, MemoByBoundaryPointAnswersAsTheSearchesWhileItGrows) {
  const int n = 27;
  CubeBack c(n);
  ASSERT_GT(c.db.npoib, 4096);
  for (int p = 1, k = 0; p <= c.db.npoib; ++p)
    if (c.db.bci()(4, p) == 2 && ++k % 3 == 0) {
      double* nv = c.db.bcr().col(p) + 2;
      nv[0] += 0.05 * (k % 7), nv[1] -= 0.03 * (k % 5);
      const double l = std::sqrt(dot(nv, nv));
      for (int d = 0; d < 3; ++d) nv[d] /= l;
    }
  // the background stays where the boundary was
  const std::vector<double> fixed(c.db.xyz().data(), c.db.xyz().data() + 3 * std::size_t(c.db.np));
  c.b.coorb = Cols<const double>(fixed.data(), 3);
  SrfNormalCache memo(c.b.npoib);
  SrfBackground cached = c.b;
  cached.normals = &memo;
  for (int round = 0; round < 3; ++round) {
    const double shift = round == 1 ? 0.3 : round == 2 ? -0.3 : 0.0;
    for (int p = 1; p <= c.db.np; ++p)
      for (int d = 1; d <= 3; ++d) {
        double& x = c.db.xyz()(d, p);
        if (x > 0.5 && x < n - 0.5) x += shift;
      }
    for (int f = c.db.nf; f >= 1; --f) {
      const int* v = c.db.tris().col(f);
      const double* nr = c.db.nrm().col(f);
      const std::string at = (testing::Message() << "round " << round << " triangle " << f).GetString();
      double a[9];
      ASSERT_NO_FATAL_FAILURE(expect_same_normals(getfacenormalp3_, c.db.refs()[f], v, nr, c.m, c.b, cached, a, at));
    }
  }
  EXPECT_GT(memo.by_point.size(), std::size_t(2 * 4096));
}

namespace {

// A line point moved along its line and a little outwards has its nearest point on a side of the
// background between two surfaces: the walk from its own surface stops there with its flag
// (" ### getfacenormal ip "). The memo keeps
// that answer: the same normals again, without a second walk and a second diagnostic.
TEST(BackgroundNormal, MemoKeepsTheAnswerOfAFlaggedWalk) {
  CubeBack c(3);
  int vert = 0;  // a vertex with one coordinate strictly inside (0, 3): on an edge of the cube
  for (int p = 1; p <= c.db.np && vert == 0; ++p) {
    int inner = 0;
    for (int d = 1; d <= 3; ++d) inner += c.db.xyz()(d, p) > 0.0 && c.db.xyz()(d, p) < 3.0;
    if (inner == 1) vert = p;
  }
  ASSERT_GT(vert, 0);
  // the background keeps the cube's places
  std::vector<double> bxyz;
  for (int p = 1; p <= c.db.np; ++p)
    for (int d = 1; d <= 3; ++d) bxyz.push_back(c.db.xyz()(d, p));
  c.b.coorb = Cols<const double>(bxyz.data(), 3);
  // along the line, and a little out of the cube as on a convex curved ridge, which lies outside
  // the straight sides of its background
  for (int d = 1; d <= 3; ++d) {
    double& x = c.db.xyz()(d, vert);
    x += x <= 0.0 ? -0.01 : x >= 3.0 ? 0.01 : 0.3;
  }
  int f = 0;
  for (int t = 1; t <= c.db.nf && f == 0; ++t)
    for (int k = 1; k <= 3; ++k)
      if (c.db.tris()(k, t) == vert) f = t;
  ASSERT_GT(f, 0);
  SrfNormalCache memo(c.b.npoib);
  SrfBackground cached = c.b;
  cached.normals = &memo;
  const int* v = c.db.tris().col(f);
  const double* n = c.db.nrm().col(f);
  double plain[9], first[9], again[9];
  int e0 = -1, e1 = -1, e2 = -1;
  const auto flags = [](const std::string& out) {
    int k = 0;
    for (std::size_t at = out.find(" ### getfacenormal ip "); at != std::string::npos;
         at = out.find(" ### getfacenormal ip ", at + 1))
      ++k;
    return k;
  };
  testing::internal::CaptureStdout();
  getfacenormal_(c.db.refs()[f], v, n, c.m, c.b, plain, plain + 3, plain + 6, e0);
  EXPECT_GE(flags(testing::internal::GetCapturedStdout()), 1) << "the walk is not flagged: no case";
  testing::internal::CaptureStdout();
  getfacenormal_(c.db.refs()[f], v, n, c.m, cached, first, first + 3, first + 6, e1);
  const int flagged = flags(testing::internal::GetCapturedStdout());
  EXPECT_GE(flagged, 1);
  testing::internal::CaptureStdout();
  getfacenormal_(c.db.refs()[f], v, n, c.m, cached, again, again + 3, again + 6, e2);
  EXPECT_EQ(flags(testing::internal::GetCapturedStdout()), 0);
  EXPECT_EQ(e0, e1);
  EXPECT_EQ(e0, e2);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(first[i], plain[i]);
    EXPECT_EQ(again[i], plain[i]);
  }
  // the normal at the line point is its surface's: the unit normal of the triangle's face
  const int k = v[0] == vert ? 0 : v[1] == vert ? 1 : 2;
  EXPECT_NEAR(dot(plain + 3 * k, n), 1.0, 1e-12);
}

}  // namespace

// A line point whose background vertex has a germ triangle off it: its face ball cannot be found.
// The memoised linear search (which looks for the start triangles of the three vertices before
// any lookup) reports the failure as the plain search does, once per failed ball and in the same
// order, and answers as it does.
TEST(BackgroundNormal, MemoisedLinearSearchReportsAFailedBallAsThePlainOne) {
  CubeBack c(3);
  int f = 0, vert = 0;
  for (int t = 1; t <= c.db.nf && f == 0; ++t)
    for (int k = 1; k <= 3 && f == 0; ++k) {
      const int p = c.db.tris()(k, t);
      if (c.db.bci()(4, c.db.lpb()[p]) == 1) f = t, vert = p;
    }
  ASSERT_GT(f, 0);
  const int bv = c.db.bci()(2, c.db.lpb()[vert]);
  int off = 0;  // a triangle without bv
  for (int t = 1; t <= c.db.nf && off == 0; ++t)
    if (c.db.tris()(1, t) != bv && c.db.tris()(2, t) != bv && c.db.tris()(3, t) != bv) off = t;
  c.germ[std::size_t(bv - 1)] = off;
  SrfNormalCache memo(c.b.npoib);
  SrfBackground cached = c.b;
  cached.normals = &memo;
  const int* v = c.db.tris().col(f);
  const double* n = c.db.nrm().col(f);
  double plain[9], memoised[9];
  int e0 = -1, e1 = -1;
  testing::internal::CaptureStdout();
  getfacenormal_(c.db.refs()[f], v, n, c.m, c.b, plain, plain + 3, plain + 6, e0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("FINDFABB"), std::string::npos) << "the ball does not fail: no case";
  testing::internal::CaptureStdout();
  getfacenormal_(c.db.refs()[f], v, n, c.m, cached, memoised, memoised + 3, memoised + 6, e1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), said);
  EXPECT_EQ(e1, e0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(memoised[i], plain[i]);
}
