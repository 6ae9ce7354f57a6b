// Layer counts per surface ID from the per-ID settings.
#include <algorithm>
#include <limits>

#include "gridlib/vrent3/vrent3_lines.hpp"

int vrent3_nblidm(int nbl, int* nblmin, int nidl, const int* idl, int** nblid) {
  int err = 0;
  // The old block is released first, so the pointer must be null or come from the library's
  // allocator.
  ug_free(*nblid);
  *nblid = static_cast<int*>(ug_malloc(&err, sizeof(int) * (std::size_t(std::max(nidl, 0)) + 1)));
  if (err || !*nblid) return vrent3l::no_memory(102707);
  int* counts = *nblid;
  // Zero marks a surface without its own count; vrent3_nblidm_lim later fills only such entries.
  std::fill(counts, counts + nidl + 1, 0);
  *nblmin = nbl;
  int nid = 0, nnum = 0;
  int *ids = nullptr, *num = nullptr;
  if (vrent3_get_int_param_vector("BC_IDs", &nid, &ids) <= 0 ||
      vrent3_get_int_param_vector("Number_of_BLs", &nnum, &num) <= 0)
    return 0;
  // Lists of unequal length are ignored as a whole.
  if (nid <= 0 || nid != nnum || !ids || !num) return 0;
  for (int j = 0; j < nid; ++j) {
    // If an ID is listed twice, its last positive count wins.
    if (num[j] <= 0) continue;
    for (int d = 1; d <= nidl; ++d)
      if (idl[d] == ids[j]) counts[d] = num[j];
    *nblmin = std::min(*nblmin, num[j]);
  }
  return 0;
}
