/*
 * Writes nodal function data to files in several formats, reads it back and compares values,
 * labels, counts and file sizes. Func builds the known input and passes it to the writer; Read
 * takes the reader's output and owns it until its destructor runs. Both use the same layout: nodes
 * count from 1, variables from 0, and a label takes 21 bytes. Files go to the current directory
 * under names whose suffixes select the format, so a test can reopen or cut a file it wrote
 * earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_edit.hpp"

namespace func_files_test {

// With 5 nodes an array has 6 node slots per variable, because slot 0 is kept but unused.
constexpr int nnode = 5;
// Doubles per node for the four kinds, in the order scalar, vector, matrix, metric.
const int nc[4] = {1, 3, 9, 6};

// Nodal data of every kind (count variables each) and their labels; a null kind where count is 0.
struct Func {
  int count[4] = {0, 0, 0, 0};
  std::vector<double> data[4];
  std::vector<char> labels[4];
  Func(int ns, int nv, int nm, int nt) : count{ns, nv, nm, nt} {
    for (int k = 0; k < 4; ++k) {
      // Slot 0 of a variable keeps the -1.0, which the comparisons skip. Two metric variables take
      // 6 * 6 * 2 = 72 doubles.
      data[k].assign(std::size_t(nc[k]) * (nnode + 1) * count[k], -1.0);
      for (int v = 0; v < count[k]; ++v)
        for (int j = 1; j <= nnode; ++j)
          for (int c = 0; c < nc[k]; ++c)
            data[k][std::size_t(v) * nc[k] * (nnode + 1) + j * nc[k] + c] = 1.0 / 3 + 100 * k + 10 * v + j + 0.01 * c;
      // The extra byte keeps the block terminated even when the last label fills its 21 bytes.
      labels[k].assign(21 * std::size_t(count[k]) + 1, '\0');
      for (int v = 0; v < count[k]; ++v)
        std::snprintf(&labels[k][21 * v], 21, "%c%i", "svmt"[k], v);
    }
  }
  double* d(int k) { return count[k] ? data[k].data() : nullptr; }
  char* l(int k) { return count[k] ? labels[k].data() : nullptr; }
  int write(const std::string& name, bool with_labels = true) {
    return ug3_write_func_file(name.c_str(), 0, 3, nnode, count[0], count[1], count[2], count[3],
                               with_labels ? l(0) : nullptr, with_labels ? l(1) : nullptr,
                               with_labels ? l(2) : nullptr, with_labels ? l(3) : nullptr, d(0), d(1), d(2), d(3));
  }
};

// What a read hands back, freed at the end.
struct Read {
  int code = 0, n = -1, count[4] = {-1, -1, -1, -1};
  // Starting from null lets the destructor run after a failed read and lets the tests see that
  // nothing was handed back.
  char* labels[4] = {nullptr, nullptr, nullptr, nullptr};
  double* data[4] = {nullptr, nullptr, nullptr, nullptr};
  explicit Read(const std::string& name) {
    code = ug3_read_func_file(name.c_str(), 0, 3, &n, &count[0], &count[1], &count[2], &count[3], &labels[0],
                              &labels[1], &labels[2], &labels[3], &data[0], &data[1], &data[2], &data[3]);
  }
  // A copy would hold the same pointers and free them a second time.
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
  ~Read() {
    for (int k = 0; k < 4; ++k) ug_free(labels[k]), ug_free(data[k]);
  }
  std::string label(int k, int v) const { return labels[k] + 21 * v; }
};

// Kinds is how many leading kinds the format stores: 4 for the sfunc names, 2 for the ufunc names.
// The kinds beyond it must come back with count 0 and null arrays, even though f holds data for
// them.
void expect_same(Func& f, const Read& r, int kinds, double tol) {
  // A failed read leaves nothing to compare, so the function returns here before it touches the
  // arrays.
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.n, nnode);
  for (int k = 0; k < 4; ++k) {
    const int want = k < kinds ? f.count[k] : 0;
    ASSERT_EQ(r.count[k], want) << k;
    if (!want) {
      EXPECT_EQ(r.data[k], nullptr);
      EXPECT_EQ(r.labels[k], nullptr);
      continue;
    }
    for (int v = 0; v < want; ++v) {
      EXPECT_EQ(r.label(k, v), std::string(&f.labels[k][21 * v]));
      for (int j = 1; j <= nnode; ++j)
        for (int c = 0; c < nc[k]; ++c) {
          // Variable, then node, then component: metric variable 1, node 2, component 3 is at 1 *
          // 6 * 6 + 2 * 6 + 3 = 51.
          const std::size_t at = std::size_t(v) * nc[k] * (nnode + 1) + j * nc[k] + c;
          // The tolerance is relative to the value. With tol 0, as for the binary formats, the
          // doubles must match exactly; the thirds in the data make a text file show its rounding.
          EXPECT_NEAR(r.data[k][at], f.data[k][at], tol * std::fabs(f.data[k][at])) << k << " " << v << " " << j;
        }
    }
  }
}

}  // namespace func_files_test

using namespace func_files_test;

TEST(Ug3FuncFiles, RoundTrips) {
  struct Case {
    const char* name;
    int kinds;
    double tol;
  };
  const Case cases[] = {{"f.sfunc", 4, 1e-14},      {"f.r8.sfunc", 4, 0},  {"f.lr8.sfunc", 4, 0},
                        {"f.b8.sfunc", 4, 0},       {"f.lb8.sfunc", 4, 0}, {"f.ufunc", 2, 1e-14},
                        {"f.b8.ufunc", 2, 0},       {"f.lr8.ufunc", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Func f(2, 1, 1, 2);
    ASSERT_EQ(f.write(c.name), 0);
    Read r(c.name);
    expect_same(f, r, c.kinds, c.tol);
  }
  // the record-framed form: header record 20 bytes framed, labels 21, data nc * nnode * 8
  const auto size = std::filesystem::file_size("f.r8.sfunc");
  // Framing adds 8 bytes to a record: 28 for the header, 6 * 29 = 174 for labels, 26 * 5 * 8 =
  // 1040 of data and 48 around the six data records, 1290 in all.
  EXPECT_EQ(size, std::uintmax_t(28 + 6 * 29 + (2 * 1 + 3 + 9 + 2 * 6) * nnode * 8 + 6 * 8));
}

TEST(Ug3FuncFiles, KindsLabelsAndLayout) {
  // a null vector array: 0 vector variables, no vector labels or data in the file
  {
    Func f(1, 2, 0, 0);
    // The count still says 2 vector variables; the null array overrides it.
    ASSERT_EQ(ug3_write_func_file("nv.b8.sfunc", 0, 3, nnode, 1, 2, 0, 0, f.l(0), f.l(1), nullptr, nullptr, f.d(0),
                                  nullptr, nullptr, nullptr),
              0);
    // Without framing this is 20 + 21 + 40 = 81 bytes, so a single stray vector label or value
    // would show.
    EXPECT_EQ(std::filesystem::file_size("nv.b8.sfunc"), std::uintmax_t(20 + 21 + nnode * 8));
    Read r("nv.b8.sfunc");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.count[1], 0);
    EXPECT_EQ(r.data[1], nullptr);
    EXPECT_EQ(r.label(0, 0), "s0");
  }
  // a UFUNC file drops matrices and metrics: a three-int header, counts 0 and null arrays back
  {
    Func f(1, 1, 1, 1);
    ASSERT_EQ(f.write("u.b8.ufunc"), 0);
    EXPECT_EQ(std::filesystem::file_size("u.b8.ufunc"), std::uintmax_t(12 + 2 * 21 + (1 + 3) * nnode * 8));
    Read r("u.b8.ufunc");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.count[2], 0);
    EXPECT_EQ(r.count[3], 0);
    EXPECT_EQ(r.data[2], nullptr);
    EXPECT_EQ(r.labels[3], nullptr);
  }
  // labels: longer than 20 characters come back cut; binary defaults "Func-0", "Func-1"
  for (const char* name : {"l.sfunc", "l.b8.sfunc"}) {
    SCOPED_TRACE(name);
    Func f(2, 0, 0, 0);
    // Overwrites the terminator of "s0" as well, so the writer has to stop at the label width by
    // itself.
    std::memcpy(&f.labels[0][0], "abcdefghijklmnopqrst", 20);
    f.labels[0][20] = 'u';  // no terminator inside the label's 21 bytes
    ASSERT_EQ(f.write(name), 0);
    Read r(name);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.label(0, 0), "abcdefghijklmnopqrst");
    ASSERT_EQ(f.write(name, false), 0);
    Read d(name);
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.label(0, 0), "Func-0");
    EXPECT_EQ(d.label(0, 1), "Func-1");
  }
  // ASCII data not one node per line read the same
  {
    std::ofstream out("a.ufunc");
    out << "3 1 0\nphi\n 1.5 2.5\n\n   3.5\n";
  }
  // The 7s make sure that the zeros checked below were set by the read.
  int n = 0, ns = 0, nv = 0, nm = 7, nt = 7;
  char *l[4] = {}, *dummy = nullptr;
  double *d[4] = {};
  ASSERT_EQ(ug3_read_func_file("a.ufunc", 0, 3, &n, &ns, &nv, &nm, &nt, &l[0], &l[1], &l[2], &l[3], &d[0], &d[1],
                               &d[2], &d[3]),
            0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(nm, 0);
  EXPECT_EQ(nt, 0);
  EXPECT_EQ(std::string(l[0]), "phi");
  EXPECT_EQ(d[0][1], 1.5);
  EXPECT_EQ(d[0][2], 2.5);
  EXPECT_EQ(d[0][3], 3.5);
  for (int k = 0; k < 4; ++k) ug_free(l[k]), ug_free(d[k]);
  ug_free(dummy);
}

TEST(Ug3FuncFiles, RefusedNamesAndCutFiles) {
  uglines::Capture capture;
  Func f(1, 1, 0, 0);
  // The name is refused before a file is created, as the next check shows.
  EXPECT_EQ(f.write("x.func"), 341);
  EXPECT_FALSE(std::filesystem::exists("x.func"));
  {
    std::ofstream("y.func") << "1 1 0\nv\n 1\n";
  }
  Read r("y.func");
  EXPECT_EQ(r.code, 344);
  EXPECT_EQ(r.data[0], nullptr);
  // a binary file cut inside its data
  ASSERT_EQ(f.write("cut.b8.sfunc"), 0);
  // The file has 20 + 42 + 160 = 222 bytes. Dropping 12 removes one and a half doubles, so header
  // and labels stay whole and the read fails late, inside the data.
  std::filesystem::resize_file("cut.b8.sfunc", std::filesystem::file_size("cut.b8.sfunc") - 12);
  Read c("cut.b8.sfunc");
  EXPECT_EQ(c.code, 344);
  // The count keeps its initial -1: a failed read must not hand back counts from a header it did
  // manage to read.
  EXPECT_EQ(c.n, -1);
  EXPECT_EQ(c.data[0], nullptr);
  EXPECT_EQ(c.labels[0], nullptr);
  bool named = false;
  for (const auto& line : uglines::errors()) named = named || line.find("cut.b8.sfunc") != std::string::npos;
  EXPECT_TRUE(named);
}
