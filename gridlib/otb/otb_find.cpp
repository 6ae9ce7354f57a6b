// The node nearest to a location among the nodes of the leaf bins that contain it.
#include "gridlib/otb/otb_lines.hpp"

int otb_find(int inode_skip, int mode, const double* xyz, OTB_Struct* otb, double x, double y, double z) {
  int nfound = 0;
  // The hits land in otb->lsrch, so the loop below must finish before the same record is searched
  // again.
  otb_srch(2, 0, &nfound, otb, 1.0, 0.0, x, y, z);
  if (nfound == 0) {
    if (mode == 2) otbl::message("Given coordinate location is NOT within any bin");
    return 0;
  }
  // Nodes are numbered from 1, so best == 0 means none taken yet, and best_d2 is not compared
  // until one is.
  int best = 0, nonempty = 0, compared = 0;
  double best_d2 = 0;
  for (int f = 0; f < nfound; ++f) {
    int begin = 0, end = 0;
    otb_leaf_run(otb, otb->lsrch[f], &begin, &end);
    if (end > begin) ++nonempty;
    compared += end - begin;
    for (int e = begin; e < end; ++e) {
      const int i = otb->lnode[e];
      if (i == inode_skip) continue;
      const double dx = xyz[3 * i] - x, dy = xyz[3 * i + 1] - y, dz = xyz[3 * i + 2] - z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      // Squared distances order like distances, so no root is taken; on a tie the node met first
      // stays.
      if (best == 0 || d2 < best_d2) {
        best = i;
        best_d2 = d2;
      }
    }
  }
  if (mode == 2) {
    otbl::message("Given coordinate location is contained in at least %i bins", nonempty);
    otbl::message("Given coordinate location compared to %i nodes", compared);
  }
  return best;
}
