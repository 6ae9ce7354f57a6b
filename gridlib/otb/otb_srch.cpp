// The leaf bins whose boxes, widened by their tolerance and a given one, contain a location.
#include "gridlib/otb/otb_lines.hpp"

int otb_srch(int /*search_mode*/, int mbox, int* nfound, OTB_Struct* otb, double scale, double tol, double x,
             double y, double z) {
  *nfound = 0;
  if (mbox == 1 && (x < otb->xmin || x > otb->xmax || y < otb->ymin || y > otb->ymax || z < otb->zmin ||
                    z > otb->zmax))
    return 0;
  const double p[3] = {x, y, z};
  // leaves from the front of lsrch; the subdivided bins still to open from entry nbind + 1 on
  int* queue = otb->lsrch + otb->nbind + 1;
  int head = 0, tail = 0;
  queue[tail++] = 0;
  int found = 0;
  while (head < tail) {
    const int first = -otb->lbin[queue[head++]];
    for (int child = first; child < first + 8; ++child) {
      const double widen = (otb->tolbin[child] + tol) * scale;
      const double* lo = otb->x0bin + 3 * child;
      const double* size = otb->dxbin + 3 * child;
      bool inside = true;
      for (int c = 0; c < 3 && inside; ++c) inside = p[c] >= lo[c] - widen && p[c] <= lo[c] + size[c] + widen;
      if (!inside) continue;
      if (otb->lbin[child] < 0)
        queue[tail++] = child;
      else
        otb->lsrch[found++] = child;
    }
  }
  *nfound = found;
  return 0;
}
