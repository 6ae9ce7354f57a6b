// Insertion of a new discretisation of a ridge of the cube: new vertices split their host line
// edge, dropped vertices are collapsed, the rows follow, and the cases that leave the mesh alone.
#include "kernel/surface/am_insline.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "fixtures/capture.hpp"
#include "kernel/surface/srfops_fixture.hpp"
#include "tests/kernel/surface/linefix.hpp"

namespace {

using linefix::LineCase;

struct Snapshot {
  int ne, nf;
  std::vector<int> intmat, esuel, bface, fsufa;
  std::vector<std::array<int, 4>> edges;
  explicit Snapshot(const cavfix::Cube& c)
      : ne(c.ne), nf(c.nf), intmat(c.intmat), esuel(c.esuel), bface(c.bface), fsufa(c.fsufa),
        edges(cavfix::edge_table(c)) {}
  bool operator==(const Snapshot&) const = default;
};

using srfops::edge_type;

// The ridge along the x axis of the cube [0,3]^3: corner, two line points, corner.
struct Ridge {
  int c0, v1, v2, c3;
  explicit Ridge(const cavfix::Cube& c)
      : c0(c.vid(0, 0, 0)), v1(c.vid(1, 0, 0)), v2(c.vid(2, 0, 0)), c3(c.vid(3, 0, 0)) {}
};

struct Case {
  const char* name;
  // Builds the new list from the old one (adding new vertices to the case's mesh).
  std::function<std::vector<int>(LineCase&, const Ridge&)> newlist;
  int itype = 1;
  bool full_rows = false;
  int ierr = 0;
  bool unchanged = false;        // elements and edge table as they were
  const char* says = nullptr;    // a line the call prints
  bool file = false;             // "line-fin.meshb" written
  bool follows = true;           // the rows walk the new list (as the call left it)
  int value = -1;                // when not -1: the number ending the last line that says it
};

// The integer that ends the last printed line holding `what`, -1 when none does.
int last_value(const std::string& out, const std::string& what) {
  const std::size_t at = out.rfind(what);
  if (at == std::string::npos) return -1;
  const std::size_t end = out.find('\n', at);
  return std::stoi(out.substr(at + what.size(), end - at - what.size()));
}

std::vector<int> midpoint(LineCase& lc, const Ridge& r, bool keep_old) {
  const int p = lc.add_line_point(1.5, 0.0, 0.0, r.v1);
  if (keep_old) return {r.c0, r.v1, p, r.v2, r.c3};
  return {r.c0, p, r.c3};
}

const Case kCases[] = {
    {"a new list equal to the old changes nothing", [](LineCase&, const Ridge& r) {
       return std::vector<int>{r.c0, r.v1, r.v2, r.c3};
     }, 1, false, 0, true, " number of rejection ", false, true, 0},
    {"a vertex within 1e-4 of a line neighbour is not inserted", [](LineCase& lc, const Ridge& r) {
       const int p = lc.add_line_point(1.0 + 1e-5, 0.0, 0.0, r.v1);
       return std::vector<int>{r.c0, r.v1, p, r.v2, r.c3};
     }, 1, false, 0, true, " **** small length len1 (todo) ", false, false},
    {"a line of type 2 is left as it is", [](LineCase& lc, const Ridge& r) { return midpoint(lc, r, true); }, 2,
     false, 0, true, "  manifold line rejected ", false, false},
    {"one point is no line", [](LineCase&, const Ridge& r) { return std::vector<int>{r.c0}; }, 1, false, 1, true,
     "  ## ERROR: INSLINE: INVALID LINE ", false, false},
    {"a full row table keeps the inserted vertex", [](LineCase& lc, const Ridge& r) { return midpoint(lc, r, true); },
     1, true, 1, false, "  ## ERROR: INCREASE MEDGE ", false, false},
    {"a new midpoint splits its edge", [](LineCase& lc, const Ridge& r) { return midpoint(lc, r, true); }, 1, false, 0,
     false, " number of insertion ", false, true, 1},
    {"a new vertex next to a corner", [](LineCase& lc, const Ridge& r) {
       const int p = lc.add_line_point(2.5, 0.0, 0.0, r.v2);
       return std::vector<int>{r.c0, r.v1, r.v2, p, r.c3};
     }, 1, false, 0, false, " number of insertion ", false, true, 1},
    {"a vertex next to a corner is dropped", [](LineCase&, const Ridge& r) {
       return std::vector<int>{r.c0, r.v2, r.c3};
     }, 1, false, 0, false, " number of collapse  ", false, true, 1},
    {"dropped vertices are collapsed", [](LineCase& lc, const Ridge& r) { return midpoint(lc, r, false); }, 1, false,
     0, false, " number of collapse  ", false, true, 2},
};

TEST(LineInsertion, CasesOnARidgeOfTheCube) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    std::remove("line-fin.meshb");
    LineCase lc;
    cavfix::Cube& c = lc.cube();
    const Ridge r(c);
    const std::vector<int> linp = lc.walk(r.c0, r.v1, true);
    ASSERT_EQ(linp, (std::vector<int>{r.c0, r.v1, r.v2, r.c3}));
    std::vector<int> linpa = k.newlist(lc, r);
    const std::vector<int> asked = linpa;
    const int np = c.np;
    const int nrow0 = lc.rows.nrow;
    if (k.full_rows) lc.rows.medge = lc.rows.nrow + 1;
    const Snapshot before(c);
    const double vol0 = lc.h->volume();
    int ierr = -1;
    const std::string out = capture::output_of([&] { ierr = lc.insert(linpa, linp, k.itype); });
    EXPECT_EQ(ierr, k.ierr);
    if (k.says != nullptr) {
      EXPECT_TRUE(capture::has(out, k.says)) << out;
    }
    if (k.value >= 0) {
      EXPECT_EQ(last_value(out, k.says), k.value) << out;
    }
    EXPECT_EQ(std::filesystem::exists("line-fin.meshb"), k.file);
    EXPECT_EQ(c.np, np);  // vertices are never added nor taken from the point arrays
    EXPECT_EQ(Snapshot(c) == before, k.unchanged);
    EXPECT_EQ(srfharness::faults(c), "");
    EXPECT_EQ(lc.row_faults(), "");
    EXPECT_NEAR(lc.h->volume(), vol0, 1e-12);
    if (k.follows) {
      EXPECT_EQ(lc.walk(r.c0, linpa[1]), linpa);
      for (std::size_t i = 0; i + 1 < linpa.size(); ++i) EXPECT_EQ(edge_type(c, linpa[i], linpa[i + 1]), 1);
    }
    // Every vertex the new list holds is in the mesh; every old vertex it dropped is not.
    if (k.ierr == 0 && k.itype == 1)
      for (int v : linp) {
        const bool kept = std::find(linpa.begin(), linpa.end(), v) != linpa.end();
        EXPECT_EQ(lc.tets_of(v) > 0, kept) << v;
      }
    if (k.full_rows) {
      EXPECT_GT(lc.tets_of(asked[2]), 0);  // inserted ...
      EXPECT_EQ(lc.rows.nrow, nrow0);      // ... but its row not split
    }
  }
}

}  // namespace
