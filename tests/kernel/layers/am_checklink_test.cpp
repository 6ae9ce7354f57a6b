// The point to boundary-point links checked before the layer stages.
#include "kernel/layers/am_checklink.hpp"
#include "kernel/layers/am_blprism.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"

// Checks the links between points and boundary points on small hand-made tables. A link is
// consistent when the boundary point that lpoib gives for a point names that same point in entry 1
// of its record. In the consistent row point 1 leads to record 2, which holds 1, and point 3 leads
// to record 1, which holds 3; a link of 0 means no boundary point.
TEST(BoundaryLinks, EveryDisagreementIsReportedOnce) {
  struct Case {
    const char* what;
    std::vector<int> lpoib, bconi1;  // per point; entry 1 of each boundary point's record
    int faults;
    std::vector<const char*> lines;
  };
  const std::vector<Case> cases = {
      {"no boundary point", {0, 0, 0}, {}, 0, {}},
      {"consistent", {2, 0, 1}, {3, 1}, 0, {}},
      {"a record naming another point", {1, 2, 0}, {1, 3}, 1, {" CHKLIN: IP            2 LPOIB            2", "  BCONI(1,LPOIB(IP)) =            3"}},
      {"past the boundary points", {1, 3, 0}, {1, 2}, 1, {"  ## ERROR EXTRUDELAY CHKLIN            2           3           2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Records are six wide, and one spare zero record keeps the table from being empty when there
    // is no boundary point.
    std::vector<int> bconi(6 * (c.bconi1.size() + 1), 0);
    for (std::size_t b = 0; b < c.bconi1.size(); ++b) bconi[6 * b] = c.bconi1[b];
    int faults = -1;
    const std::string out = capture::output_of([&] {
      faults = checklink_("EXTRUDELAY", int(c.lpoib.size()), int(c.bconi1.size()), 6, Vec1<const int>(c.lpoib.data()),
                          Cols<const int>(bconi.data(), 6));
    });
    EXPECT_EQ(faults, c.faults);
    if (c.faults == 0) {
      EXPECT_EQ(out, "");
    }
    for (const char* l : c.lines) EXPECT_TRUE(capture::has(out, l)) << out;
    EXPECT_EQ(capture::count_of(out, "## ERROR"), c.faults);
  }
}

// Vertices 6, 7 and 8 occur only in the tetrahedron whose first vertex is negative, so they get 0,
// while 5 is also in the third one and keeps its own number. The ninth entry lies past the 8
// points and must stay -1.
TEST(BoundaryLinks, PointsOfLiveTetrahedraStandForThemselves) {
  const std::vector<int> tets = {1, 2, 3, 4, -5, 6, 7, 8, 2, 3, 4, 5};
  std::vector<int> lpoin(9, -1);
  blsetlpoin_(0, 4, 8, 3, 0, Cols<const int>(tets.data(), 4), 0, Vec1<int>(lpoin.data()));
  EXPECT_EQ(lpoin, (std::vector<int>{1, 2, 3, 4, 5, 0, 0, 0, -1}));
}

TEST(BlLink, Check) {
  // the layer flag of each surface from its record (type, -, layer word, -)
  const std::vector<int> records = {10, 0, 5, 0, 3, 0, 5, 0, 3, 0, -1, 0, 10, 0, -1, 0, 3, 0, 0, 0};
  // The flags start at 9, so the expected zeros must really be written. A layer word of 5 gives 1
  // with type 3 but 0 with type 10; a word of -1 gives -1 with either type.
  std::vector<int> flag(5, 9);
  am_setblref_(5, Cols<const int>(records.data(), 4), Vec1<int>(flag.data()));
  EXPECT_EQ(flag, (std::vector<int>{0, 1, -1, -1, 0}));
  // a link one past the boundary points: one line, and no look-up past the records
  const std::vector<int> lpoib = {1, 3};
  // There are exactly two records here and no spare one, so following link 3 would read past the
  // end of the table.
  const std::vector<int> bconi = {1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
  const std::string out = capture::output_of([&] {
    checklink_("DOLAYER", 2, 2, 6, Vec1<const int>(lpoib.data()), Cols<const int>(bconi.data(), 6));
  });
  EXPECT_EQ(capture::count_of(out, "\n"), 1) << out;
  EXPECT_TRUE(capture::has(out, "  ## ERROR DOLAYER CHKLIN ")) << out;
}
