/*
 * Drives the vesilib entry points through command-line words and small generated files, checking
 * return codes, log text and the meshes written. Most tests chain the same steps: write_plane puts
 * a square grid and its field in the current directory, parsed builds a record from option words,
 * vesilib_OpenMeshSolution loads both files into it, and a road (vesilib_XtremalPoints or
 * vesilib_getisoLines) runs on that record. The files have fixed names, so a scratch directory has
 * to be entered before anything is written. The null, option and capacity tests need no files.
 */
#include "library/vesilib.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"
#include "support/vardoa_hash.hpp"

namespace {

// A planar grid of the unit square (n x n cells, two triangles each) written as "plane.mesh" with the
// scalar field f written as "plane.sol"; z of every point is `z`.
void write_plane(int n, const std::function<double(double, double)>& f, double z = 0.0) {
  std::int64_t h = GmfOpenMesh("plane.mesh", GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, std::int64_t(n + 1) * (n + 1));
  // Points go out row by row, x fastest. Only the vertex at (n/2, n/2) receives z and the others
  // stay at 0, so a non-zero z lifts a single point off the plane.
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) GmfSetLin(h, GmfVertices, double(i) / n, double(j) / n, (i == n / 2 && j == n / 2) ? z : 0.0, 0);
  GmfSetKwd(h, GmfTriangles, 2 * std::int64_t(n) * n);
  // Vertex numbers start at 1 and follow the writing order above: with n = 8, id(0, 0) is 1, id(4,
  // 4) is 41 and id(8, 8) is 81.
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and turn
      // counter-clockwise.
      GmfSetLin(h, GmfTriangles, id(i, j), id(i + 1, j), id(i + 1, j + 1), 1);
      GmfSetLin(h, GmfTriangles, id(i, j), id(i + 1, j + 1), id(i, j + 1), 1);
    }
  GmfCloseMesh(h);
  h = GmfOpenMesh("plane.sol", GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  const int type = GmfSca;
  GmfSetKwd(h, GmfSolAtVertices, std::int64_t(n + 1) * (n + 1), 1, &type);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // Values carry no vertex number, so this loop must visit the points in the same order as the
      // vertex loop.
      const double v = f(double(i) / n, double(j) / n);
      GmfSetLin(h, GmfSolAtVertices, &v);
    }
  GmfCloseMesh(h);
}

// A record parsed from the words (the program name first).
std::unique_ptr<VesilibRecord> parsed(std::vector<std::string> words, std::string* log = nullptr) {
  auto r = std::make_unique<VesilibRecord>();
  std::vector<char*> argv;
  // The reference matters: the pointers must aim at the strings held in words, which outlive the
  // parser call, and not at loop copies.
  for (auto& w : words) argv.push_back(w.data());
  const std::string out = capture::output_of([&] {
    // Defaults go in first so that the parsed words override them; an option left out keeps its
    // default, as the 1e20 bounds in the cases below show.
    vesilib_IniParser(r.get());
    vesilib_Parser(int(argv.size()), argv.data(), r.get());
  });
  // instrumented, a run sized by the machine's memory spends seconds poisoning memory it never uses
  if (vardo_test_sanitized()) r->opt.gmem = 0.25;
  if (log) *log = out;
  return r;
}

TEST(Vesilib, NullRecordAndOptions) {
  // The null answers differ by kind: the opening and the roads return 1, while the add functions
  // return 0, their "nothing added" value.
  EXPECT_EQ(vesilib_OpenMeshSolution(nullptr), 1);
  EXPECT_EQ(vesilib_XtremalPoints(nullptr, -1, 1), 1);
  EXPECT_EQ(vesilib_getisoLines(nullptr), 1);
  const double x[3] = {0, 0, 0};
  EXPECT_EQ(vesilib_addmshpoint(nullptr, x, 0, 0), 0);
  EXPECT_EQ(vesilib_addmshedge(nullptr, 1, 2, 0), 0);
  struct Case {
    std::vector<std::string> words;
    int reeb, iso, border;
    double isomax, isomin;
  } cases[] = {
      {{"host", "-compute-reeb", "-iso-max", "3.5", "-iso-min", "-2", "-ip-border", "7.9"}, 1, 0, 7, 3.5, -2},
      {{"host", "-remesh-iso", "-iso-max"}, 0, 1, 0, 1e20, -1e20},  // the bound keeps its value
      {{"host", "-iso-min", "4", "-ip-border"}, 0, 0, 0, 1e20, 4},
  };
  // The cases also pin the parsing of values: "7.9" is cut to 7, "-2" is read as a number although
  // it starts with a dash, and an option that ends the line without its value changes nothing.
  for (const Case& c : cases) {
    auto r = parsed(c.words);
    EXPECT_EQ(r->computeReeb, c.reeb);
    EXPECT_EQ(r->remeshIso, c.iso);
    EXPECT_EQ(r->borderPoint, c.border);
    EXPECT_EQ(r->isoMax, c.isomax);
    EXPECT_EQ(r->isoMin, c.isomin);
  }
}

TEST(Vesilib, AddFunctionsKeepTheirCapacities) {
  VesilibRecord r;
  vesilib_IniParser(&r);
  MeshCapacities cap;
  // With npmax = 5, ten attempts store four points, and the later ones return 0 and leave npoin
  // alone.
  cap.npmax = cap.nbpmax = 5, cap.nfamax = cap.nemax = 10, cap.nwmax = 10;
  vardoa_SetCapacities(&r.gen, cap);
  vardoa_AllocMesh(&r.gen);
  gloinihashefr_(&r.gen, 30, 10);
  int added = 0;
  for (int i = 0; i < 10; ++i) {
    const double x[3] = {double(i), 1.0, 0.0};
    added += vesilib_addmshpoint(&r.gen, x, 1, 3);
  }
  EXPECT_EQ(added, 4);  // capacity - 1
  EXPECT_EQ(r.gen.npoin, 4);
  // Each bconi entry takes six integers, so 6 * 3 is the start of the fourth: slot 0 holds the
  // point number, slots 3 and 4 the two last arguments of the call.
  EXPECT_EQ(r.gen.bconi[6 * 3 + 0], 4);
  EXPECT_EQ(r.gen.bconi[6 * 3 + 3], 1);
  EXPECT_EQ(r.gen.bconi[6 * 3 + 4], 3);
  EXPECT_EQ(r.gen.coord[3 * 3], 3.0);
  EXPECT_EQ(vesilib_addmshedge(&r.gen, 2, 1, 5), 1);
  // An edge is the same in either direction, so 1-2 after 2-1 is a duplicate. The two calls after
  // it fail on an end point outside 1 to 4.
  std::string log = capture::output_of([&] { EXPECT_EQ(vesilib_addmshedge(&r.gen, 1, 2, 5), 0); });
  EXPECT_TRUE(capture::has(log, " glovaddhashefr: ierro 2 (2 == duplicated) \n")) << log;
  EXPECT_EQ(vesilib_addmshedge(&r.gen, 0, 2, 5), 0);
  EXPECT_EQ(vesilib_addmshedge(&r.gen, 1, 5, 5), 0);
}

TEST(Vesilib, OpenMeshSolutionRefusals) {
  readers::InDir dir("vesilib_open");
  ASSERT_TRUE(dir.ok());
  std::string log;
  auto r = parsed({"host", "-in", "plane.mesh"});
  log = capture::output_of([&] { EXPECT_EQ(vesilib_OpenMeshSolution(r.get()), 2); });
  EXPECT_TRUE(capture::has(log, "  ## ERROR: VESILIB_OPENMESHSOLUTION: NO SOLUTION FILE NAME PROVIDED ")) << log;
  // Now the solution exists and is named, which leaves the absent mesh as the reason for the
  // refusal.
  write_plane(2, [](double x, double) { return x; });
  r = parsed({"host", "-in", "missing.mesh", "-sol", "plane.sol"});
  log = capture::output_of([&] { EXPECT_EQ(vesilib_OpenMeshSolution(r.get()), 2); });
  EXPECT_TRUE(capture::has(log, "missing")) << log;
}

struct RoadCase {
  const char* name;
  bool reeb;
  std::function<double(double, double)> f;
};

// Opens the plane with the field and runs one road.
int run_road(const RoadCase& c, double z, std::string& log) {
  write_plane(8, c.f, z);
  auto r = parsed({"host", "-in", "plane.mesh", "-sol", "plane.sol"});
  // Stays -1 when the opening fails, so callers can tell that from a road's own 1 or 2.
  int code = -1;
  log = capture::output_of([&] {
    if (vesilib_OpenMeshSolution(r.get()) == 0) code = c.reeb ? vesilib_XtremalPoints(r.get(), -1e20, 1e20) : vesilib_getisoLines(r.get());
  });
  return code;
}

TEST(Vesilib, RoadsWriteTheBoundaryAndTheDomain) {
  auto bumps = [](double x, double y) {
    return std::exp(-((x - 0.3) * (x - 0.3) + (y - 0.5) * (y - 0.5)) / 0.02) +
           std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.5) * (y - 0.5)) / 0.02);
  };
  // On this grid the bumps peak at x = 0.25 and 0.75 (about 0.88) with a dip to about 0.27 between
  // them. The iso field falls by 100 per cell from 50, changing sign at x = 0.0625, halfway
  // through the first column.
  const RoadCase cases[] = {{"reeb", true, bumps}, {"iso", false, [](double x, double) { return 50.0 - 800.0 * x; }}};
  for (const RoadCase& c : cases) {
    readers::InDir dir(std::string("vesilib_road_") + c.name);
    ASSERT_TRUE(dir.ok());
    std::string log;
    // Success is 1 for a road, unlike the 0 of vesilib_OpenMeshSolution.
    ASSERT_EQ(run_road(c, 0.0, log), 1) << c.name << log;
    EXPECT_GT(readers::read_kwd("reeb-bdry.meshb", GmfVertices).count, 0) << c.name;
    EXPECT_GT(readers::read_kwd("reeb-bdry.meshb", GmfEdges).count, 0) << c.name;
    const readers::Kwd v = readers::read_kwd("reeb-domain.meshb", GmfVertices);
    const readers::Kwd t = readers::read_kwd("reeb-domain.meshb", GmfTriangles);
    EXPECT_EQ(v.dim, 2);
    ASSERT_GT(t.count, 0) << c.name << log;
    valid::expect_valid("reeb-domain.meshb", false);  // counter-clockwise, bounded by its edges
    EXPECT_GT(readers::read_kwd("reeb-domain.meshb", GmfEdges).count, 0) << c.name;
  }
}

TEST(Vesilib, BorderPointOnlyInsideTheMesh) {
  readers::InDir dir("vesilib_border");
  ASSERT_TRUE(dir.ok());
  auto bumps = [](double x, double y) {
    return std::exp(-((x - 0.3) * (x - 0.3) + (y - 0.5) * (y - 0.5)) / 0.02) +
           std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.5) * (y - 0.5)) / 0.02);
  };
  write_plane(8, bumps);
  struct Case {
    const char* border;
    int appended;
  } cases[] = {{"0", 0}, {"82", 0}, {"5", 1}};  // 81 points
  // Vertex numbers run from 1 to 81, so 0 and 82 lie just outside and add nothing. Vertex 5 is the
  // point (0.5, 0) on the lower side.
  for (const Case& c : cases) {
    auto r = parsed({"host", "-in", "plane.mesh", "-sol", "plane.sol", "-ip-border", c.border});
    (void)capture::output_of([&] {
      // A failed ASSERT leaves only the lambda; the checks after it still run.
      ASSERT_EQ(vesilib_OpenMeshSolution(r.get()), 0);
      vesilib_XtremalPoints(r.get(), -1e20, 1e20);
    });
    int border = 0;
    // kcrit and lcrit are read from index 1. The kind -1 marks the border point, which must come
    // last in the list with its vertex number in lcrit.
    for (int i = 1; i <= r->ncrit; ++i) border += r->kcrit[std::size_t(i)] == -1;
    EXPECT_EQ(border, c.appended) << c.border;
    if (c.appended) {
      EXPECT_EQ(r->lcrit[std::size_t(r->ncrit)], 5);
    }
  }
}

TEST(Vesilib, RoadsRefuseWhatTheyCannotMesh) {
  const RoadCase cases[] = {{"flat field reeb", true, [](double, double) { return 2.0; }},
                            {"flat field iso", false, [](double, double) { return 2.0; }}};
  for (const RoadCase& c : cases) {
    readers::InDir dir("vesilib_refuse");
    ASSERT_TRUE(dir.ok());
    std::string log;
    // A 2 rather than -1 shows that the files opened and the road itself refused the constant
    // field.
    EXPECT_EQ(run_road(c, 0.0, log), 2) << c.name << log;
    EXPECT_FALSE(readers::read_kwd("reeb-domain.meshb", GmfVertices).present()) << c.name;
  }
  readers::InDir dir("vesilib_offplane");
  ASSERT_TRUE(dir.ok());
  std::string log;
  // The field is the one accepted by the iso case above, so the middle vertex raised to 0.25 is
  // the only difference.
  EXPECT_EQ(run_road({"off plane", false, [](double x, double) { return 50.0 - 800.0 * x; }}, 0.25, log), 2) << log;
  EXPECT_TRUE(capture::has(log, "OFF THE PLANE Z = 0")) << log;
}

}  // namespace
