// The 2-D grid reader holds against its file: elements naming nodes outside the grid, counts the
// file cannot hold, coordinates that are no numbers and record markers that do not frame the
// records are refused with a line naming the fault and the file, at once and without memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gridlib/ug/ug_bounded.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_scratch.hpp"
#include "gridlib/ug2/ug2.hpp"

namespace {

// A text 2-D grid of the unit square: 4 nodes, 2 triangles, 4 boundary edges.
std::string square(const std::string& tri2 = "1 3 4", const std::string& node3 = "1 1",
                   const std::string& nbedge = "4") {
  return "4 2 0 0 0 0 0\n0 0 0.0\n1 0 0.0\n" + node3 + " 0.0\n0 1 0.0\n1 2 3\n" + tri2 + "\n1\n1\n" + nbedge +
         "\n1 2 1\n2 3 1\n3 4 1\n4 1 1\n";
}

std::string ints_le(std::vector<std::int32_t> v, std::size_t pad) {
  std::string b;
  for (std::int32_t i : v) b.append(reinterpret_cast<const char*>(&i), 4);
  b.append(pad, '\0');
  return b;
}

struct Read2 {
  int nbedge = 0, nnode = 0, nquad = 0, nelem = 0;
  int *inibe = nullptr, *ibcibe = nullptr, *idibe = nullptr, *iniq = nullptr, *iniel = nullptr;
  double *x = nullptr, *dnode1 = nullptr, *dnode2 = nullptr;
  ~Read2() {
    for (int* p : {inibe, ibcibe, idibe, iniq, iniel}) ug_free(p);
    for (double* p : {x, dnode1, dnode2}) ug_free(p);
  }
  int read(const std::string& name) {
    return ug2_read_grid_file(name.c_str(), 0, 0, 0, 0, 1, 0, 0, &nbedge, &nnode, &nquad, &nelem, &inibe, &ibcibe,
                              &idibe, &iniq, &iniel, &x, &dnode1, &dnode2);
  }
};

}  // namespace

TEST(EntriesHold, Ug2ReaderRefusesWhatItsFileCannotHold) {
  ugtest::Scratch scratch("EntriesHold.Ug2");
  struct Case {
    const char* what;
    std::string name, bytes;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"triangle (1,3,44) of 4 nodes", "tri44.ugrid", square("1 3 44"), "triangle 2 names node 44, outside the 4"},
      {"triangle naming node 0", "tri0.ugrid", square("0 3 4"), "triangle 2 names node 0"},
      {"coordinate nan", "nan.ugrid", square("1 3 4", "nan 1"), "node 3 has a coordinate that is not a finite"},
      {"coordinate inf", "inf.ugrid", square("1 3 4", "1 -inf"), "node 3 has a coordinate that is not a finite"},
      {"5 KB file claiming 715,827,883 nodes", "nodes.lb8.ugrid", ints_le({715827883, 2, 0, 0, 0, 0, 0}, 5000),
       "need at least"},
      {"framed header with wrong markers", "plain.lr8.ugrid", ints_le({4, 2, 0, 0, 0, 0, 0, 0, 0}, 400),
       "record marker 4 where the record holds 28 bytes"},
      {"edge count of 2e9 in a small file", "edges.ugrid", square("1 3 4", "1 1", "2000000000"), "need at least"},
      {"100,000-digit triangle node", "word.ugrid", square("1 3 " + std::string(100000, '4')), "error reading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ugtest::write_file(c.name, c.bytes);
    uglines::Capture capture;
    Read2 r;
    int code = 0;
    const ugtest::Cost cost = ugtest::cost_of([&] { code = r.read(c.name); });
    EXPECT_EQ(code, 237);
    EXPECT_TRUE(capture.error_has(c.line)) << c.line;
    EXPECT_TRUE(capture.error_has(c.name));
    EXPECT_TRUE(r.x == nullptr && r.iniel == nullptr && r.inibe == nullptr);
    EXPECT_LT(cost.seconds, ugtest::kRefusalSeconds);
    EXPECT_LT(cost.peak_growth_kb, ugtest::kRefusalPeakKb);
  }
  // the same square with its nodes in range reads
  ugtest::write_file("good.ugrid", square());
  Read2 r;
  ASSERT_EQ(r.read("good.ugrid"), 0);
  EXPECT_EQ(r.nelem, 2);
  EXPECT_EQ(r.iniel[3 * 2 + 2], 4);
}
