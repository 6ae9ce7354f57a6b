// Map builders for the 2-D layer's tests: the node maps and neighbours of a fixture grid, through
// the routines under test, in vectors the tests own.
#pragma once
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug2/ug2.hpp"

namespace ug2test {

// A list grown by the suite, freed with the suite's wrapper.
struct List {
  int* p = nullptr;
  int capacity = 0;
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { ug_free(p); }
};

// The boundary-edge node map of g's edges.
struct EdgeMap {
  List ibein;
  std::vector<int> jbein;
  int total = 0;
  explicit EdgeMap(const fixtures::Grid2& g) : jbein(g.nnode + 2) {
    ug2_ibein(g.nbedge, &ibein.capacity, g.nnode, &total, g.inibe.data(), &ibein.p, jbein.data());
  }
};

// ug2_ibeibe over g's edges with fresh maps; the links come back in `ibeibe`, marks in `ierr`.
inline int link_edges(fixtures::Grid2& g, int mark, int mmsg, int mmconn, int reorder, std::vector<int>& ibeibe,
                      std::vector<int>& ierr, bool with_x = true) {
  EdgeMap m(g);
  std::vector<int> work(g.nbedge + 1);
  ibeibe.assign(2 * g.nbedge + 2, 0);
  ierr.assign(g.nbedge + 1, 0);
  return ug2_ibeibe(mark, mmsg, mmconn, reorder, g.nbedge, with_x ? 2 : 0, m.ibein.p, g.inibe.data(), m.jbein.data(),
                    work.data(), ibeibe.data(), ierr.data(), with_x ? g.x.data() : nullptr);
}

// Triangle neighbours of g through ug2_ielin and ug2_ieliel2 (reorder flag as given).
inline int neighbours(fixtures::Grid2& g, int mmsg, int reorder, std::vector<int>& ieliel) {
  List ielin;
  std::vector<int> jelin(g.nnode + 2), stack(g.nelem + 1), flags(g.nelem + 1);
  int total = 0;
  if (int err = ug2_ielin(1, g.nelem, &ielin.capacity, g.nnode, &total, g.iniel.data(), nullptr, &ielin.p,
                          jelin.data()))
    return err;
  ieliel.assign(3 * g.nelem + 3, 0);
  return ug2_ieliel2(mmsg, reorder, g.nelem, ielin.p, g.iniel.data(), jelin.data(), stack.data(), flags.data(),
                     ieliel.data());
}

}  // namespace ug2test
