// A bin record for n nodes, with room for the root and its eight children.
#include "gridlib/otb/otb_lines.hpp"

// The caller's pointer stays null until the record is complete.
int otb_malloc(int n, OTB_Struct** otb) {
  *otb = nullptr;
  int err = 0;
  auto* rec = static_cast<OTB_Struct*>(ug_malloc(&err, sizeof(OTB_Struct)));
  if (err > 0 || !rec) {
    ug_free(rec);
    return otbl::fail(101901, "unable to allocate required memory");
  }
  *rec = OTB_Struct{};
  // Capacities are highest indices, hence the + 1 in the sizes below. Nine leaves lbin an end
  // entry after the root and eight children; n = 5 gives nlistd 6, the end position after five
  // nodes.
  const std::size_t nbind = 9, nlistd = std::size_t(n < 0 ? 0 : n) + 1;
  rec->lsrch = static_cast<int*>(ug_malloc(&err, (2 * nbind + 1) * sizeof(int)));
  rec->lbin = static_cast<int*>(ug_malloc(&err, (nbind + 1) * sizeof(int)));
  rec->lnode = static_cast<int*>(ug_malloc(&err, (nlistd + 1) * sizeof(int)));
  rec->tolbin = static_cast<double*>(ug_malloc(&err, (nbind + 1) * sizeof(double)));
  rec->dxbin = static_cast<double*>(ug_malloc(&err, 3 * (nbind + 1) * sizeof(double)));
  rec->x0bin = static_cast<double*>(ug_malloc(&err, 3 * (nbind + 1) * sizeof(double)));
  // The record's pointers began as null, so otb_free meets no stray address after a partial
  // allocation.
  if (err > 0) {
    otb_free(rec);
    return otbl::fail(101902, "unable to allocate required memory");
  }
  rec->nbind = int(nbind);
  rec->nlistd = int(nlistd);
  *otb = rec;
  return 0;
}
