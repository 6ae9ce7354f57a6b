/*
 * Writes small solution files, opens them through xov_OpenSolution and compares the records hung
 * on the object with what was written. write_sol turns a list of SolKwd into a file, and SolObj
 * supplies the dimension and entity count that the reader compares with it. For high-order fields,
 * Field is a function the conversion to display nodes must reproduce, while cartesian and
 * from_cartesian translate between node-position lines and plain coordinates. Value arrays have an
 * unused block in front, so entity e starts at e times its block size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"
#include "xov/xov_object.hpp"

namespace {

// Owns one object. Dim and Nbr[type] have to be set before a solution is opened, because the
// reader refuses a file whose dimension or entity count differs from them.
struct SolObj {
  XovObject* o = nullptr;
  char st[kXovStatusBufLen] = {};
  SolObj(int dim, int type, int count) {
    EXPECT_EQ(xov_NewInterface(&o), 0);
    o->Dim = dim;
    o->Nbr[type] = count;
  }
  ~SolObj() { xov_FreeInterface(&o); }
  std::string message() const { return std::string(st); }
  // The status buffer holds two texts: the message at the start and, from kXovStatusLen on, the
  // name of the file that was found.
  std::string info() const { return std::string(st + kXovStatusLen); }
};

// One keyword of a solution file: its code, fields, high-order degree and nodes, and its lines.
struct SolKwd {
  int kwd;
  std::vector<int> types;
  // A degree of -1 marks a plain keyword, whose header carries neither degree nor node count.
  int degree, nodes;
  std::vector<double> values;  // whole lines
  int ppos;  // node-position keyword, 0 for none
  int reals;
  std::vector<double> positions;
};

// Reals on one line: the widths of the fields, times the nodes when the keyword is high-order. A
// scalar and a vector in 3D on 6 nodes give (1 + 3) * 6 = 24.
int line_size(const SolKwd& k, int dim) {
  int s = 0;
  for (int t : k.types) s += xov_solwidth(t, dim);
  return s * (k.degree >= 0 ? k.nodes : 1);
}

// A negative time leaves the Time keyword out. The assertions return from this helper alone, so a
// failed write marks the test as failed without ending it.
void write_sol(const char* name, int dim, const std::vector<SolKwd>& kws, int version = 2, double time = -1) {
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, version, dim);
  ASSERT_NE(h, 0) << name;
  if (time >= 0) {
    ASSERT_TRUE(GmfSetKwd(h, GmfTime, 1));
    ASSERT_TRUE(GmfSetLinVal(h, GmfTime, nullptr, 0, &time, 1, nullptr, 0));
  }
  for (const SolKwd& k : kws) {
    const int s = line_size(k, dim);
    // With no values the solution keyword is skipped, which is how a file with node positions
    // alone is made. The test on s avoids a division by zero when types is empty.
    const int n = s ? static_cast<int>(k.values.size()) / s : 0;
    if (n > 0) {
      if (k.degree >= 0)
        ASSERT_TRUE(GmfSetKwd(h, k.kwd, n, static_cast<int>(k.types.size()), k.types.data(), k.degree, k.nodes));
      else
        ASSERT_TRUE(GmfSetKwd(h, k.kwd, n, static_cast<int>(k.types.size()), k.types.data()));
      for (int i = 0; i < n; ++i) ASSERT_TRUE(GmfSetLin(h, k.kwd, &k.values[static_cast<std::size_t>(s * i)]));
    }
    if (k.ppos) {
      const int np = static_cast<int>(k.positions.size()) / k.reals;
      ASSERT_TRUE(GmfSetKwd(h, k.ppos, np));
      for (int i = 0; i < np; ++i)
        ASSERT_TRUE(GmfSetLinVal(h, k.ppos, nullptr, 0, &k.positions[static_cast<std::size_t>(k.reals * i)], k.reals,
                                 nullptr, 0));
    }
  }
  GmfCloseMesh(h);
}

}  // namespace

TEST(XovSolution, FindingTheFileAndPlainFields) {
  readers::InDir dir("xov_sol_find");
  // Three vertices: a scalar and a vector per vertex.
  SolKwd v{GmfSolAtVertices, {1, 2}, -1, 1, {}, 0, 0, {}};
  for (int i = 1; i <= 3; ++i) v.values.insert(v.values.end(), {10. * i, double(i), i + 0.1, i + 0.2});
  write_sol("cube.solb", 3, {v}, 3, 0.1);
  write_sol("plain.sol", 3, {v});
  SolObj s(3, XovVertex, 3);
  // The mesh name leads to the solution beside it: .meshb gives way and cube.solb is found.
  ASSERT_EQ(xov_OpenSolution(s.o, "cube.meshb", s.st), 0) << s.message();
  EXPECT_EQ(s.info(), "cube.solb");
  const XovSolution* a = s.o->Sol[XovVertex];
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->Next, nullptr);
  EXPECT_EQ(a->Kind, 1);
  EXPECT_EQ(a->Next->Kind, 2);
  EXPECT_EQ(a->Time, 0.1);  // a 64-bit real in a version-3 file
  EXPECT_EQ(a->Iteration, 0);
  EXPECT_EQ(a->NbrNod, 1);
  EXPECT_EQ(a->Degree, 0);
  EXPECT_EQ(a->NbrEnt, 3);
  // The scalar of vertex 2 sits at index 2 and its vector at 2 * 3 = 6, because block 0 is unused.
  EXPECT_EQ(a->Values[2], 20.);
  EXPECT_EQ(std::vector<double>(a->Next->Values + 6, a->Next->Values + 9), (std::vector<double>{2., 2.1, 2.2}));
  // A second file goes in front.
  ASSERT_EQ(xov_OpenSolution(s.o, "plain", s.st), 0) << s.message();
  EXPECT_EQ(s.info(), "plain.sol");
  EXPECT_EQ(s.o->Sol[XovVertex]->Next->Next, a);
  EXPECT_EQ(s.o->Sol[XovVertex]->Time, 0.);

  struct Case {
    const char* name;
    int dim, count;
    const char* message;
  };
  write_sol("flat.sol", 2, {{GmfSolAtVertices, {1}, -1, 1, {1., 2., 3.}, 0, 0, {}}});
  const std::string longname(1030, 's');
  // The first case spells out .sol while the directory has cube.solb, and the extension given is
  // not exchanged for the other.
  const Case cases[] = {
      {"cube.sol", 3, 3, "Cannot open solution file cube.sol.[sol[b]]\n"},
      {"none", 3, 3, "Cannot open solution file none.[sol[b]]\n"},
      {"flat", 3, 3, "Invalid solution dimension 2 should be 3 \n"},
      {"plain", 3, 4, "Invalid number of solution  3 should be 4 for solAtVertices \n"},
      {longname.c_str(), 3, 3, "Solution file name too long (more than 1023 characters)\n"},
  };
  for (const Case& c : cases) {
    // A fresh object per case shows that a refused file leaves the list empty.
    SolObj t(c.dim, XovVertex, c.count);
    EXPECT_EQ(xov_OpenSolution(t.o, c.name, t.st), 2) << c.name;
    EXPECT_EQ(t.message(), c.message);
    EXPECT_EQ(t.o->Sol[XovVertex], nullptr);
  }
  EXPECT_EQ(xov_OpenSolution(s.o, nullptr, s.st), 2);
  EXPECT_EQ(s.message(), "NULL (Solution Name) parameter on input\n");
}

TEST(XovSolution, ReadSolutionRefusesSizesThatMissTheWidths) {
  readers::InDir dir("xov_sol_size");
  SolKwd v{GmfSolAtVertices, {1, 2}, -1, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, {}};
  write_sol("two.sol", 3, {v});
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh("two.sol", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  char st[kXovStatusBufLen] = {};
  const int kinds[2] = {1, 2};
  XovSolution* old = xov_allocsol();
  // The file's lines are 1 + 3 = 4 reals wide, so a stated size of 5 is refused and the list head
  // passed in comes back.
  XovSolution* r = xov_ReadSolution(h, old, GmfSolAtVertices, 2, 5, 0., kinds, 2, 0, 1, 3, 0, st);
  EXPECT_EQ(r, old);
  EXPECT_EQ(std::string(st), "Invalid size of solution for Type SolAtVertices : 4 and it should be 5 \n");
  testing::internal::CaptureStdout();
  r = xov_ReadSolution(h, old, GmfSolAtVertices, 2, 0, 0., kinds, 2, 0, 1, 3, 0, st);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Warning: the size of the solution is invalid \n"), std::string::npos);
  EXPECT_EQ(r, old);
  // With the true size the two fields become two records in front of old; the time 1.5 and the
  // iteration 4 are handed in by the caller.
  r = xov_ReadSolution(h, old, GmfSolAtVertices, 2, 4, 1.5, kinds, 2, 0, 1, 3, 4, st);
  ASSERT_NE(r, old);
  EXPECT_EQ(r->Next->Next, old);
  EXPECT_EQ(r->Values[1], 1.);
  EXPECT_EQ(r->Next->Values[3 * 2 + 2], 8.);
  EXPECT_EQ(r->Iteration, 4);
  EXPECT_EQ(r->Time, 1.5);
  xov_freesol(r);
  GmfCloseMesh(h);
}

namespace {

// Cartesian coordinates (up to 3) of a node-position line of a family.
void cartesian(int fam, const double* p, double* x) {
  using namespace xov_detail;
  // Barycentric lines start with the weight of the first vertex, 1 minus the others, so the
  // cartesian part begins at p[1]. Prisms carry their height in p[3]; the default families are
  // stored as plain coordinates.
  switch (fam) {
    case kEdge: x[0] = p[1]; break;
    case kTri: x[0] = p[1], x[1] = p[2]; break;
    case kTet: x[0] = p[1], x[1] = p[2], x[2] = p[3]; break;
    case kPrism: x[0] = p[1], x[1] = p[2], x[2] = p[3]; break;
    default: x[0] = p[0], x[1] = p[1], x[2] = fam == kQuad ? 0. : p[2]; break;
  }
}
void from_cartesian(int fam, const double* x, double* p) {
  using namespace xov_detail;
  // Inverse of cartesian. The default case writes three reals even for a quadrilateral, so p needs
  // room for four, the longest line.
  switch (fam) {
    case kEdge: p[0] = 1 - x[0], p[1] = x[0]; break;
    case kTri: p[0] = 1 - x[0] - x[1], p[1] = x[0], p[2] = x[1]; break;
    case kTet: p[0] = 1 - x[0] - x[1] - x[2], p[1] = x[0], p[2] = x[1], p[3] = x[2]; break;
    case kPrism: p[0] = 1 - x[0] - x[1], p[1] = x[0], p[2] = x[1], p[3] = x[2]; break;
    default: p[0] = x[0], p[1] = x[1], p[2] = x[2]; break;
  }
}

// A field of total degree p in the cartesian coordinates (pyramids: a sum of their rational
// monomials over the lattice of degree p).
struct Field {
  int fam, p;
  // Pyramids read one coefficient per lattice node without wrapping, so c must hold at least
  // node_count(fam, p) of them; the other families wrap around.
  std::vector<double> c;
  double operator()(const double* x) const {
    double v = 0;
    std::size_t n = 0;
    if (fam == xov_detail::kPyr) {
      const int* rows = xov_FamilyOrdering(fam, p);
      const double w = 1 - x[2];
      for (int j = 0; j < xov_detail::node_count(fam, p); ++j) {
        // At the apex w is 0 and the quotients have no value, so 0 is used for them.
        const double X = w != 0 ? x[0] / w : 0, Y = w != 0 ? x[1] / w : 0;
        v += c[n++] * std::pow(X, rows[3 * j]) * std::pow(Y, rows[3 * j + 1]) * std::pow(w, rows[3 * j + 2]);
      }
      return v;
    }
    // Coordinates a family lacks are 0, and pow(0, 0) is 1, so monomials with a positive power of
    // them drop out and the rest remain.
    for (int a = 0; a <= p; ++a)
      for (int b = 0; a + b <= p; ++b)
        for (int d = 0; a + b + d <= p; ++d) v += c[n++ % c.size()] * std::pow(x[0], a) * std::pow(x[1], b) * std::pow(x[2], d);
    return v;
  }
};

// The tables share the family index: edge, triangle, quadrilateral, tetrahedron, hexahedron,
// pyramid, prism. The P1 keywords serve field degrees 1 to 4 here, since a field states its degree
// apart from that of the mesh element.
constexpr int kHoP1[7] = {104, 107, 110, 113, 122, 116, 119};  // by family: edge .. prism
constexpr int kPosP1[7] = {163, 167, 171, 175, 187, 179, 183};
constexpr int kType1[7] = {3, 4, 6, 7, 10, 8, 9};

}  // namespace

TEST(XovSolution, HighOrderFieldsComeOutAtTheDisplayNodes) {
  readers::InDir dir("xov_sol_convert");
  using namespace xov_detail;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> uni(-1, 1);
  const int nreals[7] = {2, 3, 2, 4, 3, 3, 4};
  for (int fam = 0; fam < kFamilies; ++fam)
    for (int p = 1; p <= 4; ++p) {
      const int n = node_count(fam, p), nr = nreals[fam];
      double* ref = GetCrdNodRef(kPosP1[fam], p);
      ASSERT_NE(ref, nullptr);
      Field f{fam, p, {}};
      // 64 coefficients cover the largest need, the 1 + 4 + 9 + 16 + 25 = 55 nodes of a degree 4
      // pyramid.
      for (int i = 0; i < 64; ++i) f.c.push_back(uni(rng));
      // Two entities; file nodes: the display nodes moved at random inside the element.
      SolKwd k{kHoP1[fam], {1, 2}, p, n, {}, kPosP1[fam], nr, {}};
      std::vector<std::vector<double>> xs;
      for (int j = 0; j < n; ++j) {
        double x[3] = {0, 0, 0}, q[4];
        cartesian(fam, ref + nr * j, x);
        const int used = fam == kEdge ? 1 : (fam == kTri || fam == kQuad) ? 2 : 3;
        // Lattice neighbours lie 1/p apart and move by at most 0.2/p along an axis, so they do not
        // run into each other; equal positions would make the conversion matrix singular.
        for (int c = 0; c < used; ++c) x[c] += 0.2 / p * uni(rng);
        // Kept under the apex height 1, where the field would divide by 1 - z = 0.
        if (fam == kPyr) x[2] = std::min(std::max(x[2], 0.), 0.999);
        from_cartesian(fam, x, q);
        k.positions.insert(k.positions.end(), q, q + nr);
        xs.push_back({x[0], x[1], x[2]});
      }
      for (int e = 1; e <= 2; ++e)
        for (int j = 0; j < n; ++j) {
          // Entity 2 carries twice the values of entity 1, so a mix-up of entities shows. The
          // vector is (v, 2v + 1, -v); its constant 1 survives the conversion when the weights
          // used for a node sum to 1.
          const double v = e * f(xs[j].data());
          k.values.insert(k.values.end(), {v, v, 2 * v + 1, -v});
        }
      write_sol("ho.solb", 3, {k});
      SolObj s(3, kType1[fam], 2);
      ASSERT_EQ(xov_OpenSolution(s.o, "ho.solb", s.st), 0) << s.message();
      const XovSolution* sc = s.o->Sol[kType1[fam]];
      ASSERT_TRUE(sc && sc->Next);
      EXPECT_EQ(sc->Degree, p);
      EXPECT_EQ(sc->NbrNod, n);
      double worst = 0;
      for (int e = 1; e <= 2; ++e)
        for (int j = 0; j < n; ++j) {
          double x[3] = {0, 0, 0};
          cartesian(fam, ref + nr * j, x);
          const double want = e * f(x);
          worst = std::max(worst, std::fabs(sc->Values[e * n + j] - want));
          const double* vec = sc->Next->Values + 3 * (e * n + j);
          worst = std::max({worst, std::fabs(vec[0] - want), std::fabs(vec[1] - (2 * want + 1)), std::fabs(vec[2] + want)});
        }
      EXPECT_LT(worst, 1e-9) << "family " << fam << " degree " << p;
      delete[] ref;
    }
}

TEST(XovSolution, ConversionPermutesRefusesAndLeavesValuesAsRead) {
  readers::InDir dir("xov_sol_permute");
  // Degree-1 triangle, positions at vertices 2, 3, 1.
  SolKwd k{GmfHOSolAtTrianglesP1, {1}, 1, 3, {5, 6, 7}, GmfHOSolAtTrianglesP1NodesPositions, 3, {0, 1, 0, 0, 0, 1, 1, 0, 0}};
  // Value 5 belongs to vertex 2, 6 to vertex 3 and 7 to vertex 1, so in display order the triangle
  // reads 7, 5, 6. The second keyword of the file ends up in front of the first.
  write_sol("perm.sol", 3, {{GmfSolAtTriangles, {1}, -1, 1, {42}, 0, 0, {}}, k});
  SolObj s(3, XovTriangle, 1);
  ASSERT_EQ(xov_OpenSolution(s.o, "perm.sol", s.st), 0) << s.message();
  const XovSolution* r = s.o->Sol[XovTriangle];
  EXPECT_EQ(std::vector<double>(r->Values + 3, r->Values + 6), (std::vector<double>{7, 5, 6}));
  EXPECT_EQ(r->Next->Values[1], 42.);  // the plain field before it is left as read
  // Two equal positions: the failure line, the values as read.
  SolKwd sing = k;
  sing.positions = {0, 1, 0, 0, 1, 0, 1, 0, 0};
  write_sol("sing.sol", 3, {sing});
  SolObj t(3, XovTriangle, 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(xov_OpenSolution(t.o, "sing.sol", t.st), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "HO solution Nodes positions conversion failed as the matrix cannot be inverted. Display of the nodes in "
            "pelmo uniform nodes distribution \n");
  EXPECT_EQ(std::vector<double>(t.o->Sol[XovTriangle]->Values + 3, t.o->Sol[XovTriangle]->Values + 6),
            (std::vector<double>{5, 6, 7}));
  // A node count that is not the display count at the degree: a message, the values as read.
  SolKwd odd = k;
  // At degree 2 a triangle has 6 display nodes, while the file keeps 3.
  odd.degree = 2;
  write_sol("odd.sol", 3, {odd});
  SolObj u(3, XovTriangle, 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(xov_OpenSolution(u.o, "odd.sol", u.st), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("conversion skipped: 3 nodes at degree 2"), std::string::npos);
  EXPECT_EQ(std::vector<double>(u.o->Sol[XovTriangle]->Values + 3, u.o->Sol[XovTriangle]->Values + 6),
            (std::vector<double>{5, 6, 7}));
  // Bad files: the object keeps no field of them.
  if (FILE* f = std::fopen("kind5.sol", "w")) {
    // The vertex field is valid and comes first, so it has been met before kind 5 on the
    // triangles; the checks below show that it is not kept either.
    std::fputs("MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n1\n1 1\n3.5\nSolAtTriangles\n1\n1 5\n\nEnd\n", f);
    std::fclose(f);
  }
  // No values are given, so write_sol emits the positions without their solution keyword.
  SolKwd lone{GmfHOSolAtTrianglesP2, {1}, 2, 6, {}, GmfHOSolAtTrianglesP2NodesPositions, 3,
              {1, 0, 0, 0, 1, 0, 0, 0, 1, .5, .5, 0, 0, .5, .5, .5, 0, .5}};
  write_sol("lone.sol", 3, {{GmfSolAtTriangles, {1}, -1, 1, {42}, 0, 0, {}}, lone});
  SolKwd few = k;
  few.positions.resize(6);
  write_sol("few.sol", 3, {few});
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"kind5.sol", "Invalid solution type 5 for solAtTriangles (1 to 4 expected)\n"},
                        Case{"lone.sol", "HosolAtTrianglesP2NodesPositions without its solution keyword HosolAtTrianglesP2\n"},
                        Case{"few.sol", "Invalid number of solution reference nodes  2 should be 3 for "
                                        "HosolAtTrianglesP1NodesPositions \n"}}) {
    SolObj b(3, XovTriangle, 1);
    // Without a vertex count of 1, kind5.sol would already fail on its first field with another
    // message.
    b.o->Nbr[XovVertex] = 1;
    EXPECT_EQ(xov_OpenSolution(b.o, c.name, b.st), 2) << c.name;
    EXPECT_EQ(b.message(), c.message);
    EXPECT_EQ(b.o->Sol[XovTriangle], nullptr);
    EXPECT_EQ(b.o->Sol[XovVertex], nullptr);
  }
}

TEST(XovSolution, FactorialAndDisplayNodeCoordinates) {
  EXPECT_EQ(factorial(0), 1);
  EXPECT_EQ(factorial(10), 3628800);
  testing::internal::CaptureStderr();
  EXPECT_EQ(factorial(-1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No negative factorial !\n");
  double* e = GetCrdNodRef(164, 2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{1, 0, 0, 1, 0.5, 0.5}));
  delete[] e;
  double* y = GetCrdNodRef(179, 1);
  ASSERT_NE(y, nullptr);
  // Four base corners around the square z = 0, then the apex.
  EXPECT_EQ(std::vector<double>(y, y + 15), (std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1}));
  delete[] y;
  EXPECT_EQ(GetCrdNodRef(164, 5), nullptr);
  EXPECT_EQ(GetCrdNodRef(162, 2), nullptr);
}
