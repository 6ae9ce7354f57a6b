// Progress and error lines of the oct-tree bins, and the walk over one leaf's node run. Private to
// the folder.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "gridlib/otb/otb.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_print.hpp"

namespace otbl {

using ugl::fail;
using ugl::message;

// The run of leaf `bin` in lnode: [*begin, *end).
inline void leaf_run(const OTB_Struct* otb, int bin, int* begin, int* end) {
  *begin = otb->lbin[bin];
  int next = bin + 1;
  while (next < otb->nbin && otb->lbin[next] < 0) ++next;
  *end = otb->lbin[next];
}

}  // namespace otbl
