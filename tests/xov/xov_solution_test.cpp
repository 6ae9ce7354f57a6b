/*
 * Exercises the queries on solution records and the writers, with no mesh behind them. Obj.add
 * hangs records with predictable values on an object; the queries are asked about them, and
 * xov_WriteSolution puts them into text files that slurp, section and has take apart again. Some
 * written files are opened once more through xov_OpenSolution and compared value by value. Queries
 * and writers work on the same array of a record, so a change made through a query reaches the
 * file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"
#include "xov/xov_solution.hpp"

namespace {

struct Obj {
  XovObject* o = nullptr;
  char st[kXovStatusBufLen] = {};
  explicit Obj(int dim) {
    EXPECT_EQ(xov_NewInterface(&o), 0);
    o->Dim = dim;
  }
  ~Obj() { xov_FreeInterface(&o); }
  std::string msg() const { return st; }
  // Appends a field to the list of `type`; value (e, node, component) is e * 100 + node * 10 + c + base.
  XovSolution* add(int type, int kind, int n, int deg, int nodes, double time = 0., int ite = 0, double base = 0.) {
    XovSolution* s = xov_allocsol();
    s->OwnsValues = 1;
    s->Dim = o->Dim;
    s->NbrEnt = n;
    s->Kind = kind;
    s->Degree = deg;
    s->NbrNod = nodes;
    s->Time = time;
    s->Iteration = ite;
    const int w = xov_solwidth(kind, o->Dim);
    // One block more than there are entities, so entities count from 1 and block 0 stays zero.
    // With 3 nodes and 3 components, entity 2, node 1, component 0 is at (2 * 3 + 1) * 3 = 21 and
    // holds 210 for a base of 0.
    s->Values = static_cast<double*>(std::calloc(static_cast<std::size_t>((n + 1) * nodes * w), sizeof(double)));
    for (int e = 1; e <= n; ++e)
      for (int k = 0; k < nodes; ++k)
        for (int c = 0; c < w; ++c) s->Values[(e * nodes + k) * w + c] = base + e * 100 + k * 10 + c;
    o->Nbr[type] = n;
    // Walking the link itself rather than the record makes the first field no special case, and
    // the list keeps the order of the calls.
    XovSolution** at = &o->Sol[type];
    while (*at) at = &(*at)->Next;
    *at = s;
    return s;
  }
};

std::string slurp(const char* name) {
  std::ifstream in(name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Tokens of the lines that follow a keyword line, up to the next keyword (a line starting with a letter).
std::vector<std::vector<std::string>> section(const std::string& text, const std::string& kwd) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> tok;
    for (std::string t; ls >> t;) tok.push_back(t);
    if (tok.empty()) continue;
    // Value lines start with a digit or a sign, so a letter in front marks a keyword. A keyword
    // that occurs twice has the lines of both occurrences gathered in one list.
    const bool word = std::isalpha(static_cast<unsigned char>(tok[0][0])) != 0;
    if (word) {
      on = tok[0] == kwd;
      continue;
    }
    if (on) out.push_back(tok);
  }
  return out;
}
// Matches a whole word at the start of a line: SolAtTriangles is not found inside
// HOSolAtTrianglesP1. The rfind at position 0 covers a keyword that opens the text, with no
// newline before it.
bool has(const std::string& text, const std::string& kwd) {
  return text.find("\n" + kwd + "\n") != std::string::npos || text.rfind(kwd + "\n", 0) == 0 ||
         text.find("\n" + kwd + " ") != std::string::npos;
}

TEST(XovSolQuery, RecordsByTypeAndIndex) {
  Obj ob(3);
  ob.add(XovVertex, 1, 4, 0, 1, 0.5, 3);
  ob.add(XovVertex, 2, 4, 0, 1, 0.5, 3);
  ob.add(XovQuadrilateral, 1, 2, 0, 1);
  int n, size, ite, deg, nod, kind;
  double t;
  // Indexes count from 1. size is the width of the field's kind, 1 for the scalar and 3 for the
  // vector, and falls to 0 on a refusal.
  struct Case {
    int type, index, rc;
    const char* msg;
    int size;
  } cases[] = {{99, 1, 0, "", 1},
               {99, 2, 0, "", 3},
               {99, 3, 2, "Invalid request to get a solution\n", 0},
               {99, 0, 2, "Invalid request to get a solution\n", 0},
               {102, 1, 2, " xov_GetSolutionInfo is undefined for Typ 102 !\n", 0},
               {0, 1, 2, "", 0}};
  for (const Case& c : cases) {
    // The last case expects an empty message, so the one before it must not linger.
    ob.st[0] = 0;
    EXPECT_EQ(xov_GetSolutionsInfo(ob.o, c.type, c.index, &n, &size, &ite, &t, &deg, &nod, ob.st), c.rc) << c.type;
    EXPECT_EQ(ob.msg(), c.msg) << c.type << " " << c.index;
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(n, c.rc ? 0 : 4);
  }
  // The array query serves quadrilaterals, not edges, and hands out the record's own array.
  EXPECT_NE(xov_GetSolutionsArray(ob.o, 102, 1, &n, &kind, &ite, &t, &deg, &nod, ob.st), nullptr);
  EXPECT_EQ(xov_GetSolutionsArray(ob.o, 100, 1, &n, &kind, &ite, &t, &deg, &nod, ob.st), nullptr);
  EXPECT_EQ(ob.msg(), " xov_GetSolutionArray is undefined for Typ 100 !\n");
  double* v = xov_GetSolutionsArray(ob.o, 99, 2, &n, &kind, &ite, &t, &deg, &nod, ob.st);
  ASSERT_EQ(v, ob.o->Sol[XovVertex]->Next->Values);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(ite, 3);
  EXPECT_EQ(t, 0.5);
  double* vals = nullptr;
  EXPECT_EQ(xov_getIthSolInfo(ob.o->Sol[XovVertex], 1, &n, &kind, &ite, &t, &deg, &nod, &vals, ob.st), 0);
  EXPECT_EQ(vals, ob.o->Sol[XovVertex]->Values);
  EXPECT_EQ(xov_getIthSolInfo(ob.o->Sol[XovVertex], 5, &n, &kind, &ite, &t, &deg, &nod, &vals, ob.st), 2);
  // A change through the array is what the writer writes.
  readers::InDir dir("xov_solquery_alias");
  // First component of the vector at vertex 2; the scalar precedes it on the line, hence token 1
  // below.
  v[3 * 2] = 42.5;
  ASSERT_EQ(xov_WriteSolution(ob.o, "alias.sol", -2, ob.st), 0) << ob.msg();
  const auto lines = section(slurp("alias.sol"), "SolAtVertices");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_DOUBLE_EQ(std::atof(lines[3][1].c_str()), 42.5);  // vertex 2's line after the count and kinds
}

// These calls hand back arrays with an unused block 0, which the caller releases with free.
TEST(XovSolQuery, DerivedArrays) {
  const int d2 = 2, d3 = 3;
  {
    const double v[] = {0, 0, 3, 4};
    double* r = xov_GetSolutionsNormArray(&d2, v, 1, 1);
    EXPECT_DOUBLE_EQ(r[1], 5.);
    std::free(r);
    const double v3[] = {0, 0, 0, 1, 2, 2};
    r = xov_GetSolutionsNormArray(&d3, v3, 1, 1);
    EXPECT_DOUBLE_EQ(r[1], 3.);
    std::free(r);
  }
  // Symmetric matrices are stored as the upper triangle by rows: {2, 1, 3} is 2 * 3 - 1 * 1 = 5,
  // and {2, 1, 0, 3, 0, 4} is 4 * (2 * 3 - 1 * 1) = 20. Full ones are stored whole: {1, 2, 3, 4}
  // gives 1 * 4 - 2 * 3 = -2.
  struct Case {
    int dim, kind;
    std::vector<double> m;
    double det;
  } cases[] = {{2, 3, {2, 1, 3}, 5.},
               {2, 4, {1, 2, 3, 4}, -2.},
               {3, 3, {2, 1, 0, 3, 0, 4}, 20.},
               {3, 4, {1, 2, 3, 0, 1, 4, 5, 6, 0}, 1.}};
  for (const Case& c : cases) {
    std::vector<double> v(c.m.size(), 0.);
    v.insert(v.end(), c.m.begin(), c.m.end());
    double* r = xov_GetSolutionsDetArray(&c.dim, v.data(), 1, 1, c.kind);
    EXPECT_NEAR(r[1], c.det, 1e-12) << c.dim << " " << c.kind;
    std::free(r);
  }
  const double blocks[] = {0, 0, 1, 1, 2, 2, 3, 3};
  const int ents[] = {3, 1};
  // Picks whole blocks of 2 reals by entity number in the order asked, so entity 3 comes first,
  // after the unused block.
  double* g = xov_GetEntitySubArraySolution(blocks, 2, 2, ents);
  EXPECT_EQ(std::vector<double>(g + 2, g + 6), (std::vector<double>{3, 3, 1, 1}));
  std::free(g);
}

TEST(XovSolQuery, VertexFieldOnElementNodes) {
  const int dim = 2;
  const double vv[] = {0, 0, 1, 10, 2, 20, 3, 30};  // three vertices, vectors
  const int nodes[] = {0, 0, 3, 1};                  // element 1 of 2 nodes, block 0 unused
  // Element 1 names vertices 3 and 1, whose vectors are (3, 30) and (1, 10); one block is 2 nodes
  // * 2 components, so it starts at 4.
  double* r = xov_getSolAtElementsFromSolAtVertices(&dim, vv, 3, 2, nodes, 2, 1);
  EXPECT_EQ(std::vector<double>(r + 4, r + 8), (std::vector<double>{3, 30, 1, 10}));
  std::free(r);
  const int created[] = {2, 4};  // 4 is one above the count: one "error" line
  testing::internal::CaptureStdout();
  // Created elements are listed without a block 0, unlike the element table above, but the result
  // has one in both cases.
  r = xov_getSolAtCreatedElementsFromSolAtVertices(&dim, vv, 3, 2, created, 2, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
  EXPECT_EQ(std::vector<double>(r + 4, r + 6), (std::vector<double>{2, 20}));
  std::free(r);
  // Vertex 0 lies under the first valid number and is reported the same way.
  const int below[] = {0, 0, 0, 1};
  testing::internal::CaptureStdout();
  r = xov_getSolAtElementsFromSolAtVertices(&dim, vv, 3, 2, below, 2, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
  std::free(r);
  EXPECT_EQ(xov_getSolAtElementsFromSolAtVertices(&dim, vv, 3, 7, nodes, 2, 1), nullptr);
}


TEST(XovSolWrite, KeywordsByDegree) {
  readers::InDir dir("xov_solwrite_deg");
  Obj ob(3);
  ob.add(XovVertex, 1, 3, 0, 1);
  ob.add(XovTriangle, 1, 2, 0, 1, 0.5);
  ob.add(XovTriangle, 1, 2, 2, 6, 2.0);
  ob.add(XovP2Triangle, 1, 2, 0, 1);
  ob.add(XovP2Triangle, 1, 2, 1, 6);
  ob.add(XovP2Triangle, 1, 2, 3, 10);
  // A field's keyword follows the mesh element, and its degree goes on a line of its own: degree 2
  // on straight triangles is HOSolAtTrianglesP1, degree 0 on P2 triangles is HOSolAtTrianglesP2.
  // Straight elements with degree 0 use the plain keyword. As the request, -2 means the vertex
  // fields, -1 every degree, and 0 or 2 that degree alone.
  struct Case {
    int deg;
    std::vector<std::string> present, absent;
  } cases[] = {
      {-2, {"SolAtVertices"}, {"SolAtTriangles", "HOSolAtTrianglesP1", "HOSolAtTrianglesP2", "Time"}},
      {0, {"SolAtVertices", "SolAtTriangles", "HOSolAtTrianglesP2", "Time"}, {"HOSolAtTrianglesP1"}},
      {2, {"HOSolAtTrianglesP1", "Time"}, {"SolAtTriangles", "HOSolAtTrianglesP2", "SolAtVertices"}},
      {-1, {"SolAtVertices", "SolAtTriangles", "HOSolAtTrianglesP1", "HOSolAtTrianglesP2", "Time"}, {}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(xov_WriteSolution(ob.o, "deg.sol", c.deg, ob.st), 0) << ob.msg();
    const std::string text = slurp("deg.sol");
    for (const std::string& k : c.present) EXPECT_TRUE(has(text, k)) << c.deg << " " << k;
    for (const std::string& k : c.absent) EXPECT_FALSE(has(text, k)) << c.deg << " " << k;
    if (c.deg == 0) {
      // The degree-0 P2 field: one record, degree 0 and one node.
      const auto l = section(text, "HOSolAtTrianglesP2");
      ASSERT_GE(l.size(), 3u);
      EXPECT_EQ(l[2], (std::vector<std::string>{"0", "1"}));
    }
    if (c.deg == -1) {
      // Degrees 0 to 3 all written: the P2 keyword holds its degree-0, 1 and 3 fields.
      int ho = 0;
      for (std::size_t at = text.find("HOSolAtTrianglesP2"); at != std::string::npos;
           at = text.find("HOSolAtTrianglesP2", at + 1))
        ++ho;
      EXPECT_EQ(ho, 3);
    }
    if (c.deg != -2) {
      const auto l = section(text, "Time");
      // Fields with times 0.5 and 2 are both present under -1, yet the file has one Time line,
      // holding 2.
      ASSERT_EQ(l.size(), 1u);
      EXPECT_DOUBLE_EQ(std::atof(l[0][0].c_str()), c.deg == 0 ? 0.5 : 2.0);
    }
  }
  Obj plain(3);
  plain.add(XovVertex, 1, 2, 0, 1);
  ASSERT_EQ(xov_WriteSolution(plain.o, "plain.sol", -1, plain.st), 0);
  // Zero time and zero iteration leave their keywords out.
  EXPECT_FALSE(has(slurp("plain.sol"), "Time"));
  EXPECT_FALSE(has(slurp("plain.sol"), "Iterations"));
}

TEST(XovSolWrite, LinesAndReadBack) {
  readers::InDir dir("xov_solwrite_lines");
  Obj ob(3);
  ob.add(XovP2Tetrahedron, 1, 2, 2, 3, 1.5, 7);
  ob.add(XovP2Tetrahedron, 2, 2, 2, 3, 1.5, 7, 0.25);
  ASSERT_EQ(xov_WriteSolution(ob.o, "lines.sol", 2, ob.st), 0) << ob.msg();
  const std::string text = slurp("lines.sol");
  const auto l = section(text, "HOSolAtTetrahedraP2");
  ASSERT_EQ(l.size(), 5u);  // count, kinds, degree and nodes, two lines
  ASSERT_EQ(l[3].size(), 12u);  // scalar's 3 values, then the vector's 9
  // Entity 1, node 2 of the scalar: 1 * 100 + 2 * 10. The next token is the vector's first value,
  // 100 plus its base of 0.25.
  EXPECT_DOUBLE_EQ(std::atof(l[3][2].c_str()), 120.);
  EXPECT_DOUBLE_EQ(std::atof(l[3][3].c_str()), 100.25);
  EXPECT_EQ(section(text, "Iterations"), (std::vector<std::vector<std::string>>{{"7"}}));
  // One field per entity reads back with the same values.
  Obj one(3);
  one.add(XovTriangle, 2, 3, 1, 3, 0., 0, 0.5);
  ASSERT_EQ(xov_WriteSolution(one.o, "one.solb", 1, one.st), 0) << one.msg();
  Obj back(3);
  // The reader checks the file's entity count against this one, so it is set before opening.
  back.o->Nbr[XovTriangle] = 3;
  ASSERT_EQ(xov_OpenSolution(back.o, "one.solb", back.st), 0) << back.msg();
  const XovSolution* r = back.o->Sol[XovTriangle];
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Degree, 1);
  EXPECT_EQ(r->NbrNod, 3);
  // One block is 3 nodes * 3 components = 9 reals; the loop skips block 0 and covers entities 1 to
  // 3.
  for (int i = 9; i < 4 * 9; ++i) EXPECT_DOUBLE_EQ(r->Values[i], one.o->Sol[XovTriangle]->Values[i]) << i;
  // Several fields of one node per entity read back with the same values.
  Obj verts(2);
  verts.add(XovVertex, 1, 3, 0, 1, 0., 0, 0.5);
  verts.add(XovVertex, 3, 3, 0, 1, 0., 0, 0.75);
  ASSERT_EQ(xov_WriteSolution(verts.o, "verts.sol", -2, verts.st), 0) << verts.msg();
  Obj vback(2);
  vback.o->Nbr[XovVertex] = 3;
  ASSERT_EQ(xov_OpenSolution(vback.o, "verts.sol", vback.st), 0) << vback.msg();
  const XovSolution* a = vback.o->Sol[XovVertex];
  const XovSolution* b = verts.o->Sol[XovVertex];
  for (; a && b; a = a->Next, b = b->Next) {
    EXPECT_EQ(a->Kind, b->Kind);
    const int w = xov_solwidth(b->Kind, 2);
    for (int i = w; i < 4 * w; ++i) EXPECT_DOUBLE_EQ(a->Values[i], b->Values[i]) << i;
  }
  // The loop stops at the shorter list, so this is what proves the number of fields equal.
  EXPECT_TRUE(!a && !b);
  // From an array: a plain keyword ignores the degree and node count.
  const int kinds[] = {1};
  const double sol[] = {1.5, 2.5};
  // The four lines are the count, the kinds and two values; a degree and node count would have
  // added a fifth.
  ASSERT_EQ(xov_WriteSolutionFromArray("arr.sol", 3, 1, kinds, GmfSolAtVertices, 2, 1, 1, 1, sol, ob.st), 0);
  EXPECT_EQ(section(slurp("arr.sol"), "SolAtVertices").size(), 4u);
}

TEST(XovSolWrite, Failures) {
  readers::InDir dir("xov_solwrite_fail");
  Obj ob(3);
  ob.add(XovTriangle, 1, 2, 0, 1);
  ob.add(XovTriangle, 1, 3, 0, 1);
  ob.add(XovVertex, 1, 2, 0, 1);
  // The two triangle fields of degree 0 disagree on the entity count, 2 against 3. A request for
  // degree 0 leaves the triangles out and still writes the vertices, while -1 refuses the call.
  ASSERT_EQ(xov_WriteSolution(ob.o, "mixed.sol", 0, ob.st), 0);
  EXPECT_FALSE(has(slurp("mixed.sol"), "SolAtTriangles"));
  EXPECT_TRUE(has(slurp("mixed.sol"), "SolAtVertices"));
  EXPECT_EQ(xov_WriteSolution(ob.o, "mixed.sol", -1, ob.st), 2);
  EXPECT_EQ(ob.msg(), "ERROR : Different number of entities for solutions of same degree at the same element\n");
  double t = 0.;
  int it = 0;
  // The record has degree 0 and straight triangles, so the high-order keyword asked for by hand
  // does not fit it.
  EXPECT_EQ(xov_WriteSolAtEnt(1, 3, ob.o->Sol[XovTriangle], GmfHOSolAtTrianglesP1, 0, &t, &it, ob.st), 2);
  EXPECT_EQ(ob.msg(), "Mismatch of a solution of degree 0 with solution keyword\n");
  EXPECT_EQ(xov_WriteSolution(ob.o, "no_such_dir/x.sol", -2, ob.st), 2);
  EXPECT_EQ(ob.msg(), "Cannot open mesh file no_such_dir/x.sol\n");
  for (const char* name : {"full.sol", "full.solb"}) {
    // Writes to /dev/full fail with ENOSPC although opening works, so the failure has to be
    // noticed while data is written out. The links give the device a text and a binary file name.
    ASSERT_EQ(::symlink("/dev/full", name), 0);
    EXPECT_EQ(xov_WriteSolution(ob.o, name, -2, ob.st), 2) << name;
    EXPECT_NE(ob.msg().find("Cannot write solution file"), std::string::npos) << ob.msg();
    EXPECT_NE(ob.msg().find(std::strerror(ENOSPC)), std::string::npos) << ob.msg();
  }
}

}  // namespace
