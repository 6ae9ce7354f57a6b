// The first node within a distance of a location, searched in the leaf bins that may hold one.
#include "gridlib/otb/otb_lines.hpp"

int otb_find_dup(int inode_skip, int mode, const double* xyz, OTB_Struct* otb, double tol, double x, double y,
                 double z, double factor) {
  int nfound = 0;
  otb_srch(2, 1, &nfound, otb, 1.0, tol, x, y, z);
  if (nfound == 0) {
    if (mode == 2) otbl::message("Given coordinate location is NOT within any bin.");
    return 0;
  }
  // Compared with squared distances: tol 0.5 and factor 0.5 give 0.0625, so a node 0.2 away (0.04)
  // matches. The test is strict, so a zero tol matches nothing, not even a coincident node.
  const double limit = (tol * factor) * (tol * factor);
  int match = 0;
  // The break below leaves only the inner loop; match == 0 here stops the remaining bins, so the
  // result is the first hit, not the nearest.
  for (int f = 0; f < nfound && match == 0; ++f) {
    int begin = 0, end = 0;
    otb_leaf_run(otb, otb->lsrch[f], &begin, &end);
    for (int e = begin; e < end; ++e) {
      const int i = otb->lnode[e];
      if (i == inode_skip) continue;
      const double dx = xyz[3 * i] - x, dy = xyz[3 * i + 1] - y, dz = xyz[3 * i + 2] - z;
      if (dx * dx + dy * dy + dz * dz < limit) {
        match = i;
        break;
      }
    }
  }
  if (mode == 2) {
    if (match)
      otbl::message("Given coordinate location is duplicated at node %i.", match);
    else
      otbl::message("Given coordinate location is not duplicated in given data.");
  }
  return match;
}
