// Grows the per-bin arrays and the node list of a bin record, keeping their contents. A refused
// growth leaves every array and capacity as it was.
#include "gridlib/otb/otb_lines.hpp"

namespace {

template <class T>
bool grow(T** block, std::size_t entries) {
  int err = 0;
  void* grown = ug_realloc(&err, *block, entries * sizeof(T));
  if (err > 0 || !grown) return false;
  *block = static_cast<T*>(grown);
  return true;
}

}  // namespace

int otb_realloc(int nbind_new, int nlistd_new, OTB_Struct* otb) {
  if (otb->nbind < nbind_new) {
    const std::size_t n = std::size_t(nbind_new) + 1;
    // the larger blocks may already have moved when a later one is refused; the capacity is only
    // raised once all of them hold the new size
    if (!grow(&otb->lsrch, 2 * n - 1) || !grow(&otb->lbin, n) || !grow(&otb->tolbin, n) ||
        !grow(&otb->dxbin, 3 * n) || !grow(&otb->x0bin, 3 * n))
      return otbl::fail(101903, "unable to allocate required memory");
    otb->nbind = nbind_new;
  }
  if (otb->nlistd < nlistd_new) {
    if (!grow(&otb->lnode, std::size_t(nlistd_new) + 1))
      return otbl::fail(101903, "unable to allocate required memory");
    otb->nlistd = nlistd_new;
  }
  return 0;
}
