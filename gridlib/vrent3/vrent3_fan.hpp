// The nodes of the fan around a BL node. Private to the folder.
#pragma once

#include "gridlib/vrent3/vrent3_walk.hpp"

namespace vrent3l {

// Calls visit(node) for every node of the fan of b from face f0, as walk_around walks it: the node
// that follows b in each face, and, when the fan ends at an open edge, the last face's node that
// precedes b. The number of nodes visited.
template <class F>
int fan_nodes(int b, int f0, int nblf, const int* iblfiblf, const int* iniblf, F visit) {
  int last_q = 0, last_f = 0, n = 0;
  walk_around(b, f0, nblf, iblfiblf, iniblf, [&](int f, int p, int q) {
    visit(p);
    ++n;
    last_q = q;
    last_f = f;
  });
  if (last_f > 0) {
    const int* t = iniblf + 3 * last_f;
    const int k = t[0] == b ? 0 : t[1] == b ? 1 : 2;
    if (iblfiblf[3 * last_f + (k + 1) % 3] <= 0) {
      visit(last_q);
      ++n;
    }
  }
  return n;
}

}  // namespace vrent3l
