/*
 * Checks bounding boxes of point sets, the share of unit-length surface edges under a metric, and
 * the size sources read from a file. The boxes are compared with hand-made coordinates, and the
 * edge share with an independent count over a set of edges, while SurfWork owns the work arrays
 * the tested routine borrows. The source tests write "adap.vol" into the working directory,
 * because the reader looks for it there, then compare the records, the changed metrics and the
 * captured output. A stop of the run arrives as a FatalExit, whose code is checked after the
 * capture has been closed.
 */
#include "kernel/quality/am_metric_src.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fixtures/hostile_files.hpp"
#include "fixtures/readers.hpp"
#include "meshio/am_inout_side.hpp"
#include "fixtures/patches.hpp"
#include "support/fatal.hpp"

namespace {

// Makes the six bounds, ordered xmin, xmax, ymin, ymax, zmin, zmax, comparable and printable as
// one value.
std::vector<double> as_vec(const double* b) { return std::vector<double>(b, b + 6); }

}  // namespace

TEST(BoundingBox, EmptySinglePointAndLeadingDimension) {
  // The nines show that a box of no points is really written with zeros; the null coordinates are
  // acceptable because the count is 0.
  double box[6] = {9, 9, 9, 9, 9, 9};
  getbb_(0, Cols<const double>(nullptr, 3), box);
  EXPECT_EQ(as_vec(box), std::vector<double>(6, 0.0));
  const double one[] = {1.5, -2, 3};
  getbb_(1, Cols<const double>(one, 3), box);
  EXPECT_EQ(as_vec(box), (std::vector<double>{1.5, 1.5, -2, -2, 3, 3}));
  // Leading dimension 4: the fourth entry of each column is not a coordinate.
  const double pts[] = {1, 2, 3, 100, -1, 5, 0, -100, 4, -2, 7, 100};
  getbb_(3, Cols<const double>(pts, 4), box);
  EXPECT_EQ(as_vec(box), (std::vector<double>{-1, 4, -2, 5, 0, 7}));
  getbb_(2, Cols<const double>(pts, 4), box);  // only points 1..n
  EXPECT_EQ(as_vec(box), (std::vector<double>{-1, 1, 2, 5, 0, 3}));
}

TEST(BoundingBox, UsedPointsOnlyWithFreshStamps) {
  // Points 1..4 form a tetrahedron, 5 is used only by a deleted tetrahedron, 6 by a deleted
  // triangle, 7 by a live triangle, 8 by nothing and lies far away.
  const double xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, -50, 0, 0, 0, 60, 0, 0, 0, 2, 1e6, 1e6, 1e6};
  // A negative first vertex marks a deleted element, here the second tetrahedron and, below, the
  // first triangle.
  const int tets[] = {1, 2, 3, 4, -5, 5, 5, 5};
  const int tris[] = {-6, 6, 6, 0, 1, 2, 7, 0};
  std::vector<int> mark(8, 0);
  int stamp = 3;
  double box[6];
  getbbcon_(8, 2, 2, Cols<const double>(xyz, 3), Cols<const int>(tris, 4), Cols<const int>(tets, 4), stamp,
            Vec1<int>(mark.data()), box);
  // The call raises the stamp from 3 to 4 and writes 4 at each point a live element uses. The
  // upper z bound of 2 comes from point 7, which the live triangle alone reaches.
  EXPECT_EQ(stamp, 4);
  EXPECT_EQ(mark, (std::vector<int>{4, 4, 4, 4, 0, 0, 4, 0}));
  EXPECT_EQ(as_vec(box), (std::vector<double>{0, 1, 0, 1, 0, 2}));
  // A second call uses the next stamp; without live elements the box is 0.
  const int dead[] = {-1, 2, 3, 4};
  getbbcon_(8, 0, 1, Cols<const double>(xyz, 3), Cols<const int>(tris, 4), Cols<const int>(dead, 4), stamp,
            Vec1<int>(mark.data()), box);
  // The marks of 4 left by the first call do not count under stamp 5, which is why the mark array
  // needs no clearing between calls.
  EXPECT_EQ(stamp, 5);
  EXPECT_EQ(as_vec(box), std::vector<double>(6, 0.0));
  // No point: the stamp stays.
  getbbcon_(0, 2, 2, Cols<const double>(xyz, 3), Cols<const int>(tris, 4), Cols<const int>(tets, 4), stamp,
            Vec1<int>(mark.data()), box);
  EXPECT_EQ(stamp, 5);
  EXPECT_EQ(as_vec(box), std::vector<double>(6, 0.0));
}

TEST(BoundingBox, VertexNumbersBeyondThePointCountAreIgnored) {
  const double xyz[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  // Following vertex 9 would index past the three entries of mark and of the coordinates; the box
  // comes from the other three vertices.
  const int tets[] = {1, 2, 3, 9};  // 9 is beyond the 3 points
  std::vector<int> mark(3, 0);
  int stamp = 0;
  double box[6];
  getbbcon_(3, 0, 1, Cols<const double>(xyz, 3), Cols<const int>(nullptr, 4), Cols<const int>(tets, 4), stamp,
            Vec1<int>(mark.data()), box);
  EXPECT_EQ(as_vec(box), (std::vector<double>{0, 2, 0, 2, 0, 2}));
}

namespace {

// w and counter hold pointers into this object's own vectors and to its np and nf, so it must stay
// where it was built: a copy would still refer to the arrays of the first object.
struct SurfWork {
  explicit SurfWork(const fixtures::patch::PatchMesh& m)
      : np(m.np), nf(m.nf), pst(std::size_t(m.np) + 1), fst(std::size_t(m.nf) + 1), fsup(200), fpos(200),
        lnei(200), lfac(200), fbase(std::size_t(m.np) + 1), rep(std::size_t(m.np)) {
    counter.attach(fst.data(), &nf);
    counter.attach(pst.data(), &np);
    // Each vertex stands for itself, numbered from 1.
    for (int i = 0; i < m.np; ++i) rep[std::size_t(i)] = i + 1;
    w = {Vec1<int>(pst.data()), Vec1<int>(fst.data()), &counter, 200, Vec1<int>(fsup.data()),
         Vec1<int>(fpos.data()), 200, Vec1<int>(lnei.data()), Vec1<int>(lfac.data())};
  }
  int np, nf;
  std::vector<int> pst, fst, fsup, fpos, lnei, lfac, fbase, rep;
  StampCounter counter;
  EffIdxWork w;
};

// The index by its definition: every distinct edge of a live triangle, isotropic metric h^-2.
double index_by_definition(const fixtures::patch::PatchMesh& m, double h) {
  std::set<std::pair<int, int>> edges;
  for (int f = 1; f <= m.nf; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = m.bface[std::size_t(4 * (f - 1) + k)], b = m.bface[std::size_t(4 * (f - 1) + (k + 1) % 3)];
      // Ordering the two ends makes the edge (a, b) of one triangle and (b, a) of its neighbour
      // the same entry, so a shared edge counts once.
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  int good = 0;
  for (const auto& [a, b] : edges) {
    double q = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = m.coord[std::size_t(3 * (a - 1) + k)] - m.coord[std::size_t(3 * (b - 1) + k)];
      q += d * d;
    }
    const double len = std::sqrt(q) / h;
    // The bounds are single-precision values widened to double, about 0.70999998 and 1.40999997,
    // so a length of exactly 0.71 is inside and one of exactly 1.41 is outside.
    good += (len >= double(0.71f) && len <= double(1.41f)) ? 1 : 0;
  }
  return double(good) / double(edges.size());
}

}  // namespace

TEST(EfficiencyIndex, SurfaceOfACubeInIsotropicMetrics) {
  const auto m = fixtures::patch::structured_cube(2);
  for (const double h : {0.5, 0.3, 0.36, 1.0}) {
    std::vector<double> met;
    for (int i = 0; i < m.np; ++i) met.insert(met.end(), {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)});
    SurfWork s(m);
    double idx = -1;
    testing::internal::CaptureStdout();
    geteffidxs_(m.np, m.nf, Cols<const double>(m.coord.data(), 3), Cols<const double>(met.data(), 6), m.tris(),
                m.links(), Vec1<int>(s.fbase.data()), Vec1<const int>(s.rep.data()), s.w, idx);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(idx, index_by_definition(m, h)) << h;
    char line[80];
    std::snprintf(line, sizeof line, "   Current surface efficiency index  %12.4f\n", idx);
    EXPECT_EQ(out, std::string("  ---------------------- \n") + line + "  ---------------------- \n");
  }
}

TEST(EfficiencyIndex, FailedEdgeListingEndsTheRun) {
  const auto m = fixtures::patch::structured_cube(2);
  std::vector<double> met;
  for (int i = 0; i < m.np; ++i) met.insert(met.end(), {1, 0, 0, 1, 0, 1});
  SurfWork s(m);
  // Just the capacity told to the routine shrinks; the arrays behind it keep their 200 entries.
  s.w.mbedg = 2;  // too small for any vertex's edges
  double idx = -1;
  testing::internal::CaptureStdout();
  try {
    geteffidxs_(m.np, m.nf, Cols<const double>(m.coord.data(), 3), Cols<const double>(met.data(), 6), m.tris(),
                m.links(), Vec1<int>(s.fbase.data()), Vec1<const int>(s.rep.data()), s.w, idx);
    ADD_FAILURE() << "no stop";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  // Both outcomes reach this line, since the catch ends the FatalExit. The capture has to be
  // closed here, as the test framework allows one at a time.
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: GETEFFIDX: CANNOT CREATE EDGES "), std::string::npos) << out;
  EXPECT_NE(out.find("  POINT ID IS "), std::string::npos) << out;
}

TEST(SizeSources, SpheresAndBoxesFromAdapVol) {
  const readers::InDir here("sources_adapvol");
  ASSERT_TRUE(here.ok());
  // Own directory: the sources are read from the working directory.
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path(), dir = home / "metric_src_sources";
  fs::create_directories(dir);
  fs::current_path(dir);
  // A file left by an earlier run would spoil the first check, which needs the name to be absent.
  fs::remove("adap.vol");
  // 1 on the sphere, 2 on a corner of the box, 3 inside the sphere with a finer metric, 4 outside.
  const double xyz[] = {1, 0, 0, 2, 2, 2, 0.5, 0, 0, 5, 5, 5};
  const std::vector<double> start = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 400, 0, 0, 400, 0, 400, 1, 0, 0, 1, 0, 1};
  std::vector<double> met = start;
  // met is captured by reference and not reset, so each run starts from the metrics the previous
  // one left.
  const auto run = [&] {
    testing::internal::CaptureStdout();
    applysource_(4, Cols<const double>(xyz, 3), Cols<double>(met.data(), 6));
    return testing::internal::GetCapturedStdout();
  };
  EXPECT_EQ(run(), "");  // no file: nothing done
  EXPECT_EQ(met, start);

  // Seven numbers are a sphere: centre, three sizes, radius. Nine are a box: two corners, three
  // sizes. The comment line and the line of five numbers are passed over, which leaves 2 sources.
  std::ofstream("adap.vol") << "0 0 0 0.1 0.1 0.1 1\n# not a source\n1 2 3 4 5\n2 2 2 3 3 3 0.5 0.5 0.5\n";
  const std::string out = run();
  EXPECT_NE(out.find("  % adap.vol OPENED "), std::string::npos) << out;
  EXPECT_NE(out.find(" nsources           2"), std::string::npos) << out;
  // Point 3 is among the 3 although its metric does not change: the count is of points inside a
  // source, not of changed metrics.
  EXPECT_NE(out.find("           3 points corrected (volume source) "), std::string::npos) << out;
  // A size h becomes h^-2: point 1 gets 1 / 0.1^2 = 100 and point 2 gets 1 / 0.5^2 = 4, so the
  // border of a source belongs to it. Point 3 keeps its finer 400, and point 4 is in no source.
  const double want[4][6] = {{100, 0, 0, 100, 0, 100}, {4, 0, 0, 4, 0, 4}, {400, 0, 0, 400, 0, 400}, {1, 0, 0, 1, 0, 1}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(met[std::size_t(6 * i + k)], want[i][k], 1e-9 * (1 + want[i][k])) << i << k;
  EXPECT_EQ(met[12], 400.0);  // contained: left exactly as it was

  // The second size is 0, which has no finite h^-2.
  std::ofstream("adap.vol") << "0 0 0 0.1 0 0.1 1\n";
  met = start;
  testing::internal::CaptureStdout();
  try {
    applysource_(4, Cols<const double>(xyz, 3), Cols<double>(met.data(), 6));
    ADD_FAILURE() << "no stop";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  const std::string bad = testing::internal::GetCapturedStdout();
  EXPECT_NE(bad.find("  ## ERROR: INVALID SOURCE SIZE "), std::string::npos) << bad;
  EXPECT_NE(bad.find("  FORMAT IS x y x hx hy hz r\n"), std::string::npos) << bad;
  // The name is relative, so the file has to go before the working directory changes back.
  fs::remove("adap.vol");
  fs::current_path(home);
}

TEST(SizeSources, AdapVolStopsAtItsFirstLineWithoutANumber) {
  const readers::InDir here("sources_adapvol_stop");
  ASSERT_TRUE(here.ok());
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path(), dir = home / "metric_src_readvol";
  fs::create_directories(dir);
  fs::current_path(dir);
  struct Case {
    const char* text;
    int capacity;
    std::vector<int> kinds;
    std::vector<double> first;  // the first record
  };
  // A sphere's record moves the radius to the fourth place, fills two zeros and puts the sizes
  // last: 1 2 3, 0.5, 0 0, 0.1 0.2 0.3. In the first case the empty line ends the list before the
  // box. In the second the comment and the line of eight numbers are skipped, and "not a number"
  // ends it. In the third the list is full after one record.
  const std::vector<Case> cases = {
      {"1 2 3 0.1 0.2 0.3 0.5\n\n0 0 0 1 1 1 0.1 0.1 0.1\n", 10, {1}, {1, 2, 3, 0.5, 0, 0, 0.1, 0.2, 0.3}},
      {"# text 1 2\n1 2 3 4 5 6 7 8\n0 0 0 1 1 1 0.1 0.2 0.3\nnot a number\n1 2 3 0.1 0.2 0.3 0.5\n", 10, {2},
       {0, 0, 0, 1, 1, 1, 0.1, 0.2, 0.3}},
      {"0 0 0 1 1 1 0.1 0.2 0.3\n1 2 3 0.1 0.2 0.3 0.5\n", 1, {2}, {0, 0, 0, 1, 1, 1, 0.1, 0.2, 0.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream("adap.vol") << c.text;
    std::vector<int> kind(std::size_t(c.capacity), 0);
    std::vector<double> rec(9 * std::size_t(c.capacity), -1.0);
    int n = -1;
    testing::internal::CaptureStdout();
    readvolsource_(c.capacity, n, kind.data(), rec.data());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(n, int(c.kinds.size()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(kind[std::size_t(i)], c.kinds[std::size_t(i)]);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(rec[std::size_t(k)], c.first[std::size_t(k)]);
    EXPECT_NE(out.find("   " + std::to_string(n) + " sources read \n"), std::string::npos) << out;
    if (c.capacity == 1) {
      EXPECT_NE(out.find("LINE 2 IGNORED"), std::string::npos) << out;
    }
  }
  fs::remove("adap.vol");
  int n = -1;
  // Without the file the count becomes 0 and the null arrays are left alone.
  readvolsource_(10, n, nullptr, nullptr);
  EXPECT_EQ(n, 0);
  fs::current_path(home);
}

// "adap.vol" is taken whole or refused: a line at the bound a line of a side file holds is read; one
// byte longer (read as two lines before, its end an empty line that ended the list), a pipe (the
// open waited for a writer) or a directory under the name ends the run with the file code and a
// line naming the file and why.
TEST(SizeSources, AdapVolIsTakenWholeOrRefused) {
  const readers::InDir here("sources_adapvol_whole");
  ASSERT_TRUE(here.ok());
  namespace fs = std::filesystem;
  const std::string source = "1 2 3 0.1 0.2 0.3 0.5";
  // Builds a line of exactly the given number of bytes, newline included: for 100, the 21
  // characters of source, 78 blanks and the newline.
  auto padded = [&](std::size_t bytes) { return source + std::string(bytes - 1 - source.size(), ' ') + "\n"; };
  const std::size_t most = std::size_t(kSideLineMost);
  struct Row {
    const char* what;
    std::function<void()> make;
    bool pipe;
    int code;          // 0: the source read
    std::string line;  // printed
  };
  const std::vector<Row> rows = {
      {"a line at the bound", [&] { std::ofstream("adap.vol") << "# one\n" << padded(most); }, false, 0,
       "   1 sources read"},
      {"a line one byte longer", [&] { std::ofstream("adap.vol") << "# one\n" << padded(most + 1); }, false, 14,
       "READVOLSOURCE: adap.vol LINE 2: LONGER THAN THE 2055 BYTES A LINE OF THIS FILE HOLDS"},
      {"a pipe", [] { ASSERT_EQ(::mkfifo("adap.vol", 0600), 0); }, true, 14,
       "READVOLSOURCE: CANNOT READ SIDE FILE adap.vol : a pipe, not a regular file"},
      {"a directory", [] { fs::create_directory("adap.vol"); }, false, 14,
       "READVOLSOURCE: CANNOT READ SIDE FILE adap.vol : a directory, not a file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::error_code ec;
    // remove_all also clears a directory left by the row before, and with ec it reports trouble
    // without throwing.
    fs::remove_all("adap.vol", ec);
    row.make();
    std::vector<int> kind(4, 0);
    std::vector<double> rec(9 * 4, -1.0);
    int n = -1, code = 0;
    fixtures::PipeRelease release(row.pipe ? std::vector<std::string>{"adap.vol"} : std::vector<std::string>{});
    testing::internal::CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    try {
      readvolsource_(4, n, kind.data(), rec.data());
    } catch (const FatalExit& e) {
      code = e.code;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string out = testing::internal::GetCapturedStdout();
    // Opening a pipe for reading normally waits for a writer, so the time limit tells a refusal
    // from a wait that was released later.
    EXPECT_LT(s, 1.0);
    EXPECT_EQ(code, row.code) << out;
    EXPECT_NE(out.find(row.line), std::string::npos) << out;
    if (row.code == 0) {
      EXPECT_EQ(n, 1);
      EXPECT_EQ(rec[3], 0.5);
    } else {
      EXPECT_EQ(rec[0], -1.0);  // no source stored
    }
  }
  std::error_code ec;
  fs::remove_all("adap.vol", ec);
}
