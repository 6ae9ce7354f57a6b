// The interface edge scan of the layer optimisation and the edge lookup in a small face table.
#include "kernel/layers/am_optbllay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Two interface faces (1, 2, 3) and (2, 4, 3) across edge (2, 3), unit metrics; edge lengths
// |12| = 2.0, |13| = 0.5, |23| = |34| = sqrt(4.25), |24| = 1.
struct Itf {
  std::vector<double> coord = {0, 0, 0, 2, 0, 0, 0, 0.5, 0, 2, 1, 0};
  std::vector<double> met = std::vector<double>(24, 0.0);
  std::vector<int> faces = {1, 2, 3, 0, 2, 4, 3, 0};
  std::vector<int> voi = {2, 0, 0, 0, 0, 1, 0, 0};  // face 1 edge 1 (2,3) ~ face 2 edge 2 (3,2)
  std::vector<int> ref = {1, 1};
  Itf() {
    for (int p = 0; p < 4; ++p) met[6 * std::size_t(p)] = met[6 * std::size_t(p) + 3] = met[6 * std::size_t(p) + 5] = 1;
  }
};

struct Scan {
  int nelon = 0, nesho = 0, ntaken = 0, iover = 0, istat[4] = {};
  double rstat[4] = {};
  std::vector<int> lelon = std::vector<int>(20, 0), lesho = std::vector<int>(20, 0);
  std::vector<double> dlelon = std::vector<double>(10, 0.0), dlesho = std::vector<double>(10, 0.0);
  std::string out;
};

Scan scan(const Itf& s, int medge) {
  Scan r;
  r.out = capture::output_of([&] {
    bllonedgfr_(Cols<const double>(s.coord.data(), 3), Cols<const double>(s.met.data(), 6), 2,
                Cols<const int>(s.faces.data(), 4), Cols<const int>(s.voi.data(), 4), Vec1<const int>(s.ref.data()),
                kBlLongEdge, kBlShortEdge, medge, r.nelon, r.lelon.data(), r.dlelon.data(), r.nesho, r.lesho.data(),
                r.dlesho.data(), r.istat, r.rstat, r.ntaken, r.iover);
  });
  return r;
}

}  // namespace

TEST(InterfaceScan, ThresholdsAreInclusiveAndSharedEdgesTakenOnce) {
  Itf s;
  const Scan r = scan(s, 10);
  EXPECT_EQ(r.ntaken, 5);  // the shared edge once
  EXPECT_EQ(r.iover, 0);
  // long: (2,3), then (1,2) of exactly 2.0, then (4,3); short: (3,1) of exactly 0.5
  ASSERT_EQ(r.nelon, 3);
  EXPECT_EQ(r.lelon[2], 1);
  EXPECT_EQ(r.lelon[3], 3);
  EXPECT_DOUBLE_EQ(r.dlelon[1], 2.0);
  ASSERT_EQ(r.nesho, 1);
  EXPECT_EQ(r.lesho[0], 1);
  EXPECT_EQ(r.lesho[1], 2);
  EXPECT_DOUBLE_EQ(r.dlesho[0], 0.5);
  EXPECT_EQ(r.istat[0], 5);
  EXPECT_EQ(r.istat[3], 1);  // (2,4) of length 1
  EXPECT_DOUBLE_EQ(r.rstat[1], 0.5);

  // reference -1 on both sides: the shared edge is taken from each face
  s.ref = {-1, -1};
  EXPECT_EQ(scan(s, 10).ntaken, 6);
}

TEST(InterfaceScan, AFullListEndsTheScanAndDegenerateEdgesAreShort) {
  Itf s;
  const Scan r = scan(s, 1);  // lwork 7 gives medge 1
  EXPECT_EQ(r.iover, 1);
  EXPECT_EQ(r.nelon, 1);
  EXPECT_TRUE(capture::has(r.out, "  ## ERROR: LONEDGFR: INCREASE MEDGE ")) << r.out;

  s.coord[9] = 0, s.coord[10] = 0.5;  // point 4 onto point 3
  const Scan d = scan(s, 10);
  EXPECT_TRUE(capture::has(d.out, "  ## WARNING: LONEDGFR: INVALID TRIANGLES ")) << d.out;
  bool zero = false;
  for (int k = 0; k < d.nesho; ++k) zero = zero || d.dlesho[std::size_t(k)] == 0.0;
  EXPECT_TRUE(zero);
}

TEST(InterfaceScan, EdgeLookupInAFaceTable) {
  const std::vector<int> faces = {1, 2, 3, 0, 2, 4, 3, 0};
  const Cols<const int> f(faces.data(), 4);
  const int tab[4][3] = {{1, 2, 1}, {4, 3, 2}, {5, 6, 0}, {7, 8, 9}};
  int iedge = -1;
  EXPECT_EQ(fndvoifromedge_(2, 1, f, tab, iedge), 1);
  EXPECT_EQ(iedge, 3);
  EXPECT_EQ(fndvoifromedge_(3, 4, f, tab, iedge), 2);
  EXPECT_EQ(iedge, 1);
  EXPECT_EQ(fndvoifromedge_(6, 5, f, tab, iedge), 0);
  EXPECT_EQ(iedge, 0);
  std::string out = capture::output_of([&] { EXPECT_EQ(fndvoifromedge_(1, 4, f, tab, iedge), 0); });
  EXPECT_TRUE(capture::has(out, " ##### unfound !!!!")) << out;
}
