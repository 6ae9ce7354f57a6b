/*
 * Writes GMF files through the library in text and binary form, reads them back and compares
 * values, counts, line sizes and whole contents with expectations worked out here. The usual path
 * is to open for writing, declare a keyword with its line count, give its lines singly or as a
 * block and close; then to open for reading, position on the keyword and read. Mesh holds the
 * reference arrays that write_mesh stores and check_mesh compares, with kept rounding reals to the
 * file's width. The block tests share the list that record fills, so it has to be cleared before a
 * run is measured. Files go to the working directory under names that are often reused, so a
 * handle is closed before its file is written again.
 */
#include "meshio/gmflib.hpp"

#include "gmf_helpers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace gmftest;

namespace {

// One combination of version, dimension and form. The form is carried by the name's ending, which
// is what the library goes by.
struct Form {
  int ver;
  int dim;
  bool bin;
  std::string name(const std::string& base, bool sol = false) const {
    // For version 2, dimension 3 and binary, the base "rt" gives "rt_v2_d3.meshb".
    return base + "_v" + std::to_string(ver) + "_d" + std::to_string(dim) + (sol ? ".sol" : ".mesh") + (bin ? "b" : "");
  }
};

// Two forms, four versions and two dimensions give 16 combinations, the text ones first.
std::vector<Form> all_forms() {
  std::vector<Form> f;
  for (int bin = 0; bin < 2; bin++)
    for (int ver = 1; ver <= 4; ver++)
      for (int dim = 2; dim <= 3; dim++) f.push_back({ver, dim, bin == 1});
  return f;
}

bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

std::int64_t ival(std::int64_t line, int j) { return (line + 1) * 1000 + j; }
double rval(std::int64_t line, int j) { return static_cast<double>(line + 1) + 0.25 * j; }
std::string sval(std::int64_t line, int j) {
  char b[64];
  std::snprintf(b, sizeof b, "s%lld_%d", static_cast<long long>(line), j);
  return b;
}

// Solution headers used for the solution keywords of the table test.
void sol_header(int code, std::vector<int>& types, int& deg, int& nod) {
  // An "hr" keyword gets one scalar at 2 nodes, 2 values a line. Other codes get a scalar and a
  // symmetric matrix, 4 values in two dimensions and 7 in three; for codes that are no solution
  // the caller leaves these types out of the expected line.
  if (GmfKwdFmt[code][2] == std::string("hr")) {
    types = {1};
    deg = 1;
    nod = 2;
  } else {
    types = {1, 3};
    deg = 0;
    nod = 1;
  }
}

// The count field is tested as well as the format, so an uncounted keyword is never taken for a
// solution.
bool is_sol(int code) {
  const std::string lf = GmfKwdFmt[code][2];
  return GmfKwdFmt[code][1][0] && (lf == "sr" || lf == "hr");
}

}  // namespace

// Each row of the table holds a name, a count marker that is empty for uncounted keywords, and a
// line format.
TEST(GmfTable, HasTwoHundredKeywordsWithTheirFormats) {
  EXPECT_STREQ(GmfKwdFmt[0][0], "Reserved");
  EXPECT_STREQ(GmfKwdFmt[4][0], "Vertices");
  EXPECT_STREQ(GmfKwdFmt[4][2], "dri");
  EXPECT_STREQ(GmfKwdFmt[47][1], "");  // Polygons is not counted
  EXPECT_STREQ(GmfKwdFmt[50][2], "drdr");
  EXPECT_STREQ(GmfKwdFmt[62][2], "sr");
  EXPECT_STREQ(GmfKwdFmt[126][0], "ByteFlow");
  EXPECT_STREQ(GmfKwdFmt[155][0], "FloatingPointPrecision");
  EXPECT_STREQ(GmfKwdFmt[199][0], "ReferenceStrings");
  EXPECT_STREQ(GmfKwdFmt[199][2], "iic");
  // The totals guard the table as a whole: 178 counted rows, 17 information keywords and 5
  // reserved ones make 200.
  int counted = 0, reserved = 0;
  for (int c = 0; c <= GmfMaxKwd; c++) {
    counted += GmfKwdFmt[c][1][0] == 'i';
    reserved += std::string(GmfKwdFmt[c][0]) == "Reserved";
    for (const char* p = GmfKwdFmt[c][2]; *p; p++) EXPECT_NE(std::strchr("irncdsh", *p), nullptr) << c;
  }
  EXPECT_EQ(reserved, 5);
  EXPECT_EQ(counted, 178);  // 17 information keywords besides the 5 reserved rows
  // High-order element lines list every node and a reference.
  const std::pair<int, int> nodes[] = {{24, 6}, {30, 10}, {33, 27}, {86, 18}, {87, 14}, {88, 16},
                                       {89, 25}, {90, 10}, {91, 15}, {96, 20}, {97, 35}, {98, 64},
                                       {99, 125}, {100, 30}, {101, 55}, {102, 40}, {103, 75}};
  // One letter for each node and one for the reference: code 24 has 6 nodes and a format of 7
  // letters.
  for (auto [code, n] : nodes) EXPECT_EQ(std::strlen(GmfKwdFmt[code][2]), static_cast<std::size_t>(n + 1)) << code;
}

// Every keyword is written, indexed, counted and read back in every form, version and dimension.
TEST(GmfTable, EveryKeywordOpensAndCounts) {
  for (const Form& fm : all_forms()) {
    const std::string name = fm.name("allkwd");
    const std::int64_t w = GmfOpenMesh(name.c_str(), GmfWrite, fm.ver, fm.dim);
    ASSERT_NE(w, 0);
    for (int code = 1; code <= GmfMaxKwd; code++) {
      // End is not written as a keyword here; it is found at the end of the read pass although
      // only the close could have added it.
      if (code == GmfEnd) continue;
      std::vector<int> types;
      int deg = 0, nod = 0;
      sol_header(code, types, deg, nod);
      // A count of 3 is passed to all codes. Uncounted keywords still hold a single line, as nlin
      // below assumes.
      ASSERT_EQ(GmfSetKwd(w, code, 3, static_cast<int>(types.size()), types.data(), deg, nod), 1) << code;
      // The expected layout comes from the test helper, not from the library, so the two check
      // each other.
      const std::string e = expand(code, fm.dim, is_sol(code) ? types : std::vector<int>{}, nod);
      const std::int64_t nlin = GmfKwdFmt[code][1][0] ? 3 : 1;
      for (std::int64_t l = 0; l < nlin; l++) {
        std::vector<std::int64_t> iv;
        std::vector<double> rv;
        std::vector<std::string> sv;
        std::vector<const char*> sp;
        // The position j runs over the whole line and not per kind of value. The reading loop has
        // to use the same j to rebuild the value.
        for (int j = 0; j < static_cast<int>(e.size()); j++) {
          if (e[j] == 'i') iv.push_back(ival(l, j));
          if (e[j] == 'r') rv.push_back(rval(l, j));
          if (e[j] == 'c') sv.push_back(sval(l, j));
        }
        // The pointers are taken only once sv is complete, because a push_back that moves the
        // strings would leave earlier pointers dangling.
        for (auto& s : sv) sp.push_back(s.c_str());
        ASSERT_EQ(GmfSetLinVal(w, code, iv.data(), static_cast<int>(iv.size()), rv.data(), static_cast<int>(rv.size()),
                               sp.data(), static_cast<int>(sp.size())),
                  1)
            << code;
      }
    }
    ASSERT_EQ(GmfCloseMesh(w), 1);

    int ver = 0, dim = 0;
    const std::int64_t r = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
    ASSERT_NE(r, 0) << name;
    EXPECT_EQ(ver, fm.ver);
    EXPECT_EQ(dim, fm.dim);
    for (int code = 1; code <= GmfMaxKwd; code++) {
      if (code == GmfEnd) continue;
      // The text form identifies a keyword by its name, and the reserved rows share one name, so
      // they cannot be told apart there. The binary form stores codes, and its reserved rows go
      // through the full check.
      const bool reserved = std::string(GmfKwdFmt[code][0]) == "Reserved";
      if (reserved && !fm.bin) {
        EXPECT_EQ(GmfStatKwd(r, code), code == 2 ? 1 : 0);  // every reserved name reads back as code 2
        continue;
      }
      const std::int64_t nlin = GmfKwdFmt[code][1][0] ? 3 : 1;
      int nf = 0, nv = 0, deg = 0, nod = 0;
      int tp[4] = {};
      ASSERT_EQ(GmfStatKwd(r, code, &nf, &nv, tp, &deg, &nod), nlin) << name << " " << code;
      std::vector<int> types;
      int edeg = 0, enod = 0;
      sol_header(code, types, edeg, enod);
      if (is_sol(code)) {
        EXPECT_EQ(nf, static_cast<int>(types.size()));
        EXPECT_EQ(tp[0], 1);
        // The value count covers fields and nodes together, so it equals the number of letters in
        // the expanded line.
        EXPECT_EQ(nv, static_cast<int>(expand(code, fm.dim, types, enod).size()));
        if (enod > 1) {
          EXPECT_EQ(nod, enod);
        }
      }
      const std::string e = expand(code, fm.dim, is_sol(code) ? types : std::vector<int>{}, enod);
      const bool has_str = e.find('c') != std::string::npos;
      // In the text form a string at the end of a line is the rest of the text line, so such lines
      // do not read back as written; their counts still do.
      const bool check = fm.bin || !has_str || code == GmfIRefGroups;
      ASSERT_EQ(GmfGotoKwd(r, code), 1);
      for (std::int64_t l = 0; l < nlin; l++) {
        // Each buffer is as long as the whole line, which is enough whatever the mix of integers
        // and reals.
        std::vector<std::int64_t> iv(e.size());
        std::vector<double> rv(e.size());
        std::vector<std::array<char, GmfStrLen>> sv(2);
        ASSERT_EQ(GmfGetLinVal(r, code, iv.data(), static_cast<int>(iv.size()), rv.data(), static_cast<int>(rv.size()),
                               reinterpret_cast<char(*)[GmfStrLen]>(sv.data()), 2),
                  1)
            << name << " " << code;
        // The line has been read by now, so a failing read is still caught; only the comparison of
        // values is skipped.
        if (!check) continue;
        // One counter for each result array, since integers, reals and strings come back
        // separately while j follows the line.
        int a = 0, b = 0, s = 0;
        for (int j = 0; j < static_cast<int>(e.size()); j++) {
          if (e[j] == 'i') {
            EXPECT_EQ(iv[a++], ival(l, j)) << name << " " << code;
          } else if (e[j] == 'r') {
            EXPECT_EQ(rv[b++], rval(l, j)) << name << " " << code;
          } else if (e[j] == 'c') {
            EXPECT_EQ(std::string(sv[s++].data()), sval(l, j)) << name << " " << code;
          }
        }
      }
    }
    // The End record counts as one line.
    EXPECT_EQ(GmfStatKwd(r, GmfEnd), 1);
    EXPECT_EQ(GmfCloseMesh(r), 1);
  }
}

namespace {

// A small mesh and solution, kept in the caller's arrays the block calls work on.
struct Mesh {
  // Node numbers and references are int and reals are double, whatever the file's widths; the
  // conversions are the library's work.
  int dim = 3;
  int nv = 57, nt = 23, ne = 19;
  int solsiz = 0;
  std::vector<double> crd;   // 3 per vertex (the third unused in 2-D)
  std::vector<int> vref;
  std::vector<int> tri;      // 4 per triangle: vertices and reference
  std::vector<int> tet;      // 5 per tetrahedron
  std::vector<double> sol;   // solsiz per vertex
  explicit Mesh(int d) : dim(d) {
    // A scalar and a symmetric matrix for each vertex: 4 values in two dimensions, 7 in three.
    solsiz = 1 + d * (d + 1) / 2;
    for (int i = 0; i < nv; i++) {
      // Three coordinates are stored even in two dimensions, so vertex i starts at 3 * i in both.
      // Sines rarely fit 32-bit reals exactly, which brings out the rounding in version 1.
      for (int k = 0; k < 3; k++) crd.push_back(std::sin(1.0 + i * 3 + k) * 100.0 + i / 7.0);
      // References run from -2 to 2, so negative integers make the round trip as well.
      vref.push_back(i % 5 - 2);
      for (int k = 0; k < solsiz; k++) sol.push_back(std::cos(0.5 * i + k) / 3.0);
    }
    // The modulo keeps node numbers between 1 and nv: i = 22, k = 3 gives 1 + 193 % 57 = 23. The
    // fourth number of each row serves as the reference.
    for (int i = 0; i < nt; i++)
      for (int k = 0; k < 4; k++) tri.push_back(1 + (i * 7 + k * 13) % nv);
    for (int i = 0; i < ne; i++)
      for (int k = 0; k < 5; k++) tet.push_back(1 + (i * 11 + k * 5) % nv);
  }
};

// The value a file of that real width keeps.
double kept(double v, int realw) { return realw == 32 ? static_cast<double>(static_cast<float>(v)) : v; }

// A failed ASSERT returns from this function only; the calling test goes on to its next statement.
void write_mesh(const std::string& name, const Form& fm, const Mesh& m) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, fm.ver, fm.dim);
  ASSERT_NE(h, 0);
  const int nv = m.nv;
  ASSERT_EQ(GmfSetKwd(h, GmfVertices, nv), 1);
  // Two ways of describing the same array: three scalar groups starting one double apart in three
  // dimensions, one group of two values in two. In both, the lines are three doubles apart.
  if (fm.dim == 3) {
    ASSERT_EQ(GmfSetBlock(h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDouble, &m.crd[0], &m.crd[3 * (nv - 1)],
                          GmfDouble, &m.crd[1], &m.crd[3 * (nv - 1) + 1], GmfDouble, &m.crd[2], &m.crd[3 * (nv - 1) + 2],
                          GmfInt, &m.vref[0], &m.vref[nv - 1]),
              1);
  } else {
    ASSERT_EQ(GmfSetBlock(h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, 2, &m.crd[0], &m.crd[3 * (nv - 1)],
                          GmfInt, &m.vref[0], &m.vref[nv - 1]),
              1);
  }
  // The four integers of a row, nodes and reference, are passed as a single group.
  ASSERT_EQ(GmfSetKwd(h, GmfTriangles, m.nt), 1);
  ASSERT_EQ(GmfSetBlock(h, GmfTriangles, 1, m.nt, 0, nullptr, nullptr, GmfIntVec, 4, &m.tri[0], &m.tri[4 * (m.nt - 1)]), 1);
  // Tetrahedra line by line.
  ASSERT_EQ(GmfSetKwd(h, GmfTetrahedra, m.ne), 1);
  for (int i = 0; i < m.ne; i++) {
    const int* t = &m.tet[5 * i];
    // The variadic call needs arguments of the version's integer width, 64 bits in version 4.
    if (fm.ver == 4) {
      ASSERT_EQ(GmfSetLin(h, GmfTetrahedra, std::int64_t{t[0]}, std::int64_t{t[1]}, std::int64_t{t[2]}, std::int64_t{t[3]},
                          std::int64_t{t[4]}),
                1);
    } else {
      ASSERT_EQ(GmfSetLin(h, GmfTetrahedra, t[0], t[1], t[2], t[3], t[4]), 1);
    }
  }
  // These field types must add up to m.solsiz, the number of values the block below gives for each
  // line.
  const int types[2] = {GmfSca, GmfSymMat};
  ASSERT_EQ(GmfSetKwd(h, GmfSolAtVertices, nv, 2, types), 1);
  ASSERT_EQ(GmfSetBlock(h, GmfSolAtVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, m.solsiz, &m.sol[0],
                        &m.sol[static_cast<std::size_t>(m.solsiz) * (nv - 1)]),
            1);
  ASSERT_EQ(GmfCloseMesh(h), 1);
}

// Reads the mesh by blocks and by lines and checks both against what was written.
void check_mesh(const std::string& name, const Form& fm, const Mesh& m) {
  SCOPED_TRACE(name);
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  ASSERT_EQ(ver, fm.ver);
  ASSERT_EQ(dim, fm.dim);
  // Holds only for files that declare no precision of their own, as those of write_mesh: version 1
  // keeps 32-bit reals, later versions 64-bit ones.
  const int rw = fm.ver == 1 ? 32 : 64;
  EXPECT_EQ(GmfGetFloatPrecision(h), rw);
  const int nv = m.nv;
  ASSERT_EQ(GmfStatKwd(h, GmfVertices), nv);
  ASSERT_EQ(GmfStatKwd(h, GmfTriangles), m.nt);
  ASSERT_EQ(GmfStatKwd(h, GmfTetrahedra), m.ne);
  int nf = 0, nval = 0, tp[2] = {};
  ASSERT_EQ(GmfStatKwd(h, GmfSolAtVertices, &nf, &nval, tp), nv);
  EXPECT_EQ(nf, 2);
  EXPECT_EQ(nval, m.solsiz);
  EXPECT_EQ(tp[0], GmfSca);
  EXPECT_EQ(tp[1], GmfSymMat);

  // Blocks.
  std::vector<double> crd(3 * nv, -1.0);
  // References were given as int and are read into 64-bit storage, so the block call has to widen
  // them for versions 1 to 3.
  std::vector<std::int64_t> ref(nv, -99);
  ASSERT_EQ(GmfGetBlock(h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, fm.dim, &crd[0], &crd[3 * (nv - 1)],
                        GmfLong, &ref[0], &ref[nv - 1]),
            1);
  std::vector<int> tri(4 * m.nt), tet(5 * m.ne);
  // The same four integers come back as two groups, three nodes and a reference, each with lines
  // four integers apart.
  ASSERT_EQ(GmfGetBlock(h, GmfTriangles, 1, m.nt, 0, nullptr, nullptr, GmfIntVec, 3, &tri[0], &tri[4 * (m.nt - 1)], GmfInt,
                        &tri[3], &tri[4 * (m.nt - 1) + 3]),
            1);
  ASSERT_EQ(GmfGetBlock(h, GmfTetrahedra, 1, m.ne, 0, nullptr, nullptr, GmfIntVec, 5, &tet[0], &tet[5 * (m.ne - 1)]), 1);
  // The solution is read twice, into floats and into doubles, so both conversions are covered for
  // both real widths.
  std::vector<float> solf(static_cast<std::size_t>(m.solsiz) * nv);
  ASSERT_EQ(GmfGetBlock(h, GmfSolAtVertices, 1, nv, 0, nullptr, nullptr, GmfFloatVec, m.solsiz, &solf[0],
                        &solf[static_cast<std::size_t>(m.solsiz) * (nv - 1)]),
            1);
  std::vector<double> sold(static_cast<std::size_t>(m.solsiz) * nv);
  ASSERT_EQ(GmfGetBlock(h, GmfSolAtVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, m.solsiz, &sold[0],
                        &sold[static_cast<std::size_t>(m.solsiz) * (nv - 1)]),
            1);
  for (int i = 0; i < nv; i++) {
    for (int k = 0; k < fm.dim; k++) ASSERT_EQ(crd[3 * i + k], kept(m.crd[3 * i + k], rw)) << i;
    ASSERT_EQ(ref[i], m.vref[i]);
    for (int k = 0; k < m.solsiz; k++) {
      const std::size_t u = static_cast<std::size_t>(m.solsiz) * i + k;
      ASSERT_EQ(sold[u], kept(m.sol[u], rw));
      // A 32-bit file already holds this rounded value and a 64-bit file is rounded on reading, so
      // the expectation is the same for both.
      ASSERT_EQ(solf[u], static_cast<float>(m.sol[u]));
    }
  }
  EXPECT_EQ(tri, m.tri);
  EXPECT_EQ(tet, m.tet);

  // Lines, through the variadic calls with the argument types of the version and real width.
  ASSERT_EQ(GmfGotoKwd(h, GmfVertices), 1);
  for (int i = 0; i < nv; i++) {
    double x[3] = {};
    float xf[3] = {};
    int r32 = 0;
    std::int64_t r64 = 0;
    int ok;
    // The pointers must match the file: float for 32-bit reals, 64-bit integers in version 4. With
    // another type the call would store a wrong number of bytes through them.
    if (rw == 32)
      ok = fm.dim == 3 ? GmfGetLin(h, GmfVertices, &xf[0], &xf[1], &xf[2], &r32) : GmfGetLin(h, GmfVertices, &xf[0], &xf[1], &r32);
    else if (fm.ver == 4)
      ok = fm.dim == 3 ? GmfGetLin(h, GmfVertices, &x[0], &x[1], &x[2], &r64) : GmfGetLin(h, GmfVertices, &x[0], &x[1], &r64);
    else
      ok = fm.dim == 3 ? GmfGetLin(h, GmfVertices, &x[0], &x[1], &x[2], &r32) : GmfGetLin(h, GmfVertices, &x[0], &x[1], &r32);
    ASSERT_EQ(ok, 1);
    for (int k = 0; k < fm.dim; k++) ASSERT_EQ(rw == 32 ? xf[k] : x[k], kept(m.crd[3 * i + k], rw));
    ASSERT_EQ(fm.ver == 4 ? r64 : r32, m.vref[i]);
  }
  ASSERT_EQ(GmfGotoKwd(h, GmfSolAtVertices), 1);
  for (int i = 0; i < nv; i++) {
    double s[7] = {};
    float sf[7] = {};
    // A solution line goes into one array whatever its fields. The conditional makes just one of
    // the two calls, so one line is consumed for each vertex.
    ASSERT_EQ(rw == 32 ? GmfGetLin(h, GmfSolAtVertices, sf) : GmfGetLin(h, GmfSolAtVertices, s), 1);
    for (int k = 0; k < m.solsiz; k++) {
      const std::size_t u = static_cast<std::size_t>(m.solsiz) * i + k;
      ASSERT_EQ(rw == 32 ? sf[k] : s[k], kept(m.sol[u], rw));
    }
  }
  EXPECT_EQ(GmfCloseMesh(h), 1);
}

}  // namespace

TEST(GmfRoundTrip, MeshAndSolutionInEveryFormVersionAndDimension) {
  for (const Form& fm : all_forms()) {
    const Mesh m(fm.dim);
    const std::string name = fm.name("rt");
    write_mesh(name, fm, m);
    check_mesh(name, fm, m);
  }
}

TEST(GmfRoundTrip, OppositeByteOrderReadsTheSame) {
  for (int ver = 1; ver <= 4; ver++) {
    for (int dim = 2; dim <= 3; dim++) {
      // Only the binary form has a byte order, so the text form is left out.
      const Form fm{ver, dim, true};
      const Mesh m(dim);
      const std::string name = fm.name("native"), swapped = fm.name("swapped");
      write_mesh(name, fm, m);
      const auto bytes = read_file(name);
      const auto sw = swap_file(bytes);
      // The first word is 1 in the native file; with its four bytes reversed it reads 16777216.
      ASSERT_EQ(get<std::int32_t>(sw, 0), 16777216);
      // Guards against a converter that changes nothing, which would make the next check
      // meaningless.
      ASSERT_NE(sw, bytes);
      write_file(swapped, sw);
      check_mesh(swapped, fm, m);
    }
  }
}

TEST(GmfRoundTrip, VertexLinesTake16And28And32Bytes) {
  // Three reals and a reference: 3 * 4 + 4 = 16 bytes in version 1, 3 * 8 + 4 = 28 in versions 2
  // and 3, 3 * 8 + 8 = 32 in version 4.
  const std::pair<int, long> cases[] = {{1, 16}, {2, 28}, {3, 28}, {4, 32}};
  for (auto [ver, bytes] : cases) {
    long size[2];
    // Files of 10 and 11 vertices differ by one line, so the difference cancels the header and the
    // record's fixed part.
    for (int n = 10; n <= 11; n++) {
      const std::string name = "lsize.meshb";
      const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, ver, 3);
      ASSERT_EQ(GmfSetKwd(h, GmfVertices, n), 1);
      for (int i = 0; i < n; i++) {
        const int ok = ver == 4 ? GmfSetLin(h, GmfVertices, 1.0, 2.0, 3.0, std::int64_t{i}) : GmfSetLin(h, GmfVertices, 1.0, 2.0, 3.0, i);
        ASSERT_EQ(ok, 1);
      }
      ASSERT_EQ(GmfCloseMesh(h), 1);
      size[n - 10] = static_cast<long>(read_file(name).size());
    }
    EXPECT_EQ(size[1] - size[0], bytes) << ver;
  }
}

TEST(GmfByteFlow, TenBytesAreStoredInFourLinesAndReadBackWhole) {
  const char bytes[] = "ABCDEFGHIJ";
  for (const Form& fm : all_forms()) {
    // Covers a partial last word, an exact multiple of four, an empty flow and a single byte.
    for (int n : {10, 8, 0, 1}) {
      const std::string name = fm.name("flow");
      std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, fm.ver, fm.dim);
      ASSERT_EQ(GmfWriteByteFlow(h, bytes, n), 1);
      ASSERT_EQ(GmfCloseMesh(h), 1);
      int ver, dim;
      h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
      ASSERT_NE(h, 0);
      // One line for the count and n / 4 + 1 words: 10 and 8 bytes take 4 lines, 0 and 1 take 2. A
      // multiple of four therefore still has one word of padding.
      ASSERT_EQ(GmfStatKwd(h, GmfByteFlow), n / 4 + 2);
      if (n == 10) {
        // Line 1 the count, then two full words and one word holding "IJ" and padding.
        std::int64_t v[4];
        ASSERT_EQ(GmfGotoKwd(h, GmfByteFlow), 1);
        for (auto& x : v) ASSERT_EQ(GmfGetLinVal(h, GmfByteFlow, &x, 1, nullptr, 0, nullptr, 0), 1);
        EXPECT_EQ(v[0], 10);
        char w[4];
        // Turns the integer back into its four stream bytes. Version 4 returns it in 64 bits, so
        // it is narrowed to the low half first.
        const auto word = [&](std::int64_t x) {
          const std::int32_t y = static_cast<std::int32_t>(x);
          std::memcpy(w, &y, 4);
          return std::string(w, 4);
        };
        EXPECT_EQ(word(v[1]), "ABCD");
        EXPECT_EQ(word(v[2]), "EFGH");
        // Only two bytes are compared, since the rest of the last word is padding.
        EXPECT_EQ(word(v[3]).substr(0, 2), "IJ");
      }
      int got = -1;
      char* back = GmfReadByteFlow(h, &got);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(got, n);
      // Built from pointer and length, so the comparison does not rely on a terminating zero and
      // also works for n = 0.
      EXPECT_EQ(std::string(back, static_cast<std::size_t>(n)), std::string(bytes).substr(0, static_cast<std::size_t>(n)));
      std::free(back);
      EXPECT_EQ(GmfCloseMesh(h), 1);
      // The words of a flow are bytes rather than numbers, so they must come back in the same
      // order although the file's integers are reversed.
      if (fm.bin && n == 10) {
        // The same bytes come back from a file of the opposite byte order.
        write_file("flow_swapped.meshb", swap_file(read_file(name)));
        h = GmfOpenMesh("flow_swapped.meshb", GmfRead, &ver, &dim);
        ASSERT_NE(h, 0);
        back = GmfReadByteFlow(h, &got);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(got, 10);
        EXPECT_EQ(std::string(back, 10), "ABCDEFGHIJ") << fm.ver;
        std::free(back);
        GmfCloseMesh(h);
      }
    }
  }
}

namespace {

// Filled by record across writes and reads; a test clears it before the calls it wants to compare.
std::vector<std::pair<std::int64_t, std::int64_t>> calls;
// Called by the library with the first and last line of a block and the caller's pointer, which
// must point to an int here. It is handed over as a void pointer, so the compiler does not check
// this signature against the call.
void record(std::int64_t b, std::int64_t e, void* arg) {
  calls.emplace_back(b, e);
  *static_cast<int*>(arg) += 1;
}

}  // namespace

TEST(GmfBlock, BlocksOfTenThousandLinesCallTheProcedurePerBlock) {
  using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // One count that is no multiple of 10000 and one that is.
  for (int n : {25000, 20000}) {
    std::vector<int> v(n), back(n, 0);
    for (int i = 0; i < n; i++) v[i] = i * 3 + 1;
    const std::int64_t w = GmfOpenMesh("blocks.meshb", GmfWrite, 2, 3);
    ASSERT_EQ(GmfSetKwd(w, GmfCorners, n), 1);
    calls.clear();
    int count = 0;
    ASSERT_EQ(GmfSetBlock(w, GmfCorners, 1, n, 0, nullptr, reinterpret_cast<void*>(&record), &count, GmfInt, &v[0], &v[n - 1]), 1);
    // For an exact multiple a last call still comes with an empty range: 20001 to 20000. A
    // procedure must therefore accept a last line below the first.
    const Calls want = n == 25000 ? Calls{{1, 10000}, {10001, 20000}, {20001, 25000}} : Calls{{1, 10000}, {10001, 20000}, {20001, 20000}};
    EXPECT_EQ(calls, want);
    ASSERT_EQ(GmfCloseMesh(w), 1);
    int ver, dim;
    const std::int64_t r = GmfOpenMesh("blocks.meshb", GmfRead, &ver, &dim);
    calls.clear();
    ASSERT_EQ(GmfGetBlock(r, GmfCorners, 1, n, 0, nullptr, reinterpret_cast<void*>(&record), &count, GmfInt, &back[0], &back[n - 1]), 1);
    EXPECT_EQ(calls, want);
    // Three calls for the write and three for the read, since count is not reset between them.
    EXPECT_EQ(count, 6);
    EXPECT_EQ(back, v);
    // A partial range in the middle.
    std::vector<int> part(500);
    ASSERT_EQ(GmfGetBlock(r, GmfCorners, 9801, 10300, 0, nullptr, nullptr, GmfInt, &part[0], &part[499]), 1);
    for (int i = 0; i < 500; i++) ASSERT_EQ(part[i], v[9800 + i]);
    GmfCloseMesh(r);
  }
  // The text form calls the procedure once for the whole keyword.
  std::vector<int> v(30, 4), back(30);
  std::int64_t w = GmfOpenMesh("blocks.mesh", GmfWrite, 2, 3);
  GmfSetKwd(w, GmfCorners, 30);
  int count = 0;
  calls.clear();
  ASSERT_EQ(GmfSetBlock(w, GmfCorners, 1, 30, 0, nullptr, reinterpret_cast<void*>(&record), &count, GmfInt, &v[0], &v[29]), 1);
  ASSERT_EQ(GmfCloseMesh(w), 1);
  int ver, dim;
  w = GmfOpenMesh("blocks.mesh", GmfRead, &ver, &dim);
  ASSERT_EQ(GmfGetBlock(w, GmfCorners, 5, 10, 0, nullptr, reinterpret_cast<void*>(&record), &count, GmfInt, &back[0], &back[5]), 1);
  // The list was not cleared between the two calls, so it holds one entry from the write and one
  // from the read.
  EXPECT_EQ(calls, (Calls{{1, 30}, {1, 30}}));
  GmfCloseMesh(w);
}

TEST(GmfBlock, StridesMapsOrderingsAndConversions) {
  for (bool bin : {true, false}) {
    SCOPED_TRACE(bin);
    const char* name = bin ? "feat.meshb" : "feat.mesh";
    const Mesh m(3);
    write_mesh(name, Form{2, 3, bin}, m);
    int ver, dim;
    std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
    ASSERT_NE(h, 0);
    const int nv = m.nv;
    // Three groups of type 2 in an array of three doubles per vertex, stride 24 bytes.
    std::vector<double> xyz(3 * nv);
    std::vector<int> ref(nv);
    ASSERT_EQ(GmfGetBlock(h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDouble, &xyz[0], &xyz[3 * (nv - 1)], GmfDouble,
                          &xyz[1], &xyz[3 * (nv - 1) + 1], GmfDouble, &xyz[2], &xyz[3 * (nv - 1) + 2], GmfInt, &ref[0],
                          &ref[nv - 1]),
              1);
    for (int i = 0; i < 3 * nv; i++) ASSERT_EQ(xyz[i], m.crd[i]);
    // Stride 0: every tetrahedron's vertices land on the same four integers; references are kept.
    int four[4];
    // Both end pointers are the same address, which gives the stride of 0, while the references
    // have lines of their own.
    std::vector<int> tref(m.ne);
    ASSERT_EQ(GmfGetBlock(h, GmfTetrahedra, 1, m.ne, 0, nullptr, nullptr, GmfIntVec, 4, four, four, GmfInt, &tref[0],
                          &tref[m.ne - 1]),
              1);
    for (int i = 0; i < m.ne; i++) EXPECT_EQ(tref[i], m.tet[5 * i + 4]);
    // Lines are stored in order, so what remains is the last tetrahedron.
    for (int k = 0; k < 4; k++) EXPECT_EQ(four[k], m.tet[5 * (m.ne - 1) + k]);
    // Map of type 3: line k of the range goes to caller line 2k.
    std::vector<int> map(m.nt + 1), sparse(4 * (2 * m.nt + 1), -7);
    // Map entry 0 is unused because lines count from 1.
    for (int k = 1; k <= m.nt; k++) map[k] = 2 * k;
    ASSERT_EQ(GmfGetBlock(h, GmfTriangles, 1, m.nt, 3, map.data(), nullptr, GmfIntVec, 4, &sparse[4], &sparse[4 * m.nt]), 1);
    for (int k = 1; k <= m.nt; k++) {
      for (int j = 0; j < 4; j++) EXPECT_EQ(sparse[4 * (2 * k) + j], m.tri[4 * (k - 1) + j]);
      // The odd caller lines are no target of the map and keep their filler.
      for (int j = 0; j < 4; j++) EXPECT_EQ(sparse[4 * (2 * k - 1) + j], -7);
    }
    // Caller lines longer than the file's (five integers for a triangle's four): each line lands
    // at its own place and the fifth slot is left alone.
    std::vector<int> wide(5 * m.nt, -7);
    // The pointers are 5 * (nt - 1) integers apart for nt lines, so the stride is five although
    // four are read.
    ASSERT_EQ(GmfGetBlock(h, GmfTriangles, 1, m.nt, 0, nullptr, nullptr, GmfIntVec, 4, &wide[0], &wide[5 * (m.nt - 1)]), 1);
    for (int k = 0; k < m.nt; k++) {
      for (int j = 0; j < 4; j++) EXPECT_EQ(wide[5 * k + j], m.tri[4 * k + j]);
      EXPECT_EQ(wide[5 * k + 4], -7);
    }
    // A 64-bit map through a range in the middle.
    std::vector<std::int64_t> map64 = {0, 3, 1, 2};
    int three[4 * 4] = {};
    ASSERT_EQ(GmfGetBlock(h, GmfTriangles, 5, 7, 4, map64.data(), nullptr, GmfIntVec, 4, &three[4], &three[12]), 1);
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(three[4 * 3 + j], m.tri[4 * 4 + j]);
      EXPECT_EQ(three[4 * 1 + j], m.tri[4 * 5 + j]);
      EXPECT_EQ(three[4 * 2 + j], m.tri[4 * 6 + j]);
    }
    // Bad ranges and descriptors are refused before anything is read.
    int one[4] = {-1, -1, -1, -1};
    EXPECT_EQ(GmfGetBlock(h, GmfTriangles, 0, 3, 0, nullptr, nullptr, GmfIntVec, 4, one, one), 0);
    EXPECT_EQ(GmfGetBlock(h, GmfTriangles, 3, 2, 0, nullptr, nullptr, GmfIntVec, 4, one, one), 0);
    EXPECT_EQ(GmfGetBlock(h, GmfTriangles, 1, m.nt + 1, 0, nullptr, nullptr, GmfIntVec, 4, one, one), 0);
    EXPECT_EQ(GmfGetBlock(h, GmfTriangles, 1, 1, 0, nullptr, nullptr, GmfIntVec, 5, one, one), 0);     // too many values
    EXPECT_EQ(GmfGetBlock(h, GmfTriangles, 1, 1, 0, nullptr, nullptr, GmfDoubleVec, 4, one, one), 0);  // reals for ints
    EXPECT_EQ(GmfGetBlock(h, GmfTriangles, 1, 1, 0, nullptr, nullptr, 9, one, one), 0);               // unknown type
    EXPECT_EQ(GmfGetBlock(h, GmfEdges, 1, 1, 0, nullptr, nullptr, GmfIntVec, 3, one, one), 0);         // absent keyword
    // Valid codes run from 1 to 199, so 0 and 200 lie just outside.
    EXPECT_EQ(GmfGetBlock(h, 0, 1, 1, 0, nullptr, nullptr, GmfIntVec, 3, one, one), 0);
    EXPECT_EQ(GmfGetBlock(h, 200, 1, 1, 0, nullptr, nullptr, GmfIntVec, 3, one, one), 0);
    // One untouched array shows that none of the refused calls stored a value.
    for (int v : one) EXPECT_EQ(v, -1);
    // The table form.
    int typs[2] = {GmfIntVec, GmfInt}, cnts[2] = {3, 1};
    // The first group has room for four integers a line but takes three, so the fourth slot of
    // each line is not compared.
    std::vector<long long> tv(4 * m.nt);
    std::vector<int> tr(m.nt);
    void* begs[2] = {&tv[0], &tr[0]};
    void* ends[2] = {&tv[4 * (m.nt - 1)], &tr[m.nt - 1]};
    // The type must match the storage behind begs[0], which is 64 bits wide.
    typs[0] = GmfLongVec;
    // After GmfArgTab come four arrays, for types, counts, first lines and last lines, with one
    // entry for each group.
    ASSERT_EQ(GmfGetBlock(h, GmfTriangles, 1, m.nt, 0, nullptr, nullptr, GmfArgTab, typs, cnts, begs, ends), 1);
    for (int i = 0; i < m.nt; i++) {
      for (int k = 0; k < 3; k++) EXPECT_EQ(tv[4 * i + k], m.tri[4 * i + k]);
      EXPECT_EQ(tr[i], m.tri[4 * i + 3]);
    }
    EXPECT_EQ(GmfCloseMesh(h), 1);
  }
}

TEST(GmfBlock, HighOrderNodeOrdering) {
  // Reference coordinates of the six nodes of a quadratic triangle (times 2).
  const int caller[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  int file[6][3];
  // The file's nodes are the caller's in reverse order: file node j is caller node 5 - j.
  for (int j = 0; j < 6; j++) std::memcpy(file[j], caller[5 - j], sizeof file[j]);
  for (bool bin : {true, false}) {
    const char* name = bin ? "p2.meshb" : "p2.mesh";
    std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
    ASSERT_EQ(GmfSetKwd(h, GmfTrianglesP2, 2), 1);
    // Nodes are numbered by their place in the file line, 10 to 15 and 20 to 25, so a moved node
    // can be recognised.
    ASSERT_EQ(GmfSetLin(h, GmfTrianglesP2, 10, 11, 12, 13, 14, 15, 99), 1);
    ASSERT_EQ(GmfSetLin(h, GmfTrianglesP2, 20, 21, 22, 23, 24, 25, 98), 1);
    ASSERT_EQ(GmfCloseMesh(h), 1);
    int ver, dim;
    h = GmfOpenMesh(name, GmfRead, &ver, &dim);
    // The ordering belongs to this open handle and is set before the block is read; the file
    // itself is unchanged.
    ASSERT_EQ(GmfSetHONodesOrdering(h, GmfTrianglesP2, &caller[0][0], &file[0][0]), 1);
    int v[2][7] = {};
    ASSERT_EQ(GmfGetBlock(h, GmfTrianglesP2, 1, 2, 0, nullptr, nullptr, GmfIntVec, 7, &v[0][0], &v[1][0]), 1);
    for (int l = 0; l < 2; l++) {
      // The first line, 10 11 12 13 14 15 99 in the file, arrives as 15 14 13 12 11 10 99.
      for (int j = 0; j < 6; j++) EXPECT_EQ(v[l][5 - j], 10 * (l + 1) + j);
      EXPECT_EQ(v[l][6], 99 - l);  // the reference is never reordered
    }
    // An ordering that is not a permutation is refused.
    int bad[6][3];
    std::memcpy(bad, file, sizeof bad);
    // No caller node has the coordinate 7, so this file node has no match.
    bad[0][0] = 7;
    EXPECT_EQ(GmfSetHONodesOrdering(h, GmfTrianglesP2, &caller[0][0], &bad[0][0]), 0);
    // Vertices is refused even with a valid pair of orderings.
    EXPECT_EQ(GmfSetHONodesOrdering(h, GmfVertices, &caller[0][0], &file[0][0]), 0);
    GmfCloseMesh(h);
  }
}

TEST(GmfBlock, ConversionsBetweenFileAndCallerWidths) {
  // A version-4 integer read into 32-bit storage keeps its low 32 bits.
  std::int64_t big[2] = {(std::int64_t{1} << 32) + 7, -3};
  std::int64_t h = GmfOpenMesh("wide.meshb", GmfWrite, 4, 3);
  GmfSetKwd(h, GmfCorners, 2);
  ASSERT_EQ(GmfSetBlock(h, GmfCorners, 1, 2, 0, nullptr, nullptr, GmfLong, &big[0], &big[1]), 1);
  GmfCloseMesh(h);
  int ver, dim;
  h = GmfOpenMesh("wide.meshb", GmfRead, &ver, &dim);
  int low[2];
  ASSERT_EQ(GmfGetBlock(h, GmfCorners, 1, 2, 0, nullptr, nullptr, GmfInt, &low[0], &low[1]), 1);
  // 2^32 + 7 has 7 in its low half. The low half of -3 is again -3 as a 32-bit integer, so small
  // negative values survive.
  EXPECT_EQ(low[0], 7);
  EXPECT_EQ(low[1], -3);
  GmfCloseMesh(h);
  // A version-1 real read into a double is widened.
  const float x = 0.1f;
  h = GmfOpenMesh("narrow.meshb", GmfWrite, 1, 2);
  GmfSetKwd(h, GmfVertices, 1);
  ASSERT_EQ(GmfSetLin(h, GmfVertices, 0.1, 0.2, 5), 1);
  GmfCloseMesh(h);
  h = GmfOpenMesh("narrow.meshb", GmfRead, &ver, &dim);
  double xy[2];
  int r;
  // For a single line the first and last pointers are the same.
  ASSERT_EQ(GmfGetBlock(h, GmfVertices, 1, 1, 0, nullptr, nullptr, GmfDoubleVec, 2, xy, xy, GmfInt, &r, &r), 1);
  // The expected value is 0.1f widened, not 0.1: the digits lost when writing do not come back.
  EXPECT_EQ(xy[0], static_cast<double>(x));
  EXPECT_EQ(r, 5);
  GmfCloseMesh(h);
}

TEST(GmfPrecision, DefaultAndDeclaredRealWidth) {
  int ver, dim;
  for (int v = 1; v <= 2; v++) {
    std::int64_t h = GmfOpenMesh("prec.meshb", GmfWrite, v, 3);
    // Closed without a single keyword, the file is still valid and can be opened.
    GmfCloseMesh(h);
    h = GmfOpenMesh("prec.meshb", GmfRead, &ver, &dim);
    EXPECT_EQ(GmfGetFloatPrecision(h), v == 1 ? 32 : 64);
    GmfCloseMesh(h);
  }
  for (bool bin : {true, false}) {
    const char* name = bin ? "prec32.meshb" : "prec32.mesh";
    std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
    // A width of 17 is refused and the handle stays usable for the call after it.
    EXPECT_EQ(GmfSetFloatPrecision(h, 17), 0);
    // The width is declared before the first keyword, so all reals that follow are written with
    // it.
    ASSERT_EQ(GmfSetFloatPrecision(h, 32), 1);
    ASSERT_EQ(GmfSetKwd(h, GmfVertices, 2), 1);
    ASSERT_EQ(GmfSetLin(h, GmfVertices, 0.1, 0.2, 0.3, 1), 1);
    ASSERT_EQ(GmfSetLin(h, GmfVertices, 1.1, 1.2, 1.3, 2), 1);
    ASSERT_EQ(GmfCloseMesh(h), 1);
    h = GmfOpenMesh(name, GmfRead, &ver, &dim);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GmfGetFloatPrecision(h), 32);
    double xyz[2][3];
    int ref[2];
    ASSERT_EQ(GmfGetBlock(h, GmfVertices, 1, 2, 0, nullptr, nullptr, GmfDoubleVec, 3, xyz[0], xyz[1], GmfInt, &ref[0], &ref[1]), 1);
    EXPECT_EQ(xyz[1][2], static_cast<double>(1.3f));
    EXPECT_EQ(ref[1], 2);
    ASSERT_EQ(GmfGotoKwd(h, GmfVertices), 1);
    // The variadic call needs float pointers here, although a version-2 file takes double ones by
    // default.
    float f[3];
    int r;
    ASSERT_EQ(GmfGetLin(h, GmfVertices, &f[0], &f[1], &f[2], &r), 1);
    EXPECT_EQ(f[0], 0.1f);
    GmfCloseMesh(h);
  }
  // Vertex lines of 16 bytes in a version-2 file with 32-bit reals.
  long size[2];
  for (int n = 1; n <= 2; n++) {
    std::int64_t h = GmfOpenMesh("p32.meshb", GmfWrite, 2, 3);
    GmfSetFloatPrecision(h, 32);
    GmfSetKwd(h, GmfVertices, n);
    for (int i = 0; i < n; i++) GmfSetLin(h, GmfVertices, 1.0, 2.0, 3.0, i);
    GmfCloseMesh(h);
    size[n - 1] = static_cast<long>(read_file("p32.meshb").size());
  }
  // 3 * 4 + 4 = 16, against 28 with the version's default 64-bit reals. The difference of the two
  // sizes cancels the record that declares the width.
  EXPECT_EQ(size[1] - size[0], 16);
}

TEST(GmfOpen, FormComesFromTheNameEnding) {
  int ver, dim;
  // The mode 3 is refused, although the name has a proper ending.
  EXPECT_EQ(GmfOpenMesh("a.mesh", 3, &ver, &dim), 0);
  EXPECT_EQ(GmfOpenMesh("a.txt", GmfWrite, 2, 3), 0);
  // A refused name leaves no file behind; the same is checked below for a wrong version and a
  // wrong dimension.
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_EQ(GmfOpenMesh("a.mesh.bak", GmfWrite, 2, 3), 0);
  EXPECT_EQ(GmfOpenMesh("v5.mesh", GmfWrite, 5, 3), 0);
  EXPECT_EQ(GmfOpenMesh("d4.meshb", GmfWrite, 2, 4), 0);
  EXPECT_FALSE(exists("v5.mesh"));
  EXPECT_FALSE(exists("d4.meshb"));
  EXPECT_EQ(GmfOpenMesh(nullptr, GmfRead, &ver, &dim), 0);
  EXPECT_EQ(GmfOpenMesh("missing.meshb", GmfRead, &ver, &dim), 0);
  std::string longname(1017, 'x');
  // The last five characters become ".mesh", so the ending is valid and the refusal is due to the
  // length of 1017.
  longname.replace(1017 - 5, 5, ".mesh");
  EXPECT_EQ(GmfOpenMesh(longname.c_str(), GmfWrite, 2, 3), 0);
  // Only the ending decides: ".meshb" elsewhere in the name does not make a binary file.
  const std::pair<const char*, bool> names[] = {
      {"t.meshb.sol", false}, {"t.sol.mesh", false}, {"t.mesh.solb", true}, {"t.sol.meshb", true}};
  for (auto [name, bin] : names) {
    const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
    ASSERT_NE(h, 0) << name;
    ASSERT_EQ(GmfCloseMesh(h), 1);
    const auto b = read_file(name);
    // A text file starts with the M of MeshVersionFormatted, a binary one with the byte-order
    // integer 1.
    EXPECT_EQ(b.size() > 0 && b[0] == 'M', !bin) << name;
    const std::int64_t r = GmfOpenMesh(name, GmfRead, &ver, &dim);
    EXPECT_NE(r, 0) << name;
    GmfCloseMesh(r);
  }
}

namespace {

// Writes the text byte for byte and opens it. A result of 0 means refused; any other handle is the
// caller's to close.
std::int64_t open_text(const std::string& name, const std::string& text) {
  write_file(name, std::vector<unsigned char>(text.begin(), text.end()));
  int ver, dim;
  return GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
}

}  // namespace

TEST(GmfAscii, HeaderCommentsAndTokens) {
  // Words and comments before the header are skipped; a comment between sections too.
  std::int64_t h = open_text("c1.mesh",
                             "# made by hand\nhello MeshVersionFormatted 2\n Dimension\n3\n# a comment Triangles\n"
                             "Vertices\n2\n0 0 0 1\n1 1 1 2\nCorners 1 2\nEnd\n");
  ASSERT_NE(h, 0);
  EXPECT_EQ(GmfStatKwd(h, GmfVertices), 2);
  // The word Triangles stands in a # comment, so it does not count as a keyword.
  EXPECT_EQ(GmfStatKwd(h, GmfTriangles), 0);
  EXPECT_EQ(GmfGotoKwd(h, GmfTriangles), 0);
  EXPECT_EQ(GmfGetLin(h, GmfTriangles), 1);  // an absent keyword reads nothing
  int c;
  ASSERT_EQ(GmfGotoKwd(h, GmfCorners), 1);
  // "Corners 1 2" on one line is a count of 1 followed by the value 2: line breaks do not matter
  // between numbers.
  ASSERT_EQ(GmfGetLin(h, GmfCorners, &c), 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(GmfGetLin(h, GmfCorners, &c), 0);  // beyond the keyword's lines
  GmfCloseMesh(h);
  // "Dimension" is sought only after the version.
  EXPECT_EQ(open_text("c2.mesh", "Dimension 3 MeshVersionFormatted 2\nVertices 0\n"), 0);
  EXPECT_EQ(open_text("c3.mesh", "MeshVersionFormatted 2\n"), 0);
  EXPECT_EQ(open_text("c4.mesh", "MeshVersionFormatted 7\nDimension 3\n"), 0);
  EXPECT_EQ(open_text("c5.mesh", "MeshVersionFormatted 2\nDimension 4\n"), 0);
  // A comment inside the lines of a section makes reading them fail.
  h = open_text("c6.mesh", "MeshVersionFormatted 2\nDimension 2\nVertices\n2\n0 0 1\n# here\n1 1 2\nEnd\n");
  // Opening succeeds, so the comment among the lines is noticed only when they are read.
  ASSERT_NE(h, 0);
  double xy[4];
  int ref[2];
  EXPECT_EQ(GmfGetBlock(h, GmfVertices, 1, 2, 0, nullptr, nullptr, GmfDoubleVec, 2, &xy[0], &xy[2], GmfInt, &ref[0], &ref[1]), 0);
  GmfCloseMesh(h);
  // Over-long tokens, non-numbers and integers beyond 32 bits are errors, never overruns.
  EXPECT_EQ(open_text("c7.mesh", "MeshVersionFormatted 2\nDimension 3\n" + std::string(5000, 'V') + "\n"), 0);
  h = open_text("c8.mesh", "MeshVersionFormatted 2\nDimension 3\nCorners\n3\n1 4294967296 2x\n");
  ASSERT_NE(h, 0);
  ASSERT_EQ(GmfGotoKwd(h, GmfCorners), 1);
  EXPECT_EQ(GmfGetLin(h, GmfCorners, &c), 1);
  // 4294967296 is 2^32, one more than 32 bits can hold even unsigned. The line before it still
  // reads as 1.
  EXPECT_EQ(GmfGetLin(h, GmfCorners, &c), 0);
  GmfCloseMesh(h);
  // A count that cannot fit in the file.
  EXPECT_EQ(open_text("c9.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n100000000\n0 0 0 0\n"), 0);
  // A negative count is refused on opening, as in the binary form.
  EXPECT_EQ(open_text("c10.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n-1\n"), 0);
  // The first string read from Comments right after its count is the rest of the count's line.
  h = open_text("c11.mesh", "MeshVersionFormatted 2\nDimension 3\nComments\n1\nsome words here\n");
  ASSERT_NE(h, 0);
  char s[GmfStrLen];
  ASSERT_EQ(GmfGotoKwd(h, GmfComments), 1);
  ASSERT_EQ(GmfGetLin(h, GmfComments, s), 1);
  // Nothing follows the count on its line, so the string is just the line break, which is kept in
  // the result.
  EXPECT_STREQ(s, "\n");
  GmfCloseMesh(h);
  // A string with a line break is not written into a text file.
  {
    const std::int64_t w = GmfOpenMesh("nl.mesh", GmfWrite, 2, 3);
    ASSERT_EQ(GmfSetKwd(w, GmfComments, 1), 1);
    EXPECT_EQ(GmfSetLin(w, GmfComments, "two\nlines"), 0);
    // The refused string did not use up the declared line: this one is accepted and the close
    // reports a complete file.
    EXPECT_EQ(GmfSetLin(w, GmfComments, "one line"), 1);
    EXPECT_EQ(GmfCloseMesh(w), 1);
  }
  // A text line longer than a string holds.
  h = open_text("c12.mesh", "MeshVersionFormatted 2\nDimension 3\nComments\n1 " + std::string(400, 'z') + "\n");
  ASSERT_NE(h, 0);
  ASSERT_EQ(GmfGotoKwd(h, GmfComments), 1);
  EXPECT_EQ(GmfGetLin(h, GmfComments, s), 0);
  GmfCloseMesh(h);
}

TEST(GmfWrite, InformationKeywordsAndSolutionHeaders) {
  std::int64_t h = GmfOpenMesh("info.sol", GmfWrite, 2, 3);
  // Time is an information keyword, so the count of 5 has no effect: it takes one line and reads
  // back with a count of 1.
  ASSERT_EQ(GmfSetKwd(h, GmfTime, 5), 1);
  ASSERT_EQ(GmfSetLin(h, GmfTime, 2.5), 1);
  EXPECT_EQ(GmfSetLin(h, GmfTime, 2.5), 0);  // one line only
  const int ty[1] = {GmfVec};
  // The arguments after the keyword are lines, fields, types, degree and nodes. One vector of 3
  // values at 6 nodes makes the 18 values below.
  ASSERT_EQ(GmfSetKwd(h, GmfHOSolAtTrianglesP2, 1, 1, ty, 2, 6), 1);
  double vals[18];
  for (int i = 0; i < 18; i++) vals[i] = i;
  ASSERT_EQ(GmfSetLin(h, GmfHOSolAtTrianglesP2, vals), 1);
  ASSERT_EQ(GmfCloseMesh(h), 1);
  const auto text = read_file("info.sol");
  // An uncounted keyword has no count line in the text, and a line written by GmfSetLin ends with
  // a blank.
  EXPECT_NE(std::string(text.begin(), text.end()).find("\nTime\n2.5 \n"), std::string::npos);
  int ver, dim;
  h = GmfOpenMesh("info.sol", GmfRead, &ver, &dim);
  EXPECT_EQ(GmfStatKwd(h, GmfTime), 1);
  int nf, nv, tp[1], deg, nod;
  EXPECT_EQ(GmfStatKwd(h, GmfHOSolAtTrianglesP2, &nf, &nv, tp, &deg, &nod), 1);
  EXPECT_EQ(nv, 18);  // 3 values at each of 6 nodes
  EXPECT_EQ(deg, 2);
  EXPECT_EQ(nod, 6);
  double back[18] = {};
  ASSERT_EQ(GmfGotoKwd(h, GmfHOSolAtTrianglesP2), 1);
  ASSERT_EQ(GmfGetLin(h, GmfHOSolAtTrianglesP2, back), 1);
  for (int i = 0; i < 18; i++) EXPECT_EQ(back[i], vals[i]);
  GmfCloseMesh(h);
  // Field and value limits.
  h = GmfOpenMesh("limits.solb", GmfWrite, 2, 3);
  // A matrix has 9 values in three dimensions, so 1000 fields fill a line of 9000 and 1001 go
  // beyond it.
  std::vector<int> many(1001, GmfMat);
  EXPECT_EQ(GmfSetKwd(h, GmfSolAtVertices, 1, 1001, many.data()), 0);
  EXPECT_EQ(GmfSetKwd(h, GmfSolAtVertices, 1, 1000, many.data()), 1);  // 9000 reals exactly
  std::vector<double> row(9000, 1.5);
  EXPECT_EQ(GmfSetLin(h, GmfSolAtVertices, row.data()), 1);
  // The same 1000 fields at 2 nodes double the line, so nodes count towards the limit as well as
  // fields.
  EXPECT_EQ(GmfSetKwd(h, GmfHOSolAtEdgesP1, 1, 1000, many.data(), 1, 2), 0);  // 18000 values
  EXPECT_EQ(GmfSetKwd(h, 0, 1), 0);
  EXPECT_EQ(GmfSetKwd(h, 200, 1), 0);
  // The refused declarations leave nothing unfinished, so the close still succeeds.
  EXPECT_EQ(GmfCloseMesh(h), 1);
  h = GmfOpenMesh("limits.solb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  std::vector<double> rback(9000);
  ASSERT_EQ(GmfGotoKwd(h, GmfSolAtVertices), 1);
  ASSERT_EQ(GmfGetLin(h, GmfSolAtVertices, rback.data()), 1);
  EXPECT_EQ(rback, row);
  GmfCloseMesh(h);
}

TEST(GmfWrite, MisuseIsRefusedAndReported) {
  // More lines than declared, another keyword's line, a string that does not fit.
  std::int64_t h = GmfOpenMesh("misuse.meshb", GmfWrite, 2, 3);
  ASSERT_EQ(GmfSetKwd(h, GmfCorners, 1), 1);
  // While Corners is the current keyword a line for Ridges is refused, and the one line of Corners
  // remains to be written.
  EXPECT_EQ(GmfSetLin(h, GmfRidges, 1), 0);
  EXPECT_EQ(GmfSetLin(h, GmfCorners, 1), 1);
  EXPECT_EQ(GmfSetLin(h, GmfCorners, 2), 0);
  ASSERT_EQ(GmfSetKwd(h, GmfReferenceStrings, 1), 1);
  EXPECT_EQ(GmfSetLin(h, GmfReferenceStrings, 1, 2, std::string(300, 'n').c_str()), 0);
  // 255 characters and the terminating zero fill the 256-byte field exactly.
  EXPECT_EQ(GmfSetLin(h, GmfReferenceStrings, 1, 2, std::string(255, 'n').c_str()), 1);
  ASSERT_EQ(GmfSetKwd(h, GmfRidges, 2), 1);
  EXPECT_EQ(GmfSetLin(h, GmfRidges, 1), 1);
  int v[2] = {1, 2};
  // A block has to supply the whole keyword, so it is refused once a single line has been written.
  EXPECT_EQ(GmfSetBlock(h, GmfRidges, 1, 2, 0, nullptr, nullptr, GmfInt, &v[0], &v[1]), 0);  // after a line
  EXPECT_EQ(GmfGetLin(h, GmfRidges, &v[0]), 0);  // a file open for writing is not read
  // Ridges got one line of two: the file is reported as not written.
  EXPECT_EQ(GmfCloseMesh(h), 0);
  int ver, dim;
  // The file left incomplete by the failed close is refused on opening too.
  EXPECT_EQ(GmfOpenMesh("misuse.meshb", GmfRead, &ver, &dim), 0);
  // Counts beyond the 32-bit field of versions 1 to 3.
  h = GmfOpenMesh("count.meshb", GmfWrite, 3, 3);
  // 2^31 is one more than the largest signed 32-bit integer.
  EXPECT_EQ(GmfSetKwd(h, GmfCorners, std::int64_t{1} << 31), 0);
  EXPECT_EQ(GmfSetKwd(h, GmfCorners, -1), 0);
  EXPECT_EQ(GmfCloseMesh(h), 1);
  // Lines are read after positioning on their keyword, and not beyond its count.
  h = GmfOpenMesh("count.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  GmfCloseMesh(h);
  {
    const Mesh m(3);
    write_mesh("pos.meshb", Form{2, 3, true}, m);
    h = GmfOpenMesh("pos.meshb", GmfRead, &ver, &dim);
    int t[4];
    // No GmfGotoKwd has been made yet, so there is no current keyword to read from. The same call
    // succeeds after positioning.
    EXPECT_EQ(GmfGetLin(h, GmfTriangles, &t[0], &t[1], &t[2], &t[3]), 0);
    ASSERT_EQ(GmfGotoKwd(h, GmfTriangles), 1);
    EXPECT_EQ(GmfGetLin(h, GmfTriangles, &t[0], &t[1], &t[2], &t[3]), 1);
    EXPECT_EQ(t[0], m.tri[0]);
    GmfCloseMesh(h);
  }
  // A string of 255 characters reads back whole.
  h = GmfOpenMesh("str.meshb", GmfWrite, 4, 3);
  ASSERT_EQ(GmfSetKwd(h, GmfReferenceStrings, 1), 1);
  // Version 4 takes 64-bit integers here, while the string field keeps its limit of 255
  // characters.
  EXPECT_EQ(GmfSetLin(h, GmfReferenceStrings, std::int64_t{3}, std::int64_t{4}, std::string(255, 'q').c_str()), 1);
  ASSERT_EQ(GmfCloseMesh(h), 1);
  h = GmfOpenMesh("str.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  std::int64_t a, b;
  char s[GmfStrLen];
  ASSERT_EQ(GmfGotoKwd(h, GmfReferenceStrings), 1);
  ASSERT_EQ(GmfGetLin(h, GmfReferenceStrings, &a, &b, s), 1);
  EXPECT_EQ(std::string(s), std::string(255, 'q'));
  EXPECT_EQ(b, 4);
  GmfCloseMesh(h);
}

TEST(GmfLayout, TextFileReadsAsPrinted) {
  std::int64_t h = GmfOpenMesh("golden.mesh", GmfWrite, 2, 3);
  GmfSetKwd(h, GmfVertices, 2);
  GmfSetLin(h, GmfVertices, 0.5, 1.0, 2.25, 3);
  const double xyz[3] = {0.1, 1e-30, -7.0};
  const int ref = 4;
  // The block writer puts blanks between values; 0.1 needs no more than 15 digits to read back.
  GmfSetBlock(h, GmfVertices, 1, 2, 0, nullptr, nullptr, GmfDouble, &xyz[0], &xyz[0], GmfDouble, &xyz[1], &xyz[1],
              GmfDouble, &xyz[2], &xyz[2], GmfInt, &ref, &ref);
  const int ty[1] = {GmfSca};
  GmfSetKwd(h, GmfSolAtVertices, 1, 1, ty);
  // The sum is not the double nearest to 0.3, so fewer digits would read back as another number.
  const double s = 0.1 + 0.2;  // needs 17 digits
  GmfSetLin(h, GmfSolAtVertices, &s);
  ASSERT_EQ(GmfCloseMesh(h), 0);  // Vertices got a block instead of its second line after the first
  // Opening for writing again replaces the file, so the comparison below sees only what follows.
  h = GmfOpenMesh("golden.mesh", GmfWrite, 2, 3);
  GmfSetKwd(h, GmfVertices, 1);
  GmfSetLin(h, GmfVertices, 0.5, 1.0, 2.25, 3);
  GmfSetKwd(h, GmfCorners, 1);
  GmfSetBlock(h, GmfCorners, 1, 1, 0, nullptr, nullptr, GmfInt, &ref, &ref);
  GmfSetKwd(h, GmfSolAtVertices, 1, 1, ty);
  GmfSetLin(h, GmfSolAtVertices, &s);
  ASSERT_EQ(GmfCloseMesh(h), 1);
  const auto b = read_file("golden.mesh");
  // The exact text shows the difference between the writers: lines from GmfSetLin end with a
  // blank, the block line "4" does not. Under SolAtVertices the line "1 1 " gives one field and
  // its type.
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n1\n0.5 1 2.25 3 \n\nCorners\n1\n4\n"
            "\nSolAtVertices\n1\n1 1 \n0.30000000000000004 \n\nEnd\n");
  int ver, dim;
  h = GmfOpenMesh("golden.mesh", GmfRead, &ver, &dim);
  double back = 0;
  ASSERT_EQ(GmfGotoKwd(h, GmfSolAtVertices), 1);
  ASSERT_EQ(GmfGetLin(h, GmfSolAtVertices, &back), 1);
  // Exact equality: the 17 printed digits give back the same double.
  EXPECT_EQ(back, s);
  GmfCloseMesh(h);
}

TEST(GmfLayout, BinaryRecordsChainToTheEndRecord) {
  std::int64_t h = GmfOpenMesh("chain.meshb", GmfWrite, 2, 3);
  GmfSetKwd(h, GmfCorners, 2);
  GmfSetLin(h, GmfCorners, 7);
  GmfSetLin(h, GmfCorners, 8);
  ASSERT_EQ(GmfCloseMesh(h), 1);
  const auto b = read_file("chain.meshb");
  // Header: byte order, version, Dimension code, next position, dimension.
  ASSERT_EQ(b.size(), 20u + 12u + 8u + 8u);
  EXPECT_EQ(get<std::int32_t>(b, 0), 1);
  EXPECT_EQ(get<std::int32_t>(b, 4), 2);
  EXPECT_EQ(get<std::int32_t>(b, 8), GmfDimension);
  // The first record starts right after the 20-byte header.
  EXPECT_EQ(get<std::int32_t>(b, 12), 20);
  EXPECT_EQ(get<std::int32_t>(b, 16), 3);
  // Corners: code, next position, count, two lines; then End with a next position of 0.
  EXPECT_EQ(get<std::int32_t>(b, 20), GmfCorners);
  // The record starts at 20, has 12 bytes of code, next position and count, and two lines of 4
  // bytes: 20 + 12 + 8 = 40.
  EXPECT_EQ(get<std::int32_t>(b, 24), 40);
  EXPECT_EQ(get<std::int32_t>(b, 28), 2);
  EXPECT_EQ(get<std::int32_t>(b, 32), 7);
  EXPECT_EQ(get<std::int32_t>(b, 36), 8);
  EXPECT_EQ(get<std::int32_t>(b, 40), GmfEnd);
  EXPECT_EQ(get<std::int32_t>(b, 44), 0);
}

TEST(GmfLayout, BinaryLineSizes) {
  struct Case {
    int ver, code;
    long bytes;
  };
  // IRefGroups takes three integers and a 256-byte string: 12 + 256 = 268, or 24 + 256 = 280 in
  // version 4. HexahedraQ4 has 125 nodes and a reference, 126 * 8 = 1008. BoundingBox has six
  // 4-byte reals in version 1, 24 bytes.
  const Case cases[] = {{1, GmfVertices, 16}, {2, GmfVertices, 28}, {4, GmfVertices, 32},
                        {2, GmfIRefGroups, 268}, {4, GmfIRefGroups, 280}, {4, GmfHexahedraQ4, 1008},
                        {1, GmfBoundingBox, 24}};
  for (const Case& c : cases) {
    long size[2];
    const bool counted = GmfKwdFmt[c.code][1][0] != 0;
    // Two files, of one and two lines, are written so that their difference is the size of one
    // line. For an uncounted keyword both have the same size.
    for (int n = 1; n <= 2; n++) {
      const std::int64_t h = GmfOpenMesh("line.meshb", GmfWrite, c.ver, 3);
      ASSERT_EQ(GmfSetKwd(h, c.code, n), 1);
      // The arrays are sized for the longest line among the cases, and each keyword takes the part
      // it needs.
      const std::int64_t ints[126] = {};
      const double reals[6] = {};
      const char* strs[1] = {"group"};
      for (int i = 0; i < (counted ? n : 1); i++) ASSERT_EQ(GmfSetLinVal(h, c.code, ints, 126, reals, 6, strs, 1), 1);
      ASSERT_EQ(GmfCloseMesh(h), 1);
      size[n - 1] = static_cast<long>(read_file("line.meshb").size());
    }
    // An information keyword has one line: the file is the header, its code and next position,
    // the line and the End record.
    const long per = counted ? size[1] - size[0] : size[0] - 20 - 8 - 8;
    // For BoundingBox the subtraction is 20 bytes of header, 8 of code and next position and 8 of
    // End; it relies on the 4-byte positions of version 1.
    EXPECT_EQ(per, c.bytes) << c.ver << " " << c.code;
  }
}

TEST(GmfAscii, KeywordNameInsideACommentLineIsTakenForThatKeyword) {
  std::int64_t h = open_text("kw.mesh", "MeshVersionFormatted 2\nDimension 3\nComments\n1\nsee Corners 1 5\n");
  ASSERT_NE(h, 0);
  // The text is scanned word by word for keyword names, and the body of Comments is not exempt as
  // a # line is. "Corners 1 5" inside it therefore reads as a count of 1 and the value 5.
  EXPECT_EQ(GmfStatKwd(h, GmfCorners), 1);
  int c = 0;
  ASSERT_EQ(GmfGotoKwd(h, GmfCorners), 1);
  ASSERT_EQ(GmfGetLin(h, GmfCorners, &c), 1);
  EXPECT_EQ(c, 5);
  GmfCloseMesh(h);
}
