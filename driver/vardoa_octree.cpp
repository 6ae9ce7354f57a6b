/*
 * Wraps a point filter in a holder that owns the filter's arrays and carries its state from call
 * to call. The calls have an order: create the holder, empty it over a box, insert points, then
 * query. The octant count in the holder tells these stages apart, being 0 after creation and at
 * least 1 once emptied. Errors come back as return values, except a failed allocation, which ends
 * the run.
 */
#include "driver/vardoa_octree.hpp"

#include <cstdlib>

#include "kernel/locate/am_filpoi.hpp"
#include "support/vardoa_msh.hpp"

namespace {

template <class T>
void release(T*& p) {
  // The pointer is taken by reference and nulled, so a repeated release only reaches free with
  // null, which does nothing.
  std::free(p);
  p = nullptr;
}

// A holder whose filter arrays are set; `emptied`: and made a filter by vardoa_emptypoifilter (the
// arrays are not initialised before).
bool ready(const PointOctree* h, bool emptied = true) {
  // The count test keeps queries and insertions away from arrays that hold no octant yet.
  return h && h->octi && h->octr && (!emptied || (h->noct >= 1 && h->noct <= h->mocta));
}

}  // namespace

int32_t vardoa_newoctree(PointOctree* holder) {
  if (!holder) return 1;
  PointOctree& h = *holder;
  // This frees whatever the holder points to, so its pointers must be null or come from malloc on
  // entry.
  vardoa_freeoctree(holder);  // a second creation replaces the first
  h.noct = 0;
  h.ndim = 3;
  h.nrbox = 6;
  h.nlist = 60001;
  h.mocta = 3000002;
  h.nioct = 11;
  // Not initialised: the pages a filter does not reach are never touched.
  h.octi = static_cast<int32_t*>(std::malloc(std::size_t(h.nioct) * sizeof(int32_t) * std::size_t(h.mocta)));
  vardoa_checkAlloc("octi", h.octi);
  // With these capacities the boxes take about 144 MB of address space and the octant records
  // about 132 MB.
  h.octr = static_cast<double*>(std::malloc(std::size_t(h.nrbox) * sizeof(double) * std::size_t(h.mocta)));
  vardoa_checkAlloc("octr", h.octr);
  return 0;
}

int32_t vardoa_freeoctree(PointOctree* holder) {
  // noct keeps its old value; the null arrays alone make later calls refuse the holder.
  if (!holder) return 1;
  release(holder->octi), release(holder->list1), release(holder->list2), release(holder->octr);
  release(holder->plink);
  return 0;
}

int32_t vardoa_emptypoifilter(PointOctree* holder, const double* box) {
  // The count is not tested here, since it is still 0 on a new holder.
  if (!ready(holder, false) || !box) return 1;
  PointOctree& h = *holder;
  int ierr = 0;
  emptypoifilter_(h.ndim, h.nioct, h.nrbox, h.mocta, h.noct, h.octi, h.octr, box, ierr);
  return ierr;
}

int32_t vardoa_inspoifilter(PointOctree* holder, int32_t npoin, const double* coord, int32_t ipoin) {
  // ipoin is not checked against npoin. Later queries must pass the same coordinates, as the
  // holder keeps none.
  if (!ready(holder) || !coord) return 1;
  PointOctree& h = *holder;
  int ierr = 0;
  inspoifilter_(h.ndim, h.nioct, h.nrbox, h.mocta, h.noct, npoin, ipoin, coord, h.octi, h.octr, ierr);
  return ierr;
}

int32_t vardoa_keeppoint(PointOctree* holder, int32_t, const double* coord, const double* pos, int32_t* result) {
  // Set before the checks, so a refused call reads as "no coincident point"; a match with point 7
  // gives -7.
  if (result) *result = 1;
  if (!ready(holder) || !pos || !result) return 1;
  PointOctree& h = *holder;
  int ierr = 0, ikeep = 1;
  keeppointgeo_(h.ndim, h.nioct, h.nrbox, h.mocta, h.noct, 0, coord, pos, h.octi, h.octr, ikeep, ierr);
  *result = ikeep;
  return ierr;
}

int32_t vardoa_keepcloser(PointOctree* holder, int32_t, const double* coord, const double* pos, int32_t* nearest,
                          double* dist2) {
  // Both outputs get their "nothing found" values first, so they are defined even when the call is
  // refused.
  if (nearest) *nearest = 0;
  if (dist2) *dist2 = 1e30;
  if (!ready(holder) || !pos || !nearest || !dist2) return 1;
  PointOctree& h = *holder;
  int ierr = 0, iclose = 0;
  double d = 1e30;
  keepcloser_(h.ndim, h.nioct, h.nrbox, h.mocta, h.noct, 0, coord, pos, h.octi, h.octr, iclose, d, ierr);
  *nearest = iclose;
  *dist2 = d;
  return ierr;
}
