/*
 * Feeds the 2-D grid routines broken files, node numbers out of range and refused allocations, and
 * checks the code and the error lines of each. The cases are first gathered in a table of closures
 * and run only by the loop at the end, so files are written and allocations refused at that point.
 * They share one grid, and a case that damages it works on a copy. A case that arms
 * ug_malloc_fail_from has to switch it off with 0 before it returns, or later cases would meet
 * refused allocations too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "tests/gridlib/ug2/ug2_maps.hpp"

using fixtures::Grid2;

namespace {

// The loop lists the outline's nodes in order. Of nodes 1 to 9 only node 5 is not on it.
Grid2 square_grid() {
  Grid2 g = fixtures::square2(2);
  g.add_loop({1, 2, 3, 6, 9, 8, 7, 4});
  return g;
}

// On success the arrays belong to the caller and are freed here. On failure the pointers must be
// null, and since they start without a value, the reader itself has to set them.
int read(const char* name) {
  int nb, nn, nq, ne, *inibe, *ibc, *id, *iniq, *iniel;
  double *x, *d1, *d2;
  const int r = ug2_read_grid_file(name, 0, 0, 0, 1, 1, 0, 0, &nb, &nn, &nq, &ne, &inibe, &ibc, &id, &iniq, &iniel,
                                   &x, &d1, &d2);
  if (r == 0)
    for (void* p : {(void*)inibe, (void*)ibc, (void*)id, (void*)iniq, (void*)iniel, (void*)x}) ug_free(p);
  else
    EXPECT_TRUE(!inibe && !ibc && !id && !iniq && !iniel && !x);  // nothing left to free
  return r;
}

}  // namespace

TEST(Ug2BadInput, Table) {
  Grid2 g = square_grid();
  struct Case {
    std::string name;
    std::function<int()> run;
    int result;
    std::vector<std::string> lines;  // parts of error lines that must appear
  };
  // The name picks the format: the same call writes text for "cut.ugrid" and binary for
  // "cut.r8.ugrid".
  auto write = [&](const char* name) {
    return ug2_write_grid_file(name, 0, g.nbedge, g.nnode, 0, g.nelem, g.inibe.data(), nullptr, nullptr, nullptr,
                               g.iniel.data(), g.x.data(), nullptr, nullptr);
  };
  auto truncated = [&](const char* name) {
    // Captures by copy because the closure runs long after truncated() has returned, when a
    // reference to its parameter would dangle. The copied write still refers to the grid, which
    // lives until the test ends.
    return [=] {
      EXPECT_EQ(write(name), 0);
      // Keeps two thirds of the bytes, rounded down: 300 would leave 200. The start of the file
      // survives and its tail is lost.
      std::filesystem::resize_file(name, std::filesystem::file_size(name) * 2 / 3);
      return read(name);
    };
  };
  std::vector<Case> cases = {
      {"truncated text", truncated("cut.ugrid"), 237, {"*** ERROR : error reading 2D", "cut.ugrid"}},
      {"truncated binary", truncated("cut.r8.ugrid"), 237, {"*** ERROR : error reading 2D", "cut.r8.ugrid"}},
      {"edge beyond the nodes",
       [&] {
         // The stream is a temporary, so the file is flushed and closed at the end of this
         // statement, before the read. Its second edge, "2 7 1", names node 7 in a grid of 3
         // nodes.
         std::ofstream("beyond.ugrid") << "3 1 0 0 0 0 0\n0 0 0\n1 0 0\n0 1 0\n1 2 3\n1\n3\n1 2 1\n2 7 1\n3 1 1\n";
         return read("beyond.ugrid");
       },
       237, {"boundary edge 2 names node 7 of 3 nodes", "beyond.ugrid"}},
      {"missing file", [] { return read("none.ugrid"); }, 237, {"*** ERROR 237 : error opening UG2 grid file ***", "none.ugrid"}},
      {"edge naming node nnode + 1",
       [&] {
         Grid2 b = g;
         // Rows start at 1 and hold two nodes, so edge 3 occupies slots 6 and 7, and this changes
         // its second node. The value nnode + 1 is the smallest one out of range.
         b.inibe[2 * 3 + 1] = b.nnode + 1;
         std::vector<int> ierr(b.nbedge + 1, 0);
         return ug2_chkbedge(0, 1, 0, 0, 0, b.nbedge, b.nnode, nullptr, b.inibe.data(), ierr.data(), b.x.data());
       },
       210, {"*** ERROR 210 : boundary edge found with a node that is not specified ***"}},
  };
  // refused list growths leave the caller's list and capacity as they were, and a second call works
  auto grown = [&](const char* what, int code, auto&& call) {
    // Adds a case that makes the same call twice on one list, first with allocation refused and
    // then with it allowed. The refused call's code is what the loop compares. The closure is
    // mutable because the calls write to their own copy of jmap.
    cases.push_back({what,
                     [=]() mutable {
                       ug2test::List list;
                       ug_malloc_fail_from(1);
                       const int r = call(list);
                       ug_malloc_fail_from(0);
                       EXPECT_EQ(list.p, nullptr);
                       EXPECT_EQ(list.capacity, 0);
                       EXPECT_EQ(call(list), 0);
                       EXPECT_GT(list.capacity, 0);
                       return r;
                     },
                     code,
                     {"*** ERROR " + std::to_string(code) + " : unable to allocate required memory ***"}});
  };
  std::vector<int> jmap(g.nnode + 2);
  grown("node-to-triangle list", 100201, [g, jmap](ug2test::List& l) mutable {
    int total = 0;
    return ug2_ielin(1, g.nelem, &l.capacity, g.nnode, &total, g.iniel.data(), nullptr, &l.p, jmap.data());
  });
  grown("node-to-edge list", 100202, [g, jmap](ug2test::List& l) mutable {
    int total = 0;
    return ug2_iein(1, g.nbedge, &l.capacity, g.nnode, &total, g.inibe.data(), nullptr, &l.p, jmap.data());
  });
  grown("node-to-boundary-edge list", 100203, [g, jmap](ug2test::List& l) mutable {
    int total = 0;
    return ug2_ibein(g.nbedge, &l.capacity, g.nnode, &total, g.inibe.data(), &l.p, jmap.data());
  });
  cases.push_back({"edge check work arrays",
                   [&] {
                     std::vector<int> ierr(g.nbedge + 1, 0);
                     // Lets the first allocation through and refuses the second, so the routine
                     // fails while it already holds a block.
                     ug_malloc_fail_from(2);
                     const int r = ug2_chkbedge(0, 1, 0, 0, 0, g.nbedge, g.nnode, nullptr, g.inibe.data(), ierr.data(),
                                                g.x.data());
                     ug_malloc_fail_from(0);
                     return r;
                   },
                   100206,
                   {"*** ERROR 100206 : unable to allocate required memory ***"}});
  cases.push_back({"quadrilateral split",
                   [&] {
                     int nelem = g.nelem, nquad = 1;
                     // Row 0 is unused padding, and row 1 is the quadrilateral 1 2 5 4.
                     std::vector<int> iniq{0, 0, 0, 0, 1, 2, 5, 4};
                     int err = 0;
                     // Allocated with ug_malloc because the routine receives the address of the
                     // pointer and may replace the block, and because ug_free releases it at the
                     // end.
                     int* iniel = static_cast<int*>(ug_malloc(&err, g.iniel.size() * sizeof(int)));
                     std::copy(g.iniel.begin(), g.iniel.end(), iniel);
                     int* before = iniel;
                     ug_malloc_fail_from(1);
                     const int r = ug2_qtria(&nelem, &nquad, &iniel, iniq.data(), g.x.data());
                     ug_malloc_fail_from(0);
                     // A refused split must leave the counts, the block's address and the
                     // triangles as they were.
                     EXPECT_EQ(nelem, g.nelem);
                     EXPECT_EQ(nquad, 1);
                     EXPECT_EQ(iniel, before);
                     EXPECT_TRUE(std::equal(g.iniel.begin(), g.iniel.end(), iniel));
                     ug_free(iniel);
                     return r;
                   },
                   100200,
                   {"*** ERROR 100200 : unable to allocate required memory ***"}});
  cases.push_back({"grid file arrays",
                   [&] {
                     // The file is written before the refusal is armed, so only the reader's
                     // allocations are affected. It fails at its third, and read() then checks
                     // that none of the arrays is handed out.
                     EXPECT_EQ(write("alloc.ugrid"), 0);
                     ug_malloc_fail_from(3);
                     const int r = read("alloc.ugrid");
                     ug_malloc_fail_from(0);
                     return r;
                   },
                   100213,
                   {"*** ERROR 100213 : unable to malloc grid data arrays ***"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uglines::Capture capture;
    EXPECT_EQ(c.run(), c.result);
    // Each part is looked for separately, so neither the order of the error lines nor any extra
    // ones matter.
    for (const auto& part : c.lines) EXPECT_TRUE(capture.error_has(part)) << part;
  }
}
