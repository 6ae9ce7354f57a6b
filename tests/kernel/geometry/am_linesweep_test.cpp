#include "kernel/geometry/am_linesweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/vardoa_lines.hpp"

namespace {

using capture::captured;
using capture::count_of;
using capture::has;

// Line-edge rows of several lines (disjoint vertex sets), one reference per line, and the periodic
// tables of a pass. take() stands for the remeshing of a line: it stamps every row of the line,
// records the line and its role, and marks the line remeshed in bline unless told to leave it.
struct Pass {
  std::vector<int> rows, ref, marks;
  std::vector<int> bline, plini;
  std::vector<double> plinr;
  LinePerioTables t;
  int nrow = 0, nv = 0, stamp = 5;
  std::vector<std::pair<int, LineRole>> taken;
  std::vector<int> leave, abandon_once;

  void add_line(int nedge, bool closed, int r) {
    const int first = nv + 1;
    for (int e = 0; e < nedge; ++e) {
      const int a = nv + 1, b = (closed && e == nedge - 1) ? first : nv + 2;
      rows.insert(rows.end(), {a, b, 0, 0});
      ref.push_back(r);
      ++nv;
    }
    if (!closed) ++nv;
  }
  // Condition 1: master line m, slave line s.
  void finish(int nline, int master, int slave) {
    nrow = int(ref.size());
    vardoa_TopoLine(nv, nrow, Cols<int>(rows.data(), 4));
    marks.assign(std::size_t(nrow), 0);
    bline.assign(std::size_t(nline) * 4, 0);
    plini = {master, slave, 1};
    plinr = {0, 1, 0, 0, 0, 0};
    if (master > 0) bline[std::size_t(master - 1) * 4] = 1, bline[std::size_t(slave - 1) * 4] = 1;
    t.nline = nline;
    t.ncond = master > 0 ? 1 : 0;
    t.bline = Cols<int>(bline.data(), 4);
    t.plini = Cols<int>(plini.data(), 3);
    t.plinr = Cols<double>(plinr.data(), 6);
  }
  std::string run() {
    return captured([&] {
             am_linesweeps_(nrow, Cols<const int>(rows.data(), 4), Vec1<const int>(marks.data()),
                            Vec1<const int>(ref.data()), stamp, &t, [&](int k, LineRole role, int c) {
                              const int r = ref[std::size_t(k - 1)];
                              EXPECT_EQ(c != 0, role == LineRole::Slave);
                              for (int e = 1; e <= nrow; ++e)
                                if (ref[std::size_t(e - 1)] == r) marks[std::size_t(e - 1)] = stamp;
                              taken.push_back({r, role});
                              for (auto& a : abandon_once)
                                if (a == r) {
                                  a = 0;
                                  return LineOutcome::Abandoned;
                                }
                              for (int l : leave)
                                if (l == r) return LineOutcome::Taken;
                              bline[std::size_t(r - 1) * 4 + 2] = 1;
                              bline[std::size_t(r - 1) * 4 + 3] = k;
                              return LineOutcome::Taken;
                            });
           })
        .first;
  }
  std::vector<int> order() const {
    std::vector<int> o;
    for (const auto& [r, role] : taken) o.push_back(r);
    return o;
  }
};

}  // namespace

TEST(LineSweeps, SlaveMetFirstIsRemeshedAfterItsMaster) {
  // Line 1 (slave of line 2) comes first in the rows, line 3 is ordinary, line 4 is closed and comes
  // first of all, so that only the second sweep takes it.
  Pass p;
  p.add_line(3, true, 4);
  p.add_line(2, false, 1);
  p.add_line(2, false, 2);
  p.add_line(2, false, 3);
  p.finish(4, 2, 1);
  const std::string log = p.run();
  EXPECT_EQ(p.order(), (std::vector<int>{2, 3, 1, 4}));
  for (const auto& [r, role] : p.taken) EXPECT_EQ(role == LineRole::Slave, r == 1) << r;
  for (int m : p.marks) EXPECT_EQ(m, p.stamp);
  EXPECT_FALSE(has(log, "WARNING")) << log;
}

TEST(LineSweeps, SlaveWhoseMasterIsNeverRemeshedEndsThePass) {
  struct Case {
    const char* what;
    bool closed;
  } cases[] = {{"open lines", false}, {"closed lines", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pass p;
    p.add_line(3, c.closed, 1);
    p.add_line(3, c.closed, 2);
    p.add_line(2, false, 3);
    p.finish(3, 2, 1);
    p.leave = {2};  // the master is left as it is (excluded from the remeshing)
    const std::string log = p.run();
    auto o = p.order();
    std::sort(o.begin(), o.end());
    EXPECT_EQ(o, (std::vector<int>{2, 3}));
    EXPECT_EQ(count_of(log, "  ## WARNING: FRADAPLINE: PERIODIC LINE "), 1) << log;
    EXPECT_TRUE(has(log, " LEFT UNCHANGED: ITS MASTER LINE ")) << log;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(p.marks[std::size_t(k - 1)], 0) << "slave rows untouched";
  }
}

TEST(LineSweeps, AbandonedLineRestartsTheSweepAndIsNotTakenAgain) {
  Pass p;
  p.add_line(2, false, 1);
  p.add_line(2, false, 2);
  p.add_line(2, false, 3);
  p.finish(3, 0, 0);
  p.abandon_once = {1};
  const std::string log = p.run();
  EXPECT_EQ(p.order(), (std::vector<int>{1, 2, 3}));
  for (const auto& [r, role] : p.taken) EXPECT_EQ(role, LineRole::Ordinary);
}

TEST(LineSweeps, PeriodicRoles) {
  std::vector<int> bline = {1, 0, 0, 0, 1, 0, 1, 7, 1, 0, 0, 0, 0, 0, 0, 0};  // lines 1..4
  std::vector<int> plini = {2, 1, 1, 4, 3, 1};                               // 2 -> 1, 4 -> 3
  LinePerioTables t;
  t.nline = 4;
  t.ncond = 2;
  t.bline = Cols<int>(bline.data(), 4);
  t.plini = Cols<int>(plini.data(), 3);
  struct Case {
    int r;
    LineRole role;
    int c;
    bool error;
  } cases[] = {
      {1, LineRole::Slave, 1, false},     {2, LineRole::Ordinary, 0, false}, {3, LineRole::Ordinary, 0, true},
      {4, LineRole::Ordinary, 0, false},  {0, LineRole::Ordinary, 0, false}, {9, LineRole::Ordinary, 0, false},
  };
  for (const auto& k : cases) {
    int c = -1;
    LineRole role{};
    const auto [log, code] = captured([&] { role = am_lineperiorole_(&t, k.r, c); });
    EXPECT_EQ(role, k.role) << k.r;
    EXPECT_EQ(c, k.c) << k.r;
    EXPECT_EQ(has(log, " ## ERROR: FRADAPLINE : INVALID PERIODIC CONDITION "), k.error) << k.r << log;
  }
  // Line 3 names condition 2, whose master 4 is not remeshed yet: postponed.
  bline[8] = 2;
  int c = -1;
  EXPECT_EQ(am_lineperiorole_(&t, 3, c), LineRole::Postponed);
  EXPECT_EQ(am_lineperiorole_(nullptr, 3, c), LineRole::Ordinary);
}
