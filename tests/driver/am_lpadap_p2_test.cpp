// The curved twin of the adaptation run through am_mainp2_, on a planar square of straight-sided
// quadratic triangles made here and read as a run reads it: the curved adaptation and its output,
// the dispatch between the special roads, and the results it refuses to end on as a success.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/p2plate.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_parser.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/curved/pk_toposubs.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/gmflib.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

struct P2Run {
  std::string out;
  int code = 0;
  int nhoface = 1;        // after the run
  bool backcopy = false;  // the background volume holds a copy of the mesh's metric
};

// One curved run: the options `args` (with the test budget of memory), the plate read, its
// background set up, its straight mid-edge nodes made, then am_mainp2_ with one high-order node
// per face (the curved surface metric). `edit` changes the record before the driver runs.
P2Run p2_run(const std::string& args, const std::function<void(msh&, std::vector<int>&)>& edit = {}) {
  std::vector<std::string> words{"vardo.a"};
  std::istringstream in(args + " -gmem 0.25");
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  P2Run r;
  Parser record{};
  testing::internal::CaptureStdout();
  r.code = vardoa_guarded([&] {
    vardoa_Parser(int(words.size()), argv.data(), &record, nullptr);
    Parser opt{};
    BackMsh bak;
    PointOctree octree;
    const p2plate::RunGuard guard{&opt, &bak, &octree};
    vardoa_CloneParser(&opt, &record);
    auto mesh = std::make_unique<msh>();
    msh& m = *mesh;
    vardoa_sizeAndRead(opt, m, 0, nullptr);
    vardoa_IniBackMsh(&bak);
    vardoa_ReadBackMsh(&opt, &bak, &m);
    std::vector<int> bfaho(3 * std::size_t(m.nfamax), 0), fstamp(std::size_t(m.nfamax), 0),
        lshell(64, 0);
    StampCounter counter(1);
    counter.attach(fstamp.data(), &m.nface);
    int ierr = 0;
    c2d_inihonodes_(m.npmax, m.nbpmax, m.npoin, m.nbpoi, m.nface, Cols<double>(m.coord, 3),
                    Cols<double>(m.usrmet1, 6), Cols<const int>(m.bface, 4), Cols<int>(bfaho.data(), 3),
                    Cols<const int>(m.fsufa, 4), Cols<int>(m.bconi, 6), Cols<double>(m.bconr, 5),
                    Vec1<int>(m.lpoib), Vec1<int>(fstamp.data()), counter, 64, Vec1<int>(lshell.data()), ierr);
    ASSERT_EQ(ierr, 0);
    vardoa_iniBakVol(&opt, &m, nullptr);  // the background volume sized for the mesh with its nodes
    vardoa_locateBak(0, &opt, &octree, &m, &bak);
    if (edit) edit(m, bfaho);
    r.nhoface = 1;
    am_mainp2_(m, opt, 1, r.nhoface, opt.in, bak, bfaho.data());
    r.backcopy = m.metbk && m.npobk > 0 && m.metbk[0] != 0.0;
  });
  std::fflush(stdout);
  r.out = testing::internal::GetCapturedStdout();
  vardoa_FreeParser(&record);
  return r;
}

bool exists(const char* f) { return std::ifstream(f).good(); }

// The curved mesh written by the run: valid by the shared check of written meshes (positive
// Jacobians, neighbours sharing their edge node, every open edge listed in EdgesP2), references 1,
// the open edges alone listed, and it covers the unit square.
void expect_curved_square(const std::string& out) {
  const readers::Kwd v = readers::read_kwd("curved.meshb", GmfVertices);
  const readers::Kwd t = readers::read_kwd("curved.meshb", GmfTrianglesP2);
  const readers::Kwd e = readers::read_kwd("curved.meshb", GmfEdgesP2);
  const readers::Kwd s = readers::read_kwd("curved.solb", GmfSolAtVertices);
  ASSERT_TRUE(v.present());
  EXPECT_EQ(v.dim, 2);
  ASSERT_GT(t.count, 0);
  ASSERT_GT(e.count, 0);
  EXPECT_EQ(s.dim, 2);
  EXPECT_EQ(s.count, v.count);
  ASSERT_EQ(s.types.size(), 1u);
  EXPECT_EQ(s.types[0], GmfSymMat);
  const valid::Report r = valid::expect_valid("curved.meshb", false);
  EXPECT_NEAR(r.area, 1.0, 1e-9);  // straight nodes on a planar square: the curved area is the straight one
  std::map<std::pair<std::int64_t, std::int64_t>, int> uses;
  for (const auto& tri : t.ints) {
    EXPECT_EQ(tri[6], 1);
    for (int k = 0; k < 3; ++k) {
      const std::int64_t p = tri[std::size_t(k)], q = tri[std::size_t((k + 1) % 3)];
      ++uses[{std::min(p, q), std::max(p, q)}];
    }
  }
  int open = 0;
  for (const auto& [key, n] : uses) open += n == 1;
  EXPECT_EQ(e.count, open);
  for (const auto& edge : e.ints) EXPECT_EQ(edge[3], 1);
  EXPECT_TRUE(capture::has(out, " outputing p2 mesh  ")) << out;
}

}  // namespace

TEST(CurvedDriver, BothSwitchesOffReportAndWriteTheUnchangedCurvedMesh) {
  readers::InDir dir("p2_unchanged");
  ASSERT_TRUE(dir.ok());
  p2plate::write_plate(4);
  for (const int degree : {3, 2}) {
    SCOPED_TRACE(degree);
    const P2Run r = p2_run("-in plate -hmax 0.3 -nosurf -novol -v 1 -pk " + std::to_string(degree));
    ASSERT_EQ(r.code, 0) << r.out;
    expect_curved_square(r.out);
    EXPECT_EQ(readers::read_kwd("curved.meshb", GmfTrianglesP2).count, 32);
    EXPECT_EQ(readers::read_kwd("curved.meshb", GmfEdgesP2).count, 16);
    EXPECT_TRUE(capture::has(r.out, " Unit length target      ")) << r.out;
    EXPECT_EQ(capture::has(r.out, " skip iopt(70)"), degree == 2) << r.out;
    EXPECT_FALSE(capture::has(r.out, " THIS CALL TO INIBAK")) << r.out;
  }
}

// The curved adaptation of the plate to a finer size: the curved loop refines it to the size, and
// the curved mesh written is valid, conforming and covers the square.
TEST(CurvedDriver, AdaptsThePlateAndWritesItsCurvedMesh) {
  readers::InDir dir("p2_adapt");
  ASSERT_TRUE(dir.ok());
  p2plate::write_plate(4);
  const P2Run r = p2_run("-in plate -hmax 0.1 -pk 2");
  ASSERT_EQ(r.code, 0) << r.out;
  expect_curved_square(r.out);
  EXPECT_TRUE(capture::has(r.out, " THIS CALL TO INIBAK")) << r.out;
  EXPECT_TRUE(capture::has(r.out, " Call to p2_adapsurf2d doing:")) << r.out;
  // the curved loop's cycle dumps only at the verbosities of the stage dumps
  EXPECT_FALSE(std::filesystem::exists("p2_adap1.meshb"));
  // Sizes of 0.1: every edge between half and twice that.
  const readers::Kwd v = readers::read_kwd("curved.meshb", GmfVertices);
  const readers::Kwd t = readers::read_kwd("curved.meshb", GmfTrianglesP2);
  EXPECT_GT(t.count, 100);
  for (const auto& tri : t.ints)
    for (int k = 0; k < 3; ++k) {
      const auto& a = v.reals[std::size_t(tri[std::size_t(k)] - 1)];
      const auto& b = v.reals[std::size_t(tri[std::size_t((k + 1) % 3)] - 1)];
      const double l = std::hypot(b[0] - a[0], b[1] - a[1]);
      EXPECT_GT(l, 0.05);
      EXPECT_LT(l, 0.2);
    }
  EXPECT_EQ(r.nhoface, 3);
}

// The dispatch of the curved run: the special roads it takes and the passes it makes.
TEST(CurvedDriver, DispatchFollowsTheOptions) {
  readers::InDir dir("p2_dispatch");
  ASSERT_TRUE(dir.ok());
  p2plate::write_plate(4);
  auto count = [](const std::string& out, const std::string& what) {
    int n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  const std::string loop = " ---------- p2_unitmsh2d SCALING METRIC";
  struct Case {
    const char* args;
    std::vector<const char*> printed, absent, files;
    int passes;       // curved loops run
    bool background;  // the background volume was built
    int nhoface;
  };
  const Case cases[] = {
      {"-q-vol-optim -pkgeom -pk 2",
       {"--- standalone volume optim module calling sequence    "},
       {" launching am_cadp3 ! ", " outputing p2 mesh  "},
       {"vardoa_optim_noreg.txt"},
       0,
       false,
       1},
      {"-q-vol-optim", {"--- standalone volume optim module calling sequence    "}, {}, {}, 0, true, 1},
      {"-pkgeom -pk 2",
       {"------------- P2/P3 Reference Mesh GENERATION ", " nline           16", " launching am_cadp3 ! "},
       {" outputing p2 mesh  "},
       {"meshp3.meshb", "meshp2.meshb", "meshp3c.meshb"},
       0,
       false,
       7},
      {"-pk 2 -nunit 1 -tunit 1", {" outputing p2 mesh  "}, {}, {"curved.meshb"}, 1, true, 3},
      {"-pk 2 -nunit 3 -tunit 1", {" outputing p2 mesh  "}, {}, {"curved.meshb"}, 3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    for (const char* f : {"vardoa_optim_noreg.txt", "meshp3.meshb", "meshp2.meshb", "meshp3c.meshb", "curved.meshb"})
      std::remove(f);
    // (at verbosity 3 the curved loop prints its passes: it runs at debug level 1 there)
    const P2Run r = p2_run(std::string("-in plate -hmax 0.2 -v 3 ") + c.args);
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* s : c.printed) EXPECT_TRUE(capture::has(r.out, s)) << s << "\n" << r.out;
    for (const char* s : c.absent) EXPECT_FALSE(capture::has(r.out, s)) << s;
    for (const char* f : c.files) EXPECT_TRUE(exists(f)) << f;
    for (const char* f : c.files)
      if (std::string(f) == "curved.meshb") valid::expect_valid(f, false);
    EXPECT_EQ(count(r.out, loop), c.passes) << r.out;
    EXPECT_EQ(r.backcopy, c.background);
    EXPECT_EQ(r.nhoface, c.nhoface);
  }
}

// Boundary layers of mode 3 on a curved run: the straight surface pass, the layer step and the
// straight compaction come before the first curved loop, whose triangles get fresh mid-edge nodes;
// the curved mesh written is sound.
TEST(CurvedDriver, LayerModeThreeRunsTheStraightStepsFirst) {
  readers::InDir dir("p2_layers");
  ASSERT_TRUE(dir.ok());
  p2plate::write_plate(4);
  const P2Run r = p2_run("-in plate -hmax 0.2 -pk 2",
                         [](msh& m, std::vector<int>&) { at(Vec1<int>(m.iopt), Iopt::boundary_layer_mode) = 3; });
  ASSERT_EQ(r.code, 0) << r.out;
  const std::size_t straight = r.out.find("   surface remeshing cpu time "),
                    layers = r.out.find("--- (V) Building boundary layer mesh. (am_blmain)"),
                    done = r.out.find("--- (V) Done uilding boundary layer mesh. Number of layers : "),
                    curved = r.out.find(" Call to p2_adapsurf2d doing:");
  ASSERT_NE(straight, std::string::npos) << r.out;
  ASSERT_NE(curved, std::string::npos) << r.out;
  EXPECT_LT(straight, layers);
  EXPECT_LT(layers, done);
  EXPECT_LT(done, curved);
  expect_curved_square(r.out);
}

// Results the run does not end on as a success: invalid curved triangles are named and end the run
// with code 8, the curved mesh not written; a triangle without its mid-edge node is named and ends it with code 13; a
// cubic support without room for its points ends it with code 5 before any
// of its meshes is written.
TEST(CurvedDriver, InvalidResultsDoNotEndAsASuccess) {
  readers::InDir dir("p2_refused");
  ASSERT_TRUE(dir.ok());
  p2plate::write_plate(4);
  {
    // The node of the first edge of triangle 1 pulled far across the triangle: it folds.
    const P2Run r = p2_run("-in plate -hmax 0.3 -nosurf -novol -pk 2", [](msh& m, std::vector<int>& bfaho) {
      double* x = m.coord + 3 * std::size_t(bfaho[0] - 1);
      x[0] = -2.0, x[1] = 3.0;
    });
    EXPECT_EQ(r.code, 8) << r.out;
    EXPECT_FALSE(exists("curved.meshb"));
    EXPECT_FALSE(exists("curved.solb"));
    EXPECT_TRUE(capture::has(r.out, "p2 triangle           1 is invalid")) << r.out;
    EXPECT_TRUE(capture::has(r.out, " INVALID P2 TRIANGLES: curved.meshb NOT WRITTEN ")) << r.out;
  }
  {
    // A triangle without its third node is named before anything runs.
    const P2Run r = p2_run("-in plate -hmax 0.3 -pk 2", [](msh&, std::vector<int>& bfaho) { bfaho[3 * 4 + 2] = 0; });
    EXPECT_EQ(r.code, 13) << r.out;
    EXPECT_TRUE(capture::has(r.out, "  ## ERROR: VARDO.A: BOUNDARY TRIANGLE            5 HAS NO MID-EDGE NODE "))
        << r.out;
  }
  {
    std::remove("meshp3.meshb");
    const P2Run r = p2_run("-in plate -pkgeom -pk 2", [](msh& m, std::vector<int>&) { m.npmax = m.npoin + 2; });
    EXPECT_EQ(r.code, 5) << r.out;
    EXPECT_TRUE(capture::has(r.out, " launching am_cadp3 ! ")) << r.out;
    for (const char* f : {"meshp3.meshb", "meshp2.meshb", "meshp3c.meshb"}) EXPECT_FALSE(exists(f)) << f;
  }
}
