/*
 * Makes chosen memory allocations fail inside the surface routines and checks the error number,
 * the error line and the state left behind. ug_malloc_fail_from switches the failure on and a 0
 * switches it off, so setup that needs memory has to run before it is switched on. The first test
 * repeats each call on the same arrays to show that they stay usable; the second ends with a full
 * check of the sphere that its cases shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

// A caller's list of `capacity` entries after entry 0, filled with a pattern it can check.
int* small_list(int capacity) {
  // The list comes from ug_malloc because the routines may replace it by a larger one, and
  // whichever list results is given to ug_free.
  int err = 0;
  int* list = static_cast<int*>(ug_malloc(&err, std::size_t(capacity + 1) * sizeof(int)));
  // Negative numbers cannot be nodes or faces, so an entry overwritten by a refused call is
  // noticed.
  for (int i = 0; i <= capacity; ++i) list[i] = -i;
  return list;
}

}  // namespace

TEST(Ug3SurfaceBadInput, RefusedGrowthKeepsTheCallersListAndCapacity) {
  uglines::Capture capture;
  Grid g = fixtures::sphere(2);
  struct Case {
    const char* what;
    // The node rings are refused at a later allocation than the two other lists, hence 2 instead
    // of 1.
    int fail_from, code;
    // one call on the caller's list and capacity
    std::function<int(int** list, int* capacity, std::vector<int>& start)> call;
  };
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, g, 0, 0, 1), 0);
  std::vector<int> quads{0, 0, 0, 0};
  // Makes a quad of every second face by repeating its first node. The four zeros at the start are
  // the padding of quad 0, which is why the count below takes off one.
  for (int f = 1; f <= g.nbface; f += 2) quads.insert(quads.end(), {g.node(f, 0), g.node(f, 1), g.node(f, 2), g.node(f, 0)});
  const int nquad = int(quads.size() / 4) - 1;
  const std::vector<Case> cases = {
      {"node-to-face list", 1, 100317,
       [&](int** list, int* cap, std::vector<int>& start) {
         int total = 0;
         return ug3_ibfin(g.nbface, cap, g.nnode, &total, g.inibf.data(), list, start.data());
       }},
      {"node-to-quad list", 1, 100323,
       [&](int** list, int* cap, std::vector<int>& start) {
         int total = 0;
         return ug3_iqin(nquad, cap, g.nnode, &total, quads.data(), list, start.data());
       }},
      {"node rings", 2, 100306,
       [&](int** list, int* cap, std::vector<int>& start) {
         int total = 0;
         return ug3_ibnin(g.nbface, g.nnode, &total, cap, m.ibfibf.data(), g.inibf.data(), list, start.data());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int capacity = 3;
    int* list = small_list(capacity);
    int* before = list;
    // Entry nnode + 1 closes the range of the last node, so the array needs nnode + 2 entries with
    // entry 0.
    std::vector<int> start(g.nnode + 2, 0);
    // Switched on after small_list, which needs memory itself.
    ug_malloc_fail_from(c.fail_from);
    EXPECT_EQ(c.call(&list, &capacity, start), c.code);
    ug_malloc_fail_from(0);
    // The same address, capacity and contents: a routine may give up the old list only once it has
    // the new one.
    EXPECT_EQ(list, before);
    EXPECT_EQ(capacity, 3);
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(list[i], -i);
    EXPECT_TRUE(capture.error_has("*** ERROR " + std::to_string(c.code) + " : unable to alloca"));
    // a second call with room succeeds on the same arrays
    EXPECT_EQ(c.call(&list, &capacity, start), 0);
    EXPECT_GT(capacity, 3);
    // The list is one-based, so the end mark is one more than the number of entries. A total of N
    // gives N + 1, which means the capacity grew to exactly N.
    EXPECT_EQ(start[g.nnode + 1], capacity + 1);
    ug_free(list);
  }
}

TEST(Ug3SurfaceBadInput, RefusedWorkListsReturnTheirNumbers) {
  uglines::Capture capture;
  // an edge shared by 102 faces: the candidate lists must grow
  Grid fan;
  fan.add_node(0, 0, 0);
  fan.add_node(0, 0, 1);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 102; ++i) {
    int n = fan.add_node(std::cos(2 * pi * i / 102), std::sin(2 * pi * i / 102), 0.5);
    // Every face holds the edge 1-2. The direction alternates, so 51 faces run along it from 1 to
    // 2 and 51 from 2 to 1.
    if (i % 2 == 0)
      fan.add_face(1, 2, n);
    else
      fan.add_face(2, 1, n);
  }
  Grid s = fixtures::sphere(1);
  struct Case {
    const char* what;
    int fail_from, code;
    // A call switches the failure on itself, after the setup that has to succeed.
    std::function<int()> call;
  };
  const std::vector<Case> cases = {
      {"neighbour lists", 1, 100308,
       [&] {
         ug3test::Maps m;
         ug_malloc_fail_from(0);
         // The comma expression gives jbfin its size before its pointer is taken as the argument.
         int jb = ug3_ibfin(s.nbface, &m.mbfin, s.nnode, &m.nbfin, s.inibf.data(), &m.ibfin,
                            (m.jbfin.assign(s.nnode + 2, 0), m.jbfin.data()));
         EXPECT_EQ(jb, 0);
         m.ibfibf.assign(3 * s.nbface + 3, 0);
         m.stack.assign(s.nbface + 1, 0);
         m.flags.assign(s.nbface + 1, 0);
         ug_malloc_fail_from(1);
         return ug3_ibfibf(0, 0, 0, 1, s.nbface, nullptr, m.ibfin, s.inibf.data(), nullptr, nullptr, m.jbfin.data(),
                           m.stack.data(), m.flags.data(), m.ibfibf.data(), nullptr, s.x.data());
       }},
      {"growing neighbour lists", 0, 100322,
       [&] {
         ug3test::Maps m;
         m.jbfin.assign(fan.nnode + 2, 0);
         EXPECT_EQ(ug3_ibfin(fan.nbface, &m.mbfin, fan.nnode, &m.nbfin, fan.inibf.data(), &m.ibfin, m.jbfin.data()), 0);
         m.ibfibf.assign(3 * fan.nbface + 3, 0);
         m.stack.assign(fan.nbface + 1, 0);
         m.flags.assign(fan.nbface + 1, 0);
         // A limit of 3 lets the first lists through and refuses their growth, hence 100322 and
         // not the 100308 of the case before.
         ug_malloc_fail_from(3);
         return ug3_ibfibf(0, 0, 1, 1, fan.nbface, nullptr, m.ibfin, fan.inibf.data(), nullptr, nullptr,
                           m.jbfin.data(), m.stack.data(), m.flags.data(), m.ibfibf.data(), nullptr, fan.x.data());
       }},
      {"self-contained neighbour map", 1, 100307,
       [&] {
         int* map = nullptr;
         ug_malloc_fail_from(1);
         int code = ug3_ibfibf2(0, 1, 0, 1, s.nbface, nullptr, s.inibf.data(), nullptr, nullptr, &map, nullptr,
                                s.x.data());
         // A refused call must not hand a half-built map to the caller.
         EXPECT_EQ(map, nullptr);
         ug_free(map);
         return code;
       }},
      {"node-and-quad map", 1, 100302,
       [&] {
         int *ifin = nullptr, *jfin = nullptr;
         ug_malloc_fail_from(1);
         int code = ug3_ifin(s.nbface, 0, s.nnode, s.inibf.data(), nullptr, &ifin, &jfin);
         ug_free(ifin);
         ug_free(jfin);
         return code;
       }},
      {"node compaction map", 1, 100314,
       [&] {
         int nnodeb = 0;
         int* map = nullptr;
         ug_malloc_fail_from(1);
         return ug3_bnd_nodes(0, &nnodeb, s.nnode, s.nbface, 0, s.inibf.data(), nullptr, &map, nullptr, nullptr,
                              s.x.data());
       }},
      {"least-squares work list", 1, 100333,
       [&] {
         int* map = nullptr;
         // The least-squares routine needs a finished neighbour map, so this is built while
         // allocations still succeed.
         EXPECT_EQ(ug3_ibfibf2(0, 1, 0, 1, s.nbface, nullptr, s.inibf.data(), nullptr, nullptr, &map, nullptr,
                               s.x.data()),
                   0);
         int start = 0;
         double v[3];
         // Clears the state that ug3_bv_ls keeps between calls, so that the work list has to be
         // allocated in the call below.
         ug3_bv_ls_reset();
         ug_malloc_fail_from(1);
         int code = ug3_bv_ls(&start, 1, s.nbface, map, s.inibf.data(), v, nullptr, s.x.data());
         ug_malloc_fail_from(0);
         ug_free(map);
         return code;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uglines::errors().clear();
    EXPECT_EQ(c.call(), c.code);
    // Some calls return with the failure still switched on, and the setup of the next case needs
    // memory.
    ug_malloc_fail_from(0);
    EXPECT_TRUE(capture.error_has("*** ERROR " + std::to_string(c.code) + " : unable to alloca"));
  }
  // the surface is whole afterwards: the chain passes on it
  int* marks = nullptr;
  // Drops what the refused least-squares call may have left, so the check starts afresh.
  ug3_bv_ls_reset();
  EXPECT_EQ(ug3_chkbsurf0(0, 1, 0, 0, 0, 1, 0, 180, 0, 0, s.nbface, s.nnode, nullptr, &marks, s.inibf.data(), nullptr,
                          s.x.data()),
            0);
}
