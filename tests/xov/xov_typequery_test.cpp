/*
 * Pins the answers of the queries that turn an integer type code into a size, degree, solution
 * code, ordering table or name. The first test calls each query through a table of lambdas on a
 * status buffer filled with '#', so that the value and the presence or absence of a message are
 * both checked. The second walks the code map by degree and family, compares the queries with
 * values worked out in the test itself, and ends by confirming that each valid element code was
 * met exactly once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"
#include "xov/xov_types.hpp"

namespace {

// One query of a code: its value, and the message it leaves ("" for none; the buffer starts filled
// with '#', so a query that writes nothing leaves it so).
struct TypeQueryCase {
  const char* what;
  // std::function gives the plain lambdas and those that capture ptr one field type. The argument
  // is the status buffer, which a query without messages ignores.
  std::function<long(char*)> call;
  // Also carries table addresses converted to long, so integer and pointer answers share one
  // comparison. The conversion compiles only where long is as wide as a pointer.
  long value;
  std::string message;
};

}  // namespace

TEST(XovTypeQuery, AnswersAndMessagesByCode) {
  const auto ptr = [](const int* p) { return reinterpret_cast<long>(p); };
  const TypeQueryCase cases[] = {
      {"SizElt 36", [](char* s) { return xov_Typ2SizElt(36, s); }, 8, ""},
      {"SizElt 74", [](char* s) { return xov_Typ2SizElt(74, s); }, 6, ""},
      {"SizElt 39", [](char* s) { return xov_Typ2SizElt(39, s); }, 0, " xov_Typ2SizElt is undefined for Typ 39 !\n"},
      {"SizElt 5", [](char* s) { return xov_Typ2SizElt(5, s); }, 0, " xov_Typ2SizElt is undefined for Typ 5 !\n"},
      {"SizElt 75", [](char* s) { return xov_Typ2SizElt(75, s); }, 0, " xov_Typ2SizElt is undefined for Typ 75 !\n"},
      {"Deg 32", [](char*) { return xov_Typ2Deg(32); }, 0, ""},
      {"Deg 31", [](char*) { return xov_Typ2Deg(31); }, 4, ""},
      {"Deg 74", [](char*) { return xov_Typ2Deg(74); }, 0, ""},
      {"Deg -3", [](char*) { return xov_Typ2Deg(-3); }, 0, ""},
      {"SolTyp 15", [](char* s) { return xov_EntTyp2SolTyp(15, s); }, 113, ""},
      {"SolTyp 16", [](char* s) { return xov_EntTyp2SolTyp(16, s); }, 111, ""},
      {"SolTyp 10", [](char* s) { return xov_EntTyp2SolTyp(10, s); }, 106, ""},
      {"SolTyp 29", [](char* s) { return xov_EntTyp2SolTyp(29, s); }, 127, ""},
      {"SolTyp 32", [](char* s) { return xov_EntTyp2SolTyp(32, s); }, 0, " xov_EntTyp2SolTyp is undefined for Typ 32 !\n"},
      {"SolNod 104 2", [](char*) { return xov_SolTyp2NbrNod(104, 2); }, 14, ""},
      {"SolNod 127 3", [](char*) { return xov_SolTyp2NbrNod(127, 3); }, 64, ""},
      {"SolNod 99 2", [](char*) { return xov_SolTyp2NbrNod(99, 2); }, 0, ""},
      {"SolNod 128 2", [](char*) { return xov_SolTyp2NbrNod(128, 2); }, 0, ""},
      {"SolNod 112 5", [](char*) { return xov_SolTyp2NbrNod(112, 5); }, 126, ""},  // a degree of its own
      {"Bez 3", [](char* s) { return xov_Typ2NbrBezCoe(3, s); }, 2, ""},
      {"Bez 25", [](char* s) { return xov_Typ2NbrBezCoe(25, s); }, 2, ""},
      {"Bez 13", [](char* s) { return xov_Typ2NbrBezCoe(13, s); }, 2, ""},
      {"Bez 16", [](char* s) { return xov_Typ2NbrBezCoe(16, s); }, 3, ""},
      {"Bez 31", [](char* s) { return xov_Typ2NbrBezCoe(31, s); }, 4, ""},
      {"Bez 32", [](char* s) { return xov_Typ2NbrBezCoe(32, s); }, 0, " xov_Typ2NbrBezCoe is undefined for Typ 32 !\n"},
      {"Bez 5", [](char* s) { return xov_Typ2NbrBezCoe(5, s); }, 0, " xov_Typ2NbrBezCoe is undefined for Typ 5 !\n"},
      {"Ord 14", [&](char* s) { return ptr(xov_Typ2Ordering(14, s)); }, ptr(TetrahedraOrderingPtr[2]), ""},
      {"Ord 6", [&](char* s) { return ptr(xov_Typ2Ordering(6, s)); }, ptr(QuadrilateralsOrderingPtr[1]), ""},
      {"Ord 30", [&](char* s) { return ptr(xov_Typ2Ordering(30, s)); }, ptr(PyramidsOrderingPtr[4]), ""},
      {"Ord 32", [&](char* s) { return ptr(xov_Typ2Ordering(32, s)); }, 0, " xov_Typ2Ordering is undefined for Typ 32 !\n"},
      {"Ord 14 null", [&](char*) { return ptr(xov_Typ2Ordering(14, nullptr)); }, 0, ""},
  };
  for (const TypeQueryCase& c : cases) {
    char st[kXovStatusBufLen];
    // The fill leaves no terminator, so st may be read as a string only after a query has written
    // a message. The silent cases therefore look at st[0] alone.
    std::memset(st, '#', sizeof st);
    EXPECT_EQ(c.call(st), c.value) << c.what;
    if (c.message.empty())
      EXPECT_EQ(st[0], '#') << c.what;
    else
      EXPECT_EQ(std::string(st), c.message) << c.what;
    EXPECT_EQ(st[kXovStatusLen], '#') << c.what;  // the second half is the file operations'
  }
  // The fifth node of the P2 tetrahedron order is the middle of its first edge.
  char st[kXovStatusBufLen] = {};
  // A tetrahedron node takes four ints, so the four vertices fill ints 0 to 15 and the fifth node
  // is 16 to 19. Its values 1, 1, 0, 0 add up to the degree, 2.
  const int* tet2 = xov_Typ2Ordering(14, st);
  ASSERT_NE(tet2, nullptr);
  EXPECT_EQ(std::vector<int>(tet2 + 16, tet2 + 20), (std::vector<int>{1, 1, 0, 0}));

  // Having a name and being an element code are separate matters: 39 has a name but no node count,
  // while 40 has a node count but no name.
  const struct {
    int type;
    const char* name;
  } names[] = {{2, "unknown type"},         {40, "unknown type"},         {5, "unknown type"},
               {-1, "unknown type"},        {128, "unknown type"},        {7, " Tetrahedra       "},
               {0, " Any       type   "},   {39, " Reference        "},   {13, " Q2 Quadrilateral "}};
  for (const auto& n : names) EXPECT_EQ(std::string(xov_GetTypeString(n.type)), n.name) << n.type;
  // Every name of a code is 18 characters; the getters give the code of their own name.
  for (int t = 0; t < 40; ++t) {
    const std::string s = xov_GetTypeString(t);
    if (s != "unknown type") {
      // The fallback text is 12 characters long, so it has to be kept out of the width check.
      EXPECT_EQ(s.size(), 18u) << t;
    }
  }
  const struct {
    int code;
    const char* name;
  } getters[] = {{xov_GetAnyType(), " Any       type   "},      {xov_GetVertexType(), " Vertex           "},
                 {xov_GeRefType(), " Reference        "},       {xov_GetHexahedronType(), " Hexahedra        "},
                 {xov_GetQ3HexahedronType(), " Q3 Hexahedra     "}, {xov_GetP2PyramidType(), " P2 Pyramid       "},
                 {xov_GetP4PrismType(), " P4 Prism         "},     {xov_GetQ4QuadrilateralType(), " Q4 Quadrilateral "}};
  for (const auto& g : getters) EXPECT_EQ(std::string(xov_GetTypeString(g.code)), g.name);
}

TEST(XovTypeQuery, EveryElementCodeAgreesWithTheOneMap) {
  using namespace xov_detail;
  // The node count of a family at degree k, counted: the lattice points (i, j, l) of the reference
  // element scaled by k (the pyramid a stack of squares shrinking by one per layer).
  const auto nodes = [](int fam, long k) -> long {
    // Brute force over the cube of (k+1)^3 points, independent of the closed formulas under test.
    // At k = 2 a triangle keeps 6 points, a prism 6 * 3 = 18, and a pyramid 9 + 4 + 1 = 14.
    long n = 0;
    for (long l = 0; l <= k; ++l)
      for (long j = 0; j <= k; ++j)
        for (long i = 0; i <= k; ++i) {
          bool in = false;
          switch (fam) {
            case kEdge: in = j == 0 && l == 0; break;
            case kTri: in = i + j <= k && l == 0; break;
            case kQuad: in = l == 0; break;
            case kTet: in = i + j + l <= k; break;
            case kHex: in = true; break;
            case kPyr: in = i <= k - l && j <= k - l; break;
            default: in = i + j <= k; break;  // the prism: a triangle times an edge
          }
          n += in ? 1 : 0;
        }
    return n;
  };
  const int vertices[kFamilies] = {2, 3, 4, 4, 8, 5, 6};
  // Position of each family inside a group of seven solution codes. The families are indexed with
  // the hexahedron before the pyramid and prism, but the solution codes put it last, hence 6, 4, 5
  // at the end.
  const int sol_place[kFamilies] = {0, 1, 2, 3, 6, 4, 5};
  int seen[kXovMaxElementType + 1] = {};
  for (int k = 1; k <= 10; ++k)
    for (int fam = 0; fam < kFamilies; ++fam) {
      const int t = kXovTypeCodes[k][fam];
      // Asserted before the increment, so a bad map entry ends the test instead of indexing
      // outside seen.
      ASSERT_TRUE(t >= 3 && t <= kXovMaxElementType && t != 5 && t != 39) << t;
      ++seen[t];
      char st[kXovStatusBufLen];
      std::memset(st, '#', sizeof st);
      int f = -1, d = -1;
      ASSERT_TRUE(xov_ElementKind(t, f, d));
      EXPECT_EQ(f, fam);
      EXPECT_EQ(d, k);
      EXPECT_EQ(xov_ElementType(fam, k), t);
      EXPECT_EQ(xov_Typ2Siz(t, st), nodes(fam, k)) << t;
      EXPECT_EQ(xov_Typ2SizElt(t, st), vertices[fam]) << t;
      // Node and vertex counts are answered up to degree 10, but the degree, the ordering and
      // xov_TypeFamily stop at 4: beyond it they give 0, null and false.
      EXPECT_EQ(xov_Typ2Deg(t), k <= 4 ? k : 0) << t;
      const int* order = xov_Typ2Ordering(t, st);
      EXPECT_EQ(order, k <= 4 ? xov_FamilyOrdering(fam, k) : nullptr) << t;
      int tf = -1, td = -1;
      EXPECT_EQ(xov_TypeFamily(t, tf, td), k <= 4) << t;
      if (k <= 4) {
        EXPECT_EQ(tf, fam);
        EXPECT_EQ(td, k);
        // Each degree owns seven consecutive solution codes from 100. A degree-2 pyramid gives 100
        // + 7 * 1 + 4 = 111, the value the table above expects for code 16.
        EXPECT_EQ(xov_EntTyp2SolTyp(t, st), 100 + 7 * (k - 1) + sol_place[fam]) << t;
        // The solution code names the same kind back, and the same node count at the same degree.
        EXPECT_EQ(xov_SolTyp2NbrNod(xov_EntTyp2SolTyp(t, st), k), nodes(fam, k)) << t;
        EXPECT_EQ(xov_Typ2NbrBezCoe(t, st), fam == kEdge || fam == kQuad ? 2 : fam == kTet || fam == kPrism ? 4 : 3);
        EXPECT_EQ(st[0], '#') << t;  // no message on the way
      }
      const bool volume = fam == kTet || fam == kPyr || fam == kPrism || fam == kHex;
      // Unlike xov_TypeFamily, this query accepts the volume codes of all ten degrees. tf and td
      // are compared only when it succeeds, because otherwise they may still hold values from the
      // earlier call.
      EXPECT_EQ(xov_VolumeTypeFamily(t, tf, td), volume) << t;
      if (volume) {
        EXPECT_TRUE(tf == fam && td == k) << t;
      }
    }
  // Ten degrees of seven families give 70 codes, which fill 3 to 74 with only 5 and 39 left out. A
  // duplicate in the map would show as a 2 here and a gap as a 0.
  for (int t = 0; t <= kXovMaxElementType; ++t) EXPECT_EQ(seen[t], (t >= 3 && t != 5 && t != 39) ? 1 : 0) << t;
  // Start values that a refused code must leave alone; they are compared again after the loop.
  int f = 7, d = 7;
  for (int t : {-1, 0, 1, 2, 5, 39, 75, 128}) {
    EXPECT_FALSE(xov_ElementKind(t, f, d)) << t;
    EXPECT_EQ(xov_Typ2Deg(t), 0);
  }
  EXPECT_TRUE(f == 7 && d == 7);
  EXPECT_EQ(xov_ElementType(kHex, 11), 0);
  EXPECT_EQ(xov_ElementType(kFamilies, 2), 0);
}
