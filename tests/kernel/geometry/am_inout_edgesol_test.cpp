/*
 * Builds a seven-vertex mesh with one open and one closed feature line, runs gmf_edgesol on it and
 * checks its return value, its printed counts and the point files it writes.
 */
#include "kernel/geometry/am_inout_edgesol.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

using readers::captured;
using readers::count_of;

TEST(LineDump, OneFilePerFeatureLine) {
  readers::InDir here("line_dump");
  ASSERT_TRUE(here.ok());
  msh m;
  m.npoin = 7;
  m.ldcoord = 3;
  m.ldbconi = 6;
  m.coord = static_cast<double*>(std::calloc(21, sizeof(double)));
  for (int i = 0; i < 7; ++i) m.coord[3 * i] = i + 1;
  m.lpoib = static_cast<int*>(std::calloc(7, sizeof(int)));
  m.bconi = static_cast<int*>(std::calloc(42, sizeof(int)));
  for (int i = 0; i < 7; ++i) {
    m.lpoib[i] = i + 1;
    m.bconi[6 * i] = i + 1;
    m.bconi[6 * i + 3] = (i == 0 || i == 3) ? 0 : 1;  // the open line ends at corners 1 and 4
  }
  m.solsiz[2] = 1;
  m.solval = static_cast<double*>(std::calloc(7, sizeof(double)));
  for (int i = 0; i < 7; ++i) m.solval[i] = 10.0 * (i + 1);
  m.efr = vardoa_newHash3Table(32, 32);
  // Each entry holds the two vertices of an edge and its line reference: 4 for the chain 1-2-3-4,
  // 9 for the loop 5-6-7.
  for (auto [a, b, r] : std::vector<std::array<int, 3>>{{1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {5, 6, 9}, {6, 7, 9}, {5, 7, 9}})
    vardoa_addHash3Table(m.efr, a, b, 1, r);
  // Files left by an earlier run could upset the checks below, above all the one that expects
  // nothing in edgesol.2.dat.
  for (const char* f : {"edgesol.0.dat", "edgesol.1.dat", "edgesol.2.dat"}) std::remove(f);
  int ret = 0;
  const std::string out = captured([&] { ret = gmf_edgesol(&m); });
  EXPECT_EQ(ret, 1);
  EXPECT_NE(out.find(" nedge 6 medge 6 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("  ** number of points in line 4 closed 0 initial ref 4 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("  ** number of points in line 3 closed 1 initial ref 9 \n"), std::string::npos) << out;
  const std::string open = readers::slurp("edgesol.0.dat"), closed = readers::slurp("edgesol.1.dat");
  EXPECT_EQ(count_of(open, "\n"), 4);
  // Vertex 1 has x = 1 and the solution 10.0 * 1, hence the coordinates 1 0 0 followed by 10.
  EXPECT_NE(open.find(" 1 0 0 \t  10 \n"), std::string::npos) << open;
  EXPECT_EQ(count_of(closed, "\n"), 4);  // the first point repeated
  EXPECT_TRUE(readers::slurp("edgesol.2.dat").empty());
}
